#include "field/field_wiring.h"

#include "hal/window.h"

#include "chara/char_bind_hooks.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/event_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "field/anim_commands.h"
#include "field/appearance_commands.h"
#include "field/area_change.h"
#include "field/async_load.h"
#include "field/avoid_commands.h"
#include "field/chara_lights.h"
#include "field/chase_commands.h"
#include "field/chr_load_commands.h"
#include "field/env_blend.h"
#include "field/fade_areas.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_queries.h"
#include "field/field_ticks.h"
#include "field/flag_commands.h"
#include "field/fog_light_commands.h"
#include "field/fog_lights.h"
#include "field/frame_draw3d.h"
#include "field/fx_commands.h"
#include "field/group_objects.h"
#include "field/item_commands.h"
#include "field/look_commands.h"
#include "field/map_frame.h"
#include "field/map_gimmick_commands.h"
#include "field/map_lights.h"
#include "field/map_scripts.h"
#include "field/move_commands.h"
#include "field/music_commands.h"
#include "field/participant_commands.h"
#include "field/party_commands.h"
#include "field/post_commands.h"
#include "field/query_commands.h"
#include "field/record_commands.h"
#include "field/route_commands.h"
#include "field/scene_blend_commands.h"
#include "field/turn_place_commands.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/stop_flags.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "script/script_area.h"

void InstallFieldWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kSceneSteps: {
      InstallFrameDraw();
      InstallFieldTickSteps();
      InstallGroupObjects();
      InstallMapScriptHooks();
      SceneTickHooks& tick = GetSceneTickHooks();
      tick.steps[kTickEnvBlendStep] = [](GameScene* scene, float step) {
        if (FieldScene* field = SceneField(scene)) EnvBlendStep(&field->envBlend, step);
      };
      // A menu or a camera jump animates the map's models without the map's whole frame.
      tick.steps[kFrameMapModelsUpdate] = [](GameScene* scene, float) {
        if (FieldScene* field = SceneField(scene)) MapModelsUpdate(field);
      };
      tick.steps[kTickAsyncLoadService] = [](GameScene*, float) { AsyncLoadService(false); };
      // The fog lights and the character lights fade.
      tick.steps[kTickMapLightsAnimate] = [](GameScene* scene, float step) {
        if (FieldScene* field = SceneField(scene)) UpdateFogLights(&field->fogLights, step);
      };
      tick.steps[kTickCharLightsStep] = [](GameScene* scene, float) { StepCharaLights(scene->frameStep); };
      // Lights and display: characters lit by the character lights that reach them; an event that
      // asks for the display keeps the screen saver off.
      InstallCharaLightHooks();
      tick.steps[kTickSetDisplayRequired] = [](GameScene*, float) { hal::SetDisplayRequired(); };
      // The footsteps' ground: the floor-attribute surface through the feet.
      GetSceneServiceHooks().groundKindAt = GroundKindAt;
      break;
    }
    case WireStep::kScriptMachine: {
      InstallFlagCommands(GetScriptArea().handlers);
      InstallParticipantCommands(GetScriptArea().handlers);
      // "SetEventParam" gives the named event areas their geometry by their shape.
      GetParticipantHooks().eventAreaGeometry = [](CArrangeBase* area, const float a[3], const float b[3]) {
        if (CEventChrMgr* e = AsEventArea(area)) e->SetGeometry(a, b);
      };
      InstallPartyCommands(GetScriptArea().handlers);
      InstallTurnPlaceCommands(GetScriptArea().handlers);
      InstallAnimCommands(GetScriptArea().handlers);
      InstallAppearanceCommands(GetScriptArea().handlers);
      InstallMoveCommands(GetScriptArea().handlers, &GetScriptArea().machine);
      InstallAvoidCommands(GetScriptArea().handlers);
      InstallChaseCommands(GetScriptArea().handlers, &GetScriptArea().machine);
      InstallChrLoadCommands(GetScriptArea().handlers);
      InstallFogLightCommands(GetScriptArea().handlers);
      InstallPostCommands(GetScriptArea().handlers);
      InstallLookCommands(GetScriptArea().handlers);
      InstallInventoryCommands(GetScriptArea().handlers);
      InstallMusicCommands(GetScriptArea().handlers);
      InstallMapGimmickCommands(GetScriptArea().handlers);
      InstallFxCommands(GetScriptArea().handlers);
      InstallQueryCommands(GetScriptArea().handlers);
      InstallSceneBlendCommands(GetScriptArea().handlers);
      InstallRouteCommands(GetScriptArea().handlers);
      InstallRecordCommands(GetScriptArea().handlers);
      // The stop flags' reach into the field and the effects; the characters' and the camera's
      // parts are the player area's (StopFlagHooksInstall), the battle pop-ups' the front end's.
      StopFlagHooks& stop = GetStopFlagHooks();
      stop.leaderLightLit = [](GameScene* scene) {
        LeaderLight light{};
        GetLeaderLight(SceneField(scene), &light);
        return light.on > 0.0f;
      };
      break;
    }
    case WireStep::kCharacters: {
      // A placed NPC takes the event markers of the map it stands on.
      GetCharaArea().modelHooks.currentMapId = [] {
        const GameScene* scene = CurrentScene();
        const FieldScene* field = scene ? SceneField(scene) : nullptr;
        return field ? field->map.mapId : -1;
      };
      // The leader's CS_ fade areas are the map's collision meshes of their attribute.
      GetFieldArea().csFadeHooks.segmentTest = CsFadeSegmentTest;
      // A character's model keeps its collision-attribute nodes as the map's are kept.
      GetCharaArea().modelHooks.collectSystemNodes = CollectCharSystemNodes;
      // A loaded character's after script runs to its end once the character is set up.
      GetFieldArea().async.hooks.callScriptSync = [](const char* text, CCharMgr* chr) {
        CallScriptSync(GetCharaArea().game, text, chr, nullptr);
      };
      // Interaction targets that need light answer to the field's leader light.
      GetCharaArea().aiHooks.leaderLightOn = [](CCharMgr*) {
        GameScene* scene = CurrentScene();
        LeaderLight light{};
        GetLeaderLight(scene ? SceneField(scene) : nullptr, &light);
        return light.on != 0.0f;
      };
      // Characters are lit by the leader's light while it is on (its level 0..10).
      GetCharaArea().bindHooks.leaderLight = [](CharLeaderLight* out) {
        GameScene* scene = CurrentScene();
        LeaderLight light{};
        GetLeaderLight(scene ? SceneField(scene) : nullptr, &light);
        out->colour = Vec4{light.colour[0], light.colour[1], light.colour[2], 0.0f};
        out->strength = light.strength * 10.0f;
        out->on = light.on != 0.0f ? 1 : 0;
      };
      // A character going away takes the current map's lights it owns with it.
      GetCharaArea().detach.mapLights = [](CCharMgr* character) {
        GameScene* scene = CurrentScene();
        FieldScene* field = scene ? SceneField(scene) : nullptr;
        if (field && field->mapLights) MapLightReleaseByOwner(field->mapLights, character);
      };
      GetCharaArea().workHooks.mapNode = [](GameScene* scene, const char* name) -> CNode* {
        const FieldScene* field = scene ? SceneField(scene) : nullptr;
        return field ? FindMapNode(field->map.mainModel, name) : nullptr;
      };
      break;
    }
    case WireStep::kAreaChange: {
      GameArea& game = GetGameArea();
      // A loaded save enters its area as a rebuilt scene; a wave-defence return reloads the map.
      game.saveImageHooks.areaChange = [](GameScene* scene, const char* path) { AreaChange(scene, path, 1, 0); };
      game.requestHooks.areaChange = [](GameScene* scene, const char* path, bool interceptReturn) {
        AreaChange(scene, path, 0, interceptReturn ? 1 : 0);
      };
      break;
    }
    case WireStep::kFieldParty: {
      GetSceneHooks().releaseField = FieldSceneDetach;
      // The characters' map queries test the current map's collision meshes.
      GetCharaArea().mapMeshes = [](void*, GameScene* scene) -> const CollisionMeshList* {
        const FieldScene* field = scene ? SceneField(scene) : nullptr;
        return field && field->map.collision.count > 0 ? &field->map.collision : nullptr;
      };
      break;
    }
    default:
      break;
  }
}

