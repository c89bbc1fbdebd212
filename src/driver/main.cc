#include "driver/run.h"

int main(int argc, char** argv) {
  // On POSIX the caller sees the code modulo 256: 801 arrives as 33.
  return static_cast<int>(run(argc, argv));
}
