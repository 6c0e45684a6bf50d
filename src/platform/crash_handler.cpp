#include "platform/crash_handler.h"

#include <cstring>
#include <string>

#include "hal/crash.h"
#include "hal/file.h"
#include "libmisc/format.h"
#include "platform/settings.h"

namespace {

constexpr const char* kFolderName = "Ze9";
constexpr const char* kReportFolder = "crashes";
constexpr const char* kVersion = "1.0.4";
constexpr const char* kLogName = "zu9log.txt";
constexpr const char* kCaption = "Zu 9 Crash";
constexpr const char* kMessage =
    "Zu 9 has crashed. If this issue persists, please report it on the Steam technical support forum for the "
    "game.\n\nIt could help us greatly if you provide the crash dump files with your report. (The storage path was "
    "copied to the clipboard)\n\nWe are sorry for any inconvenience caused.";

}  // namespace

bool BuildCrashConfig(hal::CrashConfig* config) {
  std::memset(config, 0, sizeof *config);
  char temp[260];
  if (hal::TempFolderPath(temp, sizeof temp) == 0) return false;
  // Reports go to the user's own folder: the temporary folder is shared with every other user.
  char local[260];
  if (!hal::KnownFolderPath(hal::KnownFolder::kLocalAppData, local, sizeof local)) return false;
  const std::string folder = std::string(local) + "/" + kFolderName + "/" + kReportFolder;
  if (folder.size() + 1 > sizeof config->folder) return false;
  SafeCopyString(config->folder, folder.c_str(), sizeof config->folder);
  SafeCopyString(config->version, kVersion, sizeof config->version);
  SafeFormat(config->logPath, sizeof config->logPath, "%s%s", temp, kLogName);
  // Only the path: a crash must not create folders the settings code would create.
  const std::string settings = SettingsFilePath();
  SafeCopyString(config->settingsPath, settings.c_str(), sizeof config->settingsPath);
  SafeCopyString(config->caption, kCaption, sizeof config->caption);
  SafeCopyString(config->message, kMessage, sizeof config->message);
  return true;
}

bool InstallCrashHandler() {
  hal::CrashConfig config;
  if (!BuildCrashConfig(&config)) return false;
  return hal::InstallCrashHandler(config);
}
