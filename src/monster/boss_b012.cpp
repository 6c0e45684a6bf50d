// The talking boss: full HP until its six lines are scheduled, then held at 1 HP until the
// last line has been taken up by the voice chatter and the chatter is idle again.
#include "monster/boss_b012.h"

#include <atomic>
#include <cstring>

#include "chara/char_flags.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "libmisc/scriptvalue.h"

namespace boss_b012 {
namespace {

constexpr int32_t kLineWork = 46;  // tells the motion scripts and the action table the line

float Hp(const CCharMgr* c) { return std::atomic_ref<float>(const_cast<float&>(c->m_baseHp)).load(std::memory_order_relaxed); }
void SetHp(CCharMgr* c, float hp) { std::atomic_ref<float>(c->m_baseHp).store(hp, std::memory_order_relaxed); }

void SetFlag(CCharMgr* c, uint32_t bit, bool on) {
  if (on) c->m_flags |= bit;
  else c->m_flags &= ~bit;
}

// The chatter counts as busy while its voice countdown is 1 or more.
bool ChatterBusy(GameScene* scene) { return scene && scene->voiceChatter.active >= 1; }

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b012

namespace BOSS_B012 {

using namespace boss_b012;

void CMonsB012::SetupAfterLoad() {
  SetFlag(this, kCharFlagCannotDie, true);
  m_lastHP = m_baseMaxHp;
  m_chatterIdle = 1;
  m_hitPending = 0;
  m_voicePlayed = 0;
  m_voiceStage = kNoLine;
  std::memset(m_voiceDone, 0, sizeof m_voiceDone);
}

int32_t CMonsB012::Behave() {
  if (!m_mon.aiStarted) {
    m_mon.aiStarted = 1;
    m_mon.comboCount = 0;
    m_mon.comboIndex = 0;
    std::memset(static_cast<void*>(m_mon.combo), 0, sizeof m_mon.combo);
    ClearConditions();
    CMonsB012::SetupAfterLoad();
    return 0;
  }
  if (MonsterThink(this) == 0) return 0;
  return CMonsSAI::Behave();
}

int32_t CMonsB012::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    GameScene* scene = CurrentScene();
    if (scene) scene->status.hudOpacity = 1.0f;
    // A waiting line plays at the first update with HP of at least 1.
    if (Hp(this) >= 1.0f) {
      m_voiceDelay -= m_frameFactor;
      if (m_voiceDelay <= 0.0f) {
        if (m_voiceStage >= 0 && m_voiceStage < kLines) {
          PlayActVoiceOnce(kFirstLine + m_voiceStage);
          m_voicePlayed = 1;
        }
        m_voiceStage = kNoLine;
      }
    }
    if (ChatterBusy(scene)) {
      m_hitPending = 0;
      m_voicePlayed = 0;
      m_chatterIdle = 0;
    } else {
      m_chatterIdle = 1;
    }
    // Any change of HP counts as a hit, a rise as well as a drop.
    const float hp = Hp(this);
    if (hp > 0.0f && hp != m_lastHP) {
      if (m_chatterIdle == 1) m_hitPending = m_voiceDone[kLines - 1] ? 0 : 1;
      m_lastHP = hp;
    }
    if (!m_voiceDone[kLines - 1]) {
      SetFlag(this, kCharFlagCannotDie, true);
      SetHp(this, m_baseMaxHp);
    } else {
      if (Hp(this) > 0.0f) SetHp(this, 1.0f);
      if (m_chatterIdle == 1 && m_voicePlayed == 0 && m_hitPending == 0) SetFlag(this, kCharFlagCannotDie, false);
    }
  }
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsB012::SpecialCondition1() {
  if (m_hitPending == 0 || m_voicePlayed == 1) return 0;
  bool allDone = true;
  for (uint8_t done : m_voiceDone) allDone = allDone && done;
  if (allDone) return 0;
  m_hitPending = 0;
  return 1;
}

int32_t CMonsB012::SpecialAction(int32_t number) { return number == 1 ? SpecialAction1() : 0; }

int32_t CMonsB012::SpecialAction1() {
  for (int32_t k = 0; k < kLines; ++k) {
    if (m_voiceDone[k]) continue;
    m_voiceDone[k] = 1;
    m_voiceStage = k;
    m_voiceDelay = 0.0f;
    ScriptValue line{};
    line.i = k + 1;
    SetChrWork(&line, kLineWork);
    return 0;
  }
  return 0;
}

}  // namespace BOSS_B012

void InstallFamilyZBosses(ZMonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsB012", boss_b012::Create<BOSS_B012::CMonsB012>);
}
