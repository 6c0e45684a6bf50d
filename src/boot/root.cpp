#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "boot/boot_area.h"
#include "boot/movie.h"
#include "boot/root_record.h"
#include "boot/wire_game.h"
#include "chara/chara_install.h"
#include "field/dungeon_floor.h"
#include "fieldobj/state_driven.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/map_obj_set.h"
#include "game/dialog_services.h"
#include "game/loading_screen.h"
#include "hal/gpu.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "osk_media/movie_player.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "menu9/menu9_system.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/shader_list.h"
// Roaming strong enemies.
#include "monster/desperado.h"
#include "table/balance.h"

namespace {

// The keep level the boot gives every texture it loaded (KeepBootTextures).
constexpr uint8_t kBootKeep = 1;

void ReleaseIfValid(CTexMgr* textures, int32_t id, int32_t forced) {
  if (id >= 0) ReleaseTex(textures, id, forced);
}

}  // namespace

RootRecord* GetRootRecord() { return GetBootArea().root.load(std::memory_order_acquire); }
void PublishRootRecord(RootRecord* root) { GetBootArea().root.store(root, std::memory_order_release); }

PlatformRecord& GetPlatformRecord() { return GetBootArea().platform; }

int32_t PlatformModeFromCommandLine(const char* commandLine) {
  return commandLine && std::strstr(commandLine, "/PS4NEO") ? 2 : 1;
}

namespace {

// The shader programs come from the executable's folder, or from the data folder tests give.
void LoadBootShaderList(RenderContext* kernel) {
  const char* folder = GetBootArea().dataFolderOverride;
  if (folder[0]) LoadShaderListFrom(kernel, folder);
  else LoadShaderList(kernel);
}

}  // namespace

void SetBootTraceSink(BootTraceSink sink) { GetBootArea().traceSink.store(sink, std::memory_order_release); }
void SetBootFrameHook(BootFrameHook hook) { GetBootArea().frameHook.store(hook, std::memory_order_release); }
void BootTrace(const char* step) {
  if (BootTraceSink sink = GetBootArea().traceSink.load(std::memory_order_acquire)) sink(step);
}

const char* GetRootFolder(RenderContext* kernel) { return kernel->paths.rootFolder; }

int32_t InitRoot(hal::gpu::Backend backend) {
  RootRecord* root = GetRootRecord();
  BootTrace("InitRoot");
  // Kernel, frame arenas, root folder lock and texture manager, built in place.
  root->frameBegun = 0;
  ConstructRenderContext(&root->kernel);
  new (&root->arenas) FrameArenas();
  root->rootFolderLock.state.store(0);
  new (&root->textures) CTexMgr_Y();
  root->textures.lock.state.store(0);
  // Input state and configuration, the sound engine, the shared game value, text and fonts.
  InitInputState(root->pad);
  root->inputConfig.words[0] = 1;
  root->inputConfig.words[1] = 64;
  root->inputConfig.words[2] = 0;
  std::memset(root->inputConfig.tables, 0, sizeof root->inputConfig.tables);
  new (&root->sound) CSound();
  SetSound(&root->sound);
  root->sharedGameValue = 0.5f;
  new (&root->text) TextRenderer();
  new (&root->font) FontRenderer();
  // Kernel start values, the path state, the frame arenas, the frame serial.
  ResetKernelDefaults(&root->kernel);
  InstallPathState(&root->kernel.paths);
  FrameArenasInit(&root->arenas);
  for (auto& fence : root->arenas.fence) fence.store(0);
  root->kernel.frame.frameSerial.store(0);
  root->kernel.frame.lastSubmittedSeen = 0xFFFFFFFFu;
  root->constructed = 1;
  // The window and the device.
  BootArea& area = GetBootArea();
  area.kernelServices = *TexMgrServices();
  area.kernelServices.loadShaderList = LoadBootShaderList;
  root->kernel.services = &area.kernelServices;
  root->kernel.gpu.requestedBackend = backend;
  root->kernel.gpu.backendChosen = 1;
  BootTrace("CreateDeviceAndWindow");
  const int32_t device = CreateDeviceAndWindow(&root->kernel, &root->textures, 0);
  // Alpha-test references, the root folder lock, the screen scale.
  root->kernel.alphaRefLow = 15;
  root->kernel.alphaRefHigh = 240;
  SysLockInit(&root->rootFolderLock);
  if (GetPlatformRecord().mode != 2) ApplyScreenScale(&root->kernel);
  // Without a device nothing more can be built.
  if (device != 1) return 0;
  // Display size and the virtual-screen ratios.
  if (root->kernel.picture.displayWidth > 0 && root->kernel.picture.displayHeight > 0) {
    root->kernel.picture.virtualRatioX = 1920.0f / static_cast<float>(root->kernel.picture.displayWidth);
    root->kernel.picture.virtualRatioY = 1080.0f / static_cast<float>(root->kernel.picture.displayHeight);
  }
  // 2D pass, ticks, the deferred release.
  root->pass2DOpen = 0;
  root->ticksLeft = 0;
  AtodeInit(&root->atode, &root->arenas, &root->kernel);
  SetAtodeRecord(&root->atode);
  // The asynchronous texture-load pool (an existing one is released first).
  CAsyncMgrCreate();
  return 1;
}

