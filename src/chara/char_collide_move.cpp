// The collision move: each displacement is tried straight ahead and then fanned out to both
// sides until one fits, so characters slide along walls; footing, ledges and head room are
// checked for every accepted candidate.
#include <cmath>
#include <cstdlib>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "party/party_members.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/player_stub.h"
#include "chara/scene_access.h"
#include "sound/sound.h"

namespace {

struct MoveSizes {
  float r, h, o;
  float capsuleLift;  // height of the capsule start above the feet
  float bodyHeight;   // head-room ray length
  bool climbing;
};

MoveSizes SizesOf(CCharMgr* c, bool isLeader) {
  MoveSizes z{};
  z.r = c->m_scale * c->m_radius;
  z.h = c->m_scale * c->m_footHeight;
  z.bodyHeight = c->m_height;
  if (c->m_kind == 1) {
    const float s = GetCharaArea().moveHooks.partyScale;
    CPlayerBody* player = AsPlayer(c);
    if (player && player->m_narrowMode == 1) {
      z.r *= 0.2f * s, z.h *= s;
    } else if (isLeader && IsClimbing(c, 0)) {
      z.climbing = true;
    } else {
      z.r *= s, z.h *= s;
    }
    z.bodyHeight *= z.climbing ? 0.2f : s;
  }
  z.o = z.r + z.h;
  z.capsuleLift = z.climbing ? 0.2f * z.o : z.o;
  return z;
}

bool SlideSurfaceBetween(CCharMgr* c, const Vec4& top, float bottomZ) {
  const Vec4 from{top.x, top.y, top.z + 0.5f, 0.0f};
  const Vec4 to{top.x, top.y, bottomZ, 0.0f};
  return MapSegmentTest(CurrentScene(), c, 0x2000000u, &from, &to, nullptr, 0, 1) != 0;
}

// An upward ray that steps past surfaces facing up; true at the first surface facing down.
bool CeilingAbove(CCharMgr* c, Vec4 start, float length, uint32_t mask) {
  for (int32_t guard = 0; guard < 64 && length > 0.0f; ++guard) {
    const Vec4 move{0.0f, 0.0f, length, 0.0f};
    Vec4 p{}, n{};
    if (!MapRayTest(CurrentScene(), c, &start, &move, &p, &n, mask, nullptr)) return false;
    if (n.z <= 0.0f) return true;
    const float moved = std::fmax(p.z - start.z + 0.01f, 0.01f);
    start.z += moved;
    length -= moved;
  }
  return false;
}

// The AI member keeps pressing into a wall: bump time grows, then it staggers and turns away.
void WallBump(CCharMgr* c, CPlayerBody* p, bool allowBump) {
  if (!p) return;
  p->m_bumpTime += 3.0f;
  if (p->m_bumpTime > 30.0f) p->m_bumpFlag = 1;
  if (p->m_bumpTime <= 65.0f) return;
  p->m_bumpTime = 65.0f;
  if (!allowBump || (c->m_flags2 & kCharFlag2NoDodge)) return;
  if (p->m_bumpCooldown > 60.0f) {
    p->m_bumpCooldown = -200.0f;
    return;
  }
  if (p->m_bumpCooldown < 0.0f) return;
  if (IsActivePlayerChr(c)) PlaySE3D(1853, 100);
  p->m_bumpTime = 32.5f;
  float turn;
  if (std::rand() % 4 == 0) {
    c->SetMainMotionByName("ANI_STEP_B", -1, 1);
    turn = 2.741593f + 0.8f * RandomUnitFloat();
  } else {
    c->SetMainMotionByName("ANI_STEP_B", -1, 1);
    turn = p->m_turnSide == 0 ? 4.041593f + 0.3f * RandomUnitFloat() : 2.241593f - 0.3f * RandomUnitFloat();
    p->m_wanderTimer = (RandomUnitFloat() + 1.0f) * 60.0f;
  }
  c->m_anim[0].actFlags.fetch_or(kActDodgedOrBumped, std::memory_order_relaxed);
  c->m_anim[1].actFlags.fetch_or(kActDodgedOrBumped, std::memory_order_relaxed);
  c->m_flags2 |= kCharFlag2DodgedOrBumped;
  c->m_yawGoal = c->m_yaw;
  p->m_wanderYaw = c->m_yaw + turn;
}

// The ledge rule for a candidate whose ground lies too deep.
bool PassesLedge(CCharMgr* c, bool climbing, bool aiMember) {
  if (climbing) return false;
  const float ownZ = c->GetPos()->z;
  if (c->m_kind & 4) {
    if (c->m_routeNodes) return false;
    const float dz = c->m_target ? c->m_target->GetPos()->z - ownZ : 0.0f;
    return dz <= -c->m_stepDown;
  }
  if (aiMember) {
    CCharMgr* ref = c->m_target ? c->m_target : MoveLeader();
    const float dz = ref ? ref->GetPos()->z - ownZ : 0.0f;
    return dz <= -1.0f;
  }
  return false;
}

}  // namespace

