#include "boot/main_loop.h"
#include "game/scene_achievements.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "boot/boot_area.h"
#include "boot/movie.h"
#include "boot/root_record.h"
#include "game/bgm_player.h"
#include "game/title_screen.h"
#include "boot/run_trace.h"
#include "fieldobj/ripples.h"
#include "party/party_items.h"
#include "hal/system.h"
#include "hal/audio/audio.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "hal/input_script.h"
#include "hal/store.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/paths.h"
#include "menus/modal_dialog.h"
#include "party/sys_icon.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "platform/platform_interface.h"
#include "platform/settings.h"
#include "platform/system_service.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "sound/sound.h"
#include "sound/sound_engine.h"
#include "render/kernel/render_state.h"
#include "render/draw2d/ui_layout.h"
#include "render/texture/user_target.h"
#include "game/game_scene.h"
#include "table/item_table.h"
#include "game/loading_screen.h"
#include "game/posted_events.h"
#include "game/pad_vibration.h"
#include "game/save_files.h"
#include "game/save_list.h"

namespace {

constexpr int32_t kKeyLeftAlt = 164;
constexpr int32_t kKeyF4 = 115;

int32_t CallSlot(RootRecord* root, int32_t slot, int32_t a, int32_t b) {
  const ScenePhaseSlot& s = root->procs[slot];
  if (!s.proc) return 0;
  auto* self = reinterpret_cast<GameContext*>(reinterpret_cast<intptr_t>(root->game) + s.adjust);
  return s.proc(self, a, b);
}

void CheckWhite(RootRecord* root) {
  if (root->defaultTextures[kDefaultWhite] < 0) ErrorLog("bnna");
}

// The 2D pass runs in recording row 0: a still open pass is reset and the row set again.
void Close2DIfOpen(RootRecord* root) {
  if (!root->pass2DOpen) return;
  SetState(&root->kernel, SS_ROW0_RESET, 0, 0);
  SetState(&root->kernel, SS_DMA_SET, 0, 0);
}

void Open2D(RootRecord* root) {
  SetState(&root->kernel, SS_DMA_START, 0, 0);
  root->pass2DOpen = 1;
}

void Close2D(RootRecord* root) {
  SetState(&root->kernel, SS_ROW0_RESET, 0, 0);
  root->pass2DOpen = 0;
}

void FrameEnd(RootRecord* root) {
  UiLayoutFrame(GetUiLayout());
  GetBootArea().frameShown.store(1);
  EndFrame(&root->kernel);
  root->frameBegun = 0;
  hal::CrtRand();
  GetFrameTimer()->drawOnThread = 0;
}

bool AchievementsAllowed(RootRecord* root) {
  GameContext* game = root->game;
  if (!game) return false;
  if (game->scene && (game->sceneState & kSceneStateNoAchievements)) return false;
  const ScreenFade* fade = BoundScreenFade();
  if (!fade) return true;
  if (fade->level <= 0.0f) return fade->kind != 6 && fade->kind != 10;
  return fade->kind == 4;
}

void MixVibration(RootRecord* root) {
  if (root->game) MixPadVibration(root->kernel.frame.frameStep);
}

void SoundTickSteps(RootRecord* root) {
  if (GameContext* game = root->game) {
    BgmStateStep(game->bgmStates.get(), game->bgmPlayer.get(), root->kernel.frame.frameStep);
    BgmVolumeStep(game->bgmPlayer.get());
  }
  UpdateSEFades(root->kernel.frame.frameStep);
}

// Sound that follows the frames: the frame's requests are carried out, then the sound threads
// take the next frame's time (fades, envelopes, stream starts) before the sink mixes up to the
// frame just made, and what the mixing ended is known before the next frame begins (each wait
// bounded: a sound engine that stopped does not hold the run). Were the sink let go with the
// new time, a late thread's turn would land a pass later on a busy machine than on an idle one.
void StepSoundWithFrame() {
  BootArea& area = GetBootArea();
  if (!area.soundInStep) return;
  CSound* sound = GetSound();
  if (sound) sound->Settle(2000);
  const int64_t frames = area.captureFrames.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (sound) sound->Settle(2000);
  area.mixFrames.store(frames, std::memory_order_release);
  hal::audio::Sink* sink = area.stepSink.load();
  // The sound engine makes its sink on a thread of its own: the first frame waits for it.
  for (int32_t ms = 0; !sink && frames == 1 && ms < 2000 && !area.audioCaptureFailed.load(); ++ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sink = area.stepSink.load();
  }
  // Every pass the frame's clock allows: the first runs at 0, one a 100th of a second after.
  if (sink) sink->WaitForPasses(static_cast<uint64_t>(frames * 100 / 60 + 1), 2000);
  if (sound) sound->Settle(2000);
}

int32_t MovieFrame(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateAlphaTest, 0, 0);
  const Settings& settings = GetSettings();
  const UiArea& area = GetUiArea();
  const bool band = area.width != static_cast<int32_t>(settings.width);
  if (band) SetViewport(kernel, area.offsetX, 0, area.offsetX + area.width, static_cast<int32_t>(settings.height));
  MovieDrawFrame(root);
  ScreenFadeDraw();
  if (band) SetViewport(kernel, 0, 0, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height));
  Close2DIfOpen(root);
  Open2D(root);
  Close2D(root);
  FrameEnd(root);
  MovieTick(root, root->ticksThisFrame);
  SoundTickSteps(root);
  ScreenFadeUpdate(kernel->frame.frameStep);
  if (root->game) ProcessAsyncTextureRequests(root->game);
  MovieUpdate(root);
  return kernel->frame.stopRequest ? 0 : 1;
}

