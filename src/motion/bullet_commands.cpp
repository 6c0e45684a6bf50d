// Fire-bullet commands: the FB commands fill the character's bullet parameters, which keep their
// values between shots; FireBullet turns them into a request for the bullet service. All of them
// act only in the character's first animation slot.
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "motion/move_commands.h"
#include "table/motion_commands.h"

namespace {

constexpr float kBulletDeg = 0.0174533f;

CharWorkHooks& BulletHooks() { return GetCharaArea().workHooks; }
float ArgF(MotionCommandContext& ctx, int32_t i) { return ScriptArgFloat(ctx.args[i]); }
int32_t ArgI(MotionCommandContext& ctx, int32_t i) { return ScriptArgInt(ctx.args[i]); }
bool BulletFirstSlot(const CCharMgr* c, const MotionCommandContext& ctx) {
  return ctx.slots == c->m_anim && ctx.slotIndex == 0;
}

CNode* BulletModelNode(CCharMgr* c, const char* name) {
  if (!c->m_model || !name || !name[0]) return nullptr;
  int32_t n = 0;
  return name[0] == '@' ? c->m_model->FindNodePrefix(name + 1, &n) : c->m_model->FindNode(name, &n);
}

Vec4 Translation(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 1.0f}; }

// The node's rotation with its three axes normalised (axes shorter than 0.0001 count as zero).
void NormalisedRotation(const Matrix44& m, float r[3][3]) {
  for (int32_t a = 0; a < 3; ++a) {
    const float* v = &m.m[a * 4];
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int32_t k = 0; k < 3; ++k) r[a][k] = len < 0.0001f ? 0.0f : v[k] / len;
  }
}

Vec4 Rotate(const float r[3][3], const Vec4& v) {
  return Vec4{v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
              v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2], v.w};
}

struct LaunchFrame {
  Vec4 position;
  float heading;
  bool full;
  float rot[3][3];
};

LaunchFrame Launch(CCharMgr* c, const FireBulletParams& p) {
  LaunchFrame f{};
  f.heading = c->m_yaw;
  const CNode* node = p.launchNode;
  if ((p.flags & 0x4) && node) f.heading = MatrixYaw(&node->m_worldmatrix);
  f.full = (p.flags & 0x8) && node;
  if (f.full) NormalisedRotation(node->m_worldmatrix, f.rot);
  const Vec4 point = node ? Translation(node->m_worldmatrix) : *c->GetPos();
  Vec4 o;
  if (f.full) {
    o = Rotate(f.rot, p.offset);
  } else {
    const float ch = std::cos(f.heading), sh = std::sin(f.heading);
    o = Vec4{p.offset.x * ch + p.offset.y * sh, -p.offset.x * sh + p.offset.y * ch, p.offset.z, p.offset.w};
  }
  f.position = Vec4{point.x + o.x, point.y + o.y, point.z + o.z, point.w + o.w};
  return f;
}

Vec4 Direction(const LaunchFrame& f, float yaw, float pitch) {
  if (!f.full) {
    return Vec4{-std::sin(f.heading + yaw) * std::cos(pitch), -std::cos(f.heading + yaw) * std::cos(pitch),
                std::sin(pitch), 0.0f};
  }
  const Vec4 local{-std::sin(yaw) * std::cos(pitch), -std::cos(yaw) * std::cos(pitch), std::sin(pitch), 0.0f};
  Vec4 d = Rotate(f.rot, local);
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) d = Vec4{d.x / len, d.y / len, d.z / len, 0.0f};
  return d;
}

FireBulletParams& Params(CCharMgr* c) { return c->m_work.bullet; }

int32_t MotFBResetParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p = FireBulletParams{};
  p.effectId = p.dropA = p.dropC = -1;
  p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
  p.fixedValue = -1.0f;
  return kMotionGoOn;
}

int32_t MotFBSetBaseParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.effectId = ArgI(ctx, 0);
  p.launchNode = BulletModelNode(c, ctx.args[1].text);
  p.offset = Vec4{ArgF(ctx, 2), ArgF(ctx, 3), ArgF(ctx, 4), 0.0f};
  p.yaw = ArgF(ctx, 5) * kBulletDeg;
  p.pitch = ArgF(ctx, 6) * kBulletDeg;
  p.speed = ArgF(ctx, 7);
  p.accel = ArgF(ctx, 8);
  p.gravity = ArgF(ctx, 9);
  p.flags = ArgI(ctx, 10);
  return kMotionGoOn;
}

