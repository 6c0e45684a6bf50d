// The player's options: the Settings record and settings.xml in the local application-data
// folder. Loaded once on first use; the options menus change the record and save it again.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

struct KeyMapping {
  int32_t key1;
  int32_t key2;
  int32_t padSlot;
};

struct Settings {
  int32_t language;          // 0 English, 1 French, 2 Japanese
  uint32_t width;
  uint32_t height;
  uint32_t refreshHz;        // 0: default
  int32_t areaWidth;         // the 16:9 render area inside the window
  int32_t areaHeight;
  int32_t areaOffsetX;
  int32_t areaOffsetY;
  int32_t screenMode;        // 0 full screen, 1 borderless, 2 windowed
  int32_t frameLimit;        // 30..240
  float samplingRate;        // 0.5..2.0
  float fovMultiplier;       // 0.5..1.5
  uint8_t vsync;
  int32_t anisotropic;       // 0 off, 1 medium, 2 high
  uint8_t antiAliasing;
  uint8_t glare;
  uint8_t dof;
  uint8_t gradation;
  uint8_t lensFlare;
  uint8_t equipSS;
  float drawDistance;
  int32_t foliageDensity;    // 0 moderate, 1 dynamic, 2 full
  int32_t ambientOcclusion;  // 0 off, 1 SSAO, 2 HBAO+
  int32_t shadowResolution;
  int32_t shadowFiltering;   // 0 normal, 1 enhanced, 2 soft, 3 PCSS
  int32_t shadowCasters;     // 0 none, 1 normal, 2 ultra
  int32_t colorBlindMode;    // 0 normal, 1 protanopia, 2 deuteranopia, 3 tritanopia
  int32_t buttonPrompts;     // 0 Xbox, 1 DualShock, 2 keyboard and mouse, 3 Nintendo, 4 Stadia
  uint8_t autoPrompts;
  int32_t mouseCursorImage;  // 0..5, the window's cursor image
  int32_t graphicsDevice;    // a SettingsGraphicsDevice
  std::map<int32_t, KeyMapping> keyMapping;  // action id -> saved binding
};

// Which graphics device the settings ask for. Unset leaves it to the run: the OpenGL device in a
// window, the reference device without one.
enum SettingsGraphicsDevice : int32_t { kGraphicsDeviceUnset = 0, kGraphicsDeviceGl = 1, kGraphicsDeviceReference = 2 };

// The record, loaded on first use.
Settings& GetSettings();
// Frees the record (the exit step); the next GetSettings loads the file again.
void ReleaseSettings();
// Defaults, then the file.
void LoadSettings(Settings& settings);
// Writes the whole file. False when it could not be written (logged).
bool SaveSettings(Settings& settings);
// Applies a resolution: size, 16:9 render area, UI width, click-region area.
void SettingsWorkArea(Settings& settings, uint32_t width, uint32_t height);
// Path of settings.xml; creates its folder. Empty when the folder cannot be told.
std::string GetSettingsPath();
// The same path without creating anything (the crash handler's copy).
std::string SettingsFilePath();
// The boolean words of element `name` under `parent`; other text leaves the value.
bool SettingsReadBool(const tinyxml2::XMLElement* parent, const char* name, uint8_t& value);
bool UltraShadowCastersOnMap(const Settings& settings);
float GetMapValue(const Settings& settings);

// The UI band inside the render area, derived whenever a resolution is applied.
struct UiArea {
  int32_t width;
  int32_t offsetX;
  float ratio;
};
const UiArea& GetUiArea();

// Services the settings code needs from the rest of the program, replaceable by tests.
struct SettingsServices {
  // The rebindable bindings to save; null: the record's own key mapping is saved.
  void (*collectKeyMapping)(std::map<int32_t, KeyMapping>& out);
};
// The platform area's services; they start as the defaults below.
SettingsServices& GetSettingsServices();
// No listeners.
SettingsServices DefaultSettingsServices();
