// Boss B004's combat mechanics: the body HP derived from its parts, the lids'
// breaks and damage clips, the mode A refill and horn, the mode B stages with
// their air walls, hazards and armoured lids, the lid volley and its bullets,
// and the horn strike and barrage.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/clip_sequence.h"
#include "model/node.h"
#include "model/node_list.h"
#include "monster/boss_b004.h"
#include "monster/monster_internal.h"
#include "table/object_set.h"

namespace b004_parts {

constexpr int32_t kHorn = 19;  // the horn part's index
constexpr int32_t kBreakEffect = 200000;
constexpr int32_t kGlowEffect = 6000;
constexpr int32_t kStrikeMarker = -20;
constexpr uint32_t kFlagHeld = 0x8;
constexpr uint32_t kFlagWallOn = 0x200000;
constexpr uint32_t kGroundMask = 11;
constexpr float kRaise = 50.0f;

Vec4 Translation(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }
Vec4 Row(const Matrix44& m, int32_t r) { return Vec4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 0.0f}; }

Vec4 Normalised2D(float x, float y) {
  const float len = std::sqrt(x * x + y * y);
  return len > 0.0f ? Vec4{x / len, y / len, 0.0f, 0.0f} : Vec4{};
}

float Hp(CCharMgr* c) { return c ? ShownHp(c) : 0.0f; }
float HpFraction(CCharMgr* c) {
  const float max = c ? ShownMaxHp(c) : 0.0f;
  return max > 0.0f ? Hp(c) / max : 0.0f;
}

// The ground below a point: the hit of a ray 50 down, or false when nothing is
// there.
bool GroundBelow(CCharMgr* self, const Vec4& from, Vec4* hit) {
  GameScene* scene = CurrentScene();
  const Vec4 down{0.0f, 0.0f, -kRaise, 0.0f};
  return scene && MapRayTest(scene, self, &from, &down, hit, nullptr, kGroundMask, nullptr) != 0;
}

// The texture number of the first pair of a kind in the boss's object-set row,
// -1 when none.
int32_t RowTexture(CCharMgr* c, int32_t kind) {
  const ObjectSetRow* row = CharObjectSetRow(c);
  if (!row || !row->faceSet) return -1;
  for (int32_t i = 0; i < row->faceSetCount; ++i)
    if (row->faceSet[i].key == kind) return row->faceSet[i].slot;
  return -1;
}

// The mode B stage table: the fraction of max HP below which a stage advances
// (0: none), whether "ANI_UNI4" must be playing, and the motion the advance
// starts.
struct StageRule {
  float below;
  bool needUni4;
  const char* waitFor;  // a motion that advances on its own (no HP rule)
  const char* start;
};
const StageRule kStages[kB004FinalStage] = {
    {0.94736844f, false, nullptr, "ANI_UNI3"},  // 1 (or "ANI_UNI3" plays)
    {0.0f, false, "ANI_UNI4", nullptr},         // 2
    {0.7894737f, true, nullptr, "ANI_UNI5"},    // 3
    {0.0f, false, "ANI_UNI4", nullptr},         // 4
    {0.6315789f, false, nullptr, "ANI_UNI5"},   // 5
    {0.0f, false, "ANI_UNI4", nullptr},         // 6
    {0.47368422f, false, nullptr, "ANI_UNI5"},  // 7
    {0.0f, false, "ANI_UNI4", nullptr},         // 8
    {0.31578946f, true, nullptr, "ANI_UNI5"},   // 9
    {0.0f, false, "ANI_UNI4", nullptr},         // 10
    {0.21052632f, false, nullptr, "ANI_UNI5"},  // 11
    {0.0f, false, "ANI_UNI4", nullptr},         // 12
    {0.10526316f, false, nullptr, "ANI_UNI5"},  // 13
    {0.0f, false, "ANI_UNI4", nullptr},         // 14
    {0.0f, true, nullptr, "ANI_UNI6"},          // 15 (HP exactly 1)
    {0.0f, false, "ANI_WAIT", nullptr},         // 16
    {0.0f, false, nullptr, nullptr},            // 17: final
};

// The air wall of a stage.
int32_t WallOfStage(int32_t stage) {
  if (stage <= 3 || stage >= 16) return 0;
  return (stage - 2) / 2;
}

