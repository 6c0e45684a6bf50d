#include "fieldobj/light_obj.h"

#include <cmath>

#include "chara/scene_access.h"
#include "fieldobj/obj_char.h"
#include "game/game_context.h"
#include "game/game_scene.h"

namespace lightobj {
namespace {

constexpr float kFar = 100.0f;
constexpr float kNear = 30.0f;
constexpr int32_t kFadeMax = 10;

float ScaledStep(const GameScene* scene) { return scene && scene->gameStep > 0.0f ? scene->gameStep : 1.0f; }

// HP with the extra HP, held at 9999 for party characters.
float TotalHp(const CCharMgr* c) {
  const float hp = c->m_baseHp + c->m_bonusHp;
  return c->m_kind == 1 ? std::fmin(hp, 9999.0f) : hp;
}

}  // namespace
}  // namespace lightobj

namespace lo = lightobj;

bool ObjOnScreen(const Vec4& p, const Matrix44* viewProj) {
  if (!viewProj) return false;
  Vec4 s{};
  const Vec4 in{p.x, p.y, p.z, 1.0f};
  Vec3TransformPoint(&s, &in, viewProj);
  if (s.w > 0.001f && s.w != 1.0f) {
    s.x /= s.w;
    s.y /= s.w;
    s.z /= s.w;
  }
  return std::fabs(s.x) < 1.2f && std::fabs(s.y) < 1.2f && s.z >= -0.1f && s.z <= 1.1f;
}

bool LightObjSees(const Vec4& p, int32_t n, float f, const LightView& view) {
  const float dx = p.x - view.lookAt.x, dy = p.y - view.lookAt.y, dz = p.z - view.lookAt.z;
  const float m = std::fabs(dx) + std::fabs(dy);
  if (m >= lo::kFar) return false;
  if (m < lo::kNear && dx * dx + dy * dy + 0.5625f * dz * dz < 900.0f && std::fabs(dz) < 15.0f) return true;
  // The full screen test is spread over eight frames, except while the object fades.
  if (!(f > 0.0f) && ((view.frameCounter ^ static_cast<uint32_t>(n)) & 7u) != 0) return false;
  return ObjOnScreen(p, view.viewProj);
}

int32_t CLightObj::Update(int32_t, int32_t, int32_t force) {
  ArrangeLockGuard lock(this);
  GameScene* scene = CurrentScene();
  const GameContext* context = SceneContext(scene);
  const float step = lo::ScaledStep(scene);
  m_age += m_frameFactor;
  const Vec4 p = m_pos;
  bool visible;
  if (force || ((m_flags & kCharFlagNeverCulled) && !IsParked())) {
    visible = true;
  } else {
    LightView view{};
    if (scene) {
      view.lookAt = scene->sceneCamera.target;
      view.viewProj = &scene->sceneCamera.viewProjection;
    }
    view.frameCounter = context ? context->frameCounter : 0u;
    visible = scene && LightObjSees(p, m_objectId, m_unseenTime, view);
  }
  // The fade level: m_unseenTime, 0 to 10.
  float f = m_unseenTime;
  if (visible) {
    if (f < lo::kFadeMax && (!(m_kind & 0x1) || lo::TotalHp(this) >= 1.0f)) f = std::fmin(f + step, lo::kFadeMax);
  } else if (f > 0.0f && !(m_kind & 0x20)) {
    f = std::fmax(f - step, 0.0f);
    visible = true;  // drawn while it fades out
  }
  if (m_hideTime > 0.0f) f = 0.0f;
  m_unseenTime = f;
  if (m_hideTime > 0.0f) {
    visible = false;
    if (m_hidden == 0) m_hidden = 1;
  } else if (visible) {
    m_hidden = 0;
    if (m_baseHp >= 1.0f || m_corpseTime != 0.0f || m_deathFade > 0.0f)
      AdvanceSlotMotion(m_frameFactor, m_frameFactor, -1);
  } else if (m_hidden == 0) {
    m_hidden = 1;
  }
  // The approach value moves whether or not the object is seen.
  ScriptAlpha& a = m_scriptAlpha;
  if (a.current != a.target) {
    const float s = std::fabs(a.step);
    if (s < 0.00001f) a.current = a.target;
    else if (a.current < a.target) a.current = std::fmin(a.current + s, a.target);
    else a.current = std::fmax(a.current - s, a.target);
  }
  if (visible) {
    m_prevPos = m_pos;
    StepColorEnvelope(&m_colorTint, m_effectFactor);
    UpdateModelLight();
  }
  return 1;
}

int32_t CLightObj::Die() {
  const int32_t result = CCharMgr::Die();
  m_deathFade = 1.0f;
  return result;
}

int32_t CLightObj::GetColorClass() { return ObjColorClass(this, 5); }
