// Process-level services: the user's UI language, the program's command line and starting
// another program.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hal {

// ISO 639 name of the user's UI language ("fr", "ja", ...) from LC_ALL, LC_MESSAGES or LANG,
// lower case; "en" when none is set or the setting is "C" or "POSIX".
void UserUiLanguage(char* out, size_t size);

// The program's command line: its arguments joined by single spaces.
const char* ProcessCommandLine();

// Starts a program from a command line, split at spaces (double quotes group words); run
// directly, never through a shell. True when the program started.
bool StartProgram(const char* commandLine);

// SIGTERM, SIGINT, SIGHUP and SIGQUIT ask for the same orderly stop as closing the window: the
// handler only notes the request, and the next message look-up (PeekMessage) turns it into a
// close of the game window, or a quit when there is no window. SIGPIPE is ignored, so that a
// reader of the program's output that goes away costs that output only. Installed once; later
// calls change nothing but forget the last run's stop signal.
bool InstallStopSignals();
// True once per request since the last call (the message look-up takes it).
bool TakeStopRequest();
// Notes a request as the signals do (tests); signal is the one to report, 0 for none.
void RequestStop(int signal = 0);
// Stop requests made since the start (never taken): a run stopped before its first frame
// tells it by this.
uint32_t StopRequestCount();
// The signal of the latest stop request since InstallStopSignals, 0 when none came; its name
// ("SIGTERM", ...).
int LastStopSignal();
const char* StopSignalName(int signal);

// Start-up work can wait on what a signal does not end. While the start-up runs, a stop signal
// that it has not answered (EndStartUp) within graceSeconds ends the process: one line on
// standard error, exit 128 + the signal.
void BeginStartUp(uint32_t graceSeconds);
void EndStartUp();

}  // namespace hal
