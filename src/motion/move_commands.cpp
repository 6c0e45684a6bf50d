// Motion commands that move and turn the character: dashes along a steered, fixed or stick
// heading into the dash accumulators, jumps and jump power, pushes, turning and look, the slot
// speed factors, act flags, node volume kinds, work variables and the stun multiplier.
#include "motion/move_commands.h"

#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "table/motion_commands.h"

namespace {

constexpr float kMoveCommandsDeg = 0.0174533f;

AnimSlot& MoveCommandsRunning(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }
bool Layered(const CCharMgr* c) { return c->m_anim[1].subMotionNode != nullptr; }
bool Admits(CCharMgr* c, const MotionCommandContext& ctx, int32_t filter) {
  return !Layered(c) || filter == -1 || filter == ctx.slotIndex;
}
bool Admits(CCharMgr* c, MotionCommandContext& ctx) { return Admits(c, ctx, ScriptArgInt(ctx.args[0])); }
bool InMainSlots(const CCharMgr* c, const MotionCommandContext& ctx) {
  return ctx.slots == c->m_anim && ctx.slotIndex >= 0 && ctx.slotIndex < kAnimMainSlots;
}
float MoveCommandsArgF(MotionCommandContext& ctx, int32_t i) { return ScriptArgFloat(ctx.args[i]); }
int32_t MoveCommandsArgI(MotionCommandContext& ctx, int32_t i) { return ScriptArgInt(ctx.args[i]); }

CharWorkHooks& MoveCommandsHooks() { return GetCharaArea().workHooks; }

void Along(Vec4* acc, float s, float heading) {
  acc->x += -s * std::sin(heading);
  acc->y += -s * std::cos(heading);
}

float WrapClosed(float a) {
  a = ReduceWholeTurns(a, kTwoPi);  // a script can turn by any angle
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

float HeadingTo(const CCharMgr* from, const CCharMgr* to) {
  const Vec4& a = *const_cast<CCharMgr*>(from)->GetPos();
  const Vec4& b = *const_cast<CCharMgr*>(to)->GetPos();
  return SafeAtan2(b.x - a.x, b.y - a.y) + kPi;
}

uint32_t StateWord() {
  const GameContext* game = GetCharaArea().game;
  return game ? game->sceneState.load(std::memory_order_relaxed) : 0u;
}

bool LockOnMode() { return MoveCommandsHooks().lockOnMode && MoveCommandsHooks().lockOnMode(CurrentScene()); }

// The left stick, -127..127 each (y grows downwards); at rest without a game.
void Stick(int32_t* x, int32_t* y) {
  const GameContext* game = GetCharaArea().game;
  *x = game ? GetLeftStickX(*game->padBindings) : 0;
  *y = game ? GetLeftStickY(*game->padBindings) : 0;
}

float CameraYaw() {
  if (MoveCommandsHooks().cameraYaw) return MoveCommandsHooks().cameraYaw(CurrentScene());
  return GetCharaArea().moveHooks.cameraYaw;
}

// The stick's direction in the world: the camera's remembered one while the stick still points
// the way it did, else turned by the camera's yaw.
void StickWorld(float sx, float sy, float* wx, float* wy) {
  CameraInputDir* cam = MoveCommandsHooks().cameraInput ? MoveCommandsHooks().cameraInput(CurrentScene()) : nullptr;
  if (cam && cam->valid) {
    const float len = std::sqrt(sx * sx + sy * sy);
    if (len > 0.0f && (sx / len * cam->held[0] + sy / len * cam->held[1]) >= 0.8f) {
      *wx = cam->world[0];
      *wy = cam->world[1];
      return;
    }
    cam->valid = 0;
  }
  const float c = CameraYaw();
  *wx = sx * std::cos(c) - sy * std::sin(c);
  *wy = sy * std::cos(c) + sx * std::sin(c);
}

// The stick as (X, -Y), reversed for the controlled character under control reversal.
void StickVector(CCharMgr* c, bool controlled, float* sx, float* sy) {
  int32_t x, y;
  Stick(&x, &y);
  *sx = static_cast<float>(x), *sy = static_cast<float>(-y);
  if (controlled && c->m_work.controlReversal > 0.0f) *sx = -*sx, *sy = -*sy;
}

uint32_t DashKindMask(const CCharMgr* c) { return (c->m_kind & 4) ? 3u : 6u; }

// The steered dash; the target it settled on when steering took place, else null.
CCharMgr* SteeredDash(CCharMgr* c, float v, bool force, Vec4* acc) {
  CharWork& w = c->m_work;
  w.dashHeading = c->m_yaw;
  const bool controlled = MotionIsLeader(c);
  CCharMgr* t = nullptr;
  if (MotionSceneAllowsControl() && (!force || controlled)) {
    t = c->m_target;
    if (!t && controlled) t = SearchTargetChr(CurrentScene(), c, 5.0f, DashKindMask(c), 0, 1, 1, 0);
    if (t && (t->m_kind & 0xFF) == 0) t = nullptr;
  }
  if (t) {
    float h = WrapClosed(HeadingTo(c, t) - w.dashHeading);
    float sx, sy;
    StickVector(c, controlled, &sx, &sy);
    if (controlled && !LockOnMode() && (sx != 0.0f || sy != 0.0f)) {
      const float sl = std::sqrt(sx * sx + sy * sy);
      float wx, wy;
      StickWorld(sx / sl, sy / sl, &wx, &wy);
      const Vec4& p = *c->GetPos();
      const Vec4& q = *t->GetPos();
      float tx = q.x - p.x, ty = q.y - p.y;
      const float tl = std::sqrt(tx * tx + ty * ty);
      if (tl > 0.0f) tx /= tl, ty /= tl;
      else tx = ty = 0.0f;
      const float dot = wx * tx + wy * ty;
      h = dot >= 0.0f ? h * dot * 0.5f : 0.0f;
    }
    w.dashHeading += h;
    if (c->m_kind & 1) c->m_yaw = w.dashHeading;
  }
  Along(acc, v, w.dashHeading);
  return t;
}

void AngleDash(CCharMgr* c, float v, float angle, Vec4* acc) { Along(acc, v, c->GetYaw() - angle * kMoveCommandsDeg); }

void KeyDash(CCharMgr* c, float v, float angle, bool keep, Vec4* acc, bool all) {
  CharWork& w = c->m_work;
  const bool controlled = MotionIsLeader(c);
  int32_t x, y;
  Stick(&x, &y);
  float h;
  if ((controlled || (all && (c->m_kind & 1))) && std::abs(x) + std::abs(y) > 0) {
    float sx = static_cast<float>(x) / 127.0f, sy = static_cast<float>(-y) / 127.0f;
    if (controlled && w.controlReversal > 0.0f) sx = -sx, sy = -sy;
    float wx, wy;
    StickWorld(sx, sy, &wx, &wy);
    h = SafeAtan2(wx, wy) + kPi;
  } else {
    h = w.dashHeading + angle * kMoveCommandsDeg;
  }
  if (keep) w.dashHeading = h;
  Along(acc, v, h);
}

void ForceDash3(CCharMgr* c, float v) {
  const float h = c->m_kind == 1 ? c->m_work.stepHeading : c->m_work.dashHeading;
  Along(&c->m_work.forceDashVelocity, v, h);
}

// ---- Dash and jump ----

int32_t MotDash(CCharMgr* c, MotionCommandContext& ctx) {
  SteeredDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, false, &c->m_work.dashVelocity);
  return kMotionGoOn;
}
int32_t MotDash2(CCharMgr* c, MotionCommandContext& ctx) {
  AngleDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), &c->m_work.dashVelocity);
  return kMotionGoOn;
}
int32_t MotDashKey(CCharMgr* c, MotionCommandContext& ctx) {
  KeyDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), false, &c->m_work.dashVelocity, false);
  return kMotionGoOn;
}
int32_t MotDashKey2(CCharMgr* c, MotionCommandContext& ctx) {
  KeyDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), true, &c->m_work.dashVelocity, false);
  return kMotionGoOn;
}
int32_t MotForceDash(CCharMgr* c, MotionCommandContext& ctx) {
  SteeredDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, true, &c->m_work.forceDashVelocity);
  return kMotionGoOn;
}
int32_t MotForceDash2(CCharMgr* c, MotionCommandContext& ctx) {
  AngleDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), &c->m_work.forceDashVelocity);
  return kMotionGoOn;
}
int32_t MotForceDash3(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx)) ForceDash3(c, MoveCommandsArgF(ctx, 1));
  return kMotionGoOn;
}
int32_t MotForceDashKey(CCharMgr* c, MotionCommandContext& ctx) {
  KeyDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), false, &c->m_work.forceDashVelocity, false);
  return kMotionGoOn;
}
int32_t MotForceDashKey2(CCharMgr* c, MotionCommandContext& ctx) {
  KeyDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), true, &c->m_work.forceDashVelocity, false);
  return kMotionGoOn;
}
int32_t MotForceDashKeyAll(CCharMgr* c, MotionCommandContext& ctx) {
  KeyDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), false, &c->m_work.forceDashVelocity, true);
  return kMotionGoOn;
}
int32_t MotJump(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx)) StartJump(c, MoveCommandsArgF(ctx, 1));
  return kMotionGoOn;
}
int32_t MotForceJump(CCharMgr* c, MotionCommandContext& ctx) {
  if (!Admits(c, ctx)) return kMotionGoOn;
  c->m_onGround = 1;
  c->m_airHits = 0;
  StartJump(c, MoveCommandsArgF(ctx, 1));
  return kMotionGoOn;
}

