#include "monster/boss_b005.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/jobs.h"
#include "model/node.h"
#include "monster/family_c.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace boss_b005 {

constexpr float kHalfTurn = 3.1415927f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kRadToDeg = 57.29578f;
constexpr Vec4 kArenaPoint{-317.8f, 1521.07f, 60.0f, 0.0f};
constexpr int32_t kBackLookWork = 60;  // CHRWORK[60]: the back head's look mode on the main body
// Work words: [46] front head out, [47] back head out, [48] front swoon, [49] back swoon; the
// heads' requests [50] front damage, [51] back damage, [52] front knock-down, [53] back knock-down.
constexpr int32_t kWorkFrontOut = 46, kWorkBackOut = 47, kWorkFrontSwoon = 48, kWorkBackSwoon = 49;
constexpr int32_t kWorkFrontDamage = 50, kWorkBackDamage = 51, kWorkFrontDown = 52, kWorkBackDown = 53;
constexpr int32_t kFrontSlot = 6, kBackSlot = 7;
constexpr int32_t kProcAppear = 1000, kProcScatter = 1100, kProcRing = 1200;
constexpr int32_t kRingEffect = 190000;
constexpr int32_t kRingVoice = 91;
constexpr uint32_t kHeadOutFlags = 0x2208u;

// Head flag bits.
constexpr int32_t kFlagFrontSwoon = 1, kFlagBackSwoon = 2, kFlagFrontOut = 4, kFlagBackOut = 8;
constexpr int32_t kFront = kFlagFrontSwoon | kFlagFrontOut;  // bits 1 or 4
constexpr int32_t kBack = kFlagBackSwoon | kFlagBackOut;     // bits 2 or 8
constexpr int32_t kSwoons = kFlagFrontSwoon | kFlagBackSwoon;

template <class T>
CArrangeBase* Create() {
  return new T();
}

constexpr MJointSetup kFrontJoints[8] = {
    {"Bone_neck1", -15, 10, -15, 15}, {"Bone_neck2", -15, 10, -15, 15}, {"Bone_neck3", -15, 10, -15, 15},
    {"Bone_neck4", -15, 10, -15, 15}, {"Bone_neck5", -15, 10, -15, 15}, {"Bone_neck6", -15, 10, -15, 15},
    {"Bone_head", -15, 10, -15, 15},  {"Bone_jaw", -15, 1, -15, 15}};
constexpr MJointSetup kBackJoints[4] = {{"Bone_bk_neck1", -15, 2, -40, 40},
                                        {"Bone_bk_neck2", -15, 2, -40, 40},
                                        {"Bone_bk_head", -15, 1, -15, 15},
                                        {"Bone_bk_head_top", -15, 1, -15, 15}};

// A neck chain that is fully on from its first active step.
void BuildChain(CCharMgr* c, LookAtJoint* chain, bool back) {
  const int32_t n = back ? 4 : 8;
  InitMLookAtChain(chain, n);
  SetupMLookAtChain(c, chain, back ? kBackJoints : kFrontJoints, n);
  for (int32_t i = 0; i < n; ++i) {
    chain[i].blend = 1.0f;
    if (!chain[i].node) chain[i].weight = 1.0f;
  }
}

void FindFeatureNodes(CCharMgr* c, CNode** out) {
  out[0] = MFindNode(c, "Bone_jaw");
  out[1] = MFindNode(c, "Bone_Lupper_eyelid");
  out[2] = MFindNode(c, "Bone_Rupper_eyelid");
}

Vec4 NodePos(const CNode* n) {
  const Matrix44& w = n->m_worldmatrix;
  return Vec4{w.m[12], w.m[13], w.m[14], 0.0f};
}

// The pitch of a vector below the horizontal, as the heads correct their aim with it.
float PitchCorrection(const Vec4& d) { return kHalfTurn - SafeAtan2(d.z, -std::sqrt(d.x * d.x + d.y * d.y)); }

// The front chain's correction from the jaw up to the middle of the eyelids (-0 without them).
float EyelidCorrection(CNode* const* f) {
  if (!f[0] || !f[1] || !f[2]) return -0.0f;
  const Vec4 j = NodePos(f[0]), l = NodePos(f[1]), r = NodePos(f[2]);
  return PitchCorrection(Vec4{0.5f * (l.x + r.x) - j.x, 0.5f * (l.y + r.y) - j.y, 0.5f * (l.z + r.z) - j.z, 0.0f});
}

// The look-at of one neck chain: the target's body point in look mode 0 when the target is a
// party character; otherwise 5 ahead and 8 below the chain's end (front) or 1 ahead at its
// height (back).
bool ChainLookAt(CMonster* self, LookAtJoint* chain, int32_t mode, bool back, float correction, float* lastYaw,
                 bool flip) {
  CNode* end = MLookAtEndNode(chain);
  CCharMgr* target = self->m_target;
  Vec4 t{};
  if (mode == 0 && target && (target->m_kind & 1)) {
    t = MLockedBodyPoint(target);
  } else if (end) {
    const float yaw = self->GetYaw();
    const Vec4 e = NodePos(end);
    const float ahead = back ? 1.0f : 5.0f;
    t = Vec4{e.x - ahead * std::sin(yaw), e.y - ahead * std::cos(yaw), back ? e.z : e.z - 8.0f, 0.0f};
  }
  return UpdateHeadLookAt(self, chain, &t, 0.0f, correction, mode != 2, mode == 1, lastYaw, mode == 3, 0.6f, flip);
}

// The process word the motion scripts mark on the running main slot.
AnimSlot& ProcessSlot(CCharMgr* c) { return c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0]; }

// A slot's frames from another body's: frame and previous frame less this body's step, the two
// play-state words (the elapsed time only while both play at the same speed, unless `both`).
void CopySlotFrames(CCharMgr* to, int32_t slot, const CCharMgr* from, bool both, bool lessStep) {
  AnimSlot& d = to->m_anim[slot];
  const AnimSlot& s = from->m_anim[slot];
  const float step = lessStep ? to->m_frameFactor : 0.0f;
  d.runFrame = s.runFrame - step;
  d.outputFrame = s.outputFrame - step;
  if (both) {
    d.elapsed = s.elapsed;
    d.speed = s.speed;
  } else if (d.speed == s.speed) {
    d.elapsed = s.elapsed;
  }
}

