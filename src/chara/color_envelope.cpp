// The colour envelope's set-up and step.
#include "chara/color_envelope.h"

void SetColorEnvelope(ColorEnvelope* e, float sr, float sg, float sb, float pr, float pg, float pb, float fadeIn,
                      float hold, float fadeOut) {
  SetColorEnvelopeRGBA(e, sr, sg, sb, 1.0f, pr, pg, pb, 1.0f, fadeIn, hold, fadeOut);
}

void SetColorEnvelopeRGBA(ColorEnvelope* e, float sr, float sg, float sb, float sa, float pr, float pg, float pb,
                          float pa, float fadeIn, float hold, float fadeOut) {
  if (!e) return;
  const float k = e->fullRange ? 1.0f : 0.75f;
  e->base = Vec4{sr * k, sg * k, sb * k, sa};
  e->peak = Vec4{pr * k, pg * k, pb * k, pa};
  e->fadeIn = fadeIn;
  e->hold = hold;
  e->fadeOut = fadeOut;
  e->time = 0.0f;
}

bool StepColorEnvelope(ColorEnvelope* e, float dt) {
  if (!e) return true;
  e->time += dt;
  const float a = e->fadeIn, h = e->hold, f = e->fadeOut;
  if (e->time >= a + h + f) {
    // Past the end: reported once and kept there.
    e->time = a + h + f + 1.0f;
    e->current = e->fullRange ? Vec4{1.0f, 1.0f, 1.0f, 1.0f} : Vec4{};
    return true;
  }
  auto mix = [](const Vec4& from, const Vec4& to, float u) {
    return Vec4{from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u, from.z + (to.z - from.z) * u,
                from.w + (to.w - from.w) * u};
  };
  if (a > 0.0f && e->time < a) e->current = mix(e->base, e->peak, e->time / a);
  else if (e->time >= a + h) e->current = mix(e->peak, e->base, (e->time - a - h) / f);
  else e->current = e->peak;
  if (!e->fullRange) e->current.w = 0.0f;
  return false;
}
