#include "camp/camp_option_table.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "camp/camp_area.h"
#include "field/group_objects.h"
#include "field/render_targets.h"
#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/pad_vibration.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/literal.h"
#include "menu9/menu_flags.h"
#include "platform/click_regions.h"
#include "platform/display_modes.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "sound/sound.h"
#include "sound/sound_engine.h"
#include "sound/sound_front_end.h"
#include "table/scene_voice.h"

namespace {

// Modes the resolution row may list (the settings' own mode comes on top).
constexpr size_t kResolutionModes = 21;

// One channel of the table: its values as (value, text, help) literal-text triples. A negative
// count makes that many plain steps 0, 1, ... with the one help text of v[0].
struct ChannelSpec {
  int8_t kind;
  int16_t label;
  int16_t storage;
  int16_t defaultValue;
  int8_t count;
  int16_t v[18];
};

constexpr int8_t H = kOptionHeader, C = kOptionChoice, G = kOptionScale;
constexpr int16_t kSet = kOptionInSettings;

// Channels 2, 5, 48 and 50 fill their values in Build.
constexpr ChannelSpec kChannels[kOptionChannels] = {
    {H, 799, -1, 0, 0, {}},
    {C, 813, 0, 0, 2, {0, 1023, 815, 1, 1021, 814}},
    {G, 819, 30, 0, 0, {}},
    {G, 969, kSet, 0, 4, {0, 1021, 970, 1, 1376, 971, 2, 1377, 972, 3, 1378, 973}},
    {C, 821, 31, 1, 2, {1, 1023, 823, 0, 1021, 822}},
    {C, 824, kSet, 0, 0, {}},
    {C, 826, kSet, 0, 5, {0, 1074, 827, 1, 1075, 828, 2, 1076, 829, 3, 1077, 830, 4, 1078, 831}},
    {C, 832, kSet, 1, 2, {1, 1023, 834, 0, 1021, 833}},
    {H, 800, -1, 0, 0, {}},
    {C, 835, 4, 0, 4, {-1, 1024, 836, 0, 1025, 837, 1, 1043, 838, 2, 1044, 839}},
    {C, 840, 50, 0, 2, {1, 1023, 842, 0, 1021, 841}},
    {C, 843, 51, 0, 3, {-1, 1024, 844, 0, 1025, 845, 1, 1043, 846}},
    {H, 801, -1, 0, 0, {}},
    {G, 847, -1, 2, 6, {1, 1059, 848, 2, 1060, 849, 3, 1061, 850, 4, 1062, 851, 5, 1063, 852, 6, 1418, 1417}},
    {C, 853, 97, 0, 4, {0, 1021, 854, 1, 1373, 855, 16, 1374, 1371, 17, 1375, 1372}},
    {H, 802, -1, 0, 0, {}},
    {C, 856, 21, 0, 2, {0, 1026, 857, 1, 1046, 858}},
    {C, 859, 23, 0, 2, {0, 1026, 860, 1, 1045, 861}},
    {C, 862, 1, 0, 2, {0, 1047, 863, 1, 1048, 864}},
    {C, 865, 24, 0, 3, {0, 1051, 866, 1, 1052, 867, 2, 1055, 868}},
    {C, 869, 25, 0, 2, {0, 1053, 870, 1, 1054, 871}},
    {H, 803, -1, 0, 0, {}},
    {C, 872, 37, 0, 2, {0, 1049, 873, 1, 1050, 874}},
    {C, 875, 54, 0, 3, {-1, 1056, 876, 0, 1057, 877, 1, 1058, 878}},
    {C, 879, 55, 0, 2, {1, 1023, 880, 0, 1021, 881}},
    {C, 882, 3, 0, 2, {0, 1023, 883, 1, 1021, 884}},
    {H, 804, -1, 0, 0, {}},
    {C, 885, 35, 0, 2, {0, 1027, 886, 1, 1042, 887}},
    {G, 888, 40, 7, -21, {889}},
    {C, 890, 34, 0, 2, {0, 1027, 891, 1, 1042, 892}},
    {G, 893, 41, 4, -21, {894}},
    {C, 895, 26, 0, 5, {-2, 1021, 896, -1, 1064, 897, 0, 1026, 898, 1, 1065, 899, 2, 1066, 900}},
    {C, 901, 27, 0, 5, {-2, 1021, 902, -1, 1064, 903, 0, 1026, 904, 1, 1065, 905, 2, 1066, 906}},
    {C, 907, 28, 0, 2, {0, 1023, 908, 1, 1021, 909}},
    {C, 910, 36, 0, 2, {0, 1067, 911, 1, 1068, 912}},
    {H, 805, -1, 0, 0, {}},
    {C, 913, 57, 1, 2, {1, 1023, 914, 0, 1021, 915}},
    {C, 1387, 106, 0, 2, {0, 1023, 1388, 1, 1021, 1389}},
    {H, 806, -1, 0, 0, {}},
    {C, 916, 49, 2, 2, {2, 1023, 917, 1, 1021, 918}},
    {C, 919, 38, 0, 2, {0, 1023, 920, 1, 1021, 921}},
    {C, 1390, 48, 0, 2, {0, 1023, 1391, 1, 1021, 1392}},
    {C, 922, 47, 0, 2, {0, 1023, 923, 1, 1021, 924}},
    {C, 925, 33, 0, 3, {0, 1069, 926, 1, 1070, 927, 2, 1071, 928}},
    {C, 929, 52, 0, 2, {0, 1023, 930, 1, 1021, 931}},
    {C, 932, 32, 0, 2, {1, 1023, 933, 0, 1021, 934}},
    {H, 807, -1, 0, 0, {}},
    {C, 936, 111, 2, 3, {0, 1379, 937, 1, 1380, 938, 2, 1381, 939}},
    {G, 935, 110, -1, 0, {}},
    {C, 940, kSet, 1, 2, {0, 1021, 942, 1, 1023, 941}},
    {G, 943, kSet, 1, 0, {}},
    {G, 951, kSet, 10, -21, {952}},
    {H, 808, -1, 0, 0, {}},
    {C, 945, kSet, 2, 5, {0, 1382, 946, 1, 1383, 947, 2, 1384, 948, 3, 1385, 949, 4, 1386, 950}},
    {C, 1001, kSet, 1, 2, {0, 1021, 1003, 1, 1023, 1002}},
    {C, 1004, kSet, 0, 2, {0, 1021, 1005, 1, 1023, 1005}},
    {C, 1006, kSet, 1, 3, {0, 1021, 1007, 1, 1030, 1008, 2, 1035, 1009}},
    {C, 990, kSet, 2, 6, {0, 1028, 991, 1, 1031, 992, 2, 1034, 993, 3, 1035, 994, 4, 1036, 995, 5, 1037, 996}},
    {C, 997, kSet, 1, 3, {0, 1031, 998, 1, 1032, 999, 2, 1033, 1000}},
    {H, 809, -1, 0, 0, {}},
    {C, 953, kSet, 1, 2, {0, 1022, 954, 1, 1027, 955}},
    {C, 957, kSet, 1, 4, {0, 1027, 958, 1, 1039, 959, 2, 1040, 960, 3, 1041, 961}},
    {C, 962, kSet, 2, 6, {0, 1028, 963, 1, 1031, 964, 2, 1034, 965, 3, 1035, 966, 4, 1036, 967, 5, 1037, 968}},
    {C, 986, kSet, 1, 3, {0, 1022, 987, 1, 1027, 988, 2, 1038, 989}},
    {H, 810, -1, 0, 0, {}},
    {C, 974, kSet, 1, 2, {0, 1021, 976, 1, 1023, 975}},
    {C, 977, kSet, 1, 2, {0, 1021, 979, 1, 1023, 978}},
    {C, 980, kSet, 1, 2, {0, 1021, 982, 1, 1023, 981}},
    {C, 983, kSet, 1, 2, {0, 1021, 985, 1, 1023, 984}},
    {H, 811, -1, 0, 0, {}},
    {G, 1010, 5, 6, -10, {1011}},
    {G, 1012, 6, 6, -10, {1013}},
    {G, 1014, 29, 6, -10, {1015}},
    {H, 812, -1, 0, 0, {}},
    {C, 1016, 39, 0, 4, {0, 1023, 1017, 1, 1072, 1018, 2, 1073, 1019, 3, 1021, 1020}},
    {H, 1423, -1, 0, 0, {}},
    {C, 1424, 107, 0, 3, {0, 1432, 1425, 1, 1433, 1426, 2, 1431, 1427}},
    {C, 1428, 108, 0, 2, {0, 1432, 1429, 1, 1431, 1430}},
};

constexpr int32_t kFrameLimits[4] = {30, 60, 120, 144};
constexpr float kSamplingRates[5] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
constexpr float kDrawDistances[6] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f};
constexpr int32_t kShadowSizes[6] = {2048, 2560, 3072, 4096, 6144, 8192};
const char* const kFrameLimitTexts[4] = {"30", "60", "120", "144"};

