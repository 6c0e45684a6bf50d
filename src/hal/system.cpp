#include "hal/system.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace hal {

void UserUiLanguage(char* out, size_t size) {
  if (!out || size == 0) return;
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  std::string code;
  if (value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0) {
    for (const char* p = value; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p)
      code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  if (code.empty()) code = "en";
  std::snprintf(out, size, "%s", code.c_str());
}

const char* ProcessCommandLine() {
  static const std::string line = [] {
    std::string text;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text)
      if (c == '\0') c = ' ';
    return text;
  }();
  return line.c_str();
}

bool StartProgram(const char* commandLine) {
  if (!commandLine) return false;
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (const char* p = commandLine; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if (*p == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += *p;
      any = true;
    }
  }
  if (any) words.push_back(word);
  if (words.empty()) return false;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

namespace {

// Only lock-free atomics: all a signal handler may safely touch.
std::atomic<bool> g_stopRequested{false};
std::atomic<uint32_t> g_stopRequests{0};
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_startingUp{false};
std::atomic<uint32_t> g_startUpGrace{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void OnStopSignal(int signal) {
  g_stopRequests.fetch_add(1, std::memory_order_relaxed);
  if (signal != 0) g_stopSignal.store(signal, std::memory_order_relaxed);
  g_stopRequested.store(true, std::memory_order_relaxed);
  // The start-up answers at its next step; should it be waiting on something, the alarm ends it.
  if (g_startingUp.load(std::memory_order_relaxed)) alarm(g_startUpGrace.load(std::memory_order_relaxed));
}

// Only write and _exit: the process may be anywhere.
void OnStartUpAlarm(int) {
  if (!g_startingUp.load(std::memory_order_relaxed)) return;
  const int signal = g_stopSignal.load(std::memory_order_relaxed);
  const char* name = StopSignalName(signal);
  char line[128];
  size_t n = 0;
  for (const char* part : {"velmarch: the start-up did not answer ", name, "; the process ends now\n"})
    for (const char* p = part; *p && n < sizeof line; ++p) line[n++] = *p;
  ssize_t ignored = write(2, line, n);
  (void)ignored;
  _exit(128 + (signal > 0 ? signal : SIGTERM));
}

}  // namespace

bool InstallStopSignals() {
  g_stopSignal.store(0, std::memory_order_relaxed);
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (int signal : kStopSignals) ok = sigaction(signal, &action, nullptr) == 0 && ok;
  struct sigaction alarmAction{};
  alarmAction.sa_handler = OnStartUpAlarm;
  sigemptyset(&alarmAction.sa_mask);
  ok = sigaction(SIGALRM, &alarmAction, nullptr) == 0 && ok;
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ok = sigaction(SIGPIPE, &ignore, nullptr) == 0 && ok;
  return ok;
}

bool TakeStopRequest() { return g_stopRequested.exchange(false, std::memory_order_relaxed); }

void RequestStop(int signal) { OnStopSignal(signal); }

uint32_t StopRequestCount() { return g_stopRequests.load(std::memory_order_relaxed); }

int LastStopSignal() { return g_stopSignal.load(std::memory_order_relaxed); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a stop request";
  }
}

void BeginStartUp(uint32_t graceSeconds) {
  g_startUpGrace.store(graceSeconds > 0 ? graceSeconds : 1, std::memory_order_relaxed);
  g_startingUp.store(true, std::memory_order_relaxed);
}

void EndStartUp() {
  g_startingUp.store(false, std::memory_order_relaxed);
  alarm(0);
}

}  // namespace hal
