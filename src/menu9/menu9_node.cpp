#include "menu9/menu9_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "effect/effect_api.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "menu9/menu9_area.h"
#include "platform/system_service.h"
#include "render/kernel/render_state.h"

namespace {

Menu9Payload PayloadOf(const int32_t* values, int32_t count) {
  Menu9Payload p{};
  if (values && count > 0) {
    p.values[0] = values[0];
    if (count > 1) p.values[1] = values[1];
  }
  return p;
}

bool Follows(int32_t mode, const CMenu9BaseNode* node) {
  return node->parent && (mode == 2 || (mode == 1 && node->firstUpdate));
}

// Visits a node at a depth, then its first child's walk one deeper.
template <typename Visit>
void ForSubtree(CMenu9BaseNode* node, int32_t depth, Visit& visit);

// The walk of a node: at depth 0 the node's subtree, above 0 also each following sibling's.
template <typename Visit>
void ForWalk(CMenu9BaseNode* node, int32_t depth, Visit& visit) {
  for (CMenu9BaseNode* n = node; n; n = depth > 0 ? n->next : nullptr) ForSubtree(n, depth, visit);
}

template <typename Visit>
void ForSubtree(CMenu9BaseNode* node, int32_t depth, Visit& visit) {
  visit(node, depth);
  if (node->firstChild) ForWalk(node->firstChild, depth + 1, visit);
}

// What a walk operation with self and sibling rules reaches beyond the node itself: its
// descendants, and at depth above 0 its following siblings with theirs.
template <typename Visit>
void ForBelowAndAfter(CMenu9BaseNode* node, int32_t depth, Visit& visit) {
  if (node->firstChild) ForWalk(node->firstChild, depth + 1, visit);
  if (depth > 0)
    for (CMenu9BaseNode* s = node->next; s; s = s->next) ForSubtree(s, depth, visit);
}

// The same, stopping at the first visit that answers false; false then.
template <typename Test>
bool AllOfWalk(CMenu9BaseNode* node, int32_t depth, Test&& test) {
  for (CMenu9BaseNode* n = node; n; n = depth > 0 ? n->next : nullptr) {
    if (!test(n)) return false;
    if (n->firstChild && !AllOfWalk(n->firstChild, depth + 1, test)) return false;
    if (depth <= 0) break;
  }
  return true;
}

template <typename Test>
bool AllBelowAndAfter(CMenu9BaseNode* node, int32_t depth, Test&& test) {
  if (node->firstChild && !AllOfWalk(node->firstChild, depth + 1, test)) return false;
  if (depth > 0)
    for (CMenu9BaseNode* s = node->next; s; s = s->next) {
      if (!test(s)) return false;
      if (s->firstChild && !AllOfWalk(s->firstChild, depth + 1, test)) return false;
    }
  return true;
}

// The n-th match counted over the whole walk.
template <typename Match>
CMenu9BaseNode* FindInWalk(CMenu9BaseNode* start, int32_t n, int32_t depth, Match&& match) {
  if (!start || n < 0) return nullptr;
  int32_t count = 0;
  CMenu9BaseNode* found = nullptr;
  AllOfWalk(start, depth, [&](CMenu9BaseNode* node) {
    if (!match(node)) return true;
    if (count++ == n) found = node;
    return found == nullptr;
  });
  return found;
}

bool SameName(const char* a, const char* b) { return std::strncmp(a, b ? b : "", kMenu9NameBytes) == 0; }

// The cubic from 0 to 1 with zero slope at both ends.
float Smooth(float v) { return 3.0f * v * v - 2.0f * v * v * v; }

bool IsKeep(float v) { return v == kMenu9Keep; }

}  // namespace

// ---- Tween channels ----------------------------------------------------------------------------

namespace {

// The easing and the step of one channel, inlined into the node's step of all ten.
[[gnu::always_inline]] inline float Ease(float t, int32_t curve, bool pingPong) {
  float u = t;
  if (pingPong) u = t > 0.5f ? 2.0f - 2.0f * t : 2.0f * t;
  if (!(u > 0.0f)) return 0.0f;
  if (u >= 1.0f) return 1.0f;
  switch (curve) {
    case 0: return Smooth(u);
    case 1: return u;
    case 2: return 2.0f * Smooth(u / 2.0f);
    case 3: return 2.0f * Smooth((u + 1.0f) / 2.0f) - 1.0f;
    case 4: return std::sqrt(u);
    default: return t;
  }
}

[[gnu::always_inline]] inline float StepChannel(Menu9TweenChannel* c, float dt) {
  if (c->speed < 0.0f) {
    c->current = c->to;
    c->phase = 1.0f;
    return c->to;
  }
  float phase = c->phase + c->speed * dt;
  if (phase < 0.0f) {
    phase = 0.0f;
  } else if (phase > 1.0f) {
    // The fractional part; from 2^23 on every float is a whole number.
    if (!c->loop) phase = 1.0f;
    else if (phase < 8388608.0f) phase -= static_cast<float>(static_cast<int32_t>(phase));
    else phase = 0.0f;
  }
  c->phase = phase;
  const float value = Ease(phase, c->curve, c->pingPong != 0) * (c->to - c->from) + c->from;
  c->current = value;
  return value;
}

#if defined(__SSE2__)
// StepChannel on four lanes at once, its branches as selects: the same operations in the same
// order, so each lane's value is StepChannel's to the bit.
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128 IntMask(const int32_t* v, int32_t equalTo) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(v)), _mm_set1_epi32(equalTo)));
}
inline __m128 SmoothLanes(__m128 v) {
  const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(3.0f), v), v);
  const __m128 b = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), v), v), v);
  return _mm_sub_ps(a, b);
}

// The node's fields from the twelve current values as the step leaves them in registers, not
// read back from memory (a load straddling two fresh stores cannot be forwarded and stalls).
// Returns the colour, which the node's colour step takes from the register too.
[[gnu::always_inline]] inline __m128 PutTweened(CMenu9BaseNode& n, __m128 a, __m128 b, __m128 c) {
  _mm_store_ss(&n.x, a);
  _mm_store_ss(&n.y, _mm_shuffle_ps(a, a, 1));
  _mm_store_ss(&n.width, _mm_shuffle_ps(a, a, 2));
  _mm_store_ss(&n.height, _mm_shuffle_ps(a, a, 3));
  _mm_store_ss(&n.scaleX, b);
  _mm_store_ss(&n.scaleY, _mm_shuffle_ps(b, b, 1));
  const __m128 colour = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
  _mm_storeu_ps(n.colour, colour);
  return colour;
}

