#include "platform/settings.h"

#include <tinyxml2.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hal/file.h"
#include "hal/system.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "platform/click_regions.h"
#include "platform/platform_area.h"
#include "platform/window.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr const char* kSettingsFolderName = "Ze9";
constexpr int32_t kCursorImages = CWindow::kCursorCount;

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

// tinyxml2's look-ups match names exactly; the file's names match in any case.
const XMLElement* Child(const XMLElement* parent, const char* name) {
  if (!parent) return nullptr;
  for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
    if (SameWord(e->Name(), name)) return e;
  return nullptr;
}

const char* Attribute(const XMLElement* element, const char* name) {
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
    if (SameWord(a->Name(), name)) return a->Value();
  return nullptr;
}

// Absent elements and elements without text read as empty text.
const char* Text(const XMLElement* parent, const char* name) {
  const XMLElement* e = Child(parent, name);
  const char* text = e ? e->GetText() : nullptr;
  return text ? text : "";
}

bool ParseInt(const char* text, int32_t* out) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A sign makes no unsigned number: "-1" would otherwise wrap to 4294967295.
bool ParseUnsigned(const char* text, uint32_t* out) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  if (*text == '+') ++text;
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno == ERANGE || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseFloat(const char* text, float* out) {
  if (!text) return false;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text) return false;
  *out = v;
  return true;
}

void ReadInt(const XMLElement* root, const char* name, int32_t& value) { ParseInt(Text(root, name), &value); }

void ReadFloat(const XMLElement* root, const char* name, float& value) { ParseFloat(Text(root, name), &value); }

float ClampRange(float v, float low, float high) {
  if (v > high) return high;
  if (!(v >= low)) return low;  // below, or not a number
  return v;
}

// The range of every numeric setting, applied as the file is read: a value outside it (or not
// a number) never reaches the renderer or the game.
struct NumericRange {
  char name[20];
  float low, high;
};
constexpr NumericRange kNumericRanges[] = {
    {"SamplingRate", 0.5f, 2.0f},    {"FrameLimit", 30.0f, 240.0f},        {"FoVMultiplier", 0.5f, 1.5f},
    {"DrawDistance", 0.1f, 10.0f},   {"ShadowResolution", 256.0f, 8192.0f},
};

const NumericRange& RangeOf(const char* name) {
  for (const NumericRange& r : kNumericRanges)
    if (std::strcmp(r.name, name) == 0) return r;
  std::abort();  // every numeric setting has its row
}

void ReadClamped(const XMLElement* root, const char* name, float& value) {
  ReadFloat(root, name, value);
  value = ClampRange(value, RangeOf(name).low, RangeOf(name).high);
}

void ReadClamped(const XMLElement* root, const char* name, int32_t& value) {
  ReadInt(root, name, value);
  const NumericRange& r = RangeOf(name);
  value = value < static_cast<int32_t>(r.low) ? static_cast<int32_t>(r.low)
          : value > static_cast<int32_t>(r.high) ? static_cast<int32_t>(r.high) : value;
}

// The text inline, so that the word tables hold no pointers and stay read-only.
struct Word {
  char text[16];
  int32_t value;
};

// The value of the first word that matches; `otherwise` for any other text.
template <size_t N>
int32_t ReadWord(const XMLElement* root, const char* name, const Word (&words)[N], int32_t otherwise) {
  const char* text = Text(root, name);
  for (const Word& w : words)
    if (SameWord(text, w.text)) return w.value;
  return otherwise;
}

