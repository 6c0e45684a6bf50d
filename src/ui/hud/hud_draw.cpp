#include "ui/hud/hud_draw.h"

#include <algorithm>

#include "defence/intercept_hud.h"
#include "field/item_palette.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_screen.h"
#include "fieldobj/hud_objects.h"
#include "fieldobj/place_name_banner.h"
#include "game/hud_anchor.h"
#include "game/notice_panel.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "party/hud_item_log.h"
#include "party/sprite_digits.h"
#include "render/draw2d/ui_layout.h"
#include "ui/hud/hud_parts.h"
#include "ui/hud/minimap_draw.h"
#include "ui/popups/voice_chatter.h"

namespace {

using namespace hud;

// Only a window whose picture is wider or narrower than the layout moves the viewport.
bool Wide() { return GetUiLayout() && UiLayoutBandDiffers(GetUiLayout()); }

// The 1920-wide band of a horizontal anchor mode: 0 and 2 left, 1 and 3 right, 6 centre, any
// other the whole window.
void Band(int32_t modeX) {
  if (!Wide()) return;
  const int32_t region = modeX == 0 || modeX == 2 ? 0 : modeX == 1 || modeX == 3 ? 2 : modeX == 6 ? 1 : -1;
  CanvasRegion(region);
}
void Right() {
  if (Wide()) CanvasRegion(2);
}
void Centre() {
  if (Wide()) CanvasRegion(1);
}
void Restore() {
  if (Wide()) CanvasRegion(-1);
}

// A row-placed piece: its band, then the piece at the row's place.
template <typename Draw>
void Place(const char* key, Draw draw) {
  const HudLayoutRow row = ReadHudLayoutRow(key);
  Band(row.modeX);
  draw(row);
}

// The field's branch shows the task and place panels; a battle only its task panel, and not
// while its current wave is over.
void Panels(GameScene* scene, float opacity) {
  GameContext* c = scene->context;
  const bool battle = c->registeredBoss || IsBossBattleActive(scene, -1);
  if (battle) {
    if (!scene->interceptBattle) return;
    const DefenceView v = SideDefence().View(scene);
    if (v.waveState == 9 || !v.activeInWave) return;
    Place("BTLIF_TASKINFO", [&](const HudLayoutRow& r) { DrawAreaTitlePanel(scene, r.x, r.y, r.modeX, r.modeY, opacity); });
    return;
  }
  Place("BTLIF_TASKINFO", [&](const HudLayoutRow& r) { DrawAreaTitlePanel(scene, r.x, r.y, r.modeX, r.modeY, opacity); });
  Place("BTLIF_PLACEINFO", [&](const HudLayoutRow& r) {
    float X = 0.0f, Y = 0.0f;
    HudAnchor(r.x, r.y, r.modeX, r.modeY, &X, &Y);
    scene->placeBanner.boxPicture = scene->ui.placeNameTexture;
    DrawPlaceNameBanner(&scene->placeBanner, X, Y, opacity);
  });
}

// Game flag 743's odd phases and 0 show the gauge; its even ones are the later pass's.
bool GaugePhase(int32_t mode) { return mode >= 0 && mode <= 17 && (mode == 0 || mode % 2 == 1); }

}  // namespace

void HudDraw(GameScene* scene) {
  if (!scene || !scene->context) return;
  GameContext* c = scene->context;
  const float opacity = Opacity(scene), overlay = scene->status.hudOverlayOpacity;
  // The fishing result board takes the right of the screen: the field's panels (the radar, the
  // palette, the status frame) give way to it while it shows.
  FishingSystem* fishing = FishingSystemOf(c);
  const bool board = fishing && fishing->fishingState.load() == kFishResult;
  if (opacity > 0.01f && !board) {
    Place("BTLIF_FLASHGAUGE", [&](const HudLayoutRow& r) { DrawFlashGauges(scene, r.x, r.y, r.modeX, r.modeY); });
    Place("BTLIF_HPFRAME", [&](const HudLayoutRow& r) { DrawLeaderStatus(scene, r.x, r.y, r.modeX, r.modeY); });
    Place("BTLIF_SKILLFRAME", [&](const HudLayoutRow& r) { DrawSkillPalette(scene, r.x, r.y, r.modeX, r.modeY); });
    Place("BTLIF_FOODICON", [&](const HudLayoutRow& r) {
      DrawFoodIcon(scene, r.x, r.y, r.modeX, r.modeY, 0, opacity, 0xFFFFFFFFu, true);
    });
    Right();
    DrawPowerUpTimers(scene);
    Place("BTLIF_FOODICON_VESSARA", [&](const HudLayoutRow& r) {
      DrawFoodIcon(scene, r.x, r.y, r.modeX, r.modeY, 1, opacity, 0xFFFFFFFFu, true);
    });
    Place("BTLIF_FISHINGBTN", [&](const HudLayoutRow& r) { DrawFishingPrompt(scene, r.x, r.y, r.modeX, r.modeY); });
    Restore();
    Place("BTLIF_MINIMAP", [&](const HudLayoutRow& r) {
      MinimapDraw(c, r.x, r.y, r.modeX, r.modeY);
      Band(r.modeX);
      DrawMoneyPanel(scene);
      Band(r.modeX);
    });
    // The item log shares the minimap's band.
    if (c->hudItemLogOption == 0) {
      const HudCanvas& canvas = GetHudCanvas();
      DrawSceneItemLog(scene, canvas.textures, canvas.textRenderer, opacity);
    }
    Restore();
    DrawOverheadGauges(scene);
    DrawLeaderPercentBar(scene);
    Place("BTLIF_BOSSHPFRAME", [&](const HudLayoutRow& r) { DrawBossGauge(scene, r.x, r.y, r.modeX, r.modeY); });
    Place("BTLIF_HELPINFO", [&](const HudLayoutRow& r) { NoticeDraw(&scene->notice, r.x, r.y, r.modeX, r.modeY, opacity); });
    Panels(scene, opacity);
  }
  if (GaugePhase(Flag(scene, 743)) && scene->ui.gaugeVisibility > 0.0f)
    Place("BTLIF_OMBRIXGAUGE", [&](const HudLayoutRow& r) {
      GaugeDraw(scene, &scene->ui.gauge, r.x, r.y, r.modeX, r.modeY, scene->ui.gaugeVisibility);
    });
  Restore();
  if (scene->itemPalette) {
    Centre();
    DrawItemPalette(c, scene->itemPalette);
    Restore();
  }
  // The fishing screens fade by themselves; the gauge also follows the HUD's opacity.
  if (fishing) FishingGuiDraw(fishing, opacity);
  if (opacity > 0.01f && scene->interceptBattle)
    DrawInterceptHud(scene, static_cast<InterceptBattle*>(scene->interceptBattle));
  if (opacity + overlay > 0.01f) {
    const HudLayoutRow r = ReadHudLayoutRow("BTLIF_AVPOPUP");
    Band(r.modeX);
    float X = 0.0f, Y = 0.0f;
    HudAnchor(r.x, r.y, r.modeX, r.modeY, &X, &Y);
    VoiceChatterDraw(&scene->voiceChatter, X, Y, std::min(1.0f, opacity + overlay));
  }
  if (opacity > 0.01f) {
    Right();
    DrawGameModeTimes(scene);
  }
  Restore();
}