// Literal text 0 is no text.
const char* OptText(int32_t n) { return n > 0 ? LiteralText(n) : nullptr; }

bool HasOptionByte(int32_t storage) { return storage >= 0 && storage <= 255 && storage != kOptionInSettings; }

int32_t SamplingBand(float rate) {
  if (rate <= 0.55f) return 0;
  if (rate <= 0.8f) return 1;
  if (rate <= 1.05f) return 2;
  if (rate <= 1.55f) return 3;
  return 4;
}

int32_t DifficultyValue() {
  GameContext* c = Menu9Game();
  if (!c || !Menu9Scene()) return 2;
  const int32_t m = GetFlag(c, 504);
  const bool f588 = GetFlag(c, 588) != 0, f768 = GetFlag(c, 768) != 0;
  if (m & 4) return 1;
  if (f588 && f768 && (m & 2)) return 6;
  if (f588 && (m & 2)) return 5;
  if (m & 2) return 4;
  return 2 + (m & 1);
}

void SetDifficulty(int32_t v) {
  GameContext* c = Menu9Game();
  if (!c || !Menu9Scene()) return;
  int32_t mode = 0;
  switch (v) {
    case 1: mode = 4; break;
    case 3: mode = 1; break;
    case 4: case 5: case 6: mode = 2; break;
    default: break;
  }
  SetFlag(c, 504, mode);
  SetFlag(c, 588, v == 5 || v == 6 ? 1 : 0);
  SetFlag(c, 768, v == 6 ? 1 : 0);
}