// The frames of a running game, counted alike by the main loop and by the frames a modal
// question runs inside a frame of the game: each one steps the input script, is traced, is
// heard, and counts towards the run's frame limit, so a scripted run can answer a question and
// still ends where it was told to.
struct CountedFrames {
  RunOptions* options = nullptr;
  int32_t frames = 0;
  bool running = false;
};
CountedFrames& Counted() {
  static CountedFrames counted;  // the one running game's frame count
  return counted;
}

void BeginCountedFrame() {
  CountedFrames& c = Counted();
  if (!c.running) return;
  // A question asked from the frame hook itself runs its frames without calling the hook again.
  static bool inHook = false;
  if (BootFrameHook hook = GetBootArea().frameHook.load(std::memory_order_acquire); hook && !inHook) {
    inHook = true;
    hook(c.frames);
    inHook = false;
  }
  hal::headless::StepInputScript(c.frames);
  RunTraceFrame(c.frames);
}

void EndCountedFrame(RootRecord* root) {
  CountedFrames& c = Counted();
  if (!c.running) return;
  StepSoundWithFrame();
  if (c.options && c.options->trace) WriteRunTraceFrame(c.options->trace, c.frames, root);
  ++c.frames;
  if (c.options && c.options->maxFrames > 0 && c.frames >= c.options->maxFrames) root->kernel.frame.stopRequest = 1;
}

}  // namespace

SysLock* AsyncLoadLockA() { return &GetBootArea().asyncLockA; }
SysLock* AsyncLoadLockB() { return &GetBootArea().asyncLockB; }

int32_t FrameTicks(double interval, int32_t endFrameCount, int32_t frameRateMode) {
  const int32_t g = static_cast<int32_t>(interval * 2.0 + 0.5);
  int32_t ticks = 1;
  if (g == 4) ticks = 2;
  else if (g == 3) ticks = (endFrameCount & 1) ? 2 : 1;
  if (frameRateMode == 1) ticks /= 2;
  else if (frameRateMode == 2 || frameRateMode >= 5) ticks /= 4;
  return ticks < 1 ? 1 : ticks;
}

int32_t FastForwardTicks(int32_t ticks, int32_t refreshDivisor) { return ticks * (refreshDivisor == 2 ? 8 : 16); }