// The barrage spots: a node and its lid (-1: the horn).
struct Spot {
  const char* node;
  int32_t lid;
};
const Spot kSpots[kB004Spots] = {{"Null_futa02", 1},  {"Null_futa05", 4},  {"Null_futa08", 7},    {"Null_futa11", 10},
                                 {"Null_futa14", 13}, {"Null_futa17", 16}, {"Null_head_horn", -1}};

}  // namespace b004_parts

// ---- Shared small pieces ----

CCharMgr* CMonsB004::Part(int32_t i) const {
  return m_subParts && i >= 0 && i < m_subPartCount ? m_subParts[i] : nullptr;
}

CNode* CMonsB004::NeedNode(const char* name) { return NeedNode(MFindNode(this, name), name); }

CNode* CMonsB004::NeedNode(CNode* node, const char* what) {
  if (!node && !m_missingLogged) {
    ErrorLog("CMonsB004: the model has no node \"%s\"\n", what);
    m_missingLogged = 1;
  }
  return node;
}

void CMonsB004::PlayClip(CNode* node, const char* clip) {
  if (!node || !MotionListHasList(node)) {
    if (!m_missingLogged) {
      ErrorLog("CMonsB004: a lid or horn node has no marked motion list\n");
      m_missingLogged = 1;
    }
    return;
  }
  MPlayNodeClip(node, clip);
}

bool CMonsB004::ClipIs(CNode* node, const char* clip) { return MNodeClipIs(node, clip); }

void CMonsB004::Marker(int32_t key, const Vec4& at, int32_t kind) {
  if (m_marker) m_marker(key, &at.x, kind);
}

bool CMonsB004::EffectAlive(EffectHandle h) { return h != 0 && m_effectState && m_effectState(h) != 0; }

void CMonsB004::StopEffect(EffectHandle* h, bool immediate) {
  if (*h != 0 && m_stopEffect) m_stopEffect(*h, immediate);
  *h = 0;
}

void CMonsB004::SwitchWallOff(CCharMgr* wall) {
  if (!wall) return;
  wall->m_flags = (wall->m_flags | kCharFlagParked) & ~b004_parts::kFlagWallOn;
}

void CMonsB004::ShuffleVolleyOrder() {
  for (int32_t i = 0; i < kB004Lids; ++i) std::swap(m_volleyOrder[i], m_volleyOrder[hal::CrtRand() % kB004Lids]);
}

void CMonsB004::RefillBarrageOrder() {
  for (int32_t i = 0; i < kB004Spots; ++i) {
    const int32_t r = hal::CrtRand() % kB004Spots;
    m_barrageOrder[i] = r;
    m_barrageOrder[r] = i;
  }
}

// ---- Parts and lids ----

