#include "boot/entry.h"

#include <cstdio>
#include <cstring>

#include "boot/test_card.h"
#include "libmisc/errorlog.h"

int VelmarchMain(int argc, char** argv) {
  std::printf("//----------------------------------------------//\n");
  std::printf("//                                              //\n");
  std::printf("// VelmarchCoreSystem Init                      //\n");
  std::fflush(stdout);

  const char* screenshot = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      if (i + 1 >= argc) {
        ErrorLog("--screenshot needs a file name");
        return 2;
      }
      screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      // Nothing opens a window yet: every run is headless.
    } else {
      ErrorLog("unknown option %s", argv[i]);
      return 2;
    }
  }
  if (screenshot) return WriteTestCard(screenshot) ? 0 : 1;
  return 0;
}