// The slots of the field's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kFieldSlotsNotWiredYet[] = {
    // Waits for the placement's flag slots and respawn timers and the binary arrangement's entry-point table;
    // the arrangement read is a test seam (null: the map argument loader).
    "AreaChangeHooks.entryPoints",
    "AreaChangeHooks.loadArg",
    "AreaChangeHooks.placed",
    "AreaChangeHooks.placedCount",
    "AreaChangeHooks.placedEffect",
    "AreaChangeHooks.prepareDoor",
    "AreaChangeHooks.restoreDefeated",
    "AreaChangeHooks.setEffectHandle",
    // Test seams: null looks up and loads motion sets in the "CMotScrMgr" pool.
    "AsyncLoadHooks.loadMotionSet",
    "AsyncLoadHooks.motionSetLoaded",
    // Waits for the model drawing's per-node draw value.
    "CsFadeHooks.pointDrawValue",
    // Waits for the disguise global value.
    "DisguiseHooks.globalValue",
    // A test seam: the layer queries test meshes themselves without a hook.
    "FieldHooks.hitCheckMesh",
    // The root record keeps no 2D-enable byte: the 2D passes are always enabled.
    "FrameDrawHooks.draw2DEnabled",
    // Waits for the 2D debris's screen sprites.
    "GroupObjHooks.spawnScreenSprite",
    // Waits for the party formation and body parts.
    "SpawnPartyHooks.setupBodyParts",
};
const int32_t kFieldSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kFieldSlotsNotWiredYet / sizeof kFieldSlotsNotWiredYet[0]);
