#include "boot/test_card.h"

#include <memory>
#include <new>
#include <vector>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "render/frame.h"
#include "render/render_context.h"
#include "render/render_state.h"
#include "render/sprite2d.h"
#include "render/tex_draw.h"
#include "render/tex_mgr.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// An 8 x 8 checker of four colours, the bottom row half transparent.
int32_t MakeCard(CTexMgr* mgr) {
  std::vector<uint8_t> colour(8 * 8 * 3), alpha(colour.size());
  const uint8_t palette[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};  // blue, green, red order
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int p = y * 8 + x;
      const uint8_t* c = palette[(x / 2 + y / 2) % 4];
      colour[p * 3 + 0] = c[0];
      colour[p * 3 + 1] = c[1];
      colour[p * 3 + 2] = c[2];
      alpha[p * 3] = y == 7 ? 128 : 255;
    }
  return CreateTex(mgr, "testcard", 8, 8, colour.data(), alpha.data(), 0);
}

void DrawCard(RenderContext* kernel, CTexMgr* mgr, int32_t card) {
  SetState(kernel, SS_DMA_SET, 0, 0);
  SetState(kernel, kStateClear, static_cast<int32_t>(0xFF202040u), 0);
  SetState(kernel, kStateBlend, 4, 0);
  SetState(kernel, kStateFilter, 0, 0);
  SetState(kernel, kStateAddressing, 2, 0);
  // Colour bars across the top.
  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int i = 0; i < 8; ++i)
    DrawColorRect(mgr, i * 240.0f, 0.0f, (i + 1) * 240.0f, 200.0f, bars[i], 0.0f, 1.0f);
  // The checker texture, point-sampled at three sizes and once half transparent over white.
  DrawSprite2D(mgr, card, 100, 300, 356, 556, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0);
  DrawSprite2D(mgr, card, 420, 300, 548, 428, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0);
  DrawColorRect(mgr, 620, 300, 876, 556, 0xFFFFFF, 0.0f, 1.0f);
  DrawSprite2D(mgr, card, 620, 300, 876, 556, 0, 0, 1, 1, 0, 0.5f, 0, 0xFFFFFF, 0);
  // A feathered rectangle and a ring gauge.
  DrawPrim2D(mgr, 8, 1000, 300, 1400, 600, 40, 40, 0x40C0FF, 1.0f);
  const float start[3] = {1.0f, 0.8f, 0.0f};
  const float end[3] = {1.0f, 0.1f, 0.1f};
  DrawRingGauge(mgr, 0.75f, 1650, 450, 100, 180, end, start, 1.0f);
  SetState(kernel, SS_DMA_START, 0, 0);
  SetState(kernel, 34, 0, 0);
  EndFrame(kernel);
}

}  // namespace

int WriteTestCard(const char* path) {
  Settings& settings = GetSettings();
  settings.screenMode = 2;
  SettingsWorkArea(settings, kWidth, kHeight);
  settings.samplingRate = 1.0f;

  auto mgr = std::make_unique<CTexMgr_Y>();
  auto* kernel = static_cast<RenderContext*>(MemAlloc(sizeof(RenderContext)));
  if (!kernel) return 0;
  ConstructRenderContext(kernel);
  kernel->services = TexMgrServices();
  int ok = 0;
  if (CreateDeviceAndWindow(kernel, mgr.get(), 0) == 1) {
    const int32_t card = MakeCard(mgr.get());
    if (card >= 0 && MessagePump(kernel)) {
      DrawCard(kernel, mgr.get(), card);
      FlushDrawCommands(kernel);
      ok = kernel->screen.swapChain && kernel->screen.swapChain->SaveBackBufferPng(path) == hal::gpu::kOk;
      if (!ok) ErrorLog("screenshot: cannot write %s", path);
    } else {
      ErrorLog("screenshot: the test card could not be drawn");
    }
    KernelShutdown(kernel);
  } else {
    ErrorLog("screenshot: the graphics kernel did not start");
  }
  DestroyRenderContext(kernel);
  MemFree(kernel);
  return ok;
}
