// The leader switch: the party list turned to the next, previous or a named member, the member
// states, the controlled character, the camera and the followers; and the hand-over of the
// controlled role between two character objects, which also exchanges their places.
#include <algorithm>
#include <cstring>
#include <utility>

#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/map_rules.h"
#include "game/scene_services.h"
#include "model/node.h"
#include "party/party_area.h"
#include "player/party_roster.h"
#include "player/party_roster_internal.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/object_set.h"

using namespace roster;

namespace {

constexpr int32_t kSwitchSound = 1053;
constexpr uint32_t kQuietSwitchBit = 0x1u;
constexpr int32_t kHeldStatusKind = 2;
constexpr int32_t kHeldLevel = 3;
constexpr int32_t kVoiceLeaderChange = 3;

// Free play for the switch's sound and voice: no scene event runs.
bool EventFree(GameScene* scene) { return Channel(scene).main.scriptId < 0; }

bool Held(CCharMgr* c) { return StatusValueToLevel(kHeldStatusKind, c->m_conditions.condTime[kHeldStatusKind]) >= kHeldLevel; }

// Members with characters of kind 1, both up: their formation-slot blocks are exchanged.
void SwapSlotsOfPair(GameScene* scene, int32_t i, int32_t j) {
  CCharMgr* a = Chr(scene, Order(scene)[i]);
  CCharMgr* b = Chr(scene, Order(scene)[j]);
  if (!a || !b || a->m_kind != 1 || b->m_kind != 1 || !IsUp(a) || !IsUp(b)) return;
  if (CPlayer* pa = Player(a), *pb = Player(b); pa && pb) ExchangeFormationSlots(pa, pb);
}

void BecomeLeader(GameScene* scene, int32_t m) {
  CCharMgr* c = Chr(scene, m);
  if (CPlayer* p = Player(c))
    p->TakeControl(0);
  else
    SetControlled(scene, c);
}

// The special actions of every member character but one end: special motions back to the wait,
// timers and flags cleared, the input record emptied.
void CancelSpecialActions(GameScene* scene, CCharMgr* spared) {
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    CPlayer* p = Player(Chr(scene, m));
    if (!p || p == spared) continue;
    p->ResetActionState();
    p->StickMove[0] = p->StickMove[1] = 0.0f;
    p->AttackRequest = p->StepRequest = 0;
  }
}

// The control state that belongs to the controlled role.
void ExchangeControlState(CPlayer* a, CPlayer* b) {
  std::swap(a->StickMove, b->StickMove);
  std::swap(a->StickHeld, b->StickHeld);
  std::swap(a->StickHoldStrength, b->StickHoldStrength);
  std::swap(a->AttackRequest, b->AttackRequest);
  std::swap(a->StepRequest, b->StepRequest);
  std::swap(a->FlashGuardTime, b->FlashGuardTime);
  std::swap(a->FlashTimer, b->FlashTimer);
  std::swap(a->GuardFinishTime, b->GuardFinishTime);
  std::swap(a->StepChainCount, b->StepChainCount);
  std::swap(a->StepRecoverTime, b->StepRecoverTime);
  std::swap(a->Strafing, b->Strafing);
  std::swap(a->StrafeFacing, b->StrafeFacing);
  std::swap(a->JumpCount, b->JumpCount);
}

// Position, facing and movement, exchanged whole for a hand-over in place.
void ExchangeTransform(CCharMgr* a, CCharMgr* b) {
  std::swap(a->m_pos, b->m_pos);
  std::swap(a->m_prevPos, b->m_prevPos);
  std::swap(a->m_world, b->m_world);
  std::swap(a->m_modelMatrix, b->m_modelMatrix);
  std::swap(a->m_rotMatrix, b->m_rotMatrix);
  std::swap(a->m_moveInput, b->m_moveInput);
  std::swap(a->m_velocity, b->m_velocity);
  std::swap(a->m_yaw, b->m_yaw);
  std::swap(a->m_yawTarget, b->m_yawTarget);
  std::swap(a->m_yawGoal, b->m_yawGoal);
  std::swap(a->m_vSpeed, b->m_vSpeed);
  std::swap(a->m_onGround, b->m_onGround);
}

const char* MainMotionName(CCharMgr* c) {
  const ObjectSetRow* row = CharObjectSetRow(c);
  const int32_t m = c->m_anim[0].currentMotion;
  return row && m >= 0 && m < row->animationCount ? row->animations[m].name : "";
}

}  // namespace