bool PlaysName(CCharMgr* c, int32_t slot, const char* name) {
  const int32_t id = MMotionId(c, name);
  return id >= 0 && c->m_anim[slot].currentMotion == id;
}

void PlaySlot(CCharMgr* c, int32_t slot, const char* name) {
  if (c) c->SetSlotMotionByName(c->m_anim, kAnimSlotCount, name, slot, 1);
}

float Dist2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The angle between the facing direction and the ground direction toward p.
float AngleToward(CCharMgr* from, float facing, const Vec4& p) {
  const float dx = p.x - from->m_pos.x, dy = p.y - from->m_pos.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.0f) return 0.0f;
  const float c = (-std::sin(facing) * dx - std::cos(facing) * dy) / len;
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

}  // namespace boss_b005

// ---- Motion ids ----

void B005Motions::Load(CCharMgr* c) {
  run = MMotionId(c, "ANI_RUN");
  runB = MMotionId(c, "ANI_RUN_B");
  walk = MMotionId(c, "ANI_WALK");
  walkB = MMotionId(c, "ANI_WALK_B");
  wait = MMotionId(c, "ANI_WAIT");
  swoonS = MMotionId(c, "ANI_SWOON_S");
  swoon = MMotionId(c, "ANI_SWOON");
  swoonE = MMotionId(c, "ANI_SWOON_E");
  damageF = MMotionId(c, "ANI_DAMAGE_F");
  knockdownF = MMotionId(c, "ANI_KNOCKDOWN_F");
  dead = MMotionId(c, "ANI_DEAD");
  subSwoonE = MMotionId(c, "SUB_SWOON_E");
  subSwoonEB = MMotionId(c, "SUB_SWOON_E_B");
  atk10 = MMotionId(c, "ANI_ATK10");
}

bool B005Motions::Reacting(int32_t m) const {
  return m >= 0 && (m == damageF || m == knockdownF || m == swoonS || m == swoon || m == swoonE || m == dead);
}

bool B005Motions::Locomotion(int32_t m) const {
  return m >= 0 && (m == wait || m == run || m == runB || m == walk || m == walkB);
}

// ---- Main body ----

CMonsB005::CMonsB005() {
  InitMLookAtChain(m_frontChain, 8);
  InitMLookAtChain(m_backChain, 4);
  for (LookAtJoint& j : m_frontChain) j.blend = 1.0f;
  for (LookAtJoint& j : m_backChain) j.blend = 1.0f;
  m_actions.count = kB005Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
  m_flags |= 0x400u | 0x2000u | 0x10000u;
  m_cameraPreset.context = SceneContext(CurrentScene());
  RefreshMapRef(&m_cameraPreset);
}

bool CMonsB005::FindHeads() {
  const float maxHp = ShownMaxHp(this);
  const LevelStatus mine = BaseStatus(this);
  auto scan = [&](int32_t typeId) -> CCharMgr* {
    CCharMgr* last = nullptr;
    const int32_t n = ArrangeCount();
    for (int32_t i = 0; i < n; ++i) {
      CCharMgr* c = AsCharMgr(ArrangeAt(i));
      if (!c || !(c->m_kind & 4) || c->m_typeId != typeId || c->IsSubPart() || c->m_charGroup != m_charGroup ||
          (c->m_flags & kCharFlagParked))
        continue;
      last = c;
    }
    return last;
  };
  auto prepare = [&](CCharMgr* head, float defenceScale) {
    LevelStatus s = BaseStatus(head);
    s.maxHp = 0.5f * maxHp;
    s.hp = 0.5f * maxHp;
    s.defence = mine.defence * defenceScale;
    StoreBaseStatus(head, s);
    SetCurrentHp(head, 0.5f * maxHp);
    head->m_hit.staggerThreshold = m_hit.staggerThreshold;
    head->m_hit.knockdownThreshold = 0.5f * m_hit.knockdownThreshold;
    head->m_flags |= kCharFlagNoShadow;
  };
  m_frontHead = dynamic_cast<CMonsB005A*>(scan(kMonsB005ATypeId));
  if (m_frontHead) prepare(m_frontHead, 1.0f);
  m_backHead = dynamic_cast<CMonsB005B*>(scan(kMonsB005BTypeId));
  if (m_backHead) prepare(m_backHead, 1.2f);
  if (m_frontHead) m_frontIds.Load(m_frontHead);
  if (m_backHead) m_backIds.Load(m_backHead);
  m_headsFound = m_frontHead && m_backHead ? 1 : 0;
  return m_headsFound != 0;
}

void CMonsB005::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  m_previousAction = 0;
  FindHeads();
  m_frontReacting = m_backReacting = m_followFront = m_followBack = 0;
  m_frontDamageStarted = m_backDamageStarted = m_frontDownStarted = m_backDownStarted = 0;
  m_reversed = 0;
  m_savedFacing = m_turnFacing = 0.0f;
  m_turningWalk = 0;
  m_ids.Load(this);
  if (m_model) {
    boss_b005::BuildChain(this, m_frontChain, false);
    boss_b005::BuildChain(this, m_backChain, true);
  }
  boss_b005::FindFeatureNodes(this, m_featureNodes);
  m_backFeatureNodes[0] = MFindNode(this, "Bone_bk_head");
  m_backFeatureNodes[1] = MFindNode(this, "Bone_L_bk_upper_lip2");
}

void CMonsB005::OnObjectRemoved(CArrangeBase* object) {
  if (object && object == static_cast<CArrangeBase*>(m_frontHead)) m_frontHead = nullptr;
  if (object && object == static_cast<CArrangeBase*>(m_backHead)) m_backHead = nullptr;
  for (CCharMgr*& o : m_arenaObjects)
    if (o && static_cast<CArrangeBase*>(o) == object) o = nullptr;
  CCharMgr::OnObjectRemoved(object);
}

void CMonsB005::ShareHp() {
  const float m = ShownMaxHp(this);
  if (m_backHead) {
    const float max = ShownMaxHp(m_backHead);
    m_backLoss = std::min(max - m_backHead->GetHP(), 0.5f * m);
    if (m_backLoss > 0.5f * max) m_backHalfLost = 1;
  }
  if (m_frontHead) {
    const float max = ShownMaxHp(m_frontHead);
    m_frontLoss = std::min(0.5f * m, max - m_frontHead->GetHP());
    if (m_frontLoss > 0.5f * max) m_frontHalfLost = 1;
  }
  SetCurrentHp(this, m - m_backLoss - m_frontLoss);
}

