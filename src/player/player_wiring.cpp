#include "player/player_wiring.h"

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/group_objects.h"
#include "field/map_lights.h"
#include "field/party_commands.h"
#include "field/spawn_party.h"
#include "game/attack_marker.h"
#include "game/game_context.h"
#include "game/env_efx.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "game/scene_camera.h"
#include "game/scene_tick_hooks.h"
#include "game/time_scale.h"
#include "libmisc/entrytable.h"
#include "libmisc/maths.h"
#include "player/camera.h"
#include "player/camera_commands.h"
#include "player/companion.h"
#include "player/glide_charge.h"
#include "player/key_anime_play.h"
#include "player/party_roster.h"
#include "player/player.h"
#include "player/player_area.h"
#include "render/kernel/frame.h"
#include "script/script_area.h"

void InstallPlayerWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // The off-screen attack markers follow the scene camera's eye, look-at point and field of view.
      tick.steps[kTickMarkerProject] = [](GameScene* scene, float) {
        const SceneCamera& camera = scene->sceneCamera;
        MarkerProject(&camera.eye.x, &camera.target.x, CameraEffectiveFOV(&camera));
      };
      // The map's lights follow the scene camera.
      tick.steps[kTickMapLightsStep] = [](GameScene* scene, float step) {
        FieldScene* field = SceneField(scene);
        if (!field || !field->mapLights) return;
        const SceneCamera& camera = scene->sceneCamera;
        UpdateMapLights(field->mapLights, step, true, camera.view, camera.eye, CameraEffectiveFOV(&camera),
                        CameraAspect(&camera), field->camera.nearClip, field->camera.farClip);
      };
      break;
    }
    case WireStep::kScriptMachine: {
      GetPartyCommandHooks().resetActionState = [](CCharMgr* chr) {
        if (auto* player = dynamic_cast<CPlayer*>(chr)) player->ResetActionState();
      };
      InstallKeyAnimeCommands(GetScriptArea().handlers);
      InstallCameraCommands(GetScriptArea().handlers, &GetScriptArea().machine);
      break;
    }
    case WireStep::kCharacters: {
      GetCharaArea().effectHits.counterZoom = [](GameScene* scene, CCharMgr* leader) {
        CameraZoomFOV(&scene->sceneCamera, leader, 30.0f, 0.8f, 1.5f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
      };
      GetCharaArea().hitHooks.notifyHit = [](CCharMgr* chr, int32_t code) {
        if (auto* member = dynamic_cast<CPlayer*>(chr)) member->NotifyHit(code);
      };
      // The leader's HP falling to 30 %: the camera closes in on it, a blow slows the game a moment,
      // and the screen cross-fades over it.
      GetCharaArea().statusHooks.lowHpCamera = [](GameScene* scene, CCharMgr* leader, bool withAttacker) {
        CameraZoomFOV(&scene->sceneCamera, leader, 30.0f, 0.9f, 1.5f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        if (withAttacker) AddTimeScaleRequest(scene, 0.1f, 15);
        if (scene->context && scene->context->kernel) StartCrossFade(scene->context->kernel, 5);
      };
      CameraInstall();
      // The environment effects follow the camera.
      GetEnvEfxHooks().camera = [](GameScene* scene, Vec4* at, float* yaw) {
        CameraPosition(&scene->sceneCamera, at);
        *yaw = CameraYaw(&scene->sceneCamera);
        return true;
      };
      PlayerInstall();
      // The camera follows a character's camera height point, faces a climber's wall, sees through
      // 0x2000 surfaces while the leader dives under them, and settles the leader on a reset.
      CameraHooks& camera = GetCameraHooks();
      camera.heightPoint = [](CCharMgr* c, Vec4* out) { *out = c->m_cameraHeight; };
      camera.climbing = [](CCharMgr* c, float* facing) {
        const CPlayer* p = AsCPlayer(c);
        if (!p || !(p->Climbing || p->ClimbingMove)) return false;
        *facing = p->ClimbYaw;
        return true;
      };
      camera.talentPassMotion = [](CCharMgr* c) { return IsInDiveMotion(AsCPlayer(c), 0); };
      camera.snapToGround = [](CCharMgr* c) {
        UpdateGroundState(c, true);
        UpdateFollowHeight(c, 1);
      };
      camera.movementStep = [](CCharMgr* c) {
        c->HorizontalStep(0, 0);
        c->VerticalMove();
      };
      // The party members' own questions of the scene; asked from the character workers, so each
      // answer only reads.
      CompanionServices& companion = GetPlayerArea().companion;
      companion.playerSizeFactor = [](GameScene*) { return GetCharaArea().playerSizeFactor; };
      companion.hitStopTimer = [](GameScene* scene) { return static_cast<float>(scene->status.hitStopFrames); };
      // Above 0 while a fight goes on: a hit of the leader sets it, the scene tick runs it down.
      companion.battleTimer = [](GameScene* scene) {
        return scene->hit.leaderAttackTimer.load(std::memory_order_relaxed);
      };
      companion.groupObjectsAt = HitTestGroupObjs;
      // Would the member touch another character's body standing at the point: the body contact
      // test run as a query, its shapes moved by the point's offset from where it stands.
      companion.bodyAt = [](CCharMgr* member, const Vec4* point) -> int32_t {
        const Vec4 at = CompanionLoadPosition(member);
        const Vec4 offset{point->x - at.x, point->y - at.y, point->z - at.z, 0.0f};
        return member->BodyContactStep(0x30u, 1, &offset, 14u, 0, nullptr, 0);
      };
      companion.inNoJumpBox = [](CCharMgr* member) {
        const GameScene* scene = CurrentScene();
        const FieldScene* field = scene ? SceneField(scene) : nullptr;
        if (!field) return false;
        const Vec4 at = CompanionLoadPosition(member);
        for (int32_t b = 0; (b = EventBoxFindAny(&field->boxes, at.x, at.y, at.z, 0.0f, b)) >= 0; ++b)
          if (EventBoxKind(&field->boxes, b) == kEventBoxNoJump) return true;
        return false;
      };
      break;
    }
    case WireStep::kFieldParty: {
      // The party roster: its scene requests, scene start and save load, tick steps, script
      // commands.
      PartyRosterInstall();
      SpawnPartyHooks& spawn = GetFieldArea().spawnParty;
      spawn.bindMember = [](CCharMgr* chr, int32_t index, PartyMemberRecord* record, bool) {
        if (auto* player = dynamic_cast<CPlayer*>(chr)) {
          player->PartySlot = index;
          player->PartyRecord = record;
        }
      };
      spawn.collectMarkedNodes = [](CCharMgr* chr) {
        if (auto* player = dynamic_cast<CPlayer*>(chr)) CollectMarkedNodes(player);
      };
      spawn.updateMarkedNodes = [](CCharMgr* chr) {
        if (auto* player = dynamic_cast<CPlayer*>(chr)) UpdateMarkedNodes(player);
      };
      break;
    }
    default:
      break;
  }
}

// The slots of the player's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kPlayerSlotsNotWiredYet[] = {
    // Waits for a writer of the scene's eye-hold byte.
    "CameraHooks.eyeHold",
    // Waits for the scene's freeze byte, the placed item objects, the character placement check and
    // the fall-out sweep, and the player's mode-change and
    // attack actions.
    "CompanionServices.canStandAt",
    "CompanionServices.changeMode",
    "CompanionServices.fallOut",
    "CompanionServices.itemAt",
    "CompanionServices.itemCount",
    "CompanionServices.prepareAttack",
    "CompanionServices.sceneFrozen",
    "CompanionServices.startAction",
    // Waits for the skill tables' burst and learned-skill displays.
    "PlayerServices.burstSkillId",
    "PlayerServices.learnedSkillShow",
    "PlayerServices.memberAttributes",
    // A test seam: null watches no player step.
    "PlayerSteps.probe",
};
const int32_t kPlayerSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kPlayerSlotsNotWiredYet / sizeof kPlayerSlotsNotWiredYet[0]);