void CMonsB004::UpdateParts() {
  using namespace b004_parts;
  const float maxHp = ShownMaxHp(this);
  CCharMgr* horn = Part(kHorn);
  if (m_modeA) {
    if (m_refilling) {
      SetCurrentHp(this, ShownHp(this) + 1000.0f);
      if (ShownHp(this) >= maxHp) {
        SetCurrentHp(this, maxHp);
        m_flags &= ~kFlagHeld;
        for (int32_t i = 0; i < kB004Lids; ++i)
          if (CCharMgr* p = Part(i)) p->m_flags &= ~kFlagHeld;
        m_refilling = 0;
      }
    }
    if (m_lidsAlive > 0) {
      if (horn) {
        CharAtariSetFlags(horn, 0x1000);
        CharAtariClearFlags(horn, 0x201);
      }
    } else {
      float t = m_hornOpenTimer;
      if (t != 0.0f && horn) {
        CharAtariSetFlags(horn, 0x201);
        CharAtariClearFlags(horn, 0x1000);
      }
      auto held = [&](bool on) {
        for (CCharMgr* c : {static_cast<CCharMgr*>(this), horn}) {
          if (!c) continue;
          c->m_flags = on ? (c->m_flags | kFlagHeld) : (c->m_flags & ~kFlagHeld);
        }
      };
      if (MFirstSlotMotion(this) == 2 && t >= 5.0f) {
        if (t >= 5.5f) {
          held(false);
        } else {
          held(true);
          if (m_spineEffect[0] && m_stopEffect) m_stopEffect(m_spineEffect[0], false);
        }
      } else {
        if (!EffectAlive(m_spineEffect[0]))
          m_spineEffect[0] = SpawnMonsterAttackOnNode(this, kGlowEffect, "Null_head_horn", 0, 0x40000, 0.0f);
        held(true);
        t = std::min(t, 5.0f);
      }
      m_hornOpenTimer = t + m_frameFactor / 30.0f;
    }
    if (!m_refilling) {
      float sum = 0.0f;
      for (int32_t i = 0; i < kB004Parts; ++i) {
        CCharMgr* p = Part(i);
        if (!p) continue;
        if (Hp(p) < 1.0f) SetCurrentHp(p, 0.0f);
        sum += HpFraction(p) * maxHp * 0.05f;
      }
      SetCurrentHp(this, sum);
    }
  } else {
    if (horn) {
      CharAtariSetFlags(horn, 0x1000);
      CharAtariClearFlags(horn, 0x201);
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < kB004Lids; ++i) sum += HpFraction(Part(i)) * maxHp * 0.05263158f;
    if (sum < 1.0f) sum = m_stage < 15 ? 1.0f : 0.0f;
    SetCurrentHp(this, sum);
  }

  // Lid count; in mode B the last lid standing is kept at HP 1 until stage 15.
  const float standing = m_modeA ? 1.0f : 2.0f;
  m_lidsAlive = 0;
  m_lastLid = -1;
  for (int32_t i = 0; i < kB004Lids; ++i) {
    CCharMgr* p = Part(i);
    if (p && Hp(p) >= standing) ++m_lidsAlive;
    if (!m_modeA && p && Hp(p) < 2.0f && !m_lidBroken[i]) m_lastLid = i;
  }

  char name[64];
  for (int32_t i = 0; i < kB004Lids; ++i) {
    if (m_lidBroken[i]) {
      if (!ClipIs(m_futaNode[i], "Off")) {
        PlayClip(m_futaNode[i], "Off");
        PlayClip(m_caNode[i], "Off");
      }
      continue;
    }
    CCharMgr* p = Part(i);
    const float h = p ? std::max(Hp(p), 0.0f) : -1.0f;
    const int32_t hits = p ? p->m_hitCount : -1;
    if (hits != m_lidHitSeen[i] && h > 0.0f) {
      PlayClip(m_futaNode[i], "Damage");
      ++m_lidHitSeen[i];
    }
    bool breaks = false;
    if (m_modeA) {
      breaks = h < 1.0f;
    } else if (h < 2.0f) {
      const bool keep = m_stage < 15 && m_lidsAlive == 0 && i == m_lastLid;
      if (p) SetCurrentHp(p, keep ? 1.0f : 0.0f);
      breaks = !keep;
    }
    if (breaks) {
      std::snprintf(name, sizeof name, "Null_futa%02d", i + 1);
      SpawnNodeAttackEffect(this, this, kBreakEffect, 0x40000, 1.0f, name, 1.0f);
      m_lidBroken[i] = 1;
    }
  }

  if (m_modeA) {
    if (m_lidsAlive == 0 && m_hornOpened == 0) {
      PlayClip(NeedNode("Bone_head_horn2"), "On");
      if (CNode* mesh = NeedNode("Mesh_Body")) {
        const int32_t a = RowTexture(this, 1), b = RowTexture(this, 0), add = RowTexture(this, 2);
        if (a >= 0 && m_faceLock == 0) SetTextureNo(mesh, "cgfx_A_HeadHorn", a, 0);
        if (!(m_faceLock != 0 && a >= 0)) m_faceLock = 0;
        SetTextureNo(mesh, "cgfx_A_HeadHorn", add, 2);
        if (b >= 0 && m_faceLock == 0) SetTextureNo(mesh, "cgfx_B_HeadHorn_add", b, 0);
        if (!(m_faceLock != 0 && b >= 0)) m_faceLock = 0;
        SetTextureNo(mesh, "cgfx_B_HeadHorn_add", add, 2);
      }
      MSetWorkInt(this, kB004WorkHornOpen, 1);
      ++m_hornOpened;
    }
    return;
  }

  // Stage machine: at most one advance per step.
  if (m_stage >= 1 && m_stage < kB004FinalStage) {
    const StageRule& r = kStages[m_stage - 1];
    const float hp = ShownHp(this);
    bool advance = false;
    if (m_stage == 1) {
      advance = hp < maxHp * r.below || MFirstSlotIs(this, "ANI_UNI3");
    } else if (m_stage == 15) {
      advance = hp == 1.0f && MFirstSlotIs(this, "ANI_UNI4");
    } else if (r.waitFor) {
      advance = MFirstSlotIs(this, r.waitFor);
    } else {
      advance = hp < maxHp * r.below && (!r.needUni4 || MFirstSlotIs(this, "ANI_UNI4"));
    }
    if (advance) {
      ++m_stage;
      if (r.start && !(m_stage == 2 && MFirstSlotIs(this, r.start))) SetMainMotionByName(r.start, -1, 1);
    }
  }

  // Arena: the current wall, its effect, the walls behind it off, hazards,
  // armoured lids.
  const int32_t w = WallOfStage(m_stage);
  CNode* point = m_airWall[w] ? MFindNode(m_airWall[w], "effect_point") : nullptr;
  if (m_wallEffectDue) {
    if (m_airWall[w]) m_airWallEffect[w] = SpawnOwnAttackEffect(this, 5000, 0, 0x10000, 0.1f, point, nullptr);
    m_wallEffectDue = 0;
  }
  for (int32_t m = 0; m < kB004Walls; ++m) {
    if (m == w) continue;
    StopEffect(&m_airWallEffect[m], false);
    if (m < w && m_airWall[m] && (m_airWall[m]->m_flags & kFlagWallOn)) SwitchWallOff(m_airWall[m]);
  }
  if (ShownHp(this) < maxHp * 0.75f && m_stage >= 3) {
    if (m_hazardDue) {
      if (EffectAlive(m_hazardEffect[m_hazardIndex])) StopEffect(&m_hazardEffect[m_hazardIndex], true);
      const float u = RandomUnitFloat();
      if (m_stage & 1) {
        m_hazardEffect[m_hazardIndex] =
            m_airWall[w] ? SpawnOwnAttackEffect(this, m_hazardVariant ? 5600 : 5800, 0, 0x10000, 0.1f, point, nullptr)
                         : 0;
        m_hazardInterval = 90.0f + 30.0f * u;
      } else {
        NeedNode("Null_ALL");
        SpawnNodeAttackEffectAt(this, this, m_hazardVariant ? 5601 : 5801, 0, 0x10000, 0.1f, "Null_ALL", 0.0f, 0.0f,
                                5.5f, 0.5235988f, nullptr);
        m_hazardInterval = (1.0f + u) * (ShownHp(this) < maxHp * 0.25f ? 15.0f : 30.0f);
      }
      if (m_bossLevel <= 0)
        m_hazardInterval *= 4.0f;
      else if (m_bossLevel == 1)
        m_hazardInterval *= 1.5f;
      m_hazardIndex = (m_hazardIndex + 1) % kB004Hazards;
      m_hazardDue = 0;
    }
    m_hazardTimer += m_frameFactor;
    if (m_hazardTimer > m_hazardInterval) {
      m_hazardTimer = 0.0f;
      m_hazardDue = 1;
      m_hazardVariant = (ShownHp(this) < maxHp * 0.5f && m_bossLevel == 2) ? (hal::CrtRand() & 1) : 1;
    }
  }
  m_wallEffectTimer += m_frameFactor;
  if (m_wallEffectTimer >= 30.0f) {
    m_wallEffectTimer = 0.0f;
    m_wallEffectDue = 1;
  }
  const float defence = BaseStatus(this).defence;
  const bool armoured = (m_stage & 1) == 0;
  for (int32_t m = 0; m < kB004Lids; ++m) {
    CCharMgr* p = Part(m);
    if (!p) continue;
    LevelStatus s = BaseStatus(p);
    s.defence = armoured ? defence * 50.0f : defence;
    StoreBaseStatus(p, s);
    p->m_subPartByte = armoured ? 2 : 0;
    if (!armoured || m_lidBroken[m]) {
      StopEffect(&m_spineEffect[m], false);
    } else if (m_spineEffect[m] == 0) {
      std::snprintf(name, sizeof name, "Null_spine%02d", m + 1);
      m_spineEffect[m] = SpawnMonsterAttackOnNode(this, kGlowEffect, name, 0, 0x40000, 0.0f);
    }
  }
}

