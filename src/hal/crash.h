// Crash reports. On a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) of any thread the
// handler creates the report folder (missing folders on the way 0700) and writes into it, files
// 0600, under one name that differs only in the extension: "dmp" (the signal and a backtrace),
// "log" and "settings" (copies of two files, when they are regular files of the user not reached
// through a link). It then tells the user on stderr and lets the signal end the process.
// Everything the handler does is async-signal-safe: the texts are taken at install time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hal {

struct CrashConfig {
  char folder[260];        // report folder, without a trailing '/'
  char version[16];        // first part of the file names
  char logPath[260];       // copied as ".log"; empty: none
  char settingsPath[260];  // copied as ".settings"; empty: none
  char caption[64];        // first line told to the user
  char message[1024];      // then this text
};

struct CrashStamp {
  int32_t year, month, day, hour, minute, second;
  int64_t processId;
  int64_t threadId;
};

// Installs the handler for every fatal signal; replaces an earlier configuration.
bool InstallCrashHandler(const CrashConfig& config);
void UninstallCrashHandler();

// "<folder>/<version>-YYYYMMDD-HHMMSS-<pid>-<tid>.<extension>"; its length, 0 when it does not fit.
size_t CrashReportPath(char* out, size_t size, const char* folder, const char* version, const CrashStamp& stamp,
                       const char* extension);

// Writes a report now as the handler would for the signal (no backtrace context); for tests
// and for callers that want a report without dying. Returns the number of files written.
int32_t WriteCrashReport(const CrashConfig& config, const CrashStamp& stamp, int32_t signal);

// The local time and ids of the calling thread, as the handler stamps its report.
CrashStamp CrashStampNow();

}  // namespace hal