void CMonsB005::SyncMotions() {
  using namespace boss_b005;
  CMonsB005A* f = m_frontHead;
  CMonsB005B* b = m_backHead;
  m_frontDamageStarted = m_backDamageStarted = m_frontDownStarted = m_backDownStarted = 0;
  for (CCharMgr* c : {static_cast<CCharMgr*>(this), static_cast<CCharMgr*>(f), static_cast<CCharMgr*>(b)})
    if (c) c->m_anim[0].held = 0;
  const int32_t M = MFirstSlotMotion(this);
  const int32_t backStart = b ? MFirstSlotMotion(b) : -1;
  m_frontReacting = f && (m_frontIds.Reacting(MFirstSlotMotion(f)) || m_frontIds.Reacting(M)) ? 1 : 0;
  m_backReacting = b && (m_backIds.Reacting(backStart) || m_backIds.Reacting(M)) ? 1 : 0;
  if (f) {
    const int32_t fm = MFirstSlotMotion(f);
    if (M == fm) {
      if (!m_frontReacting) m_followFront = 0;
    } else if (m_frontReacting) {
      if (m_followFront) {
        f->SetMainMotion(M, 0, 1);
      } else {
        SetMainMotion(fm, -1, 1);
        MoveCommandOf(this) = 2;
        m_followFront = 1;
      }
    } else {
      f->RequestMainMotion(M, 0, 1);
      m_followFront = 0;
    }
  }
  if (b) {
    if (M == backStart) {
      if (!m_backReacting) m_followBack = 0;
    } else if (m_backReacting) {
      if (m_followBack) {
        b->SetMainMotion(M, 0, 1);
      } else {
        SetMainMotion(backStart, -1, 1);
        MoveCommandOf(this) = 2;
        m_followBack = 1;
      }
    } else {
      b->RequestMainMotion(M, 0, 1);
    }
  }
  // The heads' requests: knock-downs, then damage motions, each started on the body and the head.
  struct Request {
    CCharMgr* head;
    int32_t work, slot, motion;
    uint8_t* started;
  };
  const Request requests[4] = {
      {f, kWorkFrontDown, kFrontSlot, m_frontIds.knockdownF, &m_frontDownStarted},
      {b, kWorkBackDown, kBackSlot, m_backIds.knockdownF, &m_backDownStarted},
      {f, kWorkFrontDamage, kFrontSlot, m_frontIds.damageF, &m_frontDamageStarted},
      {b, kWorkBackDamage, kBackSlot, m_backIds.damageF, &m_backDamageStarted},
  };
  for (const Request& r : requests) {
    if (!r.head || MGetWorkInt(r.head, r.work) == 0) continue;
    if (m_anim[r.slot].currentMotion != r.motion + 1) {
      SetMainMotion(r.motion, 0, 1);
      r.head->SetMainMotion(r.motion, 0, 1);
      *r.started = 1;
    }
    MSetWorkInt(r.head, r.work, 0);
  }
  // Swoons: the body takes the head's swoon start; its end plays on the head's layer slot.
  struct Swoon {
    CCharMgr* head;
    int32_t work, motion, slot;
    const char* end;
  };
  const Swoon swoons[2] = {{f, kWorkFrontSwoon, m_frontIds.swoonS, kFrontSlot, "SUB_SWOON_E"},
                           {b, kWorkBackSwoon, m_backIds.swoonS, kBackSlot, "SUB_SWOON_E_B"}};
  for (const Swoon& s : swoons) {
    if (!s.head) continue;
    const bool swooning = s.head->m_stunTime != 0.0f;
    const int32_t word = MGetWorkInt(this, s.work);
    if (swooning && word == 0) {
      SetMainMotion(s.motion, -1, 1);
    } else if (!swooning && word != 0) {
      PlaySlot(this, s.slot, s.end);
      PlaySlot(s.head, s.slot, s.end);
      MSetWorkInt(this, s.work, 0);
    }
  }
  if (f) {
    CopySlotFrames(f, 0, this, true, true);
    CopySlotFrames(f, kFrontSlot, this, false, true);
  }
  if (b) {
    CopySlotFrames(b, 0, this, true, true);
    CopySlotFrames(b, kBackSlot, this, false, true);
  }
  for (int32_t code = kWorkFrontOut; code <= kWorkBackSwoon; ++code) {
    if (MGetWorkInt(this, code) == 0) continue;
    MSetWorkInt(b, code, 1);
    MSetWorkInt(f, code, 1);
  }
  // A started reaction that the body does not show yet is asked for again.
  const int32_t now = MFirstSlotMotion(this);
  if (m_frontDownStarted && now != m_frontIds.knockdownF) MSetWorkInt(this, kWorkFrontDown, 1);
  if (m_backDownStarted && now != m_backIds.knockdownF) MSetWorkInt(this, kWorkBackDown, 1);
  if (m_frontDamageStarted && now != m_frontIds.damageF) MSetWorkInt(this, kWorkFrontDamage, 1);
  if (m_backDamageStarted && now != m_backIds.damageF) MSetWorkInt(this, kWorkBackDamage, 1);
  if (m_turningWalk)
    for (CCharMgr* c : {static_cast<CCharMgr*>(this), static_cast<CCharMgr*>(f), static_cast<CCharMgr*>(b)})
      if (c) c->m_anim[0].held = 1;
}

void CMonsB005::UpdateHeadFlags() {
  using namespace boss_b005;
  m_headFlags = (MGetWorkInt(this, kWorkFrontOut) ? kFlagFrontOut : 0) |
                (MGetWorkInt(this, kWorkBackOut) ? kFlagBackOut : 0) |
                (MGetWorkInt(this, kWorkFrontSwoon) ? kFlagFrontSwoon : 0) |
                (MGetWorkInt(this, kWorkBackSwoon) ? kFlagBackSwoon : 0);
}

