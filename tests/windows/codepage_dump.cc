// Prints what the system's own OEM/ANSI conversions make of every byte,
// one row a byte, as "866to1251<TAB>XX<TAB>YY" and "1251to866<TAB>XX<TAB>YY".
// Run on a system whose OEM code page is 866 and ANSI code page 1251.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("# OEM %u ANSI %u\n", GetOEMCP(), GetACP());
  for (int direction = 0; direction < 2; ++direction) {
    for (int byte = 0; byte < 256; ++byte) {
      char in[1] = {static_cast<char>(byte)};
      char out[1] = {0};
      if (direction == 0)
        OemToCharBuffA(in, out, 1);
      else
        CharToOemBuffA(in, out, 1);
      std::printf("%s\t%02X\t%02X\n",
                  direction == 0 ? "866to1251" : "1251to866", byte,
                  static_cast<unsigned char>(out[0]));
    }
  }
  return 0;
}