void ApplyDefaults(Settings& s) {
  s.language = 0;
  s.width = 1280;
  s.height = 720;
  s.refreshHz = 0;
  s.areaWidth = 1280;
  s.areaHeight = 720;
  s.areaOffsetX = 0;
  s.areaOffsetY = 0;
  s.screenMode = 2;
  s.frameLimit = 60;
  s.samplingRate = 1.0f;
  s.fovMultiplier = 1.0f;
  s.vsync = 1;
  s.anisotropic = 1;
  s.antiAliasing = 1;
  s.glare = 1;
  s.dof = 1;
  s.gradation = 1;
  s.lensFlare = 1;
  s.equipSS = 0;
  s.drawDistance = 1.0f;
  s.foliageDensity = 1;
  s.ambientOcclusion = 1;
  s.shadowResolution = 3072;
  s.shadowFiltering = 1;
  s.shadowCasters = 1;
  s.colorBlindMode = 0;
  s.buttonPrompts = 0;
  s.autoPrompts = 1;
  s.mouseCursorImage = 0;
  s.graphicsDevice = kGraphicsDeviceUnset;
  s.keyMapping.clear();
}

bool LocalFolder(std::string& out) {
  char buffer[260];
  if (!hal::KnownFolderPath(hal::KnownFolder::kLocalAppData, buffer, sizeof buffer)) return false;
  out = buffer;
  return !out.empty();
}

// Creates the folder and any missing folder above it.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (hal::PathAttributes(prefix.c_str()) == hal::PathKind::kMissing) hal::CreateFolder(prefix.c_str());
  }
}

// A settings file is a few KB: anything far larger is not one, and is not read into memory.
constexpr uint32_t kMaxFileBytes = 1u << 20;

// Reads at most `limit` bytes from the start of a regular file. False with the reason when it
// cannot be opened (a pipe or a device is refused without blocking).
bool ReadHead(const std::string& path, uint32_t limit, std::string* out, int64_t* size, hal::FileStatus* status) {
  out->clear();
  *size = 0;
  hal::FileHandle file = hal::kInvalidFile;
  *status = hal::FileOpenRead(path.c_str(), &file);
  if (*status != hal::FileStatus::kOk) return false;
  hal::FileSizeOf(file, size);
  const uint32_t want = *size < static_cast<int64_t>(limit) ? static_cast<uint32_t>(*size) : limit;
  out->resize(want);
  uint32_t got = 0;
  const bool ok = hal::FileReadBytes(file, out->data(), want, &got);
  hal::FileCloseHandle(file);
  out->resize(got);
  if (!ok) *status = hal::FileStatus::kOther;
  return ok;
}

// A damaged file is kept beside the good one, so a later save cannot lose what it held; of a
// file too large to be settings only its head is kept.
std::string KeepDamagedCopy(const std::string& path) {
  std::string head;
  int64_t size = 0;
  hal::FileStatus status;
  if (!ReadHead(path, kMaxFileBytes, &head, &size, &status)) return std::string();
  const std::string copy = path + ".bad";
  return hal::FileReplaceAtomically(copy.c_str(), head.data(), head.size(), nullptr) ? copy : std::string();
}

void ReportDamaged(const std::string& path, const char* what, int32_t line) {
  const std::string copy = KeepDamagedCopy(path);
  if (!copy.empty())
    ErrorLog("settings.xml: %s (line %d); defaults in use; the damaged file is kept as %s", what, line, copy.c_str());
  else
    ErrorLog("settings.xml: %s (line %d); defaults in use; no copy of the damaged file could be made", what, line);
}

void ReadKeyMapping(const XMLElement* root, Settings& s) {
  const XMLElement* mapping = Child(root, "KeyboardButtonMapping");
  if (!mapping) return;
  for (const XMLElement* item = mapping->FirstChildElement(); item; item = item->NextSiblingElement()) {
    int32_t action = 0, key1 = 0, padSlot = 0, key2 = -1;
    if (!ParseInt(Attribute(item, "Action"), &action) || !ParseInt(Attribute(item, "Key"), &key1) ||
        !ParseInt(Attribute(item, "Btn"), &padSlot))
      continue;
    if (const char* k2 = Attribute(item, "Key2")) ParseInt(k2, &key2);
    s.keyMapping[action] = {key1, key2, padSlot};
  }
}

