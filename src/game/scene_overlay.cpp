#include "game/scene_overlay.h"

#include <cmath>

#include "game/game_scene.h"

namespace scene_overlay {
namespace {

// A fade of no frames would divide by zero in the level: it takes one frame.
float FadeLength(int32_t frames) { return frames < 1 ? 1.0f : static_cast<float>(frames); }

float Wrap(float v) {
  v -= std::floor(v);
  return v < 1.0f ? v : 0.0f;
}

}  // namespace
}  // namespace scene_overlay

void StartOverlay(OverlayRecord* o, int32_t kind, int32_t frames, int32_t placement, float speed1, float speed2,
                  int32_t period, bool noParallax, bool noVerticalScroll) {
  using namespace scene_overlay;
  o->kind = kind;
  o->placement = placement;
  o->speeds[0] = speed1;
  o->speeds[1] = speed2;
  o->period = period;
  o->noParallax = noParallax ? 1 : 0;
  o->noVerticalScroll = noVerticalScroll ? 1 : 0;
  const float length = FadeLength(frames);
  o->elapsed = o->length > 0.0f ? o->elapsed / o->length * length : 0.0f;
  o->length = length;
  o->state = 0;
}

void StopOverlay(OverlayRecord* o, int32_t frames) {
  using namespace scene_overlay;
  const float length = FadeLength(frames);
  if (o->length <= 0.0f) o->elapsed = 0.0f;  // nothing shown: nothing to fade
  else if (o->state == 0 && o->elapsed >= o->length) o->elapsed = length;
  else o->elapsed = o->elapsed / o->length * length;
  o->length = length;
  o->state = 1;
}

void UpdateOverlay(OverlayRecord* o, float step) {
  using namespace scene_overlay;
  o->level = o->length > 0.0f ? o->elapsed / o->length : 0.0f;
  if (o->length > 0.0f) {
    if (o->state == 0) {
      o->elapsed = std::fmin(o->elapsed + step, o->length);
    } else {
      o->elapsed -= step;
      if (o->elapsed <= 0.0f) {
        o->elapsed = 0.0f;
        o->length = 0.0f;
      }
    }
  }
  o->scroll[0] = Wrap(o->scroll[0] + o->speeds[0]);
  o->scroll[1] = o->noVerticalScroll ? 0.0f : Wrap(o->scroll[1] + o->speeds[1]);
}