// ---- Turning, look and speed ----

int32_t MotLookNearChar(CCharMgr* c, MotionCommandContext& ctx) {
  const uint32_t state = StateWord();
  if (state & 0x1u) return kMotionGoOn;
  const bool controlled = MotionIsLeader(c);
  const bool lockOn = LockOnMode();
  const bool snap = (controlled && lockOn) || MoveCommandsArgI(ctx, 2) != 0;
  if (!snap && controlled && (state & 0x200400u)) {
    int32_t x, y;
    Stick(&x, &y);
    if (x != 0 || y != 0) return kMotionGoOn;
  }
  if (!Admits(c, ctx)) return kMotionGoOn;
  GameScene* scene = CurrentScene();
  CCharMgr* candidate = SearchTargetChr(scene, c, MoveCommandsArgF(ctx, 1), (c->m_kind & 4) ? 11u : 6u, 0, 1, 0, 0);
  CCharMgr* face = candidate;
  if (controlled && snap) {
    CCharMgr* locked = SceneLockOnTarget(scene);
    if (locked && (locked->m_kind & 6)) face = locked;
  }
  if (!face) return kMotionGoOn;
  CharWork& w = c->m_work;
  float a = HeadingTo(c, face);
  if (snap) {
    while (a > kPi) a -= kTwoPi;
    while (a <= -kPi) a += kTwoPi;
    w.dashHeading = c->m_yaw = a;
    if (controlled) c->m_target = face;
    return kMotionGoOn;
  }
  float d = WrapClosed(a - w.dashHeading);
  const float limit = c->m_turnSpeed * c->m_turnRateAll * 10.0f;
  if (std::fabs(d) > limit) d = d < 0.0f ? -limit : limit;
  w.dashHeading += d;
  return kMotionGoOn;
}

