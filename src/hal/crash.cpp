#include "hal/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace hal {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kMaxFrames = 64;

CrashConfig g_config;
std::atomic<bool> g_installed{false};
long g_utcOffset = 0;  // seconds east of UTC, taken at install (localtime is not signal-safe)
struct sigaction g_previous[kSignalCount];
// A stack overflow leaves no room to run the handler on the faulting stack.
alignas(16) char g_altStack[64 * 1024];

// Bounded appends that never allocate.
struct Text {
  char* out;
  size_t size;
  size_t len = 0;
  bool fits = true;

  void Add(const char* s) {
    for (; s && *s; ++s) Put(*s);
  }
  void Put(char c) {
    if (len + 1 < size) {
      out[len++] = c;
      out[len] = 0;
    } else {
      fits = false;
    }
  }
  void Number(int64_t value, int width = 0) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v && n < 20);
    if (negative) Put('-');
    for (int i = n; i < width; ++i) Put('0');
    while (n) Put(digits[--n]);
  }
  void Hex(uint64_t value) {
    Add("0x");
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      const unsigned d = (value >> shift) & 0xF;
      if (d || started || shift == 0) {
        Put("0123456789abcdef"[d]);
        started = true;
      }
    }
  }
};

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    n -= static_cast<size_t>(put);
  }
}

void WriteText(int fd, const char* s) { WriteAll(fd, s, std::strlen(s)); }

// Report files are the user's alone: a backtrace and a log may hold what others must not read.
// No links are followed, and a name that exists is not trusted.
int CreateReportFile(const char* path) {
  unlink(path);
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CopyFile(const char* from, const char* to) {
  if (!from[0]) return false;
  // The log may lie in a folder others can write to: a pipe placed there must not hang the
  // handler, nor a link there make it copy another file of the user into the report.
  const int in = open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(in);
    return false;
  }
  const int out = CreateReportFile(to);
  if (out < 0) {
    close(in);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    WriteAll(out, buffer, static_cast<size_t>(got));
  }
  close(in);
  close(out);
  return true;
}

// Creates each missing folder of the path, private to the user; existing ones stay as they are.
void MakeFolders(const char* folder) {
  char prefix[sizeof CrashConfig::folder];
  size_t n = 0;
  for (; folder[n] && n + 1 < sizeof prefix; ++n) {
    if (folder[n] == '/' && n > 0) {
      prefix[n] = 0;
      mkdir(prefix, 0700);
    }
    prefix[n] = folder[n];
  }
  prefix[n] = 0;
  mkdir(prefix, 0700);
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

int32_t WriteReport(const CrashConfig& config, const CrashStamp& stamp, int signal, const siginfo_t* info) {
  int32_t written = 0;
  MakeFolders(config.folder);

  char path[512];
  if (CrashReportPath(path, sizeof path, config.folder, config.version, stamp, "dmp")) {
    const int fd = CreateReportFile(path);
    if (fd >= 0) {
      char line[256];
      Text t{line, sizeof line};
      t.Add("signal ");
      t.Number(signal);
      t.Add(" (");
      t.Add(SignalName(signal));
      t.Add(")");
      if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)) {
        t.Add(" at address ");
        t.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
      }
      t.Add("\nprocess ");
      t.Number(stamp.processId);
      t.Add(", thread ");
      t.Number(stamp.threadId);
      t.Add("\nbacktrace:\n");
      WriteText(fd, line);
      void* frames[kMaxFrames];
      const int count = backtrace(frames, kMaxFrames);
      if (count > 0) backtrace_symbols_fd(frames, count, fd);
      close(fd);
      written++;
    }
  }
  if (CrashReportPath(path, sizeof path, config.folder, config.version, stamp, "log") && CopyFile(config.logPath, path))
    written++;
  if (CrashReportPath(path, sizeof path, config.folder, config.version, stamp, "settings") &&
      CopyFile(config.settingsPath, path))
    written++;
  return written;
}

void TellUser(const CrashConfig& config) {
  WriteText(2, "\n");
  WriteText(2, config.caption);
  WriteText(2, "\n");
  WriteText(2, config.message);
  WriteText(2, "\n");
  WriteText(2, config.folder);
  WriteText(2, "\n");
}

void Handler(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const CrashStamp stamp = CrashStampNow();
  WriteReport(g_config, stamp, signal, info);
  TellUser(g_config);
  // The handler was reset to the default on entry: the signal, pending until we return, ends
  // the process as it would have without us (a fault would also recur on return).
  raise(signal);
  errno = savedErrno;
}

}  // namespace

size_t CrashReportPath(char* out, size_t size, const char* folder, const char* version, const CrashStamp& stamp,
                       const char* extension) {
  if (!out || size == 0) return 0;
  Text t{out, size};
  out[0] = 0;
  t.Add(folder);
  t.Put('/');
  t.Add(version);
  t.Put('-');
  t.Number(stamp.year, 4);
  t.Number(stamp.month, 2);
  t.Number(stamp.day, 2);
  t.Put('-');
  t.Number(stamp.hour, 2);
  t.Number(stamp.minute, 2);
  t.Number(stamp.second, 2);
  t.Put('-');
  t.Number(stamp.processId);
  t.Put('-');
  t.Number(stamp.threadId);
  t.Put('.');
  t.Add(extension);
  if (!t.fits) {
    out[0] = 0;
    return 0;
  }
  return t.len;
}

CrashStamp CrashStampNow() {
  CrashStamp stamp{};
  const int64_t now = static_cast<int64_t>(time(nullptr)) + g_utcOffset;
  int64_t days = now / 86400;
  int64_t rest = now % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  CivilFromDays(days, &stamp.year, &stamp.month, &stamp.day);
  stamp.hour = static_cast<int32_t>(rest / 3600);
  stamp.minute = static_cast<int32_t>(rest / 60 % 60);
  stamp.second = static_cast<int32_t>(rest % 60);
  stamp.processId = getpid();
  stamp.threadId = static_cast<int64_t>(syscall(SYS_gettid));
  return stamp;
}

int32_t WriteCrashReport(const CrashConfig& config, const CrashStamp& stamp, int32_t signal) {
  return WriteReport(config, stamp, signal, nullptr);
}

bool InstallCrashHandler(const CrashConfig& config) {
  // Readers are signal handlers: drop the old handlers while the texts change.
  if (g_installed.load()) UninstallCrashHandler();
  g_config = config;
  g_config.folder[sizeof g_config.folder - 1] = 0;
  g_config.version[sizeof g_config.version - 1] = 0;
  g_config.logPath[sizeof g_config.logPath - 1] = 0;
  g_config.settingsPath[sizeof g_config.settingsPath - 1] = 0;
  g_config.caption[sizeof g_config.caption - 1] = 0;
  g_config.message[sizeof g_config.message - 1] = 0;

  const time_t now = time(nullptr);
  struct tm local;
  g_utcOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
  // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
  void* frames[2];
  backtrace(frames, 2);

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action{};
  action.sa_sigaction = Handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  bool ok = true;
  for (int i = 0; i < kSignalCount; ++i) ok = sigaction(kSignals[i], &action, &g_previous[i]) == 0 && ok;
  g_installed.store(true);
  return ok;
}

void UninstallCrashHandler() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

}  // namespace hal
