#include "libmisc/refused_files.h"

#include <cstdarg>
#include <cstdio>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/libmisc_area.h"

namespace {

// The path as the data folder matches it: letter case and doubled separators do not count.
uint64_t PathKey(const char* path) {
  uint64_t hash = 14695981039346656037ull;
  char last = '\0';
  for (const char* p = path; *p; ++p) {
    char c = *p == '\\' ? '/' : *p;
    if (c == '/' && last == '/') continue;
    last = c;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  return hash;
}

// True when the path is named for the first time this run (and is now remembered).
bool FirstTime(const char* path, bool* overflow) {
  RefusedFileState& state = GetLibmiscArea().refusedFiles;
  const uint64_t key = PathKey(path);
  SysLockGuard hold(&state.lock);
  *overflow = false;
  for (int32_t i = 0; i < state.count; ++i)
    if (state.named[i] == key) return false;
  state.total.fetch_add(1, std::memory_order_relaxed);
  if (state.count == kRefusedFilesNamed) {
    // Past the table's room every file still counts; the log says once that it stops naming.
    *overflow = !state.overflowTold;
    state.overflowTold = true;
    return false;
  }
  state.named[state.count++] = key;
  return true;
}

}  // namespace

void LogRefusedFile(const char* path, const char* format, ...) {
  if (!path) path = "(no path)";
  bool overflow = false;
  if (!FirstTime(path, &overflow)) {
    if (overflow) ErrorLog("more data files cannot be loaded; they are no longer named");
    return;
  }
  char why[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  ErrorLog("cannot load %s: %s", path, why);
}

void CountRefusedFile(const char* path) {
  bool overflow = false;
  FirstTime(path ? path : "(no path)", &overflow);
}

int32_t RefusedFileCount() { return GetLibmiscArea().refusedFiles.total.load(std::memory_order_relaxed); }

void ResetRefusedFiles() {
  RefusedFileState& state = GetLibmiscArea().refusedFiles;
  SysLockGuard hold(&state.lock);
  state.count = 0;
  state.overflowTold = false;
  state.total.store(0, std::memory_order_relaxed);
}

int32_t FileOpenNeeded(FileRecord* record, const char* name, int32_t flags) {
  if (FileOpen(record, name, "rb", flags)) return 1;
  LogRefusedFile(name, "%s", FileOpenFailureText(record));
  return 0;
}