// SetRSpd, SetSpdMul and SetSpdGain: the running slot's factor, and main slot 1's as well when
// slot 0 sets it for both without a layered motion.
int32_t SetSlotFactor(CCharMgr* c, MotionCommandContext& ctx, float SlotSettings::*field) {
  const int32_t filter = Layered(c) ? MoveCommandsArgI(ctx, 0) : -1;
  if (filter != -1 && filter != ctx.slotIndex) return kMotionGoOn;
  const float v = MoveCommandsArgF(ctx, 1);
  MoveCommandsRunning(ctx).set.*field = v;
  if (ctx.slotCount > 1 && filter == -1 && ctx.slotIndex == 0 && !ctx.slots[1].subMotionNode)
    ctx.slots[1].set.*field = v;
  RefreshMotionAggregates(c);
  return kMotionGoOn;
}
int32_t MotSetRSpd(CCharMgr* c, MotionCommandContext& ctx) { return SetSlotFactor(c, ctx, &SlotSettings::rotSpeed); }
int32_t MotSetSpdMul(CCharMgr* c, MotionCommandContext& ctx) { return SetSlotFactor(c, ctx, &SlotSettings::speedMul); }
int32_t MotSetSpdGain(CCharMgr* c, MotionCommandContext& ctx) {
  return SetSlotFactor(c, ctx, &SlotSettings::speedGain);
}

