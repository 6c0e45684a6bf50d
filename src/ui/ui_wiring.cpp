#include "ui/ui_wiring.h"

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "defence/defence_area.h"
#include "field/chr_load_commands.h"
#include "game/enemy_gauge.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/maths.h"
#include "monster/monster_area.h"
#include "script/script_area.h"
#include "ui/front_end_install.h"
#include "ui/hud/minimap_draw.h"
#include "ui/map_marker_commands.h"
#include "ui/place_map_popups.h"
#include "ui/popup_commands.h"
#include "ui/popup_world_install.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/enemy_gauges.h"  // the multi-body bosses' gauge hand-over
#include "ui/popups/popup_canvas_render.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"
#include "ui/voice_commands.h"

void InstallUiWiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      tick.steps[kTickTickSceneVoices] = [](GameScene* scene, float step) {
        TickGameSceneVoices(scene->context, step);
      };
      GameOverHooks& gameOver = GetGameOverHooks();
      gameOver.actVoiceCueClearAll = [](GameScene*) { ActVoiceCueClearAll(); };
      gameOver.voiceChatterStop = [](GameScene* scene, int32_t mode) { VoiceChatterStop(&scene->voiceChatter, mode); };
      // The battle's navigator speaks through the game's voice-scene player; a crystal's time bonus
      // is a HUD caption near the top of the screen.
      GetDefenceArea().playSceneVoice = PlayGameSceneVoice;
      GetDefenceArea().timeBonusCaption = [](const char* text, int32_t frames) {
        BattlePopupLayout layout{};
        HudAnchor(112.0f, 24.0f, 6, 4, &layout.x, &layout.y);
        layout.size = 44.0f;
        layout.scale = 0.9f;
        layout.colour = 0xFFAE00u;
        BattlePopupAdd(6, nullptr, text, nullptr, nullptr, frames, &layout);
      };
      break;
    }
    case WireStep::kScriptMachine: {
      InstallPopupCommands(GetScriptArea().handlers);
      InstallMapMarkerCommands(GetScriptArea().handlers);
      GetChrLoadArea().hooks.speechPopup = [](CCharMgr* chr, const char* l1, const char* l2, const char* l3,
                                              int32_t frames, float radiusSq) {
        BattlePopupAdd(5, chr, l1, l2, l3, frames, &radiusSq);
      };
      InstallVoiceCommands(GetScriptArea().handlers);
      break;
    }
    case WireStep::kCharacters: {
      // The battle voice lines the bosses speak, with their played flags; the multi-body bosses' gauge
      // hand-over.
      GetMonsterArea().services.playActVoice = PlayActVoice;
      GetMonsterArea().services.actVoicePlayedFlag = [](int32_t id) {
        const ActVoiceLoader& l = GetFrontEndArea().actVoice;
        const int32_t state = l.state.load(std::memory_order_acquire);
        if (state != kActVoiceReady && state != kActVoiceLinesQueued && state != kActVoiceLinesDone) return -1;
        const ActVoiceExchange* row = ActVoiceFindExchange(&l.exchanges, id);
        return row ? row->playedFlag : -1;
      };
      GetMonsterArea().services.findEnemyGaugeByOwner = [](const CCharMgr* owner) -> EnemyGaugeSlot* {
        GameScene* scene = CurrentScene();
        return scene ? FindEnemyGaugeByOwner(SceneEnemyGauges(scene), owner) : nullptr;
      };
      break;
    }
    case WireStep::kFrontEnd: {
      InstallFrontEndPopups();
      // The map view's floor list on the shared 2D drawers.
      InstallFloorListDrawHooks();
      InstallPopupWorld();
      InstallPlaceMapPopups();
      PopupRenderTargets targets;
      targets.textures = objects.textures;
      targets.text = objects.text;
      targets.scene = CurrentScene;
      targets.sceneCamera = [](Matrix44* view, Matrix44* projection) {
        const GameScene* scene = CurrentScene();
        if (!scene) return false;
        *view = scene->sceneCamera.view;
        *projection = scene->sceneCamera.projection;
        return true;
      };
      InstallFrontEndCanvas(targets);
      break;
    }
    default:
      break;
  }
}

// The slots of the front end's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kUiSlotsNotWiredYet[] = {
    // A test seam: null runs the act-voice loader's jobs on its one-worker pool.
    "ActVoiceJobRunner.queue",
    "ActVoiceJobRunner.shutdown",
    "ActVoiceJobRunner.start",
    "ActVoiceJobRunner.wait",
};
const int32_t kUiSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kUiSlotsNotWiredYet / sizeof kUiSlotsNotWiredYet[0]);
