#include "hal/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hal {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Registered roots and the names resolved below them. One mutex: look-ups are rare next to
// the file reads themselves, and only paths whose exact spelling is missing come here.
struct CaseFold {
  std::mutex mutex;
  std::string roots[kCaseFoldRootSlots];
  // key: resolved folder + '\0' + lower-cased component; value: the component as on disk
  std::unordered_map<std::string, std::string> names;
};

CaseFold& Fold() {
  static auto* fold = new CaseFold();  // outlives static destruction: files close late
  return *fold;
}

// Kept bounded: a program that probes many missing-case names must not grow without end.
constexpr size_t kMaxResolvedNames = 8192;

size_t RootLengthLocked(const CaseFold& fold, const char* path, std::string* spelling) {
  size_t best = 0;
  for (const std::string& root : fold.roots) {
    size_t n = root.size();
    if (n == 0 || n <= best) continue;
    if (std::strlen(path) < n || !EqualNoCase(path, root.c_str(), n)) continue;
    if (path[n] != '/' && path[n] != '\0') continue;
    best = n;
    if (spelling) *spelling = root;
  }
  return best;
}

bool FindInFolder(const std::string& folder, const std::string& lower, std::string* found) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return false;
  bool hit = false;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strlen(name) == lower.size() && EqualNoCase(name, lower.c_str(), lower.size())) {
      *found = name;
      hit = true;
      break;
    }
  }
  ::closedir(dir);
  return hit;
}

// The path to hand to the system: as given unless it lies below a root and is missing as
// spelled; then each missing component is looked up without regard to case. A component that
// matches nothing is kept as given, so a create makes it and an open reports it missing.
std::string Resolve(const char* path) {
  std::string given(path ? path : "");
  if (given.empty()) return given;
  CaseFold& fold = Fold();
  std::string root;
  {
    std::lock_guard<std::mutex> lock(fold.mutex);
    if (RootLengthLocked(fold, given.c_str(), &root) == 0) return given;
  }
  if (Exists(given)) return given;

  std::string out = root;
  size_t pos = root.size();
  while (pos < given.size()) {
    if (given[pos] == '/') {
      out += '/';
      ++pos;
      continue;
    }
    size_t next = given.find('/', pos);
    if (next == std::string::npos) next = given.size();
    std::string component = given.substr(pos, next - pos);
    std::string candidate = out + component;
    if (component == "." || component == ".." || Exists(candidate)) {
      out = candidate;
      pos = next;
      continue;
    }
    std::string lower = component;
    for (char& c : lower) c = FoldAscii(c);
    std::string key = out;
    key += '\0';
    key += lower;
    std::string actual;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(fold.mutex);
      auto it = fold.names.find(key);
      if (it != fold.names.end()) {
        actual = it->second;
        known = true;
      }
    }
    if (known && !Exists(out + actual)) known = false;  // renamed or removed since
    if (!known && FindInFolder(out, lower, &actual)) {
      known = true;
      std::lock_guard<std::mutex> lock(fold.mutex);
      if (fold.names.size() >= kMaxResolvedNames) fold.names.clear();
      fold.names[key] = actual;
    }
    if (!known) return out + given.substr(pos);
    out += actual;
    pos = next;
  }
  return out;
}

FileStatus StatusOf(int error) {
  switch (error) {
    case ENOENT:
      return FileStatus::kNotFound;
    case ENOTDIR:
      return FileStatus::kPathNotFound;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return FileStatus::kInvalidName;
    case EISDIR:
      return FileStatus::kIsFolder;
    case EACCES:
    case EPERM:
      return FileStatus::kAccessDenied;
    default:
      return FileStatus::kOther;
  }
}

size_t CopyOut(const std::string& text, char* out, size_t size) {
  if (!out || text.size() + 1 > size) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return text.size();
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  struct passwd entry;
  struct passwd* result = nullptr;
  char buffer[1024];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return std::string();
}

// A read fault tests set on one file (SetReadFaultForTests); `armed` keeps the cost of every
// other read to one atomic load.
struct ReadFault {
  std::atomic<bool> armed{false};
  std::mutex mutex;
  std::string path;
  int64_t after = 0;
  bool cut = false;
  std::unordered_set<int> handles;
};

ReadFault& Fault() {
  static auto* fault = new ReadFault();  // outlives static destruction, as Fold does
  return *fault;
}

