#include "ui/front_end_install.h"


#include "chara/chara_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_hud.h"
#include "fieldobj/popup_windows.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_system.h"
#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "game/talk_window.h"
#include "game/dialog_services.h"
#include "render/text/text_draw.h"
#include "table/balance.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/enemy_gauges.h"
#include "ui/popups/minimap_popups.h"
#include "ui/popups/voice_chatter.h"
#include "ui/portrait_draw.h"
#include "ui/hud/event_overlays.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/minimap_draw.h"
#include "ui/scene_banner_draw.h"
#include "ui/ui_area.h"

namespace {

bool ResultBoardShows(GameScene* scene) {
  const FishingSystem* fishing = scene->context ? FishingSystemOf(scene->context) : nullptr;
  if (fishing && fishing->fishingState.load() == kFishResult) return true;
  return SceneInterceptBattle(scene) && (scene->sceneState & 0x10u);
}

// The pools' own 2D passes; every other pass goes on to the entry installed before.
void FrontEndFramePass(GameScene* scene, FramePass pass, int32_t arg) {
  switch (pass) {
    case FramePass::kBattlePopups:
      BattlePopupDraw(arg);
      return;
    case FramePass::kMinimapHud:
      // The full-screen map view (its pop-ups are drawn over its picture).
      if (scene) MinimapDraw(scene->context, 0.0f, 0.0f, 4, 4);
      break;
    case FramePass::kHud:
      if (scene) {
        HudDraw(scene);
        DrawEventOverlays(scene);
        DrawMissionCaption(scene);
      }
      break;
    case FramePass::kPercentGauge:
      // The gauge's even phases, drawn over the fades.
      DrawSceneGauge(scene);
      break;
    case FramePass::kTalkWindows:
      // In index order: a later window lies over an earlier one.
      if (scene)
        for (TalkWindow& window : scene->talkWindows) TalkWindowDraw(&window);
      return;
    case FramePass::kPicturePanels:
      // The portraits under the comic panels, drawn with the world.
      if (scene && scene->context) KomaDraw(&scene->komas, scene->context->portraits.get(), true);
      return;
    case FramePass::kPortraits:
      if (scene && scene->context) KomaDraw(&scene->komas, scene->context->portraits.get(), false);
      return;
    case FramePass::kBacklog:
      if (auto draw = GetFrontEndArea().backlogPass) draw(scene);
      return;
    case FramePass::kInterceptHud:
      // The result board, while the scene's tally bit is set.
      if (InterceptBattle* battle = scene ? SceneInterceptBattle(scene) : nullptr;
          battle && (scene->sceneState & 0x10u))
        DrawInterceptResultBoard(battle);
      return;
    case FramePass::kPopupWindows:
      // The fishing and battle result boards cover the field: its prompts are not drawn over them.
      if (scene && ResultBoardShows(scene)) {
        DrawPopupWindows(scene, true);
        return;
      }
      break;
    case FramePass::kMapMenu:
      if (auto draw = GetFrontEndArea().mapMenuPass) draw(scene);
      return;
    case FramePass::kTimeAttack:
      if (auto draw = GetFrontEndArea().timeAttackPass) draw(scene);
      return;
    case FramePass::kVoicePopups:
      // The minimap-only screen places the captions at the HUD anchor of balance row 153.
      if (scene)
        VoiceChatterDraw(&scene->voiceChatter, GetBalanceValue(153, 0), GetBalanceValue(153, 1), 1.0f);
      return;
    default:
      break;
  }
  if (auto next = GetFrontEndArea().nextFramePass) next(scene, pass, arg);
}

// The minimap pass draws the backdrop's blurred copies behind the map view.
bool MapViewBackdrop(GameScene*, const int32_t** textures, int32_t* count) {
  FrontEndArea& area = GetFrontEndArea();
  BlurredPicture& backdrop = area.mapViewBackdrop;
  BlurredPictureBuild(&backdrop);
  for (int32_t n = 0; n < kBlurredPictureLevels; ++n)
    area.mapViewBackdropLevels[n] = BlurredPictureLevelTexture(&backdrop, n);
  *textures = area.mapViewBackdropLevels;
  *count = area.mapViewBackdropLevels[0] >= 0 ? kBlurredPictureLevels : 0;
  return *count > 0;
}

void InstallSceneSteps() {
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickActVoiceCueUpdate] = [](GameScene* scene, float) { ActVoiceCueUpdate(scene->gameStep); };
  tick.steps[kTickVoiceChatterUpdate] = [](GameScene* scene, float step) {
    VoiceChatterUpdate(&scene->voiceChatter, step);
  };
  tick.steps[kTickVoiceChatterReleaseStep] = [](GameScene* scene, float) { VoiceChatterTick(&scene->voiceChatter); };
  tick.steps[kTickUpdateOmbrixGauge] = [](GameScene* scene, float step) { UpdateOmbrixGauge(scene, step); };
  // The short tail holds every gauge out; the frame-level pass gathers.
  tick.steps[kTickEnemyGaugeListHide] = [](GameScene* scene, float) {
    EnemyGaugeListUpdate(&scene->enemyGaugeList, 0, scene->gameStep);
  };
  tick.steps[kTickEnemyGaugeListShow] = [](GameScene* scene, float) {
    EnemyGaugeListUpdate(&scene->enemyGaugeList, 1, scene->gameStep);
  };
  tick.steps[kTickEnemyGaugeListReset] = [](GameScene* scene, float) {
    EnemyGaugeListTickClear(&scene->enemyGaugeList);
  };
  // The talk windows type, take the advance input and fade, except behind the open message log.
  tick.steps[kTickTalkWindowUpdate] = [](GameScene* scene, float step) {
    if (!scene || scene->messageLog.open) return;
    for (TalkWindow& window : scene->talkWindows) TalkWindowUpdate(&window, step);
  };
  // A new event call starts with the script-driven windows closed.
  tick.steps[kTickTalkWindowCloseAll] = [](GameScene* scene, float) { CloseBusyTalkWindows(scene); };
  // Once per scene update: the pop-ups' fades and the ground marks under the leader.
  tick.steps[kTickPopupMessagesStep] = [](GameScene* scene, float step) {
    BattlePopupUpdate(step);
    ArgMarkUpdate(scene);
  };