void WalkAchievementQueue(GameContext* game) {
  if (!AchievementHandOverAllowed(game)) return;
  for (int32_t& entry : game->achievements) {
    if (entry == -1) break;
    if (entry < 0 || entry >= kAchievementsKnown) continue;
    if (game->unlocked[entry] || game->unlockBlocked) continue;
    unlockAchievementID(GetPlatformInterface(), entry);
    game->unlocked[entry] = 1;
    entry = -1;
  }
}

int32_t ChooseAutosaveSlot(const AutosaveProbe probes[5]) {
  for (int32_t i = 0; i < 5; ++i)
    if (!probes[i].exists) return 250 + i;
  int32_t oldest = 0;
  for (int32_t i = 1; i < 5; ++i)
    if (probes[i].writeTime < probes[oldest].writeTime) oldest = i;
  return 250 + oldest;
}

void PrepareSaveSlots(GameContext* game) {
  int32_t* list = SaveSlotList();
  const int32_t fixed[6] = {255, 250, 251, 252, 253, 254};
  const int32_t first = game && game->extraSlots ? 201 : 1;
  int32_t count = 0;
  for (int32_t i = 0; i < 216; ++i) {
    const int32_t number = i < 6 ? fixed[i] : first + (i - 6);
    if (number > 255) continue;
    list[count++] = number;
  }
  SaveSlotCount() = count;
  AutosaveProbe probes[5] = {};
  for (int32_t i = 0; i < 5; ++i) {
    char path[260];
    if (!GetSaveFolderPath(path, sizeof path, i + 1, "info.txt")) continue;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) continue;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) continue;
    probes[i].exists = true;
    probes[i].writeTime = static_cast<uint64_t>(time.time_since_epoch().count());
  }
  NextAutosaveSlot() = ChooseAutosaveSlot(probes);
  if (game) game->autosaveSlot = NextAutosaveSlot();
}

void* FrameAlloc(RenderContext* kernel, int32_t size, int32_t perFrame) {
  RootRecord* root = GetRootRecord();
  if (!root) return nullptr;
  return FrameAlloc(&root->arenas, kernel->frame.frameSerial.load(), size, perFrame);
}

int32_t KernelBeginFrame(RenderContext* kernel) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (game && game->loadingUp) EndLoadingScreen(game);
  const uint32_t submitted = kernel->settings.submittedFrames.load();
  if (submitted != kernel->frame.lastSubmittedSeen) {
    kernel->frame.frameSerial.fetch_add(1);
    kernel->frame.lastSubmittedSeen = submitted;
  }
  if (game) {
    bool allowed = kernel->settings.ready != 0;
    if (allowed && (IsAppInBackground() || IsSystemOverlayShown() || hal::store::SystemOverlayShown())) allowed = false;
    const CWindow* window = GetGameWindow();
    if (allowed && window && window->hwnd && hal::IsWindowMinimised(window->hwnd)) allowed = false;
    SetPadVibrationEnabled(allowed);
  }
  if (root) root->frameBegun = 1;
  return MessagePump(kernel);
}

