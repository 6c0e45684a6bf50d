// Loads arbitrary bytes as settings.xml, then saves what was loaded. The settings home is a
// scratch folder (XDG_DATA_HOME), never the user's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/settings.h"

namespace {

struct World {
  fuzz::Scratch scratch{"velmarch_settings_fuzz"};
  std::string path;

  World() {
    fuzz::Quiet();
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    setenv("LANG", "en_GB.UTF-8", 1);
    SettingsServices& services = GetSettingsServices();
    services.collectKeyMapping = nullptr;
    path = GetSettingsPath();
    if (path.empty() || path.compare(0, scratch.path().size(), scratch.path()) != 0) {
      std::fprintf(stderr, "fuzz_settings: the settings path %s is outside the scratch folder\n", path.c_str());
      std::abort();
    }
  }
};

World& GetWorld() {
  static World world;
  return world;
}

// The file as the program itself writes it, for a few records.
fuzz::Seeds MakeSeeds(World& world) {
  fuzz::Seeds seeds;
  auto saved = [&](const char* name, void (*edit)(Settings&)) {
    std::remove(world.path.c_str());
    Settings s;
    LoadSettings(s);
    edit(s);
    if (SaveSettings(s)) seeds.push_back({name, fuzz::ReadFile(world.path)});
  };
  saved("defaults", [](Settings&) {});
  saved("changed", [](Settings& s) {
    s.language = 1;
    s.screenMode = 1;
    s.width = 2560;
    s.height = 1080;
    s.refreshHz = 144;
    s.samplingRate = 1.5f;
    s.anisotropic = 2;
    s.shadowFiltering = 3;
    s.colorBlindMode = 2;
    s.buttonPrompts = 3;
    s.mouseCursorImage = 4;
    s.keyMapping[3] = {65, -1, 7};
    s.keyMapping[120] = {32, 13, 0};
  });
  std::remove(world.path.c_str());
  seeds.push_back({"odd", fuzz::FromText("<?xml version=\"1.0\"?>\n<settings><language>japanese</language>"
                                         "<Resolution width=\"0\" height=\"-1\" Hz=\"+60\"/><FrameLimit>9999"
                                         "</FrameLimit><VSync>On</VSync><SamplingRate>nan</SamplingRate>"
                                         "<KeyboardButtonMapping><MapItem Action=\"1\" Key=\"x\" Btn=\"2\"/>"
                                         "</KeyboardButtonMapping></settings>")});
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds(GetWorld()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  fuzz::WriteFile(world.path, data, size);
  Settings s;
  LoadSettings(s);
  SaveSettings(s);
  return 0;
}
