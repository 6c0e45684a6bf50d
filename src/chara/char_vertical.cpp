// The vertical step: gravity, floors, ceilings, water limits and the push out of walls.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/player_stub.h"
#include "chara/scene_access.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "table/balance.h"

uint32_t MoveCollisionMask(CCharMgr* c) {
  uint32_t mask = 0x1u;
  if (!(c->m_flags & kCharFlagsNoWalls) && !(c->GetMotionAttrA() & kActNoWallCollision)) mask |= 0x2u | 0x8u;
  if (CurrentGameFlag(629) && (CurrentGameFlag(615) || CurrentGameFlag(585))) mask |= 0x4u;
  if (CurrentGameFlag(615)) mask |= 0x20000u;
  if (!(c->m_kind & 6)) mask &= ~0x8u;
  return mask;
}

namespace {

constexpr float kRot120Cos = -0.5000909f;  // the stored 120-degree factors
constexpr float kRot120Sin = 0.86597294f;

// The first hit along move from start whose normal faces the wanted way (up > 0: z > 0, up < 0:
// z <= 0); hits facing the other way are stepped past, restarting 0.01 beyond them.
bool PassingRay(CCharMgr* c, Vec4 start, float length, uint32_t mask, int32_t wantUp, Vec4* hit, Vec4* normal) {
  const float dir = length < 0.0f ? -1.0f : 1.0f;
  float left = std::fabs(length);
  for (int32_t guard = 0; guard < 64 && left > 0.0f; ++guard) {
    const Vec4 move{0.0f, 0.0f, dir * left, 0.0f};
    Vec4 p{}, n{};
    if (!MapRayTest(CurrentScene(), c, &start, &move, &p, &n, mask, nullptr)) return false;
    const bool facesUp = n.z > 0.0f;
    if ((wantUp > 0) == facesUp) {
      *hit = p, *normal = n;
      return true;
    }
    const float moved = std::fmax(std::fabs(p.z - start.z) + 0.01f, 0.01f);
    start.z += dir * moved;
    left -= moved;
  }
  return false;
}

// Offsets 0.05 around the character: along its facing, then turned by 120 degrees twice.
void ProbeOffsets(CCharMgr* c, Vec4 out[3]) {
  const float yaw = c->GetYaw();
  float x = -std::sin(yaw) * 0.05f, y = -std::cos(yaw) * 0.05f;
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = Vec4{x, y, 0.0f, 0.0f};
    const float nx = x * kRot120Cos - y * kRot120Sin;
    y = x * kRot120Sin + y * kRot120Cos;
    x = nx;
  }
}

float PartyScale() { return GetCharaArea().moveHooks.partyScale; }

bool FloatingAtSurface(CCharMgr* c) {
  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  return (c->m_kind & 1) && hooks.isFloatingAtSurface && hooks.isFloatingAtSurface(c);
}

}  // namespace

