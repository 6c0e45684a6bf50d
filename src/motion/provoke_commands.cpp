// Provoke and roar: a character pulls the monsters around it onto itself, or frightens and
// staggers the party around it and wears down monsters lying in their down state.
#include <cmath>

#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/motion_play.h"
#include "hal/crt_rand.h"
#include "motion/effect_commands.h"
#include "motion/present_common.h"
#include "table/motion_commands.h"
#include "table/object_set.h"

using namespace motion_present;

namespace {

bool Within(const Vec4& a, const Vec4& b, float r) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  if (!(std::fabs(dx) < r && std::fabs(dy) < r && std::fabs(dz) < r)) return false;
  return dx * dx + dy * dy + dz * dz < r * r;
}

bool RowHolds(CCharMgr* c, const char* name, int32_t* motion) {
  const ObjectSetTable* table = CharObjectSets(c);
  const CharStatusHooks& status = GetCharaArea().statusHooks;
  int32_t m = -1;
  if (table) m = ObjectSetFindMotion(table, c->m_objSetIndex, name);
  if (m < 0 && status.motionId) m = status.motionId(c, name);
  if (motion) *motion = m;
  return m >= 0;
}

int32_t Level(CCharMgr* c) { return static_cast<int32_t>(GetStatusValue(c, 0)); }

int32_t BehaviourMode(CCharMgr* c) { return Hooks().behaviourMode ? Hooks().behaviourMode(c) : -1; }

void PullOnto(CCharMgr* monster, CCharMgr* provoker, int32_t mode) {
  if (mode == 0) {
    const CCharMgr* t = monster->m_target;
    if (t && !(t->m_kind & (0x1 | 0x2 | 0x8))) return;
    monster->m_target = provoker;
    monster->m_provoker = provoker;
    monster->m_provokeTime = 450.0f;
    const bool on = monster->m_highlightSwitch != 0;
    const float k = on ? 1.0f : 0.75f;
    const float h[12] = {on ? 0.6f : 0.45f,
                         on ? 0.2f : 0.15f,
                         0.0f,
                         1.0f,
                         monster->m_highlightBase[0] * k,
                         monster->m_highlightBase[1] * k,
                         monster->m_highlightBase[2] * k,
                         1.0f,
                         0.0f,
                         2.0f,
                         2.0f,
                         5.0f};
    for (int32_t i = 0; i < 12; ++i) monster->m_highlight[i] = h[i];
    monster->m_highlightWord = 0;
  } else if (mode == 1 && monster->m_hit.aiMode == 3) {
    monster->m_hit.aiMode = 6;
    monster->m_target = provoker->m_target;
    int32_t motion = -1;
    if (RowHolds(monster, "ANI_PROVOKE", &motion)) {
      // The motion start takes the monster's lock itself.
      const bool gave = MotionLockGive(monster);
      monster->RequestMainMotion(motion, -1, 1);
      if (gave) MotionLockTake(monster);
    }
  }
}

}  // namespace

// Never two character locks at once: the provoker's own lock (when this thread holds it) is
// given up before a monster's is taken and taken back after, so two provokers never wait on
// each other.
int32_t MotProvoke(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const int32_t mode = ArgI(ctx, 1);
  const float r = ArgF(ctx, 2);
  if (!(c->m_kind == 1 || (c->m_kind == 4 && mode == 1))) return kMotionGoOn;
  const Vec4 centre = *c->GetPos();
  const int32_t count = ArrangeCount();
  for (int32_t i = 0; i < count; ++i) {
    CCharMgr* m = AsCharMgr(ArrangeAt(i));
    if (!m || m == c || m->m_kind != 4) continue;
    if (!(m->m_unseenTime > 0.0f) || ShownHp(m) < 1.0f || m->IsSubPart() || m->IsParked()) continue;
    if (!Within(*m->GetPos(), centre, r) || (m->m_flags & kCharFlagNoProvokeNoOverlay)) continue;
    const bool ownGiven = MotionLockGive(c);
    const bool taken = MotionLockTake(m);
    PullOnto(m, c, mode);
    if (taken) MotionLockGive(m);
    if (ownGiven) MotionLockTake(c);
  }
  return kMotionGoOn;
}

namespace {

void WearDown(CCharMgr* m, const Vec4& centre, float r) {
  if (m->IsSubPart() || BehaviourMode(m) != 5 || ShownHp(m) < 1.0f) return;
  if (!Within(*m->GetPos(), centre, r)) return;
  AddHPFrom(m, -0.01f, 0, nullptr);
}

void Frighten(CCharMgr* roarer, CCharMgr* p, int32_t mode) {
  if (mode == 1 || mode == 3) {
    const int32_t d = Level(roarer) - Level(p);
    if (d < -5) return;
    if (d < 0 && hal::CrtRand() % 1000 < -200 * d) return;
  }
  if (mode == 0 || mode == 1) {
    if (RowHolds(p, "ANI_FEAR_S", nullptr)) {
      p->SetMainMotionByName("ANI_FEAR_S", -1, 1);
      ApplyCondition(p, 14, 150.0f, false, false, false);
    }
  } else if (p->m_onGround && !(p->m_actFlagsAll.load(std::memory_order_relaxed) & kActNoStagger) &&
             RowHolds(p, "ANI_STAGGER", nullptr)) {
    p->SetMainMotionByName("ANI_STAGGER", -1, 1);
  }
}

}  // namespace

int32_t MotRoar(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const int32_t mode = ArgI(ctx, 1);
  const float r = ArgF(ctx, 2);
  const Vec4 centre = *c->GetPos();
  if (mode != 5 && c->m_kind == 1) return kMotionGoOn;
  const int32_t count = ArrangeCount();
  for (int32_t i = 0; i < count; ++i) {
    CCharMgr* t = AsCharMgr(ArrangeAt(i));
    if (!t || t == c) continue;
    if (t->m_kind == 4) {
      if (mode == 5 && !(t->m_unseenTime > 0.0f)) continue;
      WearDown(t, centre, 2.0f * r);
    } else if (t->m_kind == 1 && mode != 5) {
      if (!(t->m_unseenTime > 0.0f) || ShownHp(t) < 1.0f || t->IsSubPart()) continue;
      if (!Within(*t->GetPos(), centre, r)) continue;
      Frighten(c, t, mode);
    }
  }
  return kMotionGoOn;
}

void MotionInstallProvoke(MotionRuntime* rt) {
  rt->handlers[0xC04Fu - kMotionOpcodeFirst] = MotProvoke;
  rt->handlers[0xC050u - kMotionOpcodeFirst] = MotRoar;
  rt->handlers[0xC051u - kMotionOpcodeFirst] = MotNothing;
}