void ExchangeFormationSlots(CPlayer* a, CPlayer* b) {
  std::swap(a->Formation, b->Formation);
  if (a->Formation.owner) a->Formation.owner->slot = &a->Formation;
  if (b->Formation.owner) b->Formation.owner->slot = &b->Formation;
}

int32_t SwitchLeader(GameScene* scene, int32_t target, int32_t ignoreDown, int32_t quiet) {
  if (!Context(scene)) return 0;
  if (scene->context->sceneState.load() & kQuietSwitchBit) quiet = 1;
  int32_t* order = Order(scene);
  const int32_t O[3] = {order[0], order[1], order[2]};
  const int32_t h = O[0];
  const int32_t s = Flag(scene, kFlagJoinHidden) ? 6 : 1;
  int32_t f = -1;
  bool explicitTarget = target >= 0;
  bool previous = target <= kSwitchPrevious;
  CCharMgr* spared = nullptr;
  if (target == kSwitchNext) {
    for (int32_t k = 1; k <= 2; ++k) {
      if (order[k] < 0 || (!ignoreDown && !IsUp(Chr(scene, order[k])))) break;
      order[k - 1] = order[k];
      order[k] = -1;
      f = k;
    }
    if (f < 0) {
      previous = true;
      ignoreDown = 0;
      quiet = scene->context->sceneState.load() & kQuietSwitchBit ? 1 : 0;
    } else {
      order[f] = h;
    }
  }
  int32_t leader = -1;
  if (previous) {
    int32_t n = 0;
    while (n < 3 && order[n] >= 0 && IsUp(Chr(scene, order[n]))) ++n;
    if (n == 0) return 0;
    const int32_t m = order[n - 1];
    if (n == 1) {
      order[0] = m;
      SetControlled(scene, Chr(scene, m));
      return 0;
    }
    for (int32_t k = n - 2; k >= 0; --k) order[k + 1] = order[k];
    order[0] = m;
    f = 1;
    leader = m;
    const int32_t before = ValidMember(m) ? State(scene, m) : 0;
    if (ValidMember(order[1])) State(scene, order[1]) = s;
    if (ValidMember(m)) State(scene, m) = 2;
    if (before == 6) SyncVariantPair(scene, order[1], m);
    spared = Chr(scene, m);
  } else if (explicitTarget) {
    int32_t k = 0;
    while (k < 3 && order[k] != target) ++k;
    if (k == 3) return 0;
    if (k == 0) {
      SetControlled(scene, Chr(scene, target));
      return 0;
    }
    std::swap(order[0], order[k]);
    f = k;
  }
  if (!previous) {
    leader = order[0];
    const int32_t before = ValidMember(leader) ? State(scene, leader) : 0;
    if (ValidMember(h)) State(scene, h) = s;
    if (ValidMember(leader)) State(scene, leader) = 2;
    if (before == 6) SyncVariantPair(scene, h, leader);
    spared = Chr(scene, h);
  }
  BecomeLeader(scene, leader);
  CCharMgr* newLeader = Chr(scene, leader);

  // The camera turned to the new leader as it took control.
  SwapSlotsOfPair(scene, 0, f);
  if (!explicitTarget) SwapSlotsOfPair(scene, f, f == 1 ? 2 : 1);

  if (leader != h && EventFree(scene) && !quiet) PlaySE3D(kSwitchSound, 100);
  PointFollowersAt(scene, newLeader);

  // The list turns back from its order at entry, so that the members keep their sequence.
  for (int32_t k = 0; k < 3; ++k) {
    if (O[k] != leader) continue;
    order[0] = O[k];
    order[1] = O[(k + 1) % 3];
    order[2] = O[(k + 2) % 3];
    break;
  }
  if (order[0] < 0) std::swap(order[0], order[1]);
  if (order[1] < 0) std::swap(order[1], order[2]);

  CancelSpecialActions(scene, spared);
  return 1;
}