// Four channels from lane i on; their current values are returned.
[[gnu::always_inline]] inline __m128 StepFour(Menu9NodeTweens& t, int32_t i, __m128 step) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  const __m128 speed = _mm_load_ps(t.speed + i);
  const __m128 idle = _mm_cmplt_ps(speed, zero);
  if (_mm_movemask_ps(idle) == 0xF) {
    // Four idle channels hold their targets.
    const __m128 to = _mm_load_ps(t.to + i);
    _mm_store_ps(t.phase + i, one);
    _mm_store_ps(t.current + i, to);
    return to;
  }
  __m128 phase = _mm_add_ps(_mm_load_ps(t.phase + i), _mm_mul_ps(speed, step));
  phase = _mm_andnot_ps(_mm_cmplt_ps(phase, zero), phase);
  const __m128 over = _mm_cmpgt_ps(phase, one);
  if (_mm_movemask_ps(over)) {
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(phase));
    const __m128 fraction = _mm_and_ps(_mm_cmplt_ps(phase, _mm_set1_ps(8388608.0f)), _mm_sub_ps(phase, whole));
    phase = Select(over, Select(IntMask(t.loop + i, 0), one, fraction), phase);
  }
  phase = Select(idle, one, phase);
  _mm_store_ps(t.phase + i, phase);

  __m128 u = phase;
  const __m128 bounce = IntMask(t.pingPong + i, 0);
  if (_mm_movemask_ps(bounce) != 0xF) {
    const __m128 twice = _mm_mul_ps(two, phase);
    u = Select(bounce, phase, Select(_mm_cmpgt_ps(phase, half), _mm_sub_ps(two, twice), twice));
  }
  // Curves 0, 2 and 3 share one smooth step: of u, u / 2 or (u + 1) / 2, then s, 2s or 2s - 1.
  // Adding 0 and halving are exact, so each lane runs its own curve's operations to the bit.
  const __m128i curve = _mm_load_si128(reinterpret_cast<const __m128i*>(t.curve + i));
  auto uses = [curve](int32_t c) { return _mm_castsi128_ps(_mm_cmpeq_epi32(curve, _mm_set1_epi32(c))); };
  const __m128 c0 = uses(0), c1 = uses(1), c3 = uses(3), c23 = _mm_or_ps(uses(2), c3);
  const __m128 smoothed = _mm_or_ps(c0, c23);
  __m128 e = phase;  // curves outside 0-4
  if (_mm_movemask_ps(smoothed)) {
    const __m128 bump = _mm_and_ps(c3, one);
    const __m128 v = Select(c23, _mm_mul_ps(_mm_add_ps(u, bump), half), u);
    const __m128 sm = SmoothLanes(v);
    e = Select(smoothed, Select(c23, _mm_sub_ps(_mm_mul_ps(two, sm), bump), sm), e);
  }
  e = Select(c1, u, e);
  if (const __m128 m = uses(4); _mm_movemask_ps(m)) e = Select(m, _mm_sqrt_ps(u), e);
  e = Select(_mm_cmpge_ps(u, one), one, e);
  e = _mm_andnot_ps(_mm_cmpngt_ps(u, zero), e);

  const __m128 from = _mm_load_ps(t.from + i), to = _mm_load_ps(t.to + i);
  const __m128 value = _mm_add_ps(_mm_mul_ps(e, _mm_sub_ps(to, from)), from);
  const __m128 current = Select(idle, to, value);
  _mm_store_ps(t.current + i, current);
  return current;
}

void StepTweens(CMenu9BaseNode& n, float dt) {
  static_assert(Menu9NodeTweens::kLanes == 12);
  const __m128 step = _mm_set1_ps(dt);
  const __m128 a = StepFour(n.tweens, 0, step), b = StepFour(n.tweens, 4, step), c = StepFour(n.tweens, 8, step);
  PutTweened(n, a, b, c);
}

// The same step eight lanes wide, VEX-encoded, for lanes 0-7 and then 8-11: the same operations
// and comparisons (no fused multiply-adds), so each lane's value is the four-lane step's to the
// bit. The curve's masks and constants come from a table lookup per lane instead of a compare
// per curve.
#define MENU9_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline
MENU9_WIDE __m256 SelectWide(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
MENU9_WIDE __m256 IntMaskWide(__m256i v, int32_t c) {
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_set1_epi32(c)));
}

// What each curve takes from the smooth step, looked up per lane by curve (curves outside 0-4
// read entry 5): whether it is one of the smooth curves, linear or the square root, and the
// smooth step's input v = (u + bump) * inScale and output outScale * s - bump. Curve 0 adds 0
// and scales by 1, and halving and doubling are exact, so each lane runs its own curve's
// operations to the bit.
struct CurveTables {
  alignas(32) int32_t smooth[8], linear[8], root[8];
  alignas(32) float bump[8], inScale[8], outScale[8];
};
constexpr CurveTables kCurves = {
    {-1, 0, -1, -1, 0, 0, 0, 0},      {0, -1, 0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, -1, 0, 0, 0},
    {0, 0, 0, 1.0f, 0, 0, 0, 0},      {1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f},
};

MENU9_WIDE __m256i LookUpI(const int32_t* table, __m256i index) {
  return _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(table)), index);
}
MENU9_WIDE __m256 LookUpF(const float* table, __m256i index) {
  return _mm256_permutevar8x32_ps(_mm256_load_ps(table), index);
}

// Eight lanes, or four in the low half with the high half zero.
template <bool kFull>
MENU9_WIDE __m256 LoadLanes(const float* p) {
  if constexpr (kFull) return _mm256_loadu_ps(p);
  else return _mm256_zextps128_ps256(_mm_load_ps(p));
}
template <bool kFull>
MENU9_WIDE __m256i LoadLanes(const int32_t* p) {
  if constexpr (kFull) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  else return _mm256_zextsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}
template <bool kFull>
MENU9_WIDE void StoreLanes(float* p, __m256 v) {
  if constexpr (kFull) _mm256_storeu_ps(p, v);
  else _mm_store_ps(p, _mm256_castps256_ps128(v));
}

// The wide step's constants, eight lanes each. They are filled when the width is chosen rather
// than written as constants, so the compiler reads them from here as instruction operands
// instead of building each one anew for every node (a hook's call between nodes loses the
// registers).
struct WideConstants {
  alignas(32) float one[8], two[8], three[8], half[8], exact[8];
  alignas(32) int32_t allOnes[8], lastCurve[8];
};
WideConstants gWide;

MENU9_WIDE __m256 Wide(const float* c) { return _mm256_load_ps(c); }
MENU9_WIDE __m256i Wide(const int32_t* c) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(c)); }

// Whether a mask is set in every lane, or in any lane, of a step's lanes (eight, or the low
// four): one test instruction instead of extracting the mask bits.
template <bool kFull>
MENU9_WIDE bool AllLanes(__m256 mask) {
  if constexpr (kFull) return _mm256_testc_ps(mask, _mm256_castsi256_ps(Wide(gWide.allOnes)));
  else return _mm_testc_ps(_mm256_castps256_ps128(mask), _mm_castsi128_ps(_mm_set1_epi32(-1)));
}
template <bool kFull>
MENU9_WIDE bool AnyLane(__m256 mask) {
  if constexpr (kFull) return !_mm256_testz_ps(mask, mask);
  else return !_mm_testz_ps(_mm256_castps256_ps128(mask), _mm256_castps256_ps128(mask));
}

