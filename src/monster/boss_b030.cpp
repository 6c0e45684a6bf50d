// The two-life boss: each lethal blow while lives are left holds it at 1 HP, knocks it down and
// gives its whole base maximum HP back over the time the knock-down script writes.
#include "monster/boss_b030.h"

#include <atomic>
#include <cstring>

#include "chara/anim_slot.h"
#include "chara/char_flags.h"
#include "chara/motion_play.h"

namespace boss_b030 {
namespace {

constexpr int32_t kLivesWork = 48;     // integer: lives left
constexpr int32_t kRevivingWork = 49;  // integer: 1 while a revive runs
constexpr int32_t kRegenTimeWork = 30; // float: the regeneration time the script writes
constexpr float kReviveBelowHp = 2.0f;
constexpr uint32_t kAct2HoldSlots = 0x1;
constexpr uint32_t kActReviveDown = 0x400;
constexpr int32_t kVoiceIds[3] = {110, 126, 127};
constexpr float kVoiceDelays[3] = {30.0f, 30.0f, 90.0f};

float Hp(const CCharMgr* c) {
  return std::atomic_ref<float>(const_cast<float&>(c->m_baseHp)).load(std::memory_order_relaxed);
}

void SetCannotDie(CCharMgr* c, bool on) {
  if (on) c->m_flags |= kCharFlagCannotDie;
  else c->m_flags &= ~static_cast<uint32_t>(kCharFlagCannotDie);
}

CArrangeBase* Create() { return new CMonsB030(); }

}  // namespace
}  // namespace boss_b030


CMonsB030::CMonsB030() { ResetMonsterAI(this); }

void CMonsB030::SetupAfterLoad() {
  m_revivePending.store(0, std::memory_order_relaxed);
  m_extraLives = 2;
  SetWorkInt(this, boss_b030::kLivesWork, 2);
  m_regenActive = 0;
  m_regenLeft = 0.0f;
  m_voiceStage = kNoVoice;
  std::memset(m_voiceDone, 0, sizeof m_voiceDone);
  m_voiceDelay = 0.0f;
  boss_b030::SetCannotDie(this, true);
}

void CMonsB030::OnHPAdded(float amount, int32_t revive, CCharMgr* source) {
  (void)revive, (void)source;
  if (amount < 0.0f && boss_b030::Hp(this) < boss_b030::kReviveBelowHp)
    m_revivePending.store(1, std::memory_order_relaxed);
}

int32_t CMonsB030::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted)
    SetActFlag2Bits(this, m_anim, kAnimMainSlots, -1, boss_b030::kAct2HoldSlots);  // each main slot in use
  const int32_t result = CMonster::Update(a, jobArg, forced);
  if (m_mon.aiStarted && m_extraLives > 0 && m_revivePending.exchange(0, std::memory_order_relaxed)) {
    m_extraLives -= 1;
    SetWorkInt(this, boss_b030::kLivesWork, m_extraLives);
    m_regenLeft = m_baseMaxHp;
    m_regenActive = 1;
    SetMainMotion(m_motionIndex.knockdownF, -1, 1);
    SetActFlagBits(this, m_anim, kAnimMainSlots, -1, boss_b030::kActReviveDown);
    SetWorkInt(this, boss_b030::kRevivingWork, 1);
    boss_b030::SetCannotDie(this, m_extraLives > 0);
  }
  return result;
}

int32_t CMonsB030::Behave() {
  if (!BeginMonsterAI(this, 0)) return 0;
  if (!MonsterThink(this)) return 0;
  const float dt = m_frameFactor;
  const float v = WorkFloat(this, boss_b030::kRegenTimeWork);
  if (v > 0.0f) {
    if (m_regenActive) {
      float g = dt * m_baseMaxHp / v;
      if (g > m_regenLeft) {
        // The last share is cut to what is left, so the total is exactly the base maximum.
        m_regenActive = 0;
        SetWorkFloat(this, boss_b030::kRegenTimeWork, 0.0f);
        SetWorkInt(this, boss_b030::kRevivingWork, 0);
        g = m_regenLeft;
      }
      m_regenLeft -= g;
      AddHP(g, 1);
    } else {
      SetWorkFloat(this, boss_b030::kRegenTimeWork, 0.0f);
    }
  }
  if (m_voiceStage != kNoVoice && boss_b030::Hp(this) >= 1.0f) {
    m_voiceDelay -= dt;
    if (m_voiceDelay <= 0.0f) {
      if (m_voiceStage >= 0 && m_voiceStage < 3) PlayActVoiceOnce(boss_b030::kVoiceIds[m_voiceStage]);
      m_voiceStage = kNoVoice;
    }
  }
  return CMonsSAI::Behave();
}

int32_t CMonsB030::SpecialCondition1() {
  switch (m_extraLives) {
    case 2: return m_voiceDone[0] ? 0 : 1;
    case 1: return m_voiceDone[1] ? 0 : 1;
    case 0: return m_voiceDone[2] ? 0 : 1;
    default: return 0;
  }
}

int32_t CMonsB030::SpecialAction(int32_t number) { return number == 1 ? SpecialAction1() : 0; }

int32_t CMonsB030::SpecialAction1() {
  for (int32_t k = 0; k < 3; ++k) {
    if (m_voiceDone[k]) continue;
    m_voiceStage = k;
    m_voiceDelay = boss_b030::kVoiceDelays[k];
    m_voiceDone[k] = 1;
    return 0;
  }
  return 0;
}

void InstallFamilyC(ZMonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsB030", boss_b030::Create);
}