void CMonsB005::UpdateFacing() {
  using namespace boss_b005;
  const uint8_t old = m_reversed;
  const bool behind = m_refBearing < -kQuarterTurn || m_refBearing > kQuarterTurn;
  m_reversed = behind ? 1 : 0;
  const int32_t F = m_headFlags;
  // Tested in this order: the last bit set wins.
  const struct {
    int32_t bit;
    uint8_t reversed;
  } forced[4] = {{kFlagFrontSwoon, 1}, {kFlagBackSwoon, 0}, {kFlagFrontOut, 1}, {kFlagBackOut, 0}};
  for (const auto& x : forced) {
    if (!(F & x.bit)) continue;
    m_reversed = x.reversed;
    m_facingHold = 0;
    m_facingTime = 0.0f;
  }
  if (F == 0) {
    if (m_facingHold == 1) {
      if (behind) m_reversed = 0;
      else m_facingHold = 0;
    } else if (m_facingHold == 2) {
      if (!behind) m_reversed = 1;
      else m_facingHold = 0;
    }
  }
  if (m_reversed == old) m_facingTime += m_frameFactor * 0.033333335f;
  else m_facingTime = 0.0f;
  if (!m_reversed) m_turningWalk = 0;
}

void CMonsB005::UpdateLookModes() {
  using namespace boss_b005;
  int32_t front = MGetWorkInt(this, kMLookModeWork);
  int32_t back = MGetWorkInt(this, kBackLookWork);
  if (m_ids.Locomotion(MFirstSlotMotion(this))) {
    bool known = true, behind = false;
    float d2 = 0.0f;
    if (m_target) {
      const Vec4 p = MLockedPosition(m_target);
      d2 = Dist2(p, m_pos);
      behind = AngleToward(this, GetYaw(), p) >= kQuarterTurn;
    } else if (monster_shared::Leader()) {
      d2 = m_refDistXY2;
      behind = m_refBearing >= kQuarterTurn;
    } else {
      known = false;
    }
    if (known) {
      if (behind) {
        if (d2 < 144.0f) back = 2;
        else if (d2 > 225.0f) back = 0;
      } else {
        if (d2 < 100.0f) front = 2;
        else if (d2 > 144.0f) front = 0;
      }
      if (d2 < 25.0f) front = back = 2;
    }
  } else {
    front = back = 2;
  }
  const int32_t F = m_headFlags;
  if (F & kFront) front = 2;
  if (F & kBack) back = 2;
  if (m_frontHead && m_frontIds.subSwoonE >= 0 && m_frontHead->m_anim[kFrontSlot].currentMotion == m_frontIds.subSwoonE)
    front = 2;
  if (m_backHead && m_backIds.subSwoonEB >= 0 && m_backHead->m_anim[kBackSlot].currentMotion == m_backIds.subSwoonEB)
    back = 2;
  if (m_frontHead && m_frontHead->m_stunTime > 0.0f) front = 3;
  MSetWorkInt(this, kMLookModeWork, front);
  MSetWorkInt(this, kBackLookWork, back);
}

void CMonsB005::UpdateArena() {
  using namespace boss_b005;
  AnimSlot& process = ProcessSlot(this);
  const int32_t proc = process.script.processNo;
  if (proc == kProcScatter) {
    const int32_t n = ArrangeCount();
    for (int32_t i = 0; i < n && !m_arenaObjects[kB005ArenaSlots - 1]; ++i) {
      CCharMgr* c = AsCharMgr(ArrangeAt(i));
      if (!c || !(c->m_kind & 8) || c->IsSubPart() || c->m_charGroup != m_charGroup) continue;
      int32_t slot = 0;
      while (slot < kB005ArenaSlots && m_arenaObjects[slot]) ++slot;
      if (slot >= kB005ArenaSlots) break;
      char name[64];
      std::snprintf(name, sizeof name, "obj_b005_%02d", slot);
      // An object that does not carry the free slot's name is left where it is.
      if (std::strncmp(c->m_name, name, sizeof c->m_name) != 0) continue;
      m_arenaObjects[slot] = c;
      c->SetPosV(&kArenaPoint);
    }
    for (int32_t s = 0; s < kB005ArenaSlots; ++s) {
      CCharMgr* o = m_arenaObjects[s];
      if (!o) continue;
      ArrangeLockGuard hold(o);
      o->m_flags &= ~kCharFlagParked;
      const Vec4 p = o->m_pos;
      Vec4 at{};
      // Redrawn while it lands on an earlier object or next to the body (bounded: no hang).
      for (int32_t tries = 0; tries < 64; ++tries) {
        const float r = 10.0f + 35.0f * RandomUnitFloat();
        const float angle = -2.0f * kHalfTurn * RandomUnitFloat();
        at = Vec4{p.x + r * std::sin(angle), p.y - r * std::cos(angle), p.z, 0.0f};
        for (float v : {at.x, at.y, at.z})
          if (std::isnan(v)) ErrorLog("nan\n");
        bool crowded = std::fabs(at.x - m_pos.x) < 20.0f && std::fabs(at.y - m_pos.y) < 20.0f &&
                       std::fabs(at.z - m_pos.z) < 5.0f;
        for (int32_t e = 0; e < s && !crowded; ++e) {
          const CCharMgr* q = m_arenaObjects[e];
          crowded = q && std::fabs(at.x - q->m_pos.x) < 5.0f && std::fabs(at.y - q->m_pos.y) < 5.0f &&
                    std::fabs(at.z - q->m_pos.z) < 5.0f;
        }
        if (!crowded) break;
      }
      o->SetPosV(&at);
    }
    process.script.processNo = 0;
  } else if (proc == kProcAppear) {
    for (CCharMgr* o : m_arenaObjects)
      if (o) o->RequestMainMotionByName("ANI_APPEAR", -1, 1);
  }
  if (m_ids.atk10 < 0 || MFirstSlotMotion(this) != m_ids.atk10) {
    for (CCharMgr*& o : m_arenaObjects) {
      if (!o || (o->m_flags & kCharFlagParked) || !PlaysName(o, 0, "ANI_WAIT")) continue;
      o->m_flags |= kCharFlagParked;
      o->SetPosV(&kArenaPoint);
      o = nullptr;
    }
  }
  if (process.script.processNo == kProcRing) {
    const Vec4 root = m_model ? NodePos(m_model) : m_pos;
    // The shared spawner carries whole powers only: the ring's strength (0.075 above level 0,
    // else 0.015) rounds to none.
    m_ringEffect = SpawnNodeAttackEffectAt(this, this, kRingEffect, 0x40000u, 256, 0, "root", kArenaPoint.x - root.x,
                                           kArenaPoint.y - root.y, kArenaPoint.z - root.z, 0.0f, nullptr);
    process.script.processNo = 0;
  }
  for (CCharMgr* o : m_arenaObjects)
    if (o) o->m_frameFactor = m_stepTime;
  if (!m_ringVoiceDone && m_ringEffect) {
    CCharMgr* leader = monster_shared::Leader();
    if (leader && leader->m_hit.caughtBy.load(std::memory_order_relaxed) == m_ringEffect) {
      const MonsterServices& s = GetMonsterArea().services;
      if (s.playActVoice) s.playActVoice(kRingVoice, true, 0);
      m_ringVoiceDone = 1;
    }
  }
}

