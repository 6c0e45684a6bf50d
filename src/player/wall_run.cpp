// Wall run and water dash.
#include "player/wall_run.h"

#include <algorithm>
#include <cmath>

#include "chara/action_input.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "player/player.h"
#include "player/player_internal.h"

namespace wall_run {
namespace {

using player::Scene;

constexpr float kLowestWallNormalZ = -0.175366729f;
constexpr float kFloorNormalZ = 0.75f;  // from here up a surface counts as floor
constexpr float kProbeRadius = 0.1f;    // the thin sphere of the wall probes
constexpr float kEndFrames = 10.0f;
constexpr float kCooldown = 60.0f;
constexpr uint32_t kWallMask = 0x2000001;
constexpr uint32_t kRoomMask = 0x2000003;

GameContext* WallContext() { return GetCharaArea().game; }
int32_t Flag(int32_t n) {
  GameContext* c = WallContext();
  return c ? c->gameFlags[n] : 0;
}
bool IsLeader(const CPlayer* p) { return p == player::Leader(); }
bool FollowerHidingFlag() { return Flag(615) != 0 || Flag(585) != 0 || Flag(629) != 0; }
bool InActivePosition(CCharMgr* c) {
  for (int32_t i = 0; i < 4; ++i)
    if (ScenePartyMember(Scene(), i) == c) return true;
  return false;
}
float PartyScale() { return GetCharaArea().moveHooks.partyScale; }
float Radius(const CPlayer* p) { return p->m_radius * PartyScale(); }
float BodyHeight(const CPlayer* p) { return p->m_footHeight * PartyScale(); }
float Dot2(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y; }
Vec4 Facing(const CPlayer* p) { return Vec4{-std::sin(p->m_yaw), -std::cos(p->m_yaw), 0.0f, 0.0f}; }
bool GaugeNegative() {
  GameContext* c = WallContext();
  return c && c->percentGauge.load(std::memory_order_relaxed) < 0;
}

bool Is(const CPlayer* p, int32_t id) { return id >= 0 && p->m_anim[0].currentMotion == id; }
bool InTalent2(const CPlayer* p) {
  const auto& m = p->m_motionIndex;
  for (int32_t id : {m.talent2Start, m.talent2Loop, m.talent2End, m.talent2End2, m.talent2EndNg})
    if (Is(p, id)) return true;
  return false;
}
void SwitchTo(CPlayer* p, int32_t id) {
  if (id >= 0 && !Is(p, id)) p->SetMainMotion(id, -1, 1);
}

void ClearGroup(CPlayer* p, float cooldown) {
  p->WallOrientation = p->WallContactPoint = p->WallNormal = Vec4{};
  p->WallGripTime = p->WallRunTime = p->WallEndTime = 0.0f;
  p->WallCooldown = cooldown;
  p->WallRunState = 0;
}

// A sphere of the probe radius swept a -> a + move: the hit bit, with point and normal.
uint32_t Sweep(CPlayer* p, const Vec4& a, const Vec4& move, uint32_t mask, Vec4* hit, Vec4* normal,
               float radius = kProbeRadius) {
  const Vec4 b{a.x + move.x, a.y + move.y, a.z + move.z, 0.0f};
  return MapCapsuleTest(Scene(), p, &a, &b, radius, nullptr, mask, hit, normal, 0, 0);
}

// The unit normal, or false when the hit gave none.
bool Unit(Vec4* n) {
  const float l = std::sqrt(n->x * n->x + n->y * n->y + n->z * n->z);
  if (!(l > 1e-6f)) return false;
  n->x /= l, n->y /= l, n->z /= l, n->w = 0.0f;
  return true;
}

// The horizontal unit part of a normal (zero when it has none).
Vec4 Horizontal(const Vec4& n) {
  const float l = std::sqrt(n.x * n.x + n.y * n.y);
  return l > 1e-6f ? Vec4{n.x / l, n.y / l, 0.0f, 0.0f} : Vec4{};
}

// The point of the wall plane (through `on`, normal n) nearest to `from`.
Vec4 PlaneFoot(const Vec4& from, const Vec4& on, const Vec4& n) {
  const float d = (from.x - on.x) * n.x + (from.y - on.y) * n.y + (from.z - on.z) * n.z;
  return Vec4{from.x - n.x * d, from.y - n.y * d, from.z - n.z * d, 0.0f};
}

// The largest outward correction that keeps the character on bumps of the wall surface.
Vec4 SurfaceFollow(CPlayer* p, float r, float head) {
  const Vec4 n = Horizontal(p->WallNormal);
  const Vec4 pos = p->m_pos;
  const Vec4& c = p->WallContactPoint;
  const float dist = (pos.x - c.x) * n.x + (pos.y - c.y) * n.y;
  const float reach = 2.0f * r + head;
  Vec4 best{};
  float bestLen = 0.0f;
  for (float v = 0.1f; v <= reach + 3.01f; v += 0.25f) {
    const Vec4 start{pos.x + n.x, pos.y + n.y, pos.z + v, 0.0f};
    const Vec4 move{-n.x * (dist + 3.0f), -n.y * (dist + 3.0f), 0.0f, 0.0f};
    Vec4 hit{}, normal{};
    if (!MapRayTest(Scene(), p, &start, &move, &hit, &normal, kWallMask, nullptr)) continue;
    if (normal.z < kLowestWallNormalZ) continue;
    const float along = -((hit.x - c.x) * n.x + (hit.y - c.y) * n.y);
    if (!(along > -0.51f && along < 0.0f)) continue;
    const float w = std::min(1.0f - (v - reach) * 0.332225919f, 1.05f);
    const Vec4 corr{-n.x * along * w, -n.y * along * w, 0.0f, 0.0f};
    const float len = std::sqrt(corr.x * corr.x + corr.y * corr.y);
    if (len > bestLen) best = corr, bestLen = len;
  }
  return best;
}

}  // namespace
}  // namespace wall_run

