#include "field/frame_hooks.h"
#include <cstddef>
#include <initializer_list>

namespace {
constexpr const char* kPassNames[] = {
    "MapMenu3D",
    "PicturePanels",
    "Billboards",
    "Fishing3D",
    "LinearDepth",
    "SsaoBuffer",
    "BlurSsao",
    "Hbao",
    "VolumeBuffer",
    "BlurVolume",
    "ApplySsao",
    "ApplyVolume",
    "RefractionBuffer",
    "SkyGradation",
    "LensFlareSprites",
    "FlareOcclusion",
    "Ripples",
    "ParticleSystem",
    "VertexStrips",
    "Glare",
    "DepthOfField",
    "AntiAlias",
    "MinimapMap",
    "AfterDraw",
    "GroupObjects",
    "MinimapHud",
    "VoicePopups",
    "TargetSights",
    "UiPictures",
    "BattlePopups",
    "Hud",
    "MenuLayer0",
    "SpritePool",
    "MenuLayer1",
    "Markers",
    "Portraits",
    "ScreenFade",
    "FastForward",
    "PercentGauge",
    "TimeAttack",
    "MenuScene",
    "MenuLayer2",
    "InterceptHud",
    "TalkWindows",
    "AreaBanner",
    "PadGlyph",
    "SelectMenu",
    "PopupWindows",
    "Backlog",
    "MapMenu",
    "Autosave",
};
static_assert(sizeof kPassNames / sizeof kPassNames[0] == static_cast<size_t>(FramePass::kCount));
}  // namespace

const char* FramePassName(FramePass pass) {
  const auto i = static_cast<size_t>(pass);
  return i < static_cast<size_t>(FramePass::kCount) ? kPassNames[i] : "?";
}

void FrameSceneValuesInit(FrameSceneValues* v) {
  *v = FrameSceneValues{};
  for (Matrix44* m : {&v->view, &v->projection, &v->skyProjection, &v->shadowView, &v->shadowProjection})
    MatrixIdentity(m);
  v->eye.w = 1.0f;
  v->gameOverPicture = -1;
  for (uint8_t& c : v->hudTint) c = 255;
  v->copyScale = 1.0f;
  v->copyBase = 0.4f;
  v->copyGain = 1.2f;
  v->copyThreshold = 0.1f;
  v->submapCount = -1;
  v->sunTexture = v->darkTexture = v->systemUiTexture = -1;
  v->minimapLayerFade = 5.0f;
}