void CMonsB005::UpdateCamera() {
  CCharMgr* leader = monster_shared::Leader();
  if (!leader) return;
  const Vec4 p = MLockedPosition(leader);
  const int32_t near = boss_b005::Dist2(p, m_pos) <= 100.0f ? 1 : 0;
  if (near == m_cameraNear) return;
  m_cameraNear = near;
  if (near) MStartCameraPreset(&m_cameraPreset, 30.0f, 1, 12.0f, 60.0f, -10.0f, 1.0f);
  else MStartCameraPreset(&m_cameraPreset, 30.0f, 1, 8.0f, 60.0f, 0.0f, 0.0f);
}

int32_t CMonsB005::AITick() {
  if (!m_mon.aiStarted || monster_shared::NoBossRegistered()) return 1;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB005Actions);
  // Until both heads are known the body only stands (the think starts nothing else).
  if (!m_headsFound && !FindHeads()) return 1;
  ShareHp();
  CharAtariSetFlags(this, 0x1000u);
  SyncMotions();
  UpdateHeadFlags();
  UpdateFacing();
  UpdateLookModes();
  UpdateArena();
  UpdateCamera();
  const bool idle = m_ms.busy == 0 && m_mon.waitTime > 0.0f;
  const int32_t command = MoveCommandOf(this);
  if (command == 0 && idle) MoveModeOf(this) = 2;
  else if ((command == 1 || command == 3) && idle) m_turnRate = 0.0f;
  return 1;
}

bool CMonsB005::SweepClear(float distance) {
  const float f = GetYaw();
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + m_radius, 0.0f};
  const Vec4 to{m_pos.x - distance * std::sin(f), m_pos.y - distance * std::cos(f), m_pos.z + m_radius, 0.0f};
  return MCapsuleProbeFree(this, &from, &to, 0.5f * m_radius);
}

