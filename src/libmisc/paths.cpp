#include "libmisc/paths.h"

#include <cstring>

#include "hal/file.h"
#include "libmisc/errorlog.h"
#include "libmisc/libmisc_area.h"

namespace {

// Case-insensitive root slots of the file layer owned by the path state.
constexpr int kDataRootSlot = 0;
constexpr int kRootFolderSlot = 1;

bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
bool IsTrail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Bytes of the character at p: 2 for a lead byte with a valid trail byte, else 1.
size_t CharLength(const char* p) {
  return IsLead(static_cast<uint8_t>(p[0])) && IsTrail(static_cast<uint8_t>(p[1])) ? 2 : 1;
}

// Copies at most max bytes of src (null: nothing) and terminates; never ends inside a pair.
size_t CopyBounded(char* dst, const char* src, size_t max) {
  size_t n = 0;
  if (src) {
    while (src[n] != '\0') {
      size_t len = CharLength(src + n);
      if (n + len > max) break;
      n += len;
    }
    std::memmove(dst, src, n);
  }
  dst[n] = '\0';
  return n;
}

void RemoveOneTrailingSeparator(char* folder) {
  size_t n = std::strlen(folder);
  if (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[n - 1] = '\0';
}

// "%s/%s" into a path buffer, refused whole when it would not fit: a cut path names another file.
void ComposePath(char* out, const char* folder, const char* name) {
  if (!name) name = "";
  size_t a = std::strlen(folder);
  size_t b = std::strlen(name);
  if (a + 1 + b > kPathSize - 1) {
    ErrorLog("path nagasugi : %s/%s", folder, name);
    out[0] = '\0';
    return;
  }
  std::memcpy(out, folder, a);
  out[a] = '/';
  std::memcpy(out + a + 1, name, b + 1);
}

const char* BuildKernelPath(PathState* state, const char* folder, const char* name) {
  SysLockGuard guard(&state->kernelLock);
  int32_t old = state->kernelCounter.fetch_add(1, std::memory_order_relaxed);
  char* out = state->kernelPaths[old & state->kernelMask & (PathState::kKernelBuffers - 1)];
  ComposePath(out, folder, name);
  return out;
}

// Copies a folder in (one trailing separator removed); an over-long folder is refused so the
// old one stays rather than a cut one.
void StoreFolder(char* field, const char* folder, const char* what) {
  char work[kPathSize * 2];
  size_t n = folder ? std::strlen(folder) : 0;
  if (n >= sizeof work) {
    ErrorLog("%s nagasugi : %.64s...", what, folder);
    return;
  }
  std::memcpy(work, folder ? folder : "", n + 1);
  RemoveOneTrailingSeparator(work);
  if (std::strlen(work) > kPathSize - 1) {
    ErrorLog("%s nagasugi : %s", what, work);
    return;
  }
  std::strcpy(field, work);
}

void LowerRange(char* text, size_t from) {
  size_t i = 0;
  while (text[i] != '\0') {
    size_t len = CharLength(text + i);
    if (len == 1 && i >= from && text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    i += len;
  }
}

// Offset just after the last '/' or single-byte '\\'.
size_t NameStart(const char* text) {
  size_t start = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    size_t len = CharLength(text + i);
    if (len == 1 && (text[i] == '/' || text[i] == '\\')) start = i + 1;
    i += len;
  }
  return start;
}

int32_t NameOf(char* out, const char* path, size_t size, bool dropExtension) {
  char work[kPathSize];
  CopyBounded(work, path, kPathSize - 1);
  LowerRange(work, 0);
  size_t start = NameStart(work);
  if (dropExtension) {
    const char* dot = std::strrchr(work + start, '.');  // '.' is never a trail byte
    if (dot) work[dot - work] = '\0';
  }
  if (out && size > 0) CopyBounded(out, work + start, size - 1);
  return 0;
}

}  // namespace

PathState* GetPathState() {
  LibmiscArea& area = GetLibmiscArea();
  PathState* state = area.installedPaths.load(std::memory_order_acquire);
  return state ? state : &area.builtInPaths;
}

void InstallPathState(PathState* state) { GetLibmiscArea().installedPaths.store(state, std::memory_order_release); }

void PathStateClear(PathState* state) {
  state->baseFolder[0] = state->currentFolder[0] = state->spareFolder[0] = state->dataFolder[0] = '\0';
  state->rootFolder[0] = '\0';
  for (auto& buffer : state->kernelPaths) buffer[0] = '\0';
  for (auto& buffer : state->rootPaths) buffer[0] = '\0';
  state->kernelCounter.store(0, std::memory_order_relaxed);
  state->rootCounter.store(0, std::memory_order_relaxed);
  PathStateResetDefaults(state);
}

void PathStateResetDefaults(PathState* state) { state->kernelMask = PathState::kKernelBuffers - 1; }

void PathStateSetAllFolders(PathState* state, const char* folder) {
  SetBaseFolder(state, folder);
  SetCurrentFolder(state, folder);
  {
    SysLockGuard guard(&state->kernelLock);
    StoreFolder(state->spareFolder, folder, "spare folder");
    StoreFolder(state->dataFolder, folder, "data folder");
    hal::SetCaseFoldRoot(kDataRootSlot, state->dataFolder);
  }
  SysLockGuard guard(&state->rootFolderLock);
  StoreFolder(state->rootFolder, folder, "root folder");
  hal::SetCaseFoldRoot(kRootFolderSlot, state->rootFolder);
}

const char* RootPath(const char* name) {
  PathState* state = GetPathState();
  int32_t old = state->rootCounter.fetch_add(1, std::memory_order_relaxed);
  char* out = state->rootPaths[old & (PathState::kRootBuffers - 1)];
  ComposePath(out, state->rootFolder, name);
  return out;
}

const char* DataPath(PathState* state, const char* name) { return BuildKernelPath(state, state->dataFolder, name); }
const char* CurrentPath(PathState* state, const char* name) {
  return BuildKernelPath(state, state->currentFolder, name);
}
const char* BasePath(PathState* state, const char* name) { return BuildKernelPath(state, state->baseFolder, name); }

void SetBaseFolder(PathState* state, const char* folder) {
  SysLockGuard guard(&state->kernelLock);
  StoreFolder(state->baseFolder, folder, "base folder");
}

void SetCurrentFolder(PathState* state, const char* folder) {
  SysLockGuard guard(&state->kernelLock);
  StoreFolder(state->currentFolder, folder, "current folder");
}

int32_t ExeFolderOf(const char* exePath, char* out) {
  // The system's path is bytes (UTF-8 as a rule): only '/' separates, whatever comes before it.
  const char* slash = exePath ? std::strrchr(exePath, '/') : nullptr;
  size_t n = 0;
  if (slash) n = static_cast<size_t>(slash - exePath) + 1;
  if (!slash || n > kPathSize - 1) {
    if (!slash)
      ErrorLog("program folder: no folder in %s; the current folder is used", exePath ? exePath : "(unknown)");
    else
      ErrorLog("program folder nagasugi (%zu bytes, at most %zu): %.64s...; the current folder is used", n,
               kPathSize - 1, exePath);
    if (out) std::strcpy(out, "./");
    return -1;
  }
  if (out) {
    std::memcpy(out, exePath, n);
    out[n] = '\0';
  }
  return static_cast<int32_t>(n);
}

int32_t GetExeFolder(char* out) {
  // Far more than a path of ours may hold, so a long one is told apart from an unknown one.
  char exe[4096];
  if (hal::ExecutablePath(exe, sizeof exe) == 0) return ExeFolderOf(nullptr, out);
  return ExeFolderOf(exe, out);
}

int32_t NormalizePath(char* dst, const char* src, size_t size) {
  if (!dst || size == 0) return 0;
  char work[kPathSize];
  CopyBounded(work, src, kPathSize - 1);
  for (size_t i = 0; work[i] != '\0';) {
    size_t len = CharLength(work + i);
    if (len == 1 && work[i] == '\\') work[i] = '/';
    i += len;
  }
  // Every changing pass shortens the text or settles a drive colon, so it ends; the bound only
  // guards against a case overlooked here.
  for (int pass = 0; pass < 1000; ++pass) {
    bool changed = false;
    size_t o = 0;
    size_t p = 0;
    while (work[p] != '\0' && o < size) {
      const char c = work[p];
      const char next = work[p + 1];
      size_t len = CharLength(work + p);
      if (len == 2) {
        if (o + 2 > size - 1) break;  // never split a double-byte character, not even by the terminator
        dst[o++] = c;
        dst[o++] = next;
        p += 2;
      } else if (c == ':' && next != '/' && next != '\0') {
        dst[o++] = ':';
        if (o < size) dst[o++] = '/';
        ++p;
        changed = true;
      } else if (c == '/' && next == '/') {
        dst[o++] = '/';
        if (p == 0) {
          ++p;  // a leading "//" survives
        } else {
          p += 2;
          changed = true;
        }
      } else if (c == '.' && next == '/') {
        p += 2;
        changed = true;
      } else if (c == '.' && next == '.' && work[p + 2] == '/') {
        // Back over the last folder: the second '/' passed going back ends it.
        int count = 2;
        while (o > 0) {
          if (dst[o - 1] == ':') break;
          --o;
          if (dst[o] == '/' && --count == 0) {
            ++o;
            break;
          }
        }
        p += 3;
        changed = true;
      } else {
        dst[o++] = c;
        ++p;
      }
    }
    if (o >= size) o = size - 1;
    dst[o] = '\0';
    if (!changed) return 0;
    CopyBounded(work, dst, kPathSize - 1);
  }
  return 0;
}

int32_t PathBaseName(char* out, const char* path, size_t size) { return NameOf(out, path, size, true); }
int32_t PathFileName(char* out, const char* path, size_t size) { return NameOf(out, path, size, false); }

int32_t SplitPathLengths(char* path, int32_t* dotOffset, int32_t* nameOffset) {
  if (!path) {
    if (dotOffset) *dotOffset = 0;
    if (nameOffset) *nameOffset = 0;
    return 0;
  }
  LowerRange(path, 0);
  size_t length = std::strlen(path);
  const char* dot = std::strrchr(path, '.');
  if (dotOffset) *dotOffset = static_cast<int32_t>(dot ? dot - path : static_cast<ptrdiff_t>(length));
  if (nameOffset) *nameOffset = static_cast<int32_t>(NameStart(path));
  return 0;
}

void LowerPathInPlace(char* path, size_t from) {
  if (path) LowerRange(path, from);
}
