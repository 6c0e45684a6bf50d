// The boot area's state that lives outside the root record: what exists before the record is
// allocated or after it is freed (the published record itself, the call-log sink, the platform
// record, the exit chain), and what the boot keeps for the loop. One record, the only mutable
// file-scope object of the area.
#pragma once
#include <atomic>
#include <cstdint>

#include "boot/root_record.h"
#include "game/bgm_player.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"

namespace hal::audio {
class WavCaptureSink;
}

// The screen-shot settings: the logo stamped on saved screen shots, set up once per process.
struct ScreenShotSettings {
  uint32_t tag;                 // kScreenShotTag once set up; its complement once released
  char texts[2][2][64];
  char logoPath[260];
  int32_t mode;
};
constexpr uint32_t kScreenShotTag = 0x53534354u;

struct BootArea {
  std::atomic<RootRecord*> root{nullptr};
  std::atomic<BootTraceSink> traceSink{nullptr};
  PlatformRecord platform{};
  FrameHooks frameHooks{};                      // the renderer's hooks with the engine's frame start
  char dataFolderOverride[520] = {};            // tests: the data folder in place of the executable's
  char exeFolderText[260] = {};                 // the executable's folder, cut to 259 characters
  char codeTablePaths[2][260] = {};             // "system/utf2jis.bin" and "system/jis2utf.bin"
  ScreenShotSettings screenShot{};
  // The sound output the command line chose (a hal::audio::SinkChoice) and its capture file.
  int32_t audioSink = 0;
  char audioCapturePath[520] = {};
  std::atomic<bool> audioCaptureFailed{false};  // set on the sound thread when the file would not open
  // A headless run's sound follows its loop frames (counted here): the main loop waits each
  // frame until the sound threads have done the frame's requests and the sink (null until it
  // exists) has mixed up to the frame, so the same run sounds, and plays, the same anywhere.
  // The sound threads' time (captureFrames) moves first; the sink may mix up to mixFrames only
  // once they have caught up with it, so no pass races a thread's turn.
  bool soundInStep = false;
  std::atomic<hal::audio::Sink*> stepSink{nullptr};
  std::atomic<int64_t> captureFrames{0};
  std::atomic<int64_t> mixFrames{0};
  // The asynchronous object loader's locks: A the frame lock, B the arrangement lock.
  SysLock asyncLockA{};
  SysLock asyncLockB{};
  std::atomic<int32_t> frameShown{0};
  std::atomic<uint32_t> frameFlags{0};
  // The exit chain.
  TCMemMgr arrangeObjects{};
  std::atomic<void (*)(const char*)> teardownObserver{nullptr};
  std::atomic<bool> teardownRegistered{false};
  // Tests: called before each frame of the run with the frames run so far.
  std::atomic<BootFrameHook> frameHook{nullptr};
  // The texture manager's kernel services, the shader list read from the boot's data folder
  // when tests set one in place of the executable's.
  KernelServices kernelServices{};
  // What the game's music reads of the running game (boot/wire_music.cpp).
  BgmWorld musicWorld{};
};

BootArea& GetBootArea();
// Logs that an essential file failed to load, naming it, and counts it for the run's summary
// (as LogRefusedFile does).
void NoteLoadError(const char* path, const char* what);
// Every member back to its start value; for tests between runs, with no root record published.
void ResetBootArea();