void CMonsB005::FillActions(bool wallAhead, bool wallBehind) {
  using namespace boss_b005;
  const int32_t L = m_bossLevel;
  const int32_t F = m_headFlags;
  const bool target = m_target != nullptr;
  const float angle = std::fabs(m_refBearing) * kRadToDeg;
  const float d2 = m_refDistXY2;
  const bool rev = m_reversed != 0;
  const bool front = m_frontHead != nullptr, back = m_backHead != nullptr;
  const bool frontSwoonEnd = front && (PlaysName(m_frontHead, kFrontSlot, "SUB_SWOON_E") ||
                                       PlaysName(m_frontHead, kFrontSlot, "SUB_SWOON_E_B"));
  const float f = GetYaw();
  const Vec4 tip{-8.0f * std::sin(f), -8.0f * std::cos(f), 0.0f, 0.0f};
  const Vec4 origin{};
  const Vec4 offset{m_toRef.x, m_toRef.y, 0.0f, 0.0f};
  const bool inLine = DistSqPointSegment2D(&offset, &origin, &tip) < 64.0f;
  const bool bothSides = (F & kFront) && (F & kBack);
  const float turn = WrapBearing(m_yawGoal - GetYaw()) * kRadToDeg;
  const bool midRange = d2 >= 900.0f && d2 <= 2500.0f;
  const bool halfHp = GetHP() <= 0.5f * ShownMaxHp(this);
  bool arenaEmpty = true;
  for (CCharMgr* o : m_arenaObjects) arenaEmpty = arenaEmpty && !o;
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  // The front attacks need the front head, the reversed ones the back head.
  const Row rows[kB005Actions] = {
      {0, 0, 0, false},
      {200, 0, 120 - 15 * L, !m_frontHalfLost && F == 0 && !frontSwoonEnd},
      {200, 0, 120 - 15 * L, !m_backHalfLost && F == 0 && !frontSwoonEnd},
      {400, 55 - 15 * L, 105 - 15 * L, front && !(F & kFront) && !rev && angle <= 60.0f && d2 >= 225.0f && target},
      {500, 50 - 15 * L, 100 - 15 * L,
       front && !(F & kFront) && !rev && target && angle <= 60.0f && d2 <= 225.0f && inLine},
      {500, 105 - 15 * L, 180 - 30 * L, front && m_frontHalfLost && !(F & kFront) && !rev && angle <= 90.0f && target},
      {500, 90 - 15 * L, 120 - 15 * L, !(F & kSwoons) && d2 <= 900.0f},
      {500, 40 - 15 * L, 240 - 30 * L, back && m_backHalfLost && !(F & kBack) && rev && angle >= 90.0f},
      {400, 60 - 15 * L, 90 - 15 * L,
       back && !(F & kBack) && rev && angle >= 90.0f && target && d2 >= 156.25f && d2 <= 1225.0f},
      {400, 45 - 15 * L, 75 - 15 * L, back && !(F & kBack) && rev && angle >= 90.0f && d2 <= 625.0f},
      {600, 75 - 15 * L, 105 - 15 * L, !(F & kSwoons) && d2 <= 324.0f && angle >= 70.0f && angle <= 100.0f},
      {600, 90 - 15 * L, 120 - 15 * L, !(F & kSwoons) && d2 <= 100.0f},
      {m_atk10Uses == 0 ? 400 : 100, 30 - 15 * L, 1800 - 100 * L, !(F & kSwoons) && halfHp && arenaEmpty},
      {400, 0, 120 - 15 * L, front && !bothSides && !rev && turn > 10.0f},
      {400, 0, 120 - 15 * L, back && !bothSides && rev && turn > 10.0f},
      {0, 0, 0, !(F & kSwoons) && !wallAhead && (!rev || midRange)},
      {0, 0, 0, !(F & kSwoons) && !wallBehind && (rev || midRange)},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB005Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
}

void CMonsB005::Think() {
  using namespace boss_b005;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  auto command = [&](int32_t code, int32_t frames, float p1, float p2, float p3) {
    MonsterActEntry record{};
    record.actKind = code;
    record.duration = frames;
    ChooseMonsterAttack(this, &record, 1, p1, p2, p3, 0.0f, 0.0f);
  };
  if (!m_headsFound) {
    // Without both heads the creature cannot fight: it stands.
    ResetMoveRequest(this, 0);
    command(134, 120, 0.0f, 0.0f, 0.0f);
    m_mon.waitTime = 30.0f;
    return;
  }
  const bool wallAhead = !SweepClear(15.0f);
  const bool wallBehind = !SweepClear(-10.0f);
  FillActions(wallAhead, wallBehind);
  const int32_t F = m_headFlags;
  const float ta = m_refBearing;
  if ((F & kFront) && (F & kBack)) {
    m_forcedAction = 0;
  } else {
    EffectState state{};
    if (m_ringEffect && EffectBridge::GetEffectState(GetEffectArea().manager, m_ringEffect, &state) != 0 &&
        m_refDistXY2 > 256.0f)
      m_forcedAction = 1;
    const bool ahead = ta >= -kQuarterTurn && ta <= kQuarterTurn;
    auto turnAhead = [&]() {
      m_facingHold = 2;
      m_forcedAction = ta > 0.0f ? 13 : 14;
    };
    auto turnBehind = [&]() {
      m_facingHold = 1;
      m_forcedAction = ta >= 0.0f ? 14 : 13;
    };
    if ((F & kFlagFrontSwoon) && ahead) {
      if (RandomInt() % 3 == 0) turnAhead();
    } else if ((F & kFlagBackSwoon) && !ahead) {
      if (RandomInt() % 2 == 0) turnBehind();
    }
    const float angle = std::fabs(ta) * kRadToDeg;
    const bool side = m_refDistXY2 <= 324.0f && angle >= 70.0f && angle <= 100.0f;
    const bool near = m_refDistXY2 <= 100.0f;
    auto forcedTurn = [&]() { return (F & kSwoons) || !(side || near) || RandomInt() % 3 == 0; };
    if ((F & kFlagFrontOut) && ahead) {
      if (forcedTurn()) turnAhead();
    } else if ((F & kFlagBackOut) && !ahead) {
      if (forcedTurn()) turnBehind();
    }
    auto wall = [&](int32_t step) {
      int32_t a = (F & kSwoons) ? 1 : step;
      if (m_previousAction == 15 || m_previousAction == 16) a = 1;
      m_forcedAction = m_currentAction = a;
    };
    if (wallAhead) wall(16);
    if (wallBehind) wall(15);
    if (m_facingTime >= 20.0f && F == 0) {
      if (m_reversed) turnBehind();
      else turnAhead();
      m_facingTime = 0.0f;
    }
  }
  if (PlaysName(this, kFrontSlot, "SUB_SWOON_E")) m_forcedAction = 0;
  if (PlaysName(this, kBackSlot, "SUB_SWOON_E_B")) m_forcedAction = 0;
  m_previousAction = m_currentAction;
  m_currentAction = PickWeightedAction(this, &m_actions);
  const int32_t pick = m_currentAction;
  if (pick == 12) ++m_atk10Uses;
  if (m_atk10Uses == 1) m_actions.desire[12] /= 4;
  ResetMoveRequest(this, 0);
  m_actionMoveCommand = 0;
  static constexpr const char* kMotion[kB005Actions] = {
      nullptr,     nullptr,     nullptr,     "ANI_ATK1",  "ANI_ATK2",   "ANI_ATK3",   "ANI_ATK4",
      "ANI_ATK5",  "ANI_ATK6",  "ANI_ATK7",  "ANI_ATK8",  "ANI_ATK9",   "ANI_ATK10",  "ANI_ATK11",
      "ANI_ATK12", "ANI_STEP_F", "ANI_STEP_B"};
  if (pick == 7 || pick == 13 || pick == 14) {
    m_actionMoveCommand = 3;
    MoveTimeOf(this) = 35.0f;
  }
  if (m_actionMoveCommand != 0) {
    MoveCommandOf(this) = m_actionMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
  if (const char* motion = kMotion[pick]) {
    RequestMainMotionByName(motion, -1, 1);
    if (m_frontHead) m_frontHead->RequestMainMotionByName(motion, -1, 1);
    if (m_backHead) m_backHead->RequestMainMotionByName(motion, -1, 1);
  } else if (pick == 1) {
    command(133, 120 - 15 * L, 15.0f, 0.0f, 0.0f);
  } else if (pick == 2) {
    command(167, 120 - 15 * L, 50.0f, 1.0f, 1.0f);
  } else {
    command(134, 120 - 60 * m_frontHalfLost, 0.0f, 0.0f, 0.0f);
  }
}

int32_t CMonsB005::Behave() {
  const int32_t result = CBossSAI_M::Behave();
  FollowReversed();
  return result;
}

void CMonsB005::FollowReversed() {
  if (!m_reversed || !m_headsFound) return;
  CMonsB005A* f = m_frontHead;
  CMonsB005B* b = m_backHead;
  auto backFollows = [&]() {
    if (!b) return;
    b->SetPosV(&m_pos);
    b->m_yaw = b->m_yawTarget = m_yawTarget + boss_b005::kHalfTurn;
  };
  auto allRestart = [&](int32_t motion) {
    for (CCharMgr* c : {static_cast<CCharMgr*>(this), static_cast<CCharMgr*>(f), static_cast<CCharMgr*>(b)})
      if (c) c->SetMainMotion(motion, -1, 1);
    for (CCharMgr* c : {static_cast<CCharMgr*>(f), static_cast<CCharMgr*>(b)})
      if (c) c->m_anim[0].held = 1;
  };
  auto runBit = [&]() {
    if (m_walk != 0 || m_runByte != 0) m_moveFlags |= kCharMoveRun;
    else m_moveFlags &= ~kCharMoveRun;
  };
  switch (MoveCommandOf(this)) {
    case 1:
      if (!m_turningWalk) {
        runBit();
        allRestart(m_ids.runB);
        backFollows();
      }
      break;
    case 12:
      if (!m_turningWalk) {
        runBit();
        allRestart(m_ids.run);
        for (CCharMgr* c : {static_cast<CCharMgr*>(f), static_cast<CCharMgr*>(b)})
          if (c) c->SetPosV(&m_pos);
        m_yawTarget = m_yaw;
      }
      break;
    case 3: backFollows(); break;
    default:
      if (m_turningWalk) m_yawGoal = m_savedFacing;
      break;
  }
}

void CMonsB005::ChooseMoveMotion() {
  using namespace boss_b005;
  const int32_t F = m_headFlags;
  if ((F & kFront) && (F & kBack)) return;
  const int32_t command = MoveCommandOf(this);
  if (m_reversed) {
    if (command == 1 || command == 3 || command == 12) {
      m_yawTarget = m_savedFacing = m_yaw;
      m_turnFacing = WrapBearing(m_yawGoal + kHalfTurn);
      if (command == 1) m_moveInput = Vec4{-m_moveInput.x, -m_moveInput.y, -m_moveInput.z, -m_moveInput.w};
    } else {
      m_yaw = m_savedFacing = m_yawTarget;
    }
  }
  CCharMgr::ChooseMoveMotion();
  if (m_reversed) {
    const float step = m_turnSpeed * m_turnRate * m_frameFactor;
    const int32_t now = MFirstSlotMotion(this);
    if (command == 1) {
      const bool walking = now == m_ids.runB || now == m_ids.walkB || PlaysName(this, 0, "ANI_WALK_B_LP") ||
                           PlaysName(this, 0, "ANI_RUN_B_LP");
      if (!walking) {
        m_yaw = m_yawTarget = m_savedFacing;
      } else {
        const float g = std::clamp(WrapBearing(m_turnFacing - m_savedFacing), -step, step);
        m_turnFacing = m_yaw;
        m_yaw = WrapBearing(m_savedFacing + g);
        if (m_backHead) m_backHead->m_yaw = m_savedFacing + g + kHalfTurn;
        m_turningWalk = 1;
      }
    } else if (command == 3 || command == 12) {
      static constexpr const char* kTurning[] = {"ANI_WALK_LP", "ANI_RUN_LP", "ANI_ATK11", "ANI_ATK12", "ANI_ATK5"};
      bool turning = now == m_ids.run || now == m_ids.walk;
      for (const char* n : kTurning) turning = turning || PlaysName(this, 0, n);
      if (!turning) {
        m_yaw = m_yawTarget = m_savedFacing;
      } else if (m_target) {
        // Without a target the body keeps its facing.
        const Vec4 p = MLockedPosition(m_target);
        const float h = WrapBearing(SafeAtan2(-(p.x - m_pos.x), -(p.y - m_pos.y)));
        float u = h + kHalfTurn - GetYaw();
        if (u > kHalfTurn) u -= 2.0f * kHalfTurn;
        const float v = u >= 0.0f ? kHalfTurn - u : -kHalfTurn - u;
        const float a = std::clamp(v, -step, step);
        m_turnFacing = m_yaw;
        m_yaw = m_yawTarget = m_yawTarget - a;
        if (command == 3 && step != 0.0f) MoveTimeOf(this) = a != 0.0f ? 10.0f : 0.0f;
        m_turningWalk = 1;
      }
    } else {
      m_turningWalk = 0;
    }
  }
  if (command == 12)
    for (CCharMgr* c : {static_cast<CCharMgr*>(m_frontHead), static_cast<CCharMgr*>(m_backHead)})
      if (c) c->SetPosV(&m_pos);
}

void CMonsB005::PreStep() {
  if (StepCameraFade(this)) return;
  if (!m_mon.aiStarted) {
    CCharMgr::PreStep();
    return;
  }
  // The fighting boss never stays faded for the camera.
  m_fadeAlpha = std::clamp(m_fadeAlpha + 0.2f, 0.0f, 1.0f);
}

void CMonsB005::PostStep() {
  using namespace boss_b005;
  bool done = false;
  if (m_mon.aiStarted) {
    done = ChainLookAt(this, m_frontChain, MGetWorkInt(this, kMLookModeWork), false,
                       EyelidCorrection(m_featureNodes), &m_frontLookYaw, false);
    if (m_mon.aiStarted)
      done = ChainLookAt(this, m_backChain, MGetWorkInt(this, kBackLookWork), true, -0.0f, &m_backLookYaw, true);
  }
  if (!done) CCharMgr::PostStep();
}

int32_t CMonsB005::Die() {
  CMonsB005A* f = m_frontHead;
  CMonsB005B* b = m_backHead;
  if (f && b) {
    if (m_dyingTime == 0.0f) {
      b->SetMainMotion(m_ids.dead, 0, 1);
      f->SetMainMotion(m_ids.dead, 0, 1);
    }
    for (int32_t slot : {0, 6, 8}) boss_b005::CopySlotFrames(f, slot, this, true, true);
    for (int32_t slot : {0, 7, 9}) boss_b005::CopySlotFrames(b, slot, this, true, true);
  }
  return CBossSAI_M::Die();
}

// ---- Heads ----

CMonsB005Head::CMonsB005Head(bool back) : m_back(back) {
  InitMLookAtChain(m_headChain, back ? 4 : 8);
  for (LookAtJoint& j : m_headChain) j.blend = 1.0f;
  m_hasPostStep = 1;
}

CMonster* CMonsB005Head::Parent() const { return m_owner ? AsMonster(m_owner) : nullptr; }

void CMonsB005Head::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  if (CMonster* parent = Parent()) ZRegisterBoss(parent);
  const int32_t other = m_back ? kMonsB005ATypeId : kMonsB005BTypeId;
  m_otherHead = nullptr;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n; ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 4) || c->m_typeId != other || c->IsSubPart() || c->m_charGroup != m_charGroup) continue;
    if (auto* h = dynamic_cast<CMonsB005Head*>(c)) m_otherHead = h;
  }
  m_deathStarted = 0;
  m_ids.Load(this);
  if (m_model) boss_b005::BuildChain(this, m_headChain, m_back);
  if (!m_back) boss_b005::FindFeatureNodes(this, m_featureNodes);
  for (int32_t i = 0; m_subParts && i < m_subPartCount; ++i) {
    CCharMgr* part = m_subParts[i];
    if (!part) continue;
    LevelStatus s = BaseStatus(part);
    s.defence = std::min(s.defence, 9998.0f);
    StoreBaseStatus(part, s);
    if (i > 0) SubPartsSetShapeCooldown(this, i, -1);
  }
}

