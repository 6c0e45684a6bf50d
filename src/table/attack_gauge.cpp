#include "table/attack_gauge.h"

#include <cmath>

#include "platform/action_bindings.h"
#include "table/calc_queries.h"

void StartEventAttackGauge(EventAttackGauge* gauge, int32_t duration, int32_t mode, int32_t flag, int32_t maximum,
                           float rate) {
  if (!gauge) return;
  *gauge = EventAttackGauge{};
  gauge->duration = duration >= 2 ? duration : 1;
  gauge->mode = mode;
  gauge->flagIndex = flag;
  gauge->maximum = maximum;
  gauge->rate = rate * 0.001f;
  if (mode == 2) gauge->value = static_cast<float>(maximum) * 0.5f;
}

namespace {

// value / maximum in thousandths; 0 for no maximum, clamped where the float leaves int32.
int32_t PerMille(float value, int32_t maximum) {
  if (maximum <= 0) return 0;
  const double v = static_cast<double>(value) / maximum * 1000.0 + 0.001;
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void StepEventAttackGauge(EventAttackGauge* gauge, int32_t* flags, const PadBindings* pad) {
  if (!gauge || gauge->duration <= 0) return;
  if (pad && IsPadTriggered(*pad, 0, 0) == 1) gauge->value += 1.0f;
  const float m = static_cast<float>(gauge->maximum);
  bool done = false;
  switch (gauge->mode) {
    case 0:
      gauge->value = (1.0f - gauge->rate) * std::fmin(gauge->value, m);
      break;
    case 1:
      gauge->value -= m * gauge->rate;
      if (gauge->value >= m) {
        gauge->value = m;
        done = true;
      }
      break;
    case 2:
      gauge->value -= m * gauge->rate;
      if (gauge->value >= m) {
        gauge->value = m;
        done = true;
      } else if (!(gauge->value > 0.0f)) {
        gauge->value = 0.0f;
        done = true;
      }
      break;
    default:
      break;
  }
  ++gauge->elapsed;
  if (flags && gauge->flagIndex >= 0 && gauge->flagIndex < kGameFlagCount)
    flags[gauge->flagIndex] = PerMille(gauge->value, gauge->maximum);
  if (gauge->elapsed >= gauge->duration || done) *gauge = EventAttackGauge{};
}