// How many of n bytes a read at the handle's file pointer may take, and whether the read then
// ends in an error; n and false when no fault applies.
uint32_t FaultLimit(int fd, uint32_t n, bool* fails) {
  *fails = false;
  ReadFault& fault = Fault();
  if (!fault.armed.load(std::memory_order_acquire)) return n;
  std::lock_guard<std::mutex> hold(fault.mutex);
  if (!fault.handles.count(fd)) return n;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const int64_t left = at < 0 ? 0 : std::max<int64_t>(fault.after - static_cast<int64_t>(at), 0);
  if (left >= static_cast<int64_t>(n)) return n;
  *fails = !fault.cut;
  return static_cast<uint32_t>(left);
}

}  // namespace

const char* FileStatusText(FileStatus status) {
  switch (status) {
    case FileStatus::kOk:
      return "no error";
    case FileStatus::kNotFound:
      return "not found";
    case FileStatus::kPathNotFound:
      return "a folder of its path is missing";
    case FileStatus::kInvalidName:
      return "not a usable file name";
    case FileStatus::kIsFolder:
      return "not a regular file";
    case FileStatus::kAccessDenied:
      return "permission denied";
    case FileStatus::kOther:
      break;
  }
  return "cannot be opened";
}

void SetReadFaultForTests(const char* path, int64_t after, bool cut) {
  ReadFault& fault = Fault();
  std::lock_guard<std::mutex> hold(fault.mutex);
  fault.handles.clear();
  fault.path = path && path[0] ? Resolve(path) : std::string();
  fault.after = after;
  fault.cut = cut;
  fault.armed.store(!fault.path.empty(), std::memory_order_release);
}