void TransferControlChr(GameScene* scene, CCharMgr* from, CCharMgr* to, int32_t noEffect, int32_t quiet,
                        int32_t menuSwap, int32_t inPlace, int32_t force) {
  if (!Context(scene) || !from || !to || from == to) return;
  const Vec4 fromHeight = from->m_cameraHeight;
  const float fromPrevZ = from->m_followPrevZ;
  const Vec4 toPos = *to->GetPos();
  const float fromYaw = from->m_yaw, toYaw = to->m_yaw;
  const float fromVSpeed = from->m_vSpeed, toVSpeed = to->m_vSpeed;
  const uint32_t fromFlags = from->m_flags.Load(), toFlags = to->m_flags.Load();
  const bool fromHeld = Held(from), toHeld = Held(to);
  const bool fromUp = IsUp(from), toUp = IsUp(to);

  if (((!toHeld || inPlace) && toUp) || (force && !toUp)) {
    to->SetPosV(from->GetPos());
    to->m_prevPos = *to->GetPos();
    CharIconReleaseByOwner(&scene->charIcons, to);
    EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, to, false);
  }

  CPlayer* fp = Player(from);
  CPlayer* tp = Player(to);
  if (fp && tp) {
    ExchangeControlState(fp, tp);
    if (fp->PartyRecord && tp->PartyRecord) tp->PartyRecord->scriptWord = fp->PartyRecord->scriptWord;
    if (!inPlace) std::swap(fp->FollowTarget, tp->FollowTarget);
  }
  scene->boostActive = 0;
  to->m_onGround = from->m_onGround;

  if (menuSwap) {
    from->ClearMovement(1);
    to->ClearMovement(1);
    from->m_yaw = to->m_yaw = fromYaw;
    if (fromUp && !fromHeld) {
      from->m_vSpeed = toVSpeed;
      from->m_flags.Store(toFlags);
    }
    if (toUp && !toHeld) {
      to->m_vSpeed = fromVSpeed;
      to->m_flags.Store(fromFlags);
    }
  } else {
    if (inPlace) {
      ExchangeTransform(from, to);
      if (!toHeld) {
        const char* playing = MainMotionName(from);
        const bool keep = std::strstr(playing, "ANI_JUMP") || std::strstr(playing, "ANI_TALENT");
        to->SetMainMotionByName(keep ? playing : "ANI_WAIT", -1, 0);
        ClearNodeHideFlags(&to->m_nodeLists.skip);
        to->AdvanceSlotMotion(0.0f, 0.0f, -1);
        UpdateGroundState(to, true);
        UpdateFollowHeight(to, 1);
        to->AdvanceSlotMotion(0.0f, 0.0f, -1);
        to->StepMatrix(1);
      }
    } else {
      to->ClearMovement(1);
    }
    if (force || ((((!fromHeld && from->m_stunTime <= 0.0f) || inPlace) && fromUp))) {
      CharIconReleaseByOwner(&scene->charIcons, from);
      from->SetPosV(&toPos);
      from->m_prevPos = *from->GetPos();
      from->ClearMovement(1);
      from->m_yaw = from->m_yawGoal = toYaw;
      EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, from, false);
      from->m_flags.Store(toFlags);
      from->m_vSpeed = toVSpeed;
      UpdateGroundState(from, true);
      UpdateFollowHeight(from, 1);
      from->StepMatrix(1);
      to->m_yaw = to->m_yawGoal = fromYaw;
      to->m_vSpeed = fromVSpeed;
      to->m_flags.Store(fromFlags);
    }
    if (!noEffect && !quiet) {
      const auto effect = static_cast<uint32_t>(GetBalanceValue(BalanceRowId::SYSEFX_CHRCHANGE, 0));
      CPyrelManager* manager = GetEffectArea().manager;
      EffectBridge::StopEffectId(manager, -1, ResolveEffectSet("SYSTEM", static_cast<int32_t>(effect), to), effect,
                                 false, nullptr);
      SpawnEffectAt(0, ResolveEffectSet("SYSTEM", static_cast<int32_t>(effect), to), static_cast<int32_t>(effect),
                    to->GetPos(), nullptr, nullptr, nullptr, to, nullptr, nullptr, to, nullptr, to, 1.0f, 1.0f);
    }
    UpdateGroundState(to, true);
    UpdateFollowHeight(to, 1);
    if (inPlace) {
      to->m_cameraHeight = fromHeight;
      to->m_followPrevZ = fromPrevZ;
    } else {
      to->StepMatrix(1);
    }
  }

  if (from->m_model) CNode::ResetCollision(from->m_model);
  if (to->m_model) CNode::ResetCollision(to->m_model);
  if (!quiet && EventFree(scene) && !inPlace) {
    const PartyServiceHooks& services = GetPartyArea().partyHooks.services;
    if (services.playSceneVoice) services.playSceneVoice(scene->context, to->m_typeId, kVoiceLeaderChange);
  }
  if (IsBossBattleActive(scene, 0xFF)) from->m_battleMode = to->m_battleMode = 1;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (c && (c->m_kind & 4) && c->m_target == from) c->m_target = to;
  }
}
