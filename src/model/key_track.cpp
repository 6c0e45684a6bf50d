// Key-frame tracks: building, key search, time wrapping and interpolation.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "model/node_anim.h"

const float kKeyCurveTable[32] = {0.0f,  -1.0f, -0.9f, -0.8f, -0.75f, -0.7f, -0.6f, -0.5f, -0.4f, -0.3f, -0.25f,
                                  -0.2f, -0.1f, 0.0f,  0.1f,  0.2f,   0.25f, 0.3f,  0.4f,  0.5f,  0.6f,  0.7f,
                                  0.75f, 0.8f,  0.9f,  1.0f,  0.0f,   0.0f,  0.0f,  0.0f,  0.0f,  0.0f};

namespace {

constexpr float kDegToRad = 0.017453292f;

inline Vec4 Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 KeyTrackSub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 Mul(const Vec4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

struct Hermite {
  float h00, h01, h10, h11;
};
Hermite Basis(float u) {
  const float u2 = u * u;
  const float u3 = u2 * u;
  return {2.0f * u3 - 3.0f * u2 + 1.0f, 3.0f * u2 - 2.0f * u3, u3 - 2.0f * u2 + u, u3 - u2};
}

// The default cubic between p0 and p1 with their neighbours.
Vec4 DefaultCubic(const Vec4& pm, const Vec4& p0, const Vec4& p1, const Vec4& p2, float u) {
  const Hermite h = Basis(u);
  const Vec4 m0 = Add(KeyTrackSub(p1, p0), Mul(KeyTrackSub(p0, pm), 0.5f));
  const Vec4 m1 = Add(KeyTrackSub(p2, p1), Mul(KeyTrackSub(p1, p0), 0.5f));
  return Add(Add(Mul(p0, h.h00), Mul(m0, h.h10)), Add(Mul(p1, h.h01), Mul(m1, h.h11)));
}

void Write(const Vec4& v, float* x, float* y, float* z, float* w) {
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
  if (w) *w = v.w;
}

// A float time as an integer frame for the wrap arithmetic, saturated so that hostile times
// cannot overflow the conversion.
int64_t TruncFrame(float t) {
  if (!(t == t)) return 0;
  if (t > 1e15f) return static_cast<int64_t>(1e15);
  if (t < -1e15f) return static_cast<int64_t>(-1e15);
  return static_cast<int64_t>(t);
}

Vec4 ReadVec4(const uint8_t* p) {
  Vec4 v;
  std::memcpy(&v, p, 16);
  return v;
}

}  // namespace

// ---- Key build records ------------------------------------------------------------------

void KeyBuildInit(KeyBuild* key) {
  std::memset(static_cast<void*>(key), 0, sizeof(*key));
  key->mode = kKeyLinear;
}
void KeyBuildSetValue(KeyBuild* key, float x, float y, float z, float w) { key->value = Vec4{x, y, z, w}; }
void KeyBuildSetMode(KeyBuild* key, int32_t mode) { key->mode = mode; }

bool PackedKeyGrow(PackedKeySource* s, int32_t count) {
  if (count <= s->capacity) return true;
  // Every array goes into a fresh block; on failure the source is left as it was.
  int32_t* f = nullptr;
  int16_t* f16 = nullptr;
  Vec4* v = nullptr;
  uint16_t* c = nullptr;
  uint8_t* fl = nullptr;
  auto fresh = [&](auto** out, const auto* from) {
    using E = std::remove_pointer_t<std::remove_reference_t<decltype(*out)>>;
    *out = static_cast<E*>(MemAlloc(sizeof(E) * static_cast<size_t>(count)));
    if (!*out) return false;
    std::memset(static_cast<void*>(*out), 0, sizeof(E) * static_cast<size_t>(count));
    if (from && s->capacity > 0) std::memcpy(static_cast<void*>(*out), from, sizeof(E) * static_cast<size_t>(s->capacity));
    return true;
  };
  if (!fresh(&f, s->frames) || !fresh(&f16, s->frames16) || !fresh(&v, s->values) || !fresh(&c, s->codes) ||
      !fresh(&fl, s->flags)) {
    MemFree(f);
    MemFree(f16);
    MemFree(v);
    MemFree(c);
    MemFree(fl);
    return false;
  }
  MemFree(s->frames);
  MemFree(s->frames16);
  MemFree(s->values);
  MemFree(s->codes);
  MemFree(s->flags);
  s->frames = f;
  s->frames16 = f16;
  s->values = v;
  s->codes = c;
  s->flags = fl;
  s->capacity = count;
  return true;
}

void PackedKeyFree(PackedKeySource* s) {
  MemFree(s->frames);
  MemFree(s->frames16);
  MemFree(s->values);
  MemFree(s->codes);
  MemFree(s->flags);
  *s = PackedKeySource{};
}

// ---- Building ---------------------------------------------------------------------------

bool CKeyTrack::Reserve(int32_t newCount, bool toMultiple) {
  if (toMultiple) newCount = newCount <= 8 ? 8 : (newCount + 7) / 8 * 8;
  if (newCount <= 0) {
    Free();
    return true;
  }
  auto* grown = static_cast<CKeyFrame*>(MemAlloc(sizeof(CKeyFrame) * static_cast<size_t>(newCount)));
  if (!grown) return false;
  std::memset(static_cast<void*>(grown), 0, sizeof(CKeyFrame) * static_cast<size_t>(newCount));
  const int32_t kept = count < newCount ? count : newCount;
  if (keys && kept > 0) std::memcpy(static_cast<void*>(grown), keys, sizeof(CKeyFrame) * static_cast<size_t>(kept));
  MemFree(keys);
  keys = grown;
  capacity = newCount;
  count = kept;
  return true;
}

void CKeyTrack::Free() {
  MemFree(keys);
  keys = nullptr;
  count = 0;
  capacity = 0;
}

bool CKeyTrack::InsertKey(int32_t frame, const KeyBuild* key) {
  CKeyFrame k{};
  k.value = key->value;
  k.frame = frame;
  k.mode = key->mode;
  if (key->mode == kKeyTcb) {
    k.intangent = Vec4{key->tension, key->continuity, key->bias, 0.0f};
    k.outtangent = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    k.intangent = key->intangent;
    k.outtangent = key->outtangent;
  }
  int32_t index = 0;
  const int32_t found = FindKey(static_cast<float>(frame), &index, true, nullptr);
  if (found == 2) {
    keys[index] = k;
    return true;
  }
  if (count >= capacity && !Reserve(capacity + 8, false)) return false;
  int32_t at = 0;
  if (found != 0) at = keys[index].frame < frame ? index + 1 : index;
  if (at < count) std::memmove(&keys[at + 1], &keys[at], sizeof(CKeyFrame) * static_cast<size_t>(count - at));
  keys[at] = k;
  ++count;
  return true;
}

bool CKeyTrack::Copy(const CKeyTrack& source) {
  if (&source == this) return true;
  Free();
  rottype = source.rottype;
  flags = source.flags;
  if (source.count <= 0 || !source.keys) return true;
  if (!Reserve(source.count, false)) return false;
  std::memcpy(static_cast<void*>(keys), source.keys, sizeof(CKeyFrame) * static_cast<size_t>(source.count));
  count = source.count;
  return true;
}

namespace {

bool BuildPacked(CKeyTrack* track, const PackedKeySource* s, bool rotation, bool wide) {
  track->Free();
  const int32_t n = s->count > 0 ? s->count : 0;
  if (!track->Reserve(n, true)) return false;
  track->rottype = rotation ? 7 : 0;
  for (int32_t i = 0; i < n; ++i) {
    CKeyFrame& k = track->keys[i];
    k.frame = wide ? (s->frames ? s->frames[i] : 0) : (s->frames16 ? s->frames16[i] : 0);
    k.value = s->values ? s->values[i] : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t flag = s->flags ? s->flags[i] : 0;
    const uint16_t code = s->codes ? s->codes[i] : 0;
    const float tension = kKeyCurveTable[code & 31];
    const float cb = kKeyCurveTable[(code >> 5) & 31];
    k.intangent = Vec4{tension, cb, cb, 0.0f};
    k.outtangent = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    k.mode = flag & 0x34;
    if (i == 0) track->flags = flag & 0xc0;
  }
  track->count = n;
  return true;
}

}  // namespace

bool CKeyTrack::BuildFromPacked(const PackedKeySource* source, bool rotation) {
  return BuildPacked(this, source, rotation, true);
}
bool CKeyTrack::BuildFromPacked16(const PackedKeySource* source, bool rotation) {
  return BuildPacked(this, source, rotation, false);
}

bool CKeyTrack::LoadBlock(const void* block, size_t size) {
  Free();
  constexpr size_t kHeader = 64;
  constexpr size_t kRecord = 72;
  const auto* p = static_cast<const uint8_t*>(block);
  if (!p || size < kHeader || std::memcmp(p, "KA3_", 4) != 0) return false;
  const uint32_t version = ReadLeU32(p + 4);
  if (version < 0x10000u || version > 0x1ffffu) return false;
  const uint32_t n = ReadLeU32(p + 12);
  if (n > (size - kHeader) / kRecord) {
    ErrorLog("KA3_ block cut short: %u keys in %zu bytes", n, size);
    return false;
  }
  flags |= ReadLeS32(p + 16);
  rottype = ReadLeS32(p + 20);
  if (n == 0) return true;
  if (!Reserve(static_cast<int32_t>(n), false)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = p + kHeader + kRecord * i;
    CKeyFrame& k = keys[i];
    k.value = ReadVec4(r);
    k.frame = ReadLeS32(r + 64);
    k.mode = ReadLeS32(r + 68);
    if (k.mode == kKeyTcb) {
      float tcb[3];
      std::memcpy(tcb, r + 48, 12);
      k.intangent = Vec4{tcb[0], tcb[1], tcb[2], 0.0f};
      k.outtangent = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    } else {
      k.intangent = ReadVec4(r + 16);
      k.outtangent = ReadVec4(r + 32);
    }
  }
  count = static_cast<int32_t>(n);
  return true;
}

int32_t CKeyTrack::GetKey(int32_t index, Vec4* value, Vec4* tcb, int32_t* mode) const {
  if (index < 0 || index >= count || !keys) return -1;
  const CKeyFrame& k = keys[index];
  if (value) *value = k.value;
  if (tcb) *tcb = Vec4{k.intangent.x, k.intangent.y, k.intangent.z, 0.0f};
  if (mode) *mode = k.mode;
  return k.frame;
}

// ---- Search, wrap, evaluation -------------------------------------------------------------

int32_t CKeyTrack::FindKey(float t, int32_t* index, bool floor, int32_t* hints) const {
  int32_t dummy = 0;
  if (!index) index = &dummy;
  if (count <= 0 || !keys) {
    *index = 0;
    return 0;
  }
  const int32_t last = count - 1;
  const auto frameOf = [&](int32_t i) { return static_cast<float>(keys[i].frame); };
  if (t == frameOf(0)) {
    *index = 0;
    return 2;
  }
  if (t == frameOf(last)) {
    *index = last;
    return 2;
  }
  if (t < frameOf(0)) {
    *index = 0;
    return 3;
  }
  if (t > frameOf(last) || !(t == t)) {
    *index = last;
    return 3;
  }
  int32_t lo = 0;
  int32_t hi = last;
  if (hints) {
    if (hints[0] >= 0 && hints[0] < last && frameOf(hints[0]) <= t) lo = hints[0];
    if (hints[1] > lo && hints[1] <= last && frameOf(hints[1]) >= t) hi = hints[1];
  }
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (frameOf(mid) <= t)
      lo = mid;
    else
      hi = mid;
  }
  int32_t i = lo;
  const float f0 = frameOf(lo);
  const float f1 = frameOf(lo + 1);
  if (t == f1 || (!floor && t != f0 && 2.0f * t >= f0 + f1)) i = lo + 1;
  *index = i;
  if (hints) {
    hints[0] = i - 4;
    hints[1] = i + 4;
  }
  return t == frameOf(i) ? 2 : 1;
}