// Eight lanes from lane i on (kFull), or the four lanes from lane i on in the low half with the
// high half unused (its results are never stored). Returns the current values.
template <bool kFull>
MENU9_WIDE __m256 StepLanes(Menu9NodeTweens& t, int32_t i, __m256 step) {
  const __m256 zero = _mm256_setzero_ps(), one = Wide(gWide.one), two = Wide(gWide.two), half = Wide(gWide.half);
  const __m256 speed = LoadLanes<kFull>(t.speed + i);
  const __m256 idle = _mm256_cmp_ps(speed, zero, _CMP_LT_OS);
  if (AllLanes<kFull>(idle)) {
    const __m256 to = LoadLanes<kFull>(t.to + i);
    StoreLanes<kFull>(t.phase + i, one);
    StoreLanes<kFull>(t.current + i, to);
    return to;
  }
  __m256 phase = _mm256_add_ps(LoadLanes<kFull>(t.phase + i), _mm256_mul_ps(speed, step));
  phase = _mm256_andnot_ps(_mm256_cmp_ps(phase, zero, _CMP_LT_OS), phase);
  const __m256 over = _mm256_cmp_ps(phase, one, _CMP_GT_OS);
  if (AnyLane<kFull>(over)) {
    const __m256 whole = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(phase));
    const __m256 fraction =
        _mm256_and_ps(_mm256_cmp_ps(phase, Wide(gWide.exact), _CMP_LT_OS), _mm256_sub_ps(phase, whole));
    phase = SelectWide(over, SelectWide(IntMaskWide(LoadLanes<kFull>(t.loop + i), 0), one, fraction), phase);
  }
  phase = SelectWide(idle, one, phase);
  StoreLanes<kFull>(t.phase + i, phase);

  // The fold and the smooth step only where a lane needs them (a colour never folds, and
  // mostly eases linearly).
  const __m256i pingPong = LoadLanes<kFull>(t.pingPong + i);
  __m256 u = phase;
  if (!_mm256_testz_si256(pingPong, pingPong)) {  // the high half of a four-lane step is zero
    const __m256 straight = IntMaskWide(pingPong, 0);
    const __m256 twice = _mm256_mul_ps(two, phase);
    const __m256 folded = SelectWide(_mm256_cmp_ps(phase, half, _CMP_GT_OS), _mm256_sub_ps(two, twice), twice);
    u = SelectWide(straight, phase, folded);
  }

  const __m256i curve = _mm256_min_epu32(LoadLanes<kFull>(t.curve + i), Wide(gWide.lastCurve));
  __m256 e = phase;  // curves outside 0-4
  if (const __m256 smooth = _mm256_castsi256_ps(LookUpI(kCurves.smooth, curve));
      AnyLane<kFull>(smooth)) {
    const __m256 bump = LookUpF(kCurves.bump, curve);
    const __m256 v = _mm256_mul_ps(_mm256_add_ps(u, bump), LookUpF(kCurves.inScale, curve));
    const __m256 sm = _mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(Wide(gWide.three), v), v),
                                    _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(two, v), v), v));
    e = SelectWide(smooth, _mm256_sub_ps(_mm256_mul_ps(LookUpF(kCurves.outScale, curve), sm), bump), e);
  }
  e = SelectWide(_mm256_castsi256_ps(LookUpI(kCurves.linear, curve)), u, e);
  e = SelectWide(_mm256_castsi256_ps(LookUpI(kCurves.root, curve)), _mm256_sqrt_ps(u), e);
  e = SelectWide(_mm256_cmp_ps(u, one, _CMP_GE_OS), one, e);
  e = _mm256_andnot_ps(_mm256_cmp_ps(u, zero, _CMP_NGT_US), e);

  const __m256 from = LoadLanes<kFull>(t.from + i), to = LoadLanes<kFull>(t.to + i);
  const __m256 value = _mm256_add_ps(_mm256_mul_ps(e, _mm256_sub_ps(to, from)), from);
  const __m256 current = SelectWide(idle, to, value);
  StoreLanes<kFull>(t.current + i, current);
  return current;
}

MENU9_WIDE __m128 StepTweensWide(CMenu9BaseNode& n, float dt) {
  static_assert(Menu9NodeTweens::kLanes == 12);
  Menu9NodeTweens& t = n.tweens;
  const __m256 step = _mm256_set1_ps(dt);
  const __m256 low = StepLanes<true>(t, 0, step);
  const __m256 high = StepLanes<false>(t, 8, step);
  return PutTweened(n, _mm256_castps256_ps128(low), _mm256_extractf128_ps(low, 1), _mm256_castps256_ps128(high));
}

[[gnu::target("avx2")]] void StepTweensAvx2(CMenu9BaseNode& n, float dt) { StepTweensWide(n, dt); }

// Which step the nodes take: decided on first use (a plain load on every later update rather than
// a guarded static), or pinned by the tests.
enum TweenWidth : int8_t { kWidthUnknown = 0, kWidthNarrow = 1, kWidthWide = 2 };
TweenWidth gTweenWidth = kWidthUnknown;
bool gNarrowTweens = false;  // pinned by tests

// A node's whole update by the width in use: a call through this pointer is all UpdateNode does.
void UpdateNodeWide(CMenu9BaseNode& n, float dt);
void UpdateNodeNarrow(CMenu9BaseNode& n, float dt);
void UpdateNodeFirst(CMenu9BaseNode& n, float dt);
void UpdateWalkWide(CMenu9BaseNode* node, int32_t depth, float dt);
void (*gUpdateNode)(CMenu9BaseNode&, float) = UpdateNodeFirst;

[[gnu::noinline]] TweenWidth ResolveTweenWidth() {
  __builtin_cpu_init();
  gTweenWidth = !gNarrowTweens && __builtin_cpu_supports("avx2") ? kWidthWide : kWidthNarrow;
  std::fill_n(gWide.one, 8, 1.0f);
  std::fill_n(gWide.two, 8, 2.0f);
  std::fill_n(gWide.three, 8, 3.0f);
  std::fill_n(gWide.half, 8, 0.5f);
  std::fill_n(gWide.exact, 8, 8388608.0f);  // from here on every float is a whole number
  std::fill_n(gWide.allOnes, 8, -1);
  std::fill_n(gWide.lastCurve, 8, 5);
  gUpdateNode = gTweenWidth == kWidthWide ? UpdateNodeWide : UpdateNodeNarrow;
  return gTweenWidth;
}
void UpdateNodeFirst(CMenu9BaseNode& n, float dt) {
  ResolveTweenWidth();
  gUpdateNode(n, dt);
}
inline bool WideTweens() {
  const TweenWidth w = gTweenWidth;
  return (w == kWidthUnknown ? ResolveTweenWidth() : w) == kWidthWide;
}
#else
void StepTweens(Menu9NodeTweens& t, float dt) {
  for (int32_t i = 0; i < Menu9NodeTweens::kChannels; ++i) {
    Menu9TweenChannel c = t.Get(i);
    StepChannel(&c, dt);
    t.Put(i, c);
  }
}
#endif

}  // namespace

Menu9NodeTweens::Menu9NodeTweens() {
  const Menu9TweenChannel idle{};
  for (int32_t i = 0; i < kLanes; ++i) Put(i, idle);
  // The scales and the colour rest at 1.
  for (int32_t i = 4; i < kChannels; ++i) from[i] = to[i] = current[i] = 1.0f;
}

Menu9TweenChannel Menu9NodeTweens::Get(int32_t i) const {
  Menu9TweenChannel c;
  c.curve = curve[i];
  c.pingPong = static_cast<uint8_t>(pingPong[i]);
  c.loop = static_cast<uint8_t>(loop[i]);
  c.from = from[i], c.to = to[i], c.current = current[i], c.phase = phase[i], c.speed = speed[i];
  return c;
}

void Menu9NodeTweens::Put(int32_t i, const Menu9TweenChannel& c) {
  curve[i] = c.curve;
  pingPong[i] = c.pingPong;
  loop[i] = c.loop;
  from[i] = c.from, to[i] = c.to, current[i] = c.current, phase[i] = c.phase, speed[i] = c.speed;
}

float Menu9Ease(float t, int32_t curve, bool pingPong) { return Ease(t, curve, pingPong); }

float Menu9TweenStep(Menu9TweenChannel* c, float dt) { return StepChannel(c, dt); }

bool Menu9AllowWideTweens(bool allow) {
#if defined(__SSE2__)
  gNarrowTweens = !allow;
  return ResolveTweenWidth() == kWidthWide;
#else
  (void)allow;
  return false;
#endif
}

