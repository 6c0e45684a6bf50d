// Effect and attack commands: attack effects of a character (offset or node placed, own or
// system list), blasts around a point, and the slot's hit tuning that its attacks carry.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/char_hit.h"
#include "chara/char_status.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "motion/effect_commands.h"
#include "motion/present_common.h"
#include "table/motion_commands.h"

using namespace motion_present;

namespace {

float ScaleOrOne(float v) { return v < 0.01f ? 1.0f : v; }

// Of two slot values, a value other than 1 wins; of two such values the larger.
float TwoSlotPower(float a, float b) {
  if (a == 1.0f) return b;
  if (b == 1.0f) return a;
  return a > b ? a : b;
}

EffectDataHandle ResolveThis(int32_t id, CCharMgr* owner) {
  return ResolveEffectSet("THIS", id, owner);
}

EffectHandle Spawn(const AttackEffectDesc& d, int32_t list, float scale, float speed) {
  return SpawnAttackEffectOn(list, &d, ScaleOrOne(scale), ScaleOrOne(speed));
}

// The request's common part: owner and effect, the side of the character running the script,
// the script's hit values, and the running slot's tuning with the owner's two-slot powers.
AttackEffectDesc Common(CCharMgr* runner, CCharMgr* owner, MotionCommandContext& ctx, int32_t id) {
  AttackEffectDesc d{};
  d.owner = owner;
  d.dataHandle = ResolveThis(id, owner);
  d.effectId = id;
  d.side = (runner->m_kind & 0x3) ? 14 : 3;
  const SlotSettings& set = Running(ctx).set;
  d.subIds[0] = static_cast<int16_t>(set.hitStopTime);
  d.subIds[1] = static_cast<int16_t>(set.hitSlowTime);
  d.copied4 = std::bit_cast<uint32_t>(
      TwoSlotPower(owner->m_anim[0].set.floatPower, owner->m_anim[1].set.floatPower));
  d.copied5 = TwoSlotPower(owner->m_anim[0].set.smashPower, owner->m_anim[1].set.smashPower);
  d.sizeOverride = -1.0f;
  d.copiedVectors[0] = Vec4{set.effectValues[0], set.effectValues[1], set.effectValues[2], set.effectValues[3]};
  d.copiedVectors[1] = Vec4{set.effectValues[4], set.effectValues[5], set.effectValues[6], set.effectValues[7]};
  return d;
}

// Hit flags, attack kind, attack values a and b and attack flags from five script arguments.
void HitValues(AttackEffectDesc& d, MotionCommandContext& ctx, int32_t first) {
  d.reactionBits = static_cast<uint32_t>(ArgI(ctx, first));
  d.reactionExtra = static_cast<uint32_t>(ArgI(ctx, first + 1));
  d.copied[2] = ArgF(ctx, first + 2);  // attack value a
  d.copied[1] = ArgF(ctx, first + 3);  // attack value b
  d.attackFlags = static_cast<uint32_t>(ArgI(ctx, first + 4));
}

// Effect, SystemEffect and ChrEffect: first = the effect id's argument.
int32_t OffsetEffect(CCharMgr* runner, CCharMgr* owner, MotionCommandContext& ctx, int32_t first, int32_t list) {
  const int32_t id = ArgI(ctx, first);
  AttackEffectDesc d = Common(runner, owner, ctx, id);
  const float offset[4] = {ArgF(ctx, first + 1), ArgF(ctx, first + 2), ArgF(ctx, first + 3), 0.0f};
  d.offset = offset;
  d.yaw = ArgF(ctx, first + 4) * kDeg;
  d.orientationMode = ArgI(ctx, first + 5);
  HitValues(d, ctx, first + 6);
  Spawn(d, list, ArgF(ctx, first + 11), ArgF(ctx, first + 12));
  return kMotionGoOn;
}

// Effect2, SystemEffect2 and ChrEffect2: attached to two nodes of the owner.
int32_t NodeEffect(CCharMgr* runner, CCharMgr* owner, MotionCommandContext& ctx, int32_t first, int32_t list) {
  const int32_t id = ArgI(ctx, first);
  AttackEffectDesc d = Common(runner, owner, ctx, id);
  d.followMatrix = owner->GetNodeMatrix(ArgT(ctx, first + 1));
  d.secondMatrix = owner->GetNodeMatrix(ArgT(ctx, first + 2));
  d.targets[0] = d.targets[1] = owner;
  d.orientationMode = 1;
  d.yaw = ArgF(ctx, first + 3) * kDeg;
  HitValues(d, ctx, first + 4);
  Spawn(d, list, ArgF(ctx, first + 9), ArgF(ctx, first + 10));
  return kMotionGoOn;
}

CCharMgr* NamedCharacter(CCharMgr* c, const char* text) {
  GameContext* g = Game();
  if (!g || !text) return nullptr;
  return AsCharMgr(ArrangeOf(ParseObjectRef(g, text, c, 0)));
}

}  // namespace