int32_t EnableTurn(CCharMgr* c, MotionCommandContext& ctx, bool heading) {
  if (Admits(c, ctx)) {
    MoveCommandsRunning(ctx).set.turnLocked = MoveCommandsArgI(ctx, 1) == 0 ? 1 : 0;
    if (heading) c->m_work.dashHeading = c->m_yaw;
  }
  RefreshMotionAggregates(c);
  return kMotionGoOn;
}
int32_t MotEnableTurn(CCharMgr* c, MotionCommandContext& ctx) { return EnableTurn(c, ctx, true); }
int32_t MotEnableTurn2(CCharMgr* c, MotionCommandContext& ctx) { return EnableTurn(c, ctx, false); }

int32_t MotForceTurn(CCharMgr* c, MotionCommandContext& ctx) {
  if (!Admits(c, ctx)) return kMotionGoOn;
  c->m_yaw = WrapClosed(c->m_yaw + MoveCommandsArgF(ctx, 1) * kMoveCommandsDeg);
  c->m_work.dashHeading = c->m_yaw;
  return kMotionGoOn;
}

int32_t MotSetObjR2(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx) && (c->m_kind & 1) && !MotionSceneAllowsControl())
    c->m_work.stepHeading = c->m_yaw + MoveCommandsArgF(ctx, 1) * kMoveCommandsDeg;
  return kMotionGoOn;
}

// ---- Flags, node volumes, work variables ----

int32_t ActFlags(CCharMgr* c, MotionCommandContext& ctx,
                 uint32_t (*op)(CCharMgr*, AnimSlot*, int32_t, int32_t, uint32_t)) {
  int32_t slot = -1;
  if (Layered(c)) {
    slot = MoveCommandsArgI(ctx, 0);
    if (slot != -1 && slot != ctx.slotIndex) return kMotionGoOn;
  }
  op(c, ctx.slots, ctx.slotCount, slot, static_cast<uint32_t>(MoveCommandsArgI(ctx, 1)));
  return kMotionGoOn;
}
int32_t MotSetActFlag(CCharMgr* c, MotionCommandContext& ctx) { return ActFlags(c, ctx, SetActFlagBits); }
int32_t MotResetActFlag(CCharMgr* c, MotionCommandContext& ctx) { return ActFlags(c, ctx, ResetActFlagBits); }
int32_t MotSetActFlag2(CCharMgr* c, MotionCommandContext& ctx) { return ActFlags(c, ctx, SetActFlag2Bits); }
int32_t MotResetActFlag2(CCharMgr* c, MotionCommandContext& ctx) { return ActFlags(c, ctx, ResetActFlag2Bits); }

uint32_t VolumeBit(int32_t kind) { return kind == 1 ? 0x200u : kind == 2 ? 0x800u : 0x400u; }

// Every node of the model the name matches ('@': a name prefix).
template <typename F>
void ForEachNamedNode(CCharMgr* c, const char* name, F&& f) {
  if (!c->m_model || !name || !name[0]) return;
  const bool prefix = name[0] == '@';
  for (int32_t counter = 0; counter < 100000; ++counter) {
    int32_t n = counter;
    CNode* node = prefix ? c->m_model->FindNodePrefix(name + 1, &n) : c->m_model->FindNode(name, &n);
    if (!node) return;
    f(node);
  }
}

int32_t MotSetAtariFlag(CCharMgr* c, MotionCommandContext& ctx) {
  const uint32_t bit = VolumeBit(MoveCommandsArgI(ctx, 1));
  ForEachNamedNode(c, ctx.args[0].text, [bit](CNode* n) { n->m_flags = (n->m_flags & ~0xE00u) | bit; });
  return kMotionGoOn;
}
int32_t MotResetAtariFlag(CCharMgr* c, MotionCommandContext& ctx) {
  const uint32_t bit = VolumeBit(MoveCommandsArgI(ctx, 1));
  ForEachNamedNode(c, ctx.args[0].text, [bit](CNode* n) { n->m_flags &= ~bit; });
  return kMotionGoOn;
}

int32_t MotSetChrWork(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx)) c->SetChrWork(&ctx.args[2].value, MoveCommandsArgI(ctx, 1));
  return kMotionGoOn;
}