FileStatus FileOpenRead(const char* path, FileHandle* out) {
  *out = kInvalidFile;
  if (!path || !path[0]) return FileStatus::kInvalidName;
  std::string real = Resolve(path);
  // Non-blocking so that a pipe or device placed among the data cannot hang the open.
  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return StatusOf(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return StatusOf(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileStatus::kIsFolder;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ReadFault& fault = Fault();
  if (fault.armed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(fault.mutex);
    if (real == fault.path) fault.handles.insert(fd);
  }
  *out = fd;
  return FileStatus::kOk;
}

std::FILE* OpenRegularFileToRead(const char* path, FileStatus* status) {
  FileHandle handle = kInvalidFile;
  FileStatus opened = FileOpenRead(path, &handle);
  std::FILE* file = nullptr;
  if (opened == FileStatus::kOk) {
    file = ::fdopen(static_cast<int>(handle), "rb");
    if (!file) {
      FileCloseHandle(handle);
      opened = FileStatus::kOther;
    }
  }
  if (status) *status = opened;
  return file;
}

FileStatus FileOpenWrite(const char* path, FileHandle* out) {
  *out = kInvalidFile;
  if (!path || !path[0]) return FileStatus::kInvalidName;
  std::string real = Resolve(path);
  int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return StatusOf(errno);
  *out = fd;
  return FileStatus::kOk;
}

void FileCloseHandle(FileHandle handle) {
  if (handle < 0) return;
  ReadFault& fault = Fault();
  if (fault.armed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(fault.mutex);
    fault.handles.erase(static_cast<int>(handle));
  }
  ::close(static_cast<int>(handle));
}

bool FileReadBytes(FileHandle handle, void* dst, uint32_t n, uint32_t* got) {
  *got = 0;
  if (handle < 0) return false;
  bool fails = false;
  const uint32_t asked = n;
  n = FaultLimit(static_cast<int>(handle), n, &fails);
  auto* p = static_cast<unsigned char*>(dst);
  while (*got < n) {
    ssize_t r = ::read(static_cast<int>(handle), p + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    *got += static_cast<uint32_t>(r);
  }
  if (fails && *got == n && n < asked) {
    errno = EIO;
    return false;
  }
  return true;
}

bool FileWriteBytes(FileHandle handle, const void* src, uint32_t n, uint32_t* put) {
  *put = 0;
  if (handle < 0) return false;
  auto* p = static_cast<const unsigned char*>(src);
  while (*put < n) {
    ssize_t w = ::write(static_cast<int>(handle), p + *put, n - *put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *put += static_cast<uint32_t>(w);
  }
  return true;
}

bool FileSeekTo(FileHandle handle, int64_t pos) {
  if (handle < 0 || pos < 0) return false;
  return ::lseek(static_cast<int>(handle), static_cast<off_t>(pos), SEEK_SET) >= 0;
}

bool FileSizeOf(FileHandle handle, int64_t* size) {
  *size = 0;
  struct stat st;
  if (handle < 0 || ::fstat(static_cast<int>(handle), &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

int64_t FileLengthAt(const char* path) {
  FileHandle handle = kInvalidFile;
  if (FileOpenRead(path, &handle) != FileStatus::kOk) return -1;
  int64_t length = -1;
  if (!FileSizeOf(handle, &length)) length = -1;
  FileCloseHandle(handle);
  return length;
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReplaceablePath(const char* path) {
  if (!path || !path[0]) return false;
  struct stat st;
  // lstat: a link is not followed, so its target is never the one replaced.
  if (::lstat(Resolve(path).c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

int OutputPathProblem(const char* path) {
  if (!path || !path[0]) return EINVAL;
  if (!ReplaceablePath(path)) return kNotARegularFile;
  const std::string folder = FolderOf(Resolve(path));
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

bool FileReplaceAtomically(const char* path, const void* data, size_t n, int* errorOut) {
  int error = 0;
  if (errorOut) *errorOut = 0;
  if (!path || !path[0] || (!data && n > 0)) {
    if (errorOut) *errorOut = EINVAL;
    return false;
  }
  if (!ReplaceablePath(path)) {
    if (errorOut) *errorOut = kNotARegularFile;
    return false;
  }
  const std::string real = Resolve(path);
  std::string temporary = real + ".tmp.XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errorOut) *errorOut = errno;
    return false;
  }
  // Held until the file is closed, by the process's death too: the sweep at the next start
  // tells a temporary still being written from one an interrupted write left.
  ::flock(fd, LOCK_EX);
  // mkstemp makes 0600; the file replaced was made with the usual umask-limited rights.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < n && error == 0) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    done += static_cast<size_t>(w);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), real.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    if (errorOut) *errorOut = error;
    return false;
  }
  SyncFolder(FolderOf(real));
  return true;
}

std::FILE* OpenRegularFileToWrite(const char* path, int* errorOut) {
  if (errorOut) *errorOut = 0;
  int error = EINVAL;
  if (path && path[0]) {
    const std::string real = Resolve(path);
    // No O_TRUNC: what is found here is emptied only once it is known to be a regular file.
    // O_NONBLOCK: a pipe nobody reads fails at once instead of waiting for a reader.
    const int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0) {
      error = errno;
      // A link (ELOOP), a pipe without a reader (ENXIO), a folder (EISDIR): no regular file.
      if (::lstat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) error = kNotARegularFile;
    } else {
      if (::fstat(fd, &st) != 0)
        error = errno;
      else if (!S_ISREG(st.st_mode))
        error = kNotARegularFile;
      else if (::ftruncate(fd, 0) != 0)
        error = errno;
      else
        error = 0;
      if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (std::FILE* file = ::fdopen(fd, "wb")) return file;
        error = errno;
      }
      ::close(fd);
    }
  }
  if (errorOut) *errorOut = error;
  return nullptr;
}

const char* ReplaceErrorText(int error) {
  return error == kNotARegularFile ? "not a regular file" : std::strerror(error);
}

namespace {

// A temporary of ours for the file `prefix` names ("<name>.tmp"): that name itself (the fixed
// name of old) or that name, a dot and the six letters or digits mkostemp puts there.
bool TemporaryNameOf(const char* name, const std::string& prefix) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* rest = name + prefix.size();
  if (rest[0] == '\0') return true;
  if (rest[0] != '.' || std::strlen(rest + 1) != 6) return false;
  for (const char* c = rest + 1; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

// Removes the temporaries of the named files of one folder that no live writer holds.
int32_t SweepTemporaries(const std::string& folder, const char* const* names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int32_t removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    bool ours = false;
    for (const char* const* file = names; file && *file && !ours; ++file)
      ours = TemporaryNameOf(name, std::string(*file) + ".tmp");
    if (!ours) continue;
    const std::string full = folder + "/" + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer holds its temporary locked until it is renamed: a lock taken here means the
    // writer is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(full.c_str()) == 0) removed++;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int32_t RemoveStaleTemporaries(const char* path) {
  if (!path || !path[0]) return 0;
  const std::string real = Resolve(path);
  const size_t slash = real.rfind('/');
  const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  const char* const names[] = {name.c_str(), nullptr};
  return SweepTemporaries(FolderOf(real), names);
}

int32_t RemoveStaleTemporariesIn(const char* folder, const char* const* names, bool subfolders) {
  if (!folder || !folder[0] || !names) return 0;
  const std::string root = Resolve(folder);
  int32_t removed = SweepTemporaries(root, names);
  if (!subfolders) return removed;
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return removed;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string full = root + "/" + entry->d_name;
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removed += SweepTemporaries(full, names);
  }
  ::closedir(dir);
  return removed;
}

bool MoveFileNoReplace(const char* from, const char* to) {
  if (!from || !from[0] || !to || !to[0]) {
    errno = EINVAL;
    return false;
  }
  return ::renameat2(AT_FDCWD, Resolve(from).c_str(), AT_FDCWD, Resolve(to).c_str(), RENAME_NOREPLACE) == 0;
}

PathKind PathAttributes(const char* path) {
  if (!path || !path[0]) return PathKind::kMissing;
  std::string real = Resolve(path);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return PathKind::kMissing;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool CreateFolder(const char* path) {
  if (!path || !path[0]) return false;
  std::string real = Resolve(path);
  if (::mkdir(real.c_str(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

size_t ExecutablePath(char* out, size_t size) {
  if (!out || size < 2) return 0;
  ssize_t n = ::readlink("/proc/self/exe", out, size - 1);
  if (n <= 0 || static_cast<size_t>(n) >= size - 1) {
    out[0] = '\0';
    return 0;
  }
  out[n] = '\0';
  return static_cast<size_t>(n);
}

size_t CurrentFolderPath(char* out, size_t size) {
  if (!out || size == 0) return 0;
  if (!::getcwd(out, size)) {
    out[0] = '\0';
    return 0;
  }
  return std::strlen(out);
}

bool KnownFolderPath(KnownFolder folder, char* out, size_t size) {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {  // relative values are invalid for XDG and ignored
    base = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return false;
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  base += "/velmarch";
  if (folder == KnownFolder::kSavedGames) base += "/saves";
  return CopyOut(base, out, size) != 0;
}

size_t TempFolderPath(char* out, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && tmp[0]) ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return CopyOut(folder, out, size);
}

void SetCaseFoldRoot(int slot, const char* folder) {
  if (slot < 0 || slot >= kCaseFoldRootSlots) return;
  std::string root(folder ? folder : "");
  while (!root.empty() && root.back() == '/') root.pop_back();
  CaseFold& fold = Fold();
  std::lock_guard<std::mutex> lock(fold.mutex);
  if (fold.roots[slot] == root) return;
  fold.roots[slot] = root;
  fold.names.clear();
}

size_t CaseFoldRootLength(const char* path) {
  if (!path) return 0;
  CaseFold& fold = Fold();
  std::lock_guard<std::mutex> lock(fold.mutex);
  return RootLengthLocked(fold, path, nullptr);
}

void ClearCaseFoldCache() {
  CaseFold& fold = Fold();
  std::lock_guard<std::mutex> lock(fold.mutex);
  fold.names.clear();
}

}  // namespace hal

namespace hal {

bool CreateFolderPath(const char* path) {
  if (!path || path[0] != '/') return false;
  std::string real = Resolve(path);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  struct stat st;
  for (size_t pos = real.find('/', 1);; pos = real.find('/', pos + 1)) {
    const std::string part = pos == std::string::npos ? real : real.substr(0, pos);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  if (::stat(real.c_str(), &st) != 0) return false;
  // Something else by the folder's name: errno tells that, not the mkdir's "exists".
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
  return S_ISDIR(st.st_mode);
}

void RemoveFileQuietly(const char* path) {
  if (path && path[0]) ::unlink(Resolve(path).c_str());
}

void RemoveEmptyFolderQuietly(const char* path) {
  if (path && path[0]) ::rmdir(Resolve(path).c_str());
}

int StageFolderBeside(const char* path, char* staged, size_t size) {
  if (!path || !path[0] || !staged || size == 0) {
    errno = EINVAL;
    return -1;
  }
  std::string real = Resolve(path);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  std::string name = real + ".tmp.XXXXXX";
  if (name.size() >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (!::mkdtemp(name.data())) return -1;
  // mkdtemp makes 0700; a slot folder has the usual umask-limited rights.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(name.c_str(), 0777 & ~mask);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::rmdir(name.c_str());
    errno = error;
    return -1;
  }
  // Held until released, by the process's death too, as the file temporaries are.
  ::flock(fd, LOCK_EX);
  std::memcpy(staged, name.c_str(), name.size() + 1);
  return fd;
}

void ReleaseStagedFolder(int lock) {
  if (lock >= 0) ::close(lock);
}

bool WriteNewFile(const char* path, const void* data, size_t n, int* errorOut) {
  if (errorOut) *errorOut = 0;
  if (!path || !path[0] || (!data && n > 0)) {
    if (errorOut) *errorOut = EINVAL;
    return false;
  }
  const int fd = ::open(Resolve(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errorOut) *errorOut = errno;
    return false;
  }
  int error = 0;
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < n && error == 0) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    done += static_cast<size_t>(w);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(Resolve(path).c_str());
    if (errorOut) *errorOut = error;
    return false;
  }
  return true;
}

namespace {

bool CopyRegularFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EINVAL;
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t r = ::read(in, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    for (ssize_t done = 0; done < r && ok;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  const int error = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(to.c_str());
    errno = error;
  }
  return ok;
}

bool ExchangeOrPlace(const std::string& staged, const std::string& real) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == ENOENT) {
    struct stat st;
    if (::lstat(real.c_str(), &st) != 0 && errno == ENOENT)
      return ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE) == 0;
    errno = ENOENT;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // No exchange here: two renames, the old folder kept under a name the sweep knows.
  const std::string old = real + ".old";
  RemoveFolderTree(old.c_str());
  if (::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, old.c_str(), RENAME_NOREPLACE) != 0) return false;
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    ::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE);
    errno = error;
    return false;
  }
  // The staged name holds the old folder afterwards, as after an exchange.
  ::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, staged.c_str(), RENAME_NOREPLACE);
  return true;
}

}  // namespace

bool LinkOrCopyFile(const char* from, const char* to) {
  if (!from || !from[0] || !to || !to[0]) {
    errno = EINVAL;
    return false;
  }
  const std::string source = Resolve(from);
  const std::string target = Resolve(to);
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) == 0) return true;
  if (errno == EEXIST) return false;
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char link[4096];
    const ssize_t n = ::readlink(source.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    return ::symlink(link, target.c_str()) == 0;
  }
  return CopyRegularFile(source, target);
}

bool PutStagedFolderInPlace(const char* staged, const char* path) {
  if (!staged || !staged[0] || !path || !path[0]) {
    errno = EINVAL;
    return false;
  }
  std::string real = Resolve(path);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  const std::string from = Resolve(staged);
  SyncFolder(from);
  if (!ExchangeOrPlace(from, real)) return false;
  SyncFolder(FolderOf(real));
  return true;
}

bool PathPresent(const char* path) {
  struct stat st;
  return path && path[0] && ::lstat(Resolve(path).c_str(), &st) == 0;
}

bool ListFolder(const char* path, std::vector<std::string>* names) {
  if (!path || !path[0] || !names) return false;
  DIR* dir = ::opendir(Resolve(path).c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->emplace_back(entry->d_name);
  ::closedir(dir);
  return true;
}

void RemoveFolderTree(const char* path) {
  if (!path || !path[0]) return;
  const std::string real = Resolve(path);
  struct stat st;
  if (::lstat(real.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(real.c_str());
    return;
  }
  if (DIR* dir = ::opendir(real.c_str())) {
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) RemoveFolderTree((real + "/" + name).c_str());
  }
  ::rmdir(real.c_str());
}

int32_t RemoveStaleStagedFolders(const char* folder, bool (*ours)(const char* name)) {
  if (!folder || !folder[0] || !ours) return 0;
  const std::string root = Resolve(folder);
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  int32_t settled = 0;
  for (const std::string& name : names) {
    const std::string full = root + "/" + name;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const size_t tmp = name.rfind(".tmp.");
    if (tmp != std::string::npos && TemporaryNameOf(name.c_str(), name.substr(0, tmp + 4)) &&
        ours(name.substr(0, tmp).c_str())) {
      const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      // A live write holds its staged folder locked; a lock taken here means the writer is gone.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        RemoveFolderTree(full.c_str());
        settled++;
      }
      ::close(fd);
      continue;
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 && ours(name.substr(0, name.size() - 4).c_str())) {
      const std::string current = full.substr(0, full.size() - 4);
      if (::lstat(current.c_str(), &st) == 0)
        RemoveFolderTree(full.c_str());
      else if (::renameat2(AT_FDCWD, full.c_str(), AT_FDCWD, current.c_str(), RENAME_NOREPLACE) != 0)
        continue;
      settled++;
    }
  }
  return settled;
}

bool FileLastWriteTime(const char* path, int64_t* out) {
  if (!path || !path[0] || !out) return false;
  struct stat st;
  if (::stat(Resolve(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool LocalTimeNow(LocalTime* out) {
  if (!out) return false;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (!::localtime_r(&now, &parts)) return false;
  *out = LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  return true;
}

}  // namespace hal