// Each body below names the file's helpers through a directive of its own, so none reaches the
// files compiled after this one.

bool TalentAvailable(CPlayer* p, int32_t enable, int32_t needGround) {
  using namespace wall_run;
  if (Flag(615) != 0 || (Flag(629) != 0 && Flag(585) != 0)) return false;
  const bool leader = IsLeader(p);
  if ((!leader && p->Disguised) || enable == 0) return false;
  if (leader && !(p->m_flags & kCharFlagDashing) && !IsActionInput(Scene(), kTalentAction, 0)) return false;
  return (Flag(605) > 0 || p->TalentOverride) && (needGround == 0 || Flag(606) > 0 || p->m_onGround);
}

bool CPlayer::CanStartWallRun(int32_t moveFlags) {
  using namespace wall_run;
  GameContext* context = WallContext();
  if ((context && (context->stopFlags & 1u)) || AnyForcedTalent()) return false;
  const uint32_t flags = static_cast<uint32_t>(moveFlags);
  if (!IsLeader(this)) {
    if (!InActivePosition(this)) return false;
    if ((flags & 0xF0u) && !(flags & 0x80u)) return false;
    return TalentAvailable(this, Flag(618) == 0, 1);
  }
  if ((flags & 0xF0u) || !TalentAvailable(this, Flag(618) == 0, 1)) return false;
  const Vec4 facing = Facing(this);
  const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 0.5f, 0.0f};
  const Vec4 ray{facing.x * 2.0f, facing.y * 2.0f, 0.0f, 0.0f};
  Vec4 hit{}, normal{};
  if (!MapRayTest(Scene(), this, &start, &ray, &hit, &normal, 3, nullptr)) return false;
  return Dot2(Horizontal(normal), ray) < -1.9f;
}

void WallOrient(CPlayer* p, float extraAngle) {
  const Vec4& n = p->WallNormal;
  Vec4 axis{-n.y, n.x, 0.0f, 0.0f};
  const float l = std::sqrt(axis.x * axis.x + axis.y * axis.y);
  axis = l > 1e-6f ? Vec4{axis.x / l, axis.y / l, 0.0f, 0.0f} : Vec4{};
  Vec4 o = n;
  o.w = 0.0f;
  Vec3RotateAxisAngle(&o, &axis, 1.5707964f + extraAngle);
  p->WallOrientation = o;
}

