#include "chara/color_tint.h"

Vec4 ColorTintStep(CCharMgr::ColorTint* t, float dt) {
  if (!t->running) return t->fullRange ? Vec4{1.0f, 1.0f, 1.0f, 1.0f} : Vec4{};
  if (StepColorEnvelope(t, dt)) t->running = 0;
  return t->current;
}

void CharColorTintFrame(CCharMgr* c, float dt) {
  CCharMgr::ColorTint& t = c->m_colorTint;
  if (t.running) t.current = ColorTintStep(&t, dt);
}

void CharColorTintApply(const CCharMgr::ColorTint& t, Vec4* colour, Vec4* added) {
  if (!t.running) return;
  if (t.fullRange) {
    colour->x *= t.current.x;
    colour->y *= t.current.y;
    colour->z *= t.current.z;
    colour->w *= t.current.w;
  } else {
    added->x += t.current.x;
    added->y += t.current.y;
    added->z += t.current.z;
  }
}

void StepScriptAppearance(CCharMgr* c, float dt) {
  CCharMgr::ScriptAlpha& a = c->m_scriptAlpha;
  if (a.step != 0.0f) {
    a.current += a.step * dt;
    // The last step lands on the target instead of passing it.
    if ((a.step > 0.0f && a.current >= a.target) || (a.step < 0.0f && a.current <= a.target)) {
      a.current = a.target;
      a.step = 0.0f;
    }
  }
  CCharMgr::Monochrome& m = c->m_monochrome;
  if (m.ease == 0) return;
  m.elapsed += dt;
  if (m.time < 0.001f || m.elapsed >= m.time) m = CCharMgr::Monochrome{m.target, m.target, 0.0f, 0.0f, 0};
}
