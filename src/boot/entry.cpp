#include "boot/entry.h"

#include <cstdio>

int VelmarchMain(int, char**) {
  std::printf("//----------------------------------------------//\n");
  std::printf("//                                              //\n");
  std::printf("// VelmarchCoreSystem Init                      //\n");
  std::fflush(stdout);
  return 0;
}