// ---- Lid volley ----

void CMonsB004::FireLidBullet(int32_t lid) {
  using namespace b004_parts;
  if (lid < 0 || lid >= kB004Lids) return;
  char name[64];
  std::snprintf(name, sizeof name, "Null_futa%02d_2", lid + 1);
  CNode* muzzle = NeedNode(name);
  const bool broken = m_lidBroken[lid] != 0;
  Vec4 origin = m_pos;
  Vec4 dir{};
  if (muzzle) {
    const Matrix44& m = muzzle->m_worldmatrix;
    origin = Translation(m);
    const Vec4 y = Row(m, 1), z = Row(m, 2);
    if (broken) {
      const float dx = origin.x - m_pos.x, dy = origin.y - m_pos.y;
      const float k = (m_modeA && std::sqrt(dx * dx + dy * dy) >= std::sqrt(m_refDistXY2)) ? 0.5f : -0.5f;
      dir = Vec4{k * y.x + 0.5f * z.x, k * y.y + 0.5f * z.y, k * y.z + 0.5f * z.z, 0.0f};
    } else if (m_modeA) {
      dir = z;
    } else {
      dir = Vec4{0.5f * z.x - y.x, 0.5f * z.y - y.y, 0.5f * z.z - y.z, 0.0f};
    }
  } else {
    // Without its muzzle the lid fires from the boss along the boss's facing.
    const float f = GetYaw();
    dir = Vec4{-std::sin(f), -std::cos(f), 0.0f, 0.0f};
  }
  FireBulletParam p{};
  p.position = origin;
  p.direction = dir;
  p.owner = this;
  p.target = m_target;
  p.homingInterval = 1.0f;
  p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
  p.damage0 = 0.2f;  // power
  p.groundInterval = 1;
  p.trailEffectId = -1;
  p.extraValue = -1.0f;  // no radius override
  p.damage2 = 0x10000;   // attack attribute
  p.damage3 = 0;         // hit flags
  p.damage4 = 512;       // spawn flag word
  p.side = 3;
  if (broken) {
    p.speed = static_cast<float>(hal::CrtRand() % 5 + 4) / 6.0f;
    p.gravity = -0.05f;
    p.homingStart = 5.0f;
    p.homingEnd = 50.0f;
    p.homingTurn = 3.0f;
    p.homingPitchTurn = 0.0f;
    p.flags = 25;
    p.bounceFactor = 0.5f;
    p.bounceRadius = 0.5f;
    p.stopSpeed = 0.07f;
    p.contactNormal = 1;
    p.lifeTime = 100.0f;
    p.effectVectors[0] = Vec4{0.4f, 0.0f, 0.0f, 0.0f};
    p.effectId = 20000;
    p.groundEffectId = 22000;
  } else {
    p.speed = static_cast<float>(hal::CrtRand() % 5 + 4) / 15.0f;
    p.homingStart = 0.0f;
    p.homingEnd = m_modeA ? 50.0f : 100.0f;
    p.homingTurn = 3.0f;
    p.homingPitchTurn = m_modeA ? 0.0f : 3.0f;
    p.flags = 11;
    p.effectId = 10000;
    p.groundEffectId = 12000;
  }
  m_lidBullet[lid] = m_fire ? m_fire(p) : 0;
  Marker(~lid, origin, 3);
}

