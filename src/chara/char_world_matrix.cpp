// The fade near the camera and the character's world matrix.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/player_stub.h"
#include "model/node.h"

bool StepCameraFade(CCharMgr* c) {
  float alpha;
  if (c->m_fadeOutReq)
    alpha = c->m_fadeAlpha - 0.2f;
  else if (c->m_fadeInReq || (GetCharaArea().moveHooks.contextFlags & 0x8000u))
    alpha = c->m_fadeAlpha + 0.2f;
  else
    return false;
  c->m_fadeAlpha = std::fmin(std::fmax(alpha, 0.0f), 1.0f);
  return true;
}

void CCharMgr::PreStep() {
  if (StepCameraFade(this)) return;
  bool inside = false;
  if (m_fadeRadius > 0.0f) {
    const float r = std::fmax(m_radius, 1.0f) * m_fadeRadius;
    const Vec4 pos = *GetPos();
    const Vec4& eye = GetCharaArea().moveHooks.cameraEye;
    const float dx = eye.x - pos.x, dy = eye.y - pos.y, dz = eye.z - (pos.z + 0.75f * r);
    const float k = this == MoveLeader() ? 0.1f : 0.5f;
    const float reach = r * (1.0f + k);
    inside = dx * dx + dy * dy + dz * dz <= reach * reach;
  }
  m_fadeAlpha = std::fmin(std::fmax(m_fadeAlpha + (inside ? -0.2f : 0.2f), 0.0f), 1.0f);
}

namespace {

void PreMultiply(const Matrix44& left, Matrix44* m) {
  Matrix44 out;
  MatrixMultiply(&left, &out, m);
  *m = out;
}

Matrix44 RotZ(float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Matrix44{{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

}  // namespace

void CCharMgr::BuildWorldMatrix(Matrix44* out, const Vec4* pos, float yaw) {
  if (m_owner && m_ownerNode) {
    m_world = m_ownerNode->m_worldmatrix;
    *out = m_world;
    m_pos.x = m_world.m[12], m_pos.y = m_world.m[13], m_pos.z = m_world.m[14];
    return;
  }
  Matrix44 r = RotZ(yaw);
  if (m_kind == 1) {
    ApplyBodyLean(this, &r);
    const CharMoveHooks& hooks = GetCharaArea().moveHooks;
    CPlayerBody* player = AsPlayer(this);
    const float e = player ? player->m_turnLean : 0.0f;
    if (std::fabs(e) >= 0.01f) {
      const float c = std::cos(e), s = std::sin(e);
      PreMultiply(Matrix44{{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}}, &r);
    }
    const float p = player ? player->m_playerPitch : 0.0f;
    if (p != 0.0f) {
      const float c = std::cos(p), s = std::sin(p);
      PreMultiply(Matrix44{{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}}, &r);
    }
    if (hooks.partyActive) {
      const float k = hooks.partyScale;
      PreMultiply(Matrix44{{k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1}}, &r);
    }
    r.m[12] = pos->x, r.m[13] = pos->y, r.m[14] = pos->z, r.m[15] = 1.0f;
    m_world = r;
    *out = r;
    if (player) out->m[14] += player->m_stepOffset;
  } else {
    if (m_scale != 1.0f || m_scaleZ != 1.0f)
      PreMultiply(Matrix44{{m_scale, 0, 0, 0, 0, m_scale, 0, 0, 0, 0, m_scaleZ, 0, 0, 0, 0, 1}}, &r);
    ApplyBodyLean(this, &r);
    r.m[12] = pos->x, r.m[13] = pos->y, r.m[14] = pos->z, r.m[15] = 1.0f;
    m_world = r;
    *out = r;
  }
  m_pos.x = pos->x, m_pos.y = pos->y, m_pos.z = pos->z;
}
