// Boss B020's army: wisp waves that revive reserve monsters where they end, the souls of fallen
// summons flying back for a timed buff, and the three guardians of a hidden period.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "monster/boss_b020.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace BOSS_B020 {
namespace {

constexpr float kWaveHalfSecond = 1.0f / 30.0f;
constexpr int32_t kMarkers = 24;
constexpr int32_t kWispEffect = 19200;
constexpr int32_t kSoulEffect = 20200;
constexpr int32_t kAbsorbEffect = 20300;
constexpr int32_t kAuraEffect = 10500;
constexpr int32_t kGuardMarkEffect = 20400;
constexpr int32_t kSoulWork = 84;  // CHRWORK[84]: the type id the summon's soul belongs to
constexpr float kLaunchAt[6] = {0.0f, 0.0f, 10.0f, 10.0f, 20.0f, 20.0f};
constexpr const char* kEmitters[6] = {"L_Null_onibi_0", "L_Null_onibi_1", "L_Null_onibi_2",
                                      "R_Null_onibi_0", "R_Null_onibi_1", "R_Null_onibi_2"};
constexpr const char* kSummonNames[2][4] = {{"M4901", "M4902", "M4903", "M4911"},
                                            {"M4951", "M4952", "M4953", "M4912"}};
constexpr const char* kGuardianNames[2][3] = {{"M4921", "M4922", "M4922"}, {"M4924", "M4923", "M4923"}};
constexpr float kGuardianOffset[3][2] = {{0.0f, -10.0f}, {-5.0f, 5.0f}, {5.0f, 5.0f}};

Vec4 NodePosition(CCharMgr* c, const char* name, bool* found = nullptr) {
  CNode* n = MFindNode(c, name);
  if (found) *found = n != nullptr;
  if (!n) return *c->GetPos();
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], 0.0f};
}

template <size_t N>
bool Holds(CCharMgr* const (&slots)[N], const CArrangeBase* c) {
  for (CCharMgr* s : slots)
    if (s == c) return true;
  return false;
}

// The first reserve monster whose name begins with `name` and that no slot of `taken` holds.
template <size_t N>
CCharMgr* FindReserve(const char* name, CCharMgr* const (&taken)[N]) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%s", name);
  CArrangeBase* a = nullptr;
  for (int32_t i = MFindArrange(0, 4, -1, kB020ReserveGroup, prefix, &a); i >= 0;
       i = MFindArrange(i + 1, 4, -1, kB020ReserveGroup, prefix, &a))
    if (!Holds(taken, a)) return static_cast<CCharMgr*>(a);
  return nullptr;
}

// The halves of the base attack and defence as the bonus parts (or both bonus parts 0).
void SetSoulBonus(CCharMgr* c, bool on) {
  const LevelStatus base = BaseStatus(c);
  LevelStatus bonus = BonusStatus(c);
  bonus.attack = on ? base.attack * 0.5f : 0.0f;
  bonus.defence = on ? base.defence * 0.5f : 0.0f;
  c->m_statusBonus = bonus;
}

bool BossBattleNow() { return monster_shared::BossBattle(-1); }

}  // namespace

void CMonsB020::StartWave() {
  m_waveState = 1;
  for (int32_t i = 0; i < kB020Wisps; ++i) {
    int32_t pick = 0;
    bool again = true;
    while (again) {
      pick = hal::CrtRand() % kMarkers;
      again = false;
      for (int32_t k = 0; k < i; ++k) again = again || m_wispTargetIndex[k] == pick;
    }
    m_wispTargetIndex[i] = pick;
  }
  for (int32_t i = 0; i < kB020Wisps; ++i) {
    if (m_wispTarget[i]) continue;
    char name[32];
    std::snprintf(name, sizeof name, "targetobj%02d", m_wispTargetIndex[i]);
    CArrangeBase* marker = nullptr;
    MFindArrange(0, 8, -1, -1, name, &marker);
    m_wispTarget[i] = marker;
  }
}

void CMonsB020::LaunchWisp(int32_t i) {
  const float a = RandomUnitFloat() * 6.283186f - GetYaw();
  const Vec4 from = i < 6 ? NodePosition(this, kEmitters[i]) : *GetPos();
  const Vec4 dir{-0.17364825f * std::sin(a), 0.17364825f * std::cos(a), 0.9848077f, 0.0f};
  FireBulletParam p = ArenaBulletParam(this, kWispEffect, from, dir);
  p.speed = 0.7f;
  p.gravity = -0.01f;
  p.side = 3;
  p.damage3 = 8;        // hit flags
  p.damage2 = 0x10000;  // attack attribute
  p.damage0 = 0.3f;     // power
  p.damage1 = 0.5f;     // attack value
  p.damage4 = 0x200;
  p.flags = kBulletPitchHoming;
  if (CArrangeBase* marker = m_wispTarget[i]) {
    if (CCharMgr* c = AsCharMgr(marker)) {
      p.target = c;
    } else {
      p.targetPoint = *marker->GetPos();
      p.targetIsPoint = 1;
    }
    p.homingStart = 30.0f;
    p.homingTurn = p.homingPitchTurn = 5.0f;
    p.homingInterval = 5.0f;
  }
  m_wispBullet[i] = m_fx.fire ? m_fx.fire(p) : 0;
}