int32_t MotSetStunMul(CCharMgr* c, MotionCommandContext& ctx) {
  float m = MoveCommandsArgF(ctx, 1);
  if (!(m > 0.0f)) m = 0.0f;
  if (c->m_kind != 1 || !InMainSlots(c, ctx)) return kMotionGoOn;
  const int32_t filter = Layered(c) ? MoveCommandsArgI(ctx, 0) : -1;
  if (filter == -1) {
    c->m_stunMulSlot[ctx.slotIndex] = m;
    if (ctx.pairedSlot >= 0 && ctx.pairedSlot < kAnimMainSlots) c->m_stunMulSlot[ctx.pairedSlot] = m;
  } else if (filter == ctx.slotIndex) {
    c->m_stunMulSlot[ctx.slotIndex] = m;
  }
  return kMotionGoOn;
}

// ---- Pushes, distance-scaled dashes, jump power ----

int32_t MotPush(CCharMgr* c, MotionCommandContext& ctx) {
  c->m_work.dashHeading = c->m_yaw;
  Along(&c->m_motionPush, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, c->m_yaw);
  return kMotionGoOn;
}
int32_t MotPush2(CCharMgr* c, MotionCommandContext& ctx) {
  AngleDash(c, Admits(c, ctx) ? MoveCommandsArgF(ctx, 1) : 0.0f, MoveCommandsArgF(ctx, 2), &c->m_motionPush);
  return kMotionGoOn;
}
int32_t MotPushContinue(CCharMgr* c, MotionCommandContext& ctx) {
  if (!InMainSlots(c, ctx) || !Admits(c, ctx)) return kMotionGoOn;
  SlotMovement& m = MoveCommandsRunning(ctx).move;
  m.pushSpeed = MoveCommandsArgF(ctx, 1);
  m.pushDirection = MoveCommandsArgF(ctx, 2) * kMoveCommandsDeg;
  m.pushSpare = 0.0f;
  for (int32_t i = 0; i < 4; ++i) m.pushParam[i] = MoveCommandsArgI(ctx, 3 + i);
  return kMotionGoOn;
}
int32_t MotMoveContinue(CCharMgr* c, MotionCommandContext& ctx) {
  if (ctx.slots == c->m_anim && ctx.slotIndex == 0) c->m_work.moveContinue = static_cast<float>(MoveCommandsArgI(ctx, 0));
  return kMotionGoOn;
}

// D commands: arguments (filter, speed[, angle], near, far, factor).
struct DArgs {
  float speed, angle, nearDist, farDist, factor;
};
DArgs ReadD(MotionCommandContext& ctx, bool withAngle) {
  const int32_t k = withAngle ? 1 : 0;
  return DArgs{MoveCommandsArgF(ctx, 1), withAngle ? MoveCommandsArgF(ctx, 2) : 0.0f, MoveCommandsArgF(ctx, 2 + k), MoveCommandsArgF(ctx, 3 + k), MoveCommandsArgF(ctx, 4 + k)};
}

float Scaled(CCharMgr* c, const DArgs& d) {
  return DashSpeedByDistance(c, d.speed, d.nearDist, d.farDist, d.factor, c->m_target);
}

