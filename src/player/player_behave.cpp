#include <algorithm>
#include <cmath>

#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "player/player_internal.h"

using namespace player;

namespace {

// This character's party slot and its state word; -1 when no slot qualifies.
int32_t FindPartySlot(CPlayer* p, int32_t* state) {
  GameContext* game = GetCharaArea().game;
  if (!game) return -1;
  ObjectChannel& o = *game->objects;
  int32_t slot = -1;
  if (p->PartySlot >= 0 && p->PartySlot < kPartySlotCount) {
    if (o.partySlots[p->PartySlot].character != p) return -1;
    slot = p->PartySlot;
  } else {
    for (int32_t i = 0; i < kPartySlotCount && slot < 0; ++i)
      if (o.partySlots[i].character == p) slot = i;
  }
  if (slot < 0) return -1;
  *state = PartySlotState(game, slot);
  return *state == 1 || *state == 3 || *state == 5 ? slot : -1;
}

bool LeaderClimbsOrDives(CPlayer* leader) {
  if (!leader) return false;
  if (leader->Climbing || leader->ClimbingMove) return true;
  const int32_t m = leader->m_anim[0].currentMotion;
  if (m < 0) return false;
  return m == leader->MotionIds()[kMotTalent6End2] || (leader->DiveState == 1 && m == leader->MotionIds()[kMotTalent6Loop]);
}

}  // namespace

int32_t CPlayer::Behave(int32_t arg) {
  PlayerArea& area = GetPlayerArea();
  PlayerSteps& st = area.steps;
  CCharMgr* leader = Leader();

  // The jump count: at least 1 in the air, 0 once standing without a reaction or lift.
  if (!m_onGround) JumpCount = std::max(JumpCount, 1);
  else if (!(m_flags2 & 0xC3u) && !(GetMotionAttrA() & kActNoGravity)) JumpCount = 0;
  if (leader != this) {
    StepChainCount = 2;
    StepRecoverTime = 1.0f;
  }
  // Lock keeping.
  if (m_target && (m_target->m_kind & 0xE) && Hp(m_target) >= 1.0f) {
    AiLockTarget = m_target;
    AiLockTime = std::max(AiLockTime, 300);
  } else if (AiLockTarget) {
    if (Hp(AiLockTarget) < 1.0f || Hp(this) < 2.0f || !IsLockOnTargetChr(AiLockTarget)) AiLockTime = 0;
    if (--AiLockTime <= 0) {
      AiLockTime = 0;
      AiLockTarget = nullptr;
    }
  }
  Reached(this, PlayerStep::AreaVolumeStep);
  if (st.areaVolumeStep) st.areaVolumeStep(this, 1);
  // Sheathing.
  ScriptValue weapon{};
  GetChrWork(&weapon, kChrWorkBattleMode);
  const int32_t out = weapon.isFloat ? static_cast<int32_t>(std::lround(weapon.f)) : weapon.i;
  if (out != 0 && !player::BossBattle() && m_anim[0].currentMotion == m_ani.wait &&
      m_anim[0].elapsed > 90.0f && RestTime >= 90.0f)
    SetMainMotionByName("ANI_DISARM", -1, 1);
  // Pending skill.
  if (AiAction != kAiSkill && PendingSkillId > 0 && !(GetMotionAttrA() & kActNoSkillStart)) {
    if (player::SkillAffordable(this, PendingSkillId)) {
      Reached(this, PlayerStep::UseSkill);
      if (st.useSkill) st.useSkill(this, PendingSkillId);
    }
    PendingSkillId = 0;
    PendingSkillTarget = nullptr;
  }
  UpdateSkillMode(arg);

  int32_t state = 0;
  if (leader == this || FindPartySlot(this, &state) < 0) return 0;

  // Follower step.
  bool flee = false;
  if (state == 3) {
    m_brainByte = 0;
    flee = true;
  }
  if (CCharMgr* target = GetFollowTarget()) {
    const Vec4& t = *target->GetPos();
    m_toRef = Vec4{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
    m_refDistXY2 = m_toRef.x * m_toRef.x + m_toRef.y * m_toRef.y;
    m_refDist2 = m_refDistXY2 + m_toRef.z * m_toRef.z;
    float a = ReduceWholeTurns(std::atan2(m_toRef.x, m_toRef.y) + kPi - m_yaw, kTwoPi);
    while (a >= kPi) a -= kTwoPi;
    while (a < -kPi) a += kTwoPi;
    m_refBearing = a;
  }
  // Blocked follower.
  StuckTest(this, &AiStuckTime, true);
  if (AiStuckTime > 5.0f) {
    AiStuckTime = 0.0f;
    AiTurnFrames = static_cast<uint8_t>(hal::CrtRand() % 10 + 5);
    AiTurnYaw = m_yaw + (RandomUnitFloat() - 0.5f) * kPi;
  }
  if (AiTurnFrames > 0) --AiTurnFrames;
  if (AiEnabled) ++AiFrames;
  Reached(this, PlayerStep::FollowRouteStep);
  if (st.followRouteStep) st.followRouteStep(this);

  // Decisions.
  if (AiAction != kAiCloseFollow && AiAction != kAiSkill) {
    if (!flee) ChooseAttackTarget(0);
    if (state != 5) ClassAiHookA();
    if (!flee) {
      if (AiAction == kAiFight) {
        GameScene* scene = Scene();
        bool active = false;
        for (int32_t i = 0; i < 4; ++i) active = active || ScenePartyMember(scene, i) == this;
        if (active && ContextOption(GetCharaArea().game, 1) == 3) {
          SeekItem();
          if (AiAction != kAiIssue) ClassAiHookB();
        }
      } else {
        SeekItem();
        ClassAiHookB();
      }
    }
  }
  PartyMoveStep(flee);
  Reached(this, PlayerStep::RestingRecovery);
  if (st.restingRecovery) st.restingRecovery(this);
  QueuedMotionRequest(this);

  if (ConditionLevel(this, 1) > 0 && hal::CrtRand() % 10000 < 100) WanderYaw = RandomUnitFloat() * kTwoPi;
  if (m_onGround && m_ani.jump >= 0) {
    if (m_anim[1].currentMotion == m_ani.jump) SetMainMotionByName("ANI_WAIT", 1, 1);
    if (m_anim[0].currentMotion == m_ani.jump) SetMainMotionByName("ANI_WAIT", 0, 1);
  }

  CPlayer* lp = AsCPlayer(leader);
  if (!LeaderClimbsOrDives(lp)) {
    FollowerWaiting = 0;
    return 0;
  }
  FollowerWaiting = 1;
  if (!Alive(this)) return 0;
  if (WarpTimer >= -190.0f && WarpTimer < 0.0f) WarpTimer = -190.001f;
  Reached(this, PlayerStep::UpdateIdle);
  if (st.updateIdle) st.updateIdle(this, 0);
  if (WarpFade <= 0.01f && leader) {
    SetYaw(leader->GetYaw());
    SetMainMotion(m_ani.wait, 0, 1);
    SetMainMotion(m_ani.wait, 1, 1);
    ClearMovement(1);
    const Vec4& at = *leader->GetPos();
    SetPos(at.x, at.y, at.z);
  }
  return 0;
}