void CMonsB020::UpdateWispWave() {
  if (m_waveState == 1) {
    const int32_t n = std::min(m_summonLimit - m_summonCount, m_wispsPerWave);
    if (n <= 0) {
      // No room left: the wave ends at once, so the wave action can come again.
      m_waveState = 0;
      m_waveClock = 0.0f;
      m_lastWaveTime = m_battleClock;
      return;
    }
    for (int32_t i = 0; i < n && i < 6; ++i) {
      if (m_wispLaunched[i] || m_waveClock < kLaunchAt[i]) continue;
      LaunchWisp(i);
      m_wispLaunched[i] = 1;
      if (i == n - 1) m_waveState = 2;
    }
    m_waveClock += m_frameFactor;
  } else if (m_waveState == 2) {
    m_waveClock = 0.0f;
    bool pending = false;
    for (int32_t i = 0; i < kB020Wisps; ++i) {
      if (!m_wispLaunched[i]) continue;
      Vec4 at{};
      const int32_t state = m_wispBullet[i] && m_fx.state ? m_fx.state(m_wispBullet[i], &at) : 0;
      if (state != 0) {
        if (state == 1) m_wispPos[i] = at;
        m_wispLandTimer[i] = 0.0f;
        pending = true;
      } else if (m_wispLandTimer[i] >= 1.0f) {
        SummonAtWisp(i);
        m_wispLaunched[i] = 0;
        m_wispLandTimer[i] = 0.0f;
        m_wispTarget[i] = nullptr;
        m_wispTargetIndex[i] = -1;
      } else {
        m_wispLandTimer[i] += m_frameFactor * kWaveHalfSecond;
        m_wispBullet[i] = 0;
        pending = true;
      }
    }
    if (!pending) {
      m_lastWaveTime = m_battleClock;
      m_waveState = 0;
    }
  }
}

void CMonsB020::SummonAtWisp(int32_t i) {
  const int32_t group = (m_progressBits & kB020FirstBack) ? 1 : 0;
  const char* name = kSummonNames[group][hal::CrtRand() % 4];
  int32_t slot = -1;
  for (int32_t k = 0; k < kB020Summons && slot < 0; ++k)
    if (!m_wispSummons[k]) slot = k;
  if (slot < 0) return;
  CCharMgr* candidate = FindReserve(name, m_wispSummons);
  if (!candidate) return;
  Vec4 place = m_wispPos[i];
  place.z = std::max(ArenaGroundBelow(candidate, place, 30.0f), place.z);
  ArenaSetLevel(candidate, 40);
  CCharMgr* revived = ReviveMonster(candidate->m_typeId, &place, candidate, BossBattleNow() ? 1 : 0);
  if (!revived) return;
  m_wispSummons[slot] = revived;
  ++m_summonCount;
}

void CMonsB020::UpdateSummons() {
  m_summonCount = 0;
  for (int32_t k = 0; k < kB020Summons; ++k) {
    CCharMgr* s = m_wispSummons[k];
    if (!s) continue;
    if (s->m_kind != 4) {
      m_wispSummons[k] = nullptr;
      continue;
    }
    ++m_summonCount;
    if (!MFirstSlotIs(s, "ANI_DEAD2")) continue;
    if (MGetWorkInt(s, kSoulWork) == kB020TypeId) {
      FireBulletParam p = ArenaBulletParam(this, kSoulEffect, *s->GetPos(), Vec4{0.0f, 0.0f, 1.0f, 0.0f});
      p.target = this;
      p.speed = 0.7f;
      p.homingStart = 5.0f;
      p.homingTurn = p.homingPitchTurn = 5.0f;
      p.homingInterval = 5.0f;
      p.side = 4;
      p.damage3 = 0x100;
      p.damage2 = 0x10000;
      p.damage4 = 0x300;
      p.flags = kBulletPitchHoming;
      m_soulBullet[k] = m_fx.fire ? m_fx.fire(p) : 0;
    }
    ArenaSendAway(s);
    m_wispSummons[k] = nullptr;
    --m_summonCount;
  }
}

