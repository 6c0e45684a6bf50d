// Key-frame tracks of effect elements at an instance's age, their defaults, and the cell a
// texture slot shows.
#include <cmath>

#include "effect/effect_data.h"

namespace {

void Put(float* out, float v) {
  if (out) *out = v;
}

}  // namespace

int32_t EvalEffectTrack(const CKeyTrack* track, float time, float* out0, float* out1, float* out2, float* out3) {
  if (!track || track->count <= 0 || !track->keys) {
    Put(out0, 0.0f);
    Put(out1, 0.0f);
    Put(out2, 0.0f);
    Put(out3, 0.0f);
    return 0;
  }
  const float t = track->WrapTime(time);
  const CKeyFrame* keys = track->keys;
  const int32_t last = track->count - 1;
  const auto at = [keys](int32_t i) { return static_cast<float>(keys[i].frame); };
  int32_t i = 0;
  int32_t status;
  if (t == at(0)) {
    status = 2;
  } else if (t == at(last)) {
    i = last;
    status = 2;
  } else if (t < at(0)) {
    status = 3;
  } else if (last == 0 || t > at(last) || t != t) {
    i = last;
    status = 3;
  } else {
    int32_t lo = 0;
    int32_t hi = last;
    for (;;) {
      const int32_t mid = (lo + hi) / 2;
      if (at(mid) > t) {
        hi = mid;
      } else if (!(at(mid + 1) < t)) {
        i = at(mid + 1) == t ? mid + 1 : mid;
        break;
      } else {
        lo = mid + 1;
      }
    }
    status = at(i) == t ? 2 : 1;
  }
  Vec4 v;
  track->Eval(t, i, &v);
  Put(out0, v.x);
  Put(out1, v.y);
  Put(out2, v.z);
  Put(out3, v.w);
  if (status == 1 && i + 1 <= last && at(i + 1) == t) status = 2;
  return status;
}

bool EffectTrackDefaults(int32_t track, float* out0, float* out1, float* out2, float* out3) {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool known = true;
  switch (track) {
    case kTrackSCAL:
    case kTrackCOLO:
      v[0] = v[1] = v[2] = v[3] = 1.0f;
      break;
    case kTrackATES:
      v[0] = 0.003921569f;  // 1/255: the lowest alpha-test level
      break;
    case kTrackUR00:
    case kTrackUR01:
    case kTrackUR02:
    case kTrackUR03:
    case kTrackSDCA:
      v[2] = v[3] = 1.0f;
      break;
    case kTrackSDSP:
      v[0] = 0.5f;
      v[1] = 1.0f;
      break;
    case kTrackSDRA:
      v[0] = 1.0f;
      v[2] = 1.0f;
      break;
    case kTrackSDDT:
      v[0] = v[1] = v[2] = 1.0f;
      break;
    case kTrackSDDS:
      v[1] = v[2] = 1.0f;
      break;
    default:
      known = track >= 0 && track < kEffectTrackCount;
      break;
  }
  Put(out0, v[0]);
  Put(out1, v[1]);
  Put(out2, v[2]);
  Put(out3, v[3]);
  return known;
}

int32_t TextureCellIndex(uint32_t cellMode, float time, float cellRate, int32_t cellCount) {
  if (!(cellRate > 0.0f) || cellCount <= 1) return 0;
  const float scaled = std::floor(time * cellRate * 0.033333335f);
  // Far beyond any effect's life the count no longer fits; such a time shows the first cell.
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return 0;
  const int32_t k = static_cast<int32_t>(scaled);
  switch (cellMode) {
    case 0:
      return k % cellCount;
    case 1: {
      const int32_t period = 2 * cellCount - 2;
      const int32_t r = k % period;
      return r < cellCount ? r : period - r;
    }
    case 2:
      return k < cellCount ? k : cellCount - 1;
    default:
      return 0;
  }
}