void CMonsB005Head::UpdateLookMode() {
  using namespace boss_b005;
  CMonster* parent = Parent();
  int32_t mode = MGetWorkInt(this, kMLookModeWork);
  if (m_ids.Locomotion(MFirstSlotMotion(this))) {
    bool known = true, watched = false;
    float d2 = 0.0f;
    const bool withTarget = parent->m_target != nullptr;
    if (withTarget) {
      const Vec4 p = MLockedPosition(parent->m_target);
      d2 = Dist2(p, m_pos);
      const float a = AngleToward(parent, parent->GetYaw(), p);
      watched = m_back ? a > kQuarterTurn : a < kQuarterTurn;
    } else if (monster_shared::Leader()) {
      d2 = parent->m_refDistXY2;
      watched = m_back ? parent->m_refBearing > kQuarterTurn : parent->m_refBearing < kQuarterTurn;
    } else {
      known = false;
    }
    if (known) {
      if (watched) {
        const float near = m_back && withTarget ? 144.0f : 100.0f;
        const float far = m_back ? 225.0f : 144.0f;
        if (d2 < near) mode = 2;
        else if (d2 > far) mode = 0;
      } else if (d2 < 25.0f) {
        mode = 2;
      }
    }
    const int32_t out = MGetWorkInt(this, m_back ? kWorkBackOut : kWorkFrontOut);
    const int32_t swoon = MGetWorkInt(this, m_back ? kWorkBackSwoon : kWorkFrontSwoon);
    if (out || swoon) mode = 2;
  } else {
    mode = 2;
  }
  if (!m_back && m_stunTime > 0.0f) mode = 3;
  MSetWorkInt(this, kMLookModeWork, mode);
}