  SceneHooks& services = GetSceneHooks();
  services.services[kSvcEnemyGaugeReset] = [](GameScene* scene) { EnemyGaugeListClear(&scene->enemyGaugeList); };
  services.services[kSvcVoiceChatterRelease] = [](GameScene* scene) {
    for (int32_t n = 0; n < kSceneVoiceChatter; ++n) VoiceChatterRelease(&scene->voiceChatter, n);
  };
  services.services[kSvcActVoiceCueClearAll] = [](GameScene*) { ActVoiceCueClearAll(); };
}

// A shadowed white line centred on x (the pause label), measured at 16 x scale.
void FrameText(GameContext*, const char* text, float x, float y, float scale, float alpha) {
  TextRenderer* renderer = GetDialogServices().text;
  if (!renderer || !text) return;
  const float width = MeasureTextRun(renderer, text, scale, 0, 0, 1.0f);
  DrawStringShadowed(renderer, x - width * 0.5f, y, text, 0, 0, 0, 0, 0xFFFFFF, 0, alpha, scale, 1.0f, 0, nullptr);
}

}  // namespace

void InstallFrontEndPopups() {
  GetCharaArea().statusHooks.battlePopupFinish = [](CCharMgr* chr) { BattlePopupFinish(0, chr); };
  // A character going away takes its pop-ups and gauges with it.
  GetCharaArea().detach.popups = [](CCharMgr* chr) {
    BattlePopupOwnerGone(chr);
    if (GameScene* scene = GetCharaArea().game ? GetCharaArea().game->scene : nullptr)
      EnemyGaugeRemoveOwner(&scene->enemyGaugeList, chr);
  };
  InstallSceneSteps();
  InstallPortraitDrawing();
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  FrontEndArea& area = GetFrontEndArea();
  frame.mapViewBackdrop = MapViewBackdrop;
  frame.text = FrameText;
  frame.mapViewBackdropCreate = [](GameScene* scene, int32_t slot) {
    CTexMgr* textures = scene && scene->context ? scene->context->textures : nullptr;
    BlurredPictureCreate(&GetFrontEndArea().mapViewBackdrop, textures, slot);
  };
  frame.mapViewBackdropRelease = [](GameScene*) { BlurredPictureRelease(&GetFrontEndArea().mapViewBackdrop); };
  if (frame.pass != FrontEndFramePass) {
    area.nextFramePass = frame.pass;
    frame.pass = FrontEndFramePass;
  }
}

void InstallFrontEndCanvas(const PopupRenderTargets& targets) {
  FrontEndArea& area = GetFrontEndArea();
  area.render = targets;
  area.canvas = RenderPopupCanvas(&area.render);
}

bool QueueActVoiceCaption(void*, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                          int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck) {
  return QueueActVoiceText(caption, voice, speaker, chatterType, timeOut, cueLength, duration, duck ? 1 : 0);
}