int32_t MotEffect(CCharMgr* c, MotionCommandContext& ctx) {
  if (EffectsBarred(c)) return kMotionGoOn;
  return OffsetEffect(c, c, ctx, 0, 0);
}

int32_t MotEffect2(CCharMgr* c, MotionCommandContext& ctx) {
  if (EffectsBarred(c)) return kMotionGoOn;
  return NodeEffect(c, c, ctx, 0, 0);
}

int32_t MotSystemEffect(CCharMgr* c, MotionCommandContext& ctx) {
  if (!ActivePlayerChr(c)) return kMotionGoOn;
  return OffsetEffect(c, c, ctx, 0, 1);
}

int32_t MotSystemEffect2(CCharMgr* c, MotionCommandContext& ctx) {
  if (!ActivePlayerChr(c)) return kMotionGoOn;
  return NodeEffect(c, c, ctx, 0, 1);
}

int32_t MotChrEffect(CCharMgr* c, MotionCommandContext& ctx) {
  CCharMgr* owner = NamedCharacter(c, ArgT(ctx, 0));
  if (!owner || !ActivePlayerChr(owner)) return kMotionGoOn;
  return OffsetEffect(c, owner, ctx, 1, 0);
}

int32_t MotChrEffect2(CCharMgr* c, MotionCommandContext& ctx) {
  CCharMgr* owner = NamedCharacter(c, ArgT(ctx, 0));
  if (!owner || !ActivePlayerChr(owner)) return kMotionGoOn;
  return NodeEffect(c, owner, ctx, 1, 0);
}

// Placed around a node: attached, the offset turns with the facing (the opposite sense to
// PlaySE and EffectX, as the stored scripts are tuned for); free, the node's place relative to
// the character travels as the second offset.
int32_t MotEffect3(CCharMgr* c, MotionCommandContext& ctx) {
  if (EffectsBarred(c)) return kMotionGoOn;
  const int32_t id = ArgI(ctx, 0);
  AttackEffectDesc d = Common(c, c, ctx, id);
  const Matrix44* m = c->GetNodeMatrix(ArgT(ctx, 1));
  const Vec4 p = *c->GetPos();
  const float r[4] = {m->m[12] - p.x, m->m[13] - p.y, m->m[14] - p.z, 0.0f};
  const float x = ArgF(ctx, 2), y = ArgF(ctx, 3), z = ArgF(ctx, 4);
  float offset[4] = {x, y, z, 0.0f};
  if (ArgI(ctx, 6) != 0) {
    const float f = c->m_yaw;
    offset[0] = x * std::cos(f) - y * std::sin(f);
    offset[1] = y * std::cos(f) + x * std::sin(f);
    d.followMatrix = m;
    d.targets[0] = c;
  } else {
    d.extraOffset = r;
  }
  d.offset = offset;
  d.yaw = ArgF(ctx, 5) * kDeg;
  d.orientationMode = 3;
  HitValues(d, ctx, 7);
  Spawn(d, 0, ArgF(ctx, 12), ArgF(ctx, 13));
  return kMotionGoOn;
}

int32_t MotEffectX(CCharMgr* c, MotionCommandContext& ctx) {
  if (c->m_kind == 1 && !GlobalEffectsOn() && Hooks().effectsSuppressed && Hooks().effectsSuppressed(c))
    return kMotionGoOn;
  if (!c->m_model || !ActivePlayerChr(c)) return kMotionGoOn;
  const int32_t id = ArgI(ctx, 0);
  AttackEffectDesc d = Common(c, c, ctx, id);
  float offset[4] = {ArgF(ctx, 1), ArgF(ctx, 2), ArgF(ctx, 3), 0.0f};
  d.offset = offset;
  d.pitch = ArgF(ctx, 4) * kDeg;
  d.yaw = ArgF(ctx, 5) * kDeg;
  d.orientationMode = ArgI(ctx, 6);
  HitValues(d, ctx, 7);
  if (d.orientationMode != 0) {
    const float f = c->m_yaw, x = offset[0], y = offset[1];
    offset[0] = x * std::cos(f) + y * std::sin(f);
    offset[1] = y * std::cos(f) - x * std::sin(f);
    d.followMatrix = &c->m_model->m_worldmatrix;
    d.targets[0] = c;
  }
  Spawn(d, 0, ArgF(ctx, 12), ArgF(ctx, 13));
  return kMotionGoOn;
}