int32_t CMonsB005Head::AITick() {
  CMonster* parent = Parent();
  if (!parent) return 1;
  if (m_back) MoveCommandOf(this) = MoveCommandOf(parent);
  if (m_mon.aiStarted) {
    if (GetHP() <= 0.0f) {
      m_flags |= boss_b005::kHeadOutFlags;
      CharAtariSetFlags(this, 0x1000u);
      // A lock-on on this head goes over to the other head, or off when the body is dead.
      GameScene* scene = CurrentScene();
      if (scene && scene->lockOnTarget == static_cast<SceneObject*>(this))
        scene->lockOnTarget = parent->GetHP() > 0.0f ? m_otherHead : nullptr;
    }
    if (!m_back) {
      m_yaw = parent->m_yaw;
      m_yawTarget = parent->m_yawTarget;
    }
    UpdateLookMode();
  }
  if (!m_back) {
    MoveCommandOf(this) = MoveCommandOf(parent);
    if (MoveCommandOf(this) == 12) {
      MonsterActEntry record{};
      record.actKind = 167;
      record.duration = 120 - 15 * m_bossLevel;
      ChooseMonsterAttack(this, &record, 1, 50.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    }
  }
  return 1;
}

void CMonsB005Head::PostStep() {
  using namespace boss_b005;
  bool done = false;
  if (m_mon.aiStarted) {
    const int32_t mode = MGetWorkInt(this, kMLookModeWork);
    if (!m_back) {
      done = ChainLookAt(this, m_headChain, mode, false, EyelidCorrection(m_featureNodes), &m_lastLookYaw, false);
    } else {
      CMonster* parent = Parent();
      float correction = -0.0f;
      if (mode == 3) {
        // Pitch only: aimed from the second neck joint at the target (or the leader). The look
        // point of mode 3 already lies at the head's height.
        Vec4 from{};
        if (m_headChain[1].node) {
          from = NodePos(m_headChain[1].node);
        } else {
          GetBodyPoint(&from);
          from.z += 3.0f;
        }
        CCharMgr* other = m_target ? m_target : monster_shared::Leader();
        correction = 0.0f;
        if (other) {
          const Vec4 p = MLockedPosition(other);
          correction = PitchCorrection(Vec4{p.x - from.x, p.y - from.y, p.z - from.z, 0.0f});
        }
      }
      // The look-at measures from the body's facing: the head turns with its parent for the call.
      const float yaw = m_yaw, alt = m_yawTarget;
      if (parent) {
        m_yaw = parent->m_yaw;
        m_yawTarget = parent->m_yawTarget;
      }
      done = ChainLookAt(this, m_headChain, mode, true, correction, &m_lastLookYaw, MoveCommandOf(this) != 1);
      m_yaw = yaw;
      m_yawTarget = alt;
    }
  }
  if (!done) CCharMgr::PostStep();
}

int32_t CMonsB005Head::Die() {
  using namespace boss_b005;
  CMonster* parent = Parent();
  if (parent) {
    if (m_dyingTime == 0.0f) m_flags |= kHeadOutFlags;
    if (MGetWorkInt(this, m_back ? kWorkBackOut : kWorkFrontOut) == 0 && !m_deathStarted) {
      if (MFirstSlotMotion(this) != m_ids.dead) {
        SetMainMotion(m_ids.dead, 0, 1);
        parent->SetMainMotion(m_ids.dead, 0, 1);
      }
      m_deathStarted = 1;
    }
    // A back head copies slots 7 and 9, a front head 6 and 8. The arrays are named: a range
    // loop over a conditional's temporary list would read storage gone at the end of the
    // conditional.
    static constexpr int32_t kBackSlots[] = {7, 9};
    static constexpr int32_t kFrontSlots[] = {6, 8};
    for (int32_t slot : m_back ? kBackSlots : kFrontSlots) CopySlotFrames(this, slot, parent, false, false);
  }
  return CBossSAI_M::Die();
}

void InstallBossB005(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsB005", boss_b005::Create<CMonsB005>);
  registrar("CMonsB005A", boss_b005::Create<CMonsB005A>);
  registrar("CMonsB005B", boss_b005::Create<CMonsB005B>);
}