// DDash and DForceDash: the steering's own target decides the speed; without steering or with
// a kind-less target the speed stays whole. The steering runs first with no speed, then the
// scaled speed goes along the heading it settled on.
int32_t DSteered(CCharMgr* c, MotionCommandContext& ctx, bool force, Vec4* acc) {
  const DArgs d = ReadD(ctx, false);
  Vec4 none{};
  CCharMgr* t = SteeredDash(c, 0.0f, force, &none);
  float v = d.speed;
  if (t) v = DashSpeedByDistance(c, d.speed, d.nearDist, d.farDist, d.factor, t);
  Along(acc, Admits(c, ctx) ? v : 0.0f, c->m_work.dashHeading);
  return kMotionGoOn;
}
int32_t MotDDash(CCharMgr* c, MotionCommandContext& ctx) { return DSteered(c, ctx, false, &c->m_work.dashVelocity); }
int32_t MotDForceDash(CCharMgr* c, MotionCommandContext& ctx) {
  return DSteered(c, ctx, true, &c->m_work.forceDashVelocity);
}
int32_t MotDDash2(CCharMgr* c, MotionCommandContext& ctx) {
  const DArgs d = ReadD(ctx, true);
  AngleDash(c, Admits(c, ctx) ? Scaled(c, d) : 0.0f, d.angle, &c->m_work.dashVelocity);
  return kMotionGoOn;
}
int32_t MotDForceDash2(CCharMgr* c, MotionCommandContext& ctx) {
  const DArgs d = ReadD(ctx, true);
  AngleDash(c, Admits(c, ctx) ? Scaled(c, d) : 0.0f, d.angle, &c->m_work.forceDashVelocity);
  return kMotionGoOn;
}
int32_t DKey(CCharMgr* c, MotionCommandContext& ctx, bool keep, Vec4* acc) {
  const DArgs d = ReadD(ctx, true);
  KeyDash(c, Admits(c, ctx) ? Scaled(c, d) : 0.0f, d.angle, keep, acc, false);
  return kMotionGoOn;
}
int32_t MotDDashKey(CCharMgr* c, MotionCommandContext& ctx) { return DKey(c, ctx, false, &c->m_work.dashVelocity); }
int32_t MotDDashKey2(CCharMgr* c, MotionCommandContext& ctx) { return DKey(c, ctx, true, &c->m_work.dashVelocity); }
int32_t MotDForceDashKey(CCharMgr* c, MotionCommandContext& ctx) {
  return DKey(c, ctx, false, &c->m_work.forceDashVelocity);
}
int32_t MotDForceDashKey2(CCharMgr* c, MotionCommandContext& ctx) {
  return DKey(c, ctx, true, &c->m_work.forceDashVelocity);
}
int32_t MotDForceDash3(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx)) ForceDash3(c, Scaled(c, ReadD(ctx, false)));
  return kMotionGoOn;
}
int32_t MotDPush(CCharMgr* c, MotionCommandContext& ctx) {
  const DArgs d = ReadD(ctx, false);
  c->m_work.dashHeading = c->m_yaw;
  Along(&c->m_motionPush, Admits(c, ctx) ? Scaled(c, d) : 0.0f, c->m_yaw);
  return kMotionGoOn;
}
int32_t MotDPush2(CCharMgr* c, MotionCommandContext& ctx) {
  const DArgs d = ReadD(ctx, true);
  AngleDash(c, Admits(c, ctx) ? Scaled(c, d) : 0.0f, d.angle, &c->m_motionPush);
  return kMotionGoOn;
}

// Steps 1 and 2 of the jump power: false when nothing is to be added; p is quartered under the
// status bit that allows it on the ground.
bool JumpPowerAllowed(CCharMgr* c, MotionCommandContext& ctx, float* p) {
  if (!Admits(c, ctx)) return false;
  c->m_work.jumpFloor = std::fmax(c->m_work.jumpFloor, 5.0f);
  if (c->m_flags & kCharFlagSwimming) *p *= 0.25f;
  else if (c->m_onGround) return false;
  return *p != 0.0f;
}

int32_t MotAddJump(CCharMgr* c, MotionCommandContext& ctx) {
  float p = MoveCommandsArgF(ctx, 1);
  if (!JumpPowerAllowed(c, ctx, &p)) return kMotionGoOn;
  float& v = c->m_vSpeed;
  if (p < 0.0f) v += p;
  else if (v > 0.0f) v = v - p >= 0.0f ? v + p * 0.25f : v * 0.5f + p;
  else v = v + p + (-v >= 1.0f ? std::sqrt(-v) : -v * 0.5f);
  return kMotionGoOn;
}
int32_t MotAddJump2(CCharMgr* c, MotionCommandContext& ctx) {
  float p = MoveCommandsArgF(ctx, 1);
  if (JumpPowerAllowed(c, ctx, &p)) c->m_vSpeed += p;
  return kMotionGoOn;
}

int32_t MotWaitFling2(CCharMgr* c, MotionCommandContext& ctx) {
  const float t = static_cast<float>(MoveCommandsArgI(ctx, 0));
  if (!c->m_onGround && MoveCommandsRunning(ctx).script.commandTime <= t && !(c->m_flags & kCharFlagDiving))
    return kMotionWait;
  return kMotionGoOn;
}
int32_t MotWaitJumping2(CCharMgr* c, MotionCommandContext& ctx) {
  const float t = static_cast<float>(MoveCommandsArgI(ctx, 0));
  if (c->m_vSpeed >= 0.0f && !c->m_onGround && MoveCommandsRunning(ctx).script.commandTime <= t) return kMotionWait;
  return kMotionGoOn;
}

int32_t MotEnableFlyCtrl(CCharMgr* c, MotionCommandContext& ctx) {
  if (Admits(c, ctx)) MoveCommandsRunning(ctx).set.flyCtrl = MoveCommandsArgI(ctx, 1) == 0 ? 1 : 0;
  return kMotionGoOn;
}

