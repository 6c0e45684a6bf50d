// The crash handler: on a fatal signal of any thread, a report with a backtrace and copies of
// the log and settings files go into "Ze9/crashes" in the user's local application-data folder,
// and the player is told where. Installed once at start-up, before anything else can crash.
#pragma once

namespace hal {
struct CrashConfig;
}

// Builds the report's texts and paths and installs the handler; false when it could not.
bool InstallCrashHandler();
// The configuration the handler works with (folder, version, files, texts).
bool BuildCrashConfig(hal::CrashConfig* config);
