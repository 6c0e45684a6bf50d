// settingsxml HOME
// Writes the default settings.xml into the settings home HOME (used as XDG_DATA_HOME), with
// the engine's own code: LoadSettings' defaults saved by SaveSettings, so the file always
// matches what the program would write on a first run. A file already there is replaced.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/usage.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"settingsxml", "usage: settingsxml HOME (an absolute folder)",
                           "Writes the default settings.xml into the settings home HOME, replacing one already there."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc == 2 && tools::UsageRefusesPaths(usage, {argv[1]})) return 2;
  if (argc != 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  setenv("XDG_DATA_HOME", argv[1], 1);
  const std::string path = SettingsFilePath();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) {
    std::fprintf(stderr, "settingsxml: cannot replace %s: %s\n", path.c_str(), ec.message().c_str());
    return 1;
  }
  Settings settings{};
  LoadSettings(settings);
  if (!SaveSettings(settings)) {
    std::fprintf(stderr, "settingsxml: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