int32_t StepFrame(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  GameContext* game = root->game;
  // Alt+F4 saves the settings and closes the window.
  const KeyboardInput* keyboard = GetKeyboardInput();
  if (keyboard->down[kKeyLeftAlt] && keyboard->down[kKeyF4]) {
    SaveSettings(GetSettings());
    if (const CWindow* window = GetGameWindow(); window && window->hwnd)
      hal::PostMessage(window->hwnd, hal::kMsgClose, 0, 0);
  }
  // The store clients' callbacks, the stop request, the frame start.
  PlatformInterfaceStep(GetPlatformInterface());
  if (kernel->frame.stopRequest) return 0;
  root->frameStepFlag = 1;
  if (!KernelBeginFrame(kernel)) return 0;
  // Logic ticks this frame, from the measured interval.
  root->bootStepFlag = 0;
  int32_t ticks = FrameTicks(kernel->frame.frameInterval, kernel->frame.endFrameCount, game ? game->frameRateMode : 0);
  // Last frame's posted events become this frame's table; achievements, game time, vibration.
  if (game) game->postedEvents->Publish();
  // The game's frame counter: staggered checks and blinking marks count frames by it.
  if (game) ++game->frameCounter;
  if (game && AchievementsAllowed(root)) WalkAchievementQueue(game);
  if (game) game->gameTime += kernel->frame.frameStep;
  MixVibration(root);
  // Fast forward.
  GameScene* scene = game ? game->scene : nullptr;
  if (scene) {
    if (root->movie) scene->fastForward = 0;
    if (game->sceneState & kSceneStateFastForward) {
      if (scene->fastForward >= 45) ticks = FastForwardTicks(ticks, kernel->settings.refreshDivisor);
    } else {
      scene->fastForward = 0;
    }
  }
  if (ticks > 127) ticks = 127;
  root->ticksThisFrame = root->ticksLeft = static_cast<int8_t>(ticks);
  // A running movie takes the whole frame.
  if (root->movie) return MovieFrame(root);
  BootArea& area = GetBootArea();
  if (scene) SysLockEnter(&area.asyncLockA);

  // Drawing: scene procedures A and B in row 0 (B alone when the last tick did not ask to go
  // on) and the save list over them while it is open, then the 2D pass.
  bool clearSequence = !root->continueFlag;
  if (root->continueFlag) {
    SetState(kernel, SS_DMA_SET, 0, 0);
    CallSlot(root, 0, 0, 0);
    SetState(kernel, kStateAlphaTest, 1, 15);
    CallSlot(root, 1, 0, 0);
    DrawRipples2D();
    SaveListDrawIfOpen();
    SetState(kernel, kStateAlphaTest, 1, 15);
    CheckWhite(root);
    Close2DIfOpen(root);
    Open2D(root);
    if (!root->continueFlag) clearSequence = true;
  }
  if (clearSequence) {
    SetState(kernel, SS_DMA_SET, 0, 0);
    SetState(kernel, kStateAlphaTest, 1, 15);
    CheckWhite(root);
    CallSlot(root, 1, 0, 0);
    DrawRipples2D();
    SaveListDrawIfOpen();
    SetState(kernel, kStateAlphaTest, 1, 15);
    Close2DIfOpen(root);
    Open2D(root);
  }
  Close2D(root);

  // Frame flags other than bit 2 last one frame; game time, then the frame's end.
  area.frameFlags.fetch_and(4u);
  if (game) GameTimeTick(game, root->ticksThisFrame, 1);
  FrameEnd(root);
  // The screen fade steps once a frame while a game scene runs (the title steps its own).
  if (scene) ScreenFadeUpdate(kernel->frame.frameStep);

  // Logic ticks: input, sound steps and scene procedure C, until C stops asking to go on.
  const int32_t divisor = kernel->settings.refreshDivisor > 1 ? kernel->settings.refreshDivisor : 1;
  for (int32_t i = 0; i < root->ticksThisFrame; ++i) {
    if (game) {
      game->tickCount++;
      game->tickTime += kernel->frame.frameStep;
    }
    UpdatePointer(root->pointer, divisor, root->pad);
    UpdateInput(root->pad, root->inputMask, kernel->frame.frameStep);
    if (game && ((scene && scene->inputBlock) || game->inputOff || game->inputBlockCountdown > 0)) {
      std::memset(&root->pad, 0, sizeof root->pad);
      root->inputTime = 0.0f;
      ClearInputState(root->pad, root->inputMask);
    }
    if (game) {
      game->inputBlockCountdown -= 1;
      if (game->inputBlockCountdown > 3) game->inputBlockCountdown = 3;
      if (game->inputBlockCountdown < 0) game->inputBlockCountdown = 0;
    }
    root->continueFlag = 0;
    SoundTickSteps(root);
    root->continueFlag = CallSlot(root, 2, i == root->ticksThisFrame - 1, i == 0) != 0;
    UpdateRipples(1, scene ? scene->frameStep : kernel->frame.frameStep);
    if (!root->continueFlag) break;
    root->ticksLeft--;
  }
  if (scene) SysLockLeave(&area.asyncLockA);
  // Texture requests, then scene procedure D, the deferred releases and the frame jobs under
  // both loader locks.
  if (game) ProcessAsyncTextureRequests(game);
  if (kernel->frame.stopRequest) return 0;
  root->ticksLeft = root->ticksThisFrame;
  if (scene) {
    SysLockEnter(&area.asyncLockA);
    SysLockEnter(&area.asyncLockB);
  }
  CallSlot(root, 3, 1, 0);
  CalcAtode(&root->atode, 0, 0);
  if (game) RunFrameJobList(&game->jobs);
  if (scene) {
    SysLockLeave(&area.asyncLockB);
    SysLockLeave(&area.asyncLockA);
  }
  return 1;
}

