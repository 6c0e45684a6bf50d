#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "boot/movie.h"
#include "boot/root_record.h"
#include "hal/gpu.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "monster/balance.h"
#include "menu9/item_avail.h"
#include "platform/window.h"
#include "render/kernel/frame.h"

namespace {

std::atomic<RootRecord*> g_root{nullptr};
std::atomic<BootTraceSink> g_traceSink{nullptr};
PlatformRecord g_platform{};

void ReleaseIfValid(CTexMgr* textures, int32_t id, int32_t forced) {
  if (id >= 0) ReleaseTex(textures, id, forced);
}

}  // namespace

RootRecord* GetRootRecord() { return g_root.load(std::memory_order_acquire); }
void PublishRootRecord(RootRecord* root) { g_root.store(root, std::memory_order_release); }

PlatformRecord& GetPlatformRecord() { return g_platform; }

int32_t PlatformModeFromCommandLine(const char* commandLine) {
  return commandLine && std::strstr(commandLine, "/PS4NEO") ? 2 : 1;
}

void SetBootTraceSink(BootTraceSink sink) { g_traceSink.store(sink, std::memory_order_release); }
void BootTrace(const char* step) {
  if (BootTraceSink sink = g_traceSink.load(std::memory_order_acquire)) sink(step);
}

const char* GetRootFolder(RenderContext* kernel) { return kernel->paths.rootFolder; }

int32_t InitRoot() {
  RootRecord* root = GetRootRecord();
  BootTrace("InitRoot");
  // 1-3: kernel, arenas, root folder lock, texture manager.
  root->frameBegun = 0;
  ConstructRenderContext(&root->kernel);
  new (&root->arenas) FrameArenas();
  root->rootFolderLock.state.store(0);
  new (&root->textures) CTexMgr_Y();
  root->textures.lock.state.store(0);
  // 4-5: input, sound, the shared game value.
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
  // 6-8: kernel start values, frame arenas, frame serial.
  ResetKernelDefaults(&root->kernel);
  InstallPathState(&root->kernel.paths);
  FrameArenasInit(&root->arenas);
  for (auto& fence : root->arenas.fence) fence.store(0);
  root->kernel.frame.frameSerial.store(0);
  root->kernel.frame.lastSubmittedSeen = 0xFFFFFFFFu;
  root->constructed = 1;
  // 9: window and device.
  root->kernel.services = TexMgrServices();
  BootTrace("CreateDeviceAndWindow");
  const int32_t device = CreateDeviceAndWindow(&root->kernel, &root->textures, 0);
  // 10-12.
  root->kernel.alphaRefLow = 15;
  root->kernel.alphaRefHigh = 240;
  SysLockInit(&root->rootFolderLock);
  if (GetPlatformRecord().mode != 2) ApplyScreenScale(&root->kernel);
  // 13.
  if (device != 1) return 0;
  // 14: display size and the virtual-screen ratios.
  if (root->kernel.picture.displayWidth > 0 && root->kernel.picture.displayHeight > 0) {
    root->kernel.picture.virtualRatioX = 1920.0f / static_cast<float>(root->kernel.picture.displayWidth);
    root->kernel.picture.virtualRatioY = 1080.0f / static_cast<float>(root->kernel.picture.displayHeight);
  }
  // 15: 2D pass, ticks, the deferred release.
  root->pass2DOpen = 0;
  root->ticksLeft = 0;
  AtodeInit(&root->atode, &root->arenas, &root->kernel);
  SetAtodeRecord(&root->atode);
  // 16: the asynchronous texture-load pool (an existing one is released first).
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

void ShutdownRoot(RootRecord* root, const char* screenshotPath, bool* screenshotWritten) {
  RenderContext* kernel = &root->kernel;
  CTexMgr* textures = &root->textures;
  // 1: the GPU idle; the last presented frame is still in the back buffer.
  BootTrace("FlushDrawCommands");
  FlushDrawCommands(kernel);
  kernel->frame.frameSerial.fetch_add(2);
  kernel->frame.lastSubmittedSeen = kernel->settings.submittedFrames.load();
  if (screenshotPath) {
    const bool ok = kernel->gpu.screen.swapChain &&
                    kernel->gpu.screen.swapChain->SaveBackBufferPng(screenshotPath) == hal::gpu::kOk;
    if (!ok) ErrorLog("screenshot: cannot write %s", screenshotPath);
    if (screenshotWritten) *screenshotWritten = ok;
  }
  // 2: one reference each of the system textures.
  BootTrace("ReleaseSystemTextures");
  ReleaseIfValid(textures, root->defaultTextures[kDefaultWhite], 0);
  ReleaseIfValid(textures, root->defaultTextures[kDefaultBlack], 0);
  for (int32_t ui : {0, 2, 3, 4, 5}) ReleaseIfValid(textures, root->uiTextures[ui], 0);
  // 3-4: sound, then the GPU again.
  BootTrace("CSoundStop");
  root->sound.Shutdown();
  FlushDrawCommands(kernel);
  kernel->frame.frameSerial.fetch_add(2);
  // 5-6.
  BootTrace("CAsyncMgrRelease");
  CAsyncMgrRelease();
  BootTrace("CalcAtode");
  CalcAtode(&root->atode, 0, 1);
  // 7: the game context and what the boot gave it.
  BootTrace("GameContextDestroy");
  if (GameContext* game = root->game) {
    GameContextDestroy(game);
    if (game->balance) {
      FreeBalanceTable(game->balance);
      MemFree(game->balance);
    }
    MemFree(game->menu);
    game->~GameContext();
    MemFree(game);
    root->game = nullptr;
  }
  // 8: the white and black textures for good.
  ReleaseIfValid(textures, root->defaultTextures[kDefaultWhite], 1);
  ReleaseIfValid(textures, root->defaultTextures[kDefaultBlack], 1);
  root->defaultTextures[kDefaultWhite] = root->defaultTextures[kDefaultBlack] = -1;
  // 9-12. No shared model node is held before the model subsystem exists.
  BootTrace("ReleaseFontRenderer");
  if (root->font.fonts) ReleaseFontRenderer(&root->font);
  BootTrace("FileCacheReset");
  FileCacheReset();
  CalcAtode(&root->atode, 0, 1);
  // 13-14.
  BootTrace("FreeAfterDraw");
  if (root->menuCapture) FreeAfterDraw(kernel, root->menuCapture);
  root->menuCapture = nullptr;
  BootTrace("KernelShutdown");
  KernelShutdown(kernel);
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