uint32_t MoveWithCollision(CCharMgr* c, const MoveRequest* request, uint32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  const bool isLeader = c == MoveLeader();
  const MoveSizes z = SizesOf(c, isLeader);
  CPlayerBody* player = AsPlayer(c);
  const bool aiMember = request->aiMember != 0;
  const Vec4 camForward{std::sin(hooks.cameraYaw), -std::cos(hooks.cameraYaw), 0.0f, 0.0f};
  const uint32_t mask = request->mask;
  uint32_t result = 0;
  bool anyBlocked = false;

  for (int32_t i = 0; i < 3; ++i) {
    const Vec4 v = request->vectors[i];
    uint32_t nibble;
    if (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) <= 0.0001f) {
      result |= kMoveZero << (4 * i);
      continue;
    }
    const Vec4 pos = *c->GetPos();
    const Vec4 centre{pos.x, pos.y, pos.z + z.o, pos.w};
    const Vec4 capStart{pos.x, pos.y, pos.z + z.capsuleLift, pos.w};
    Vec4 accepted{};
    bool found = false;
    if ((c->m_flags & kCharFlagsNoWalls) || (c->m_flags & kCharFlagNoPushOut) ||
        (c->GetMotionAttrA() & kActNoWallCollision) || (c->GetMotionAttrB() & kAct2NoPushOut)) {
      accepted = Vec4{centre.x + v.x, centre.y + v.y, centre.z + v.z, centre.w + v.w};
      found = true;
      nibble = kMoveMoved;
    } else {
      int32_t attempts;
      float step;
      if (c->m_flags2 & kCharFlag2FineWallSlide) {
        attempts = isLeader ? 18 : 12;
        step = isLeader ? 0.17453f : 0.2618f;
      } else if (i == 2) {
        attempts = 8, step = 0.5236f;
      } else if (isLeader) {
        attempts = 16, step = 0.19199f;
        const float l = std::sqrt(v.x * v.x + v.y * v.y);
        if (l > 0.0f && (v.x * camForward.x + v.y * camForward.y) / l > 0.8660254f) step = 0.08727f;
      } else {
        attempts = 6, step = 0.7854f;
      }
      if (!request->allowSlide || (c->m_flags2 & kCharFlag2NoWallSlide)) attempts = 2;
      nibble = 0;
      for (int32_t j = 1; j <= attempts && !found; ++j) {
        const float a = static_cast<float>(j >> 1) * step * ((j & 1) ? 1.0f : -1.0f);
        const float ca = std::cos(a), sa = std::sin(a);
        const Vec4 cand{centre.x + v.x * ca - v.y * sa, centre.y + v.x * sa + v.y * ca, centre.z + v.z,
                        centre.w + v.w};
        if (j > 1) {
          anyBlocked = true;
          if (aiMember) WallBump(c, player, request->allowBump != 0);
        }
        if ((c->m_kind & 1) && hooks.hitGroupObjs && hooks.hitGroupObjs(c, &cand)) continue;
        // Walls.
        bool hit;
        if (z.climbing) {
          const float thin = 0.2f * z.r;
          const Vec4 to{cand.x, cand.y, capStart.z + (cand.z - centre.z), cand.w};
          if (MapVerticalRayTest(CurrentScene(), c, &capStart, c->m_height - z.h, nullptr, nullptr, mask))
            hit = MapCapsuleTest(CurrentScene(), c, &capStart, &to, thin, c, mask, nullptr, nullptr, 0, i == 2 ? 0 : 1);
          else
            hit = MapCapsuleTest(CurrentScene(), c, &capStart, &to, z.r, c, mask, nullptr, nullptr, 0, i == 2 ? 0 : 1) &&
                  MapCapsuleTest(CurrentScene(), c, &capStart, &to, thin, c, mask, nullptr, nullptr, 0, i == 2 ? 0 : 1);
        } else {
          hit = MapCapsuleTest(CurrentScene(), c, &capStart, &cand, z.r, c, mask, nullptr, nullptr, 0, i == 2 ? 0 : 1);
        }
        if (hit) continue;
        // Footing: slide surfaces under the candidate and four displacements ahead.
        const float feet = cand.z - z.o;
        if (SlideSurfaceBetween(c, cand, feet - 0.02f)) continue;
        const Vec4 ahead{centre.x + 4.0f * (cand.x - centre.x), centre.y + 4.0f * (cand.y - centre.y),
                         centre.z + 4.0f * (cand.z - centre.z), 0.0f};
        if (SlideSurfaceBetween(c, ahead, ahead.z - z.o - 0.02f)) continue;
        // Ledge.
        if (c->m_onGround && c->m_ledgeLock <= 0 &&
            (z.climbing || aiMember || (c->m_kind & 4) || (c->GetMotionAttrA() & (kActAttacking | kActGuarding)))) {
          const float depth = z.climbing ? z.o + 0.5f : std::fmax(isLeader ? 3.0f : c->m_stepDown, z.o + 2.0f);
          const Vec4 down{0.0f, 0.0f, -depth, 0.0f};
          Vec4 g{}, gn{};
          bool good = false;
          if (MapRayTest(CurrentScene(), c, &cand, &down, &g, &gn, mask, nullptr)) {
            const float reach = std::fmin(depth, cand.z - g.z + 1.0f);
            good = !SlideSurfaceBetween(c, cand, cand.z - reach);
          }
          if (!good && !PassesLedge(c, z.climbing, aiMember)) continue;
        }
        // Head room.
        if (CeilingAbove(c, Vec4{cand.x, cand.y, feet, 0.0f}, z.bodyHeight, mask)) continue;
        accepted = cand;
        found = true;
        nibble = j > 1 ? kMoveSlid : kMoveMoved;
      }
    }
    if (found && c->m_followEffect) {
      if (MapCapsuleTest(CurrentScene(), c, &centre, &accepted, c->m_radius, c, mask, nullptr, nullptr, 0, 0))
        found = false, nibble = 0;
    }
    if (found) {
      const Vec4 placed{accepted.x, accepted.y, accepted.z - z.o, accepted.w};
      c->SetPosV(&placed);
      c->m_pos.w = placed.w;
    }
    result |= nibble << (4 * i);
  }
  if (anyBlocked)
    c->m_blockedTime = std::fmin(c->m_blockedTime + c->m_frameFactor, 120.0f);
  else
    c->m_blockedTime = 0.0f;
  return result;
}