// The settings' mode put into the offered list when it is missing, so the row can always show it.
void AddCurrentMode(DisplayModeList& list, const Settings& s) {
  uint32_t refresh = s.refreshHz;
  if (refresh == 0)
    for (const DisplayMode& m : list.modes)
      if (m.width == s.width && m.height == s.height) refresh = m.refresh;
  DisplayMode current{s.width, s.height, refresh, {}};
  DisplayModeLabel(current);
  list.found.insert(current);
  if (std::find(list.modes.begin(), list.modes.end(), current) == list.modes.end())
    list.modes.insert(std::upper_bound(list.modes.begin(), list.modes.end(), current), current);
}

int32_t CurrentModeIndex(const Settings& s) {
  uint32_t refresh = s.refreshHz;
  const DisplayModeList& list = GetDisplayModeList(1, false);
  if (refresh == 0)
    for (const DisplayMode& m : list.modes)
      if (m.width == s.width && m.height == s.height) refresh = m.refresh;
  return FindDisplayMode(s.width, s.height, refresh);
}

void BuildResolutionRow(OptionRow* row) {
  Settings& s = GetSettings();
  DisplayModeList& list = GetDisplayModeList(kResolutionModes, true);
  AddCurrentMode(list, s);
  CampSetOptionByte(kOptBytePendingResolution, CurrentModeIndex(s));
  row->defaultValue = FindDisplayMode(1280, 720, 60);
  for (size_t i = 0; i < list.modes.size(); ++i) row->AddValue(list.modes[i].label, nullptr, static_cast<int32_t>(i));
  row->enabled = s.screenMode != 1 ? 1 : 0;
}

// ---- The game's side of a written value ---------------------------------------------------------

RenderContext* OptKernel() {
  GameContext* c = Menu9Game();
  return c ? c->kernel : nullptr;
}

void RealMouseInUse(bool on) {
  MouseSetCapture(on);
  GetClickRegionRegistry().enabled = on ? 1 : 0;
}

void RealCursorImage(int32_t image) {
  CWindow* window = GetGameWindow();
  if (!window || image < 0 || image >= CWindow::kCursorCount) return;
  hal::SetCursor(window->cursors[image]);
  if (GetClickRegionRegistry().enabled)
    if (MouseInput* mouse = GetMouseInput()) mouse->cursorChanged = 1;
}

void RealRebuildSamplers() {
  if (RenderContext* kernel = OptKernel()) RebuildSamplerStates(kernel);
}

void RealRecreateTargets() {
  if (RenderContext* kernel = OptKernel()) RecreateRenderTargets(kernel);
}

void RealRebuildShadowMap() {
  GameContext* c = Menu9Game();
  if (!c) return;
  if (c->kernel) FlushDrawCommands(c->kernel);
  ReleaseShadowMapTarget(c);
  CreateShadowMapTarget(c);
}