void StartWallRun(CPlayer* p, const Vec4* move) {
  using namespace wall_run;
  const auto& m = p->m_motionIndex;
  const bool leader = IsLeader(p);
  if (p->WallCooldown > 0.0f) return;
  if (leader && Is(p, m.talent6Loop) && p->DiveState == 1) return;
  if (p->m_flags & kCharFlagSwimming) return;
  if (leader && GaugeNegative()) return;

  const float r = Radius(p), h = BodyHeight(p);
  const Vec4 start{p->m_pos.x, p->m_pos.y, p->m_pos.z + r + h, 0.0f};
  Vec4 dir{move->x, move->y, move->z, 0.0f};
  const float moveLen = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (!(moveLen > 1e-6f)) return;
  dir = Vec4{dir.x / moveLen, dir.y / moveLen, dir.z / moveLen, 0.0f};
  const float len = leader ? r + moveLen + r : r + r + r + moveLen;
  const Vec4 probe{dir.x * len, dir.y * len, dir.z * len, 0.0f};
  Vec4 hit{}, n{};
  if (!Sweep(p, start, probe, 1, &hit, &n)) return;
  if (Sweep(p, start, probe, kNoWallRunAttr, nullptr, nullptr)) return;
  if (!Unit(&n) || n.z < kLowestWallNormalZ || n.z >= kFloorNormalZ) return;
  const Vec4 nh = Horizontal(n);
  if (leader) {
    const Vec4 in = Horizontal(p->m_moveInput);
    if (Dot2(in, nh) > -0.8f) return;
  }
  if (!p->RequestMainMotion(m.talent2Start, -1, 1)) {
    if (!Is(p, m.dashS) || !p->SetMainMotion(m.talent2Start, -1, 1)) return;
  }
  p->WallGripTime = 2.0f;
  p->WallRunTime = 0.0f;
  p->WallRunState = 1;
  p->WallNormal = n;
  WallOrient(p, 0.0f);
  p->WallContactPoint = PlaneFoot(start, hit, n);
  const float yaw = SafeAtan2(nh.x, nh.y);
  p->SetYaw(yaw);
  p->m_yaw = p->m_yawTarget = p->m_yawGoal = yaw;
  p->m_blockedTime = 0.0f;
  player::QueueTalentUse(p, IsLeader(p));
}