void Menu9TweenSet(Menu9TweenChannel* c, float value, int32_t curve, bool pingPong, float duration) {
  if (IsKeep(value)) return;
  if (duration >= kMenu9JumpTime) {
    if (value != c->to) {
      c->from = c->current;
      c->to = value;
      c->phase = 0.0f;
    }
    c->curve = curve;
    c->pingPong = pingPong ? 1 : 0;
    c->loop = 0;
    c->speed = 1.0f / duration;
  } else {
    c->from = c->to = c->current = value;
    c->phase = 1.0f;
    c->curve = 1;
    c->pingPong = c->loop = 0;
    c->speed = -1.0f;
  }
}

// ---- Construction and destruction ----------------------------------------------------------

CMenu9BaseNode::CMenu9BaseNode() = default;

CMenu9BaseNode::~CMenu9BaseNode() {
  Menu9PopInputFocus(this);
  if (hasEffects) {
    EffectBridge::StopOwnerEffects(Menu9Effects(), -1, this, true);
    if (effectFollow) EffectBridge::DetachObject(Menu9Effects(), this);
    hasEffects = effectFollow = 0;
  }
  if (ringEntry) {
    ringEntry->node = nullptr;
    ringEntry->state = kMenu9EntryFree;
  }
  if (watcher) *watcher = nullptr;
  classId = -1;
  watcher = nullptr;
}

void CMenu9BaseNode::SetName(const char* text) {
  std::memset(name, 0, sizeof name);
  if (text) SafeCopyString(name, text, sizeof name);
}

// ---- Walks -------------------------------------------------------------------------------------

void CMenu9BaseNode::UpdateTree(float dt, int32_t depth) {
#if defined(__SSE2__)
  if (WideTweens()) {
    UpdateWalkWide(this, depth, dt);
    return;
  }
#endif
  auto update = [dt](CMenu9BaseNode* n, int32_t) { n->UpdateNode(dt); };
  ForWalk(this, depth, update);
}

void CMenu9BaseNode::NumberTree(int32_t* counter, int32_t depth) {
  int32_t local = 0;
  int32_t* c = counter ? counter : &local;
  auto number = [c](CMenu9BaseNode* n, int32_t) { n->treeOrder = (*c)++; };
  ForWalk(this, depth, number);
}

void CMenu9BaseNode::OpenTree(bool self, bool recurse, bool immediate, int32_t depth) {
  auto open = [immediate](CMenu9BaseNode* n, int32_t) {
    n->Open();
    if (immediate) n->UpdateNode(0.0f);
  };
  if (self) open(this, depth);
  if (recurse) ForBelowAndAfter(this, depth, open);
}

void CMenu9BaseNode::CloseTree(int32_t mode, bool self, bool immediate, int32_t depth) {
  auto close = [mode, immediate](CMenu9BaseNode* n, int32_t d) {
    n->closeMode = mode;
    n->Close(d, mode);
    if (immediate) n->UpdateNode(0.0f);
  };
  if (self) close(this, depth);
  ForBelowAndAfter(this, depth, close);
}

void CMenu9BaseNode::KillTree(bool self, int32_t depth) {
  auto kill = [](CMenu9BaseNode* n, int32_t) {
    n->closeMode = kMenu9CloseDelete;
    n->Kill();
  };
  if (self) kill(this, depth);
  ForBelowAndAfter(this, depth, kill);
}

// Matches of CloseAll and KillAll: non-idle, a class of their own, updated or not.
constexpr int32_t kLiveMatch = 4;

void CMenu9BaseNode::CloseAllOfClass(int32_t id, int32_t mode, bool self, bool immediate) {
  if (classId == id && id != 0 && !IsIdle()) CloseTree(mode, self, immediate, 0);
  // A closing node still matches, so the k-th match after k closings is the next one not closed.
  for (int32_t k = 0;; ++k) {
    CMenu9BaseNode* n = Menu9FindByClassId(firstChild, id, k, kLiveMatch, 1);
    if (!n) break;
    n->CloseTree(mode, self, immediate, 0);
  }
}

void CMenu9BaseNode::CloseAllNamed(const char* text, int32_t mode, bool self, bool immediate) {
  if (classId != 0 && !IsIdle() && SameName(name, text)) CloseTree(mode, self, immediate, 0);
  for (int32_t k = 0;; ++k) {
    CMenu9BaseNode* n = Menu9FindByName(firstChild, text, k, 1);
    if (!n) break;
    n->CloseTree(mode, self, immediate, 0);
  }
}

void CMenu9BaseNode::KillAllOfClass(int32_t id) {
  if (classId == id && id != 0 && !IsIdle()) KillTree(true, 0);
  // A killed node is idle and no longer matches.
  while (CMenu9BaseNode* n = Menu9FindByClassId(firstChild, id, 0, kLiveMatch, 1)) n->KillTree(true, 0);
}

void CMenu9BaseNode::KillAllNamed(const char* text) {
  if (classId != 0 && !IsIdle() && SameName(name, text)) KillTree(true, 0);
  while (CMenu9BaseNode* n = Menu9FindByName(firstChild, text, 0, 1)) n->KillTree(true, 0);
}

bool CMenu9BaseNode::IsTreeIdle(bool self, bool recurse, int32_t depth) {
  if (self && !IsIdle()) return false;
  if (!recurse) return true;
  return AllBelowAndAfter(this, depth, [](CMenu9BaseNode* n) { return n->IsIdle(); });
}

bool CMenu9BaseNode::IsTreeFinished(bool self, bool recurse, int32_t depth) {
  auto finished = [](CMenu9BaseNode* n) { return n->closeMode != kMenu9CloseNone && n->IsIdle(); };
  if (self && !finished(this)) return false;
  if (!recurse) return true;
  return AllBelowAndAfter(this, depth, finished);
}

void CMenu9BaseNode::SetTimer(float t) { slideTimer = t; }

// ---- Messages ----------------------------------------------------------------------------------

void CMenu9BaseNode::SendMessage(CMenu9BaseNode* target, int32_t code, const Menu9Payload* payload) {
  CMenu9BaseNode* to = target ? target : listener;
  if (!to) return;
  const Menu9Payload zero{};
  to->OnMessage(this, code, payload ? *payload : zero);
}

void CMenu9BaseNode::OnMessage(CMenu9BaseNode*, int32_t, const Menu9Payload&) {}

#define MENU9_BUTTON(slot, code)                                      \
  void CMenu9BaseNode::slot(const int32_t* values, int32_t count) {  \
    const Menu9Payload p = PayloadOf(values, count);                 \
    SendMessage(nullptr, code, &p);                                  \
  }
MENU9_BUTTON(OnDecide, kMenu9MsgDecide)
MENU9_BUTTON(OnCancel, kMenu9MsgCancel)
MENU9_BUTTON(OnButton6, 6)
MENU9_BUTTON(OnButton7, 7)
MENU9_BUTTON(OnButton8, 8)
MENU9_BUTTON(OnButton9, 9)
MENU9_BUTTON(OnButton10, 10)
MENU9_BUTTON(OnButton11, 11)
MENU9_BUTTON(OnButton12, kMenu9MsgUp)
MENU9_BUTTON(OnButton13, kMenu9MsgDown)
MENU9_BUTTON(OnButton14, kMenu9MsgLeft)
MENU9_BUTTON(OnButton15, kMenu9MsgRight)
#undef MENU9_BUTTON

// ---- The per-node step -------------------------------------------------------------------------

