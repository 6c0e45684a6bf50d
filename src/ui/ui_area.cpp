#include "ui/ui_area.h"

namespace {
FrontEndArea g_area;
}  // namespace

FrontEndArea& GetFrontEndArea() { return g_area; }
void ResetFrontEndArea() {
  g_area.canvas = PopupCanvas{};
  ActVoiceLoaderReset(&g_area.actVoice);
  g_area.render = PopupRenderTargets{};
  g_area.nextFramePass = nullptr;
  g_area.mapViewBackdrop = BlurredPicture{};
  g_area.movieCommands = MovieCommandHooks{};
}
