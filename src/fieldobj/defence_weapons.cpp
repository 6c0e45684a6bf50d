#include "fieldobj/defence_weapons.h"

#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_hit.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "fieldobj/char_factory.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "libmisc/errorlog.h"

namespace defence_weapons {
namespace {

constexpr float kHalfTurn = 3.141593f;
constexpr float kTurn = 6.283186f;
constexpr uint32_t kGroundMask = 11;
constexpr uint32_t kGongShapes = 512, kGongStand = 513;
constexpr int32_t kGongEffect = 1210110;
constexpr int32_t kGongNotice = 13;

int32_t WholeFrames(GameScene* scene) { return scene ? static_cast<int32_t>(std::floor(scene->gameClock)) : 0; }

// Whether the object's scan slot is due this tick; remembers the clock.
bool ScanNow(CCharMgr* o, double* last) {
  GameScene* scene = CurrentScene();
  const int32_t now = WholeFrames(scene);
  const int32_t prev = *last < 0.0 ? now - 8 : static_cast<int32_t>(*last);
  *last = now;
  return DefenceScanDue(prev, now, ((o->m_objectId % 8) + 8) % 8);
}

template <typename F>
void ForMonsters(F f) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (c && (c->m_kind & 0x4)) f(c);
  }
}

// The ground height under (x, y) probing down from z + 2; false without ground.
bool Ground(CCharMgr* self, float x, float y, float z, float* h) {
  const Vec4 from{x, y, z + 2.0f, 1.0f}, move{0.0f, 0.0f, -4.0f, 0.0f};
  Vec4 hit{};
  if (!MapRayTest(CurrentScene(), self, &from, &move, &hit, nullptr, kGroundMask, nullptr)) return false;
  *h = hit.z;
  return true;
}

}  // namespace
}  // namespace defence_weapons

using namespace defence_weapons;

bool DefenceScanDue(int32_t prev, int32_t now, int32_t slot) {
  if (now == prev) return false;
  if (now - prev >= 8) return true;
  const int32_t p = ((prev % 8) + 8) % 8, n = ((now % 8) + 8) % 8;
  return (p < slot && slot <= n) || (n < p && slot <= n);
}

float MusketReach(int32_t level) { return 21.0f + 2.5f * static_cast<float>(level); }
float MusketReload(int32_t level) { return 300.0f - 45.0f * static_cast<float>(level); }

float MusketAim(float dx, float dy, float yaw) {
  float a = SafeAtan2(dx, dy) + kHalfTurn - yaw;
  while (a > kHalfTurn) a -= kTurn;
  while (a <= -kHalfTurn) a += kTurn;
  return a * 57.29578f;
}

int32_t GongStunFrames(float strength, int32_t rank) {
  const int32_t k = rank < 0 ? 0 : (rank < 3 ? rank + 1 : 3);
  const int32_t s = static_cast<int32_t>(std::lround(strength));
  return k == 0 ? s * 4 : s / (k * k);
}

CItcObj_Pentacle::CItcObj_Pentacle() {
  m_levelValue = DefenceLevel(kDefenceLevelWordA, 28);
  m_stage = m_levelValue;
}

void CItcObj_Pentacle::SetPos(float x, float y, float z) {
  m_groundSample = z;
  m_groundPitch = m_groundRoll = 0.0f;
  float h = 0.0f;
  if (Ground(this, x, y, z, &h)) {
    m_groundSample = h;
    const float w = GetYaw();
    float ahead = 0.0f, side = 0.0f;
    if (Ground(this, x + 2.5f * std::cos(-w), y - 2.5f * std::sin(-w), z, &ahead))
      m_groundPitch = std::atan((ahead - h) / 2.5f);
    const float ws = w + 1.570797f;
    if (Ground(this, x + 2.5f * std::cos(-ws), y - 2.5f * std::sin(-ws), z, &side))
      m_groundRoll = -std::atan((side - h) / 2.5f);
  }
  if (std::isnan(x) || std::isnan(y) || std::isnan(m_groundSample)) ErrorLog("nan_setpos\n");
  CCharMgr::SetPos(x, y, m_groundSample + 0.35f);
  m_pitch = m_groundPitch;
  m_roll = m_groundRoll;
}

int32_t CItcObj_Pentacle::Behave() {
  const int32_t result = CCharMgr::Behave();
  m_pitch = m_groundPitch;
  m_roll = m_groundRoll;
  if (ScanNow(this, &m_lastClock)) {
    const float reach = m_radius + 1.0f;
    int32_t occupied = 0;
    ForMonsters([&](CCharMgr* m) {
      const float dx = m->m_pos.x - m_pos.x, dy = m->m_pos.y - m_pos.y;
      if (dx * dx + dy * dy <= reach * reach) occupied = 1;
    });
    m_occupied = occupied;
  }
  return result;
}

void CItcObj_Pentacle::PreStep() {
  CCharMgr::PreStep();
  // Never faded near the camera: the fade alpha, which every draw reads afresh.
  m_fadeAlpha = 1.0f;
}