#if defined(__SSE2__)
namespace {
// The colour step from the node's multiply colour c. Four channels at a time; max(0, v) then
// min(1, v) is std::clamp's order of tests, so a NaN passes as it does there.
inline void ColourNode(CMenu9BaseNode& n, __m128 c) {
  __m128 add = _mm_loadu_ps(n.addColour);
  if (Follows(n.colourFollow, &n)) {
    c = _mm_mul_ps(c, _mm_loadu_ps(n.parent->finalColour));
    add = _mm_add_ps(add, _mm_loadu_ps(n.parent->finalAdd));
  }
  c = _mm_mul_ps(c, _mm_setr_ps(1.0f, 1.0f, 1.0f, n.slideAlpha));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  _mm_storeu_ps(n.finalColour, _mm_min_ps(one, _mm_max_ps(zero, c)));
  // The added colour has no alpha.
  const __m128 rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  _mm_storeu_ps(n.finalAdd, _mm_and_ps(rgb, _mm_min_ps(one, _mm_max_ps(zero, add))));
}
}  // namespace
#endif

void CMenu9BaseNode::UpdateColour() {
#if defined(__SSE2__)
  ColourNode(*this, _mm_loadu_ps(colour));
#else
  const bool follows = Follows(colourFollow, this);
  float r = colour[0], g = colour[1], b = colour[2], a = colour[3];
  float ar = addColour[0], ag = addColour[1], ab = addColour[2];
  if (follows) {
    const float* pc = parent->finalColour;
    const float* pa = parent->finalAdd;
    r *= pc[0], g *= pc[1], b *= pc[2], a *= pc[3];
    ar += pa[0], ag += pa[1], ab += pa[2];
  }
  a *= slideAlpha;
  finalColour[0] = std::clamp(r, 0.0f, 1.0f);
  finalColour[1] = std::clamp(g, 0.0f, 1.0f);
  finalColour[2] = std::clamp(b, 0.0f, 1.0f);
  finalColour[3] = std::clamp(a, 0.0f, 1.0f);
  finalAdd[0] = std::clamp(ar, 0.0f, 1.0f);
  finalAdd[1] = std::clamp(ag, 0.0f, 1.0f);
  finalAdd[2] = std::clamp(ab, 0.0f, 1.0f);
  finalAdd[3] = 0.0f;
#endif
}


void CMenu9BaseNode::OnUpdate(float) {}
void CMenu9BaseNode::OnDraw(float) {}
void CMenu9BaseNode::ReservedHook() {}

bool CMenu9BaseNode::Open() {
  if (state != kMenu9Idle) return false;
  state = kMenu9Opening;
  SetTimer(0.0f);
  return true;
}

bool CMenu9BaseNode::Close(int32_t, int32_t) {
  if (state == kMenu9Idle || state == kMenu9Closing) return false;
  state = kMenu9Closing;
  SetTimer(0.0f);
  return true;
}

void CMenu9BaseNode::Kill() {
  state = kMenu9Idle;
  ReleaseEffects();
}

bool CMenu9BaseNode::IsIdle() { return state == kMenu9Idle; }

void CMenu9BaseNode::TweenStep(float dt) {
#if defined(__SSE2__)
  if (WideTweens()) StepTweensAvx2(*this, dt);
  else StepTweens(*this, dt);
#else
  StepTweens(tweens, dt);
  const float* v = tweens.current;
  x = v[0], y = v[1], width = v[2], height = v[3], scaleX = v[4], scaleY = v[5];
  std::memcpy(colour, v + 6, sizeof colour);
#endif
}

namespace {

// The safe-area margins stand in for a parent's edges; modes 10-13 do so without the notice.
[[gnu::noinline]] float Margin(float p, float size, int32_t mode, float origin, float extent, bool realParent,
                               bool leading, float fixed) {
  if (realParent) return leading ? origin + p : origin + extent - size + p;
  if (mode <= 9 && !GetSystemServiceCore()) ErrorLog("SystemServiceCore is unavailable!!\n");
  return leading ? fixed + p : fixed - size + p;
}

// Inlined into the layout of every node on every update.
[[gnu::always_inline]] inline float Anchor(float p, float size, int32_t mode, float origin, float extent,
                                           bool realParent) {
  // Most nodes hang at their parent's origin: that case ahead of the table jump. The margin
  // calls take their arguments directly (a closure over them would be built on the stack on
  // every call, the common case included).
  if (__builtin_expect(mode == 0, 1)) return origin + p;
  switch (mode) {
    case 0: return origin + p;
    case 1: return origin + extent - size + p;
    case 2: return origin + std::floor((extent - size) / 2.0f) + p;
    case 3: return origin + (extent - size) / 2.0f + p;
    case 4: return std::floor((1920.0f - size) / 2.0f) + p;
    case 5: return std::floor((1080.0f - size) / 2.0f) + p;
    case 6: case 10: return Margin(p, size, mode, origin, extent, realParent, true, 96.0f);
    case 7: case 11: return Margin(p, size, mode, origin, extent, realParent, true, 54.0f);
    case 8: case 12: return Margin(p, size, mode, origin, extent, realParent, false, 1824.0f);
    case 9: case 13: return Margin(p, size, mode, origin, extent, realParent, false, 1026.0f);
    default: return p;
  }
}

}  // namespace

float Menu9Anchor(float p, float size, int32_t mode, float origin, float extent, bool realParent) {
  return Anchor(p, size, mode, origin, extent, realParent);
}

