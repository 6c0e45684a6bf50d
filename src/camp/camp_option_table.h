// The options screen's data: the 78 option channels (what each row shows, its values, its
// default and where the value lives), the seven pages they are laid out on, and the reads and
// writes of a row's value. A write applies at once: it stores the value (an option byte of the
// game, a field of the settings record, the difficulty flags) and makes the change felt.
#pragma once
#include <cstdint>

constexpr int32_t kOptionChannels = 78;
constexpr int32_t kOptionPages = 7;
constexpr int32_t kOptionValueMax = 21;
// The storage of rows whose value lives in the settings record.
constexpr int32_t kOptionInSettings = 112;
enum OptionKind : int32_t { kOptionHeader = 0, kOptionChoice = 1, kOptionScale = 2 };
// Channels the screen treats apart.
enum OptionChannel : int32_t {
  kOptVibration = 1, kOptMouse = 4, kOptCursor = 5, kOptPrompts = 6, kOptAutoPrompts = 7, kOptDifficulty = 13,
  kOptScreenMode = 47, kOptResolution = 48, kOptMusic = 70, kOptEffects = 71, kOptVoices = 72,
  kOptTextLanguage = 76, kOptVoiceLanguage = 77
};
// Option bytes the screen reads itself.
constexpr int32_t kOptByteMouse = 31;
constexpr int32_t kOptBytePendingResolution = 110;
constexpr int32_t kOptBytePendingScreenMode = 111;
constexpr int32_t kOptByteTextLanguage = 107;
constexpr int32_t kOptByteVoiceLanguage = 108;

struct OptionValue {
  const char* text;  // null: a plain scale step
  const char* help;
  int32_t value;
};

struct OptionRow {
  int32_t channel = -1;
  int32_t kind = -1;
  const char* label = nullptr;
  int32_t storage = -1;  // an option byte 0..255 (not 112); 112 the settings; -1 none
  int32_t defaultValue = 0;
  int32_t section = 0;
  uint8_t enabled = 1;
  OptionValue values[kOptionValueMax] = {};
  int32_t valueCount = 0;

  static void Build(OptionRow* row, int32_t channel, int32_t section);
  // Appends a value; a 22nd is logged and dropped.
  void AddValue(const char* text, const char* help, int32_t value);
  int32_t GetValue() const;
  // The position of the current value, 0 when it is not listed.
  int32_t GetValueIndex() const;
  void SetValue(int32_t value);
  // The pending resolution (option byte 110) becomes the settings' resolution; the caller
  // rebuilds the render targets.
  void ApplyResolution();
};

struct OptionPage {
  OptionRow* rows = nullptr;  // owned
  int32_t rowCount = 0;
  int32_t page = 0;
  int32_t tabLabel = 0;

  // Builds the page's rows; a page number outside 0..6 gives none.
  static int32_t Build(OptionPage* page, int32_t number);
  void Free();
};

// The index of the settings' mode goes back into option byte 110, discarding a pending choice.
void SyncPendingResolution();
// Channel 7 is offered only while the prompts are not forced to keyboard and mouse; channel 5
// only while the mouse is in use.
void UpdateAutoPromptsRow(OptionPage* page);
void UpdateCursorImageRow(OptionPage* page);

// An option byte of the running game, sign-extended (0 without a game), and its write.
int32_t CampOptionByte(int32_t n);
void CampSetOptionByte(int32_t n, int32_t value);

// What a written value makes happen outside the stores. The game's defaults; tests put fakes in.
struct CampOptionServices {
  void (*vibrationScale)(float scale) = nullptr;
  // Pointer capture and the click regions, both on or off.
  void (*mouseInUse)(bool on) = nullptr;
  void (*cursorImage)(int32_t image) = nullptr;
  // The sampler states again with the settings' anisotropy, between two flushes.
  void (*rebuildSamplers)() = nullptr;
  void (*recreateRenderTargets)() = nullptr;
  void (*rebuildShadowMap)() = nullptr;
  void (*refreshDrawDistance)() = nullptr;
  void (*musicVolume)(int32_t level) = nullptr;
  void (*effectVolume)(int32_t level) = nullptr;
  void (*voiceVolume)(int32_t level) = nullptr;
  void (*voiceLanguage)(int32_t language) = nullptr;
  // A voice line at the voice volume (the scene voices' situation 0).
  void (*voiceSample)() = nullptr;
  // The display back to the desktop's own mode (leaving full screen).
  void (*restoreDesktopMode)() = nullptr;
};
CampOptionServices CampDefaultOptionServices();
CampOptionServices& GetCampOptionServices();