void ReadLanguage(const XMLElement* root, Settings& s) {
  static constexpr Word kLanguages[] = {{"French", 1}, {"English", 0}, {"Japanese", 2}};
  const char* text = Text(root, "Language");
  int32_t language = -1;
  for (const Word& w : kLanguages)
    if (SameWord(text, w.text)) language = w.value;
  if (language < 0) {
    char code[16];
    hal::UserUiLanguage(code, sizeof code);
    language = SameWord(code, "fr") ? 1 : SameWord(code, "ja") ? 2 : 0;
  }
  // One program serves every language here: nothing to restart into.
  s.language = language;
}

// Absent or empty leaves the choice to the run; an unknown word is told, since the player named a
// device that will not be used.
void ReadGraphicsDevice(const XMLElement* root, Settings& s) {
  static constexpr Word kDevices[] = {{"gl", kGraphicsDeviceGl}, {"reference", kGraphicsDeviceReference}};
  const char* text = Text(root, "GraphicsDevice");
  s.graphicsDevice = ReadWord(root, "GraphicsDevice", kDevices, kGraphicsDeviceUnset);
  if (s.graphicsDevice == kGraphicsDeviceUnset && *text)
    ErrorLog("settings.xml: GraphicsDevice \"%.32s\" is neither gl nor reference; the run's default device in use",
             text);
}

// Smaller than this is no playable window; the display's largest mode bounds it from above.
constexpr uint32_t kMinWidth = 640;
constexpr uint32_t kMinHeight = 360;
// Bounds the mode scan of a system that never refuses an index.
constexpr int32_t kMaxModeScan = 4096;
// Larger than any display made; small enough for every conversion of the layout.
constexpr uint32_t kMaxSide = 32768;

bool ResolutionAllowed(uint32_t width, uint32_t height) {
  uint32_t maxWidth = 0, maxHeight = 0;
  hal::DisplayModeInfo mode{};
  for (int32_t i = 0; i < kMaxModeScan && hal::EnumDisplayMode(i, &mode); ++i) {
    if (mode.width > maxWidth) maxWidth = mode.width;
    if (mode.height > maxHeight) maxHeight = mode.height;
  }
  if (maxWidth < kMinWidth || maxHeight < kMinHeight) {
    // No modes to go by: the default size only.
    maxWidth = 1280;
    maxHeight = 720;
  }
  return width >= kMinWidth && height >= kMinHeight && width <= maxWidth && height <= maxHeight;
}

void FitWindowToWorkArea(Settings& s) {
  hal::Rect area;
  if (!hal::GetWorkArea(&area)) return;
  const int64_t areaWidth = area.right - area.left;
  const int64_t limit = static_cast<int64_t>(area.bottom - area.top) -
                        hal::GetSystemMetric(hal::SystemMetric::kCaptionHeight) -
                        hal::GetSystemMetric(hal::SystemMetric::kDialogFrameHeight);
  if (static_cast<int64_t>(s.width) >= areaWidth) s.width = static_cast<uint32_t>(areaWidth - 2);
  if (static_cast<int64_t>(s.height) >= limit) s.height = static_cast<uint32_t>(limit - 2);
}

template <size_t N>
const char* WordFor(const Word (&words)[N], int32_t value, const char* otherwise) {
  for (const Word& w : words)
    if (w.value == value) return w.text;
  return otherwise;
}

XMLElement* AddText(XMLDocument& doc, XMLElement* root, const char* name, const char* text) {
  XMLElement* e = doc.NewElement(name);
  e->SetText(text);
  root->InsertEndChild(e);
  return e;
}

void AddBool(XMLDocument& doc, XMLElement* root, const char* name, uint8_t value) {
  AddText(doc, root, name, value ? "true" : "false");
}

void AddInt(XMLDocument& doc, XMLElement* root, const char* name, int32_t value) {
  char text[16];
  SafeFormat(text, sizeof text, "%d", value);
  AddText(doc, root, name, text);
}

void AddFloat(XMLDocument& doc, XMLElement* root, const char* name, float value) {
  char text[48];
  SafeFormat(text, sizeof text, "%.8g", static_cast<double>(value));
  AddText(doc, root, name, text);
}

}  // namespace

