// The family C boss base: the per-frame copies of the leader's and target's positions, the turn
// in place and the step direction probes.
#include "monster/boss_c.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "monster/monster_internal.h"

namespace boss_c {
namespace {

constexpr float kPi = 3.141593f;
constexpr float kYawLimit = 3.141594f;
constexpr float kNothingHit = 3.4028235e38f;
constexpr int32_t kWaitActionCode = 134;
constexpr uint32_t kStepProbeMask = 3;

// A character's position copied under its lock. The lock is not re-entrant: the caller must
// not hold it already.
Vec4 LockedPosition(CCharMgr* c) {
  ArrangeLockGuard hold(c);
  return *c->GetPos();
}

}  // namespace
}  // namespace boss_c


void MakeBossMotionEntry(BossMotionEntry* entry, CMonster* owner, const char* motionName, int32_t actionCode) {
  if (!entry) return;
  const auto motionId = GetCharaArea().statusHooks.motionId;
  const int32_t id = owner && motionId ? motionId(owner, motionName) : -1;
  *entry = BossMotionEntry{owner, id >= 0 ? id : -1, actionCode};
}

int32_t BossCDifficulty() { return ZDifficulty(); }

CBossSAI_C::CBossSAI_C() {
  ResetMonsterAI(this);
  m_isAreaBoss = 0;
  m_leaderPos = Vec4{};
  m_targetPos = Vec4{};
}

int32_t CBossSAI_C::Behave() { return ZBossBehave(this, m_isAreaBoss); }

int32_t CBossSAI_C::Die() { return ZBossDie(this); }

void CBossSAI_C::ResetBossState() {
  if (m_isAreaBoss) ZRegisterBoss(this);
  MakeBossMotionEntry(&m_waitEntry, this, "ANI_WAIT", boss_c::kWaitActionCode);
  m_scale = 1.0f;
  m_scaleZ = 1.0f;
  m_difficulty = BossCDifficulty();
  m_planCursor = 0;
  m_stateEntered = 0;
  m_lastMotion = -1;
  m_lastTotalTime = m_age;
  m_mon.waitTime = 0.0f;
}

int32_t CBossSAI_C::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) StepBossState();
  return CMonster::Update(a, jobArg, forced);
}

void CBossSAI_C::StepBossState() {
  m_difficulty = BossCDifficulty();
  m_elapsed = std::max(m_age - m_lastTotalTime, 0.0f);
  m_lastTotalTime = m_age;
  const int32_t motion = GetMainMotionIndex(this, -1);
  if (motion != m_lastMotion) {
    OnMotionChanged(motion, m_lastMotion);
    m_lastMotion = motion;
  }
  // One other character's lock at a time, and never the boss's own: its step job does not
  // hold it here, and the copies of its own position need none.
  CCharMgr* leader = monster_shared::Leader();
  if (leader == this) m_leaderPos = m_pos;
  else if (leader) m_leaderPos = boss_c::LockedPosition(leader);
  CCharMgr* target = m_target;
  if (target == leader) m_targetPos = m_leaderPos;
  else if (target == this) m_targetPos = m_pos;
  else if (target) m_targetPos = boss_c::LockedPosition(target);
}

int32_t CBossSAI_C::GetHeadAimMode() { return WorkInt(this, 47); }

void CBossSAI_C::TurnToTarget(float frames) {
  if (m_refDist2 == 0.0f) return;
  const float yaw = std::min(std::max(SafeAtan2(-m_toRef.x, -m_toRef.y), -boss_c::kYawLimit), boss_c::kYawLimit);
  m_action = 9;
  m_aiTimer = frames;
  m_lookTimer = frames;
  m_lookKind = 0;
  m_actionYaw = yaw;
  if (std::fabs(yaw - m_yaw) < 0.001f && GetMainMotionIndex(this, -1) != m_waitEntry.motionId)
    RequestMainMotion(m_waitEntry.motionId, -1, 1);
}

int32_t CBossSAI_C::ChooseStepDirection(float backLength) {
  struct Candidate {
    int32_t code;
    float x, y;  // probe in the boss's frame
    float length;
    float free;
  };
  const Candidate none{0, 0.0f, 0.0f, 0.0f, 0.0f};
  const Candidate back{1, 0.0f, -backLength, backLength, 0.0f};
  const Candidate left{2, -10.0f, 0.0f, 10.0f, 0.0f};
  const Candidate right{3, 10.0f, 0.0f, 10.0f, 0.0f};
  Candidate c[4];
  int32_t excluded = 0;
  const float b = m_refBearing;
  if (std::fabs(b) < boss_c::kPi / 4.0f) {
    c[0] = back, c[1] = left, c[2] = right, c[3] = none;
  } else if (b >= boss_c::kPi / 4.0f) {
    c[0] = left, c[1] = back, c[2] = none, c[3] = right;
    excluded = 3;
  } else {
    c[0] = right, c[1] = back, c[2] = none, c[3] = left;
    excluded = 2;
  }
  const float theta = boss_c::kPi - Facing(this);
  const float s = std::sin(theta), co = std::cos(theta);
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + m_footHeight, 0.0f};  // raised by the aim height
  GameScene* scene = CurrentScene();
  for (Candidate& k : c) {
    if (!(k.length > 0.0f)) {
      k.free = 0.0f;
      continue;
    }
    const Vec4 move{k.x * co - s * k.y, k.x * s + co * k.y, 0.0f, 0.0f};
    Vec4 hit{};
    if (MapRayTest(scene, this, &start, &move, &hit, nullptr, boss_c::kStepProbeMask, nullptr) != 0) {
      const float dx = hit.x - start.x, dy = hit.y - start.y;
      k.free = dx * dx + dy * dy;
    } else {
      k.free = boss_c::kNothingHit;
    }
  }
  // Three bubble passes; only a strictly larger later value moves up, so ties keep their order.
  for (int32_t pass = 0; pass < 3; ++pass)
    for (int32_t i = 0; i < 3; ++i)
      if (c[i + 1].free > c[i].free) std::swap(c[i], c[i + 1]);
  const float needed = 2.0f * m_radius;
  for (const Candidate& k : c)
    if (k.code != excluded && k.free >= needed) return k.code;
  return c[0].free > 0.0f ? c[0].code : 1;
}