void VerticalStep(CCharMgr* c) {
  const float scale = c->m_scale, f = c->m_frameFactor;
  const float g = GetBalanceValue(BalanceRowId::GRAVITY_MUL, 0);
  const bool swimming = (c->m_flags & kCharFlagSwimming) != 0;
  const bool hovering = (c->m_flags & kCharFlagFloating) || (c->m_flags2 & kCharFlag2Hovering);
  Vec4 pos = *c->GetPos();
  CCharMgr* leader = MoveLeader();
  const bool isLeader = c == leader;
  const bool climbing = isLeader && IsClimbing(c, 0);
  CPlayerBody* player = AsPlayer(c);

  // 1-3: displacement and sizes.
  float a = c->m_vSpeed * f;
  if (swimming && a < 0.0f) a *= 0.5f;
  const bool diveWater = c->m_swimState == 2 && (c->m_flags & kCharFlagInWater);
  if ((c->m_kind & 4) && (hovering || diveWater)) {
    a = 0.0f;
    if (c->m_hoverActive) a = c->m_hoverHeight - pos.z;
    if (diveWater) {
      if (c->m_vSpeed >= 0.01f) {
        a = c->m_vSpeed * f;
      } else if (c->m_waterHeight > pos.z) {
        const float head = c->m_headNode ? c->m_headNode->m_worldmatrix.m[14] : pos.z;
        if (c->m_waterHeight - 0.1f < head + a) a = c->m_waterHeight - 0.1f - head;
      }
    }
  }
  float u = (2.0f * c->m_radius + c->m_footHeight + 0.5f) * scale, hc = c->m_height * scale;
  if (c->m_kind == 1) u *= PartyScale(), hc *= PartyScale();
  if ((c->m_kind & 1) && (c->m_flags & kCharFlagInWater)) a *= 0.875f;
  const uint32_t mask = MoveCollisionMask(c);

  const bool held = (c->m_flags & kCharFlagsHeld) != 0;
  bool haveFloor = false, onSlide = false;
  Vec4 floor{}, floorN{};
  float top = pos.z;
  if (held) {
    c->m_onGround = 1;
  } else {
    // 5: floor probe.
    const float w = std::fmax(u, hc) + std::fmax(a, 0.0f);
    top = pos.z + w;
    float length = std::fmin(a, 0.0f) - w;
    if (c->m_onGround && a <= 0.0f && !swimming && !(c->GetMotionAttrA() & kActNoGravity)) length -= 0.5f;
    if (isLeader) {
      Vec4 off[3];
      ProbeOffsets(c, off);
      for (const Vec4& o : off) {
        const Vec4 start{pos.x + o.x, pos.y + o.y, top, 0.0f};
        Vec4 p, n;
        if (!PassingRay(c, start, length, mask, 1, &p, &n)) continue;
        if (haveFloor && p.z <= floor.z) continue;
        if (!climbing) {
          Vec4 cp, cn;
          const Vec4 from{start.x, start.y, pos.z + 0.75f, 0.0f};
          if (top > from.z && PassingRay(c, from, top - from.z, mask, -1, &cp, &cn) && p.z > cp.z) continue;
        }
        haveFloor = true;
        floor = Vec4{pos.x, pos.y, p.z, 0.0f};
        floorN = n;
      }
    } else {
      const Vec4 start{pos.x, pos.y, top, 0.0f};
      const Vec4 move{0.0f, 0.0f, length, 0.0f};
      Vec4 p{}, n{};
      if (MapRayTest(CurrentScene(), c, &start, &move, &p, &n, mask, nullptr)) {
        haveFloor = true;
        floor = Vec4{pos.x, pos.y, p.z, 0.0f};
        floorN = n;
      }
    }
    // 6: surface swimming holds the character at the surface.
    if (!haveFloor && c->m_swimState == 1 && c->m_waterHeight - 0.1f > pos.z) {
      haveFloor = true;
      floor = Vec4{pos.x, pos.y, c->m_waterHeight - 0.1f, 0.0f};
      floorN = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
    }
    const float nl = std::sqrt(floorN.x * floorN.x + floorN.y * floorN.y + floorN.z * floorN.z);
    if (nl > 0.0f) floorN = Vec4{floorN.x / nl, floorN.y / nl, floorN.z / nl, 0.0f};

    // 7: floor handling.
    if (haveFloor) {
      if (FloatingAtSurface(c) && floor.z < pos.z) {
        c->m_onGround = 1;
      } else if (floorN.z < 0.0f) {
        // the underside of something: no support change
      } else if (hovering) {
        if (a + pos.z < floor.z) {
          pos.z = floor.z;
          c->SetPosV(&pos);
          a = 0.0f;
        }
        c->m_vSpeed = 0.0f;
      } else {
        if (c->m_swimState == 1) floor.z = std::fmax(floor.z, c->m_waterHeight - 0.1f);
        if (floorN.z < 0.9999f) {
          Vec4 off[3]{};
          int32_t count = 1;
          if (isLeader) ProbeOffsets(c, off), count = 3;
          for (int32_t i = 0; i < count && !onSlide; ++i) {
            const Vec4 from{pos.x + off[i].x, pos.y + off[i].y, floor.z + 0.5f, 0.0f};
            const Vec4 to{from.x, from.y, floor.z - 1.5f, 0.0f};
            onSlide = MapSegmentTest(CurrentScene(), c, 0x2000000u, &from, &to, nullptr, 0, 1) != 0;
          }
        }
        if (onSlide) {
          c->m_onGround = 0;
          a = c->m_vSpeed * f;
        } else {
          if (c->m_swimState == 2 && (c->m_flags & kCharFlagDiving) && a > 0.0f)
            c->m_vSpeed = std::fmax(c->m_vSpeed, a);
          if (!(c->m_onGround && std::fabs(top - floor.z) <= 0.1f)) {
            if (a > 0.0f && !c->m_onGround) {
              if (floor.z > pos.z) {
                const float lift = (floor.z - pos.z) * 0.5f * f;
                pos.z += lift;
                c->SetPosV(&pos);
                a -= lift;
                if (a <= 0.0f) c->m_vSpeed = 0.0f;
              }
            } else {
              if (player && c->m_onGround && !(GetCharaArea().moveHooks.contextFlags & 0x401u) &&
                  std::fabs(floor.z - pos.z) > 0.1f) {
                const float d = pos.z - floor.z;
                float& o = player->m_stepOffset;
                o = (o > 0.0f && d > o) || (o < 0.0f && d < o) ? d : d + o;
              }
              pos.z = floor.z;
              c->SetPosV(&pos);
            }
          }
          const bool surfaceHold = c->m_swimState == 1 && hovering;
          const bool diving = c->m_swimState == 2 && (c->m_flags & kCharFlagDiving);
          if (a <= 0.0f && !surfaceHold && !diving) c->m_onGround = 1;
          c->m_vSpeed = std::fmax(c->m_vSpeed, 0.0f);
          a = c->m_vSpeed * f;
        }
      }
      if (swimming && a < 0.0f) a *= 0.5f;
    } else {
      c->m_onGround = swimming || (c->m_swimState == 1 && pos.z < c->m_waterHeight - 0.1f) || FloatingAtSurface(c);
    }

    // 8: ceiling.
    if (!c->m_onGround || a > 0.0f) {
      const float reach = std::fmax(a, 0.0f) + (climbing ? hc * 0.2f : hc);
      const float bodyH = climbing ? hc * 0.2f : hc;
      Vec4 cp, cn;
      if (PassingRay(c, pos, reach, mask, -1, &cp, &cn)) {
        pos.z = cp.z - bodyH - 0.01f;
        c->SetPosV(&pos);
        c->m_vSpeed = std::fmin(a, 0.0f);
        a = c->m_vSpeed * f;
        if (swimming && a < 0.0f) a *= 0.5f;
      }
    }
  }

  // 9: water limits.
  if (((c->m_kind & 1) && (c->m_flags & kCharFlagAtWaterSurface)) ||
      ((c->m_flags & kCharFlagDiving) && (c->m_kind & 5))) {
    float limit;
    if (c->m_kind == 1 && player)
      limit = player->m_waterSurface - (c->m_headNode ? player->m_headDepth * PartyScale() : 0.5f);
    else
      limit = c->m_waterHeight - 0.5f;
    if (pos.z + a > limit && (c->m_kind == 1 || a < g * 0.1f * 2.0f)) a = std::fmax(limit - pos.z, 0.0f);
  }
  if (player && player->m_ceilingLimit >= pos.z && pos.z + a > player->m_ceilingLimit)
    a = player->m_ceilingLimit - pos.z - 0.01f;
  if (c->m_swimState == 1 && a < 0.0f) {
    if (pos.z + a < c->m_waterHeight) {
      a = std::fmax(c->m_waterHeight - 0.1f - pos.z, 0.0f);
      if (a > 0.0f) pos.z += a * f;
      c->m_onGround = 1;
    }
  }

  // 10: apply.
  const float m = pos.z + g * a;
  if (onSlide && floor.z > m) {
    pos = Vec4{pos.x + (floor.z - m) * floorN.x, pos.y + (floor.z - m) * floorN.y, m + (floor.z - m) * floorN.z,
               pos.w};
  } else {
    pos.z = m;
  }
  c->SetPosV(&pos);

  // 11: air time.
  if (c->m_onGround)
    c->m_airTime = swimming ? 5.0f : 0.0f;
  else
    c->m_airTime += GetCharaArea().moveHooks.tickFactor;
}