int32_t MotConstrainMove(CCharMgr* c, MotionCommandContext& ctx) {
  if (!InMainSlots(c, ctx) || !Admits(c, ctx)) return kMotionGoOn;
  const char* name = ctx.args[1].text;
  CNode* node = nullptr;
  if (c->m_model && name[0]) {
    int32_t n = 0;
    node = name[0] == '@' ? c->m_model->FindNodePrefix(name + 1, &n) : c->m_model->FindNode(name, &n);
  }
  const int32_t pos = MoveCommandsArgI(ctx, 2) != 0 ? 1 : 0, rot = MoveCommandsArgI(ctx, 3) != 0 ? 1 : 0, third = MoveCommandsArgI(ctx, 4) != 0 ? 1 : 0;
  c->SetConstrainLink(0, pos || rot ? node : nullptr, pos, rot, third);
  return kMotionGoOn;
}

int32_t MotSetAIMoveMode(CCharMgr* c, MotionCommandContext& ctx) {
  if (c->m_kind == 4) c->m_work.aiMoveMode = static_cast<uint8_t>(MoveCommandsArgI(ctx, 0) & 0xFF);
  return kMotionGoOn;
}

struct MoveCommandsEntry {
  uint32_t op;
  MotionHandler handler;
};
constexpr MoveCommandsEntry kMoveCommands[] = {
    {0xC010, MotDash},          {0xC011, MotDash2},          {0xC012, MotDashKey},
    {0xC013, MotDashKey2},      {0xC014, MotForceDash},      {0xC015, MotForceDash2},
    {0xC016, MotForceDash3},    {0xC017, MotForceDashKey},   {0xC018, MotForceDashKey2},
    {0xC019, MotForceDashKeyAll}, {0xC01A, MotLookNearChar}, {0xC01B, MotSetRSpd},
    {0xC01C, MotSetSpdMul},     {0xC01D, MotSetSpdGain},     {0xC020, MotJump},
    {0xC021, MotForceJump},     {0xC024, MotEnableTurn},     {0xC025, MotEnableTurn2},
    {0xC030, MotForceTurn},     {0xC035, MotSetObjR2},       {0xC03E, MotSetActFlag},
    {0xC03F, MotResetActFlag},  {0xC040, MotSetActFlag2},    {0xC041, MotResetActFlag2},
    {0xC042, MotSetAtariFlag},  {0xC043, MotResetAtariFlag}, {0xC04B, MotSetChrWork},
    {0xC052, MotSetStunMul},    {0xC05E, MotWaitFling2},     {0xC05F, MotWaitJumping2},
    {0xC060, MotAddJump},       {0xC06D, MotSetAIMoveMode},  {0xC073, MotPushContinue},
    {0xC079, MotEnableFlyCtrl}, {0xC07B, MotMoveContinue},   {0xC07C, MotPush},
    {0xC07D, MotPush2},         {0xC07E, MotDDash},          {0xC07F, MotDDash2},
    {0xC080, MotDDashKey},      {0xC081, MotDDashKey2},      {0xC082, MotDForceDash},
    {0xC083, MotDForceDash2},   {0xC084, MotDForceDash3},    {0xC085, MotDForceDashKey},
    {0xC086, MotDForceDashKey2}, {0xC087, MotDPush},         {0xC088, MotDPush2},
    {0xC0B3, MotAddJump2},      {0xC0B4, MotConstrainMove},
};

}  // namespace

float DashSpeedByDistance(CCharMgr* c, float s, float n, float f, float k, CCharMgr* t) {
  if (n >= f) return s;
  if (!t) {
    if (!(c->m_kind & 1)) return s;
    t = SearchTargetChr(CurrentScene(), c, 5.0f, DashKindMask(c), 0, 1, 1, 0);
    if (!t) return s;
  }
  const Vec4& a = *c->GetPos();
  const Vec4& b = *t->GetPos();
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const float d2 = dx * dx + dy * dy + dz * dz / 16.0f;
  if (d2 < n * n) return s * k;
  if (d2 <= f * f) return s * k + (std::sqrt(d2) - n) / (f - n) * (s - s * k);
  return s;
}

void MotionMoveInstall(MotionRuntime* rt) {
  for (const MoveCommandsEntry& e : kMoveCommands) rt->handlers[e.op - kMotionOpcodeFirst] = e.handler;
}