void CMonsB004::UpdateVolley() {
  using namespace b004_parts;
  auto lidPos = [&](int32_t i) { return m_futaNode[i] ? Translation(m_futaNode[i]->m_worldmatrix) : m_pos; };
  if (!m_volleyActive) {
    for (int32_t i = 0; i < kB004Lids; ++i) {
      const int32_t lid = m_volleyOrder[i];
      if (m_lidBullet[lid] == 0) continue;
      if (EffectAlive(m_lidBullet[lid])) break;
      Marker(~lid, lidPos(i), 0);
      m_lidBullet[lid] = 0;
      if (m_volleySignal) m_volleyActive = 1;
    }
    return;
  }
  const int32_t lid = m_volleyOrder[m_volleyIndex];
  const Vec4 at = lidPos(lid);
  m_volleyTimer += m_frameFactor;
  auto fire = [&] {
    m_volleyTimer = 0.0f;
    FireLidBullet(lid);
    ++m_volleyIndex;
    m_volleyFired = 0;
    m_volleyPhase = 0;
  };
  if (m_volleyPhase == 0 && m_volleyTimer > 0.0f) {
    Marker(~lid, at, 0);
    Marker(~lid, at, 1);
    m_volleyPhase = 1;
  } else if (!m_leaderNear) {
    if (m_volleyPhase == 1 && m_volleyTimer > 1.0f && !m_volleyFired) {
      char name[64];
      std::snprintf(name, sizeof name, "Null_futa%02d_2", lid + 1);
      if (NeedNode(name)) SpawnMonsterAttackOnNode(this, m_lidBroken[lid] ? 25000 : 15000, name, 0x100, 0x10000, 0.0f);
      Marker(~lid, at, 2);
      m_volleyPhase = 2;
      m_volleyFired = 1;
    } else if (m_volleyPhase == 2 && m_volleyTimer > 17.0f) {
      fire();
    }
  } else if ((m_volleyPhase == 1 && m_volleyTimer > 1.0f && !m_volleyFired) ||
             (m_volleyPhase == 2 && m_volleyTimer > 1.0f)) {
    fire();
  }
  if (m_volleyIndex >= kB004Lids) {
    m_volleyIndex = 0;
    m_volleyActive = 0;
  }
}