int32_t CreateDefaultTextures(RootRecord* root) {
  BootTrace("CreateDefaultTextures");
  struct {
    int32_t field;
    const char* name;
  } const files[] = {{kDefaultBlack, "system/black.itp"},
                     {kDefaultWhite, "system/white.itp"},
                     {kDefaultShadowNoise, "system/shdnoise.itp"}};
  for (const auto& f : files) {
    char path[260];
    SafeFormat(path, sizeof path, "%s/%s", GetRootFolder(&root->kernel), f.name);
    root->defaultTextures[f.field] = root->textures.LoadTexFile(path, 0, 0);
  }
  // The flat normal: every byte 127.
  auto* picture = static_cast<uint8_t*>(MemAlloc(32 * 32 * 3));
  int32_t id = -1;
  if (picture) {
    std::memset(picture, 127, 32 * 32 * 3);
    id = CreateTex(&root->textures, "______nm", 32, 32, picture, nullptr, 0);
    if (id < 0) id = -1;
    MemFree(picture);
  }
  root->defaultTextures[kDefaultFlatNormal] = id;
  return 1;
}

namespace {

// The steps of the shutdown after the main loop, each a row of the table below.

// The GPU idle; the last presented frame is still in the back buffer for the screenshot.
void FlushAndTakeScreenshot(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  FlushDrawCommands(kernel);
  kernel->frame.frameSerial.fetch_add(2);
  kernel->frame.lastSubmittedSeen = kernel->settings.submittedFrames.load();
  if (const char* path = root->screenshotPath) {
    const bool ok = kernel->gpu.screen.swapChain && kernel->gpu.screen.swapChain->SaveBackBufferPng(path) == hal::gpu::kOk;
    if (!ok) ErrorLog("screenshot: cannot write %s", path);
    root->screenshotWritten = ok ? 1 : 0;
  }
}

// One reference each of the system textures. The boot's keep of a UI sheet goes with the
// root's reference: a sheet that another owner still holds (a running wave-defence battle holds
// its support icons) is then an ordinary texture that its owner lets go of later, not a kept
// one released behind the boot's back.
void ReleaseSystemTextures(RootRecord* root) {
  CTexMgr* textures = &root->textures;
  ReleaseIfValid(textures, root->defaultTextures[kDefaultWhite], 0);
  ReleaseIfValid(textures, root->defaultTextures[kDefaultBlack], 0);
  for (int32_t ui : {0, 2, 3, 4, 5}) {
    const int32_t id = root->uiTextures[ui];
    if (id >= 0 && id < TexSlotCount) {
      SysLockGuard guard(&textures->lock);
      if (textures->keep[id] == kBootKeep) textures->keep[id] = 0;
    }
    ReleaseIfValid(textures, id, 0);
  }
  DialogServices& dialogs = GetDialogServices();
  if (dialogs.textures == &root->textures) dialogs.textures = nullptr;
  if (dialogs.text == &root->text) dialogs.text = nullptr;
  if (dialogs.followScene) {
    dialogs.followScene = 0;
    dialogs.log = nullptr;
    dialogs.sceneExists = 0;
  }
}

// The sound engine, then the GPU idle again.
void StopSound(RootRecord* root) {
  SetMovieSound(nullptr);
  root->sound.Shutdown();
  FlushDrawCommands(&root->kernel);
  root->kernel.frame.frameSerial.fetch_add(2);
}

void ReleaseAsyncPool(RootRecord*) { CAsyncMgrRelease(); }
void RunDeferredReleases(RootRecord* root) { CalcAtode(&root->atode, 0, 1); }

// The game context and what the boot gave it, then the white and black textures for good.
void DestroyGameContext(RootRecord* root) {
  if (GameContext* game = root->game) {
    // A run stopped in the frame that began a load still has the loading thread reading the
    // context: end that screen (and join the thread) first.
    if (game->loadingUp) EndLoadingScreen(game);
    CharaBindContext(nullptr);
    // The menus go first: their nodes still let go of effects and textures the context owns.
    if (auto* menu = static_cast<Menu9System*>(game->menu)) {
      Menu9Shutdown(menu);
      delete menu;
      game->menu = nullptr;
      // What the menus queued for deferred release (a blurred background's level targets) goes
      // while the context that releases it is still there.
      CalcAtode(&root->atode, 0, 1);
    }
    // The mini areas and the state-driven machines go before the context's pools.
    StateDrivenShutdown();
    GameContextDestroy(game);
    // The teardown let go of the map objects' characters; the rows go now.
    MapObjSetDestroy(&GetFieldObjArea().mapObjSet);
    // Every character has let go of its shapes by now.
    CharaCloseCollisionPool();
    UnwireScriptMachine();
    FreeRandomDungeonParts();
    // Roaming strong enemies.
    ReleaseDesperados();
    if (game->balance) {
      FreeBalanceTable(game->balance);
      MemFree(game->balance);
    }
    game->~GameContext();
    MemFree(game);
    root->game = nullptr;
  }
  CTexMgr* textures = &root->textures;
  ReleaseIfValid(textures, root->defaultTextures[kDefaultWhite], 1);
  ReleaseIfValid(textures, root->defaultTextures[kDefaultBlack], 1);
  root->defaultTextures[kDefaultWhite] = root->defaultTextures[kDefaultBlack] = -1;
}

// No shared model node is held before the model subsystem exists.
void ReleaseFonts(RootRecord* root) {
  if (root->font.fonts) ReleaseFontRenderer(&root->font);
}

void ResetFileCache(RootRecord* root) {
  FileCacheReset();
  CalcAtode(&root->atode, 0, 1);
}

void FreeMenuCapture(RootRecord* root) {
  if (root->menuCapture) FreeAfterDraw(&root->kernel, root->menuCapture);
  root->menuCapture = nullptr;
}

void StopKernel(RootRecord* root) { KernelShutdown(&root->kernel); }

// A step of the shutdown: its name, shown in the call log, and what it does. A new subsystem
// adds its row where its objects must go.
struct ShutdownStep {
  const char* name;
  void (*stop)(RootRecord* root);
};

constexpr ShutdownStep kShutdownSteps[] = {
    {"FlushDrawCommands", FlushAndTakeScreenshot},
    {"ReleaseSystemTextures", ReleaseSystemTextures},
    {"CSoundStop", StopSound},
    {"CAsyncMgrRelease", ReleaseAsyncPool},
    {"CalcAtode", RunDeferredReleases},
    {"GameContextDestroy", DestroyGameContext},
    {"ReleaseFontRenderer", ReleaseFonts},
    {"FileCacheReset", ResetFileCache},
    {"FreeAfterDraw", FreeMenuCapture},
    {"KernelShutdown", StopKernel},
};

}  // namespace