void CCharMgr::VerticalMove() {
  ApplyGravity(this);
  VerticalStep(this);
  PushOutOfWalls();
  if (m_onGround) m_airHits = 0;
}

bool CCharMgr::PushOutOfWalls() {
  if (m_flags & kCharFlagsNoWalls) return true;
  float r = m_radius * m_scale, h = m_footHeight * m_scale;
  if (m_kind == 1) {
    const float k = this == MoveLeader() && IsClimbing(this, 0) ? 0.2f : GetCharaArea().moveHooks.partyScale;
    r *= k, h *= k;
  }
  const Vec4 start = *GetPos();
  Vec4 centre{start.x, start.y, start.z + r + h, start.w};
  const uint32_t mask = MoveCollisionMask(this);
  int32_t moves = 0;
  for (int32_t i = 0; i < 50; ++i) {
    if ((GetMotionAttrA() & kActNoWallCollision) || (m_flags & kCharFlagNoPushOut) ||
        (GetMotionAttrB() & kAct2NoPushOut))
      break;
    Vec4 contact{}, normal{};
    if (!MapSphereTest(CurrentScene(), this, &centre, r, &contact, mask, &normal)) break;
    const float dx = centre.x - contact.x, dy = centre.y - contact.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    Vec4 dir;
    if (std::fabs(normal.x) + std::fabs(normal.y) >= 0.0001f) {
      const float nl = std::sqrt(normal.x * normal.x + normal.y * normal.y);
      dir = Vec4{normal.x / nl, normal.y / nl, 0.0f, 0.0f};
    } else {
      const float k = std::fmax(dist, 1.0f);
      dir = Vec4{dx / k, dy / k, 0.0f, 0.0f};
    }
    const float dz = centre.z - contact.z;
    float t = std::sqrt(std::fmax(r * r - dz * dz, 0.1f)) - dist;
    t = std::fmax(t, 0.01f) + 0.02f;
    if (dir.x * (start.x - contact.x) + dir.y * (start.y - contact.y) >= 0.0f) {
      centre.x += t * dir.x, centre.y += t * dir.y;
      centre.w += normal.w * t;
    } else {
      centre.x -= t * dir.x, centre.y -= t * dir.y;
    }
    if (std::isnan(centre.x) || std::isnan(centre.y) || std::isnan(centre.z) || std::isnan(centre.w)) ErrorLog("nan");
    ++moves;
    if (moves >= 50) return false;
  }
  if (moves > 0) {
    const Vec4 placed{centre.x, centre.y, start.z, centre.w};
    SetPosV(&placed);
    m_pos.w = centre.w;
  }
  return true;
}