int32_t MotFBSetTimeParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  Params(c).lifeTime = ArgF(ctx, 0);
  Params(c).afterTime = ArgF(ctx, 1);
  return kMotionGoOn;
}

int32_t MotFBSetDamageParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.damageA = ArgF(ctx, 0), p.damageB = ArgF(ctx, 1);
  p.damageC = ArgI(ctx, 2), p.damageD = ArgI(ctx, 3), p.damageE = ArgI(ctx, 4);
  return kMotionGoOn;
}

int32_t MotFBSetRotParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  Params(c).spin = ArgF(ctx, 0);
  Params(c).spinChange = ArgF(ctx, 1);
  return kMotionGoOn;
}

int32_t MotFBSetChaseParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.chaseTurn = ArgF(ctx, 0), p.chasePitchTurn = ArgF(ctx, 1), p.chaseInterval = ArgF(ctx, 2);
  p.chaseStart = ArgF(ctx, 3), p.chaseEnd = ArgF(ctx, 4);
  return kMotionGoOn;
}

int32_t MotFBSetChaseParam2(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.rampTurnFrom = ArgF(ctx, 0), p.rampTurnTo = ArgF(ctx, 1);
  p.rampPitchFrom = ArgF(ctx, 2), p.rampPitchTo = ArgF(ctx, 3);
  p.rampStart = ArgF(ctx, 4), p.rampEnd = ArgF(ctx, 5);
  return kMotionGoOn;
}

int32_t MotFBSetChaseParam3(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.chaseNode = BulletHooks().mapNode ? BulletHooks().mapNode(CurrentScene(), ctx.args[0].text) : nullptr;
  p.chaseOffset = Vec4{ArgF(ctx, 1), ArgF(ctx, 2), ArgF(ctx, 3), 0.0f};
  p.chaseRotated = ArgI(ctx, 4) != 0 ? 1 : 0;
  p.chaseSet = 1;
  return kMotionGoOn;
}

int32_t MotFBSetReflectParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.reflectFactor = ArgF(ctx, 0), p.reflectStep = ArgF(ctx, 1), p.reflectStopSpeed = ArgF(ctx, 2);
  p.reflectFlag = ArgI(ctx, 3) != 0 ? 1 : 0;
  return kMotionGoOn;
}

int32_t MotFBSetDropEfxParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  p.dropA = ArgI(ctx, 0), p.dropB = ArgI(ctx, 1), p.dropC = ArgI(ctx, 2), p.dropD = ArgI(ctx, 3);
  p.dropE = ArgF(ctx, 4);
  return kMotionGoOn;
}

int32_t MotFBSetExtParam(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  Params(c).scaleA = ArgF(ctx, 0);
  Params(c).scaleB = ArgF(ctx, 1);
  return kMotionGoOn;
}

int32_t MotFBSetNode(CCharMgr* c, MotionCommandContext& ctx) {
  if (BulletFirstSlot(c, ctx)) Params(c).launchNode = BulletModelNode(c, ctx.args[0].text);
  return kMotionGoOn;
}

int32_t MotFBSetChara(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  GameContext* game = GetCharaArea().game;
  Params(c).owner = game ? AsCharMgr(ArrangeOf(ParseObjectRef(game, ctx.args[0].text, c, 0))) : nullptr;
  return kMotionGoOn;
}