int32_t RunGame(RunOptions* options) {
  const uint32_t stopsAtStart = options ? options->stopRequestsAtStart : hal::StopRequestCount();
  RootRecord* root = GetRootRecord();
  BootTrace("RunGame");
  MouseInput* mouse = GetMouseInput();
  GetInputDeviceState();
  mouse->cursorChanged = 0;
  mouse->cursorVisible.store(0);
  if (options) BeginRunTrace(options->trace);
  BootGame(root);
  // A data path deeper than the executable's folder allows only warns.
  const int32_t limit = static_cast<int32_t>(std::strlen(root->exeFolder)) + 32;
  const char* dataPath = DataPath(&root->kernel.paths, "");
  if (static_cast<int32_t>(std::strlen(dataPath)) > limit)
    ErrorLog("%s\n\n実行ファイルまでの階層が深すぎます。\nＣドライブ直下等、パスが %d 文字以内になる所に配置して下さい。\n\n※無視して継続すると正常動作しない事があります。",
             dataPath, limit);
  // A stop asked for while the game booted ends the run here: no frame was made to keep.
  auto stopped = [&] { return hal::StopRequestCount() != stopsAtStart; };
  bool early = stopped();
  // The command line's new game goes straight to the title, as a player skipping the logo would.
  if (!early && !AutoNewGame()) PlayMovie(root, "logo", 1, 2, 1, -1, -1);
  early = early || stopped();
  if (!early) PrepareSaveSlots(root->game);
  // From here a stop is answered by the loop's message look-up or just below.
  hal::EndStartUp();
  BootTrace("MainLoop");
  const double loopStart = hal::NowMs();
  Counted() = CountedFrames{options, 0, !early};
  for (; !early;) {
    BeginCountedFrame();
    if (!StepFrame(root)) break;
    EndCountedFrame(root);
  }
  const int32_t frames = Counted().frames;
  Counted() = CountedFrames{};
  EndRunTrace();
  early = early || (frames == 0 && stopped());
  // Every other end is the player's or the desk's (a closed window, QUIT, a stop signal): it
  // keeps the settings as QUIT does, the first start's answers among them.
  const bool frameLimit = options && options->maxFrames > 0 && frames >= options->maxFrames;
  if (!frameLimit) SaveSettings(GetSettings());
  if (options) {
    options->framesRun = frames;
    options->loopSeconds = (hal::NowMs() - loopStart) / 1000.0;
    options->stoppedBeforeFirstFrame = early;
  }
  if (early) {
    hal::TakeStopRequest();  // answered here: no later message look-up may act on it again
    ErrorLog("stopped by %s before the first frame; no screenshot is taken\n", hal::StopSignalName(hal::LastStopSignal()));
  }
  GetBootArea().stepSink.store(nullptr);
  BootTrace("Shutdown");
  bool written = false;
  ShutdownRoot(root, options && !early ? options->screenshot : nullptr, &written);
  if (options) options->screenshotWritten = written;
  return 0;
}

// The formatted text's inline icons: codes below 10000 are item icons, 10000 + n condition
// icon n; the icon's pixel size over 16 is the scale, so it comes out that many pixels square.
void DrawIconHook(int32_t icon, float x, float y, float alpha, float size, uint32_t colour, int32_t) {
  const float scale = size * 0.0625f;
  if (icon < 10000) {
    DrawSysIcon(icon, x, y, alpha, scale, colour, 0);
    return;
  }
  RootRecord* root = GetRootRecord();
  DrawCondIcon(root && root->game ? root->game->scene : nullptr, icon - 10000, x, y, alpha, scale, colour, 0);
}