void ShutdownRoot(RootRecord* root, const char* screenshotPath, bool* screenshotWritten) {
  root->screenshotPath = screenshotPath;
  root->screenshotWritten = 0;
  for (const ShutdownStep& step : kShutdownSteps) {
    BootTrace(step.name);
    step.stop(root);
  }
  if (screenshotWritten && screenshotPath) *screenshotWritten = root->screenshotWritten != 0;
  root->screenshotPath = nullptr;
}

void DestroyRootObjects(RootRecord* root) {
  if (!root->constructed) return;
  if (root->movie) MovieRelease(root);
  if (GetAtodeRecord() == &root->atode) SetAtodeRecord(nullptr);
  if (root->atode.kernel) AtodeDestroy(&root->atode);
  ReleasePointerRegions(root->pointer);
  // Without a device the kernel's shutdown never ran, and with it the texture manager's.
  if (!root->kernel.gpu.device && CurrentTexMgr() == &root->textures) CTexMgr::Shutdown(&root->textures);
  DestroyRenderContext(&root->kernel);
  GameWindowDestroy();
  InstallPathState(nullptr);
  FrameArenasDestroy(&root->arenas);
  root->textures.~CTexMgr_Y();
  if (GetSound() == &root->sound) SetSound(nullptr);
  root->sound.~CSound();
  SysLockDelete(&root->rootFolderLock);
  root->constructed = 0;
}