void RealMusicVolume(int32_t level) {
  GameContext* c = Menu9Game();
  if (!c) return;
  c->volumes[0] = level;
  SetBgmVolumeOption(c->bgmPlayer.get(), level);
}

void RealEffectVolume(int32_t level) {
  GameContext* c = Menu9Game();
  if (!c) return;
  c->volumes[1] = level;
  if (c->soundFrontEnd.get()) c->soundFrontEnd->seMasterVolume = SoundOptionVolume(level);
}

void RealVoiceVolume(int32_t level) {
  GameContext* c = Menu9Game();
  if (!c) return;
  c->volumes[2] = level;
  if (c->soundFrontEnd.get()) c->soundFrontEnd->voiceMasterVolume = SoundOptionVolume(level);
}

void RealVoiceLanguage(int32_t language) {
  if (CSound* sound = GetSound()) sound->SetVoiceLanguage(language);
}

void RealRestoreDesktopMode() { hal::ChangeDisplayMode(nullptr); }

void RealVoiceSample() {
  GameContext* c = Menu9Game();
  if (c && c->sceneVoices.get()) PlaySceneVoice(c->sceneVoices.get(), nullptr, nullptr, 0, 0, -1, 360, 0);
}

}  // namespace

CampOptionServices CampDefaultOptionServices() {
  CampOptionServices s;
  s.vibrationScale = [](float scale) { SetVibrationScale(scale); };
  s.mouseInUse = RealMouseInUse;
  s.cursorImage = RealCursorImage;
  s.rebuildSamplers = RealRebuildSamplers;
  s.recreateRenderTargets = RealRecreateTargets;
  s.rebuildShadowMap = RealRebuildShadowMap;
  s.refreshDrawDistance = RefreshGroupObjRadius;
  s.musicVolume = RealMusicVolume;
  s.effectVolume = RealEffectVolume;
  s.voiceVolume = RealVoiceVolume;
  s.voiceLanguage = RealVoiceLanguage;
  s.restoreDesktopMode = RealRestoreDesktopMode;
  s.voiceSample = RealVoiceSample;
  return s;
}

CampOptionServices& GetCampOptionServices() { return GetCampArea().optionServices; }

int32_t CampOptionByte(int32_t n) {
  GameContext* c = Menu9Game();
  if (!c || n < 0 || n >= kGameOptionCount) return 0;
  return static_cast<int8_t>(c->gameOptions[n]);
}

void CampSetOptionByte(int32_t n, int32_t value) {
  GameContext* c = Menu9Game();
  if (c && n >= 0 && n < kGameOptionCount) c->gameOptions[n] = static_cast<uint8_t>(value & 0xFF);
}

// ---- Rows and pages ---------------------------------------------------------------------------------

void OptionRow::AddValue(const char* text, const char* help, int32_t value) {
  if (valueCount >= kOptionValueMax) {
    ErrorLog("Menu9: Option value is over\n");
    return;
  }
  values[valueCount++] = OptionValue{text, help, value};
}

void OptionRow::Build(OptionRow* row, int32_t channel, int32_t section) {
  *row = OptionRow{};
  row->section = section;
  if (channel < 0 || channel >= kOptionChannels) return;
  const ChannelSpec& spec = kChannels[channel];
  row->channel = channel;
  row->kind = spec.kind;
  row->label = OptText(spec.label);
  row->storage = spec.storage;
  row->defaultValue = spec.defaultValue;
  if (spec.count > 0) {
    for (int32_t i = 0; i < spec.count; ++i)
      row->AddValue(OptText(spec.v[3 * i + 1]), OptText(spec.v[3 * i + 2]), spec.v[3 * i]);
  } else if (spec.count < 0) {
    for (int32_t i = 0; i < -spec.count; ++i) row->AddValue(nullptr, OptText(spec.v[0]), i);
  }
  switch (channel) {
    case 2:
      // Down by 10 while above 0, then by 5.
      for (int32_t v = 100; v >= -50; v -= v > 0 ? 10 : 5) row->AddValue(nullptr, OptText(820), v);
      break;
    case kOptCursor:
      for (int32_t i = 0; i < 6; ++i) row->AddValue(OptText(1079 + i), OptText(825), i);
      row->enabled = CampOptionByte(kOptByteMouse) == 1 ? 1 : 0;
      break;
    case kOptResolution:
      BuildResolutionRow(row);
      break;
    case 50:
      for (int32_t i = 0; i < 4; ++i) row->AddValue(kFrameLimitTexts[i], OptText(944), i);
      break;
    default:
      break;
  }
}