// ---- Blasts ------------------------------------------------------------------------------------

BlastReaction BlastReactionFor(uint32_t flags, const CCharMgr* target) {
  BlastReaction r{};
  float l = 0.70710688f;
  if (flags & 0x2u) l = 0.9428092f;
  else if (flags & (0x8u | 0x100u)) l = (flags & 0x10u) ? 0.035355344f : 0.35355344f;
  if (flags & 0x100u) l *= 0.3f;
  r.strength = l;
  r.reactionLevel = (flags & 0x1u) ? 1 : 0;
  if (flags & 0x20u) r.reactionLevel = 2;
  if (flags & 0x40u) r.reactionLevel = 3;
  if (flags & 0x80u) r.reactionLevel = 4;
  if ((flags & 0x800u) && r.reactionLevel == 2) r.reactionLevel = 5;
  r.reactionFlags = (flags & 0x10u) ? 1 : (flags & (0x4u | 0x800u)) ? 2 : 0;
  const uint32_t rf = target->m_reactFlags;
  r.knockLevel = (rf & kCharReactKnock1) ? 1 : 0;
  if (rf & kCharReactKnock2) r.knockLevel = 2;
  r.reactionB = (flags & 0x100u) ? 3 : 0;
  if ((rf & kCharReactReactionB1) && r.reactionB == 0) r.reactionB = 1;
  if ((rf & kCharReactReactionB2) && r.reactionB < 2) r.reactionB = 2;
  r.down = target->m_hit.downTimer != 0 ? 1 : 0;
  return r;
}

void BlastArea(CCharMgr* source, const Vec4& centre, int32_t selector, float radius, uint32_t flags, int32_t level,
               int32_t includeAirborne) {
  int32_t mask;
  switch (selector) {
    case 0: mask = 0x1 | 0x4; break;
    case 1: mask = 0x1; break;
    case 2: mask = 0x4; break;
    default: return;
  }
  const int32_t count = ArrangeCount();
  for (int32_t i = 0; i < count; ++i) {
    CCharMgr* t = AsCharMgr(ArrangeAt(i));
    if (!t || !(t->m_kind & mask) || t == source) continue;
    if (!t->m_onGround && includeAirborne == 0) continue;
    if (t->m_blastWeight > level) continue;
    const Vec4 p = *t->GetPos();
    const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    if (!(std::fabs(dx) < radius && std::fabs(dy) < radius && std::fabs(dz) < radius)) continue;
    if (!(dx * dx + dy * dy + dz * dz < radius * radius)) continue;
    if (!(t->m_unseenTime > 0.0f) || ShownHp(t) < 1.0f || t->IsSubPart()) continue;
    const float h = std::sqrt(dx * dx + dy * dy);
    const float ux = h > 0.0f ? dx / h : 0.0f, uy = h > 0.0f ? dy / h : 0.0f;
    BlastReaction r = BlastReactionFor(flags, t);
    Vec4 knock{ux * r.strength, uy * r.strength, 0.0f, (p.w - centre.w) * r.strength};
    if (t->m_hit.weight >= 500.0f || t->TestFlagsB()) {
      r.reactionLevel = 0;
      r.reactionFlags = 0;
      r.knockLevel = 1;
      if (r.reactionB < 1) r.reactionB = 1;
    }
    t->OnDamaged(nullptr, t->m_damageMotion, t->m_heavyDamageMotion, r.reactionFlags, &knock, r.reactionLevel,
                 r.knockLevel, r.reactionB, r.down, source);
  }
}