int32_t MotFBCalcVecToTarget(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  FireBulletParams& p = Params(c);
  Vec4 aim{};
  if (p.flags & 0x80) {
    CharWorkHooks& h = BulletHooks();
    if (!c->IsPlayerClass() || !h.hookShotTargetActive || !h.hookShotTargetActive(c) || !h.hookShotTargetPos ||
        !h.hookShotTargetPos(c, &aim))
      return kMotionGoOn;
  } else {
    if (p.chaseSet == 1) return kMotionGoOn;
    CCharMgr* t = nullptr;
    if (MotionIsLeader(c)) {
      t = SceneLockOnTarget(CurrentScene());
    }
    if (!t) t = c->GetTarget();
    if (!t || !(t->m_kind & 0xF)) return kMotionGoOn;
    t->GetBodyPoint(&aim);
  }
  const LaunchFrame f = Launch(c, p);
  const float dx = aim.x - f.position.x, dy = aim.y - f.position.y, dz = aim.z - f.position.z;
  // Into the character's frame by its facing.
  const float ch = std::cos(c->m_yaw), sh = std::sin(c->m_yaw);
  const float lx = dx * ch - dy * sh, ly = dx * sh + dy * ch;
  float yaw = SafeAtan2(lx, ly) + kPi;
  while (yaw > kPi) yaw -= kTwoPi;
  while (yaw <= -kPi) yaw += kTwoPi;
  const float pitch = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
  const float yawMin = ArgF(ctx, 0) * kBulletDeg, yawMax = ArgF(ctx, 1) * kBulletDeg;
  const float pitchMin = ArgF(ctx, 2) * kBulletDeg, pitchMax = ArgF(ctx, 3) * kBulletDeg;
  p.yaw = std::fmin(std::fmax(yaw, yawMin), yawMax);
  p.pitch = std::fmin(std::fmax(pitch, pitchMin), pitchMax);
  return kMotionGoOn;
}

int32_t MotFireBullet(CCharMgr* c, MotionCommandContext& ctx) {
  if (!BulletFirstSlot(c, ctx)) return kMotionGoOn;
  const FireBulletParams& p = Params(c);
  CCharMgr* owner = p.owner ? p.owner : c;
  const LaunchFrame f = Launch(c, p);
  BulletRequest r{};
  r.position = f.position;
  r.direction = Direction(f, p.yaw, p.pitch);
  if (p.chaseSet == 1) {
    Vec4 at = p.chaseOffset;
    if (p.chaseNode) {
      const Matrix44& m = p.chaseNode->m_worldmatrix;
      if (p.chaseRotated == 1) {
        float rot[3][3];
        NormalisedRotation(m, rot);
        at = Rotate(rot, p.chaseOffset);
        at.w = 1.0f;
      }
      at.x += m.m[12], at.y += m.m[13], at.z += m.m[14];
    }
    r.chasePoint = at;
    r.chasePointSet = 1;
  }
  r.owner = owner;
  if (p.flags & 0x80) {
    const Matrix44* m = owner->GetNodeMatrix("HSTARGET");
    r.targetPoint = m ? Translation(*m) : *owner->GetPos();
    r.targetPointSet = 1;
  } else {
    r.target = owner->GetTarget();
  }
  r.params = p;
  r.params.fixedValue = -1.0f;
  r.targetKindMask = owner->m_kind == 1 || owner->m_kind == 2 ? 14 : 3;
  std::memcpy(r.effectValues, ctx.slots[ctx.slotIndex].set.effectValues, sizeof r.effectValues);
  if (BulletHooks().fireBullet) BulletHooks().fireBullet(&r);
  return kMotionGoOn;
}

struct Entry {
  uint32_t op;
  MotionHandler handler;
};
constexpr Entry kBulletCommands[] = {
    {0xC089, MotFBResetParam},    {0xC08A, MotFBSetBaseParam},    {0xC08B, MotFBSetTimeParam},
    {0xC08C, MotFBSetDamageParam}, {0xC08D, MotFBSetRotParam},    {0xC08E, MotFBSetChaseParam},
    {0xC0A1, MotFBSetChaseParam2}, {0xC0A8, MotFBSetChaseParam3}, {0xC0A2, MotFBSetReflectParam},
    {0xC08F, MotFBSetDropEfxParam}, {0xC0A6, MotFBSetExtParam},   {0xC091, MotFBSetNode},
    {0xC0AA, MotFBSetChara},      {0xC092, MotFBCalcVecToTarget}, {0xC090, MotFireBullet},
};

}  // namespace

void MotionBulletInstall(MotionRuntime* rt) {
  for (const Entry& e : kBulletCommands) rt->handlers[e.op - kMotionOpcodeFirst] = e.handler;
}
