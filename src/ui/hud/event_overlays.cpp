#include "ui/hud/event_overlays.h"

#include <algorithm>
#include <cstdint>

#include "game/game_checks.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/map_tables.h"
#include "game/scene_services.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "render/kernel/render_state.h"
#include "ui/scene_banner_draw.h"

namespace {

constexpr float kCaptionTextSize = 30.0f;
constexpr float kCaptionTextWidth = 572.0f;  // wider texts are squeezed to it
constexpr uint32_t kCaptionTextColour = 0xFFFFF5D7u;

const char* MissionText(int32_t id) {
  int32_t count = 0;
  const MissionTextRecord* records = MissionTextRecords(&count);
  if (!records) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (records[i].missionId == id) {
      const char* text = MapTableText(GetMapTable(MapTableKind::kMission), records[i].text);
      return text && text[0] ? text : nullptr;
    }
  return nullptr;
}


}  // namespace

void DrawEventBand(float y, float alpha, float height) {
  const int32_t sheet = GetHudSheets().window;
  if (!(alpha > 0.0f) || sheet < 0) return;
  int32_t keepA = 0, keepB = 0;
  if (auto get = GetCanvas2D().getState) get(kStateAlphaTest, &keepA, &keepB);
  CanvasState(kStateAlphaTest, 1, 1);
  // The band's edges sit on whole pixels as 16-bit screen values.
  const float top = static_cast<float>(static_cast<int16_t>(y));
  const float bottom = static_cast<float>(static_cast<int16_t>(y + height));
  CanvasSheetSprite(sheet, 0.0f, top, 1920.0f, bottom, 0.0f, 784.0f, 448.0f, 1008.0f, alpha);
  CanvasState(kStateAlphaTest, 1, keepB);
}

void DrawEventOverlays(GameScene* scene) {
  if (!scene) return;
  CanvasRegion(1);
  if (const int32_t kind = scene->status.eventBandKind; kind != 0) {
    if (kind == 2)
      DrawEventBand(898.0f, scene->status.eventBandOpacity, 146.0f);
    else
      DrawEventBand(856.0f, scene->status.eventBandOpacity, 188.0f);
  }
  CanvasRegion(-1);
  SceneBannerDraw(&SceneServices(scene).banner);
}

void DrawMissionCaption(GameScene* scene) {
  if (!scene) return;
  GameCheckState& checks = scene->checks;
  if (checks.missionCaptionId < 0 || !(checks.missionCaptionTimer > 0.0f)) return;
  const char* text = MissionText(checks.missionCaptionId);
  if (!text) {
    checks.missionCaptionId = -1;
    checks.missionCaptionTimer = 0.0f;
    return;
  }
  // Past 7 the alpha goes on rising: the plate and the text stay opaque.
  const float alpha = checks.missionCaptionTimer / 7.0f;
  float x = 0.0f, y = 0.0f;
  HudAnchor(0.0f, -147.0f, 6, 1, &x, &y);
  CanvasSheetSprite(GetHudSheets().battle, x - 322.0f, y, x + 322.0f, y + 80.0f, 0.0f, 0.0f, 644.0f, 80.0f, alpha);
  const Canvas2D& canvas = GetCanvas2D();
  if (!canvas.measure || !canvas.text) return;
  int32_t lines = 0;
  const float width = canvas.measure(text, kCaptionTextSize, 0, &lines, nullptr);
  float total = 0.0f;
  for (int32_t line = 1; line <= lines; ++line) {
    float height = 0.0f;
    canvas.measure(text, kCaptionTextSize, line, nullptr, &height);
    total += height + 1.0f;
  }
  const float squeeze = width > kCaptionTextWidth ? kCaptionTextWidth / width : 1.0f;
  canvas.text(text, x - std::min(width, kCaptionTextWidth) * 0.5f, y + 42.0f - total * 0.5f, kCaptionTextSize, alpha,
              squeeze, kCaptionTextColour, 0);
}