namespace {

#if defined(__SSE2__)
// Two floats declared side by side (an axis pair: x and y, width and height, ...) as the low
// lanes of a register, and back.
inline __m128 LoadPair(const float* first) {
  double bits;
  std::memcpy(&bits, first, sizeof bits);
  return _mm_castpd_ps(_mm_set_sd(bits));
}
inline void StorePair(float* first, __m128 v) {
  const double bits = _mm_cvtsd_f64(_mm_castps_pd(v));
  std::memcpy(first, &bits, sizeof bits);
}

// The layout with both axes side by side: the same operations in the same order per axis as
// one axis at a time, so each value comes out to the bit.
[[gnu::always_inline]] inline void LayoutNode(CMenu9BaseNode& n) {
  const CMenu9BaseNode* parent = n.parent;
  if (Follows(n.positionFollow, &n)) {
    StorePair(&n.parentOriginX, LoadPair(&parent->absX));
    StorePair(&n.parentWidth, LoadPair(&parent->finalWidth));
    __m128 sum = _mm_setzero_ps();  // in a register: the node is no ancestor of itself
    for (const CMenu9BaseNode* a = parent; a; a = a->parent) sum = _mm_add_ps(sum, LoadPair(&a->slideX));
    StorePair(&n.ancestorSlideX, sum);
  }
  if (Follows(n.scaleFollow, &n)) StorePair(&n.parentScaleX, LoadPair(&parent->finalScaleX));
  const __m128 finalScale =
      _mm_mul_ps(_mm_mul_ps(LoadPair(&n.slideScaleX), LoadPair(&n.scaleX)), LoadPair(&n.parentScaleX));
  StorePair(&n.finalScaleX, finalScale);
  const __m128 finalSize = _mm_mul_ps(finalScale, LoadPair(&n.width));
  StorePair(&n.finalWidth, finalSize);
  __m128 origin = LoadPair(&n.parentOriginX);
  if (n.ignoreAncestorSlide == 1) origin = _mm_sub_ps(origin, LoadPair(&n.ancestorSlideX));
  const __m128 p = _mm_add_ps(LoadPair(&n.x), LoadPair(&n.slideX));
  // Most nodes hang at their parent's origin on both axes.
  if (__builtin_expect((n.anchorX | n.anchorY) == 0, 1)) {
    StorePair(&n.absX, _mm_add_ps(origin, p));
    return;
  }
  const bool real = parent && parent->classId != 0;
  n.absX = Anchor(_mm_cvtss_f32(p), n.finalWidth, n.anchorX, _mm_cvtss_f32(origin), n.parentWidth, real);
  n.absY = Anchor(_mm_cvtss_f32(_mm_shuffle_ps(p, p, 1)), n.finalHeight, n.anchorY,
                  _mm_cvtss_f32(_mm_shuffle_ps(origin, origin, 1)), n.parentHeight, real);
}
#else
[[gnu::always_inline]] inline void LayoutNode(CMenu9BaseNode& n) {
  if (Follows(n.positionFollow, &n)) {
    n.parentOriginX = n.parent->absX;
    n.parentOriginY = n.parent->absY;
    n.parentWidth = n.parent->finalWidth;
    n.parentHeight = n.parent->finalHeight;
    float sumX = 0.0f, sumY = 0.0f;  // in registers: the node is no ancestor of itself
    for (const CMenu9BaseNode* a = n.parent; a; a = a->parent) {
      sumX += a->slideX;
      sumY += a->slideY;
    }
    n.ancestorSlideX = sumX;
    n.ancestorSlideY = sumY;
  }
  if (Follows(n.scaleFollow, &n)) {
    n.parentScaleX = n.parent->finalScaleX;
    n.parentScaleY = n.parent->finalScaleY;
  }
  n.finalScaleX = n.slideScaleX * n.scaleX * n.parentScaleX;
  n.finalScaleY = n.slideScaleY * n.scaleY * n.parentScaleY;
  n.finalWidth = n.finalScaleX * n.width;
  n.finalHeight = n.finalScaleY * n.height;
  float originX = n.parentOriginX, originY = n.parentOriginY;
  if (n.ignoreAncestorSlide == 1) {
    originX -= n.ancestorSlideX;
    originY -= n.ancestorSlideY;
  }
  const bool real = n.parent && n.parent->classId != 0;
  n.absX = Anchor(n.x + n.slideX, n.finalWidth, n.anchorX, originX, n.parentWidth, real);
  n.absY = Anchor(n.y + n.slideY, n.finalHeight, n.anchorY, originY, n.parentHeight, real);
}
#endif

[[gnu::always_inline]] inline void SlideNode(CMenu9BaseNode& n, float dt) {
  n.slideTimer = std::min(n.slideTimer + dt, n.slideDelay + n.slideDuration);
  float d = 0.0f;
  // An open node rests, the common case: tested ahead of the others.
  bool animate = n.state != kMenu9Open;
  if (animate) {
    switch (n.state) {
      case kMenu9Opening:
        if (n.slideDuration < kMenu9JumpTime) animate = false;
        else d = (n.slideTimer - n.slideDelay) / n.slideDuration;
        break;
      case kMenu9Closing:
        d = n.slideDuration < kMenu9JumpTime ? 0.0f : 1.0f - (n.slideTimer - n.slideDelay) / n.slideDuration;
        break;
      case kMenu9Idle:
        d = 0.0f;
        break;
      default:
        animate = false;
        break;
    }
  }
  if (!animate || d >= 1.0f) {
    n.slideX = n.slideY = 0.0f;
    n.slideScaleX = n.slideScaleY = 1.0f;
    n.slideAlpha = 1.0f;
    return;
  }
  const float e = std::max(d, 0.0f);
  const float h = e > 0.0f ? 2.0f * Smooth((e + 1.0f) / 2.0f) - 1.0f : 0.0f;
  const float w = n.finalWidth > 0.0f && n.finalWidth < 480.0f ? n.finalWidth : 480.0f;
  const float hh = n.finalHeight > 0.0f && n.finalHeight < 270.0f ? n.finalHeight : 270.0f;
  switch (n.slideKind) {
    case 0: n.slideX = n.slideY = 0.0f; break;
    case 1: n.slideX = (1.0f - h) * w, n.slideY = 0.0f; break;
    case 2: n.slideX = (h - 1.0f) * w, n.slideY = 0.0f; break;
    case 3: n.slideX = 0.0f, n.slideY = (h - 1.0f) * hh; break;
    case 4: n.slideX = 0.0f, n.slideY = (1.0f - h) * hh; break;
    default: break;
  }
  const float z = e > 0.0f ? (Smooth((e + 1.0f) / 2.0f) - 0.5f) * 0.5f : 0.0f;
  switch (n.zoomKind) {
    case 0: n.slideScaleX = n.slideScaleY = 1.0f; break;
    case 1: n.slideScaleX = 1.25f - z, n.slideScaleY = 1.0f; break;
    case 2: n.slideScaleX = 0.75f + z, n.slideScaleY = 1.0f; break;
    default: break;
  }
  if (n.slideStrength != 1.0f) {
    n.slideX *= n.slideStrength;
    n.slideY *= n.slideStrength;
    if (n.slideScaleX != 1.0f) n.slideScaleX = 1.0f - (1.0f - n.slideScaleX) * n.slideStrength;
    if (n.slideScaleY != 1.0f) n.slideScaleY = 1.0f - (1.0f - n.slideScaleY) * n.slideStrength;
  }
  if (n.fadeMode == 0) n.slideAlpha = 1.0f;
  else if (n.fadeMode == 1) n.slideAlpha = e;
}

// Everything of a node's update after its tween step; colour runs the colour step.
template <typename Colour>
[[gnu::always_inline]] inline void UpdateAfterStep(CMenu9BaseNode& n, float dt, Colour&& colour) {
  if (n.firstUpdate) LayoutNode(n);
  SlideNode(n, dt);
  LayoutNode(n);
  colour();
  n.OnUpdate(dt);
  if (n.state == kMenu9Opening || n.state == kMenu9Closing) {
    if (n.slideTimer >= n.slideDelay + n.slideDuration) n.state = n.state == kMenu9Opening ? kMenu9Open : kMenu9Idle;
  }
  n.firstUpdate = 0;
  n.signalBits = 0;
}

#if defined(__SSE2__)
// The whole update in one body compiled for AVX2, so the step's results stay in registers for
// the layout that follows.
[[gnu::target("avx2")]] void UpdateNodeWide(CMenu9BaseNode& n, float dt) {
  const __m128 colour = StepTweensWide(n, dt);
  UpdateAfterStep(n, dt, [&n, colour] { ColourNode(n, colour); });
}

// UpdateTree's walk with the wide update in its body: UpdateNode has no overrides, so the walk
// needs no call per node (a call per sibling chain instead).
[[gnu::target("avx2")]] void UpdateWalkWide(CMenu9BaseNode* node, int32_t depth, float dt) {
  for (CMenu9BaseNode* n = node; n; n = depth > 0 ? n->next : nullptr) {
    const __m128 colour = StepTweensWide(*n, dt);
    UpdateAfterStep(*n, dt, [n, colour] { ColourNode(*n, colour); });
    if (n->firstChild) UpdateWalkWide(n->firstChild, depth + 1, dt);
  }
}
#undef MENU9_WIDE
#endif

}  // namespace

void CMenu9BaseNode::Layout() { LayoutNode(*this); }

void CMenu9BaseNode::Slide(float dt) { SlideNode(*this, dt); }

namespace {
[[gnu::noinline]] void UpdateNodeNarrow(CMenu9BaseNode& n, float dt) {
  n.TweenStep(dt);
  UpdateAfterStep(n, dt, [&n] { n.UpdateColour(); });
}
}  // namespace

void CMenu9BaseNode::UpdateNode(float dt) {
#if defined(__SSE2__)
  gUpdateNode(*this, dt);
#else
  UpdateNodeNarrow(*this, dt);
#endif
}


void CMenu9BaseNode::StopEffects() {
  if (hasEffects) EffectBridge::StopOwnerEffects(Menu9Effects(), -1, this, false);
}