bool WallRunStep(CPlayer* p) {
  using namespace wall_run;
  const auto& m = p->m_motionIndex;
  const bool leader = IsLeader(p);
  const float f = p->m_frameFactor;
  p->WallCooldown = std::max(p->WallCooldown - f * (leader && p->m_onGround ? 6.0f : 1.0f), 0.0f);

  if (p->WallRunState == 0) {
    if (Is(p, m.talent2Loop)) {
      if (InTalent2(p)) p->SetMainMotion(p->m_ani.wait, -1, 1);
      ClearGroup(p, 0.0f);
    }
    return false;
  }
  if (p->WallRunState != 1) return false;
  const bool hidden = !leader && FollowerHidingFlag() && !player::BossBattle();
  if (hidden || !(Is(p, m.talent2Start) || Is(p, m.talent2Loop) || Is(p, m.talent2End) || Is(p, m.talent2EndNg))) {
    ClearGroup(p, kCooldown);
    return false;
  }

  const float r = Radius(p), h = BodyHeight(p), head = p->m_height;
  // The wall ahead.
  const Vec4 facing = Facing(p);
  const Vec4 s{p->m_pos.x, p->m_pos.y, p->m_pos.z + 0.2f * h, 0.0f};
  const Vec4 probe{facing.x * 2.0f, facing.y * 2.0f, 0.0f, 0.0f};
  if (Sweep(p, s, probe, kNoWallRunAttr, nullptr, nullptr)) SwitchTo(p, m.talent2EndNg);
  Vec4 hit{}, n{};
  if (Sweep(p, s, probe, kWallMask, &hit, &n) && Unit(&n) && n.z < kFloorNormalZ) {
    p->WallGripTime = 2.0f;
    p->WallContactPoint = hit;
    p->WallNormal = n;
    WallOrient(p, 0.0f);
  } else {
    p->WallGripTime -= f;
    if (!(p->WallGripTime > 0.0f)) {
      const Vec4 o = p->WallOrientation;
      p->m_vSpeed = o.z * 0.5f;
      p->m_jumpVel = Vec4{2.0f * o.x, 2.0f * o.y, 0.0f, 2.0f * o.w};
      p->SetMainMotion(m.run, -1, 1);
      if (!leader && p->WallRunTime > 60.0f) p->SetRouteGoal(player::Leader());
      ClearGroup(p, 0.0f);
      return false;
    }
  }

  // Ceiling over the head, or pushing against an obstacle too long.
  const Vec4 top{p->m_pos.x, p->m_pos.y, p->m_pos.z + r + h, 0.0f};
  const Vec4 above{top.x, top.y, top.z + head, 0.0f};
  if (MapSegmentTest(Scene(), p, kRoomMask, &top, &above, nullptr, 0, 0) || p->m_blockedTime > 30.0f) {
    SwitchTo(p, m.talent2End2);
    return false;
  }

  // Room above: turn the way up outward a little at a time.
  const Vec4 nh = Horizontal(p->WallNormal);
  const Vec4 from{top.x + nh.x * 0.1f, top.y + nh.y * 0.1f, top.z, 0.0f};
  auto blocked = [&]() {
    const Vec4& o = p->WallOrientation;
    const Vec4 up{o.x * head, o.y * head, o.z * head, 0.0f};
    return Sweep(p, from, up, kRoomMask, nullptr, nullptr, r) != 0;
  };
  bool room = !blocked();
  for (int32_t i = 1; i <= 4 && !room; ++i) {
    WallOrient(p, static_cast<float>(i) * -0.08727f);
    room = !blocked();
  }
  if (!room) {
    SwitchTo(p, m.talent2End);
  } else if (leader) {
    const bool stick = std::fabs(p->StickMove[0]) > 0.0f || std::fabs(p->StickMove[1]) > 0.0f;
    // A motion script that forces a talent keeps the run going whatever the buttons say.
    if (p->AnyForcedTalent() || (!GaugeNegative() && stick && IsActionInput(Scene(), kTalentAction, 0))) {
      if (GameScene* scene = Scene()) AddPercentGauge(scene, -static_cast<float>(Flag(603)) * f / 30.0f);
    } else {
      SwitchTo(p, m.talent2End);
    }
  }

  const Vec4 correction = SurfaceFollow(p, r, head);

  // Speed: the end motions slow the run to a stop.
  float b = 1.0f;
  if (Is(p, m.talent2End) || Is(p, m.talent2EndNg)) {
    p->WallEndTime += f;
    if (p->WallEndTime > kEndFrames) {
      ClearGroup(p, kCooldown);
      b = 0.0f;
    } else {
      b = 1.0f - p->WallEndTime * 0.1f;
    }
  }
  b *= p->GetMotionLimitA();

  const Vec4 contact = PlaneFoot(p->m_pos, p->WallContactPoint, p->WallNormal);
  p->WallContactPoint = contact;
  const float back = Dot2(facing, p->WallOrientation);
  if (back < -0.01f) {
    p->WallOrientation.x -= facing.x * back;
    p->WallOrientation.y -= facing.y * back;
  }
  const Vec4& wn = p->WallNormal;
  const float out = r * 1.03f;
  const Vec4 target{contact.x + wn.x * out, contact.y + wn.y * out, contact.z + wn.z * out + 0.4f * f * b, 0.0f};
  // The move to the target goes into the shift the next movement step adds once: the airborne
  // velocity keeps most of itself from tick to tick, so a climb added there would build up
  // far past 0.4 a tick and not stop when the end motion runs out.
  p->m_stepShift.x += target.x - p->m_pos.x + correction.x;
  p->m_stepShift.y += target.y - p->m_pos.y + correction.y;
  p->m_stepShift.z += target.z - p->m_pos.z + correction.z;
  p->m_moveInput = Vec4{};
  p->WallRunTime += f;
  return true;
}

bool CanDashOnWater(CPlayer* p) {
  using namespace wall_run;
  if (!TalentAvailable(p, Flag(618) == 0, 0) || Flag(604) <= 0 || p->m_vSpeed > 0.0f || !p->DashFromGround)
    return false;
  const float d = p->WaterSurfaceHeight - p->m_pos.z;
  if (!(d >= -0.1f && d < 1.0f)) return false;
  return d >= 0.1f || (d >= 0.0f && p->m_onGround);
}

void WallRunInstall() {
  GetPlayerArea().steps.wallTalentInput = [](CPlayer* p) -> int32_t { return WallRunStep(p) ? 1 : 0; };
  CharMoveHooks& move = GetCharaArea().moveHooks;
  move.isFloatingAtSurface = [](CCharMgr* c) {
    CPlayer* p = AsCPlayer(c);
    if (!p) return false;
    // The movement steps hold a floating character just under the body's copy of the surface.
    p->m_waterSurface = p->WaterSurfaceHeight;
    return CanDashOnWater(p);
  };
  move.startWallRun = [](CCharMgr* c, const Vec4* step) {
    if (CPlayer* p = AsCPlayer(c)) StartWallRun(p, step);
  };
}