int32_t OptionRow::GetValue() const {
  if (channel == kOptDifficulty) return DifficultyValue();
  if (HasOptionByte(storage)) return CampOptionByte(storage);
  const Settings& s = GetSettings();
  switch (channel) {
    case 3: return s.colorBlindMode;
    case kOptCursor: return s.mouseCursorImage;
    case kOptPrompts: {
      constexpr int32_t kBack[5] = {0, 1, 4, 2, 3};
      return s.buttonPrompts >= 0 && s.buttonPrompts < 5 ? kBack[s.buttonPrompts] : 0;
    }
    case kOptAutoPrompts: return s.autoPrompts;
    case 49: return s.vsync;
    case 50:
      for (int32_t i = 0; i < 4; ++i)
        if (s.frameLimit == kFrameLimits[i]) return i;
      return 1;
    case 51: return static_cast<int32_t>(std::lround((s.fovMultiplier - 1.0) * 30.0 + 10.0));
    case 53: return SamplingBand(s.samplingRate);
    case 54: return s.antiAliasing;
    case 55: return s.equipSS;
    case 56: return s.anisotropic;
    case 57:
      for (int32_t i = 0; i < 6; ++i)
        if (std::fabs(kDrawDistances[i] - s.drawDistance) < 0.01f) return i;
      return 2;
    case 58: return s.foliageDensity;
    case 60: return s.shadowCasters;
    case 61: return s.shadowFiltering;
    case 62:
      for (int32_t i = 0; i < 6; ++i)
        if (s.shadowResolution == kShadowSizes[i]) return i;
      return 2;
    case 63: return s.ambientOcclusion;
    case 65: return s.glare;
    case 66: return s.dof;
    case 67: return s.gradation;
    case 68: return s.lensFlare;
    default: return 0;
  }
}

int32_t OptionRow::GetValueIndex() const {
  int32_t current;
  if (channel == kOptDifficulty || storage == kOptionInSettings) current = GetValue();
  else if (HasOptionByte(storage)) current = CampOptionByte(storage);
  else return 0;  // a header has no byte
  for (int32_t i = 0; i < valueCount; ++i)
    if (values[i].value == current) return i;
  return 0;
}

void OptionRow::SetValue(int32_t v) {
  if (channel == kOptDifficulty) {
    SetDifficulty(v);
    return;
  }
  // Only a real option byte is written: a header (storage -1) has none.
  if (HasOptionByte(storage)) CampSetOptionByte(storage, v);
  else if (storage != kOptionInSettings) return;
  Settings& s = GetSettings();
  CampOptionServices& fx = GetCampOptionServices();
  switch (channel) {
    case kOptVibration:
      if (fx.vibrationScale) fx.vibrationScale(v != 0 ? 0.0f : 1.0f);
      break;
    case 2:
      CampSetOptionByte(30, std::clamp(v, -50, 100));
      // The final composite reads the game's brightness.
      if (GameContext* c = Menu9Game()) c->brightness = CampOptionByte(30);
      break;
    case 3: s.colorBlindMode = v; break;
    case kOptMouse:
      if (fx.mouseInUse) fx.mouseInUse(v == 1);
      break;
    case kOptCursor:
      s.mouseCursorImage = v;
      if (fx.cursorImage) fx.cursorImage(v);
      break;
    case kOptPrompts: {
      constexpr int32_t kStored[5] = {0, 1, 3, 4, 2};
      s.buttonPrompts = v >= 0 && v < 5 ? kStored[v] : 0;
      break;
    }
    case kOptAutoPrompts: s.autoPrompts = v == 1 ? 1 : 0; break;
    case 49: s.vsync = v != 0; break;
    case 50: s.frameLimit = v < 4 ? kFrameLimits[v < 0 ? 0 : v] : 144; break;
    case 51: s.fovMultiplier = static_cast<float>((v - 10) * (1.0 / 30.0) + 1.0); break;
    case 53:
      if (v == SamplingBand(s.samplingRate)) break;
      if (v >= 0 && v < 5) s.samplingRate = kSamplingRates[v];
      if (fx.recreateRenderTargets) fx.recreateRenderTargets();
      break;
    case 54: s.antiAliasing = v != 0; break;
    case 55: s.equipSS = v != 0; break;
    case 56:
      s.anisotropic = v;
      if (fx.rebuildSamplers) fx.rebuildSamplers();
      break;
    case 57:
      s.drawDistance = v >= 0 && v < 6 ? kDrawDistances[v] : 1.0f;
      if (fx.refreshDrawDistance) fx.refreshDrawDistance();
      break;
    case 58:
      s.foliageDensity = v;
      if (fx.refreshDrawDistance) fx.refreshDrawDistance();
      break;
    case 60: s.shadowCasters = v; break;
    case 61: s.shadowFiltering = v; break;
    case 62:
      s.shadowResolution = v >= 0 && v < 6 ? kShadowSizes[v] : 3072;
      if (fx.rebuildShadowMap) fx.rebuildShadowMap();
      break;
    case 63: s.ambientOcclusion = v; break;
    case 65: s.glare = v != 0; break;
    case 66: s.dof = v != 0; break;
    case 67: s.gradation = v != 0; break;
    case 68: s.lensFlare = v != 0; break;
    case kOptMusic:
      if (fx.musicVolume) fx.musicVolume(v);
      break;
    case kOptEffects:
      if (fx.effectVolume) fx.effectVolume(v);
      break;
    case kOptVoices:
      if (fx.voiceVolume) fx.voiceVolume(v);
      break;
    default:
      break;
  }
}