// ---- Horn strikes ----

bool CMonsB004::IsTargetOnStrikeSide() {
  using namespace b004_parts;
  // Without a target there is no side to strike.
  if (m_refilling || m_volleyActive || m_volleyReady || m_lidsAlive == 0 || !m_target) return false;
  CNode* lid7 = NeedNode(m_futaNode[6], "Bone_futa07");
  CNode* horn = NeedNode(m_hornBone, "Bone_head_horn");
  if (!lid7 || !horn) return false;
  const Vec4 f = Translation(lid7->m_worldmatrix), h = Translation(horn->m_worldmatrix);
  const Vec4 t = MLockedPosition(m_target);
  const Vec4 n = Normalised2D(h.y - f.y, -(h.x - f.x));
  const Vec4 w = Normalised2D(h.x - t.x, h.y - t.y);
  const float d = std::clamp(n.x * w.x + n.y * w.y, -1.0f, 1.0f);
  return std::acos(d) * 57.295773f > 90.0f;
}

void CMonsB004::UpdateHornStrikes() {
  using namespace b004_parts;
  if (!m_strikeActive && !m_barrageActive) return;
  const Vec4 markAt = m_caNode[0] ? Translation(m_caNode[0]->m_worldmatrix) : m_pos;
  auto mark = [&](int32_t kind) { Marker(kStrikeMarker, markAt, kind); };
  const float yawDegrees = GetYaw() * 0.31830984f * -180.0f;
  // The horn beam: from the horn's null up into the sky.
  auto beam = [&] {
    CNode* hornNull = NeedNode(m_hornNull, "Null_head_horn");
    if (!m_strikeAimFixed && hornNull) {
      m_beamEnd = hornNull->m_worldmatrix;
      m_beamEnd.m[14] += kRaise;
    }
    if (hornNull)
      SpawnOwnAttackEffectOnMatrices(this, 40000, 0x100, 0x10000, 0.0f, &hornNull->m_worldmatrix, &m_beamEnd);
    SpawnMonsterAttackOnNode(this, 41000, "Null_head_horn", 0, 0x40000, 0.0f);
    mark(2);
  };
  // Whom a strike aims at: the target, else the leader (null: nobody).
  CCharMgr* aim = m_target ? m_target : monster_shared::Leader();

  if (m_strikeActive) {
    m_strikeTimer += m_frameFactor / 30.0f;
    const float t = m_strikeTimer;
    if (m_strikeStep == 0 && t > 0.0f) {
      mark(0);
      mark(1);
      m_strikeStep = 1;
    } else if (m_strikeStep == 1 && t > 0.5f) {
      beam();
      m_strikeStep = 2;
    } else if (m_strikeStep == 2 && t > 1.0f) {
      if (!m_strikeAimFixed && aim) {
        Vec4 at{};
        {
          ArrangeLockGuard hold(aim);
          at = *aim->GetPos();
          m_strikeGround = aim->m_model ? aim->m_model->m_worldmatrix : aim->m_world;
        }
        m_strikeGround.m[12] = at.x;
        m_strikeGround.m[13] = at.y;
        m_strikeGround.m[14] = at.z;
        m_strikeTop = m_strikeGround;
        m_strikeTop.m[14] += kRaise;
        Vec4 hit{};
        if (GroundBelow(this, at, &hit)) m_strikeGround.m[14] = hit.z;
        m_strikeAimFixed = 1;
      }
      if (m_strikeAimFixed)
        SpawnOwnAttackEffectOnMatrices(this, 40000, 0x100, 0x10000, 0.0f, &m_strikeTop, &m_strikeGround);
      mark(2);
      m_strikeStep = 3;
    } else if (m_strikeStep == 3 && t > 1.0f) {
      if (aim) {
        const Vec4 at = MLockedPosition(aim);
        Vec4 impact = at;
        if (!GroundBelow(this, at, &impact)) impact = at;
        SpawnMonsterAttackAt(this, impact.x, impact.y, impact.z, yawDegrees);
      }
      mark(3);
      m_strikeStep = 4;
    } else if (m_strikeStep == 4 && t > 1.7f) {
      mark(0);
      m_strikeTimer = 0.0f;
      m_strikeStep = 0;
      m_strikeActive = 0;
      m_strikeAimFixed = 0;
    }
    return;
  }

  m_strikeTimer += m_frameFactor;
  const float t = m_strikeTimer;
  const int32_t step = std::clamp(m_barrageStep, 0, kB004Spots - 1);
  const Spot& spot = kSpots[std::clamp(m_barrageOrder[step], 0, kB004Spots - 1)];
  if (m_strikeStep == 0 && t > 0.0f) {
    mark(0);
    mark(1);
    m_strikeStep = 1;
  } else if (m_strikeStep == 1 && t > 15.0f) {
    beam();
    m_strikeStep = 2;
  } else if (m_strikeStep == 2 && t > 30.0f) {
    if (!m_strikeAimFixed) {
      CNode* n = NeedNode(spot.node);
      m_spotMissing = n ? 0 : 1;
      if (n) {
        const Matrix44& m = n->m_worldmatrix;
        const float u = RandomUnitFloat();
        Vec4 off = spot.lid < 0 ? Row(m, 0) : Row(m, 1);
        const float len = spot.lid < 0 ? 5.0f + 15.0f * u : -(1.0f + 14.0f * u);
        off = Vec4{off.x * len, off.y * len, off.z * len, 0.0f};
        if (spot.lid >= 0 && m_lidBroken[spot.lid]) off = Vec4{off.x * 100.0f, off.y * 100.0f, off.z * 100.0f, 0.0f};
        if (std::isnan(off.x) || std::isnan(off.y) || std::isnan(off.z)) ErrorLog("nan\n");
        m_strikeGround = m;
        m_strikeGround.m[12] += off.x;
        m_strikeGround.m[13] += off.y;
        m_strikeGround.m[14] += off.z;
        m_strikeTop = m_strikeGround;
        m_strikeTop.m[14] += kRaise;
        Vec4 hit{};
        if (GroundBelow(this, Translation(m_strikeGround), &hit)) m_strikeGround.m[14] = hit.z;
      }
      m_strikeAimFixed = 1;
    }
    if (!m_spotMissing)
      SpawnOwnAttackEffectOnMatrices(this, 40000, 0x100, 0x10000, 0.0f, &m_strikeTop, &m_strikeGround);
    mark(2);
    m_strikeStep = 3;
  } else if (m_strikeStep == 3 && t > 60.0f) {
    if (!m_spotMissing) {
      // No ground under the spot: the strike lands where the target (else the
      // leader) stands.
      Vec4 impact{};
      if (!GroundBelow(this, Translation(m_strikeGround), &impact)) impact = aim ? MLockedPosition(aim) : m_pos;
      SpawnMonsterAttackAt(this, impact.x, impact.y, impact.z, yawDegrees);
    }
    mark(3);
    m_strikeStep = 4;
  } else if (m_strikeStep == 4 && t > 75.0f) {
    mark(0);
    ++m_barrageStep;
    m_strikeTimer = -30.0f;
    m_strikeStep = 0;
    m_strikeAimFixed = 0;
  }
  if (m_barrageStep >= kB004Spots) {
    m_barrageActive = 0;
    m_barrageStep = 0;
  }
}