int32_t NumberQueryHook(int32_t number, int32_t kind) {
  RootRecord* root = GetRootRecord();
  GameScene* scene = root && root->game ? root->game->scene : nullptr;
  if (kind == 0) return scene ? GetItemCount(scene, number) : 0;
  if (kind == 1) {
    if (!scene) return 0;
    if (number < 0 || number > 19999) {
      ErrorLog("GetFlag flag_no over\n");
      return 0;
    }
    return scene->flags[number];
  }
  return 0;
}

bool ItemLookupHook(int32_t item, int32_t* icon, const char** name) {
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || !game->items->entries || item < 0 || item >= kItemCount) return false;
  const ItemEntry& entry = game->items->entries[item];
  if (!entry.name) return false;
  // Column 7 holds the item's icon number (column 4 is its price).
  *icon = entry.value7;
  *name = entry.name;
  return true;
}

void InstallModalDialogFrames() {
  ModalFrameSteps steps;
  steps.modalByte = &GetRootRecord()->modalDialog;
  steps.quitRequested = [] { return GetRootRecord()->kernel.frame.stopRequest != 0; };
  steps.windowReady = [] {
    const CWindow* window = GetGameWindow();
    return window && window->hwnd;
  };
  steps.frameOpen = [] { return GetRootRecord()->frameBegun != 0; };
  steps.endOuterFrame = [] {
    RootRecord* root = GetRootRecord();
    Close2DIfOpen(root);
    SetState(&root->kernel, 34, 0, 0);
    FrameEnd(root);
    // The question's frames follow this one; the frame that asked goes on after the last.
    EndCountedFrame(root);
  };
  steps.beginFrame = [] {
    RootRecord* root = GetRootRecord();
    BeginCountedFrame();
    PlatformInterfaceStep(GetPlatformInterface());
    return KernelBeginFrame(&root->kernel) != 0;
  };
  steps.frameTicks = [] {
    RootRecord* root = GetRootRecord();
    return FrameTicks(root->kernel.frame.frameInterval, root->kernel.frame.endFrameCount,
                      root->game ? root->game->frameRateMode : 0);
  };
  steps.frameStep = [] { return GetRootRecord()->kernel.frame.frameStep; };
  steps.draw = [] {
    RootRecord* root = GetRootRecord();
    SetState(&root->kernel, SS_DMA_SET, 0, 0);
    CallSlot(root, 0, 0, 0);
    SetState(&root->kernel, kStateAlphaTest, 1, 15);
    CallSlot(root, 1, 0, 0);
    CheckWhite(root);
    Close2DIfOpen(root);
    Open2D(root);
    Close2D(root);
  };
  steps.tick = [](bool lastTick, bool firstTick) {
    RootRecord* root = GetRootRecord();
    RenderContext* kernel = &root->kernel;
    UpdateSEFades(kernel->frame.frameStep);
    if (root->game) ++root->game->frameCounter;
    const int32_t divisor = kernel->settings.refreshDivisor > 1 ? kernel->settings.refreshDivisor : 1;
    UpdatePointer(root->pointer, divisor, root->pad);
    UpdateInput(root->pad, root->inputMask, kernel->frame.frameStep);
    return CallSlot(root, 2, lastTick ? 1 : 0, firstTick ? 1 : 0) != 0;
  };
  steps.pendingTextures = [] {
    if (GameContext* game = GetRootRecord()->game) ProcessAsyncTextureRequests(game);
  };
  steps.endFrame = [] {
    RootRecord* root = GetRootRecord();
    FrameEnd(root);
    CallSlot(root, 3, 1, 0);
    CalcAtode(&root->atode, 0, 0);
    EndCountedFrame(root);
  };
  SetModalFrameSteps(steps);
}