SettingsServices DefaultSettingsServices() { return SettingsServices{nullptr}; }

SettingsServices& GetSettingsServices() { return GetPlatformArea().settingsServices; }

const UiArea& GetUiArea() { return GetPlatformArea().uiArea; }

std::string SettingsFilePath() {
  std::string local;
  if (!LocalFolder(local)) return std::string();
  return local + "/" + kSettingsFolderName + "/" + "/settings.xml";
}

std::string GetSettingsPath() {
  std::string local;
  if (!LocalFolder(local)) return std::string();
  const std::string folder = local + "/" + kSettingsFolderName + "/";
  MakeFolders(folder);
  return folder + "/settings.xml";
}

bool SettingsReadBool(const XMLElement* parent, const char* name, uint8_t& value) {
  static constexpr Word kBooleans[] = {{"true", 1},  {"1", 1},     {"enabled", 1},  {"on", 1},
                                       {"false", 0}, {"0", 0},     {"disabled", 0}, {"off", 0}};
  const char* text = Text(parent, name);
  for (const Word& w : kBooleans) {
    if (SameWord(text, w.text)) {
      value = static_cast<uint8_t>(w.value);
      return true;
    }
  }
  return false;
}

void SettingsWorkArea(Settings& s, uint32_t width, uint32_t height) {
  if (s.screenMode == 1) {
    hal::Rect monitor;
    if (hal::GetMonitorRect(GetGameWindow()->hwnd, &monitor)) {
      width = static_cast<uint32_t>(monitor.right - monitor.left);
      height = static_cast<uint32_t>(monitor.bottom - monitor.top);
    }
  }
  // The layout below converts through float and int32: a side beyond any display would overflow.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    ErrorLog("settings: resolution %ux%u cannot be laid out; 1280x720 in use", width, height);
    width = 1280;
    height = 720;
  }
  s.width = width;
  s.height = height;
  s.areaWidth = static_cast<int32_t>(width);
  s.areaOffsetX = 0;
  if (static_cast<double>(width) / static_cast<double>(height) >= 1.7677777777777777)
    s.areaHeight = static_cast<int32_t>(height);
  else
    s.areaHeight = static_cast<int32_t>(static_cast<double>(width) * 0.5625);
  s.areaOffsetY = (static_cast<int32_t>(height) - s.areaHeight) >> 1;

  PlatformArea& area = GetPlatformArea();
  UiArea& ui = area.uiArea;
  if (static_cast<float>(s.areaWidth) / static_cast<float>(s.areaHeight) > 1.7776778f) {
    ui.width = static_cast<int32_t>(std::ceil(static_cast<float>(s.areaHeight) * 1.7777778f));
    ui.offsetX = (s.areaWidth - ui.width) / 2;
  } else {
    ui.width = s.areaWidth;
    ui.offsetX = 0;
  }
  ui.ratio = static_cast<float>(ui.width) / static_cast<float>(s.areaWidth);

  ClickRegionSetArea(s.areaWidth, s.areaHeight);
}

