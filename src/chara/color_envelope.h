// A timed colour flash: fades from a start colour to a peak, holds it, fades back and ends.
// Characters run one for hit flashes and the motion command Color; the owner reads `current`
// after each step and applies it to its model.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct ColorEnvelope {
  Vec4 current{};  // the output
  Vec4 peak{};     // P
  Vec4 base{};     // S: the start and end colour
  float time = 0.0f;  // frames since the set-up
  float fadeIn = 0.0f, hold = 0.0f, fadeOut = 0.0f;
  // Set by the owner before the set-up. Non-zero: colours unscaled, alpha interpolated, opaque
  // white at the end. 0: the set-up takes the colours at 0.75, alpha 0, black at the end.
  int32_t fullRange = 0;
};

// Alphas 1.0, time 0.
void SetColorEnvelope(ColorEnvelope* e, float sr, float sg, float sb, float pr, float pg, float pb, float fadeIn,
                      float hold, float fadeOut);
void SetColorEnvelopeRGBA(ColorEnvelope* e, float sr, float sg, float sb, float sa, float pr, float pg, float pb,
                          float pa, float fadeIn, float hold, float fadeOut);
// Advances by dt and computes the current colour; true once the envelope has ended (its time
// then stays past the end).
bool StepColorEnvelope(ColorEnvelope* e, float dt);
