// The ground point under a character, its smoothed shadow height and the drop-shadow strip.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/player_stub.h"
#include "chara/scene_access.h"

void UpdateGroundState(CCharMgr* c, bool snap) {
  const Vec4 pos = *c->GetPos();
  const bool swimming = (c->m_flags & kCharFlagSwimming) != 0;
  float ground;
  if (!c->m_onGround || swimming || (c->m_flags & kCharFlagFloating) || (c->m_flags2 & kCharFlag2Hovering)) {
    const Vec4 start{pos.x, pos.y, pos.z + c->m_radius, 0.0f};
    const Vec4 move{0.0f, 0.0f, -2000.0f, 0.0f};
    Vec4 hit{}, normal{};
    if (MapRayTest(CurrentScene(), c, &start, &move, &hit, &normal, MoveCollisionMask(c) & ~0x8u, nullptr))
      ground = hit.z + 0.05f;
    else
      ground = start.z - 2000.0f;
  } else {
    ground = pos.z + 0.05f;
  }
  c->m_groundPoint = Vec4{pos.x, pos.y, ground, 0.0f};
  c->m_shadowPoint.x = pos.x;
  c->m_shadowPoint.y = pos.y;

  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  if (c == MoveLeader()) {
    CPlayerBody* p = AsPlayer(c);
    const bool special = p && (p->m_specialMove[0] || p->m_specialMove[1]);
    if (special) {
      c->m_shadowPoint.z += (pos.z - c->m_shadowPoint.z) * 0.2f;
      Vec4AddAssign(&c->m_shadowPoint, &c->m_shadowOffset);
      c->m_groundHeight = c->m_shadowOffset.z + pos.z;
      return;
    }
    // Otherwise the player code keeps the leader's shadow height.
    if (!snap && !(hooks.contextFlags & 0x1u)) return;
  }
  const float z = c->m_shadowPoint.z;
  float b = c->m_groundPoint.z;
  bool follow = false;
  if (b < z && !c->m_onGround) {
    if (!swimming && z <= pos.z) return;  // the shadow waits at its height until the fall passes it
    follow = true;
  } else if (b < z && swimming) {
    follow = true;
  } else if (c->m_kind == 1 && (c->m_flags & kCharFlagAtWaterSurface)) {
    follow = true;
  }
  if (follow) {
    c->m_shadowPoint.z = snap ? pos.z : 0.2f * pos.z + 0.8f * z;
    c->m_groundHeight = pos.z;
  } else {
    b -= 0.05f;
    c->m_shadowPoint.z = snap ? b : 0.2f * b + 0.8f * z;
    c->m_groundHeight = b;
  }
}

bool BuildShadowStrip(CCharMgr* c, float alpha, ShadowVertex out[kShadowStripVertices]) {
  if (c->m_hideTime > 0.0f || !c->m_matrixReady) return false;
  alpha = alpha * c->m_drawAlpha * c->m_color.w;
  if (!(alpha > 0.0f) || (c->m_flags2 & kCharFlag2NoShadow) || (c->m_flags & (kCharFlagHidden | kCharFlagNoShadow)))
    return false;
  const CharMoveHooks& hooks = GetCharaArea().moveHooks;
  const Vec4 pos = *c->GetPos();
  const float d = std::fmax(4.0f - std::fmax(pos.z - c->m_groundPoint.z, 0.0f), 0.0f);
  float r = (1.5f - d * 0.125f) * c->m_shadowSize;
  if (c->m_kind == 1 && hooks.partyActive) r *= hooks.partyScale;

  const float g = hooks.shadowStrength;
  const float e = 2.0f - std::fmin(g, 2.0f), fk = std::fmax(g, 0.0f);
  float value[3];
  for (int32_t i = 0; i < 3; ++i) {
    const float k = hooks.shadowColourA[i] * hooks.shadowColourB[i];
    value[i] = g > 1.0f ? (k - 1.0f) * e + 1.0f : k * fk;
  }
  const float k3 = hooks.shadowColourA[2] * hooks.shadowColourB[2];
  const float base = g > 1.0f ? 0.65f : (k3 * fk - 1.0f) * fk + 1.0f;
  const float opacity = std::fmin(std::fmax(((base - 0.15f) * d * 0.25f + 0.15f) * alpha, 0.0f), 1.0f);
  uint8_t inner[4];
  // Colour triples above 1 would overflow the byte; they saturate instead.
  for (int32_t i = 0; i < 3; ++i)
    inner[i] = static_cast<uint8_t>(std::fmin(std::fmax(((value[i] - 1.0f) * opacity + 1.0f) * 255.0f, 0.0f), 255.0f));
  inner[3] = 255;

  const Vec4 at = c->m_groundPoint;
  ShadowVertex ringOut[12], ringIn[12];
  float x = 0.0f, y = -1.0f;
  for (int32_t i = 0; i < 12; ++i) {
    ringOut[i] = ShadowVertex{0.0f, 0.0f, {255, 255, 255, 0}, at.x + x * r, at.y + y * r, at.z};
    ringIn[i] = ShadowVertex{0.0f, 0.0f, {inner[0], inner[1], inner[2], inner[3]}, at.x + x * r * 0.45f,
                             at.y + y * r * 0.45f, at.z};
    const float nx = x * 0.8660248f - y * 0.5000011f;
    y = x * 0.5000011f + y * 0.8660248f;
    x = nx;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < 12; ++i) out[n++] = ringOut[i], out[n++] = ringIn[i];
  out[n++] = ringOut[0];
  out[n++] = ringIn[0];
  // The inner 12-gon as a zigzag, joined by repeating its first vertex.
  out[n++] = ringIn[0];
  for (int32_t lo = 1, hi = 11; lo <= hi; ++lo, --hi) {
    out[n++] = ringIn[lo];
    if (hi != lo) out[n++] = ringIn[hi];
  }
  return n == kShadowStripVertices;
}

void DrawCharShadow(CCharMgr* c, const Matrix44* m, const void* camA, const void* camB, float alpha) {
  ShadowVertex strip[kShadowStripVertices];
  if (!BuildShadowStrip(c, alpha, strip)) return;
  if (auto draw = GetCharaArea().moveHooks.drawShadow) draw(c, m, camA, camB, strip, kShadowStripVertices);
}

// The strip is built in world space: it draws with the identity matrix.
void CCharMgr::DrawShadow() { DrawCharShadow(this, &IdentityMatrix, nullptr, nullptr, 1.0f); }
