#include <algorithm>
#include <cmath>

#include "model/node.h"
#include "chara/motion_play.h"
#include "player/player_internal.h"

using namespace player;

void UpdateFollowHeight(CCharMgr* c, int32_t snap) {
  if (!c) return;
  PlayerArea& area = GetPlayerArea();
  PlayerCameraLink* cam = area.camera;
  Vec4 at = c->m_pos;
  if (c->m_model) {
    const float* m = &c->m_model->m_worldmatrix.m[12];
    at = Vec4{m[0], m[1], m[2], 1.0f};
  }
  float sx = 240.0f, sy = 136.0f;
  cam->WorldToScreen(&at, &sx, &sy);
  const float z = c->m_pos.z;
  float& h = c->m_cameraHeight.z;
  float& v = c->m_cameraHeight.w;
  if (c->m_onGround || snap || (c->GetMotionAttrA() & kActGuarding)) {
    if (c->m_owner) h += (z - c->m_followPrevZ) * 0.6f;
    if (snap) h = z;
    else h += (z - h) * 0.1f;
    v = 0.0f;
  } else {
    const float a = std::fabs(sy - 128.0f);
    if (a > 32.0f) {
      v = (z - h + v) * std::clamp((a - 32.0f) / 64.0f, 0.0f, 1.0f);
      if (h + v * 0.25f > z) v = (z - h) * 2.0f;
      h += v * 0.25f;
      v = 0.0f;
    }
    h += (z - h) * 0.03f;
  }
  c->m_followPrevZ = z;
  c->m_cameraHeight.x = c->m_pos.x;
  c->m_cameraHeight.y = c->m_pos.y;

  if (c != Leader()) return;
  ControlBlend* b = cam->Blend();
  if (!b) return;
  const int32_t mode = GetControlMode(Scene());
  if (mode == 2) {
    PlayerSceneState* w = SceneWords();
    const bool dashing = (c->m_flags & kCharFlagDashing) && w && w->dashTime > 30.0f;
    float s = dashing ? b->s * 0.1f + 0.9f : b->s * 0.1f;
    if (IsMovingIntent(c)) s += 0.45f;
    if (std::fabs(s - b->s) >= 0.0001f) b->s = s;
    b->d = b->d * 0.95f + std::clamp(b->s, -1.0f, 1.0f) * 0.00001f - 0.000005f;
    const float e = b->e * 0.95f;
    if (std::fabs(e - b->e) >= 0.0025f) b->e = e;
  } else {
    const float t = std::min(std::max(b->a * 1.5f, b->a + 0.05f), b->a + 0.2f);
    b->b = std::min(std::max(t, b->b), 1.0f);
    if (std::fabs(b->s) > 0.0001f) b->s = 0.0f;
  }
}
