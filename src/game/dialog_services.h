// What the dialogs (talk windows, message log, select menu, name plate) ask of the areas that
// are not built yet or that the game fills at start-up: game flags, items, sounds and voices,
// the speaker character, the text measurer and drawer, textures, input and options. Every hook
// may be null; a missing hook answers its empty value (0, nothing drawn, nothing played).
#pragma once
#include <cstdint>

class CTexMgr;
struct TextRenderer;
struct MessageLog;
struct TalkWindow;

// One textured rectangle of a 2D list: screen corners, texel-space source, ARGB colour.
struct DialogQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  uint32_t colour;
};

// Data paths hold at most 259 bytes; longer ones are refused with a log.
constexpr int32_t kDialogPathBytes = 260;

// Texture slot used by the dialogs for a "the window UI sheet" request.
constexpr int32_t kDialogUiSheet = -1;
// Texture slot for untextured (colour-only) rectangles.
constexpr int32_t kDialogNoTexture = -2;

struct DialogServices {
  // The speaker: its name, a screen projection (which 0 anchor point, 1 head raised 0.3, 2 head
  // unraised; false when unknown), its object-set index and its two motion operations.
  const char* (*speakerName)(void* speaker) = nullptr;
  bool (*projectSpeaker)(void* speaker, int32_t which, float* x, float* y, bool* behind) = nullptr;
  int32_t (*speakerObjectSet)(void* speaker) = nullptr;
  void (*startBodyMotion)(void* speaker, int32_t motion) = nullptr;
  void (*startSlotMotion)(void* speaker, int32_t slot, int32_t motion) = nullptr;
  // Event-animation entries (six int32 each) of an object-set row; null when none.
  const int32_t* (*eventAnimations)(int32_t objectSet, int32_t* count) = nullptr;
  // Plain-text measure at a size: width, line count, line height, raised-line flag. Without it
  // the text renderer below is used, and without that every size is 0.
  void (*measure)(const char* text, float size, float* width, int32_t* lines, float* lineHeight,
                  uint8_t* raised) = nullptr;
  // Formatted text drawn from x, y (maxBytes < 0: all), align as the renderer's line codes.
  void (*drawText)(float x, float y, const char* text, float size, float alpha, int32_t maxBytes, int32_t align,
                   uint32_t colour) = nullptr;
  // One list of rectangles on a texture (kDialogUiSheet: the window UI sheet).
  void (*drawQuads)(int32_t texture, const DialogQuad* quads, int32_t count) = nullptr;
  // Input: advance (kAdvanceAny or kAdvanceTalkOnly, 0 none), cancel newly pressed.
  int32_t (*advanceInput)() = nullptr;
  bool (*cancelInput)() = nullptr;

  // Values the game keeps up to date.
  CTexMgr* textures = nullptr;
  int32_t uiSheet = -1;            // the window UI sheet's slot
  TextRenderer* text = nullptr;
  const char* dataRoot = "data";
  MessageLog* log = nullptr;       // the scene's message log; null: no GameScene
  TalkWindow* talkWindows = nullptr;  // the scene's ten windows (select menu reads window 2)
  uint32_t contextFlags = 0;
  uint32_t sceneFlags = 0;
  int32_t sceneState = 0;
  int32_t layoutState = 0;
  int32_t messageSpeed = 0;        // -1 slow, 0 normal, 1 fast, 2 instant
  int32_t autoSpeed = 0;           // signed option s
  int32_t autoMode = 0;            // 0 off, -1 off, 1 on, 2 only with context flag 0x10000
  int32_t pageSoundMute = 0;
  int32_t frameCounter = 0;
  uint8_t messagePending = 0;
  uint8_t messageShown = 0;
  uint8_t sceneExists = 0;
  // Set by the running game: each started scene becomes the log's and the flags' owner above
  // until its teardown.
  uint8_t followScene = 0;
};

DialogServices& GetDialogServices();

// Helpers shared by the dialogs. The flags are the scene context's (0 without one).
int32_t DialogGetFlag(int32_t flag);
void DialogSetFlag(int32_t flag, int32_t value);
void DialogPlaySe(int32_t se);
void DialogMeasure(const char* text, float size, float* width, int32_t* lines, float* lineHeight, uint8_t* raised);
void DialogDrawText(float x, float y, const char* text, float size, float alpha, int32_t maxBytes, int32_t align,
                    uint32_t colour);
void DialogDrawQuads(int32_t texture, const DialogQuad* quads, int32_t count);
// The players' advance inputs as the game's pads and keys give them: kAdvanceAny when confirm,
// the first face button or cancel is newly pressed (or Space, unless Space is the first key of
// action 159); kAdvanceTalkOnly when only the inputs that talk windows alone take answer
// (cancel or the raw right shoulder, repeats included); 0 otherwise.
enum : int32_t { kAdvanceAny = 1, kAdvanceTalkOnly = 2 };
int32_t DialogAdvanceInput();
// Loads a picture through the scene context's texture manager: its slot (with one reference)
// and size, or -1 with a size of 0 when there is no manager or the file cannot be read.
int32_t DialogLoadPicture(const char* path, int32_t* width, int32_t* height);
// Releases a held picture slot as faces and name plates are released; the slot becomes -1.
void DialogReleasePicture(int32_t* slot);
// Bytes of the UTF-8 sequence starting at text[0] (1 for a stray continuation byte), never
// past the terminator.
int32_t DialogSequenceLength(const char* text);
// Copies src into dst of `size` bytes, cut on a UTF-8 sequence boundary, always terminated.
// Returns the bytes copied.
int32_t CopyUtf8Cut(char* dst, int32_t size, const char* src);
// Appends likewise to a terminated buffer.
int32_t AppendUtf8Cut(char* dst, int32_t size, const char* src);
// The length up to which `text` (of length n) can be kept within `limit` bytes without
// splitting a sequence.
int32_t Utf8CutLength(const char* text, int32_t n, int32_t limit);
// Not empty, not starting with a space, not exactly U+3000.
bool NameIsShown(const char* name);
