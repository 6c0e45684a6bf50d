// The monster's dead state: rewards when it falls, the corpse, the park after the fade, and
// the resurrection of monsters that come back by themselves; the revive service.
#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_state.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "monster/monster.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace monster_death {
namespace {

using namespace monster_shared;

constexpr float kResurrectStart = 53800.0f;
constexpr float kResurrectBegun = 54000.0f;
constexpr float kResurrectDone = 54020.0f;
constexpr int32_t kSeDefeated = 1629;
constexpr int32_t kDifficultyFlag = 504;

float MaxHp(CCharMgr* c) {
  float hp = GetStatusValue(c, 30) + GetStatusValue(c, 33);
  if (c->m_kind == 1) hp = std::min(hp, kPartyStatusCap);
  return hp;
}

void PlainTint(CMonster* m) {
  m->m_tint = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  m->m_ms.tintBlendDuration = 0.0f;
}

// Drops one item; lowers the drop count when the service did not.
void DropOne(CMonster* m, CCharMgr* attacker) {
  const MonsterServices& s = GetMonsterArea().services;
  const int8_t before = m->m_drops.hitDropsLeft;
  const bool ok = s.dropItem && s.dropItem(m, attacker);
  if (!ok || m->m_drops.hitDropsLeft == before) m->m_drops.hitDropsLeft = static_cast<int8_t>(before - 1);
}

int32_t MoneyAmount(float money) {
  const int32_t g = static_cast<int32_t>(std::lround(money));
  if (g <= 0) return 0;
  const int32_t l = std::max(10, g / 10);
  const int32_t draw = hal::CrtRand() % (2 * l);
  int32_t amount = std::max(2, g * 95 / 100 + draw - l);
  double factor = 1.0;
  if (SceneContext(CurrentScene())) {
    const int32_t bits = CurrentGameFlag(kDifficultyFlag);
    if (bits & 0x4) factor = 1.5;
    else if (bits & 0x2) factor = 0.5;
    else if (bits & 0x1) factor = 0.75;
  }
  amount = static_cast<int32_t>(std::lround(amount * factor));
  return amount;
}

void GiveRewards(CMonster* m) {
  const MonsterServices& s = GetMonsterArea().services;
  m->m_ms.rewardState = 1;
  RollHitDrops(m);
  CCharMgr* attacker = m->m_lastAttacker;
  if (attacker && (attacker->m_kind & 1) && Permille() < 10 * m->m_ms.dropBonusPercent)
    m->m_drops.hitDropsLeft = static_cast<int8_t>(std::min<int32_t>(m->m_drops.hitDropsLeft + 1, 127));
  const bool intercept = InterceptRunning();
  for (int32_t guard = 0; m->m_drops.hitDropsLeft > 0 && guard < 256; ++guard) {
    if (intercept && Permille() >= 500) {
      m->m_drops.hitDropsLeft = static_cast<int8_t>(m->m_drops.hitDropsLeft - 1);
      continue;
    }
    DropOne(m, attacker);
  }
  m->m_corpseTime = 9999.0f;
  if (s.dropRareItem) s.dropRareItem(m, attacker);
  const int32_t amount = MoneyAmount(m->m_ms.moneyValue);
  if (amount > 0 && s.dropMoneyCoins) s.dropMoneyCoins(amount, &m->m_pos);
  if (!IsRegisteredBoss(m)) {
    if (s.playSE3D) s.playSE3D(kSeDefeated, &m->m_pos.x);
    if (s.addMemberExp) s.addMemberExp(m);
  }
  GameContext* context = SceneContext(CurrentScene());
  if (context) {
    CountMonsterDefeat(context);
    if (m->m_defeatClass == 2) CountSpecialMonsterDefeat(context);
  }
  CountMonsterTypeDefeat(CurrentScene(), m->m_typeId);
}

void Resurrect(CMonster* m, float& t, bool rewards) {
  const float step = m->m_frameFactor;
  if (t > kResurrectStart && t < kResurrectBegun) {
    m->ClearConditions();
    if (m->m_deathFade <= 0.001f) {
      PlainTint(m);
    } else {
      m->m_ms.tintBlendDuration = 20.0f;
    }
    m->SetMainMotionByName("ANI_RESURRECT", -1, 1);
    m->AdvanceSlotMotion(0.0f, step, 0);
    m->SetPosV(&m->m_home);
    m->m_vSpeed = 0.0f;
    t = kResurrectBegun + step;
  } else if (t > kResurrectBegun && t <= kResurrectDone) {
    m->m_deathFade = rewards ? (t - kResurrectBegun) * 0.05f : 1.0f;
    m->SetPosV(&m->m_home);
    m->m_vSpeed = 0.0f;
  } else if (t > kResurrectDone) {
    t = -step;
    SetCurrentHp(m, MaxHp(m));
    PlainTint(m);
    m->m_deathFade = 1.0f;
    CharAtariSetFlags(m, 1);
    if (rewards) {
      m->SetPosV(&m->m_home);
      m->m_drops.hitDropCounter = 0;
      RollHitDrops(m);
    } else {
      m->m_aiTimer = 90.0f;
      m->m_action = 2;
      m->m_aiState = 6;
      m->m_ms.actKind = 0;
      m->m_ms.actWordAfterKind = 0;
      m->m_orbitStep = 0;
      CCharMgr* ref = m->m_target ? m->m_target : Leader();
      if (ref) m->m_actionPoint = *ref->GetPos();
      m->SetRouteGoal(nullptr);
    }
    m->m_ms.rewardState = 0;
  } else if (!rewards) {
    m->m_aiTimer = 90.0f;
    m->m_action = 2;
    if (t > 120.0f && t < kResurrectStart) t = kResurrectStart;
  }
}

}  // namespace
}  // namespace monster_death