namespace {

struct BlastArgs {
  int32_t radius, flags, level, selector, airborne;
};

int32_t Blast(CCharMgr* c, MotionCommandContext& ctx, const Vec4& centre, const BlastArgs& a) {
  BlastArea(c, centre, ArgI(ctx, a.selector), ArgF(ctx, a.radius), static_cast<uint32_t>(ArgI(ctx, a.flags)) & 0xFFFFu,
            ArgI(ctx, a.level), ArgI(ctx, a.airborne));
  return kMotionGoOn;
}

}  // namespace

int32_t MotBlast(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  return Blast(c, ctx, *c->GetPos(), {1, 2, 3, 4, 5});
}

int32_t MotBlast2(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  Vec4 centre = *c->GetPos();
  if (const CNode* n = ModelNode(c, ArgT(ctx, 1)))
    centre = Vec4{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], centre.w};
  return Blast(c, ctx, centre, {2, 3, 4, 5, 6});
}

int32_t MotBlastPos(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const Vec4 p = *c->GetPos();
  const float f = c->m_yaw, x = ArgF(ctx, 1), y = ArgF(ctx, 2);
  const Vec4 centre{p.x + x * std::cos(f) + y * std::sin(f), p.y + y * std::cos(f) - x * std::sin(f),
                    p.z + ArgF(ctx, 3), p.w};
  return Blast(c, ctx, centre, {4, 5, 6, 7, 8});
}

// ---- Hit tuning ----------------------------------------------------------------------------------

int32_t MotSetHitSlowTime(CCharMgr* c, MotionCommandContext& ctx) {
  if (FilterAdmits(c, ctx, ArgI(ctx, 0))) Running(ctx).set.hitSlowTime = std::max(ArgI(ctx, 1), 0);
  return kMotionGoOn;
}

int32_t MotSetHitFloatPow(CCharMgr* c, MotionCommandContext& ctx) {
  if (FilterAdmits(c, ctx, ArgI(ctx, 0))) Running(ctx).set.floatPower = ArgF(ctx, 1);
  return kMotionGoOn;
}

int32_t MotSetHitSmashPow(CCharMgr* c, MotionCommandContext& ctx) {
  if (FilterAdmits(c, ctx, ArgI(ctx, 0))) Running(ctx).set.smashPower = ArgF(ctx, 1);
  return kMotionGoOn;
}

int32_t MotSetEfxFlag2(CCharMgr*, MotionCommandContext& ctx) {
  const int32_t slot = ArgI(ctx, 0), index = ArgI(ctx, 1);
  if (slot != -1 && slot != ctx.slotIndex) return kMotionGoOn;
  if (index < 0 || index > 7) return kMotionGoOn;
  Running(ctx).set.effectValues[index] = ArgF(ctx, 2);
  return kMotionGoOn;
}

uint64_t NextSameEfxUid() {
  constexpr uint64_t kTop17 = 0xFFFF800000000000ull;
  return (State().hitIdCounter.fetch_add(1, std::memory_order_relaxed) + 1) | kTop17;
}

int32_t MotSetSameEfxUID(CCharMgr* c, MotionCommandContext& ctx) {
  if (FirstSlot(c, ctx)) c->m_sameEfxUid.store(NextSameEfxUid(), std::memory_order_relaxed);
  return kMotionGoOn;
}

int32_t MotResetSameEfxUID(CCharMgr* c, MotionCommandContext& ctx) {
  if (FirstSlot(c, ctx)) c->m_sameEfxUid.store(0, std::memory_order_relaxed);
  return kMotionGoOn;
}

int32_t MotNothing(CCharMgr*, MotionCommandContext&) { return kMotionGoOn; }

void MotionInstallEffects(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kTable[] = {
      {0xC044u, MotChrEffect},      {0xC045u, MotChrEffect2},     {0xC046u, MotEffect},
      {0xC047u, MotEffect2},        {0xC048u, MotEffect3},        {0xC049u, MotSystemEffect},
      {0xC04Au, MotSystemEffect2},  {0xC064u, MotEffectX},        {0xC065u, MotBlast},
      {0xC066u, MotBlast2},         {0xC067u, MotBlastPos},       {0xC068u, MotSetHitSlowTime},
      {0xC069u, MotSetHitFloatPow}, {0xC0A7u, MotSetHitSmashPow}, {0xC0BAu, MotSetEfxFlag2},
      {0xC094u, MotSetSameEfxUID},  {0xC095u, MotResetSameEfxUID}, {0xC074u, MotNothing},
  };
  for (const auto& f : kTable) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
