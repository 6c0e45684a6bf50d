#include "chara/chara_wiring.h"

#include "chara/arrange_base.h"
#include "chara/char_ai.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/char_work_party.h"
#include "chara/chara_area.h"
#include "chara/chara_install.h"
#include "chara/effect_spawn.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/env_efx.h"
#include "game/field_control.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/notice_panel.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "game/scene_object.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "party/item_drops.h"
#include "party/party_equip.h"
#include "party/party_items.h"
#include "party/party_voice.h"
#include "table/object_set.h"

namespace {

// A world point through the scene camera into -1..1 on both axes, with its depth; false behind
// the eye.
bool ProjectThroughSceneCamera(GameScene* scene, const Vec4& at, Vec4* out) {
  const ScreenRect unit{-1.0f, 1.0f, 1.0f, -1.0f};
  const Vec4 point{at.x, at.y, at.z, 1.0f};
  Vec4 s{};
  WorldToScreen(&s, &point, &unit, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
  if (!(s.w > 0.0f)) return false;
  *out = Vec4{s.x, s.y, s.z / s.w, 1.0f};
  return true;
}

}  // namespace

void InstallCharaWiring(WireStep step, const WireTargets& objects) {
  switch (step) {
    case WireStep::kSceneSteps: {
      SceneTickHooks& tick = GetSceneTickHooks();
      // The low-HP screen effect follows the leader's HP; the stance level follows a playable
      // leader's state word.
      tick.leaderHp = [](GameScene* scene, float* hp, float* maxHp) {
        CCharMgr* leader = SceneLeader(scene);
        if (!leader) return false;
        *hp = GetStatusValue(leader, 2);
        *maxHp = GetStatusValue(leader, 1);
        return true;
      };
      tick.leaderStance = [](GameScene* scene) {
        CCharMgr* leader = SceneLeader(scene);
        return leader && leader->IsPlayerClass() ? leader->m_hit.playerState : -1;
      };
      tick.steps[kTickFindInteractTarget] = [](GameScene* scene, float) {
        if (CCharMgr* leader = SceneLeader(scene)) FindInteractTarget(leader);
      };
      tick.steps[kTickCheckEventAreas] = [](GameScene* scene, float) {
        if (CCharMgr* leader = SceneLeader(scene)) CheckEventAreas(leader, false, false, nullptr, 0);
      };
      // The update hands the item over as the step's value.
      tick.steps[kTickItemObtainEvent] = [](GameScene* scene, float item) {
        ItemObtainEvent(scene, static_cast<int32_t>(item), SceneLeader(scene));
      };
      // The walking achievements check while the leader is steered. The field tick runs before
      // this tick's action step: it reads the input the leader's last step took.
      GetFieldControlHooks().moveInput = [](float* x, float* y) {
        if (const CCharMgr* leader = SceneLeader(CurrentScene())) {
          *x = leader->m_prevMoveInput.x;
          *y = leader->m_prevMoveInput.y;
        }
      };
      // The music's enemy and villager mood factors: the recount leaves the engaged monsters'
      // state count and the villagers near the leader in the scene's count words.
      GetSceneServiceHooks().countChrs = [](GameScene* scene, int32_t* enemies, int32_t* npcs) {
        CountChrsOfKind(scene, 0);
        if (const int32_t* words = SceneCountWords(scene)) {
          *enemies = words[0];
          *npcs = words[1];
        }
      };
      break;
    }
    case WireStep::kCharacters: {
      CharaBindContext(objects.game);
      // Characters' hurtboxes and body volumes: without the pool no hit or body contact finds them.
      CharaOpenCollisionPool();
      CharaInstall();
      // Effects spawn for characters and scripts, and find their data sets, through the game.
      EffectSpawnInstall();
      // The environment effects follow the controlled character.
      GetEnvEfxHooks().controlled = [](GameScene* scene, Vec4* at, float* yaw) {
        CArrangeBase* c = scene->camera.controlled ? ArrangeOf(scene->camera.controlled) : nullptr;
        if (!c) return false;
        *at = *c->GetPos();
        *yaw = c->GetYaw();
        return true;
      };
      // A pad vibration with a radius fades with its distance from the party leader.
      GetGameArea().vibrationHooks.leaderPosition = [](float* xyz) {
        CCharMgr* leader = SceneLeader(CurrentScene());
        if (!leader) return false;
        const Vec4* at = leader->GetPos();
        xyz[0] = at->x;
        xyz[1] = at->y;
        xyz[2] = at->z;
        return true;
      };
      // A motion name's id in the character's own motion set: the death, swoon and monster steps
      // ask which motion plays through it.
      GetCharaArea().statusHooks.motionId = [](CCharMgr* c, const char* name) {
        const ObjectSetTable* table = c && name ? CharObjectSets(c) : nullptr;
        return table ? ObjectSetFindMotion(table, c->m_objSetIndex, name) : -1;
      };
      // The items whose effect list names the auto-revive kind go when they revive the party.
      GetCharaArea().statusHooks.itemRevives = [](int32_t item) { return ItemListsEffect(CurrentScene(), item, 50); };
      // The party's voice lines for what happens to a character.
      GetCharaArea().statusHooks.voice = PartyVoicePlay;
      // The activity test's screen box: a position through the scene camera (x and y in -1..1, z
      // the depth); a point behind the eye is not on screen.
      GetCharaArea().updateHooks.project = [](GameScene* scene, const Vec4* position, Vec4* out) {
        if (!scene) return false;
        return ProjectThroughSceneCamera(scene, *position, out);
      };
      // A hovering monster with no ground below it has left the map.
      GetCharaArea().updateHooks.groundBelow = [](CCharMgr* c, const Vec4* from) {
        const Vec4 down{0.0f, 0.0f, -10000.0f, 0.0f};
        Vec4 hit{};
        return MapRayTest(CurrentScene(), c, from, &down, &hit, nullptr, MoveCollisionMask(c), nullptr) != 0;
      };
      // The controlled character's footsteps always sound (others wait out each other's).
      GetCharaArea().motion.present.controlled = []() -> CCharMgr* {
        GameScene* scene = CurrentScene();
        return scene && scene->camera.controlled ? AsCharMgr(ArrangeOf(scene->camera.controlled)) : nullptr;
      };
      // With the scene's EX-cost switch on, an empty EX gauge refuses the EX key.
      GetCharaArea().motion.exGaugeEmpty = [](CCharMgr*) {
        const GameContext* game = GetCharaArea().game;
        const GameScene* scene = game ? game->scene : nullptr;
        return scene && scene->exCostSwitch && game->tensionGaugeValue() <= 0;
      };
      // A party character's scripts read and write its member record through the party codes.
      GetCharaArea().workHooks.partyWorkGet = PartyWorkGet;
      GetCharaArea().workHooks.partyWorkSet = PartyWorkSet;
      // A culled party character still poses while its party slot's state word is set.
      GetCharaArea().updateHooks.partyShown = [](CCharMgr* c) {
        GameScene* scene = CurrentScene();
        const int32_t slot = PartySlotOfChr(scene, c);
        return slot >= 0 && PartySlotState(scene ? scene->context : nullptr, slot) != 0;
      };
      // A party member whose record forbids effects starts none from its motions.
      GetCharaArea().motion.present.noEffects = [](CCharMgr* c) { return MemberForbidsEffects(CurrentScene(), c); };
      // The vibration-off option stops the motions' pad vibrations.
      GetCharaArea().motion.present.vibrationOff = [] {
        const GameContext* game = GetCharaArea().game;
        return game && game->gameOptions[kOptionVibration] != 0;
      };
      // A motion start with reset shows the skip nodes its motions hid and empties the hide slots.
      GetCharaArea().motion.clearNodeHideFlags = [](CCharMgr* c) { ClearNodeHideFlags(&c->m_nodeLists.skip); };
      // A placed character of a party member's row copies the member's loaded tree.
      GetCharaArea().modelHooks.partyModelFor = PartyModelFor;
      // A held party keeps its four active members out of the fight's change conditions.
      GetCharaArea().motion.isActivePartyMember = [](CCharMgr* c) {
        GameScene* scene = CurrentScene();
        for (int32_t i = 0; scene && i < kPartyOrderSlots; ++i)
          if (ScenePartyMember(scene, i) == c) return true;
        return false;
      };
      break;
    }
    case WireStep::kMenus: {
      // A slide-in notice's line is also a system message of the scene's log (its second tab).
      GetNoticeHooks().messageLog = [](const char* text, int32_t length, int32_t kind, float height) {
        GameScene* scene = CurrentScene();
        if (!scene || !text || length < 0) return;
        BacklogSetSuppress(&scene->messageLog, scene->context && scene->context->gameFlags[761] != 0);
        AddBacklogNotice(&scene->messageLog, text, length, kind, height);
      };
      break;
    }
    case WireStep::kFrontEnd: {
      DialogServices& dialogs = GetDialogServices();
      // A speaker is shown by its display text, the name its placement gave it.
      dialogs.speakerName = [](void* speaker) -> const char* {
        auto* placed = dynamic_cast<CArrangeBase*>(static_cast<SceneObject*>(speaker));
        return placed ? placed->m_text : nullptr;
      };
      // A talk window or balloon stands over its speaker: its position (which 0), or its head, raised
      // by 0.3 (which 1) or not (2), on the 1920 x 1080 screen.
      dialogs.projectSpeaker = [](void* speaker, int32_t which, float* x, float* y, bool* behind) {
        auto* chr = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(speaker));
        GameScene* scene = CurrentScene();
        if (!chr || !scene) return false;
        Vec4 at = *chr->GetPos();
        if (which != 0 && chr->m_headNode) {
          MatrixGetTranslation(&chr->m_headNode->m_worldmatrix, &at);
          if (which == 1) at.z += 0.3f;
        }
        const ScreenRect screen{0.0f, 0.0f, 1920.0f, 1080.0f};
        const Vec4 point{at.x, at.y, at.z, 1.0f};
        Vec4 out{};
        WorldToScreen(&out, &point, &screen, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
        *x = out.x;
        *y = out.y;
        *behind = !(out.w > 0.0f);
        return true;
      };
      // A talk's event-animation codes play the speaker's object-set row entries: the body's
      // motion on its main pair of slots, and four motions on the slots after the pair.
      dialogs.speakerObjectSet = [](void* speaker) {
        const auto* chr = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(speaker));
        return chr ? chr->m_objSetIndex : -1;
      };
      dialogs.eventAnimations = [](int32_t objectSet, int32_t* count) -> const int32_t* {
        GameContext* game = GetCharaArea().game;
        const ObjectSetRow* row = game ? ObjectSetRowAt(game->objectSets.get(), objectSet) : nullptr;
        if (!row || !row->evAni || row->evAniCount <= 0) return nullptr;
        static_assert(sizeof(SEvAniSet) == 6 * sizeof(int32_t));
        *count = row->evAniCount;
        return &row->evAni[0].id;
      };
      dialogs.startBodyMotion = [](void* speaker, int32_t motion) {
        if (auto* chr = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(speaker))) chr->SetMainMotion(motion, -1, 1);
      };
      dialogs.startSlotMotion = [](void* speaker, int32_t slot, int32_t motion) {
        auto* chr = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(speaker));
        if (chr && slot >= 0 && slot + 2 < kAnimSlotCount) chr->SetSlotMotion(&chr->m_anim[slot + 2], 1, motion, -1, 1);
      };
      break;
    }
    case WireStep::kAreaChange: {
      GameArea& game = GetGameArea();
      // Deferred deletes of placed objects (a dead character's release, among others): the
      // virtual destructor detaches it and gives its block back to the object pool. Kind 25 is the
      // group objects' own (InstallGroupObjects): what it queues is no placed object.
      for (int32_t kind : {10, 51})
        game.requestHooks.kinds[kind] = [](GameScene*, void* object) { delete static_cast<CArrangeBase*>(object); };
      break;
    }
    case WireStep::kFieldParty: {
      // The coins the characters drop.
      GetCharaArea().bindHooks.dropMoneyCoins = [](int32_t amount, int32_t target, int32_t, const Vec4* at,
                                                   float speed) {
        if (at) DropMoneyCoins(amount, target, *at, speed);
      };
      break;
    }
    default:
      break;
  }
}

