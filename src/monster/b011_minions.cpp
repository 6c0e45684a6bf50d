// Boss B011's minions: the M7011 group revived at fixed arena points and killed when the chain
// part falls, and the M7010 minions revived one at a time from the boss's "Null_effect" node.
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/b011_internal.h"
#include "monster/boss_b011.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace b011_minions {

using namespace boss_b011;

constexpr int32_t kSignalM7011 = 100;
constexpr int32_t kSignalM7010 = 200;
constexpr int32_t kCandidateGroup = 1;
constexpr Vec4 kM7011Points[kB011M7011Slots] = {
    {-24.0f, 14.0f, 30.0f, 0.0f}, {-15.0f, 5.0f, 30.0f, 0.0f}, {0.001f, 0.0f, 30.0f, 0.0f},
    {15.0f, 5.0f, 30.0f, 0.0f},   {24.0f, 14.0f, 30.0f, 0.0f}};
constexpr float kProbeDrop = -30.5f;
constexpr uint32_t kGroundMask = 11;

void ClearMotionProcess(CCharMgr* c) {
  AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  slot.script.processNo = 0;
}

// HP below 1 with the death timer running and the death state not yet past 0.
bool LateInDeath(CCharMgr* m) { return m->GetHP() < 1.0f && m->m_dyingTime > 0.0f && m->m_deathState <= 0; }

// Brings a dormant minion back at P; a minion of the kind's own class takes the anchor.
void Revive(CCharMgr* m, int32_t ownType, const Vec4& at, const Vec4& anchor) {
  ArrangeLockGuard hold(m);
  if (m->m_typeId == ownType)
    if (auto* a = dynamic_cast<CMonsAnchoredM*>(m)) {
      a->m_aimAnchor = anchor;
      a->m_useAimAnchor = 1;
    }
  if (ownType == kM7011TypeId) MSetWorkInt(m, 46, 0);
  m->SetYaw(6.283186f * RandomUnitFloat());
  m->m_flags &= ~(kCharFlagParked | kCharFlagHidden);
  ReviveMonster(m->m_typeId, &at, m, monster_shared::BossBattle(0xFF) ? 1 : 0);
}

// The death motions of a minion: "ANI_DEAD" holds its HP at 0, "ANI_DEAD2" parks it out of play
// and frees its slot.
void UpkeepDying(CCharMgr*& slot) {
  CCharMgr* m = slot;
  ArrangeLockGuard hold(m);
  if (MFirstSlotIs(m, "ANI_DEAD")) SetCurrentHp(m, 0.0f);
  if (MFirstSlotIs(m, "ANI_DEAD2")) {
    SetCurrentHp(m, 0.0f);
    if (MParkDeadSummon(m)) slot = nullptr;
  }
}

bool InSlots(CCharMgr* const* slots, int32_t count, const CArrangeBase* c) {
  for (int32_t k = 0; k < count; ++k)
    if (slots[k] == c) return true;
  return false;
}

}  // namespace b011_minions

void CMonsAnchoredM::GetAimPoint(Vec4* out) {
  using namespace b011_minions;
  CMonsSAI_M::GetAimPoint(out);
  if (!out || !m_useAimAnchor) return;
  out->x = (out->x + m_aimAnchor.x) * 0.5f;
  out->y = (out->y + m_aimAnchor.y) * 0.5f;
}

void CMonsB011::UpdateM7011() {
  using namespace b011_minions;
  if (MMotionProcess(this) == kSignalM7011) {
    CArrangeBase* a = nullptr;
    int32_t k = 0;
    for (int32_t i = MFindArrange(0, 4, -1, kCandidateGroup, "m7011", &a); i >= 0 && k < kB011M7011Slots;
         i = MFindArrange(i + 1, 4, -1, kCandidateGroup, "m7011", &a))
      m_summonedM7011[k++] = static_cast<CCharMgr*>(a);
    CCharMgr* root = Part(kB011PartRoot) ? Part(kB011PartRoot) : this;
    const Vec4 anchor = AlongFacing(*root->GetPos(), GetYaw(), 10.0f);
    GameScene* scene = CurrentScene();
    for (int32_t s = 0; s < kB011M7011Slots; ++s) {
      CCharMgr* m = m_summonedM7011[s];
      if (!m) continue;
      Vec4 at = kM7011Points[s];
      const Vec4 down{0.0f, 0.0f, kProbeDrop, 0.0f};
      Vec4 hit{};
      if (scene && MapRayTest(scene, m, &at, &down, &hit, nullptr, kGroundMask, nullptr)) at.z = hit.z;
      Revive(m, kM7011TypeId, at, anchor);
    }
    ClearMotionProcess(this);
  }
  for (CCharMgr*& m : m_summonedM7011) {
    if (!m) continue;
    if ((m_stageFlags & kB011Upper) && !m->IsParked() && !LateInDeath(m)) {
      MKillSummon(m);
      m = nullptr;
      continue;
    }
    UpkeepDying(m);
  }
}

void CMonsB011::UpdateM7010() {
  using namespace b011_minions;
  if (MMotionProcess(this) == kSignalM7010) {
    int32_t k = m_summonedM7010[0] ? 1 : 0;
    if (m_summonedM7010[k]) ++k;
    if (k < kB011M7010Slots && m_summonedM7010[k]) ++k;
    if (k >= kB011M7010Slots) {
      // Every slot is taken: the signal is spent and nobody comes.
      ClearMotionProcess(this);
    } else {
      CArrangeBase* a = nullptr;
      CCharMgr* candidate = nullptr;
      for (int32_t i = MFindArrange(0, 4, -1, kCandidateGroup, "m7010", &a); i >= 0 && !candidate;
           i = MFindArrange(i + 1, 4, -1, kCandidateGroup, "m7010", &a))
        if (!InSlots(m_summonedM7010, kB011M7010Slots, a)) candidate = static_cast<CCharMgr*>(a);
      CNode* from = MFindNode(this, "Null_effect");
      if (candidate && from) {
        m_summonedM7010[k] = candidate;
        const Matrix44& w = from->m_worldmatrix;
        const Vec4 at{w.m[12], w.m[13], w.m[14], 0.0f};
        CCharMgr* body = Part(kB011PartBody) ? Part(kB011PartBody) : this;
        Revive(candidate, kM7010TypeId, at, AlongFacing(*body->GetPos(), GetYaw(), 15.0f));
        ClearMotionProcess(this);
      }
    }
  }
  for (CCharMgr*& m : m_summonedM7010)
    if (m) UpkeepDying(m);
}