void OptionRow::ApplyResolution() {
  const int32_t i = GetValue();
  const DisplayModeList& list = GetDisplayModeList(1, false);
  // The byte comes from the saved system data: a stale index is no mode.
  if (i < 0 || static_cast<size_t>(i) >= list.modes.size()) {
    ErrorLog("options: resolution %d is not a listed display mode; nothing applied", i);
    return;
  }
  const DisplayMode mode = list.modes[static_cast<size_t>(i)];
  Settings& s = GetSettings();
  SettingsWorkArea(s, mode.width, mode.height);
  s.refreshHz = mode.refresh;
}

int32_t OptionPage::Build(OptionPage* page, int32_t number) {
  page->Free();
  page->page = number;
  page->tabLabel = 0;
  int32_t channels[kOptionChannels];
  int32_t n = 0;
  auto range = [&](int32_t first, int32_t last) {
    for (int32_t ch = first; ch <= last; ++ch) channels[n++] = ch;
  };
  switch (number) {
    case 0:
      range(0, 14);
      // Opened from the title there is no game whose difficulty could change.
      if (CampFlag(770) != 0) {
        std::remove(channels, channels + n, static_cast<int32_t>(kOptDifficulty));
        --n;
      }
      break;
    case 1: range(15, 25); break;
    case 2: range(26, 34); break;
    case 3: range(35, 45); break;
    case 4: range(46, 66); channels[n++] = 68; break;
    case 5: range(69, 74); break;
    case 6: range(75, 77); break;
    default: return 0;
  }
  page->tabLabel = 101 + number;
  page->rows = new (std::nothrow) OptionRow[static_cast<size_t>(n)];
  if (!page->rows) return 0;
  int32_t section = 0;
  for (int32_t i = 0; i < n; ++i) {
    OptionRow::Build(&page->rows[i], channels[i], section);
    if (page->rows[i].kind == kOptionHeader) page->rows[i].section = ++section;
  }
  page->rowCount = n;
  return n;
}

void OptionPage::Free() {
  delete[] rows;
  rows = nullptr;
  rowCount = 0;
}

void SyncPendingResolution() {
  const Settings& s = GetSettings();
  if (s.refreshHz == 0) return;
  const int32_t i = FindDisplayMode(s.width, s.height, s.refreshHz);
  if (i >= 0) CampSetOptionByte(kOptBytePendingResolution, i);
}

namespace {
OptionRow* FindOnPage(OptionPage* page, int32_t channel) {
  for (int32_t i = 0; page && i < page->rowCount; ++i)
    if (page->rows[i].channel == channel) return &page->rows[i];
  return nullptr;
}
}  // namespace

void UpdateAutoPromptsRow(OptionPage* page) {
  if (!page || page->page != 0) return;
  OptionRow* autoPrompts = FindOnPage(page, kOptAutoPrompts);
  const OptionRow* prompts = FindOnPage(page, kOptPrompts);
  if (autoPrompts && prompts) autoPrompts->enabled = prompts->GetValue() != 4 ? 1 : 0;
}

void UpdateCursorImageRow(OptionPage* page) {
  if (!page || page->page != 0) return;
  if (OptionRow* cursor = FindOnPage(page, kOptCursor)) cursor->enabled = CampOptionByte(kOptByteMouse) == 1 ? 1 : 0;
}