void LoadSettings(Settings& s) {
  ApplyDefaults(s);
  SettingsWorkArea(s, 1280, 720);

  const std::string path = GetSettingsPath();
  if (path.empty()) {
    ErrorLog("settings.xml: no local application-data folder; defaults in use");
    return;
  }
  // A run killed while it wrote the settings left its temporary; a run that never saves them
  // (a --frames run) would otherwise keep every one for good.
  if (const int32_t removed = hal::RemoveStaleTemporaries(path.c_str()); removed > 0)
    ErrorLog("settings.xml: %d unfinished write(s) of an earlier run removed", removed);
  std::string text;
  int64_t size = 0;
  hal::FileStatus status = hal::FileStatus::kOk;
  if (!ReadHead(path, kMaxFileBytes, &text, &size, &status)) {
    // No file yet is the first run; anything else the player should hear of.
    if (status == hal::FileStatus::kIsFolder)
      ErrorLog("settings.xml: %s is not a regular file; defaults in use", path.c_str());
    else if (status != hal::FileStatus::kNotFound)
      ErrorLog("settings.xml: cannot read %s; defaults in use", path.c_str());
    return;
  }
  if (size > static_cast<int64_t>(kMaxFileBytes)) {
    ErrorLog("settings.xml: %s is %lld bytes, more than a settings file can be; defaults in use", path.c_str(),
             static_cast<long long>(size));
    ReportDamaged(path, "file too large", 0);
    return;
  }
  XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    ReportDamaged(path, doc.ErrorName(), doc.ErrorLineNum());
    return;
  }
  const XMLElement* root = nullptr;
  for (const XMLElement* e = doc.FirstChildElement(); e && !root; e = e->NextSiblingElement())
    if (SameWord(e->Name(), "Settings")) root = e;
  if (!root) {
    ReportDamaged(path, "no Settings element", 0);
    return;
  }

  static constexpr Word kPrompts[] = {{"Xbox", 0}, {"DualShock", 1}, {"Nintendo", 3}, {"Stadia", 4}};
  s.buttonPrompts = ReadWord(root, "ButtonPrompts", kPrompts, 2);
  SettingsReadBool(root, "AutoPrompts", s.autoPrompts);
  ReadKeyMapping(root, s);
  int32_t cursor = s.mouseCursorImage;
  // The index picks one of the window's cursors: anything else would read past them.
  if (ParseInt(Text(root, "MouseCursorImage"), &cursor) && cursor >= 0 && cursor < kCursorImages)
    s.mouseCursorImage = cursor;
  ReadLanguage(root, s);
  static constexpr Word kScreenModes[] = {{"FULLSCREEN", 0}, {"BORDERLESS", 1}};
  s.screenMode = ReadWord(root, "ScreenMode", kScreenModes, 2);
  SettingsReadBool(root, "VSync", s.vsync);
  if (const XMLElement* resolution = Child(root, "Resolution")) {
    uint32_t width = 0, height = 0;
    const bool read = ParseUnsigned(Attribute(resolution, "Width"), &width) &&
                      ParseUnsigned(Attribute(resolution, "Height"), &height);
    if (read && ResolutionAllowed(width, height)) {
      s.width = width;
      s.height = height;
    } else {
      // Absent or unreadable words are the old default quietly; a number out of range is told.
      if (read || Attribute(resolution, "Width") || Attribute(resolution, "Height")) {
        const char* w = Attribute(resolution, "Width");
        const char* h = Attribute(resolution, "Height");
        ErrorLog("settings.xml: Resolution %sx%s is not one the display can show; 1280x720 in use", w ? w : "?",
                 h ? h : "?");
      }
      s.width = 1280;
      s.height = 720;
    }
    if (!ParseUnsigned(Attribute(resolution, "Hz"), &s.refreshHz)) s.refreshHz = 0;
  }

  if (s.screenMode == 2) FitWindowToWorkArea(s);
  SettingsWorkArea(s, s.width, s.height);

  ReadClamped(root, "SamplingRate", s.samplingRate);
  ReadClamped(root, "FrameLimit", s.frameLimit);
  ReadClamped(root, "FoVMultiplier", s.fovMultiplier);
  static constexpr Word kAnisotropic[] = {{"HIGH", 2}, {"MEDIUM", 1}};
  s.anisotropic = ReadWord(root, "AnisotropicFiltering", kAnisotropic, 0);
  SettingsReadBool(root, "AntiAliasing", s.antiAliasing);
  SettingsReadBool(root, "Glare", s.glare);
  SettingsReadBool(root, "DOF", s.dof);
  SettingsReadBool(root, "Gradation", s.gradation);
  SettingsReadBool(root, "LensFlare", s.lensFlare);
  SettingsReadBool(root, "EquipSS", s.equipSS);
  static constexpr Word kFoliage[] = {{"MODERATE", 0}, {"FULL", 2}};
  s.foliageDensity = ReadWord(root, "FoliageDensity", kFoliage, 1);
  ReadClamped(root, "DrawDistance", s.drawDistance);
  static constexpr Word kOcclusion[] = {{"SSAO", 1}, {"HBAO+", 2}};
  s.ambientOcclusion = ReadWord(root, "AmbientOcclusion", kOcclusion, 0);
  ReadClamped(root, "ShadowResolution", s.shadowResolution);
  static constexpr Word kFiltering[] = {{"SOFT", 2}, {"PCSS", 3}, {"ENHANCED", 1}};
  s.shadowFiltering = ReadWord(root, "ShadowFiltering", kFiltering, 0);
  static constexpr Word kCasters[] = {{"ULTRA", 2}, {"NONE", 0}};
  s.shadowCasters = ReadWord(root, "ShadowCasters", kCasters, 1);
  static constexpr Word kColorBlind[] = {{"PROTANOPIA", 1}, {"DEUTERANOPIA", 2}, {"TRITANOPIA", 3}};
  s.colorBlindMode = ReadWord(root, "ColorBlindMode", kColorBlind, 0);
  ReadGraphicsDevice(root, s);
}

