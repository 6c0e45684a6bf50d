#include "chara/color_tint.h"

Vec4 ColorTintStep(CCharMgr::ColorTint* t, float dt) {
  const Vec4 end = t->fullRange ? Vec4{1.0f, 1.0f, 1.0f, 1.0f} : Vec4{};
  if (!t->running) return end;
  const float now = t->time;
  t->time += dt;
  auto mix = [t](float k) {
    Vec4 v{t->base.x + (t->peak.x - t->base.x) * k, t->base.y + (t->peak.y - t->base.y) * k,
           t->base.z + (t->peak.z - t->base.z) * k, t->base.w + (t->peak.w - t->base.w) * k};
    return v;
  };
  Vec4 out;
  if (now < t->fadeIn) {
    out = mix(t->fadeIn > 0.0f ? now / t->fadeIn : 1.0f);
  } else if (now <= t->fadeIn + t->hold) {
    out = t->peak;
  } else if (now < t->fadeIn + t->hold + t->fadeOut) {
    out = mix(1.0f - (now - t->fadeIn - t->hold) / t->fadeOut);
  } else {
    t->running = 0;
    return end;
  }
  if (!t->fullRange) out.w = 0.0f;
  return out;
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
