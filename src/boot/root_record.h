// The root record: the engine objects the boot builds and wires (kernel, arenas, textures,
// fonts, sound, input, the game context), reached through one published pointer. Allocated once
// per run, zero-filled, published before anything is built in it; sub-objects are constructed in
// place in the order InitRoot gives. Each area keeps its own process-wide state in its area
// record (<area>/<area>_area.h); the boot's lives in BootArea.
#pragma once
#include <cstdint>

#include "game/game_context.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"
#include "platform/gesture.h"
#include "platform/pad_state.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/text/text_renderer.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"

struct MovieRecord;

// Words 1, 64, 0 at start (1, 16, 1 after boot) and two 256-byte tables.
struct InputConfiguration {
  int32_t words[3];
  uint8_t tables[2][256];
};

constexpr int32_t kDefaultTextureCount = 4;  // black, white, flat normal "______nm", shadow noise
enum : int32_t { kDefaultBlack = 0, kDefaultWhite = 1, kDefaultFlatNormal = 2, kDefaultShadowNoise = 3 };
constexpr int32_t kUiTextureCount = 17;

struct RootRecord {
  AtodeRecord atode;               // release handler, state, flags, release lock, entries
  RenderContext kernel;
  FrameArenas arenas;              // arenas 0-2 of 20,480 bytes, arena 3 of 524,288; group fences
  SysLock rootFolderLock;
  CTexMgr_Y textures;
  PadState pad;
  GestureRecogniser gesture;
  PointerControl pointer;
  TextRenderer text;
  int32_t buttonGlyphs[kButtonGlyphCount];
  FontRenderer font;
  CSound sound;
  InputConfiguration inputConfig;
  float sharedGameValue;           // 0.5 at start
  ViewProjCache viewProj;          // WorldToScreen's cache
  MovieRecord* movie;              // the running movie, null when none
  int32_t movieResult;             // 0 playing, 1 ended, 2 skipped, 3 failed to open
  float inputTime;
  int32_t inputMask;               // the game button mask of the last input update
  int32_t pass2DOpen;
  ScenePhaseSlot procs[kSceneSlotCount];  // A, B, C, D
  GameContext* game;
  uint8_t* menuCapture;
  int32_t defaultTextures[kDefaultTextureCount];
  int32_t uiTextures[kUiTextureCount];
  uint8_t bootStepFlag;
  uint8_t frameStepFlag;
  char exeFolder[520];
  char mapPictureFolder[260];
  uint8_t continueFlag;
  int8_t ticksLeft;
  int8_t ticksThisFrame;
  uint8_t frameBegun;
  uint8_t modalDialog;             // 1 while a modal dialog runs frames of its own
  uint8_t constructed;             // InitRoot built the sub-objects
  uint32_t bootTime;               // millisecond tick count when the window was shown
  const char* screenshotPath;      // during the shutdown: the screenshot asked for, or null
  uint8_t screenshotWritten;
};

// The published record (null before the entry's allocation).
RootRecord* GetRootRecord();
void PublishRootRecord(RootRecord* root);

// The platform record: mode 2 when the command line holds "/PS4NEO", else 1.
struct PlatformRecord {
  int32_t initialised;
  int32_t mode;
  uint32_t mainThread;
};
PlatformRecord& GetPlatformRecord();
// 2 when "/PS4NEO" occurs anywhere in the text, else 1.
int32_t PlatformModeFromCommandLine(const char* commandLine);

// Builds the record's sub-objects, the window and device (of the backend asked for), and the
// CAsyncMgr pool; 1, or 0 when the device could not be created.
int32_t InitRoot(hal::gpu::Backend backend);
// Black, white, shadow noise from files, the flat normal made in memory. 1.
int32_t CreateDefaultTextures(RootRecord* root);
const char* GetRootFolder(RenderContext* kernel);
// The shutdown order after the main loop; the screenshot (when asked for) is written after the
// first flush, while the last presented frame is still in the back buffer.
void ShutdownRoot(RootRecord* root, const char* screenshotPath, bool* screenshotWritten);
// Frees what InitRoot built (tests and failed start-ups; the program keeps its record).
void DestroyRootObjects(RootRecord* root);

// A call log for tests: each boot, loop and shutdown step reports its name while a sink is set.
using BootTraceSink = void (*)(const char* step);
void SetBootTraceSink(BootTraceSink sink);
// Tests: a call before each frame of the run (the frames run so far), as a user acts between
// frames; null removes it.
using BootFrameHook = void (*)(int32_t frame);
void SetBootFrameHook(BootFrameHook hook);
void BootTrace(const char* step);