Settings& GetSettings() {
  SettingsSlot& slot = GetPlatformArea().settings;
  if (Settings* s = slot.record.load(std::memory_order_acquire)) return *s;
  std::lock_guard<std::recursive_mutex> lock(slot.mutex);
  if (Settings* s = slot.record.load(std::memory_order_acquire)) return *s;
  // A call from inside the loading gets the record being loaded, never a second one.
  if (slot.loading) return *slot.loading;
  auto* s = new Settings();
  slot.loading = s;
  LoadSettings(*s);
  slot.loading = nullptr;
  slot.record.store(s, std::memory_order_release);
  return *s;
}

void ReleaseSettings() {
  SettingsSlot& slot = GetPlatformArea().settings;
  std::lock_guard<std::recursive_mutex> lock(slot.mutex);
  delete slot.record.exchange(nullptr, std::memory_order_acq_rel);
}

bool SaveSettings(Settings& s) {
  static constexpr Word kLanguages[] = {{"English", 0}, {"French", 1}, {"Japanese", 2}};
  static constexpr Word kScreenModes[] = {{"FULLSCREEN", 0}, {"BORDERLESS", 1}};
  static constexpr Word kAnisotropic[] = {{"OFF", 0}, {"MEDIUM", 1}, {"HIGH", 2}};
  static constexpr Word kFoliage[] = {{"MODERATE", 0}, {"DYNAMIC", 1}, {"FULL", 2}};
  static constexpr Word kOcclusion[] = {{"OFF", 0}, {"SSAO", 1}, {"HBAO+", 2}};
  static constexpr Word kFiltering[] = {{"NORMAL", 0}, {"ENHANCED", 1}, {"SOFT", 2}, {"PCSS", 3}};
  static constexpr Word kCasters[] = {{"NONE", 0}, {"NORMAL", 1}, {"ULTRA", 2}};
  static constexpr Word kColorBlind[] = {{"NORMAL", 0}, {"PROTANOPIA", 1}, {"DEUTERANOPIA", 2}, {"TRITANOPIA", 3}};
  static constexpr Word kPrompts[] = {{"Xbox", 0}, {"DualShock", 1}, {"MKB", 2}, {"Nintendo", 3}, {"Stadia", 4}};

  XMLDocument doc;
  XMLElement* root = doc.NewElement("Settings");
  doc.InsertEndChild(root);
  AddText(doc, root, "Language", WordFor(kLanguages, s.language, "English"));
  AddText(doc, root, "ScreenMode", WordFor(kScreenModes, s.screenMode, "WINDOWED"));
  AddBool(doc, root, "VSync", s.vsync);
  XMLElement* resolution = doc.NewElement("Resolution");
  resolution->SetAttribute("Width", s.width);
  resolution->SetAttribute("Height", s.height);
  resolution->SetAttribute("Hz", s.refreshHz);
  root->InsertEndChild(resolution);
  AddInt(doc, root, "FrameLimit", s.frameLimit);
  AddFloat(doc, root, "SamplingRate", s.samplingRate);
  AddFloat(doc, root, "FoVMultiplier", s.fovMultiplier);
  AddText(doc, root, "AnisotropicFiltering", WordFor(kAnisotropic, s.anisotropic, "OFF"));
  AddBool(doc, root, "AntiAliasing", s.antiAliasing);
  AddBool(doc, root, "Glare", s.glare);
  AddBool(doc, root, "DOF", s.dof);
  AddBool(doc, root, "Gradation", s.gradation);
  AddBool(doc, root, "LensFlare", s.lensFlare);
  AddBool(doc, root, "EquipSS", s.equipSS);
  AddFloat(doc, root, "DrawDistance", s.drawDistance);
  AddText(doc, root, "FoliageDensity", WordFor(kFoliage, s.foliageDensity, "DYNAMIC"));
  AddText(doc, root, "AmbientOcclusion", WordFor(kOcclusion, s.ambientOcclusion, "OFF"));
  AddInt(doc, root, "ShadowResolution", s.shadowResolution);
  AddText(doc, root, "ShadowFiltering", WordFor(kFiltering, s.shadowFiltering, "NORMAL"));
  AddText(doc, root, "ShadowCasters", WordFor(kCasters, s.shadowCasters, "NORMAL"));
  AddText(doc, root, "ColorBlindMode", WordFor(kColorBlind, s.colorBlindMode, "NORMAL"));
  AddText(doc, root, "ButtonPrompts", WordFor(kPrompts, s.buttonPrompts, "MKB"));
  AddBool(doc, root, "AutoPrompts", s.autoPrompts);
  AddInt(doc, root, "MouseCursorImage", s.mouseCursorImage);
  // Unset is written as nothing, so that the run keeps choosing.
  static constexpr Word kDevices[] = {{"gl", kGraphicsDeviceGl}, {"reference", kGraphicsDeviceReference}};
  if (const char* device = WordFor(kDevices, s.graphicsDevice, nullptr)) AddText(doc, root, "GraphicsDevice", device);

  std::map<int32_t, KeyMapping> mapping;
  const SettingsServices& services = GetSettingsServices();
  if (services.collectKeyMapping)
    services.collectKeyMapping(mapping);
  else
    mapping = s.keyMapping;
  XMLElement* keys = doc.NewElement("KeyboardButtonMapping");
  root->InsertEndChild(keys);
  for (const auto& [action, binding] : mapping) {
    XMLElement* item = doc.NewElement("MapItem");
    item->SetAttribute("Action", action);
    item->SetAttribute("Key", binding.key1);
    item->SetAttribute("Key2", binding.key2);
    item->SetAttribute("Btn", binding.padSlot);
    keys->InsertEndChild(item);
  }

  const std::string path = GetSettingsPath();
  if (path.empty()) {
    ErrorLog("settings.xml: no local application-data folder; the settings are not saved");
    return false;
  }
  // Written beside and then renamed over the old file: a failed or cut write keeps the old one.
  hal::RemoveStaleTemporaries(path.c_str());
  tinyxml2::XMLPrinter printer(nullptr, false);
  doc.Print(&printer);
  const size_t bytes = printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize()) - 1 : 0;
  int error = 0;
  if (!hal::FileReplaceAtomically(path.c_str(), printer.CStr(), bytes, &error)) {
    if (error == hal::kNotARegularFile)
      ErrorLog("settings.xml: %s is not a regular file; the settings are not saved", path.c_str());
    else
      ErrorLog("settings.xml: cannot write %s (%s); the settings are not saved", path.c_str(),
               hal::ReplaceErrorText(error));
    return false;
  }
  return true;
}

bool UltraShadowCastersOnMap(const Settings& settings) {
  // The per-map exclusion list is empty: every map may have ultra shadow casters.
  return settings.shadowCasters == 2;
}

float GetMapValue(const Settings& settings) {
  // No map carries its own factor, so ultra or not it is 1.
  (void)settings;
  return 1.0f;
}
