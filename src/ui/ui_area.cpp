#include "ui/ui_area.h"

#include "libmisc/heap.h"

namespace {
FrontEndArea g_area;
}  // namespace

FrontEndArea& GetFrontEndArea() { return g_area; }
void ResetFrontEndArea() {
  g_area.canvas = PopupCanvas{};
  ActVoiceLoaderReset(&g_area.actVoice);
  g_area.render = PopupRenderTargets{};
  g_area.nextFramePass = nullptr;
  // Its block goes; its targets went with the test's renderer.
  MemFree(g_area.mapViewBackdrop.levelIds);
  g_area.mapViewBackdrop = BlurredPicture{};
  for (int32_t& level : g_area.mapViewBackdropLevels) level = -1;
  for (BlurredPicture& blur : g_area.portraitBlurs) {
    MemFree(blur.levelIds);
    blur = BlurredPicture{};
  }
  g_area.movieCommands = MovieCommandHooks{};
  g_area.backlogPass = nullptr;
  g_area.mapMenuPass = nullptr;
  g_area.timeAttackPass = nullptr;
}