CItcObj_Musket::CItcObj_Musket() {
  m_levelValue = DefenceLevel(kDefenceLevelWordB, 8);
  m_stage = m_levelValue;
}

int32_t CItcObj_Musket::Behave() {
  const int32_t result = CCharMgr::Behave();
  m_reload = std::max(m_reload - m_frameFactor, 0.0f);
  if (m_reload > 0.0f || !ScanNow(this, &m_lastClock)) return result;
  const float reach = MusketReach(m_levelValue);
  CCharMgr* nearest = nullptr;
  float best = reach * reach;
  ForMonsters([&](CCharMgr* m) {
    const float dx = m->m_pos.x - m_pos.x, dy = m->m_pos.y - m_pos.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < best) best = d2, nearest = m;
  });
  if (!nearest) return result;
  m_aim = MusketAim(nearest->m_pos.x - m_pos.x, nearest->m_pos.y - m_pos.y, GetYaw());
  m_reload = MusketReload(m_levelValue);
  SetSlotMotionByName(&m_anim[kAnimMainSlots], 1, "ANI_SUB_BULLET", 0, 1);
  return result;
}

CItcObj_Gong::CItcObj_Gong() { m_levelValue = DefenceLevel(kDefenceLevelWordB, 20) + 1; }

int32_t CItcObj_Gong::AddHPWith(float amount, int32_t flags, CCharMgr* attacker) {
  if (m_destroyed) return 0;
  // A gong standing at full HP goes down from any hit.
  if (amount < 0.0f) {
    const float hp = ShownHp(this);
    if (hp >= ShownMaxHp(this)) amount = -hp;
  }
  return BaseAddHP(amount, flags, attacker);
}

int32_t CItcObj_Gong::Die() {
  const uint8_t wasDown = m_destroyed;
  const int32_t result = CItcObj_Base::Die();
  if (!wasDown && !m_destroyed && ShownHp(this) < 1.0f) {
    // Just struck down: it rings once the timer runs out.
    CharAtariClearFlags(this, kGongShapes);
    m_destroyed = 1;
    const DefenceView battle = SideDefence().View(CurrentScene());
    if (const Matrix44* at = GetNodeMatrix("effect_point00"); at && battle.exists)
      EffectBridge::PlayEffect(GetEffectArea().manager, 0, battle.effectFile, kGongEffect, nullptr, at, nullptr,
                               nullptr, nullptr, nullptr, this, 0, 1.0f, 0, 1.0f);
    m_ringTimer = 70.0f;
  }
  if (m_destroyed) {
    m_deathFade = 1.0f;
    m_dyingTime = std::min(m_dyingTime, 6.0f);
  }
  return result;
}

int32_t CItcObj_Gong::Ring() {
  int32_t stunned = 0;
  const float strength = BaseStatus(this).attack;
  GameScene* scene = CurrentScene();
  CCharMgr* leader = SceneLeader(scene);
  {
    ArrangeLockGuard self(this);
    ForMonsters([&](CCharMgr* m) {
      if (m == this || m->IsSubPart() || ShownHp(m) < 1.0f || m->m_pos.x < -50000.0f) return;
      ArrangeLockGuard guard(m);
      if (PlaySwoon(m, GongStunFrames(strength, static_cast<int16_t>(m->m_grade)), false)) ++stunned;
      if (m_quakeRatio > 0.0f) {
        const float max = ShownMaxHp(m);
        if (ShownHp(m) > max) SetCurrentHp(m, max);
        const float power = std::min(m_quakeRatio * max, m->m_kind == 1 ? 9999.0f : max);
        TryMonsterFlinch(scene, leader, m, m->GetPos(), power, leader == nullptr);
      }
    });
  }
  SideDefence().GongStuns(scene, stunned);
  SideDefence().Notify(scene, kGongNotice);
  return stunned;
}

int32_t CItcObj_Gong::Update(int32_t a, int32_t jobArg, int32_t forced) {
  const float step = m_frameFactor;
  if (m_ringTimer > 0.0f) {
    m_ringTimer = std::max(m_ringTimer - step, 0.0f);
    if (m_ringTimer == 0.0f) Ring();
  }
  if (m_destroyed) {
    const float max = ShownMaxHp(this);
    const float hp = std::min(ShownHp(this) + step, max);
    SetCurrentHp(this, hp);
    if (hp >= max) {
      CharAtariSetFlags(this, kGongStand);
      SetMainMotionByName("ANI_RESURRECT", 0, 1);
      m_ringTimer = 0.0f;
      m_dyingTime = m_deathFade = 0.0f;
      m_destroyed = 0;
    }
  }
  UpdateDamageStage(this);
  return CCharMgr::Update(a, jobArg, forced);
}

void DefenceWeaponsInstall() {
  RegisterCharClass("CItcObj_Pentacle", []() -> CArrangeBase* { return new CItcObj_Pentacle(); });
  RegisterCharClass("CItcObj_Musket", []() -> CArrangeBase* { return new CItcObj_Musket(); });
  RegisterCharClass("CItcObj_Gong", []() -> CArrangeBase* { return new CItcObj_Gong(); });
}