void CMonsB020::UpdateSoulAbsorb() {
  const float reach = m_radius * 0.5f;
  for (int32_t k = 0; k < kB020Summons; ++k) {
    if (m_inHiding) {
      if (m_fx.stop) {
        if (m_soulBullet[k]) m_fx.stop(m_soulBullet[k], false);
        if (m_soulAbsorbEffect[k]) m_fx.stop(m_soulAbsorbEffect[k], false);
      }
      m_soulBuffTime = 0.0f;
      m_soulAbsorbEffect[k] = 0;
      continue;
    }
    if (ArenaEffectAlive(m_fx, m_soulBullet[k])) {
      const Vec4 at = ArenaEffectPosition(m_fx, m_soulBullet[k]);
      if (at.x != 0.0f || at.y != 0.0f || at.z != 0.0f) {
        const Vec4 root = NodePosition(this, "Bone_root");
        if (std::fabs(at.x - root.x) <= reach && std::fabs(at.y - root.y) <= reach && std::fabs(at.z - root.z) <= reach) {
          if (m_fx.stop) m_fx.stop(m_soulBullet[k], false);
          m_soulBullet[k] = 0;
          m_soulAbsorbEffect[k] = ArenaNodeEffect(this, kAbsorbEffect, "Bone_root", 0x100u, 0x10000u);
        }
      }
    }
    if (m_soulAbsorbEffect[k] && !ArenaEffectAlive(m_fx, m_soulAbsorbEffect[k])) {
      m_soulBuffTime = 10.0f;
      m_soulAbsorbEffect[k] = 0;
      if (!ArenaEffectAlive(m_fx, m_soulAuraEffect))
        m_soulAuraEffect = ArenaNodeEffect(this, kAuraEffect, "Bone_root", 0x100u, 0x10000u);
    }
  }
  if (m_soulBuffTime > 0.0f) {
    SetSoulBonus(this, true);
  } else {
    if (m_soulAuraEffect && m_fx.stop) m_fx.stop(m_soulAuraEffect, false);
    m_soulAuraEffect = 0;
    SetSoulBonus(this, false);
  }
  m_soulBuffTime = std::max(m_soulBuffTime - m_frameFactor * kWaveHalfSecond, 0.0f);
}

void CMonsB020::UpdateGuardians() {
  if (!m_inHiding) {
    m_guardianState = 0;
    return;
  }
  const int32_t group = (m_progressBits & kB020FirstBack) ? 1 : 0;
  const float f = GetYaw(), c = std::cos(f), s = std::sin(f);
  switch (m_guardianState) {
    case 0:
      m_guardianCount = 0;
      for (int32_t i = 0; i < kB020Guardians; ++i) {
        CCharMgr* found = FindReserve(kGuardianNames[group][i], m_guardians);
        if (found && !m_guardians[i]) {
          m_guardians[i] = found;
          const float x = kGuardianOffset[i][0], y = kGuardianOffset[i][1];
          Vec4 at{m_pos.x + x * c - y * s, m_pos.y + x * s + y * c, m_pos.z, 0.0f};
          at.z = ArenaGroundBelow(found, at, 30.0f);
          m_guardianPos[i] = at;
          ArenaEffectAt(this, kGuardMarkEffect, at, 2u, 0.3f);
          m_guardianTimer[i] = 0.0f;
        }
      }
      m_guardianState = 1;
      break;
    case 1: {
      // Slots left empty (a guardian the arena lacks) are skipped: the period ends once every
      // guardian found has come back.
      int32_t placed = 0;
      for (int32_t i = 0; i < kB020Guardians; ++i) {
        if (!m_guardians[i]) continue;
        ++placed;
        const float before = m_guardianTimer[i];
        m_guardianTimer[i] += m_frameFactor * kWaveHalfSecond;
        if (before > 1.0f || m_guardianTimer[i] <= 1.0f) continue;
        ArenaSetLevel(m_guardians[i], 90);
        CCharMgr* revived = MReviveFromReserve(m_guardians[i], &m_guardianPos[i], f, BossBattleNow());
        if (revived) m_guardians[i] = revived;
        ++m_guardianCount;
      }
      if (m_guardianCount >= placed) {
        m_guardianState = 2;
        m_returnDone = 0;
      }
      break;
    }
    default: {
      m_guardianCount = 0;
      for (CCharMgr*& g : m_guardians) {
        if (!g) continue;
        ++m_guardianCount;
        if (MFirstSlotIs(g, "ANI_DEAD2")) {
          ArenaSendAway(g);
          g = nullptr;
          --m_guardianCount;
        }
      }
      if (m_guardianCount == 0 && !m_returnDone) m_forcedAction = kB020ActReturn;
      break;
    }
  }
}

}  // namespace BOSS_B020
