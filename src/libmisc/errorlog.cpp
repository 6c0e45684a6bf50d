#include "libmisc/errorlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ErrorLog(const char* format, ...) {
  char small[512];
  char* text = small;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  small[0] = '\0';
  int len = format ? std::vsnprintf(small, sizeof small, format, args) : 0;
  va_end(args);
  if (len >= static_cast<int>(sizeof small)) {
    // Rare long message: format it whole rather than cut the diagnosis short.
    char* big = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (big) {
      std::vsnprintf(big, static_cast<size_t>(len) + 1, format, again);
      text = big;
    }
  }
  va_end(again);
  if (len < 0) text = const_cast<char*>("");
  // One locked write per line, so lines of several threads never interleave.
  flockfile(stderr);
  std::fputs("!Err! ", stderr);
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  funlockfile(stderr);
  if (text != small && len >= 0) std::free(text);
}
