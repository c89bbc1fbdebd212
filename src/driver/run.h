// One run of the program, from the command line to the exit code.
#ifndef KIRTRAN_DRIVER_RUN_H_
#define KIRTRAN_DRIVER_RUN_H_

#include "driver/exit_code.h"

ExitCode run(int argc, const char* const* argv);

#endif  // KIRTRAN_DRIVER_RUN_H_