int32_t CMonster::Die() { return DieStepMonster(); }

int32_t CMonster::DieStepMonster() {
  using namespace monster_death;
  const int32_t core = DieStep(this);
  ResetMonsterAI(this);
  ClearConditions();
  float& t = m_dyingTime;
  const float step = m_frameFactor;
  const uint32_t bf = m_ms.behaviourFlags;
  if (t > 0.0f && t < 5.0f) {
    t = 5.0f;
    if (m_drops.commonWeight == 0 && m_drops.midWeight == 0) CharAtariClearFlags(this, 1);
    else m_corpseTime = 1.0f;
    if (m_ms.rewardState != 2) {
      GiveRewards(this);
    } else {
      m_drops.hitDropsLeft = 0;
      m_corpseTime = 9999.0f;
    }
  }
  const bool rewards = m_ms.rewardState != 2;
  const bool finalMotion = PlayingNamed(this, "ANI_DEAD2");
  if (m_corpseTime != 0.0f) {
    if ((finalMotion && (bf & 0x200)) || (t < kResurrectBegun && m_corpseTime + step > 1200.0f)) {
      m_corpseTime = 0.0f;
      t = 5.0f;
      m_deathFade = 1.0f;
      CharAtariClearFlags(this, 1);
    } else {
      m_corpseTime += step;
      if (m_corpseTime > 20.0f) m_deathFade = 1.0f;
    }
  }
  if ((bf & 0x200) && rewards) {
    if (t > 100.0f) t = 100.0f;
  } else {
    Resurrect(this, t, rewards);
  }
  if (core != 0) {
    bool parked = m_pos.x <= -20000.0f;
    if (!(bf & 0x200) && finalMotion && m_deathFade <= 0.01f && m_ms.parkAfterDeath && !parked) {
      m_home.x -= 100000.0f;
      SetPos(-100000.0f, 0.0f, 0.0f);
      parked = true;
    }
    GameContext* context = SceneContext(CurrentScene());
    const bool frozen = m_deathFade <= 0.0f && context && (context->sceneState.load() & 0x1u);
    if (!parked && !frozen) {
      if (t < 0.0f && std::fabs(t + step) <= 0.01f) t = 0.0f;
      else t += step;
    }
  }
  if ((bf & 0x200) && finalMotion && m_deathFade <= 0.0f) return core;
  if (m_pos.z < -1000.0f && PlayingNamed(this, "ANI_DEAD") && m_onGround == 0 &&
      ((bf & 0x400) || m_ms.subState == 15))
    SetMainMotionByName("ANI_DEAD2", -1, 1);
  return 0;
}

CCharMgr* ReviveMonster(int32_t typeId, const Vec4* position, CCharMgr* monster, int32_t boss) {
  using namespace monster_death;
  (void)boss;
  CMonster* m = AsMonster(monster);
  if (!m) {
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t i = 0; pool.items && i < pool.count && !m; ++i) {
      CMonster* c = AsMonster(AsCharMgr(static_cast<CArrangeBase*>(pool.items[i])));
      if (c && c->m_dyingTime != 0.0f && (typeId == -1 || c->m_typeId == typeId)) m = c;
    }
  }
  if (!m) return nullptr;
  SetCurrentHp(m, MaxHp(m));
  m->m_dyingTime = 0.0f;
  m->m_corpseTime = 0.0f;
  m->m_deathFade = 1.0f;
  m->m_ms.rewardState = 0;
  ResetMonsterAI(m);
  m->SetMainMotionByName("ANI_RESURRECT", -1, 1);
  if (position) {
    m->SetPosV(position);
    m->m_home = *position;
  }
  m->m_aiState = 1;
  CharAtariSetFlags(m, 1);
  return m;
}