float CKeyTrack::WrapTime(float t) const {
  if (count <= 0 || !keys || flags == 0 || !(flags & kTrackWrap)) return t;
  const float first = static_cast<float>(keys[0].frame);
  const float last = static_cast<float>(keys[count - 1].frame);
  const float length = last - first;
  if (!(length > 0.0f)) return t;
  if (flags & kTrackPingPong) {
    float e = std::fabs(std::fmod(t - first, 2.0f * length));
    if (e > length) e = 2.0f * length - e;
    return first + e;
  }
  const float e = std::fmod(t - first, length);
  return e < 0.0f ? last + e : first + e;
}

void CKeyTrack::Eval(float t, int32_t i, Vec4* out) const {
  if (count <= 0 || !keys) {
    *out = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  const int32_t last = count - 1;
  if (t <= static_cast<float>(keys[0].frame) || count == 1) {
    *out = keys[0].value;
    return;
  }
  if (t >= static_cast<float>(keys[last].frame)) {
    *out = keys[last].value;
    return;
  }
  if (i < 0) i = 0;
  if (i > last - 1) i = last - 1;
  const CKeyFrame& k0 = keys[i];
  const CKeyFrame& k1 = keys[i + 1];
  const float span = static_cast<float>(k1.frame) - static_cast<float>(k0.frame);
  const float u = span != 0.0f ? (t - static_cast<float>(k0.frame)) / span : 0.0f;
  switch (k1.mode) {
    case kKeyLinear:
      *out = Add(Mul(k0.value, 1.0f - u), Mul(k1.value, u));
      return;
    case kKeyStep:
      *out = k0.value;
      return;
    case kKeyHermite: {
      const Hermite h = Basis(u);
      *out = Add(Add(Mul(k0.value, h.h00), Mul(k1.value, h.h01)),
                 Add(Mul(k0.outtangent, span * h.h10), Mul(k1.intangent, span * h.h11)));
      return;
    }
    case kKeyTcb: {
      const Vec4& p1 = k0.value;
      const Vec4& p2 = k1.value;
      const Vec4 d = KeyTrackSub(p2, p1);
      Vec4 t0;
      {
        const float tn = k0.intangent.x, c = k0.intangent.y, b = k0.intangent.z;
        const float a = (1.0f - tn) * (1.0f - c) * (1.0f - b);
        if (i > 0) {
          const CKeyFrame& km = keys[i - 1];
          const float whole = static_cast<float>(k1.frame) - static_cast<float>(km.frame);
          const float r0 = whole != 0.0f ? span / whole : 0.0f;
          t0 = Add(Mul(d, a * r0), Mul(KeyTrackSub(p1, km.value), (1.0f - tn) * (1.0f + c) * (1.0f + b) * r0));
        } else {
          t0 = Mul(d, a);
        }
      }
      Vec4 t1;
      {
        const float tn = k1.intangent.x, c = k1.intangent.y, b = k1.intangent.z;
        const float a = (1.0f - tn) * (1.0f - c) * (1.0f + b);
        if (i + 2 <= last) {
          const CKeyFrame& kp = keys[i + 2];
          const float whole = static_cast<float>(kp.frame) - static_cast<float>(k0.frame);
          const float r1 = whole != 0.0f ? span / whole : 0.0f;
          t1 = Add(Mul(d, a * r1), Mul(KeyTrackSub(kp.value, p2), (1.0f - tn) * (1.0f + c) * (1.0f - b) * r1));
        } else {
          t1 = Mul(d, a);
        }
      }
      const Hermite h = Basis(u);
      *out = Add(Add(p1, Mul(d, h.h01)), Add(Mul(t0, h.h10), Mul(t1, h.h11)));
      return;
    }
    default: {
      const Vec4& pm = i > 0 ? keys[i - 1].value : k0.value;
      const Vec4& p2 = i + 2 <= last ? keys[i + 2].value : k1.value;
      *out = DefaultCubic(pm, k0.value, k1.value, p2, u);
      return;
    }
  }
}

int32_t CKeyTrack::SampleChannel(float t, float* x, float* y, float* z, float* w, bool isRotation, bool slerp,
                                 int32_t* hints) const {
  if (count <= 0 || !keys) {
    if (x) *x = 0.0f;
    if (y) *y = 0.0f;
    if (z) *z = 0.0f;
    if (w) *w = isRotation ? 1.0f : 0.0f;
    return 0;
  }
  t = WrapTime(t);
  int32_t index = 0;
  int32_t result = FindKey(t, &index, true, hints);
  if (result == 1 && index + 1 < count && t == static_cast<float>(keys[index + 1].frame)) result = 2;
  Vec4 v;
  if (!isRotation) {
    Eval(t, index, &v);
  } else if (rottype >= 1 && rottype <= 6) {
    Vec4 angles;
    Eval(t, index, &angles);
    const Vec4 radians{angles.x * kDegToRad, angles.y * kDegToRad, angles.z * kDegToRad, 0.0f};
    EulerToQuat(&v, &radians, rottype);
  } else {
    const int32_t last = count - 1;
    if (t <= static_cast<float>(keys[0].frame) || count == 1) {
      v = keys[0].value;
    } else if (t >= static_cast<float>(keys[last].frame)) {
      v = keys[last].value;
    } else {
      const int32_t i = index < last ? index : last - 1;
      const CKeyFrame& k0 = keys[i];
      const CKeyFrame& k1 = keys[i + 1];
      if (k1.mode == kKeyStep) {
        v = k0.value;
      } else {
        const float span = static_cast<float>(k1.frame) - static_cast<float>(k0.frame);
        const float u = span != 0.0f ? (t - static_cast<float>(k0.frame)) / span : 0.0f;
        Vec4 b = k1.value;
        if (slerp) {
          const float* pa = &k0.value.x;
          const float* pb = &k1.value.x;
          int32_t differ = 0;
          for (int32_t c = 0; c < 4; ++c) {
            if ((pa[c] > 0.00025f && pb[c] < -0.00025f) || (pa[c] < -0.00025f && pb[c] > 0.00025f)) ++differ;
          }
          if (differ > 2) b = Mul(b, -1.0f);
        }
        if (rottype == 8)
          v = Add(Mul(k0.value, 1.0f - u), Mul(b, u));
        else
          QuatSlerp(&v, &k0.value, &b, u);
      }
    }
  }
  Write(v, x, y, z, w);
  return result;
}

// ---- Euler angles -------------------------------------------------------------------------

void EulerToQuat(Vec4* out, const Vec4* angles, int32_t type) {
  static const Vec4 kAxes[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  static const int8_t kOrder[7][3] = {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const int32_t row = type >= 1 && type <= 6 ? type : 1;
  const float a[3] = {angles->x, angles->y, angles->z};
  Vec4 q[3];
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t axis = kOrder[row][k];
    QuatFromAxisAngle(&q[k], &kAxes[axis], a[axis]);
  }
  Vec4 q12;
  QuatMultiply(&q12, &q[0], &q[1]);
  QuatMultiply(out, &q12, &q[2]);
}

void EulerToMatrix(const Vec4* angles, Matrix44* out, int32_t type) {
  Vec4 q;
  EulerToQuat(&q, angles, type);
  QuatToMatrix(out, &q);
}

// ---- Lead-in tracks -----------------------------------------------------------------------

void LeadTrackInit(LeadTrack* track) { std::memset(static_cast<void*>(track), 0, sizeof(*track)); }

void LeadTrackInsert(LeadTrack* track, int32_t frame, const Vec4* value) {
  if (track->count >= 2 || track->count < 0) return;
  if (std::isnan(value->x) || std::isnan(value->y) || std::isnan(value->z) || std::isnan(value->w)) ErrorLog("nan");
  int32_t at = track->count;
  if (track->count == 1 && track->frames[0] > frame) at = 0;
  if (at == 0 && track->count == 1) {
    track->frames[1] = track->frames[0];
    track->values[1] = track->values[0];
    track->modes[1] = track->modes[0];
  }
  track->frames[at] = frame;
  track->values[at] = *value;
  track->modes[at] = 0;
  ++track->count;
}

void LeadTrackEval(const LeadTrack* track, float t, float* x, float* y, float* z, float* w, bool slerp) {
  Vec4 v{0.0f, 0.0f, 0.0f, 0.0f};
  if (track->count == 1) {
    v = track->values[0];
  } else if (track->count == 2) {
    const float f0 = static_cast<float>(track->frames[0]);
    const float f1 = static_cast<float>(track->frames[1]);
    if (t >= f1) {
      v = track->values[1];
    } else if (t <= f0) {
      v = track->values[0];
    } else {
      const float u = (t - f0) / (f1 - f0);
      const Vec4& a = track->values[0];
      const Vec4& b = track->values[1];
      if (slerp) {
        QuatSlerp(&v, &a, &b, u);
      } else if (track->modes[1] == kKeyStep) {
        v = a;
      } else if (track->modes[1] == kKeyLinear) {
        v = Add(Mul(a, 1.0f - u), Mul(b, u));
      } else {
        v = DefaultCubic(a, a, b, b, u);
      }
    }
  }
  Write(v, x, y, z, w);
}

void LeadTrackEval(const LeadTrack* track, int32_t t, float* x, float* y, float* z, float* w, bool slerp) {
  LeadTrackEval(track, static_cast<float>(t), x, y, z, w, slerp);
}

// ---- Motion lists -------------------------------------------------------------------------

namespace {

struct ListView {
  const uint8_t* p;
  int32_t Word(int32_t offset) const { return ReadLeS32(p + offset); }
  int32_t Flags() const { return Word(8); }
  int32_t SeqLength() const {
    const int32_t n = Word(12);
    return n < 0 ? 0 : (n > kMotionListMaxSeq ? kMotionListMaxSeq : n);
  }
  int32_t Seq(int32_t k) const { return Word(16 + 4 * k); }
  float StartOffset() const { return static_cast<float>(Word(524)); }
  int32_t ClipCount() const {
    const int32_t n = Word(528);
    return n < 0 ? 0 : (n > kMotionListMaxClips ? kMotionListMaxClips : n);
  }
  int32_t ClipStart(int32_t c) const { return Word(2580 + 4 * c); }
  int32_t ClipEnd(int32_t c) const { return Word(2836 + 4 * c); }
  int32_t ClipFlags(int32_t c) const { return Word(3092 + 4 * c); }
  bool ValidClip(int32_t c) const { return c >= 0 && c < ClipCount(); }
};

}  // namespace

bool MotionListValid(const void* list) {
  if (!list) return false;
  int32_t length;
  std::memcpy(&length, list, 4);
  return length >= kMotionListBytes;
}

float MotionListLocalTime(const void* list, float t, int32_t* index) {
  if (index) *index = -1;
  if (!MotionListValid(list)) return t;
  const ListView l{static_cast<const uint8_t*>(list)};
  const float a = t - l.StartOffset();
  if (!(l.Flags() & 1)) return a > 0.0f ? a : 0.0f;
  const int32_t n = l.SeqLength();
  // Entries naming no clip are skipped.
  float cum = 0.0f;
  int32_t lastPos = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t clip = l.Seq(k);
    if (!l.ValidClip(clip)) continue;
    lastPos = k;
    const float start = static_cast<float>(l.ClipStart(clip));
    const float length = static_cast<float>(l.ClipEnd(clip)) - start;
    if (cum + length > a) {
      if (index) *index = k;
      const float r = (l.ClipFlags(clip) & 1) ? start + (cum + length - a) : start + (a - cum);
      return r > 0.0f ? r : 0.0f;
    }
    cum += length;
  }
  if (lastPos < 0) return 0.0f;
  if (index) *index = lastPos;
  const int32_t clip = l.Seq(lastPos);
  const int64_t start = l.ClipStart(clip);
  const int64_t length = static_cast<int64_t>(l.ClipEnd(clip)) - start;
  if (length < 1) return 0.0f;
  const int32_t clipFlags = l.ClipFlags(clip);
  const int64_t whole = TruncFrame(a);
  const float fraction = a - static_cast<float>(whole);
  const int64_t into = (whole - TruncFrame(cum)) % length;
  float r;
  if (!(clipFlags & 1)) {
    r = (clipFlags & 2) ? static_cast<float>(start + length - 1) : static_cast<float>(start + into) + fraction;
  } else {
    r = (clipFlags & 2) ? static_cast<float>(start) : static_cast<float>(start + length - into) - fraction - 1.0f;
  }
  return r > 0.0f ? r : 0.0f;
}