void CMenu9BaseNode::ReleaseEffects() {
  if (!hasEffects) return;
  EffectBridge::StopOwnerEffects(Menu9Effects(), -1, this, true);
  if (effectFollow) {
    EffectBridge::DetachObject(Menu9Effects(), this);
    effectFollow = 0;
  }
  hasEffects = 0;
}

// ---- Drawing -----------------------------------------------------------------------------------

void Menu9SetMenuStates() {
  const Menu9Canvas& r = GetMenu9Area().draw.canvas;
  auto set = [&r](int32_t id, int32_t a, int32_t b) {
    if (r.setState) r.setState(id, a, b);
  };
  set(kStateBlend, 0, 0);
  set(kStateDepthBuffer, 0, 0);
  set(kStateDepthTest, 0, 0);
  set(kStateDepthWrite, 0, 0);
  set(kStateAlphaTest, 1, 8);
  set(kStateCull, 0, 0);
  set(kStateAddressing, 2, 2);
  set(kStateFilter, 1, 0);
}

namespace {

// A sort key of a drawable: priority, then tree order, each biased so that unsigned order is
// signed order. Equal keys keep the walk order.
inline uint64_t DrawKey(const CMenu9BaseNode* n) {
  return static_cast<uint64_t>(static_cast<uint32_t>(n->priority) ^ 0x80000000u) << 32 |
         (static_cast<uint32_t>(n->treeOrder) ^ 0x80000000u);
}

// The kept order of a root, or the slot it takes over.
Menu9DrawOrder& KeptDrawOrder(const CMenu9BaseNode* root) {
  Menu9DrawOrders& orders = GetMenu9Area().drawOrders;
  for (Menu9DrawOrder& kept : orders.kept)
    if (kept.root == root) return kept;
  Menu9DrawOrder& slot = orders.kept[orders.next];
  orders.next = (orders.next + 1) % Menu9DrawOrders::kKept;
  slot.root = root;
  slot.count = 0;
  return slot;
}

// Sorts the walk positions 0..count-1 into draw order.
void SortDrawOrder(const uint64_t* keys, int32_t count, bool inTreeOrder, uint8_t* out) {
  uint8_t spare[kMenu9DrawLimit];
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i);
  if (!inTreeOrder) {
    std::sort(out, out + count, [keys](uint8_t a, uint8_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    return;
  }
  // In tree order already, a stable sort by priority alone gives the full order, by counting the
  // priority bytes that differ (most screens use a handful of small priorities: one pass).
  auto key = [keys](uint8_t i) { return static_cast<uint32_t>(keys[i] >> 32); };
  uint32_t same = ~0u;
  const uint32_t first = key(0);
  for (int32_t i = 1; i < count; ++i) same &= ~(key(static_cast<uint8_t>(i)) ^ first);
  uint8_t* from = out;
  uint8_t* to = spare;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    if (((~same) >> shift & 0xFFu) == 0) continue;  // every key has this byte
    int32_t start[256] = {};
    uint32_t top = 0;  // the highest byte seen: the sums stop there
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t b = key(from[i]) >> shift & 0xFFu;
      ++start[b];
      top = std::max(top, b);
    }
    for (uint32_t b = 0, sum = 0; b <= top; ++b) {
      const int32_t n = start[b];
      start[b] = static_cast<int32_t>(sum);
      sum += static_cast<uint32_t>(n);
    }
    for (int32_t i = 0; i < count; ++i) to[start[key(from[i]) >> shift & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  if (from != out) std::copy(from, from + count, out);
}

// The drawables of a walk in walk order, at most kMenu9DrawLimit, with their sort keys; with
// kRenumber every node of the walk is numbered on the way. The counts are passed along (in
// registers) rather than kept in memory that every visit would load and store.
struct DrawTally {
  int32_t count = 0;
  int32_t number = 0;
};
template <bool kRenumber>
DrawTally CollectDrawables(CMenu9BaseNode* node, bool chain, CMenu9BaseNode** found, uint64_t* keys, DrawTally t) {
  for (CMenu9BaseNode* n = node; n; n = chain ? n->next : nullptr) {
    if constexpr (kRenumber) n->treeOrder = t.number++;
    if (t.count < kMenu9DrawLimit && n->Drawable()) {
      found[t.count] = n;
      keys[t.count] = DrawKey(n);
      ++t.count;
    }
    if (n->firstChild) t = CollectDrawables<kRenumber>(n->firstChild, true, found, keys, t);
  }
  return t;
}

}  // namespace

void CMenu9BaseNode::DrawTree(float factor, bool renumber) {
  static_assert(kMenu9DrawLimit <= 256, "walk positions are bytes");
  CMenu9BaseNode* found[kMenu9DrawLimit];
  uint64_t keys[kMenu9DrawLimit];
  // The collecting walk is NumberTree's walk, so it numbers the tree on the way.
  const DrawTally tally = renumber ? CollectDrawables<true>(this, false, found, keys, {})
                                   : CollectDrawables<false>(this, false, found, keys, {});
  const int32_t count = tally.count;
  if (count == 0) return;
  const Menu9Canvas& r = GetMenu9Area().draw.canvas;
  // The menus draw with their own states and hand the frame's back untouched.
  static constexpr int32_t kSaved[] = {kStateBlend, kStateAddressing, kStateAlphaTest, kStateFilter,
                                       kStateDepthWrite, kStateCull, kStateDepthBuffer, kStateDepthTest};
  int32_t saved[8][2] = {};
  for (int32_t i = 0; i < 8; ++i)
    if (r.getState) r.getState(kSaved[i], &saved[i][0], &saved[i][1]);
  Menu9SetMenuStates();
  // A screen's order seldom changes from frame to frame: last frame's order of this root is used
  // when this frame's keys still rise along it (the keys are distinct with the walk position, so
  // an order that passes is the sorted one); otherwise the nodes are sorted and the order kept.
  // The draw order is copied out: a draw hook may draw another tree, which may take over the slot.
  Menu9DrawOrder& kept = KeptDrawOrder(this);
  bool valid = kept.count == count;
  if (valid) {
    uint32_t prev = kept.order[0];
    uint64_t prevKey = keys[prev];
    for (int32_t i = 1; i < count; ++i) {
      const uint32_t at = kept.order[i];
      const uint64_t key = keys[at];
      if (__builtin_expect(key <= prevKey, 0) && (key < prevKey || at < prev)) {
        valid = false;
        break;
      }
      prev = at;
      prevKey = key;
    }
  }
  if (!valid) {
    // Numbered in this walk's order (as every renumbered tree is), the list is in tree order.
    bool inTreeOrder = true;
    if (!renumber)
      for (int32_t i = 1; i < count && inTreeOrder; ++i)
        inTreeOrder = static_cast<uint32_t>(keys[i - 1]) < static_cast<uint32_t>(keys[i]);
    SortDrawOrder(keys, count, inTreeOrder, kept.order);
    kept.count = count;
  }
  uint8_t order[kMenu9DrawLimit];
  std::memcpy(order, kept.order, static_cast<size_t>(count));
  auto set = [&r](int32_t id, int32_t a, int32_t b) {
    if (r.setState) r.setState(id, a, b);
  };
  for (int32_t i = 0; i < count; ++i) {
    CMenu9BaseNode* n = found[order[i]];
    if (n->flags & kMenu9FlagAltBlend) {
      set(kStateAlphaTest, 1, 1);
      n->OnDraw(factor);
      set(kStateAlphaTest, 1, 8);
    } else {
      n->OnDraw(factor);
    }
  }
  for (int32_t i = 0; i < 8; ++i) set(kSaved[i], saved[i][0], saved[i][1]);
}

// ---- Setters -----------------------------------------------------------------------------------

void CMenu9BaseNode::SetChannel(int32_t i, float value, int32_t curve, bool pingPong, float duration) {
  Menu9TweenChannel c = tweens.Get(i);
  Menu9TweenSet(&c, value, curve, pingPong, duration);
  tweens.Put(i, c);
}

void CMenu9BaseNode::SetPos(float px, float py, bool applyNow, int32_t curve, bool, float duration) {
  SetChannel(0, px, curve, false, duration);
  SetChannel(1, py, curve, false, duration);
  if (applyNow) {
    TweenStep(0.0f);
    Layout();
  }
}

void CMenu9BaseNode::SetSize(float w, float h, bool applyNow, int32_t curve, bool, float duration) {
  if (w == kMenu9DefaultSize) w = 1728.0f;
  else if (w == kMenu9ParentSize) w = parent ? parent->finalWidth : 0.0f;
  if (h == kMenu9DefaultSize) h = 972.0f;
  else if (h == kMenu9ParentSize) h = parent ? parent->finalHeight : 0.0f;
  SetChannel(2, w, curve, false, duration);
  SetChannel(3, h, curve, false, duration);
  if (applyNow) {
    TweenStep(0.0f);
    Layout();
  }
}

void CMenu9BaseNode::SetScale(float sx, float sy, bool applyNow, int32_t curve, bool pingPong, float duration) {
  SetChannel(4, sx, curve, pingPong, duration);
  SetChannel(5, sy, curve, pingPong, duration);
  if (applyNow) {
    TweenStep(0.0f);
    Layout();
  }
}

void CMenu9BaseNode::SetColor(const float rgba[4], bool, int32_t curve, bool, float duration) {
  if (!rgba) return;
  for (int32_t i = 0; i < 4; ++i) SetChannel(6 + i, rgba[i], curve, false, duration);
}

void CMenu9BaseNode::SetScreenPos(float px, float py, bool excludeAncestorSlide) {
  SetPos(px, py, false, 1, false, 0.0f);
  TweenStep(0.0f);
  Layout();
  float ex = 0.0f, ey = 0.0f;
  if (!IsKeep(px)) ex = absX - px - (excludeAncestorSlide ? ancestorSlideX : 0.0f);
  if (!IsKeep(py)) ey = absY - py - (excludeAncestorSlide ? ancestorSlideY : 0.0f);
  if (std::fabs(ex) < kMenu9JumpTime && std::fabs(ey) < kMenu9JumpTime) return;
  SetPos(IsKeep(px) ? px : px - ex, IsKeep(py) ? py : py - ey, false, 1, false, 0.0f);
  TweenStep(0.0f);
  Layout();
}

void CMenu9BaseNode::CopyLayout(const CMenu9BaseNode* other) {
  if (!other) return;
  JumpSize(other->finalWidth, other->finalHeight);
  std::memcpy(margins, other->margins, sizeof margins);
}

void CMenu9BaseNode::CopyLocalLayout(const CMenu9BaseNode* other) {
  if (!other) return;
  JumpSize(other->width, other->height);
  JumpPos(0.0f, 0.0f);
  SetScale(1.0f, 1.0f, true, 1, false, 0.0f);
  std::memcpy(margins, other->margins, sizeof margins);
}

void CMenu9BaseNode::SubtreeBounds(Menu9Rect* out, int32_t depth) {
  if (!out) return;
  constexpr float kUnset = -9999999.0f;
  if (depth == 0) {
    *out = {kUnset, kUnset, kUnset, kUnset};
    UpdateTree(0.0f, 0);
  }
  auto grow = [out](CMenu9BaseNode* n, int32_t) {
    const float right = n->absX + n->finalWidth, bottom = n->absY + n->finalHeight;
    out->left = out->left == kUnset ? n->absX : std::min(out->left, n->absX);
    out->top = out->top == kUnset ? n->absY : std::min(out->top, n->absY);
    out->right = out->right == kUnset ? right : std::max(out->right, right);
    out->bottom = out->bottom == kUnset ? bottom : std::max(out->bottom, bottom);
  };
  if (firstChild) ForWalk(firstChild, depth + 1, grow);
  if (depth == 0 && (out->left == kUnset || out->top == kUnset || out->right == kUnset || out->bottom == kUnset))
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
}

// ---- Tree operations ---------------------------------------------------------------------------

void Menu9SetDrawPriority(CMenu9BaseNode* node, int32_t priority, bool recurse, int32_t depth) {
  if (!node) return;
  if (!recurse) {
    node->priority = priority;
    return;
  }
  auto set = [priority](CMenu9BaseNode* n, int32_t) { n->priority = priority; };
  ForWalk(node, depth, set);
}

void Menu9SetSlideDuration(CMenu9BaseNode* node, float duration, bool recurse, int32_t depth) {
  if (!node) return;
  if (!recurse) {
    node->slideDuration = duration;
    return;
  }
  auto set = [duration](CMenu9BaseNode* n, int32_t) { n->slideDuration = duration; };
  ForWalk(node, depth, set);
}

CMenu9BaseNode* Menu9FindByClassId(CMenu9BaseNode* start, int32_t classId, int32_t n, int32_t flags, int32_t depth) {
  return FindInWalk(start, n, depth, [classId, flags](CMenu9BaseNode* node) {
    return node->classId == classId && ((flags & 1) || !node->IsIdle()) && ((flags & 2) || node->classId != 0) &&
           ((flags & 4) || !node->firstUpdate);
  });
}

CMenu9BaseNode* Menu9FindByName(CMenu9BaseNode* start, const char* name, int32_t n, int32_t depth) {
  return FindInWalk(start, n, depth, [name](CMenu9BaseNode* node) {
    return !node->IsIdle() && node->classId != 0 && SameName(node->name, name);
  });
}

CMenu9BaseNode* Menu9FindByScreenType(CMenu9BaseNode* start, int32_t type, int32_t n, int32_t depth) {
  return FindInWalk(start, n, depth, [type](CMenu9BaseNode* node) { return node->screenType == type; });
}

void Menu9AppendChild(CMenu9BaseNode* parent, CMenu9BaseNode* chain) {
  if (!parent || !chain) return;
  CMenu9BaseNode* first = chain;
  while (first->prev) first = first->prev;
  // The chain is the old parent's whole child list: it leaves that parent empty rather than
  // pointing into another's children (whose sweep would then free them twice). A chain that
  // already is the parent's children stays as it is.
  if (CMenu9BaseNode* old = first->parent) {
    if (old == parent) return;
    if (old->firstChild == first) old->firstChild = nullptr;
  }
  CMenu9BaseNode* last = parent->firstChild;
  while (last && last->next) last = last->next;
  if (last) last->next = first;
  else parent->firstChild = first;
  first->prev = last;
  for (CMenu9BaseNode* n = first; n; n = n->next) n->parent = parent;
}

void Menu9Unlink(CMenu9BaseNode* node) {
  if (!node) return;
  if (node->parent && node->parent->firstChild == node) node->parent->firstChild = node->next;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  node->parent = node->next = node->prev = nullptr;
}

bool Menu9IsInSubtree(const CMenu9BaseNode* root, const CMenu9BaseNode* n, int32_t depth) {
  if (!root || !n) return false;
  return !AllOfWalk(const_cast<CMenu9BaseNode*>(root), depth, [n](CMenu9BaseNode* node) { return node != n; });
}

CMenu9BaseNode* Menu9FindParkedAncestor(CMenu9BaseNode* start, bool includeStart) {
  CMenu9BaseNode* n = start ? (includeStart ? start : start->parent) : nullptr;
  for (; n; n = n->parent)
    if (n->closeMode == kMenu9ClosePark) return n;
  return nullptr;
}
