#include "convert/judge.h"

#include <gtest/gtest.h>
