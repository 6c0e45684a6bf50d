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

// SIGTERM and SIGINT ask for the same orderly stop as closing the window: the handler only
// notes the request, and the next message look-up (PeekMessage) turns it into a close of the
// game window, or a quit when there is no window. Installed once; later calls change nothing.
bool InstallStopSignals();
// True once per request since the last call (the message look-up takes it).
bool TakeStopRequest();
// Notes a request as the signals do (tests).
void RequestStop();
// Stop requests made since the start (never taken): a run stopped before its first frame
// tells it by this.
uint32_t StopRequestCount();

}  // namespace hal