// The slots of the characters's records that the running game leaves unset. The comment over a
// group says why: the work it waits for is not built ("Waits for"), or the slot is a test seam
// whose null has a working answer. Each line goes when its slot is wired or removed; the wiring
// test fails on an unset slot listed nowhere and on a listed slot that is set or gone.
const char* const kCharaSlotsNotWiredYet[] = {
    // Waits for the field's exits, camera boxes and escorts as the interaction step reads them.
    "CharAiHooks.areaCamera",
    "CharAiHooks.cameraBoxActive",
    "CharAiHooks.cameraBoxKind",
    "CharAiHooks.cameraBoxName",
    "CharAiHooks.cameraBoxes",
    "CharAiHooks.clearEscort",
    "CharAiHooks.defaultCamera",
    "CharAiHooks.escortChr",
    "CharAiHooks.exitDestination",
    "CharAiHooks.exitTable",
    "CharAiHooks.hookObjectUsable",
    "CharAiHooks.iconAttachPair",
    "CharAiHooks.isClimbing",
    "CharAiHooks.isHookObject",
    "CharAiHooks.objectTypeNotice",
    // Waits for the party's layered equipment and costume slots; the part node is a test seam (null: a
    // fresh node).
    "CharBindHooks.memberEquip",
    "CharBindHooks.newPartNode",
    // Waits for the records that point at a character and are not built: the two-character pair records,
    // the follower records, the trail records, the ambient light slots a character takes, the scene's two
    // return pointers and instanced objects bound to a character.
    "CharDetachHooks.clearLightSlot",
    "CharDetachHooks.followers",
    "CharDetachHooks.instanced",
    "CharDetachHooks.lightSlotUsed",
    "CharDetachHooks.pairRecords",
    "CharDetachHooks.sceneReturns",
    "CharDetachHooks.trails",
    // Waits for party equipment models and afterimages; the tree draw is a test seam (null:
    // CNode::Draw).
    "CharModelHooks.drawAfterimages",
    "CharModelHooks.drawTree",
    "CharModelHooks.loadEquipModel",
    // Waits for the fights' retiming: the level tables' status moves the wave-defence battles.
    "CharModelHooks.setChrLevel",
    // Waits for the classes' own search answers (participants, breakables, action flags) and the event
    // areas' block test.
    "CharSearchHooks.actionFlags",
    "CharSearchHooks.areaBlockTest",
    "CharSearchHooks.isBattleParticipant",
    "CharSearchHooks.isBreakableTarget",
    // Waits for the condition effects' node names and the party member record words (HP-up, charges,
    // costs, auto-revive, condition values).
    "CharStatusHooks.memberWord",
    "CharStatusHooks.spawnEffect",
    // The scene keeps no culling centre of its own (null: the leader); the map cell waits for its
    // readers (the minimap's explored test of a character).
    "CharUpdateHooks.cullingCentre",
    "CharUpdateHooks.mapFloor",
    // Waits for the scene's camera input record, its current party slot, lock-on mode and movement-speed
    // scale.
    "CharWorkHooks.cameraInput",
    "CharWorkHooks.currentSlotMember",
    "CharWorkHooks.lockOnMode",
    "CharWorkHooks.moveSpeedScale",
    // Waits for the frame drawing's occlusion queries and the SI objects' collision.
    "CharaArea.queryBoxDraw",
    "CharaArea.siObjectCollision",
    // Waits for the leader's counter bonus, counter effects and pose snapshots.
    "EffectHitHooks.counterBonusLevel",
    "EffectHitHooks.counterEffect",
    "EffectHitHooks.poseSnapshot",
    // Waits for the party attack state.
    "EffectSpawnHooks.leaderState",
    "EffectSpawnHooks.partyAttackState",
    // Waits for the party member records' hit bonuses, the model nodes' special ids and the effect
    // resources' timed events and parameters (the effect system answers only kind-9 events).
    "HitHooks.memberRecord",
    "HitHooks.nodeSpecialId",
    "HitHooks.resourceEvent",
    "HitHooks.resourceParam",
    // Waits for the player's effect suppression, the scene's sound-hold byte and the monsters'
    // behaviour-mode byte.
    "MotionPresentHooks.behaviourMode",
    "MotionPresentHooks.effectsSuppressed",
    "MotionPresentHooks.soundHeld",
    // Test seams (null: the action and pad bindings, the character's own change check, the scene's
    // leader); the boss stop's scene state word waits for the fights' retiming.
    "MotionRuntime.actionInput",
    "MotionRuntime.actionPressed",
    "MotionRuntime.bossSceneState",
    "MotionRuntime.checkSlotChanges",
    "MotionRuntime.isLeader",
    "MotionRuntime.padActionInput",
};
const int32_t kCharaSlotsNotWiredYetCount =
    static_cast<int32_t>(sizeof kCharaSlotsNotWiredYet / sizeof kCharaSlotsNotWiredYet[0]);
