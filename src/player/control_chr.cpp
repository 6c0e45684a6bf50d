#include "player/control_chr.h"

#include "chara/char_mgr.h"
#include "game/event_participants.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"

namespace {

constexpr int32_t kCameraKeepFollow = 5;
constexpr uint32_t kFlagsPartyStaysPut = 0x1000000u;
constexpr float kOutOfPlayX = -100000.0f;

ObjectChannel* Objects(GameScene* scene) {
  return scene && scene->context ? scene->context->objects.get() : nullptr;
}

CCharMgr* SlotChr(ObjectChannel* objects, int32_t member) {
  if (member < 0 || member >= kPartySlotCount) return nullptr;
  return ChrOf(objects->partySlots[member].character);
}

bool InPartyOrder(const GameScene* scene, int32_t member) {
  for (int32_t m : scene->save.partyOrder.member)
    if (m == member) return true;
  return false;
}

// The follower takes the controlled character's place and heading.
void TakePlace(CCharMgr* to, CCharMgr* from) {
  to->SetPosV(from->GetPos());
  to->m_yaw = from->m_yaw;
  to->m_yawTarget = from->m_yawTarget;
  to->m_yawGoal = from->m_yawGoal;
  to->m_onGround = from->m_onGround;
}

}  // namespace

void TakeControlOf(GameScene* scene, CCharMgr* c) {
  ObjectChannel* objects = Objects(scene);
  if (!objects || !c) return;
  objects->leader = c;
  c->m_unseenTime = 10.0f;
  c->m_speedMul = c->m_speedMulDefault;
  c->Update(0, 1, 0);
  c->StepMatrix(1);
  SceneCamera& camera = scene->sceneCamera;
  if (camera.eventMode != kCameraKeepFollow) {
    camera.followedChr = c;
    camera.followedPoint = c->GetPos();
  }
  // A camera that followed someone else starts again from its usual distance.
  if (camera.play.followed != c) camera.play.distance = 10.0f;
  camera.play.followed = c;
}

void SyncLeaderChr(GameScene* scene) {
  ObjectChannel* objects = Objects(scene);
  if (!objects || scene->participants.fixedControlIndex < 0) return;
  if (CCharMgr* first = SlotChr(objects, scene->save.partyOrder.member[0]); first && first != objects->leader)
    TakeControlOf(scene, first);
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    CCharMgr* c = SlotChr(objects, m);
    if (!c) continue;
    scene->save.members[m].fixedHidden = 0;
    scene->participants.notControlled[m] = 0;
    if (!InPartyOrder(scene, m)) c->SetPos(kOutOfPlayX, 0.0f, 0.0f);
  }
  scene->participants.fixedControlIndex = -1;
}

void ApplyControlChr(GameScene* scene) {
  ObjectChannel* objects = Objects(scene);
  if (!objects) return;
  const int32_t fixed = scene->participants.fixedControlIndex;
  if (fixed < 0 || fixed >= kPartySlotCount) {
    CCharMgr* first = SlotChr(objects, scene->save.partyOrder.member[0]);
    if (first && first != objects->leader) TakeControlOf(scene, first);
    return;
  }
  CCharMgr* controlled = ChrOf(objects->leader);
  CCharMgr* f = SlotChr(objects, fixed);
  if (controlled && f && f != controlled) {
    TakePlace(f, controlled);
    TakeControlOf(scene, f);
    controlled = f;
  }
  if (!controlled || (scene->context->sceneState.load() & kFlagsPartyStaysPut)) return;
  for (int32_t m : scene->save.partyOrder.member) {
    CCharMgr* c = SlotChr(objects, m);
    if (c && c != controlled) TakePlace(c, controlled);
  }
}

void ControlChrInstall() {
  GetSceneHooks().services[kSvcSyncLeaderChr] = SyncLeaderChr;
  GetSceneTickHooks().steps[kFrameApplyControlChr] = [](GameScene* scene, float) { ApplyControlChr(scene); };
}
