// The reference device's software rasteriser for the fixed 2D programs: screen-space
// triangles with vertex colour, an optional texture (point or linear, any address mode),
// the blend state of target 0, the viewport and, when the rasterizer asks for it, the scissor.
// The sampler, address modes and blend are chosen once per draw; spans are worked a chunk at a
// time (written four pixels at a time where SSE2 is there), with the same float arithmetic per
// pixel as one pixel at a time, so pictures do not depend on the path a span takes. Large
// triangles are split into bands of rows drawn on the device's threads; every row is set up from
// the triangle alone, so the bands draw what one pass over the rows draws.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_blend_lanes.h"
#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hal::gpu::detail {
namespace {

using headless::kPath2DCount;
using headless::Path2D;

struct Color {
  float r, g, b, a;
};

struct Vertex {
  float x, y;       // pixels
  float u, v;
  Color c;
};

// Pixel layouts the rasteriser reads and writes: byte order of red, green, blue, alpha.
struct Layout {
  int r, g, b, a;   // a < 0: no alpha (reads as 1)
  int bytes;
};

bool LayoutOf(Format format, Layout* out) {
  switch (format) {
    case Format::kR8G8B8A8Unorm: *out = {0, 1, 2, 3, 4}; return true;
    case Format::kB8G8R8A8Unorm: *out = {2, 1, 0, 3, 4}; return true;
    case Format::kB8G8R8X8Unorm: *out = {2, 1, 0, -1, 4}; return true;
    case Format::kR8Unorm: *out = {0, -1, -1, -1, 1}; return true;
    default: return false;
  }
}

// Four channels r, g, b, a; each lane takes the same IEEE operation a lone float would, so the
// vector forms below give exactly the values of the per-channel arithmetic.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint8_t U4 __attribute__((vector_size(4)));

// The per-pixel helpers below are small; the span loops need them inlined to be worth choosing per draw.
#define VM_INLINE [[gnu::always_inline]] inline

constexpr float kByte = 1.0f / 255.0f;

VM_INLINE F4 Splat(float f) { return F4{f, f, f, f}; }

// A 4-byte pixel's bytes times 1/255 in memory order.
VM_INLINE F4 UnpackWord(const uint8_t* p) {
#if defined(__SSE2__)
  int32_t w;
  std::memcpy(&w, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), zero), zero);
  return static_cast<F4>(_mm_cvtepi32_ps(lanes)) * kByte;
#else
  U4 bytes;
  std::memcpy(&bytes, p, 4);
  return __builtin_convertvector(bytes, F4) * kByte;
#endif
}

// Pixel bytes as channel values, each byte times 1/255; missing channels read 0, a missing alpha 1.
VM_INLINE F4 Unpack(const uint8_t* p, const Layout& l) {
  if (l.bytes == 4) {
    // The 4-byte layouts are RGBA, BGRA and BGRX: convert the word whole, then put red first.
    F4 m = UnpackWord(p);
    if (l.r == 2) m = F4{m[2], m[1], m[0], m[3]};
    if (l.a < 0) m[3] = 1.0f;
    return m;
  }
  return F4{p[l.r] * kByte, l.g >= 0 ? p[l.g] * kByte : 0.0f, l.b >= 0 ? p[l.b] * kByte : 0.0f,
            l.a >= 0 ? p[l.a] * kByte : 1.0f};
}

// floor(f) as an int. Texture coordinates come from vertex data, so NaN and huge values are
// possible: they are held to +-2^30, where the conversion is defined and the neighbour and
// mirror arithmetic of the address modes cannot overflow.
VM_INLINE int FloorInt(float f) {
  constexpr float kLimit = 1073741824.0f;
  if (!(f > -kLimit && f < kLimit)) [[unlikely]]
    return f < 0 ? -(1 << 30) : (1 << 30);
  const int i = static_cast<int>(f);
  return i - static_cast<int>(static_cast<float>(i) > f);
}

VM_INLINE F4 Clamp01(F4 v) {
#if defined(__SSE2__)
  // min(a, b) is a < b ? a : b and max(a, b) is a > b ? a : b, lane by lane, NaN included: the
  // selects below, in two instructions.
  return static_cast<F4>(_mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), static_cast<__m128>(v))));
#else
  const F4 zero = Splat(0.0f), one = Splat(1.0f);
  return v < zero ? zero : (one < v ? one : v);
#endif
}

// Rounded bytes of channel values, as a clamped float times 255 plus a half, truncated.
VM_INLINE I4 ToBytes(F4 f) { return __builtin_convertvector(Clamp01(f) * 255.0f + 0.5f, I4); }

struct TextureView {
  const Subresource* level = nullptr;
  Layout layout{};
  SamplerDesc sampler;
  bool usable = false;
};

// Every mode leaves a coordinate inside the texture as it is; only the others take the switch.
template <AddressMode kMode>
VM_INLINE int Address(int i, int size, bool* border) {
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) return i;
  switch (kMode) {
    case AddressMode::kWrap: {
      const int m = i % size;
      return m < 0 ? m + size : m;
    }
    case AddressMode::kMirror: {
      int m = i % (2 * size);
      if (m < 0) m += 2 * size;
      return m < size ? m : 2 * size - 1 - m;
    }
    case AddressMode::kMirrorOnce: {
      const int m = i < 0 ? -(i + 1) : i;
      return std::min(m, size - 1);
    }
    case AddressMode::kBorder:
      *border = true;
      return std::clamp(i, 0, size - 1);
    default:
      return std::clamp(i, 0, size - 1);
  }
}

// The texel's bytes, or null for the border colour.
template <AddressMode kU, AddressMode kV>
VM_INLINE const uint8_t* TexelBytes(const TextureView& t, int x, int y) {
  bool border = false;
  x = Address<kU>(x, static_cast<int>(t.level->width), &border);
  y = Address<kV>(y, static_cast<int>(t.level->height), &border);
  if (border) return nullptr;
  return t.level->bytes + static_cast<size_t>(y) * t.level->rowPitch + static_cast<size_t>(x) * t.layout.bytes;
}

template <AddressMode kU, AddressMode kV>
VM_INLINE F4 Texel(const TextureView& t, int x, int y) {
  const uint8_t* p = TexelBytes<kU, kV>(t, x, y);
  if (!p) {
    const float* b = t.sampler.borderColor;
    return F4{b[0], b[1], b[2], b[3]};
  }
  return Unpack(p, t.layout);
}

// The texel a point sample at (u, v) takes.
template <AddressMode kU, AddressMode kV>
VM_INLINE const uint8_t* PointTexel(const TextureView& t, float u, float v) {
  const float fu = u * static_cast<float>(t.level->width);
  const float fv = v * static_cast<float>(t.level->height);
  return TexelBytes<kU, kV>(t, FloorInt(fu), FloorInt(fv));
}

constexpr int kChunk = 64;  // pixels of a span worked at a time

constexpr int kRow = 2 * kChunk + 2;  // texels of a texel row one linear chunk reads, at most

// Texels x0 to x0 + count - 1 of texel row y, as Texel gives them.
template <AddressMode kU, AddressMode kV>
void TexelRow(const TextureView& t, int x0, int count, int y, F4* out) {
  const Subresource& l = *t.level;
  if (static_cast<unsigned>(y) < l.height && x0 >= 0 && static_cast<unsigned>(x0) + count <= l.width) {
    // Inside: every address mode leaves the texels where they are.
    const uint8_t* p = l.bytes + static_cast<size_t>(y) * l.rowPitch + static_cast<size_t>(x0) * t.layout.bytes;
    if (t.layout.bytes != 4) {
      for (int k = 0; k < count; ++k) out[k] = Unpack(p + k, t.layout);
      return;
    }
    int k = 0;
    const bool swap = t.layout.r == 2, opaque = t.layout.a < 0;
#if defined(__SSE2__)
    // Four texels a load, each byte converted and scaled as UnpackWord does it, red put first and
    // a missing alpha set to one before the one store of each texel.
    // The layout's switches are taken once per row, outside the loop.
    auto fours = [&]<bool kSwap, bool kOpaque>() {
      const __m128i zero = _mm_setzero_si128();
      const __m128 rgb = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)), one = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
      auto finish = [&](__m128 v) {
        if constexpr (kSwap) v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
        if constexpr (kOpaque) v = _mm_or_ps(_mm_and_ps(v, rgb), one);
        return static_cast<F4>(v);
      };
      const __m128 scale = _mm_set1_ps(kByte);
      for (; k + 4 <= count; k += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
        const __m128i lo = _mm_unpacklo_epi8(words, zero), hi = _mm_unpackhi_epi8(words, zero);
        out[k] = finish(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), scale));
        out[k + 1] = finish(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), scale));
        out[k + 2] = finish(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), scale));
        out[k + 3] = finish(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), scale));
      }
    };
    if (swap) opaque ? fours.template operator()<true, true>() : fours.template operator()<true, false>();
    else opaque ? fours.template operator()<false, true>() : fours.template operator()<false, false>();
#endif
    for (; k < count; ++k) {
      F4 m = UnpackWord(p + 4 * k);
      if (swap) m = F4{m[2], m[1], m[0], m[3]};
      if (opaque) m[3] = 1.0f;
      out[k] = m;
    }
    return;
  }
  for (int k = 0; k < count; ++k) out[k] = Texel<kU, kV>(t, x0 + k, y);
}

// Texel rows the linear chunks of one v have read, kept for the next pixel rows of a band: going
// down, a pixel row mostly reads a texel row the row before it read. Chunks start on multiples
// of kChunk pixels, so a chunk is the same columns on every row; each has a slot for even and
// one for odd texel rows.
// The texel columns and weights of a chunk of linear samples, from its u values.
struct ColumnWeights {
  bool valid = false;
  int n = 0;
  int lo = 0, hi = 0;  // least and greatest left column
  float u[kChunk];
  int ix[kChunk];  // left columns, then less lo
  F4 a[kChunk], ia[kChunk];  // the right and left columns' weights in every lane

  void Fill(const float* uIn, float width, int count) {
    n = count;
    for (int i = 0; i < n; ++i) {
      const float su = uIn[i] * width - 0.5f;
      ix[i] = FloorInt(su);
      const float ax = su - static_cast<float>(ix[i]);
      a[i] = Splat(ax);
      ia[i] = Splat(1 - ax);
    }
    lo = hi = ix[0];
    for (int i = 1; i < n; ++i) lo = std::min(lo, ix[i]), hi = std::max(hi, ix[i]);
    // Within the rows' reach (at most kRow texels) the differences fit; beyond it they are not read.
    if (static_cast<int64_t>(hi) - lo + 2 <= kRow)
      for (int i = 0; i < n; ++i) ix[i] -= lo;
    std::memcpy(u, uIn, sizeof(float) * static_cast<size_t>(n));
    valid = true;
  }
  bool Holds(const float* uIn, int count) const {
    return valid && n == count && std::memcmp(u, uIn, sizeof(float) * static_cast<size_t>(n)) == 0;
  }
};

struct TexelRowCache {
  struct Slot {
    bool valid = false;
    int y = 0, x0 = 0, count = 0;
    F4 texels[kRow];
  };
  TexelRowCache(int first, int chunks)
      : first(first), chunks(chunks), slots(2 * static_cast<size_t>(chunks)), columns(static_cast<size_t>(chunks)) {}
  // The chunks kept: x / kChunk from first to first + chunks - 1.
  int first, chunks;
  bool Keeps(int chunk) const { return chunk >= first && chunk - first < chunks; }
  std::vector<Slot> slots;
  // A chunk whose u values are those of the row before (a layer not turned) takes its columns
  // and weights from there.
  std::vector<ColumnWeights> columns;
};

// Texels x0 to x0 + count - 1 of texel row y, from the cache when it holds them.
template <AddressMode kU, AddressMode kV>
VM_INLINE const F4* RowOf(const TextureView& t, TexelRowCache* cache, int chunk, int x0, int count, int y,
                          F4* local) {
  if (!cache || !cache->Keeps(chunk)) {
    TexelRow<kU, kV>(t, x0, count, y, local);
    return local;
  }
  TexelRowCache::Slot& slot = cache->slots[2 * static_cast<size_t>(chunk - cache->first) + (y & 1)];
  if (!slot.valid || slot.y != y || slot.x0 != x0 || slot.count < count) {
    TexelRow<kU, kV>(t, x0, count, y, slot.texels);
    slot.valid = true;
    slot.y = y;
    slot.x0 = x0;
    slot.count = count;
  }
  return slot.texels;
}

// A linear span of one v: its texels are read once each into two rows and the pixels mix them
// from there, with the arithmetic of the texel-by-texel path. False when the span reaches over
// too many texels for the rows (it is then sampled texel by texel).
template <AddressMode kU, AddressMode kV>
VM_INLINE bool LinearRow(const TextureView& t, TexelRowCache* cache, int chunk, const float* u, int y, float ay, int n,
                         F4* out) {
  const float width = static_cast<float>(t.level->width);
  ColumnWeights local;
  ColumnWeights* c = &local;
  if (cache && cache->Keeps(chunk)) c = &cache->columns[static_cast<size_t>(chunk - cache->first)];
  if (!c->Holds(u, n)) c->Fill(u, width, n);
  if (static_cast<int64_t>(c->hi) - c->lo + 2 > kRow) return false;
  const int lo = c->lo, count = c->hi - lo + 2;
  F4 local0[kRow], local1[kRow];
  const F4* row0 = RowOf<kU, kV>(t, cache, chunk, lo, count, y, local0);
  const F4* row1 = RowOf<kU, kV>(t, cache, chunk, lo, count, y + 1, local1);
  const F4 iay = Splat(1 - ay), vay = Splat(ay);
  for (int i = 0; i < n; ++i) {
    const int k = c->ix[i];
    out[i] = (row0[k] * c->ia[i] + row0[k + 1] * c->a[i]) * iay + (row1[k] * c->ia[i] + row1[k + 1] * c->a[i]) * vay;
  }
  return true;
}

// Samples n <= kChunk pixels of a span; one instance per filter and address modes, chosen once per
// draw. flatV: v is the same along the span and only v[0] is read. cache (or null) keeps the texel
// rows of linear samples of one v; chunk is x / kChunk of the first pixel.
using SampleFn = void (*)(const TextureView& t, TexelRowCache* cache, int chunk, const float* u, const float* v,
                          bool flatV, int n, F4* out);

template <Filter kFilter, AddressMode kU, AddressMode kV>
void SampleSpan(const TextureView& t, TexelRowCache* cache, int chunk, const float* u, const float* v, bool flatV,
                int n, F4* out) {
  const float w = static_cast<float>(t.level->width), h = static_cast<float>(t.level->height);
  if constexpr (kFilter == Filter::kPoint) {
    for (int i = 0; i < n; ++i) out[i] = Texel<kU, kV>(t, FloorInt(u[i] * w), FloorInt(v[flatV ? 0 : i] * h));
    return;
  }
  if (flatV) {
    const float sv = v[0] * h - 0.5f;
    const int y = FloorInt(sv);
    if (LinearRow<kU, kV>(t, cache, chunk, u, y, sv - static_cast<float>(y), n, out)) return;
  }
  // Texel positions and weights first, in a loop of their own that vectorises.
  int ix[kChunk], iy[kChunk];
  float ax[kChunk], ay[kChunk];
  for (int i = 0; i < n; ++i) {
    const float su = u[i] * w - 0.5f;
    ix[i] = FloorInt(su);
    ax[i] = su - static_cast<float>(ix[i]);
  }
  const int rows = flatV ? 1 : n;
  for (int i = 0; i < rows; ++i) {
    const float sv = v[i] * h - 0.5f;
    iy[i] = FloorInt(sv);
    ay[i] = sv - static_cast<float>(iy[i]);
  }
  // Left / top texels whose right / lower neighbours are inside too.
  const unsigned last[2] = {t.level->width - 1, t.level->height - 1};
  const size_t pitch = t.level->rowPitch, texel = static_cast<size_t>(t.layout.bytes);
  const bool word = t.layout.bytes == 4, swap = t.layout.r == 2, noAlpha = t.layout.a < 0;
  for (int i = 0; i < n; ++i) {
    const int j = flatV ? 0 : i;
    const int x = ix[i], y = iy[j];
    F4 c00, c10, c01, c11;
    if (static_cast<unsigned>(x) < last[0] && static_cast<unsigned>(y) < last[1]) {
      // All four inside: every address mode leaves them where they are.
      const uint8_t* p = t.level->bytes + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * texel;
      if (word) {
        // Channels mix lane by lane, so they are put in order once, after the mix.
        c00 = UnpackWord(p);
        c10 = UnpackWord(p + 4);
        c01 = UnpackWord(p + pitch);
        c11 = UnpackWord(p + pitch + 4);
        if (noAlpha) c00[3] = c10[3] = c01[3] = c11[3] = 1.0f;
        F4 c = (c00 * (1 - ax[i]) + c10 * ax[i]) * (1 - ay[j]) + (c01 * (1 - ax[i]) + c11 * ax[i]) * ay[j];
        if (swap) c = F4{c[2], c[1], c[0], c[3]};
        out[i] = c;
        continue;
      }
      c00 = Unpack(p, t.layout);
      c10 = Unpack(p + texel, t.layout);
      c01 = Unpack(p + pitch, t.layout);
      c11 = Unpack(p + pitch + texel, t.layout);
    } else {
      c00 = Texel<kU, kV>(t, x, y);
      c10 = Texel<kU, kV>(t, x + 1, y);
      c01 = Texel<kU, kV>(t, x, y + 1);
      c11 = Texel<kU, kV>(t, x + 1, y + 1);
    }
    out[i] = (c00 * (1 - ax[i]) + c10 * ax[i]) * (1 - ay[j]) + (c01 * (1 - ax[i]) + c11 * ax[i]) * ay[j];
  }
}

void SampleWhite(const TextureView&, TexelRowCache*, int, const float*, const float*, bool, int n, F4* out) {
  for (int i = 0; i < n; ++i) out[i] = Splat(1.0f);
}

template <Filter kFilter, AddressMode kU>
SampleFn PickSampleV(AddressMode v) {
  switch (v) {
    case AddressMode::kWrap: return SampleSpan<kFilter, kU, AddressMode::kWrap>;
    case AddressMode::kMirror: return SampleSpan<kFilter, kU, AddressMode::kMirror>;
    case AddressMode::kBorder: return SampleSpan<kFilter, kU, AddressMode::kBorder>;
    case AddressMode::kMirrorOnce: return SampleSpan<kFilter, kU, AddressMode::kMirrorOnce>;
    default: return SampleSpan<kFilter, kU, AddressMode::kClamp>;
  }
}

template <Filter kFilter>
SampleFn PickSampleU(AddressMode u, AddressMode v) {
  switch (u) {
    case AddressMode::kWrap: return PickSampleV<kFilter, AddressMode::kWrap>(v);
    case AddressMode::kMirror: return PickSampleV<kFilter, AddressMode::kMirror>(v);
    case AddressMode::kBorder: return PickSampleV<kFilter, AddressMode::kBorder>(v);
    case AddressMode::kMirrorOnce: return PickSampleV<kFilter, AddressMode::kMirrorOnce>(v);
    default: return PickSampleV<kFilter, AddressMode::kClamp>(v);
  }
}

SampleFn PickSample(const TextureView& t) {
  if (!t.usable) return SampleWhite;
  if (t.sampler.filter == Filter::kPoint) return PickSampleU<Filter::kPoint>(t.sampler.addressU, t.sampler.addressV);
  return PickSampleU<Filter::kLinear>(t.sampler.addressU, t.sampler.addressV);
}

// Points one span of texel pointers at the texels a point sample takes (null: border colour).
// flatV: v is the same along the span, so the texel row is found once.
using PointFn = void (*)(const TextureView& t, const float* u, const float* v, bool flatV, int n,
                         const uint8_t** out);

template <AddressMode kU, AddressMode kV>
void PointSpan(const TextureView& t, const float* u, const float* v, bool flatV, int n, const uint8_t** out) {
  if (!flatV) {
    for (int i = 0; i < n; ++i) out[i] = PointTexel<kU, kV>(t, u[i], v[i]);
    return;
  }
  bool border = false;
  const int y = Address<kV>(FloorInt(v[0] * static_cast<float>(t.level->height)),
                            static_cast<int>(t.level->height), &border);
  if (border) {
    for (int i = 0; i < n; ++i) out[i] = nullptr;
    return;
  }
  const uint8_t* row = t.level->bytes + static_cast<size_t>(y) * t.level->rowPitch;
  const float w = static_cast<float>(t.level->width);
  const int width = static_cast<int>(t.level->width), texel = t.layout.bytes;
  for (int i = 0; i < n; ++i) {
    bool outside = false;
    const int x = Address<kU>(FloorInt(u[i] * w), width, &outside);
    out[i] = outside ? nullptr : row + x * texel;
  }
}

template <AddressMode kU>
PointFn PickPointV(AddressMode v) {
  switch (v) {
    case AddressMode::kWrap: return PointSpan<kU, AddressMode::kWrap>;
    case AddressMode::kMirror: return PointSpan<kU, AddressMode::kMirror>;
    case AddressMode::kBorder: return PointSpan<kU, AddressMode::kBorder>;
    case AddressMode::kMirrorOnce: return PointSpan<kU, AddressMode::kMirrorOnce>;
    default: return PointSpan<kU, AddressMode::kClamp>;
  }
}

PointFn PickPoint(const TextureView& t) {
  switch (t.sampler.addressU) {
    case AddressMode::kWrap: return PickPointV<AddressMode::kWrap>(t.sampler.addressV);
    case AddressMode::kMirror: return PickPointV<AddressMode::kMirror>(t.sampler.addressV);
    case AddressMode::kBorder: return PickPointV<AddressMode::kBorder>(t.sampler.addressV);
    case AddressMode::kMirrorOnce: return PickPointV<AddressMode::kMirrorOnce>(t.sampler.addressV);
    default: return PickPointV<AddressMode::kClamp>(t.sampler.addressV);
  }
}

int AddressAny(AddressMode mode, int i, int size, bool* border) {
  switch (mode) {
    case AddressMode::kWrap: return Address<AddressMode::kWrap>(i, size, border);
    case AddressMode::kMirror: return Address<AddressMode::kMirror>(i, size, border);
    case AddressMode::kBorder: return Address<AddressMode::kBorder>(i, size, border);
    case AddressMode::kMirrorOnce: return Address<AddressMode::kMirrorOnce>(i, size, border);
    default: return Address<AddressMode::kClamp>(i, size, border);
  }
}

// A point-sampled span of one texel row whose texels are written as they are: each pixel is one
// word read and one word written. Null row: the whole span is border.
using CopyFn = void (*)(const TextureView& t, const float* u, int n, const uint8_t* row, uint32_t borderWord,
                        uint32_t storeMask, uint8_t* out);

template <AddressMode kU>
void PointCopySpan(const TextureView& t, const float* u, int n, const uint8_t* row, uint32_t borderWord,
                   uint32_t storeMask, uint8_t* out) {
  const float w = static_cast<float>(t.level->width);
  const int width = static_cast<int>(t.level->width);
  for (int i = 0; i < n; ++i, out += 4) {
    bool border = !row;
    uint32_t word = borderWord;
    const int x = Address<kU>(FloorInt(u[i] * w), width, &border);
    if (!border) std::memcpy(&word, row + static_cast<size_t>(x) * 4, 4);
    uint32_t old;
    std::memcpy(&old, out, 4);
    word = (word & storeMask) | (old & ~storeMask);
    std::memcpy(out, &word, 4);
  }
}

CopyFn PickCopy(AddressMode u) {
  switch (u) {
    case AddressMode::kWrap: return PointCopySpan<AddressMode::kWrap>;
    case AddressMode::kMirror: return PointCopySpan<AddressMode::kMirror>;
    case AddressMode::kBorder: return PointCopySpan<AddressMode::kBorder>;
    case AddressMode::kMirrorOnce: return PointCopySpan<AddressMode::kMirrorOnce>;
    default: return PointCopySpan<AddressMode::kClamp>;
  }
}

// How a draw writes its target, chosen once per draw.
enum class WriteKind {
  kReplace,  // the shaded colour itself: no blending, or one times source plus zero times destination
  kAlpha,    // colour: source alpha over destination; alpha by the blend state's own factors
  kAdditive, // colour: source times source alpha added to destination; alpha as kAlpha
  kGeneral,
};

struct Setup {
  FixedProgram program;
  Subresource* target;
  Layout targetLayout;
  TextureView texture;
  TargetBlendDesc blend;
  float blendFactor[4];
  float scale[4] = {1, 1, 1, 1};
  float offset[4] = {0, 0, 0, 0};
  float threshold = 0, multiply = 0, opaque = 0;
  int clip[4];      // left, top, right, bottom (exclusive)
  CullMode cull = CullMode::kBack;
  bool frontCcw = false;
  WriteKind write = WriteKind::kGeneral;
  uint32_t storeMask = 0;
  SampleFn sample = SampleWhite;
  PointFn point = nullptr;  // point-sampled textures only
  CopyFn copy = nullptr;
  RasterPool* pool = nullptr;
  // The texel every texel of the sampled level is, if one: looked for once per draw, when a
  // triangle would need it (SolidTexel).
  mutable const uint8_t* solid = nullptr;
  mutable bool solidLooked = false;
  bool sameAsTarget = false;       // the target's written bytes are the sampled level's, pixel for pixel
  bool shortcuts = true;           // headless::FastPaths
  // Only whether the draw would change its target is asked: nothing is drawn, and what is
  // known of the texture is taken as it is, never looked for in its bytes (another device may
  // hold them); a texel is read only from bytes known to be that device's (ContentBytesCurrent).
  bool askOnly = false;
};

bool IsReplace(const TargetBlendDesc& b) {
  return !b.enable || (b.src == BlendFactor::kOne && b.dest == BlendFactor::kZero && b.op == BlendOp::kAdd &&
                       b.srcAlpha == BlendFactor::kOne && b.destAlpha == BlendFactor::kZero &&
                       b.opAlpha == BlendOp::kAdd);
}

WriteKind PickWrite(const TargetBlendDesc& b) {
  if (IsReplace(b)) return WriteKind::kReplace;
  if (b.src == BlendFactor::kSrcAlpha && b.dest == BlendFactor::kInvSrcAlpha && b.op == BlendOp::kAdd)
    return WriteKind::kAlpha;
  if (b.src == BlendFactor::kSrcAlpha && b.dest == BlendFactor::kOne && b.op == BlendOp::kAdd)
    return WriteKind::kAdditive;
  return WriteKind::kGeneral;
}

// The bytes of a target pixel (4 bytes: RGBA, BGRA or BGRX) that the write mask lets a draw write.
uint32_t StoreMask(const Layout& l, uint8_t writeMask) {
  uint32_t mask = 0;
  const int at[4] = {l.r, l.g, l.b, l.a};
  for (int c = 0; c < 4; ++c)
    if ((writeMask & (1u << c)) && at[c] >= 0) mask |= 0xFFu << (8 * at[c]);
  return mask;
}

// Channel bytes (0 to 255) as a pixel word of the target's layout.
VM_INLINE uint32_t Pack(const Layout& l, I4 b) {
  if (l.r == 2) b = I4{b[2], b[1], b[0], b[3]};
#if defined(__SSE2__)
  // Lanes hold 0 to 255, so the saturating packs keep them as they are.
  const __m128i words = _mm_packs_epi32(std::bit_cast<__m128i>(b), std::bit_cast<__m128i>(b));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
#endif
}

VM_INLINE void StoreWord(const Setup& s, uint8_t* p, uint32_t word) {
  uint32_t old;
  std::memcpy(&old, p, 4);
  word = (word & s.storeMask) | (old & ~s.storeMask);
  std::memcpy(p, &word, 4);
}

VM_INLINE void StoreBytes(const Setup& s, uint8_t* p, I4 bytes) { StoreWord(s, p, Pack(s.targetLayout, bytes)); }

// The colour a pixel takes from the shaded colour c over the target's colour d.
template <WriteKind kKind>
VM_INLINE F4 Blended(const Setup& s, F4 c, F4 d) {
  const Layout& l = s.targetLayout;
  const TargetBlendDesc& b = s.blend;
  F4 out = c;
  if constexpr (kKind == WriteKind::kAlpha) {
    out = c * c[3] + d * (1.0f - c[3]);
  } else if constexpr (kKind == WriteKind::kAdditive) {
    // The general arithmetic's terms: c times its alpha, plus d times one.
    out = c * c[3] + d;
  } else {
    for (int i = 0; i < 3; ++i) {
      const float fs = BlendFactorValue(b.src, c[i], c[3], d[i], d[3], s.blendFactor[i]);
      const float fd = BlendFactorValue(b.dest, c[i], c[3], d[i], d[3], s.blendFactor[i]);
      out[i] = BlendCombine(b.op, c[i] * fs, d[i] * fd);
    }
  }
  if ((b.writeMask & kWriteAlpha) && l.a >= 0) {
    const float fs = BlendFactorValue(b.srcAlpha, c[3], c[3], d[3], d[3], s.blendFactor[3]);
    const float fd = BlendFactorValue(b.destAlpha, c[3], c[3], d[3], d[3], s.blendFactor[3]);
    out[3] = BlendCombine(b.opAlpha, c[3] * fs, d[3] * fd);
  }
  return out;
}

template <WriteKind kKind>
VM_INLINE void WritePixel(const Setup& s, uint8_t* p, F4 c) {
  if constexpr (kKind == WriteKind::kReplace) {
    // One times the source plus zero times a destination in [0, 1] is the source.
    StoreBytes(s, p, ToBytes(c));
    return;
  }
  StoreBytes(s, p, ToBytes(Blended<kKind>(s, c, Unpack(p, s.targetLayout))));
}

// The shading constants of a draw, held apart from the Setup so that a loop writing pixels keeps
// them in registers.
struct Shading {
  F4 scale, offset;
  float threshold;
  bool multiply, opaque;
  explicit Shading(const Setup& s)
      : scale{s.scale[0], s.scale[1], s.scale[2], s.scale[3]},
        offset{s.offset[0], s.offset[1], s.offset[2], s.offset[3]},
        threshold(s.threshold),
        multiply(s.multiply != 0.0f),
        opaque(s.opaque != 0.0f) {}
};

// Vertex colour times texel, the vertex program's scale and offset, the alpha test and the switches.
VM_INLINE F4 Shade(const Shading& s, F4 c, bool* discard) {
  c = Clamp01(c * s.scale + s.offset);
  *discard = s.threshold > 0.0f && c[3] < s.threshold;
  if (s.multiply) {
    // Transparent parts multiply by white.
    const float a = c[3];
    c = c * a + (1.0f - a);
    c[3] = a;
  }
  if (s.opaque) c[3] = 1.0f;
  return c;
}

VM_INLINE F4 Shade(const Setup& s, F4 c, bool* discard) { return Shade(Shading(s), c, discard); }

// A triangle's attribute: its value at (x, y) is a0 + gx (x - ax) + gy (y - ay).
struct Plane {
  float a0, gx, gy;
};

// One triangle's attributes for its spans: u, v, then r, g, b, a.
struct Spans {
  Plane attr[6];
  float ax, ay;
  bool flat;   // one colour over the whole triangle
  bool flatV;  // one v along each row
  F4 color;   // that colour
};

// Values of one attribute along a span: the row's term is taken once per row. Stepping the value
// itself by its gradient would drift from the value at the pixel centre, so the centre is stepped.
void Along(const Spans& t, int i, float yc, int x0, int n, float* out) {
  const Plane& p = t.attr[i];
  const float rowTerm = p.gy * (yc - t.ay);
  for (int k = 0; k < n; ++k) out[k] = p.a0 + p.gx * ((static_cast<float>(x0 + k) + 0.5f) - t.ax) + rowTerm;
}

// Whether attribute i of a and b takes bitwise the same values along row 0 over [x0, x1) (what
// a scaled quad's columns are worked out from).
bool SameAlong(const Spans& a, const Spans& b, int i, int x0, int x1) {
  const Plane &p = a.attr[i], &q = b.attr[i];
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  if (bits(p.a0) == bits(q.a0) && bits(p.gx) == bits(q.gx) && bits(p.gy) == bits(q.gy) && bits(a.ax) == bits(b.ax) &&
      bits(a.ay) == bits(b.ay))
    return true;
  float u[kChunk], w[kChunk];
  for (int x = x0, m = 0; x < x1; x += m) {
    m = std::min(kChunk, x1 - x);
    Along(a, i, 0.5f, x, m, u);
    Along(b, i, 0.5f, x, m, w);
    if (std::memcmp(u, w, static_cast<size_t>(m) * sizeof(float)) != 0) return false;
  }
  return true;
}

// Point-sampled spans of one colour without alpha test or multiply: each channel's shaded value
// depends on that channel's texel byte alone, so it is looked up from the 256 values Shade gives.
struct PointTables {
  F4 shaded[256];       // lane c: channel c's shaded value for texel byte i
  F4 border;            // the shaded border colour
  uint32_t words[4][256];  // and as target bytes in place, for writes that replace: channel c, texel byte i
  uint32_t borderWord;
  int8_t offset[4];     // texel byte each channel reads
  bool copies = false;  // replacing writes the texel's own bytes: same layout, every written byte unchanged
};

void BuildPointTables(const Setup& s, const F4& color, PointTables* out) {
  const Layout& l = s.texture.layout;
  // A channel the layout lacks has the same entry for every byte, so it may read any byte.
  const int8_t offsets[4] = {static_cast<int8_t>(l.r), static_cast<int8_t>(std::max(l.g, 0)),
                             static_cast<int8_t>(std::max(l.b, 0)), static_cast<int8_t>(std::max(l.a, 0))};
  std::memcpy(out->offset, offsets, 4);
  bool discard = false;
  for (int i = 0; i < 256; ++i) {
    uint8_t texel[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                        static_cast<uint8_t>(i)};
    // The lanes the layout lacks read as Unpack reads them.
    const Layout all{0, l.g >= 0 ? 1 : -1, l.b >= 0 ? 2 : -1, l.a >= 0 ? 3 : -1, l.bytes};
    out->shaded[i] = Shade(s, color * Unpack(texel, all), &discard);
    const I4 bytes = ToBytes(out->shaded[i]);
    for (int c = 0; c < 4; ++c) {
      I4 one{0, 0, 0, 0};
      one[c] = bytes[c];
      out->words[c][i] = Pack(s.targetLayout, one);
    }
  }
  const float* b = s.texture.sampler.borderColor;
  out->border = Shade(s, color * F4{b[0], b[1], b[2], b[3]}, &discard);
  out->borderWord = Pack(s.targetLayout, ToBytes(out->border));
  const Layout& d = s.targetLayout;
  const int at[4] = {d.r, d.g, d.b, d.a};
  out->copies = l.bytes == 4;
  for (int c = 0; c < 4 && out->copies; ++c) {
    if (at[c] < 0 || !((s.storeMask >> (8 * at[c])) & 0xFF)) continue;
    out->copies = out->offset[c] == at[c];
    for (uint32_t i = 0; i < 256 && out->copies; ++i) out->copies = out->words[c][i] == i << (8 * at[c]);
  }
}

template <WriteKind kKind>
void PointRun(const Setup& s, const PointTables& tables, const uint8_t* const* texels, uint8_t* out, int n) {
  const int bytes = s.targetLayout.bytes;
  const int8_t* o = tables.offset;
  auto lookup = [&](const uint8_t* p, int lane) { return p[o[lane]]; };
  for (int k = 0; k < n; ++k, out += bytes) {
    const uint8_t* p = texels[k];
    if constexpr (kKind == WriteKind::kReplace) {
      uint32_t w = tables.borderWord;
      if (p && tables.copies) std::memcpy(&w, p, 4);
      else if (p)
        w = tables.words[0][lookup(p, 0)] | tables.words[1][lookup(p, 1)] | tables.words[2][lookup(p, 2)] |
            tables.words[3][lookup(p, 3)];
      StoreWord(s, out, w);
    } else {
      F4 c = tables.border;
      if (p) c = F4{tables.shaded[lookup(p, 0)][0], tables.shaded[lookup(p, 1)][1], tables.shaded[lookup(p, 2)][2],
                    tables.shaded[lookup(p, 3)][3]};
      WritePixel<kKind>(s, out, c);
    }
  }
}

#if defined(__SSE2__)
// Four pixels a register per channel: lane i of each is pixel i. Every lane takes the IEEE
// operation the per-pixel arithmetic takes on that channel, so the bytes are the same.
struct Fours {
  __m128 c[4];  // r, g, b, a
};

VM_INLINE Fours Transposed(const F4* p) {
  __m128 r0 = static_cast<__m128>(p[0]), r1 = static_cast<__m128>(p[1]), r2 = static_cast<__m128>(p[2]),
         r3 = static_cast<__m128>(p[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  return {{r0, r1, r2, r3}};
}

// min and max as the per-pixel code's std::min / std::max take them (NaN and signed zeros included):
// std::min(a, b) is b < a ? b : a, _mm_min_ps(x, y) is x < y ? x : y.
VM_INLINE __m128 StdMin(__m128 a, __m128 b) { return _mm_min_ps(b, a); }
VM_INLINE __m128 StdMax(__m128 a, __m128 b) { return _mm_max_ps(b, a); }

// Clamp01 of four lanes.
VM_INLINE __m128 Unit(__m128 v) { return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), v)); }

VM_INLINE __m128 FactorFours(BlendFactor f, __m128 src, __m128 srcA, __m128 dst, __m128 dstA, __m128 constant) {
  const __m128 one = _mm_set1_ps(1.0f);
  switch (f) {
    case BlendFactor::kZero: return _mm_setzero_ps();
    case BlendFactor::kOne: return one;
    case BlendFactor::kSrcColor: return src;
    case BlendFactor::kInvSrcColor: return _mm_sub_ps(one, src);
    case BlendFactor::kSrcAlpha: return srcA;
    case BlendFactor::kInvSrcAlpha: return _mm_sub_ps(one, srcA);
    case BlendFactor::kDestAlpha: return dstA;
    case BlendFactor::kInvDestAlpha: return _mm_sub_ps(one, dstA);
    case BlendFactor::kDestColor: return dst;
    case BlendFactor::kInvDestColor: return _mm_sub_ps(one, dst);
    case BlendFactor::kSrcAlphaSat: return StdMin(srcA, _mm_sub_ps(one, dstA));
    case BlendFactor::kBlendFactor: return constant;
    case BlendFactor::kInvBlendFactor: return _mm_sub_ps(one, constant);
  }
  return _mm_setzero_ps();
}

VM_INLINE __m128 CombineFours(BlendOp op, __m128 s, __m128 d) {
  switch (op) {
    case BlendOp::kSubtract: return _mm_sub_ps(s, d);
    case BlendOp::kRevSubtract: return _mm_sub_ps(d, s);
    case BlendOp::kMin: return StdMin(s, d);
    case BlendOp::kMax: return StdMax(s, d);
    default: return _mm_add_ps(s, d);
  }
}

// Four target pixels as Unpack reads them one at a time.
VM_INLINE Fours UnpackFours(const Layout& l, const uint8_t* p) {
  const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128 scale = _mm_set1_ps(kByte);
  auto at = [&](int shift) {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, shift), low)), scale);
  };
  const __m128 b0 = at(0), b1 = at(8), b2 = at(16);
  const __m128 b3 = l.a < 0 ? _mm_set1_ps(1.0f) : _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(words, 24)), scale);
  if (l.r == 2) return {{b2, b1, b0, b3}};
  return {{b0, b1, b2, b3}};
}

// The four target words Pack gives one pixel at a time: the same saturating packs of the same
// values, then the bytes put pixel by pixel.
// storedAlpha false: the alpha lane's byte is never stored, so it is left 0.
VM_INLINE __m128i PackFours(const Layout& l, const Fours& c, bool storedAlpha) {
  __m128i q[4];
  for (int i = 0; i < 4; ++i)
    q[i] = i == 3 && !storedAlpha
               ? _mm_setzero_si128()
               : _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Unit(c.c[i]), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  if (l.r == 2) std::swap(q[0], q[2]);
  // Bytes: q0 of the four pixels, q2's, q1's, q3's; then interleaved into words q0 q1 q2 q3.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[2]), _mm_packs_epi32(q[1], q[3]));
  const __m128i pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
  return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// Pixels of a span four at a time, each with the arithmetic it takes alone (ShadedRun's loop
// below). kTexels: the colour is the texel (a white flat colour times the texel is the texel).
// kUnshaded: replacing writes of the default shading, whose clamp ToBytes repeats (and whose sum
// with zero only turns -0 into 0, the same byte). kUnscaled: a scale of one and an offset of
// zero, whose product and sum leave each value as it is but for the sign of a zero, and no later
// step gives another byte for -0 than for 0. rgba: per-pixel colours, or null for color.
template <WriteKind kKind, bool kTexels, bool kUnshaded, bool kUnscaled>
int ShadeFours(const Setup& s, F4 color, const float* const* rgba, const F4* texels, uint8_t* out, int n) {
  const Layout l = s.targetLayout;
  const TargetBlendDesc& b = s.blend;
  const bool alphaWritten = (b.writeMask & kWriteAlpha) && l.a >= 0;
  const bool textured = s.program == FixedProgram::kTexture2D;
  const bool tested = s.threshold > 0.0f, multiply = s.multiply != 0.0f, opaque = s.opaque != 0.0f;
  const __m128 one = _mm_set1_ps(1.0f), threshold = _mm_set1_ps(s.threshold);
  __m128 scale[4], offset[4], flat[4], constant[4];
  for (int i = 0; i < 4; ++i) {
    scale[i] = _mm_set1_ps(s.scale[i]);
    offset[i] = _mm_set1_ps(s.offset[i]);
    flat[i] = _mm_set1_ps(color[i]);
    constant[i] = _mm_set1_ps(s.blendFactor[i]);
  }
  const __m128i storeMask = _mm_set1_epi32(static_cast<int>(s.storeMask));
  const bool storedAlpha = (s.storeMask >> 24) != 0;
  int k = 0;
  for (; k + 4 <= n; k += 4, out += 16) {
    Fours c;
    if constexpr (kTexels) {
      c = Transposed(texels + k);
    } else {
      for (int i = 0; i < 4; ++i) c.c[i] = rgba ? _mm_loadu_ps(rgba[i] + k) : flat[i];
      if (textured) {
        const Fours t = Transposed(texels + k);
        for (int i = 0; i < 4; ++i) c.c[i] = _mm_mul_ps(c.c[i], t.c[i]);
      }
    }
    __m128i keep = storeMask;
    if constexpr (!kUnshaded) {
      for (int i = 0; i < 4; ++i)
        c.c[i] = Unit(kUnscaled ? c.c[i] : _mm_add_ps(_mm_mul_ps(c.c[i], scale[i]), offset[i]));
      // A discarded pixel keeps every byte.
      if (tested) keep = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(c.c[3], threshold)), keep);
      if (multiply) {
        // Transparent parts multiply by white.
        const __m128 a = c.c[3], ia = _mm_sub_ps(one, a);
        for (int i = 0; i < 3; ++i) c.c[i] = _mm_add_ps(_mm_mul_ps(c.c[i], a), ia);
      }
      if (opaque) c.c[3] = one;
    }
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    if constexpr (kKind != WriteKind::kReplace) {
      const Fours d = UnpackFours(l, out);
      const __m128 a = c.c[3];
      Fours o = c;
      if constexpr (kKind == WriteKind::kAlpha) {
        const __m128 ia = _mm_sub_ps(one, a);
        for (int i = 0; i < 3; ++i) o.c[i] = _mm_add_ps(_mm_mul_ps(c.c[i], a), _mm_mul_ps(d.c[i], ia));
      } else if constexpr (kKind == WriteKind::kAdditive) {
        for (int i = 0; i < 3; ++i) o.c[i] = _mm_add_ps(_mm_mul_ps(c.c[i], a), d.c[i]);
      } else {
        for (int i = 0; i < 3; ++i) {
          const __m128 fs = FactorFours(b.src, c.c[i], a, d.c[i], d.c[3], constant[i]);
          const __m128 fd = FactorFours(b.dest, c.c[i], a, d.c[i], d.c[3], constant[i]);
          o.c[i] = CombineFours(b.op, _mm_mul_ps(c.c[i], fs), _mm_mul_ps(d.c[i], fd));
        }
      }
      // The alpha byte is written only when alphaWritten; otherwise its lane is never stored.
      if (alphaWritten) {
        const __m128 fs = FactorFours(b.srcAlpha, a, a, d.c[3], d.c[3], constant[3]);
        const __m128 fd = FactorFours(b.destAlpha, a, a, d.c[3], d.c[3], constant[3]);
        o.c[3] = CombineFours(b.opAlpha, _mm_mul_ps(a, fs), _mm_mul_ps(d.c[3], fd));
      }
      c = o;
    }
    const __m128i words = PackFours(l, c, storedAlpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_and_si128(words, keep), _mm_andnot_si128(keep, old)));
  }
  return k;
}
#endif

// n pixels of colour `color` (rgba null) or of the per-pixel colours rgba[channel][pixel], times
// the texels of textured draws, shaded and written.
template <WriteKind kKind>
void ShadedRun(const Setup& s, F4 color, const float* const* rgba, const F4* texels, uint8_t* out, int n) {
  const int bytes = s.targetLayout.bytes;
  const bool textured = s.program == FixedProgram::kTexture2D;
  int k = 0;
#if defined(__SSE2__)
  // Off, the shortcuts leave every pixel to the loop below: the reference the four-pixel path is
  // held to.
  if (s.shortcuts) {
    const I4 white = color == Splat(1.0f);
    const bool plain = textured && !rgba && white[0] && white[1] && white[2] && white[3];
    const bool unscaled = s.scale[0] == 1.0f && s.scale[1] == 1.0f && s.scale[2] == 1.0f && s.scale[3] == 1.0f &&
                          s.offset[0] == 0.0f && s.offset[1] == 0.0f && s.offset[2] == 0.0f && s.offset[3] == 0.0f;
    const bool unshaded = kKind == WriteKind::kReplace && !(s.threshold > 0.0f) && s.multiply == 0.0f &&
                          s.opaque == 0.0f && unscaled;
    auto fours = [&]<bool kTexels>() {
      if (unshaded) return ShadeFours<kKind, kTexels, true, true>(s, color, rgba, texels, out, n);
      if (unscaled) return ShadeFours<kKind, kTexels, false, true>(s, color, rgba, texels, out, n);
      return ShadeFours<kKind, kTexels, false, false>(s, color, rgba, texels, out, n);
    };
    k = plain ? fours.template operator()<true>() : fours.template operator()<false>();
    out += static_cast<size_t>(k) * 4;
  }
#endif
  for (; k < n; ++k, out += bytes) {
    F4 c = rgba ? F4{rgba[0][k], rgba[1][k], rgba[2][k], rgba[3][k]} : color;
    if (textured) c = c * texels[k];
    bool discard = false;
    c = Shade(s, c, &discard);
    if (!discard) WritePixel<kKind>(s, out, c);
  }
}

// A point-sampled span of one colour through its tables (PointTables): texels written as they
// are where the tables copy, else each channel looked up.
void TableSpan(const Setup& s, const Spans& t, const PointTables& tables, uint8_t* row, int x0, int x1, float yc) {
  float u[kChunk], v[kChunk];
  const uint8_t* points[kChunk];
  for (int x = x0, n = 0; x < x1; x += n) {
    n = std::min(x1, (x / kChunk + 1) * kChunk) - x;
    uint8_t* out = row + static_cast<size_t>(x) * s.targetLayout.bytes;
    Along(t, 0, yc, x, n, u);
    Along(t, 1, yc, x, t.flatV ? 1 : n, v);
    if (tables.copies && t.flatV && s.write == WriteKind::kReplace) {
      const Subresource& level = *s.texture.level;
      bool border = false;
      const int y = AddressAny(s.texture.sampler.addressV, FloorInt(v[0] * static_cast<float>(level.height)),
                               static_cast<int>(level.height), &border);
      const uint8_t* texels = border ? nullptr : level.bytes + static_cast<size_t>(y) * level.rowPitch;
      s.copy(s.texture, u, n, texels, tables.borderWord, s.storeMask, out);
      continue;
    }
    s.point(s.texture, u, v, t.flatV, n, points);
    switch (s.write) {
      case WriteKind::kReplace: PointRun<WriteKind::kReplace>(s, tables, points, out, n); break;
      case WriteKind::kAlpha: PointRun<WriteKind::kAlpha>(s, tables, points, out, n); break;
      default: PointRun<WriteKind::kGeneral>(s, tables, points, out, n); break;
    }
  }
}

// The shading and write of n <= kChunk pixels whose texels (textured draws) are known.
void ShadeChunk(const Setup& s, const Spans& t, float yc, int x, int n, const F4* texels, uint8_t* out) {
  float rgba[4][kChunk];
  const float* channels[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  const float* const* colors = nullptr;
  if (!t.flat) {
    for (int c = 0; c < 4; ++c) Along(t, 2 + c, yc, x, n, rgba[c]);
    colors = channels;
  }
  switch (s.write) {
    case WriteKind::kReplace: ShadedRun<WriteKind::kReplace>(s, t.color, colors, texels, out, n); break;
    case WriteKind::kAlpha: ShadedRun<WriteKind::kAlpha>(s, t.color, colors, texels, out, n); break;
    case WriteKind::kAdditive: ShadedRun<WriteKind::kAdditive>(s, t.color, colors, texels, out, n); break;
    default: ShadedRun<WriteKind::kGeneral>(s, t.color, colors, texels, out, n); break;
  }
}

// The general path of one span: attributes stepped along it, sampled, shaded and written in chunks.
void GeneralSpan(const Setup& s, const Spans& t, TexelRowCache* cache, uint8_t* row, int x0, int x1, float yc) {
  const bool textured = s.program == FixedProgram::kTexture2D;
  float u[kChunk], v[kChunk];
  F4 texels[kChunk];
  // Chunks end on multiples of kChunk, so that the chunks of every row are the same columns.
  for (int x = x0, n = 0; x < x1; x += n) {
    n = std::min(x1, (x / kChunk + 1) * kChunk) - x;
    uint8_t* out = row + static_cast<size_t>(x) * s.targetLayout.bytes;
    if (textured) {
      Along(t, 0, yc, x, n, u);
      // Samples of one texel row read v at the span's start only.
      Along(t, 1, yc, x, t.flatV ? 1 : n, v);
      s.sample(s.texture, cache, x / kChunk, u, v, t.flatV, n, texels);
    }
    ShadeChunk(s, t, yc, x, n, texels, out);
  }
}

// ---- One colour over the whole triangle ----
//
// When the shaded colour is the same at every pixel (one vertex colour and a texel that does not
// change), it is shaded once. A write that replaces fills the span with its word; a blend with
// the target makes each channel's new byte a function of that channel's old byte alone (for
// every blend factor but the destination-alpha ones), so a table per channel of what the
// per-pixel arithmetic gives takes its place. A table that keeps every byte means the draw leaves
// the target as it is.
struct FlatColor {
  enum Kind { kFill, kTable, kDirect, kUnchanged } kind = kDirect;
  F4 color{};        // shaded
  uint32_t word = 0;  // kFill: the pixel word
  uint32_t table[4][256];  // kTable: byte position k of the target word, old byte -> new byte in place
  // kTable whose bytes are also the rounded old * lineA + lineB of each written byte position
  // (checked against the tables for every byte): eight pixels at a time in vector arithmetic.
  bool line = false;
  uint32_t lineBytes = 0;  // the written bytes that hold a channel
  float lineA[4] = {}, lineB[4] = {};
};

bool SeparableFactor(BlendFactor f) {
  return f != BlendFactor::kDestAlpha && f != BlendFactor::kInvDestAlpha && f != BlendFactor::kSrcAlphaSat;
}

// A channel's blend of the constant colour value c (alpha ca, blend factor k) as target * a + b
// in the arithmetic's own operations, where the factors are constants or the colour times the
// target's: false otherwise.
bool LineOfBlend(BlendFactor src, BlendFactor dest, BlendOp op, float c, float ca, float k, bool alpha, float* a,
                 float* b) {
  auto constant = [](BlendFactor f) {
    return f != BlendFactor::kDestAlpha && f != BlendFactor::kInvDestAlpha && f != BlendFactor::kDestColor &&
           f != BlendFactor::kInvDestColor && f != BlendFactor::kSrcAlphaSat;
  };
  const bool srcIsTarget = src == BlendFactor::kDestColor || (alpha && src == BlendFactor::kDestAlpha);
  if (srcIsTarget && dest == BlendFactor::kZero && op == BlendOp::kAdd) {
    // c d + d 0 is d c + 0.
    *a = c;
    *b = 0.0f;
    return true;
  }
  if (!constant(src) || !constant(dest)) return false;
  const float fs = BlendFactorValue(src, c, ca, 0.0f, 0.0f, k), fd = BlendFactorValue(dest, c, ca, 0.0f, 0.0f, k);
  switch (op) {
    case BlendOp::kAdd: *a = fd, *b = c * fs; return true;
    case BlendOp::kSubtract: *a = -fd, *b = c * fs; return true;  // c fs - d fd
    case BlendOp::kRevSubtract: *a = fd, *b = -(c * fs); return true;  // d fd - c fs
    default: return false;
  }
}

#if defined(__x86_64__)
// The kTable blend by its line, eight pixels at a time: n a multiple of 8.
[[gnu::target("avx2")]] void LineSpan8(const FlatColor& f, uint32_t mask, uint32_t* out, int n) {
  const __m256 unit = _mm256_set1_ps(kByte), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  const __m256i byte = _mm256_set1_epi32(0xFF), kept = _mm256_set1_epi32(static_cast<int>(~f.lineBytes));
  const __m256i store = _mm256_set1_epi32(static_cast<int>(mask));
  bool at[4];
  __m256 a[4], b[4];
  for (int k = 0; k < 4; ++k) {
    at[k] = ((f.lineBytes >> (8 * k)) & 0xFF) != 0;
    a[k] = _mm256_set1_ps(f.lineA[k]), b[k] = _mm256_set1_ps(f.lineB[k]);
  }
  for (int i = 0; i < n; i += 8) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
    __m256i w = _mm256_and_si256(old, kept);
    for (int k = 0; k < 4; ++k) {
      if (!at[k]) continue;
      const __m128i shift = _mm_cvtsi32_si128(8 * k);
      const __m256 d = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(old, shift), byte)), unit);
      const __m256 x = _mm256_max_ps(zero, _mm256_min_ps(one, _mm256_add_ps(_mm256_mul_ps(d, a[k]), b[k])));
      const __m256i v = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(x, scale), half));
      w = _mm256_or_si256(w, _mm256_sll_epi32(v, shift));
    }
    w = _mm256_or_si256(_mm256_and_si256(w, store), _mm256_andnot_si256(store, old));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), w);
  }
}

// Whether the processor runs the eight-lane spans (LineSpan8, ScaledEights).
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Whether the tables of colour c are a line per written byte (FlatColor::line), found from the
// blend's arithmetic and then checked: the vector span over every byte value gives the table's
// bytes, or the tables stay the way.
void FindFlatLine(const Setup& s, F4 c, const int laneAt[4], FlatColor* f) {
  f->line = false;
#if defined(__x86_64__)
  if (!HasAvx2()) return;
  const TargetBlendDesc& b = s.blend;
  f->lineBytes = 0;
  for (int k = 0; k < 4; ++k) {
    const int lane = laneAt[k];
    if (lane < 0 || !((s.storeMask >> (8 * k)) & 0xFF)) continue;
    float a = 0.0f, add = 0.0f;
    bool ok;
    if (lane == 3) {
      ok = LineOfBlend(b.srcAlpha, b.destAlpha, b.opAlpha, c[3], c[3], s.blendFactor[3], true, &a, &add);
    } else if (s.write == WriteKind::kAlpha) {
      ok = true, a = 1.0f - c[3], add = c[lane] * c[3];  // c ca + d (1 - ca)
    } else if (s.write == WriteKind::kAdditive) {
      ok = true, a = 1.0f, add = c[lane] * c[3];  // c ca + d
    } else {
      ok = LineOfBlend(b.src, b.dest, b.op, c[lane], c[3], s.blendFactor[lane], false, &a, &add);
    }
    if (!ok || !std::isfinite(a) || !std::isfinite(add)) return;
    f->lineA[k] = a, f->lineB[k] = add;
    f->lineBytes |= 0xFFu << (8 * k);
  }
  if (f->lineBytes == 0) return;
  uint32_t row[256];
  for (uint32_t v = 0; v < 256; ++v) row[v] = v * 0x01010101u;
  LineSpan8(*f, s.storeMask, row, 256);
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t old = v * 0x01010101u;
    const uint32_t w = f->table[0][v] | f->table[1][v] | f->table[2][v] | f->table[3][v];
    if (row[v] != ((w & s.storeMask) | (old & ~s.storeMask))) return;
  }
  f->line = true;
#else
  (void)s, (void)c, (void)laneAt;
#endif
}

// The tables of a blend of colour c (shaded) into the target, or false when a channel's result
// also reads another channel of the target.
bool BuildFlatTables(const Setup& s, F4 c, FlatColor* out) {
  const TargetBlendDesc& b = s.blend;
  if (s.write == WriteKind::kGeneral && (!SeparableFactor(b.src) || !SeparableFactor(b.dest))) return false;
  const Layout& l = s.targetLayout;
  const int lane[4] = {0, 1, 2, 3};
  int laneAt[4] = {-1, -1, -1, -1};  // the channel at each byte of the word
  const int at[4] = {l.r, l.g, l.b, l.a};
  for (int i = 0; i < 4; ++i)
    if (at[i] >= 0) laneAt[at[i]] = lane[i];
  bool same = true, constant = true;
  uint32_t first = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const F4 d = Splat(static_cast<float>(byte) * kByte);
    const I4 v = ToBytes(s.write == WriteKind::kAlpha ? Blended<WriteKind::kAlpha>(s, c, d)
                                                      : Blended<WriteKind::kGeneral>(s, c, d));
    for (int k = 0; k < 4; ++k) {
      const uint32_t keep = static_cast<uint32_t>(byte) << (8 * k);
      const uint32_t value = laneAt[k] >= 0 ? static_cast<uint32_t>(v[laneAt[k]]) << (8 * k) : keep;
      out->table[k][byte] = value;
      const uint32_t written = s.storeMask & (0xFFu << (8 * k));
      same = same && (value & written) == (keep & written);
      if (byte == 0) first |= value & written;
      constant = constant && (value & written) == (first & (0xFFu << (8 * k)));
    }
  }
  out->kind = same ? FlatColor::kUnchanged : constant ? FlatColor::kFill : FlatColor::kTable;
  out->word = first;
  out->line = false;
  if (out->kind == FlatColor::kTable) FindFlatLine(s, c, laneAt, out);
  return true;
}

void FlatSpan(const Setup& s, const FlatColor& f, uint8_t* row, int x0, int x1) {
  auto* out = reinterpret_cast<uint32_t*>(row) + x0;  // rows of 32-bit pixels are 4-byte aligned
  const int n = x1 - x0;
  const uint32_t mask = s.storeMask;
  switch (f.kind) {
    case FlatColor::kFill:
      if (mask == 0xFFFFFFFFu) {
        std::fill_n(out, n, f.word);
      } else {
        for (int i = 0; i < n; ++i) out[i] = (f.word & mask) | (out[i] & ~mask);
      }
      return;
    case FlatColor::kTable: {
      int i = 0;
#if defined(__x86_64__)
      if (f.line) {
        i = n & ~7;
        LineSpan8(f, mask, out, i);
      }
#endif
      for (; i < n; ++i) {
        const uint32_t old = out[i];
        const uint32_t w = f.table[0][old & 0xFF] | f.table[1][(old >> 8) & 0xFF] | f.table[2][(old >> 16) & 0xFF] |
                           f.table[3][old >> 24];
        out[i] = (w & mask) | (old & ~mask);
      }
      return;
    }
    case FlatColor::kDirect: {
      uint8_t* p = row + static_cast<size_t>(x0) * 4;
      for (int i = 0; i < n; ++i, p += 4) {
        if (s.write == WriteKind::kAlpha) WritePixel<WriteKind::kAlpha>(s, p, f.color);
        else WritePixel<WriteKind::kGeneral>(s, p, f.color);
      }
      return;
    }
    case FlatColor::kUnchanged: return;
  }
}

// ---- Upright scaled quads ----
//
// A textured triangle whose u follows x alone and whose v follows y alone samples the same texel
// columns, with the same weights, on every row, and the same texel rows all along a row: the
// columns are worked out once for the triangle and each texel row is read once into floats for
// the rows of a band that sample it, with the arithmetic of the general path.
struct ScaledColumns {
  int x0 = 0, x1 = 0;          // the columns worked out
  bool linear = false;
  std::vector<int> index;       // per column: its (left) texel's place in `offset`
  std::vector<float> wa, wia;   // linear: the right and left texels' weights per column
  std::vector<int32_t> offset;  // the texel columns read: byte offset in a row, -1 for the border
  // When the columns read are one run, first..first + offset.size() - 1: the indices
  // [inside0, inside1) of the run lie inside the texture and are read four texels a load.
  bool run = false;
  int first = 0, inside0 = 0, inside1 = 0;
  // Linear columns whose rows ScaledEights takes, eight pixels a load.
  bool eights = false;
  // Every weight one half, and each column's left texel two on from the last one's.
  bool halves = false;
};

// Whether the rows of a draw's upright linear quads may be worked eight pixels at a time
// (ScaledEights): four-byte texels, one vertex colour and a write that replaces, blends over or adds.
bool EightsTake(const Setup& s, const Spans& t) {
#if defined(__x86_64__)
  return s.shortcuts && HasAvx2() && s.texture.layout.bytes == 4 && t.flat &&
         (s.write == WriteKind::kReplace || s.write == WriteKind::kAlpha || s.write == WriteKind::kAdditive);
#else
  (void)s, (void)t;
  return false;
#endif
}

// Whether any eight neighbouring columns (or all of fewer) read at most sixteen texel columns,
// left and right texels of each: u follows x, so the columns only rise (or only fall) and the
// ends tell.
bool SpreadFits(const std::vector<int>& index) {
  for (size_t i = 0; i < index.size(); ++i)
    if (std::abs(index[std::min(i + 7, index.size() - 1)] - index[i]) > 14) return false;
  return true;
}

// The columns of [x0, x1), or false (no columns, or too many texels to read).
bool BuildScaledColumns(const Setup& s, const Spans& t, int x0, int x1, ScaledColumns* out) {
  if (x1 <= x0) return false;
  const Subresource& level = *s.texture.level;
  const float w = static_cast<float>(level.width);
  out->x0 = x0;
  out->x1 = x1;
  out->linear = s.texture.sampler.filter == Filter::kLinear;
  const size_t n = static_cast<size_t>(x1 - x0);
  std::vector<int> texel(n);
  if (out->linear) out->wa.resize(n), out->wia.resize(n);
  float u[kChunk];
  for (int x = x0, m = 0; x < x1; x += m) {
    m = std::min(kChunk, x1 - x);
    Along(t, 0, 0.5f, x, m, u);
    for (int k = 0; k < m; ++k) {
      const size_t i = static_cast<size_t>(x - x0 + k);
      if (out->linear) {
        const float su = u[k] * w - 0.5f;
        texel[i] = FloorInt(su);
        const float ax = su - static_cast<float>(texel[i]);
        out->wa[i] = ax;
        out->wia[i] = 1 - ax;
      } else {
        texel[i] = FloorInt(u[k] * w);
      }
    }
  }
  // The texel columns read, in order, once each. Columns within a few times n of each other (the
  // usual quad) are marked in a table rather than sorted.
  std::vector<int> need;
  std::vector<int> rank;  // from the table: need's index of column lowest + k
  int lowest = 0;
  {
    const auto [lo, hi] = std::minmax_element(texel.begin(), texel.end());
    lowest = *lo;
    const int64_t range = int64_t{*hi} - *lo + (out->linear ? 2 : 1);
    if (range <= static_cast<int64_t>(4 * n + 16)) {
      rank.assign(static_cast<size_t>(range), -1);
      for (int c : texel) {
        rank[static_cast<size_t>(c - lowest)] = 0;
        if (out->linear) rank[static_cast<size_t>(c - lowest) + 1] = 0;
      }
      need.reserve(static_cast<size_t>(range));
      for (size_t k = 0; k < rank.size(); ++k)
        if (rank[k] == 0) {
          rank[k] = static_cast<int>(need.size());
          need.push_back(lowest + static_cast<int>(k));
        }
    } else {
      need.reserve(out->linear ? 2 * n : n);
      for (int c : texel) {
        need.push_back(c);
        if (out->linear) need.push_back(c + 1);
      }
      std::sort(need.begin(), need.end());
      need.erase(std::unique(need.begin(), need.end()), need.end());
    }
  }
  // Columns with few gaps are read as one run, the gaps with them. A shifted or slightly enlarged
  // quad reaches a texel or two past an edge: only those are addressed one by one.
  const int first = need.front(), last = need.back();
  const int width = static_cast<int>(level.width);
  // Columns are held to +-2^30, so their span is counted in 64 bits.
  const int64_t span = int64_t{last} - first + 1;
  if (span <= static_cast<int64_t>(2 * need.size() + 8) && last >= 0 && first < width) {
    need.resize(static_cast<size_t>(span));
    for (size_t j = 0; j < need.size(); ++j) need[j] = first + static_cast<int>(j);
    out->run = true;
    out->first = first;
    out->inside0 = std::max(0, -first);
    out->inside1 = std::min(last, width - 1) - first + 1;
    // Every column from first to last is read: a column's place is its distance from first.
    rank.clear();
    lowest = first;
  }
  out->index.resize(n);
  if (out->run) {
    for (size_t i = 0; i < n; ++i) out->index[i] = texel[i] - lowest;
  } else if (!rank.empty()) {
    for (size_t i = 0; i < n; ++i) out->index[i] = rank[static_cast<size_t>(texel[i] - lowest)];
  } else {
    for (size_t i = 0; i < n; ++i)
      out->index[i] = static_cast<int>(std::lower_bound(need.begin(), need.end(), texel[i]) - need.begin());
  }
  if (out->linear)
    for (size_t i = 0; i < n; ++i)
      if (static_cast<size_t>(out->index[i]) + 1 >= need.size() || need[static_cast<size_t>(out->index[i]) + 1] != texel[i] + 1)
        return false;
  out->offset.resize(need.size());
  bool borderColumn = false;
  const int bytes = static_cast<int>(s.texture.layout.bytes);
  for (size_t j = 0; j < need.size(); ++j) {
    // Inside the texture every address mode leaves a column where it is.
    if (need[j] >= 0 && need[j] < width) {
      out->offset[j] = need[j] * bytes;
      continue;
    }
    bool border = false;
    const int x = AddressAny(s.texture.sampler.addressU, need[j], width, &border);
    out->offset[j] = border ? -1 : x * bytes;
    borderColumn = borderColumn || border;
  }
  out->eights = out->linear && !borderColumn && EightsTake(s, t) && SpreadFits(out->index);
  if (out->eights) {
    out->halves = true;
    for (size_t i = 0; i < n && out->halves; ++i)
      out->halves = out->wa[i] == 0.5f && out->wia[i] == 0.5f && (i == 0 || out->index[i] == out->index[i - 1] + 2);
  }
  return true;
}

// Texel rows of a band in floats, the two last read kept (going down, a row mostly reads one the
// row before it read).
struct ScaledRows {
  std::vector<F4> rows[2];
  int y[2] = {0, 0};
  bool valid[2] = {false, false};
  // The columns read of each row: a span reads only its own, so the two triangles of a quad do
  // not both read every texel of a row.
  size_t lo[2] = {0, 0}, hi[2] = {0, 0};

  int Find(int row) const {
    for (int i = 0; i < 2; ++i)
      if (valid[i] && y[i] == row) return i;
    return -1;
  }
  // Columns [from, to) of texel row `row` into slot.
  void Read(const Setup& s, const ScaledColumns& c, int slot, int row, size_t from, size_t to) {
    if (from >= to) return;
    F4* out = rows[slot].data();
    const Subresource& level = *s.texture.level;
    bool border = false;
    const int ty = AddressAny(s.texture.sampler.addressV, row, static_cast<int>(level.height), &border);
    const float* b = s.texture.sampler.borderColor;
    const F4 borderColor{b[0], b[1], b[2], b[3]};
    const uint8_t* bytes = level.bytes + static_cast<size_t>(ty) * level.rowPitch;
    auto one = [&](size_t j0, size_t j1) {
      for (size_t j = j0; j < j1; ++j)
        out[j] = border || c.offset[j] < 0 ? borderColor : Unpack(bytes + c.offset[j], s.texture.layout);
    };
    if (!c.run || border) return one(from, to);
    const size_t in0 = std::clamp(static_cast<size_t>(c.inside0), from, to);
    const size_t in1 = std::clamp(static_cast<size_t>(c.inside1), in0, to);
    one(from, in0);
    // Inside the texture every address mode leaves the texels where they are.
    if (in1 > in0)
      TexelRow<AddressMode::kClamp, AddressMode::kClamp>(s.texture, c.first + static_cast<int>(in0),
                                                         static_cast<int>(in1 - in0), ty, out + in0);
    one(in1, to);
  }
  // The slot holding texel row `row` with at least columns [from, to) read; a row not held yet
  // takes the slot other than `keep`.
  int Ensure(const Setup& s, const ScaledColumns& c, int row, size_t from, size_t to, int keep) {
    int i = Find(row);
    if (i < 0) {
      i = keep >= 0 ? 1 - keep : 0;
      rows[i].resize(c.offset.size());
      y[i] = row;
      valid[i] = true;
      lo[i] = hi[i] = from;
    }
    // The read columns stay one run: a span apart from them also reads the gap between.
    if (from < lo[i]) Read(s, c, i, row, from, lo[i]), lo[i] = from;
    if (to > hi[i]) Read(s, c, i, row, hi[i], to), hi[i] = to;
    return i;
  }
  // Texel rows row and (linear) row + 1, columns [from, to), in two slots.
  void Take(const Setup& s, const ScaledColumns& c, int row, size_t from, size_t to, const F4** r0, const F4** r1) {
    if (!r1) {
      *r0 = rows[Ensure(s, c, row, from, to, -1)].data();
      return;
    }
    const int i0 = Ensure(s, c, row, from, to, Find(row + 1));
    const int i1 = Ensure(s, c, row + 1, from, to, i0);
    *r0 = rows[i0].data();
    *r1 = rows[i1].data();
  }

  // The eight-pixel path's rows filtered across, kept while the quad's rows go down less than a
  // texel a row: the next row mostly reads the same texel row. Channel planes of the columns'
  // length (and eight floats over) from c.x0; [lo, hi) of them hold the row's values.
  struct Across {
    int ty = -1;
    int lo = 0, hi = 0;
    size_t plane = 0;  // floats a channel plane
    float* h = nullptr;
    std::vector<float> store;  // h, unless the planes are another's
  };
  Across across[2];
  // The slot for texel row ty: one held for another row than `other` (the span's second row)
  // starts empty.
  Across* HoldAcross(const ScaledColumns& c, int ty, int other) {
    for (Across& a : across)
      if (a.ty == ty) return &a;
    Across* a = across[0].ty == other ? &across[1] : &across[0];
    a->ty = ty;
    a->lo = a->hi = 0;
    a->plane = c.index.size() + 8;
    a->store.resize(4 * a->plane);
    a->h = a->store.data();
    return a;
  }
};

// Texel rows filtered across that held draws of bitwise the same columns share, those columns
// perhaps shifted by whole pixels from one draw to another (the blur's taps): each texel row is
// filtered once for all of them. A draw's pixel x is place x - origin of the planes.
struct SharedAcross {
  static constexpr int kSlots = 8;  // the taps one above and one below read six rows a row
  ScaledRows::Across slots[kSlots];
  uint64_t used[kSlots] = {};
  uint64_t clock = 0;
  // Rows filtered down as well, by texel rows and weight: a tap a row below another reads what
  // that one filtered a row later (the blur's five taps filter each such row once). Three are
  // read a row, each for three rows.
  static constexpr int kFilteredSlots = 4;
  struct Filtered {
    int ty0 = -1, ty1 = -1;
    uint32_t ay = 0;
    uint64_t used = 0;
    ScaledRows::Across values;
  };
  Filtered filtered[kFilteredSlots];
  // The slot for texel rows ty0 and ty1 at weight ay (bits): one not held takes the slot longest
  // unused and starts empty.
  ScaledRows::Across* HoldFiltered(int ty0, int ty1, uint32_t ay) {
    Filtered* pick = &filtered[0];
    for (Filtered& f : filtered) {
      if (f.ty0 == ty0 && f.ty1 == ty1 && f.ay == ay) {
        f.used = ++clock;
        return &f.values;
      }
      if (f.used < pick->used) pick = &f;
    }
    pick->ty0 = ty0, pick->ty1 = ty1, pick->ay = ay;
    pick->used = ++clock;
    pick->values.lo = pick->values.hi = 0;
    return &pick->values;
  }
  // The slot for texel row ty: a row not held takes the slot longest unused other than the one
  // holding `other`, and starts empty.
  ScaledRows::Across* Hold(int ty, int other) {
    ScaledRows::Across* pick = nullptr;
    uint64_t oldest = UINT64_MAX;
    for (int i = 0; i < kSlots; ++i) {
      ScaledRows::Across& a = slots[i];
      if (a.ty == ty) {
        used[i] = ++clock;
        return &a;
      }
      if (a.ty != other && used[i] < oldest) oldest = used[i], pick = &a;
    }
    used[pick - slots] = ++clock;
    pick->ty = ty;
    pick->lo = pick->hi = 0;
    return pick;
  }
};
struct ShareAcross {
  SharedAcross* across;
  int origin;
};

// What the eight-pixel path takes and keeps of a span's rows (each slot may be null): its two
// texel rows filtered across and the two filtered down at its weight, at places x - origin.
struct EightsHeld {
  ScaledRows::Across* across[2] = {nullptr, nullptr};
  ScaledRows::Across* filtered = nullptr;
  int origin = 0;
};

#if defined(__x86_64__)
// The blend factors and operations of FactorFours and CombineFours, eight lanes at a time.
[[gnu::target("avx2")]] VM_INLINE __m256 FactorEights(BlendFactor f, __m256 src, __m256 srcA, __m256 dst, __m256 dstA,
                                                      __m256 constant) {
  const __m256 one = _mm256_set1_ps(1.0f);
  switch (f) {
    case BlendFactor::kZero: return _mm256_setzero_ps();
    case BlendFactor::kOne: return one;
    case BlendFactor::kSrcColor: return src;
    case BlendFactor::kInvSrcColor: return _mm256_sub_ps(one, src);
    case BlendFactor::kSrcAlpha: return srcA;
    case BlendFactor::kInvSrcAlpha: return _mm256_sub_ps(one, srcA);
    case BlendFactor::kDestAlpha: return dstA;
    case BlendFactor::kInvDestAlpha: return _mm256_sub_ps(one, dstA);
    case BlendFactor::kDestColor: return dst;
    case BlendFactor::kInvDestColor: return _mm256_sub_ps(one, dst);
    case BlendFactor::kSrcAlphaSat: return _mm256_min_ps(_mm256_sub_ps(one, dstA), srcA);
    case BlendFactor::kBlendFactor: return constant;
    case BlendFactor::kInvBlendFactor: return _mm256_sub_ps(one, constant);
  }
  return _mm256_setzero_ps();
}

[[gnu::target("avx2")]] VM_INLINE __m256 UnitEights(__m256 v) {
  return _mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), v));
}

// The sixteen texel words of columns base to base + 15 of a row: loaded whole where the run's
// columns lie inside the texture, else column by column (columns past the last read as 0).
[[gnu::target("avx2")]] VM_INLINE void EightsWindow(const ScaledColumns& c, const uint8_t* bytes, int base, __m256i* lo,
                                                    __m256i* hi) {
  if (c.run && base >= c.inside0 && base + 16 <= c.inside1) {
    const uint8_t* p = bytes + c.offset[static_cast<size_t>(base)];
    *lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    *hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return;
  }
  alignas(32) uint32_t w[16] = {};
  for (int j = 0; j < 16; ++j) {
    const size_t col = static_cast<size_t>(base + j);
    if (col < c.offset.size()) std::memcpy(&w[j], bytes + c.offset[col], 4);
  }
  *lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
  *hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 8));
}

// Shuffle masks taking byte `at` of each of eight words into the word's low byte, the rest 0.
#define VM_BYTE_OF(at) at, 0x80, 0x80, 0x80, at + 4, 0x80, 0x80, 0x80, at + 8, 0x80, 0x80, 0x80, at + 12, 0x80, 0x80, 0x80
alignas(32) constexpr uint8_t kByteMasks[4][32] = {{VM_BYTE_OF(0), VM_BYTE_OF(0)},
                                                   {VM_BYTE_OF(1), VM_BYTE_OF(1)},
                                                   {VM_BYTE_OF(2), VM_BYTE_OF(2)},
                                                   {VM_BYTE_OF(3), VM_BYTE_OF(3)}};
#undef VM_BYTE_OF

[[gnu::target("avx2")]] VM_INLINE __m256i ByteMask(int at) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(kByteMasks[at]));
}

// The channel a mask takes from eight words, times 1/255 as Unpack gives it.
[[gnu::target("avx2")]] VM_INLINE __m256 ChannelEights(__m256i words, __m256i mask) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(words, mask)), _mm256_set1_ps(kByte));
}

// Words at lanes `at` (0 to 15) of the sixteen in lo, hi; high: at > 7.
[[gnu::target("avx2")]] VM_INLINE __m256i PickEights(__m256i lo, __m256i hi, __m256i at, __m256i high) {
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, at), _mm256_permutevar8x32_epi32(hi, at), high);
}

// What an eight-pixel span needs of its draw, worked out once a span.
struct EightsDraw {
  __m256i texelMask[4], targetMask[4];
  __m256i texelAlpha;  // or-ed into texels without alpha: a byte of 255 reads exactly one, as Unpack gives it
  __m256 flat[4], scale[4], offset[4];
  __m256 alphaConstant;
  bool unscaled, tested, multiply, opaque, alphaWritten;
  bool alphaStored;  // the store mask keeps an alpha byte of the draw's
  bool white[4];  // the vertex colour's channel is one: multiplying by it gives the value back
};

[[gnu::target("avx2")]] void SetEightsDraw(const Setup& s, const Spans& t, EightsDraw* e) {
  const Layout tl = s.texture.layout, l = s.targetLayout;
  const int texelAt[4] = {tl.r, tl.g, tl.b, tl.a < 0 ? 3 : tl.a}, targetAt[4] = {l.r, l.g, l.b, std::max(l.a, 0)};
  e->unscaled = true;
  for (int i = 0; i < 4; ++i) {
    e->texelMask[i] = ByteMask(texelAt[i]);
    e->targetMask[i] = ByteMask(targetAt[i]);
    e->flat[i] = _mm256_set1_ps(t.color[i]);
    e->white[i] = t.color[i] == 1.0f;
    e->scale[i] = _mm256_set1_ps(s.scale[i]);
    e->offset[i] = _mm256_set1_ps(s.offset[i]);
    e->unscaled = e->unscaled && s.scale[i] == 1.0f && s.offset[i] == 0.0f;
  }
  e->texelAlpha = _mm256_set1_epi32(tl.a < 0 ? static_cast<int>(0xFF000000u) : 0);
  e->alphaConstant = _mm256_set1_ps(s.blendFactor[3]);
  e->tested = s.threshold > 0.0f;
  e->multiply = s.multiply != 0.0f;
  e->opaque = s.opaque != 0.0f;
  e->alphaWritten = (s.blend.writeMask & kWriteAlpha) && l.a >= 0;
  e->alphaStored = l.a >= 0 && ((s.storeMask >> (8 * l.a)) & 0xFFu) != 0;
}

// A draw whose shading only multiplies alpha by its vertex colour's: white otherwise, no scale or
// offset, no alpha test or switches (the blur's taps and most sprites).
bool PlainEights(const Setup& s, const Spans& t) {
  bool plain = t.color[0] == 1.0f && t.color[1] == 1.0f && t.color[2] == 1.0f && !(s.threshold > 0.0f) &&
               s.multiply == 0.0f && s.opaque == 0.0f;
  for (int i = 0; i < 4; ++i) plain = plain && s.scale[i] == 1.0f && s.offset[i] == 0.0f;
  return plain;
}

// A clamped channel times 255 plus a half, truncated, as ToBytes takes it.
// clamped: c is in [0, 1] already.
[[gnu::target("avx2")]] VM_INLINE __m256i BytesEights(__m256 c, bool clamped) {
  if (!clamped) c = UnitEights(c);
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Eight filtered texels, shaded and written over the target words old as ShadeFours writes
// four; the words to store. A vertex colour of one and (unscaled) a scale of one and an offset
// of zero leave the values as they are. kSwap: the target holds blue first. Bytes the draw does
// not store take any value: the store mask keeps the old ones. kPlain: the draw is PlainEights, and
// what that rules out is not asked.
template <WriteKind kKind, bool kSwap, bool kPlain>
[[gnu::target("avx2")]] VM_INLINE __m256i ShadeEights(const Setup& s, const EightsDraw& e, __m256* col, __m256i old) {
  const __m256 one = _mm256_set1_ps(1.0f);
  for (int i = 0; i < 4; ++i) {
    if ((!kPlain || i == 3) && !e.white[i]) col[i] = _mm256_mul_ps(e.flat[i], col[i]);
    if (!kPlain && !e.unscaled) col[i] = _mm256_add_ps(_mm256_mul_ps(col[i], e.scale[i]), e.offset[i]);
    col[i] = UnitEights(col[i]);
  }
  __m256i keep = _mm256_set1_epi32(static_cast<int>(s.storeMask));
  // A discarded pixel keeps every byte.
  if (!kPlain && e.tested)
    keep = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(col[3], _mm256_set1_ps(s.threshold), _CMP_LT_OQ)), keep);
  if (!kPlain && e.multiply) {
    // Transparent parts multiply by white.
    const __m256 alpha = col[3], inverse = _mm256_sub_ps(one, alpha);
    for (int i = 0; i < 3; ++i) col[i] = _mm256_add_ps(_mm256_mul_ps(col[i], alpha), inverse);
  }
  if (!kPlain && e.opaque) col[3] = one;
  if constexpr (kKind != WriteKind::kReplace) {
    const TargetBlendDesc& b = s.blend;
    const __m256 alpha = col[3];
    const __m256 inverse = _mm256_sub_ps(one, alpha);
    for (int i = 0; i < 3; ++i) {
      const __m256 d = ChannelEights(old, e.targetMask[i]);
      if constexpr (kKind == WriteKind::kAlpha) col[i] = _mm256_add_ps(_mm256_mul_ps(col[i], alpha), _mm256_mul_ps(d, inverse));
      else col[i] = _mm256_add_ps(_mm256_mul_ps(col[i], alpha), d);
    }
    if (e.alphaWritten) {
      const __m256 d = ChannelEights(old, e.targetMask[3]);
      const __m256 fs = FactorEights(b.srcAlpha, alpha, alpha, d, d, e.alphaConstant);
      const __m256 fd = FactorEights(b.destAlpha, alpha, alpha, d, d, e.alphaConstant);
      col[3] = BlendCombine8(b.opAlpha, _mm256_mul_ps(alpha, fs), _mm256_mul_ps(d, fd));
    }
  }
  // Rounded bytes as ToBytes gives them, through the saturating packs of PackFours. A replacing
  // write without the multiply takes the values clamped above, which clamping leaves as they are.
  const bool clamped = kKind == WriteKind::kReplace && (kPlain || !e.multiply);
  const __m256i q0 = BytesEights(col[kSwap ? 2 : 0], clamped), q1 = BytesEights(col[1], clamped);
  const __m256i q2 = BytesEights(col[kSwap ? 0 : 2], clamped);
  const __m256i q3 = e.alphaStored ? BytesEights(col[3], clamped) : _mm256_setzero_si256();
  // Per half: bytes q0 of its four pixels, q2's, q1's, q3's; then put pixel by pixel.
  const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(q0, q2), _mm256_packs_epi32(q1, q3));
  const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0, 8, 4, 12, 1, 9, 5, 13,
                                         2, 10, 6, 14, 3, 11, 7, 15);
  const __m256i words = _mm256_shuffle_epi8(packed, order);
  return _mm256_or_si256(_mm256_and_si256(words, keep), _mm256_andnot_si256(keep, old));
}

// Whether held holds the eight pixels at place rel (m of them in the group), and if so their values.
[[gnu::target("avx2")]] VM_INLINE bool HeldEights(const ScaledRows::Across* held, int rel, int m, __m256* h) {
  if (!held || rel < held->lo || rel + m > held->hi) return false;
  for (int i = 0; i < 4; ++i) h[i] = _mm256_loadu_ps(held->h + i * held->plane + static_cast<size_t>(rel));
  return true;
}

// Keeps the eight values h at place rel (m of them in the group) in held, if any.
[[gnu::target("avx2")]] VM_INLINE void KeepEights(ScaledRows::Across* held, int rel, int m, const __m256* h) {
  if (!held) return;
  const size_t plane = held->plane;
  float* to = held->h + static_cast<size_t>(rel);
  if (m == 8) {
    for (int i = 0; i < 4; ++i) _mm256_storeu_ps(to + i * plane, h[i]);
  } else {
    // Lanes past a short group hold another pixel's values: only the group's are kept (a masked
    // store is slow on some processors).
    alignas(32) float lanes[8];
    for (int i = 0; i < 4; ++i) {
      _mm256_store_ps(lanes, h[i]);
      std::memcpy(to + i * plane, lanes, static_cast<size_t>(m) * sizeof(float));
    }
  }
  if (held->lo < held->hi && rel <= held->hi && rel + m >= held->lo) {
    held->lo = std::min(held->lo, rel);
    held->hi = std::max(held->hi, rel + m);
  } else {
    held->lo = rel;
    held->hi = rel + m;
  }
}

// One texel row filtered across for the eight pixels at place rel, worked out (and kept in held).
[[gnu::target("avx2")]] VM_INLINE void AcrossEights(const ScaledColumns& c, const EightsDraw& e, const uint8_t* bytes,
                                                    ScaledRows::Across* held, int base, int rel, int m, __m256i k0,
                                                    __m256i k1, __m256i high0, __m256i high1, __m256 a, __m256 ia,
                                                    __m256* h) {
  __m256i lo, hi;
  EightsWindow(c, bytes, base, &lo, &hi);
  const __m256i left = _mm256_or_si256(PickEights(lo, hi, k0, high0), e.texelAlpha);
  const __m256i right = _mm256_or_si256(PickEights(lo, hi, k1, high1), e.texelAlpha);
  for (int i = 0; i < 4; ++i) {
    const __m256i mask = e.texelMask[i];
    h[i] = _mm256_add_ps(_mm256_mul_ps(ChannelEights(left, mask), ia), _mm256_mul_ps(ChannelEights(right, mask), a));
  }
  KeepEights(held, rel, m, h);
}

// An upright linear quad's span, eight pixels at a time straight from the texel bytes of rows
// row0 and row1: each lane takes the arithmetic of ScaledSpan's filter and ShadeFours' shading
// and write, so the bytes are theirs. Eight pixels read at most sixteen texel columns
// (ScaledColumns::eights).
// kHalf: every weight is one half and each pixel's columns two on from the last
// (ScaledColumns::halves, ay one half). (r0 / 2 + r0' / 2) / 2 + (r1 / 2 + r1' / 2) / 2 takes
// exact halvings of values far from the smallest floats, so it is ((r0 + r0') + (r1 + r1')) / 4
// with the same roundings: the sums of neighbouring texels, in lanes of pixels 0, 1, 4, 5, 2, 3, 6, 7.
// held: rows 0 and 1 filtered across, and both filtered down, taken where held and kept where
// worked out (kHalf takes none). kFiltered: held has rows filtered down (a loop of its own, so
// that draws without them keep their values in registers).
template <WriteKind kKind, bool kHalf, bool kSwap, bool kPlain, bool kFiltered>
[[gnu::target("avx2")]] void ScaledEightsOf(const Setup& s, const Spans& t, const ScaledColumns& c, const uint8_t* row0,
                                            const uint8_t* row1, float ay, uint8_t* row, int x0, int x1,
                                            const EightsHeld& held) {
  static_assert(!(kHalf && kFiltered));
  ScaledRows::Across* const filtered = kFiltered ? held.filtered : nullptr;
  EightsDraw e;
  SetEightsDraw(s, t, &e);
  const __m256 iay = _mm256_set1_ps(1 - ay), vay = _mm256_set1_ps(ay), quarter = _mm256_set1_ps(0.25f);
  const __m256i seven = _mm256_set1_epi32(7), oneI = _mm256_set1_epi32(1);
  alignas(32) int32_t atTail[8];
  alignas(32) float waTail[8], wiaTail[8];
  alignas(32) uint32_t tail[8];
  // The columns of the m pixels from x: their texels' places (and weights), and the lowest place.
  auto columnsAt = [&](int x, int m, const int32_t** at, const float** wa, const float** wia) {
    const size_t first = static_cast<size_t>(x - c.x0);
    *at = c.index.data() + first;
    if constexpr (!kHalf) *wa = c.wa.data() + first, *wia = c.wia.data() + first;
    if (m < 8) {
      // Lanes past a short group repeat its last pixel's column and are not stored.
      for (int i = 0; i < 8; ++i) {
        const size_t k = first + static_cast<size_t>(std::min(i, m - 1));
        atTail[i] = c.index[k];
        if constexpr (!kHalf) waTail[i] = c.wa[k], wiaTail[i] = c.wia[k];
      }
      *at = atTail, *wa = waTail, *wia = wiaTail;
    }
    return std::min((*at)[0], (*at)[m - 1]);
  };
  for (int x = x0; x < x1; x += 8) {
    const int m = std::min(8, x1 - x);
    uint8_t* out = row + static_cast<size_t>(x) * 4;
    __m256i old;
    if (m < 8) {
      std::memcpy(tail, out, static_cast<size_t>(m) * 4);
      old = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
    } else {
      old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    }
    __m256 col[4];
    const int32_t* at = nullptr;
    const float* wa = nullptr;
    const float* wia = nullptr;
    if constexpr (kHalf) {
      const int base = columnsAt(x, m, &at, &wa, &wia);
      __m256i lo0, hi0, lo1, hi1;
      EightsWindow(c, row0, base, &lo0, &hi0);
      EightsWindow(c, row1, base, &lo1, &hi1);
      old = _mm256_permute4x64_epi64(old, _MM_SHUFFLE(3, 1, 2, 0));
      lo0 = _mm256_or_si256(lo0, e.texelAlpha), hi0 = _mm256_or_si256(hi0, e.texelAlpha);
      lo1 = _mm256_or_si256(lo1, e.texelAlpha), hi1 = _mm256_or_si256(hi1, e.texelAlpha);
      for (int i = 0; i < 4; ++i) {
        const __m256i mask = e.texelMask[i];
        const __m256 sum0 = _mm256_hadd_ps(ChannelEights(lo0, mask), ChannelEights(hi0, mask));
        const __m256 sum1 = _mm256_hadd_ps(ChannelEights(lo1, mask), ChannelEights(hi1, mask));
        col[i] = _mm256_mul_ps(_mm256_add_ps(sum0, sum1), quarter);
      }
    } else if (const int rel = x - held.origin; !kFiltered || !HeldEights(filtered, rel, m, col)) {
      ScaledRows::Across* const across0 = held.across[0];
      ScaledRows::Across* const across1 = held.across[1];
      __m256 h0[4], h1[4];
      const bool held0 = HeldEights(across0, rel, m, h0), held1 = HeldEights(across1, rel, m, h1);
      if (!held0 || !held1) {
        const int base = columnsAt(x, m, &at, &wa, &wia);
        const __m256i k0 =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), _mm256_set1_epi32(base));
        const __m256i k1 = _mm256_add_epi32(k0, oneI);
        const __m256i high0 = _mm256_cmpgt_epi32(k0, seven), high1 = _mm256_cmpgt_epi32(k1, seven);
        const __m256 a = _mm256_loadu_ps(wa), ia = _mm256_loadu_ps(wia);
        if (!held0) AcrossEights(c, e, row0, across0, base, rel, m, k0, k1, high0, high1, a, ia, h0);
        if (!held1) AcrossEights(c, e, row1, across1, base, rel, m, k0, k1, high0, high1, a, ia, h1);
      }
      for (int i = 0; i < 4; ++i) col[i] = _mm256_add_ps(_mm256_mul_ps(h0[i], iay), _mm256_mul_ps(h1[i], vay));
      if constexpr (kFiltered) KeepEights(filtered, rel, m, col);
    }
    __m256i result = ShadeEights<kKind, kSwap, kPlain>(s, e, col, old);
    if constexpr (kHalf) result = _mm256_permute4x64_epi64(result, _MM_SHUFFLE(3, 1, 2, 0));
    if (m < 8) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail), result);
      std::memcpy(out, tail, static_cast<size_t>(m) * 4);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
    }
  }
}

template <WriteKind kKind>
void ScaledEightsWrite(const Setup& s, const Spans& t, const ScaledColumns& c, const uint8_t* row0, const uint8_t* row1,
                       float ay, uint8_t* row, int x0, int x1, const EightsHeld& held) {
  const bool half = c.halves && ay == 0.5f, swap = s.targetLayout.r == 2;
  auto of = [&]<bool kHalf, bool kSwap>() {
    constexpr bool kNo = false, kYes = !kHalf;
    const bool plain = PlainEights(s, t), filtered = !kHalf && held.filtered;
    if (plain && filtered) ScaledEightsOf<kKind, kHalf, kSwap, true, kYes>(s, t, c, row0, row1, ay, row, x0, x1, held);
    else if (plain) ScaledEightsOf<kKind, kHalf, kSwap, true, kNo>(s, t, c, row0, row1, ay, row, x0, x1, held);
    else if (filtered) ScaledEightsOf<kKind, kHalf, kSwap, false, kYes>(s, t, c, row0, row1, ay, row, x0, x1, held);
    else ScaledEightsOf<kKind, kHalf, kSwap, false, kNo>(s, t, c, row0, row1, ay, row, x0, x1, held);
  };
  if (half) {
    if (swap) of.template operator()<true, true>();
    else of.template operator()<true, false>();
  } else {
    if (swap) of.template operator()<false, true>();
    else of.template operator()<false, false>();
  }
}

void ScaledEights(const Setup& s, const Spans& t, const ScaledColumns& c, const uint8_t* row0, const uint8_t* row1,
                  float ay, uint8_t* row, int x0, int x1, const EightsHeld& held) {
  switch (s.write) {
    case WriteKind::kReplace:
      return ScaledEightsWrite<WriteKind::kReplace>(s, t, c, row0, row1, ay, row, x0, x1, held);
    case WriteKind::kAlpha:
      return ScaledEightsWrite<WriteKind::kAlpha>(s, t, c, row0, row1, ay, row, x0, x1, held);
    default: return ScaledEightsWrite<WriteKind::kAdditive>(s, t, c, row0, row1, ay, row, x0, x1, held);
  }
}
#endif

// share (or null): the texel rows filtered across that the span takes and keeps, shared with
// other draws of the same columns.
void ScaledSpan(const Setup& s, const Spans& t, const ScaledColumns& c, ScaledRows* rows, uint8_t* row, int x0,
                int x1, float yc, const ShareAcross* share) {
  const Subresource& level = *s.texture.level;
  float v;
  Along(t, 1, yc, x0, 1, &v);
  const F4* r0 = nullptr;
  const F4* r1 = nullptr;
  F4 iay{}, vay{};
  // The columns the span reads: u follows x, so its two ends bound them.
  const int e0 = c.index[static_cast<size_t>(x0 - c.x0)], e1 = c.index[static_cast<size_t>(x1 - 1 - c.x0)];
  const size_t from = static_cast<size_t>(std::min(e0, e1));
  const size_t to = static_cast<size_t>(std::max(e0, e1)) + (c.linear ? 2 : 1);
  if (c.linear) {
    const float sv = v * static_cast<float>(level.height) - 0.5f;
    const int y = FloorInt(sv);
    const float ay = sv - static_cast<float>(y);
#if defined(__x86_64__)
    if (c.eights) {
      bool border0 = false, border1 = false;
      const int height = static_cast<int>(level.height);
      const int ty0 = AddressAny(s.texture.sampler.addressV, y, height, &border0);
      const int ty1 = AddressAny(s.texture.sampler.addressV, y + 1, height, &border1);
      if (!border0 && !border1) {
        // Rows filtered across are kept only where the next row may read them again: the quad goes
        // down less than a texel a row, and its texture is not the target the rows are written to.
        // Draws that share rows also share them filtered down.
        EightsHeld held;
        held.origin = c.x0;
        if (share) {
          held.across[0] = share->across->Hold(ty0, ty1);
          held.across[1] = share->across->Hold(ty1, ty0);
          held.filtered = share->across->HoldFiltered(ty0, ty1, std::bit_cast<uint32_t>(ay));
          held.origin = share->origin;
        } else if (std::fabs(t.attr[1].gy * static_cast<float>(level.height)) < 1.0f && s.texture.level != s.target) {
          held.across[0] = rows->HoldAcross(c, ty0, ty1);
          held.across[1] = rows->HoldAcross(c, ty1, ty0);
        }
        ScaledEights(s, t, c, level.bytes + static_cast<size_t>(ty0) * level.rowPitch,
                     level.bytes + static_cast<size_t>(ty1) * level.rowPitch, ay, row, x0, x1, held);
        return;
      }
    }
#endif
    iay = Splat(1 - ay);
    vay = Splat(ay);
    rows->Take(s, c, y, from, to, &r0, &r1);
  } else {
    rows->Take(s, c, FloorInt(v * static_cast<float>(level.height)), from, to, &r0, nullptr);
  }
  F4 texels[kChunk];
  for (int x = x0, n = 0; x < x1; x += n) {
    n = std::min(x1, (x / kChunk + 1) * kChunk) - x;
    const int first = x - c.x0;
    if (c.linear) {
      for (int i = 0; i < n; ++i) {
        const int k = c.index[static_cast<size_t>(first + i)];
        const F4 a = Splat(c.wa[static_cast<size_t>(first + i)]);
        const F4 ia = Splat(c.wia[static_cast<size_t>(first + i)]);
        texels[i] = (r0[k] * ia + r0[k + 1] * a) * iay + (r1[k] * ia + r1[k + 1] * a) * vay;
      }
    } else {
      for (int i = 0; i < n; ++i) texels[i] = r0[c.index[static_cast<size_t>(first + i)]];
    }
    ShadeChunk(s, t, yc, x, n, texels, row + static_cast<size_t>(x) * s.targetLayout.bytes);
  }
}

enum class SpanBlend { kNone, kCopy, kAlpha };

bool Is(const TargetBlendDesc& b, BlendFactor src, BlendFactor dest) {
  return b.src == src && b.dest == dest && b.op == BlendOp::kAdd;
}

// A span that is a plain copy or alpha blend of texels one to one (white vertices, no scale,
// offset, test or switches, same pixel layout, texel centres on pixel centres).
SpanBlend FastKind(const Setup& s, const Vertex* v) {
  if (s.program != FixedProgram::kTexture2D || !s.texture.usable) return SpanBlend::kNone;
  for (int i = 0; i < 3; ++i)
    if (v[i].c.r != 1.0f || v[i].c.g != 1.0f || v[i].c.b != 1.0f || v[i].c.a != 1.0f) return SpanBlend::kNone;
  for (int i = 0; i < 4; ++i)
    if (s.scale[i] != 1.0f || s.offset[i] != 0.0f) return SpanBlend::kNone;
  if (s.threshold > 0.0f || s.multiply != 0.0f) return SpanBlend::kNone;
  const Layout& t = s.texture.layout;
  const Layout& d = s.targetLayout;
  if (t.bytes != 4 || d.bytes != 4 || t.r != d.r || t.g != d.g || t.b != d.b || t.a != 3 || d.a != 3)
    return SpanBlend::kNone;
  const TargetBlendDesc& b = s.blend;
  const uint8_t rgb = kWriteRed | kWriteGreen | kWriteBlue;
  const bool alphaKept = (b.writeMask & kWriteAll) == rgb;
  const bool alphaCopied = (b.writeMask & kWriteAll) == kWriteAll && b.enable && b.srcAlpha == BlendFactor::kOne &&
                           b.destAlpha == BlendFactor::kZero && b.opAlpha == BlendOp::kAdd && s.opaque == 0.0f;
  if (!b.enable && b.writeMask == kWriteAll && s.opaque == 0.0f) return SpanBlend::kCopy;
  if (!alphaKept && !alphaCopied) return SpanBlend::kNone;
  if (!b.enable || Is(b, BlendFactor::kOne, BlendFactor::kZero)) return SpanBlend::kCopy;
  // The opaque switch blends by an alpha of one: the texel copies take those.
  if (Is(b, BlendFactor::kSrcAlpha, BlendFactor::kInvSrcAlpha) && alphaKept && s.opaque == 0.0f)
    return SpanBlend::kAlpha;
  return SpanBlend::kNone;
}

// Texel index of an exact one-to-one sample, or false.
bool ExactTexel(const TextureView& t, float coord, uint32_t size, int* out) {
  if (!(std::fabs(coord) < 1.0e6f)) return false;  // NaN or far outside: the general path's
  const float f = coord * static_cast<float>(size) - 0.5f;
  const float n = std::round(f);
  if (std::fabs(f - n) > 1.0f / 512.0f) {
    if (t.sampler.filter != Filter::kPoint) return false;
    *out = static_cast<int>(std::floor(coord * static_cast<float>(size)));
    return true;
  }
  *out = static_cast<int>(n);
  return true;
}

void CopyKeepAlpha(const uint32_t* __restrict src, uint32_t* __restrict dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels a step: the compiler does not always find this where the function is inlined.
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_andnot_si128(alpha, sp), _mm_and_si128(alpha, dp)));
  }
#endif
  for (; i < n; ++i) dst[i] = (src[i] & 0x00FFFFFFu) | (dst[i] & 0xFF000000u);
}

// Source over destination by the source alpha, rounded; the destination keeps its alpha.
void BlendKeepAlpha(const uint32_t* __restrict src, uint32_t* __restrict dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  // The word arithmetic below in 16-bit lanes, four pixels at a time: a channel's
  // s a + d (255 - a) + 128 is at most 65153 and fits its lane, as it fits its half-word there.
  const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i mixed[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i s16 = h ? _mm_unpackhi_epi8(sp, zero) : _mm_unpacklo_epi8(sp, zero);
      const __m128i d16 = h ? _mm_unpackhi_epi8(dp, zero) : _mm_unpacklo_epi8(dp, zero);
      const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
      __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(all, a))), half);
      t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      mixed[h] = t;
    }
    const __m128i rgb = _mm_packus_epi16(mixed[0], mixed[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_andnot_si128(alpha, rgb), _mm_and_si128(alpha, dp)));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t sp = src[i], dp = dst[i];
    const uint32_t a = sp >> 24, ia = 255 - a;
    uint32_t rb = (sp & 0x00FF00FFu) * a + (dp & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((sp >> 8) & 0xFFu) * a + ((dp >> 8) & 0xFFu) * ia + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    dst[i] = rb | (g << 8) | (dp & 0xFF000000u);
  }
}

void FastSpan(const Setup& s, SpanBlend kind, uint8_t* row, int x0, int x1, int tx, int ty) {
  const Subresource& l = *s.texture.level;
  const uint8_t* src = l.bytes + static_cast<size_t>(ty) * l.rowPitch + static_cast<size_t>(tx) * 4;
  uint8_t* dst = row + static_cast<size_t>(x0) * 4;
  const int n = x1 - x0;
  // Rows of 32-bit pixels are 4-byte aligned in both textures.
  const auto* in = reinterpret_cast<const uint32_t*>(src);
  auto* out = reinterpret_cast<uint32_t*>(dst);
  if (kind == SpanBlend::kCopy) {
    if (s.blend.writeMask & kWriteAlpha) std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    else CopyKeepAlpha(in, out, n);
    return;
  }
  BlendKeepAlpha(in, out, n);
}

// Texel spans: a draw whose pixels each take their own texel's bytes, moved into the target's
// layout. The general path filters and shades in floats; its result is the texel's bytes when
// (a) the colour is the texel times white, with no scale, offset, test or multiply, (b) the write
// replaces, or blends by an alpha of one with the target's alpha left, and (c) each sample's
// weight on its own texel is within 2^-12 of one: the other texels (or a border colour in
// [0, 1]) then move a channel by less than a quarter of a byte, which the rounding drops.
// (c) is checked for every column of the draw and each row, with the general path's arithmetic.
struct TexelCopy {
  bool usable = false;
  bool swap = false;        // red and blue change places between the layouts
  uint32_t alphaOr = 0;     // the alpha byte set to 255
  uint32_t mask = 0;        // the target bytes written
  int dx = 0;               // texel column of pixel column x: x + dx
  int x0 = 0, x1 = 0;       // the columns checked
};

constexpr float kNearTexel = 1.0f / 4096.0f;

// The texel a linear sample at s (a texel coordinate less a half) takes nearly whole, or false.
VM_INLINE bool NearTexel(float s, int* out) {
  const int i = FloorInt(s);
  const float a = s - static_cast<float>(i);
  if (a <= kNearTexel) *out = i;
  else if (a >= 1.0f - kNearTexel) *out = i + 1;
  else return false;
  return true;
}

bool BorderInUnitRange(const TextureView& t) {
  if (t.sampler.addressU != AddressMode::kBorder && t.sampler.addressV != AddressMode::kBorder) return true;
  for (int i = 0; i < 4; ++i)
    if (!(t.sampler.borderColor[i] >= 0.0f && t.sampler.borderColor[i] <= 1.0f)) return false;
  return true;
}

// Whether the draw's pixels are texel copies (a, b above, and u along x alone, v along y alone)
// and, for columns x0 to x1 - 1, the texel each takes: false when a column takes another.
bool PickTexelCopy(const Setup& s, const Vertex* v, const Spans& t, int x0, int x1, TexelCopy* out) {
  if (s.program != FixedProgram::kTexture2D || !s.texture.usable || s.texture.layout.bytes != 4) return false;
  if (x1 <= x0 || !t.flatV || !std::isfinite(t.ax) || !std::isfinite(t.ay) || t.attr[0].gy != 0.0f) return false;
  for (int i = 0; i < 3; ++i)
    if (v[i].c.r != 1.0f || v[i].c.g != 1.0f || v[i].c.b != 1.0f || v[i].c.a != 1.0f) return false;
  for (int i = 0; i < 4; ++i)
    if (s.scale[i] != 1.0f || s.offset[i] != 0.0f) return false;
  if (s.threshold > 0.0f || s.multiply != 0.0f || !BorderInUnitRange(s.texture)) return false;
  const Layout& tl = s.texture.layout;
  const Layout& dl = s.targetLayout;
  const bool alphaOne = s.opaque != 0.0f || tl.a < 0;
  const bool alphaStored = dl.a >= 0 && ((s.storeMask >> (8 * dl.a)) & 0xFF);
  if (s.write == WriteKind::kGeneral || s.write == WriteKind::kAdditive ||
      (s.write == WriteKind::kAlpha && (!alphaOne || alphaStored)))
    return false;
  out->swap = tl.r != dl.r;
  out->alphaOr = alphaOne && dl.a >= 0 ? 0xFFu << (8 * dl.a) : 0;
  out->mask = s.storeMask;
  const Subresource& level = *s.texture.level;
  const float w = static_cast<float>(level.width);
  const bool linear = s.texture.sampler.filter == Filter::kLinear;
  float u[kChunk];
  for (int x = x0, n = 0; x < x1; x += n) {
    n = std::min(kChunk, x1 - x);
    Along(t, 0, 0.5f, x, n, u);
    for (int k = 0; k < n; ++k) {
      int tx;
      if (linear) {
        if (!NearTexel(u[k] * w - 0.5f, &tx)) return false;
      } else {
        tx = FloorInt(u[k] * w);
      }
      if (x == x0 && k == 0) out->dx = tx - x0;
      if (tx != x + k + out->dx || tx < 0 || static_cast<uint32_t>(tx) >= level.width) return false;
    }
  }
  out->x0 = x0;
  out->x1 = x1;
  out->usable = true;
  return true;
}

// The texel row a row of a texel-copy draw takes, as the general path finds v at the row's first pixel.
bool TexelCopyRow(const Setup& s, const Spans& t, float yc, int x0, int* out) {
  float v;
  Along(t, 1, yc, x0, 1, &v);
  const float h = static_cast<float>(s.texture.level->height);
  int ty;
  if (s.texture.sampler.filter == Filter::kLinear) {
    if (!NearTexel(v * h - 0.5f, &ty)) return false;
  } else {
    ty = FloorInt(v * h);
  }
  if (ty < 0 || static_cast<uint32_t>(ty) >= s.texture.level->height) return false;
  *out = ty;
  return true;
}

template <bool kSwap>
void TexelCopyWords(const uint32_t* __restrict in, uint32_t* __restrict out, int n, uint32_t alphaOr, uint32_t mask) {
  for (int i = 0; i < n; ++i) {
    uint32_t w = in[i];
    if constexpr (kSwap) w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
    w |= alphaOr;
    out[i] = (w & mask) | (out[i] & ~mask);
  }
}

void TexelCopySpan(const Setup& s, const TexelCopy& c, uint8_t* row, int x0, int x1, int ty) {
  const Subresource& l = *s.texture.level;
  // Rows of 32-bit pixels are 4-byte aligned in both textures.
  const auto* in =
      reinterpret_cast<const uint32_t*>(l.bytes + static_cast<size_t>(ty) * l.rowPitch + static_cast<size_t>(x0 + c.dx) * 4);
  auto* out = reinterpret_cast<uint32_t*>(row + static_cast<size_t>(x0) * 4);
  const int n = x1 - x0;
  if (!c.swap && c.mask == 0xFFFFFFFFu && c.alphaOr == 0) std::memcpy(out, in, static_cast<size_t>(n) * 4);
  else if (c.swap) TexelCopyWords<true>(in, out, n, c.alphaOr, c.mask);
  else TexelCopyWords<false>(in, out, n, c.alphaOr, c.mask);
}

// One edge of a triangle in 1/256-pixel fixed point: the pixel bound it sets on each row,
// stepped exactly from row to row (the same on both triangles that share the edge).
struct EdgeWalk {
  bool horizontal = false;
  bool lower = false;      // bounds x from below
  bool inclusive = false;  // top-left rule: pixels on the edge belong to it
  int64_t dx = 0, ay = 0;  // for horizontal edges
  int64_t d = 0;           // positive divisor
  int64_t q = 0, r = 0;    // floor(N / d) and N mod d for the current row
  int64_t stepQ = 0, stepR = 0;

  void Start(int64_t ax, int64_t ayIn, int64_t bx, int64_t by, int32_t row) {
    dx = bx - ax;
    const int64_t dy = by - ayIn;
    ay = ayIn;
    inclusive = (dy == 0 && dx > 0) || dy < 0;
    horizontal = dy == 0;
    if (horizontal) return;
    // E(px, py) = dx (py - ay) - dy (px - ax) >= 0 at px = 256 x + 128, py = 256 row + 128:
    // 256 A x >= N with A = -dy and N = -(128 A + dx (py - ay) + dy ax).
    const int64_t A = -dy;
    int64_t D = 256 * A;
    const int64_t py = 256 * static_cast<int64_t>(row) + 128;
    int64_t N = -(128 * A + dx * (py - ay) + dy * ax);
    int64_t dN = -256 * dx;
    lower = D > 0;
    if (D < 0) D = -D, N = -N, dN = -dN;
    d = D;
    q = FloorDiv(N, d);
    r = N - q * d;
    stepQ = FloorDiv(dN, d);
    stepR = dN - stepQ * d;
  }
  void Next() {
    if (horizontal) return;
    q += stepQ;
    r += stepR;
    if (r >= d) r -= d, ++q;
  }
  // Narrows [x0, x1) for the row; false when the row is outside a horizontal edge.
  bool Bound(int32_t row, int64_t* x0, int64_t* x1) const {
    if (horizontal) {
      const int64_t e = dx * (256 * static_cast<int64_t>(row) + 128 - ay);
      return e > 0 || (e == 0 && inclusive);
    }
    if (lower) {
      const int64_t first = inclusive ? q + (r != 0) : q + 1;
      if (first > *x0) *x0 = first;
    } else {
      const int64_t last = inclusive ? q : q + (r != 0) - 1;
      if (last + 1 < *x1) *x1 = last + 1;
    }
    return true;
  }
  static int64_t FloorDiv(int64_t n, int64_t m) {
    const int64_t q = n / m;
    return (n % m != 0 && (n < 0) != (m < 0)) ? q - 1 : q;
  }
};

// The shading tables of the last flat colour a draw used: a run of sprites of one tint builds them once.
struct TableCache {
  PointTables tables;
  F4 color{};
  bool built = false;
};

// The tables for the colour, or null when building them would cost more than the triangle saves:
// they take about as long as shading a hundred-odd pixels.
const PointTables* TablesFor(const Setup& s, const F4& color, float doubleArea, TableCache* cache) {
  const I4 same = color == cache->color;
  if (!cache->built || !(same[0] && same[1] && same[2] && same[3])) {
    if (doubleArea < 256.0f) return nullptr;
    BuildPointTables(s, color, &cache->tables);
    cache->color = color;
    cache->built = true;
  }
  return &cache->tables;
}

// Whether the alpha test discards every pixel of the triangle: one colour of alpha zero makes
// the shaded alpha the offset's, clamped, whatever the texel (the texels' alphas are in [0, 1];
// a border colour's must be a number).
bool AllDiscarded(const Setup& s, const Spans& t) {
  if (!(s.threshold > 0.0f) || !t.flat || t.color[3] != 0.0f) return false;
  if (!std::isfinite(s.scale[3]) || !std::isfinite(s.offset[3])) return false;
  const TextureView& tex = s.texture;
  if (s.program == FixedProgram::kTexture2D && tex.usable &&
      (tex.sampler.addressU == AddressMode::kBorder || tex.sampler.addressV == AddressMode::kBorder) &&
      !std::isfinite(tex.sampler.borderColor[3]))
    return false;
  const float alpha = std::max(0.0f, std::min(1.0f, s.offset[3]));
  return alpha < s.threshold;
}

// The flat colours of the last draws of one draw call: a run of rectangles of one colour builds
// its tables once.
struct FlatCache {
  FlatColor flat;
  F4 shaded{};
  bool built = false;
};

// What the rows of one triangle share; each row is found from it alone, so any band of rows
// draws as it would in a pass over all of them.
struct Rows {
  const Setup* s;
  const Spans* spans;
  const PointTables* tables;
  const FlatColor* flat = nullptr;       // one shaded colour everywhere
  const ScaledColumns* scaled = nullptr;  // an upright scaled quad's columns
  // The columns are worked out by a band once one of its rows needs them, within [scaledX0,
  // scaledX1): rows of a texel copy seldom do, and a full-screen quad's columns cost about what
  // its copy does.
  bool scaledLater = false;
  int scaledX0 = 0, scaledX1 = 0;
  int64_t fixed[3][4];  // the edges' ends in 1/256 pixels
  SpanBlend fast;
  TexelCopy texels;
  bool discarded;  // the alpha test discards every pixel
  uint32_t tw, th;
  int y0, y1;
  int bandRows;
  int firstChunk, chunks;  // that the triangle's spans may reach, for the texel row cache (at most 32)
  // What the bands found: pixels covered and left as they were, and whether every row copied
  // its texels to the same place.
  mutable std::atomic<uint64_t> covered{0}, unchanged{0};
  mutable std::atomic<bool> samePlace{true};
};

// The columns of j's upright scaled quad, worked out here the first time a row of a band asks
// for them when the triangle left them for later; false when it has none.
bool TakeScaled(const Rows& j, bool* tried, std::unique_ptr<ScaledColumns>* late, const ScaledColumns** scaled,
                std::unique_ptr<ScaledRows>* rows) {
  if (*scaled) return true;
  if (!j.scaledLater || *tried) return false;
  *tried = true;
  auto columns = std::make_unique<ScaledColumns>();
  if (!BuildScaledColumns(*j.s, *j.spans, j.scaledX0, j.scaledX1, columns.get())) return false;
  *late = std::move(columns);
  *scaled = late->get();
  *rows = std::make_unique<ScaledRows>();
  return true;
}

// The rows of a triangle one after another from y0, each drawn by Row(y) (rows not taken are
// skipped); End() adds up what they did. kDry walks the rows as the draw would and counts what
// each would do, writing nothing: what a device that draws elsewhere asks of a copy.
template <bool kDry>
class RowWalk {
 public:
  // Rows y0 to y1 are walked; share (or null): texel rows filtered across shared with other draws' rows.
  RowWalk(const Rows& j, int y0, int y1, const ShareAcross* share = nullptr)
      : j_(j), share_(share), y_(y0), rows_(y1 - y0) {
    for (int e = 0; e < 3; ++e) edges_[e].Start(j.fixed[e][0], j.fixed[e][1], j.fixed[e][2], j.fixed[e][3], y0);
    if (j.scaled) scaledRows_ = std::make_unique<ScaledRows>();
    scaled_ = j.scaled;
  }

  void Row(int y) {
    while (y_ < y) Bound(y_++);
    ++y_;
    const Rows& j = j_;
    const Setup& s = *j.s;
    const Plane& pu = j.spans->attr[0];
    const Plane& pv = j.spans->attr[1];
    const float yc = static_cast<float>(y) + 0.5f;
    int64_t lo, hi;
    if (!Bound(y, &lo, &hi)) return;
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
    const uint64_t n = static_cast<uint64_t>(x1 - x0);
    uint8_t* row = kDry ? nullptr : s.target->bytes + static_cast<size_t>(y) * s.target->rowPitch;
    if (j.discarded || (j.flat && j.flat->kind == FlatColor::kUnchanged)) {
      paths_[static_cast<int>(Path2D::kUnchanged)] += n;
      samePlace_ = false;
      return;
    }
    if (j.flat) {
      if constexpr (!kDry) FlatSpan(s, *j.flat, row, x0, x1);
      paths_[static_cast<int>(Path2D::kFlat)] += n;
      samePlace_ = false;
      return;
    }
    // A texel copy to the same place changes nothing where the target already holds the texture's bytes.
    const bool copyKept = s.sameAsTarget;
    if (j.fast != SpanBlend::kNone) {
      int tx, ty;
      const float xc = static_cast<float>(x0) + 0.5f;
      const float u = pu.a0 + pu.gx * (xc - j.spans->ax) + pu.gy * (yc - j.spans->ay);
      const float v = pv.a0 + pv.gx * (xc - j.spans->ax) + pv.gy * (yc - j.spans->ay);
      if (ExactTexel(s.texture, u, j.tw, &tx) && ExactTexel(s.texture, v, j.th, &ty) && tx >= 0 && ty >= 0 &&
          static_cast<uint32_t>(ty) < j.th && static_cast<uint32_t>(tx + (x1 - x0)) <= j.tw) {
        const bool here = j.fast == SpanBlend::kCopy && tx == x0 && ty == y;
        samePlace_ = samePlace_ && here;
        if (here && copyKept) {
          paths_[static_cast<int>(Path2D::kUnchanged)] += n;
          return;
        }
        if constexpr (!kDry) FastSpan(s, j.fast, row, x0, x1, tx, ty);
        paths_[static_cast<int>(j.fast == SpanBlend::kCopy ? Path2D::kCopy : Path2D::kBlend)] += n;
        return;
      }
    }
    if (j.texels.usable && x0 >= j.texels.x0 && x1 <= j.texels.x1) {
      int ty;
      if (TexelCopyRow(s, *j.spans, yc, x0, &ty)) {
        const bool here = j.texels.dx == 0 && ty == y && !j.texels.swap && (j.texels.alphaOr & j.texels.mask) == 0;
        samePlace_ = samePlace_ && here;
        if (here && copyKept) {
          paths_[static_cast<int>(Path2D::kUnchanged)] += n;
          return;
        }
        if constexpr (!kDry) TexelCopySpan(s, j.texels, row, x0, x1, ty);
        paths_[static_cast<int>(Path2D::kCopy)] += n;
        return;
      }
    }
    samePlace_ = false;
    if constexpr (kDry) {
      paths_[static_cast<int>(Path2D::kGeneral)] += n;
    } else if (j.tables) {
      TableSpan(s, *j.spans, *j.tables, row, x0, x1, yc);
      paths_[static_cast<int>(Path2D::kTable)] += n;
    } else if (TakeScaled(j, &lateTried_, &lateColumns_, &scaled_, &scaledRows_) && x0 >= scaled_->x0 &&
               x1 <= scaled_->x1) {
      ScaledSpan(s, *j.spans, *scaled_, scaledRows_.get(), row, x0, x1, yc, share_);
      paths_[static_cast<int>(Path2D::kScaled)] += n;
    } else {
      if (!cache_ && s.program == FixedProgram::kTexture2D && s.texture.usable &&
          s.texture.sampler.filter == Filter::kLinear && j.spans->flatV && rows_ > 1)
        cache_ = std::make_unique<TexelRowCache>(j.firstChunk, j.chunks);
      GeneralSpan(s, *j.spans, cache_.get(), row, x0, x1, yc);
      paths_[static_cast<int>(Path2D::kGeneral)] += n;
    }
  }

  void End() {
    const Setup& s = *j_.s;
    uint64_t covered = 0;
    for (uint64_t p : paths_) covered += p;
    j_.covered.fetch_add(covered, std::memory_order_relaxed);
    j_.unchanged.fetch_add(paths_[static_cast<int>(Path2D::kUnchanged)], std::memory_order_relaxed);
    if (!samePlace_) j_.samePlace.store(false, std::memory_order_relaxed);
    if (!kDry && s.pool && s.pool->counting())
      for (int i = 0; i < kPath2DCount; ++i) s.pool->AddPixels(false, i, paths_[i]);
  }

 private:
  // Row y's span within the clip (false: none); the edges step on to the next row.
  bool Bound(int y, int64_t* lo = nullptr, int64_t* hi = nullptr) {
    int64_t l = j_.s->clip[0], h = j_.s->clip[2];
    bool inside = true;
    for (EdgeWalk& e : edges_) {
      inside = e.Bound(y, &l, &h) && inside;
      e.Next();
    }
    if (lo) *lo = l, *hi = h;
    return inside && h > l;
  }

  const Rows& j_;
  const ShareAcross* share_;
  int y_;  // the next row the edges stand at
  int rows_;
  EdgeWalk edges_[3];
  std::unique_ptr<TexelRowCache> cache_;
  std::unique_ptr<ScaledRows> scaledRows_;
  const ScaledColumns* scaled_ = nullptr;
  std::unique_ptr<ScaledColumns> lateColumns_;
  bool lateTried_ = false;
  uint64_t paths_[kPath2DCount] = {};
  bool samePlace_ = true;
};

template <bool kDry>
void DrawRows(const Rows& j, int y0, int y1) {
  RowWalk<kDry> walk(j, y0, y1);
  for (int y = y0; y < y1; ++y) walk.Row(y);
  walk.End();
}

void DrawBand(void* data, int band) {
  const Rows& j = *static_cast<const Rows*>(data);
  const int y0 = j.y0 + band * j.bandRows;
  DrawRows<false>(j, y0, std::min(j.y1, y0 + j.bandRows));
}

// Triangles of at least this many pixels are drawn in bands on the pool's threads: below it,
// waking the threads would cost about what they save.
constexpr float kBandPixels = 8192.0f;
// Texel copies, one-to-one alpha blends and one-colour fills of at least this many pixels are
// drawn in at most kBlendBands bands.
constexpr float kBlendBandPixels = 32768.0f;
constexpr int kBlendBands = 4;
// Rows of a band at the least, and bands per thread (so that threads finishing early take more).
constexpr int kBandRows = 8, kBandsPerThread = 8;
// Held draws that share filtered rows filter them again at each band's start (the blur's taps
// reach a row above and below): fewer, taller bands for them.
constexpr int kSharedBandsPerThread = 4;
// Edge ends this far from the origin, in pixels, keep the edge walk's products in range wherever it starts.
constexpr int64_t kBandReach = int64_t{1} << 20;
// Below this many pixels (twice the area) a blended colour is mixed pixel by pixel rather than
// through tables, which cost about as much as a hundred-odd pixels to build.
constexpr float kFlatTablePixels = 512.0f;

// What one triangle did: drawn (not culled or empty), with its corners and the pixels it covered,
// whether it wrote any and whether every pixel took its texel from the same place.
struct TriangleDrawn {
  bool drawn = false, wrote = false, samePlace = false;
  uint64_t covered = 0;
  int64_t corner[3][2] = {};
  bool refused = false;  // held: the triangle is not one whose rows may wait
};

// A triangle's rows and what they read, kept together so that its rows may be drawn later.
struct TriangleJob {
  Spans spans;
  ScaledColumns columns;
  Rows rows;
  // Held: the triangle's pixels, and its one shaded colour (shared with the draw's triangles
  // before it while the colour stays, as the flat cache is).
  float pixels = 0.0f;
  std::shared_ptr<const FlatColor> flat;
  // Held: the columns [columnsX0, columnsX1) of the upright scaled quad are worked out when the
  // held draws run (the rows take the general path where they cannot be).
  bool columnsLater = false;
  int columnsX0 = 0, columnsX1 = 0;
};
using HeldTriangles = std::vector<std::unique_ptr<TriangleJob>>;

// Whether the sampled texel is the same at every pixel, and which: a draw without a texture,
// texture coordinates that do not change over the triangle, or a texture whose texels are all
// one value where the filter's mix of equal texels gives that value back exactly (always for
// point samples; for linear ones when every channel is 0 or 1 and the coordinates stay where the
// weights are fractions).
bool FlatTexel(const Setup& s, const Spans& t, const float g[6][2], const Vertex* v, F4* texel) {
  if (s.program != FixedProgram::kTexture2D) return true;
  if (!s.texture.usable) {
    *texel = Splat(1.0f);
    return true;
  }
  // Only asked, the level's bytes tell only while they are known to be the asking device's:
  // one it drew into holds its picture elsewhere, and only what is known of it is left.
  if (g[0][0] == 0.0f && g[0][1] == 0.0f && g[1][0] == 0.0f && g[1][1] == 0.0f &&
      (!s.askOnly || ContentBytesCurrent(*s.texture.level))) {
    // u = a0 + 0 (x - ax) + 0 (y - ay) at every pixel: the sample at a0.
    const float u = t.attr[0].a0, vv = t.attr[1].a0;
    s.sample(s.texture, nullptr, 0, &u, &vv, true, 1, texel);
    return true;
  }
  const SamplerDesc& d = s.texture.sampler;
  if (d.addressU == AddressMode::kBorder || d.addressV == AddressMode::kBorder) return false;
  if (!s.solidLooked) {
    s.solid = s.askOnly ? ContentSolidKnown(*s.texture.level)
                        : ContentSolid(*s.texture.level, static_cast<uint32_t>(s.texture.layout.bytes));
    s.solidLooked = true;
  }
  if (!s.solid) return false;
  const Subresource& level = *s.texture.level;
  const F4 value = Unpack(s.solid, s.texture.layout);
  if (d.filter == Filter::kLinear) {
    for (int c = 0; c < 4; ++c)
      if (value[c] != 0.0f && value[c] != 1.0f) return false;
    // Texel positions within +-2^27 keep the weights in [0, 1).
    const float reach = 134217728.0f;
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(v[i].u * static_cast<float>(level.width)) < reach) ||
          !(std::fabs(v[i].v * static_cast<float>(level.height)) < reach))
        return false;
  }
  *texel = value;
  return true;
}

// Two triangles that share an edge and lie on its two sides cover their union once.
bool SharedEdgeApart(const TriangleDrawn& a, const TriangleDrawn& b) {
  int shared[2][2], count = 0, other[2] = {-1, -1};
  for (int i = 0; i < 3; ++i) {
    bool found = false;
    for (int k = 0; k < 3; ++k)
      if (a.corner[i][0] == b.corner[k][0] && a.corner[i][1] == b.corner[k][1]) {
        if (count < 2) shared[count][0] = i, shared[count][1] = k;
        ++count;
        found = true;
      }
    if (!found) other[0] = i;
  }
  if (count != 2 || other[0] < 0) return false;
  for (int k = 0; k < 3; ++k)
    if (k != shared[0][1] && k != shared[1][1]) other[1] = k;
  const int64_t* p = a.corner[shared[0][0]];
  const int64_t* q = a.corner[shared[1][0]];
  auto side = [&](const int64_t* r) {
    const int64_t c = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
  };
  const int sa = side(a.corner[other[0]]), sb = side(b.corner[other[1]]);
  return sa != 0 && sb != 0 && sa != sb;
}

// held: the triangle's rows are not drawn but kept there, when they copy or blend texels one to
// one, take the scaled path or are of one shaded colour; any other triangle is refused.
TriangleDrawn Triangle(const Setup& s, TableCache* cache, FlatCache* flatCache, Vertex a, Vertex b, Vertex c,
                       HeldTriangles* held = nullptr) {
  TriangleDrawn out;
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0.0f) return out;
  const bool clockwise = area > 0.0f;  // on the screen, y down
  const bool front = s.frontCcw ? !clockwise : clockwise;
  if ((s.cull == CullMode::kBack && !front) || (s.cull == CullMode::kFront && front)) return out;
  if (area < 0.0f) {
    std::swap(b, c);
    area = -area;
  }
  const Vertex v[3] = {a, b, c};
  const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
  auto gradient = [&](float a0, float a1, float a2, float* gx, float* gy) {
    *gx = ((a1 - a0) * e2y - (a2 - a0) * e1y) / area;
    *gy = ((a2 - a0) * e1x - (a1 - a0) * e2x) / area;
  };
  float g[6][2];
  const float attr[6][3] = {{a.u, b.u, c.u}, {a.v, b.v, c.v}, {a.c.r, b.c.r, c.c.r},
                            {a.c.g, b.c.g, c.c.g}, {a.c.b, b.c.b, c.c.b}, {a.c.a, b.c.a, c.c.a}};
  for (int i = 0; i < 6; ++i) gradient(attr[i][0], attr[i][1], attr[i][2], &g[i][0], &g[i][1]);
  std::unique_ptr<TriangleJob> kept = held ? std::make_unique<TriangleJob>() : nullptr;
  TriangleJob here;
  TriangleJob& job = held ? *kept : here;
  Spans& spans = job.spans;
  for (int i = 0; i < 6; ++i) spans.attr[i] = {attr[i][0], g[i][0], g[i][1]};
  spans.ax = a.x;
  spans.ay = a.y;
  // Zero gradients leave a0 everywhere, as long as the distances they multiply are finite.
  spans.flat = std::isfinite(a.x) && std::isfinite(a.y);
  for (int i = 2; i < 6; ++i) spans.flat = spans.flat && g[i][0] == 0.0f && g[i][1] == 0.0f;
  spans.color = F4{attr[2][0], attr[3][0], attr[4][0], attr[5][0]};
  spans.flatV = std::isfinite(a.x) && g[1][0] == 0.0f;

  const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const float minXAll = std::min({a.x, b.x, c.x}), maxXAll = std::max({a.x, b.x, c.x});
  // Rows beyond any target (or not numbers) are no rows to draw, and no int can hold them.
  if (!(std::fabs(minY) < 1.0e9f) || !(std::fabs(maxY) < 1.0e9f)) return out;
  const int y0 = std::max(s.clip[1], static_cast<int>(std::floor(minY - 0.5f)));
  const int y1 = std::min(s.clip[3], static_cast<int>(std::ceil(maxY + 0.5f)));
  if (y1 <= y0) return out;
  Rows& rows = job.rows;
  rows.s = &s;
  rows.spans = &spans;
  rows.tables = nullptr;
  bool near = true;
  for (int e = 0; e < 3; ++e) {
    const Vertex& p = v[e];
    const Vertex& q = v[(e + 1) % 3];
    const float ends[4] = {p.x, p.y, q.x, q.y};
    for (int k = 0; k < 4; ++k) {
      rows.fixed[e][k] = std::llround(ends[k] * 256.0f);
      near = near && std::fabs(ends[k]) < static_cast<float>(kBandReach);
    }
    out.corner[e][0] = rows.fixed[e][0];
    out.corner[e][1] = rows.fixed[e][1];
  }
  out.drawn = true;
  rows.discarded = AllDiscarded(s, spans);
  rows.fast = SpanBlend::kNone;
  rows.tw = rows.th = 0;
  if (!rows.discarded) {
    SpanBlend fast = FastKind(s, v);
    rows.tw = fast != SpanBlend::kNone ? s.texture.level->width : 0;
    rows.th = fast != SpanBlend::kNone ? s.texture.level->height : 0;
    // One texel per pixel along x, nothing along y within a row.
    if (fast != SpanBlend::kNone &&
        (std::fabs(g[0][0] * static_cast<float>(rows.tw) - 1.0f) > 1e-4f || g[0][1] != 0.0f || g[1][0] != 0.0f))
      fast = SpanBlend::kNone;
    rows.fast = fast;
  }
  // Spans lie within the clip and within a pixel of the triangle's box.
  const bool boxed = std::fabs(minXAll) < 1.0e9f && std::fabs(maxXAll) < 1.0e9f;
  const int cx0 = boxed ? std::max(s.clip[0], static_cast<int>(std::floor(minXAll)) - 1) : 0;
  const int cx1 = boxed ? std::min(s.clip[2], static_cast<int>(std::ceil(maxXAll)) + 1) : 0;
  if (!rows.discarded && rows.fast == SpanBlend::kNone && boxed) PickTexelCopy(s, v, spans, cx0, cx1, &rows.texels);
  if (held && rows.discarded) {
    out.refused = true;
    return out;
  }
  F4 texel;
  bool flatCached = false;  // rows.flat is the one the triangle before took
  if (s.shortcuts && !rows.discarded && rows.fast == SpanBlend::kNone && !rows.texels.usable && spans.flat &&
      FlatTexel(s, spans, g, v, &texel)) {
    bool discard = false;
    const F4 shaded = Shade(s, s.program == FixedProgram::kTexture2D ? spans.color * texel : spans.color, &discard);
    if (discard) {
      rows.discarded = true;
    } else {
      const I4 same = shaded == flatCache->shaded;
      const bool cached = flatCache->built && same[0] && same[1] && same[2] && same[3];
      flatCached = cached;
      FlatColor& f = flatCache->flat;
      if (!cached) {
        f.color = shaded;
        const bool alphaKept = s.targetLayout.a < 0 || !((s.storeMask >> (8 * s.targetLayout.a)) & 0xFF);
        if (s.write == WriteKind::kReplace) {
          f.kind = FlatColor::kFill;
          f.word = Pack(s.targetLayout, ToBytes(shaded));
        } else if (s.write == WriteKind::kAlpha && shaded[3] == 0.0f && alphaKept && std::isfinite(shaded[0]) &&
                   std::isfinite(shaded[1]) && std::isfinite(shaded[2])) {
          // c 0 + d (1 - 0) is d: the target's own bytes back.
          f.kind = FlatColor::kUnchanged;
        } else if (area < kFlatTablePixels || !BuildFlatTables(s, shaded, &f)) {
          f.kind = FlatColor::kDirect;
        }
        // Only what is not worked out pixel by pixel is worth keeping for the next triangle.
        flatCache->built = f.kind != FlatColor::kDirect;
        flatCache->shaded = shaded;
      }
      rows.flat = &f;
    }
  }
  if (s.askOnly) {
    out.wrote = !(rows.discarded || (rows.flat && rows.flat->kind == FlatColor::kUnchanged));
    // A texel copy may find its place holding the texels already, or leave the target a copy of
    // them: only its rows tell.
    if (out.wrote && !rows.flat && (rows.fast == SpanBlend::kCopy || rows.texels.usable)) {
      DrawRows<true>(rows, y0, y1);
      out.covered = rows.covered.load(std::memory_order_relaxed);
      out.wrote = out.covered > rows.unchanged.load(std::memory_order_relaxed);
      out.samePlace = rows.samePlace.load(std::memory_order_relaxed);
    }
    return out;
  }
  ScaledColumns& columns = job.columns;
  if (!rows.flat && !rows.discarded) {
    // Rows the copies above do not take (texel positions off the texel centres) fall back to these.
    const bool tabled = spans.flat && s.point && !(s.threshold > 0.0f) && s.multiply == 0.0f;
    rows.tables = tabled ? TablesFor(s, spans.color, area, cache) : nullptr;
    if (s.shortcuts && !rows.tables && boxed && s.program == FixedProgram::kTexture2D && s.texture.usable && spans.flatV &&
        g[0][1] == 0.0f && std::isfinite(spans.ax) && std::isfinite(spans.ay)) {
      if (rows.fast != SpanBlend::kNone || rows.texels.usable) {
        rows.scaledLater = true;
        rows.scaledX0 = cx0;
        rows.scaledX1 = cx1;
      } else if (held) {
        // On the threads once the held draws run.
        job.columnsLater = true;
        job.columnsX0 = cx0;
        job.columnsX1 = cx1;
      } else if (BuildScaledColumns(s, spans, cx0, cx1, &columns)) {
        rows.scaled = &columns;
      }
    }
  }
  rows.y0 = y0;
  rows.y1 = y1;
  const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  // Spans lie within the clip and within a pixel of the triangle's box (NaN: the clip).
  float left = static_cast<float>(s.clip[0]), right = static_cast<float>(s.clip[2]);
  if (minX - 1.0f > left) left = std::min(minX - 1.0f, right);
  if (maxX + 1.0f < right) right = std::max(maxX + 1.0f, left);
  rows.firstChunk = static_cast<int>(left) / kChunk;
  rows.chunks = std::min(32, static_cast<int>(right) / kChunk - rows.firstChunk + 1);
  if (held) {
    const bool copy = rows.fast != SpanBlend::kNone || rows.texels.usable;
    if (!(copy || rows.flat || job.columnsLater) || rows.tables || !near) {
      out.refused = true;
      return out;
    }
    kept->pixels = area * 0.5f;
    // The flat cache changes under later triangles: a held one keeps its own colour.
    if (rows.flat) {
      if (flatCached && !held->empty() && held->back()->flat) kept->flat = held->back()->flat;
      else kept->flat = std::make_shared<const FlatColor>(*rows.flat);
      rows.flat = kept->flat.get();
    }
    held->push_back(std::move(kept));
    return out;
  }
  const int threads = s.pool ? s.pool->threads() : 1;
  const bool idle = rows.discarded || (rows.flat && rows.flat->kind == FlatColor::kUnchanged);

  // Texel copies, one-to-one alpha blends and fills cost little per pixel: only large ones go to
  // the threads, in a few large bands, so that the hand-off stays small beside the work.
  const bool few = rows.fast == SpanBlend::kCopy || rows.texels.usable || rows.fast == SpanBlend::kAlpha ||
                   (rows.flat && rows.flat->kind != FlatColor::kDirect);
  const float bandPixels = few ? kBlendBandPixels : kBandPixels;
  if (threads > 1 && !idle && near && area * 0.5f >= bandPixels && y1 - y0 >= 2 * kBandRows) {
    const int bands = std::min(few ? std::min(threads, kBlendBands) : threads * kBandsPerThread, (y1 - y0) / kBandRows);
    rows.bandRows = (y1 - y0 + bands - 1) / bands;
    s.pool->Run((y1 - y0 + rows.bandRows - 1) / rows.bandRows, DrawBand, &rows);
  } else {
    DrawRows<false>(rows, y0, y1);
  }
  out.covered = rows.covered.load(std::memory_order_relaxed);
  out.wrote = out.covered > rows.unchanged.load(std::memory_order_relaxed);
  out.samePlace = rows.samePlace.load(std::memory_order_relaxed);
  return out;
}

void ReadFloats(const Buffer* buffer, float* out, uint32_t count) {
  if (buffer && buffer->bytes() && buffer->desc().byteWidth >= count * 4) std::memcpy(out, buffer->bytes(), count * 4);
}

// Positions snap to 1/256 pixel, as a GPU's fixed-point rasteriser does.
float Snap(float f) { return std::round(f * 256.0f) / 256.0f; }

#undef VM_INLINE

}  // namespace

// The first pixel centre at or after an edge, held within [0, limit] (a NaN edge gives 0).
int PixelEdge(float edge, int limit) {
  const float c = std::ceil(edge - 0.5f);
  if (!(c > 0.0f)) return 0;
  if (c >= static_cast<float>(limit)) return limit;
  return static_cast<int>(c);
}

Subresource* DrawTargetLevel(const BoundState& bound, Format* format) {
  RenderTargetView* view = bound.targets[0];
  if (!view || bound.viewportCount == 0) return nullptr;
  Texture2D* texture = view->texture();
  if (view->desc().mipSlice >= texture->SubresourceCount()) return nullptr;
  *format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
  return &texture->StoredLevel(view->desc().mipSlice);
}

bool DrawClipRect(const BoundState& bound, int width, int height, int clip[4]) {
  const Viewport& vp = bound.viewports[0];
  clip[0] = PixelEdge(vp.x, width);
  clip[1] = PixelEdge(vp.y, height);
  clip[2] = PixelEdge(vp.x + vp.width, width);
  clip[3] = PixelEdge(vp.y + vp.height, height);
  if (bound.rasterizer && bound.rasterizer->desc().scissor && bound.scissorCount > 0) {
    const Rect& r = bound.scissors[0];
    clip[0] = std::max(clip[0], r.left);
    clip[1] = std::max(clip[1], r.top);
    clip[2] = std::min(clip[2], r.right);
    clip[3] = std::min(clip[3], r.bottom);
  }
  return clip[2] > clip[0] && clip[3] > clip[1];
}

namespace {

// Whether a draw of `drawn` triangles, the first two as given, copied every texel of a level of
// the target's size to the same place: it then leaves the target a copy of it, for the bytes it
// wrote.
bool CopiedWhole(const Setup& s, size_t drawn, const TriangleDrawn first[2]) {
  const uint64_t pixels = static_cast<uint64_t>(s.target->width) * s.target->height;
  const bool whole = s.clip[0] == 0 && s.clip[1] == 0 && s.clip[2] == static_cast<int>(s.target->width) &&
                     s.clip[3] == static_cast<int>(s.target->height);
  return drawn == 2 && whole && first[0].samePlace && first[1].samePlace && first[0].covered + first[1].covered == pixels &&
         SharedEdgeApart(first[0], first[1]) && s.texture.level != s.target;
}

// What a draw that wrote its target leaves known of the target's bytes.
void NoteWritten(const Setup& s, size_t drawn, const TriangleDrawn first[2]) {
  if (CopiedWhole(s, drawn, first))
    ContentCopied(*s.target, *s.texture.level, s.storeMask);
  else
    ContentWritten(*s.target);
}

// A draw held back: its setup (constants and vertices read at its call) and its triangles' rows.
struct HeldDraw {
  Setup s;
  HeldTriangles triangles;
  TriangleDrawn first[2];  // of the triangles drawn, for CopiedWhole once their rows ran
  const Texture2D* target = nullptr;
  const Texture2D* texture = nullptr;
};

// The draw of Rasterise, or with askOnly whether it would change its target (true when it may).
// With hold, the draw is set up into it and drawn later, or refused (refused set, nothing kept
// that matters) when it is not a textured draw whose triangles all copy or blend texels one to
// one, take the scaled path or are of one shaded colour, from a texture other than its target.
bool RasteriseOrAsk(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
                    bool indexed, const FixedDraw* as, bool askOnly, Copy2D* copy, HeldDraw* hold = nullptr,
                    bool* refused = nullptr) {
  // A draw the device does not take may change its target as far as the question goes.
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return askOnly;
  Setup local;
  Setup& s = hold ? hold->s : local;
  s.askOnly = askOnly;
  s.pool = askOnly ? nullptr : pool;
  s.program = as ? as->program : bound.fixedProgram;
  Format targetFormat = Format::kUnknown;
  s.target = DrawTargetLevel(bound, &targetFormat);
  if (hold) *refused = true;  // until the draw is found to be one
  if (!s.target) return askOnly;
  if (!LayoutOf(targetFormat, &s.targetLayout) || s.targetLayout.bytes != 4) return askOnly;
  if (bound.blend) s.blend = bound.blend->desc().target[0];
  for (int i = 0; i < 4; ++i) s.blendFactor[i] = bound.blendFactor[i];
  if (bound.rasterizer) {
    s.cull = bound.rasterizer->desc().cull;
    s.frontCcw = bound.rasterizer->desc().frontCounterClockwise;
  }
  if (as) {
    for (int i = 0; i < 4; ++i) s.scale[i] = as->scale[i], s.offset[i] = as->offset[i];
    s.threshold = as->threshold;
    s.multiply = as->multiply;
    s.opaque = as->opaque;
  } else {
    float vertexWords[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    ReadFloats(bound.constantBuffers[static_cast<int>(Stage::kVertex)][0], vertexWords, 8);
    for (int i = 0; i < 4; ++i) s.scale[i] = vertexWords[i], s.offset[i] = vertexWords[4 + i];
    float pixelWords[3] = {0, 0, 0};
    ReadFloats(bound.constantBuffers[static_cast<int>(Stage::kPixel)][0], pixelWords, 3);
    s.threshold = pixelWords[0];
    s.multiply = pixelWords[1];
    s.opaque = pixelWords[2];
  }
  if (s.program == FixedProgram::kTexture2D) {
    const ShaderResourceView* resource = bound.resources[static_cast<int>(Stage::kPixel)][0];
    if (resource && resource->resource() && resource->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(resource->resource());
      const uint32_t mip = resource->desc().mostDetailedMip;
      const Format format =
          resource->desc().format == Format::kUnknown ? texture->desc().format : resource->desc().format;
      if (mip < texture->SubresourceCount() && LayoutOf(format, &s.texture.layout)) {
        s.texture.level = &texture->StoredLevel(mip);
        if (hold) hold->texture = texture;
        s.texture.usable = s.texture.level->width > 0 && s.texture.level->height > 0;
      }
    }
    if (const SamplerState* sampler = bound.samplers[static_cast<int>(Stage::kPixel)][0])
      s.texture.sampler = sampler->desc();
    if (s.texture.sampler.filter == Filter::kAnisotropic) s.texture.sampler.filter = Filter::kLinear;
    s.sample = PickSample(s.texture);
    if (s.texture.usable && s.texture.sampler.filter == Filter::kPoint) {
      s.point = PickPoint(s.texture);
      s.copy = PickCopy(s.texture.sampler.addressU);
    }
  }
  s.write = PickWrite(s.blend);
  s.storeMask = StoreMask(s.targetLayout, s.blend.writeMask);

  const Viewport& vp = bound.viewports[0];
  if (!DrawClipRect(bound, static_cast<int>(s.target->width), static_cast<int>(s.target->height), s.clip)) return false;

  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  const uint32_t need = s.program == FixedProgram::kTexture2D ? 24 : 16;
  if (!vertices || !vertices->bytes() || stride < need) return askOnly;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (indexed && (!indices || !indices->bytes() || bound.indexFormat != Format::kR32Uint)) return askOnly;

  auto fetch = [&](uint32_t i, Vertex* out) {
    int64_t index = static_cast<int64_t>(startIndex) + i;
    if (indexed) {
      const uint64_t at = bound.indexOffset + static_cast<uint64_t>(index) * 4;
      if (at + 4 > indices->desc().byteWidth) return false;
      uint32_t value;
      std::memcpy(&value, indices->bytes() + at, 4);
      index = static_cast<int64_t>(value);
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t at = bound.offsets[0] + static_cast<uint64_t>(index) * stride;
    if (at + need > vertices->desc().byteWidth) return false;
    const uint8_t* p = vertices->bytes() + at;
    float f[5];
    const uint8_t* color = p;
    if (s.program == FixedProgram::kTexture2D) {
      std::memcpy(f, p, 8);
      color = p + 8;
      std::memcpy(f + 2, p + 12, 8);
    } else {
      f[0] = f[1] = 0.0f;
      std::memcpy(f + 2, p + 4, 8);
    }
    constexpr float k = 1.0f / 255.0f;
    out->u = f[0];
    out->v = f[1];
    out->c = {color[0] * k, color[1] * k, color[2] * k, color[3] * k};
    out->x = Snap(vp.x + (f[2] + 1.0f) * 0.5f * vp.width);
    out->y = Snap(vp.y + (1.0f - f[3]) * 0.5f * vp.height);
    return true;
  };

  s.shortcuts = headless::FastPaths();
  if (s.shortcuts && s.program == FixedProgram::kTexture2D && s.texture.usable)
    s.sameAsTarget = ContentHolds(*s.target, *s.texture.level, s.storeMask);
  if (hold) {
    hold->target = bound.targets[0]->texture();
    // Four-byte texels, linear filtered, written by replacing, blending over or adding (each
    // triangle is then asked whether it takes the scaled path).
    const bool takes = s.texture.layout.bytes == 4 &&
                       (s.write == WriteKind::kReplace || s.write == WriteKind::kAlpha || s.write == WriteKind::kAdditive);
    if (!as && s.shortcuts && s.program == FixedProgram::kTexture2D && s.texture.usable && takes &&
        s.texture.sampler.filter == Filter::kLinear && hold->texture != hold->target)
      *refused = false;
    else
      return false;
  }

  TableCache cache;
  auto flatCache = std::make_unique<FlatCache>();
  Vertex v[3];
  TriangleDrawn first[2];
  int drawn = 0;
  bool wrote = false;
  auto draw = [&](const Vertex& p, const Vertex& q, const Vertex& r) {
    if (hold && *refused) return;
    const TriangleDrawn t = Triangle(s, &cache, flatCache.get(), p, q, r, hold ? &hold->triangles : nullptr);
    if (t.refused) *refused = true;
    if (!t.drawn) return;
    if (drawn < 2) first[drawn] = t;
    ++drawn;
    wrote = wrote || t.wrote;
  };
  if (bound.topology == Topology::kTriangleList) {
    for (uint32_t i = 0; i + 3 <= count; i += 3)
      if (fetch(i, &v[0]) && fetch(i + 1, &v[1]) && fetch(i + 2, &v[2])) draw(v[0], v[1], v[2]);
  } else {
    for (uint32_t i = 0; i + 3 <= count; ++i) {
      if (!fetch(i, &v[0]) || !fetch(i + 1, &v[1]) || !fetch(i + 2, &v[2])) continue;
      // Every second triangle of a strip is turned back to the strip's winding.
      if (i & 1) draw(v[1], v[0], v[2]);
      else draw(v[0], v[1], v[2]);
    }
  }
  if (hold) {
    // Their rows tell what they covered once they ran.
    for (int i = 0; i < std::min(drawn, 2); ++i) hold->first[i] = first[i];
    return false;
  }
  if (!wrote) return false;
  if (askOnly) {
    if (copy && CopiedWhole(s, static_cast<size_t>(drawn), first)) *copy = {s.texture.level, s.storeMask};
    return true;
  }
  NoteWritten(s, static_cast<size_t>(drawn), first);
  return true;
}

}  // namespace

namespace {

// Held draws are this many at most, with this many triangles between them unless one draw has
// more: each triangle keeps its columns.
constexpr size_t kHeldDrawLimit = 16, kHeldTriangleLimit = 1024;
// Held quads' columns, this many between them at the least, are worked out on the pool's threads.
constexpr size_t kLaterColumnsBanded = 2048;

// Draws of one texture and the same states: those whose triangles of the same columns read the
// same texel rows filtered across.
bool SameDraw(const Setup& a, const Setup& b) {
  const TargetBlendDesc &x = a.blend, &y = b.blend;
  const bool blend = x.enable == y.enable && x.src == y.src && x.dest == y.dest && x.op == y.op &&
                     x.srcAlpha == y.srcAlpha && x.destAlpha == y.destAlpha && x.opAlpha == y.opAlpha &&
                     x.writeMask == y.writeMask;
  const SamplerDesc &p = a.texture.sampler, &q = b.texture.sampler;
  bool sampler = p.filter == q.filter && p.addressU == q.addressU && p.addressV == q.addressV;
  bool same = a.target == b.target && a.texture.level == b.texture.level && a.write == b.write &&
              a.storeMask == b.storeMask && a.threshold == b.threshold && a.multiply == b.multiply &&
              a.opaque == b.opaque && a.cull == b.cull && a.frontCcw == b.frontCcw;
  for (int i = 0; i < 4; ++i) {
    sampler = sampler && p.borderColor[i] == q.borderColor[i];
    same = same && a.blendFactor[i] == b.blendFactor[i] && a.scale[i] == b.scale[i] && a.offset[i] == b.offset[i] &&
           a.clip[i] == b.clip[i];
  }
  return blend && sampler && same && std::memcmp(&a.texture.layout, &b.texture.layout, sizeof(Layout)) == 0 &&
         std::memcmp(&a.targetLayout, &b.targetLayout, sizeof(Layout)) == 0;
}

// The held draws' rows in bands: each band draws row by row, each row of every triangle in the
// order of the calls, so every pixel takes the draws one after the other, as drawn at each call;
// the rows a band reads and writes stay in the processor's caches from one draw to the next.
struct HeldRun {
  std::vector<const Rows*> jobs;
  // Per job: the group of draws of the same columns whose texel rows filtered across it shares
  // (-1: none), and the place of its pixel 0 in that group's planes.
  std::vector<int> group, origin;
  std::vector<size_t> planes;  // per group: floats a channel plane
  int y0 = 0, y1 = 0, bandRows = 0;
};

void HeldBand(void* data, int band) {
  const HeldRun& run = *static_cast<const HeldRun*>(data);
  const int y0 = run.y0 + band * run.bandRows, y1 = std::min(run.y1, y0 + run.bandRows);
  // The groups' planes, kept by the thread from band to band.
  thread_local std::vector<float> scratch;
  size_t need = 0;
  for (size_t p : run.planes) need += (SharedAcross::kSlots + SharedAcross::kFilteredSlots) * 4 * p;
  if (scratch.size() < need) scratch.resize(need);
  std::vector<SharedAcross> shared(run.planes.size());
  float* at = scratch.data();
  for (size_t g = 0; g < shared.size(); ++g) {
    for (ScaledRows::Across& a : shared[g].slots) {
      a.plane = run.planes[g];
      a.h = at;
      at += 4 * a.plane;
    }
    for (SharedAcross::Filtered& f : shared[g].filtered) {
      f.values.plane = run.planes[g];
      f.values.h = at;
      at += 4 * f.values.plane;
    }
  }
  const size_t n = run.jobs.size();
  std::vector<ShareAcross> shares(n);
  std::vector<std::optional<RowWalk<false>>> walks(n);
  for (int y = y0; y < y1; ++y)
    for (size_t k = 0; k < n; ++k) {
      const Rows& j = *run.jobs[k];
      if (y < j.y0 || y >= j.y1) continue;
      if (!walks[k]) {
        const int g = run.group[k];
        if (g >= 0) shares[k] = {&shared[static_cast<size_t>(g)], run.origin[k]};
        walks[k].emplace(j, y, std::min(y1, j.y1), g >= 0 ? &shares[k] : nullptr);
      }
      walks[k]->Row(y);
    }
  for (auto& w : walks)
    if (w) w->End();
}

// What a pixel's column gives it filtered across: its two texels' places and their weights.
struct ColumnKey {
  int32_t left, right;
  uint32_t wa, wia;
  bool operator==(const ColumnKey&) const = default;
};

ColumnKey KeyOf(const ScaledColumns& c, size_t i) {
  const size_t k = static_cast<size_t>(c.index[i]);
  return {c.offset[k], c.offset[k + 1], std::bit_cast<uint32_t>(c.wa[i]), std::bit_cast<uint32_t>(c.wia[i])};
}

// Columns that held draws share: the keys of places x0 on. A draw's pixel x is place x - shift.
struct ColumnGroup {
  int x0 = 0;
  std::vector<ColumnKey> keys;
  // The first draw's columns, whose keys are worked out once another draw may join: most groups
  // are one draw's.
  const ScaledColumns* first = nullptr;
  size_t firstDraw = 0;
  bool shared = false;  // by more than one draw
};

// Whether c's pixels at places x - shift match every place of g they meet (at least one); g then
// takes c's places too.
bool JoinGroup(ColumnGroup& g, const ScaledColumns& c, int shift) {
  if (g.first) {
    g.keys.reserve(g.first->index.size());
    for (size_t i = 0; i < g.first->index.size(); ++i) g.keys.push_back(KeyOf(*g.first, i));
    g.first = nullptr;
  }
  const int a0 = c.x0 - shift, a1 = c.x1 - shift;
  const int g1 = g.x0 + static_cast<int>(g.keys.size());
  const int lo = std::max(a0, g.x0), hi = std::min(a1, g1);
  if (lo >= hi) return false;
  for (int p = lo; p < hi; ++p)
    if (!(KeyOf(c, static_cast<size_t>(p - a0)) == g.keys[static_cast<size_t>(p - g.x0)])) return false;
  if (a0 < g.x0) {
    std::vector<ColumnKey> keys;
    keys.reserve(static_cast<size_t>(std::max(a1, g1) - a0));
    for (int p = a0; p < g.x0; ++p) keys.push_back(KeyOf(c, static_cast<size_t>(p - a0)));
    keys.insert(keys.end(), g.keys.begin(), g.keys.end());
    g.keys = std::move(keys);
    g.x0 = a0;
  }
  for (int p = g.x0 + static_cast<int>(g.keys.size()); p < a1; ++p) g.keys.push_back(KeyOf(c, static_cast<size_t>(p - a0)));
  return true;
}

}  // namespace

struct HeldDraws::Impl {
  RasterPool* pool = nullptr;
  std::vector<std::unique_ptr<HeldDraw>> draws;
  size_t triangles = 0;  // of the held draws
};

HeldDraws::HeldDraws(RasterPool* pool) : impl_(std::make_unique<Impl>()) { impl_->pool = pool; }

HeldDraws::~HeldDraws() { Run(); }

bool HeldDraws::empty() const { return impl_->draws.empty(); }

bool HeldDraws::Take(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed) {
  std::vector<std::unique_ptr<HeldDraw>>& draws = impl_->draws;
  // A draw into another target runs what is held first: what it finds out of its target (its
  // bytes, what is known of them) is then theirs. Held draws write only their target, which no
  // held draw samples, so a draw from another texture finds that texture as it is and joins.
  if (!draws.empty()) {
    Format format = Format::kUnknown;
    if (DrawTargetLevel(bound, &format) != draws.front()->s.target) Run();
  }
  // Set up before any draw is held, the draw found what is known of the target as it is.
  const bool first = draws.empty();
  auto draw = std::make_unique<HeldDraw>();
  bool refused = true;
  RasteriseOrAsk(bound, impl_->pool, count, startIndex, baseVertex, indexed, nullptr, false, nullptr, draw.get(),
                 &refused);
  if (refused) return false;
  // Every triangle culled or outside the target: the draw changes nothing.
  if (draw->triangles.empty()) return true;
  if (!draws.empty() && (draws.size() >= kHeldDrawLimit || impl_->triangles + draw->triangles.size() > kHeldTriangleLimit))
    Run();
  impl_->triangles += draw->triangles.size();
  // Otherwise what it found dates from before the held draws (even when they ran since), so a
  // copy to the same place may not count on it.
  if (!first) draw->s.sameAsTarget = false;
  // Its rows point at its own setup, which moves with it.
  draws.push_back(std::move(draw));
  return true;
}

void HeldDraws::Run() {
  if (impl_->draws.empty()) return;
  const std::vector<std::unique_ptr<HeldDraw>> draws = std::move(impl_->draws);
  impl_->draws.clear();
  impl_->triangles = 0;
  RasterPool* pool = impl_->pool;
  const bool counting = pool && pool->counting();
  timespec start{};
  if (counting) clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  HeldRun run;
  run.y0 = INT32_MAX;
  run.y1 = INT32_MIN;
  float pixels = 0.0f;
  // The triangles whose columns are worked out now, two of a draw at a time (a quad's).
  std::vector<std::vector<TriangleJob*>> later;
  size_t laterColumns = 0;
  for (const auto& d : draws) {
    bool open = false;  // later's last pair is this draw's and has room
    for (const auto& t : d->triangles) {
      run.jobs.push_back(&t->rows);
      run.y0 = std::min(run.y0, t->rows.y0);
      run.y1 = std::max(run.y1, t->rows.y1);
      pixels += t->pixels;
      if (t->columnsLater) {
        if (!open) later.emplace_back();
        later.back().push_back(t.get());
        open = later.back().size() < 2;
        laterColumns += static_cast<size_t>(std::max(t->columnsX1 - t->columnsX0, 0));
      }
    }
  }
  const int threads = pool ? pool->threads() : 1;
  const int rows = run.y1 - run.y0;
  // As for a triangle drawn at its call: little work stays on the drawing thread.
  const bool banded = threads > 1 && rows >= 2 * kBandRows && pixels >= kBandPixels;
  // The scaled quads' columns, each pair on a thread of its own when there are many. A quad's
  // second triangle mostly finds every column where its first did, and takes those.
  auto columns = [](void* data, int k) {
    const TriangleJob* before = nullptr;
    for (TriangleJob* t : (*static_cast<std::vector<std::vector<TriangleJob*>>*>(data))[static_cast<size_t>(k)]) {
      t->columnsLater = false;
      if (before && before->rows.s == t->rows.s && before->columnsX0 == t->columnsX0 &&
          before->columnsX1 == t->columnsX1 && before->spans.flat == t->spans.flat &&
          SameAlong(before->spans, t->spans, 0, t->columnsX0, t->columnsX1)) {
        t->rows.scaled = before->rows.scaled;
        continue;
      }
      if (BuildScaledColumns(*t->rows.s, t->spans, t->columnsX0, t->columnsX1, &t->columns)) {
        t->rows.scaled = &t->columns;
        before = t;
      } else {
        before = nullptr;
      }
    }
  };
  if (banded && later.size() > 1 && laterColumns >= kLaterColumnsBanded)
    pool->Run(static_cast<int>(later.size()), columns, &later);
  else
    for (size_t k = 0; k < later.size(); ++k) columns(&later, static_cast<int>(k));
  // Triangles of the same columns, perhaps a pixel or two apart (the blur's taps), share their
  // texel rows filtered across; only the eight-pixel scaled path keeps such rows.
  std::vector<ColumnGroup> groups;
  std::vector<int> shifts;
  for (size_t d = 0; d < draws.size(); ++d) {
    // The columns of the draw's triangle before, which a quad's second triangle mostly takes.
    const ScaledColumns* before = nullptr;
    int beforeGroup = -1, beforeShift = 0;
    for (const auto& t : draws[d]->triangles) {
      int group = -1, shift = 0;
      if (t->rows.scaled && t->rows.scaled->eights && t->rows.scaled == before) {
        group = beforeGroup, shift = beforeShift;
      } else if (t->rows.scaled && t->rows.scaled->eights) {
        const ScaledColumns& c = *t->rows.scaled;
        for (size_t g = 0; g < groups.size() && group < 0; ++g) {
          // Only rows of the same texture, filtered and converted alike, are the same rows.
          if (!SameDraw(draws[groups[g].firstDraw]->s, draws[d]->s)) continue;
          for (const int d2 : {0, 1, -1, 2, -2})
            if (JoinGroup(groups[g], c, d2)) {
              group = static_cast<int>(g), shift = d2;
              groups[g].shared = groups[g].shared || groups[g].firstDraw != d;
              break;
            }
        }
        if (group < 0) {
          group = static_cast<int>(groups.size());
          ColumnGroup& g = groups.emplace_back();
          g.firstDraw = d;
          g.x0 = c.x0;
          g.first = &c;
        }
        before = &c, beforeGroup = group, beforeShift = shift;
      }
      run.group.push_back(group);
      shifts.push_back(shift);
    }
  }
  // A group of one draw's triangles has nothing to share.
  std::vector<int> shared(groups.size(), -1);
  for (size_t g = 0; g < groups.size(); ++g)
    if (groups[g].shared) {
      shared[g] = static_cast<int>(run.planes.size());
      run.planes.push_back(groups[g].keys.size() + 8);
    }
  run.origin.resize(run.jobs.size());
  for (size_t k = 0; k < run.jobs.size(); ++k) {
    const int g = run.group[k];
    if (g < 0) continue;
    run.origin[k] = groups[static_cast<size_t>(g)].x0 + shifts[k];
    run.group[k] = shared[static_cast<size_t>(g)];
  }
  if (banded) {
    const int bands = std::min(threads * (run.planes.empty() ? kBandsPerThread : kSharedBandsPerThread), rows / kBandRows);
    run.bandRows = (rows + bands - 1) / bands;
    pool->Run((rows + run.bandRows - 1) / run.bandRows, HeldBand, &run);
  } else {
    run.bandRows = std::max(rows, 1);
    HeldBand(&run, 0);
  }
  if (counting) {
    // Draws that waited for others: a lone one was drawn as at its call.
    if (draws.size() > 1) pool->AddHeld(draws.size());
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const int64_t ns = (int64_t{end.tv_sec} - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec);
    pool->AddCpuNs(false, static_cast<uint64_t>(std::max<int64_t>(ns, 0)));
  }
  // A draw wrote its target where it covered a pixel it did not leave as it was; in call order,
  // what the last one leaves known of the target is what stays, as when each ran at its call.
  for (const auto& d : draws) {
    bool wrote = false;
    for (size_t i = 0; i < d->triangles.size(); ++i) {
      const Rows& r = d->triangles[i]->rows;
      const uint64_t covered = r.covered.load(std::memory_order_relaxed);
      wrote = wrote || covered > r.unchanged.load(std::memory_order_relaxed);
      if (i < 2) {
        d->first[i].covered = covered;
        d->first[i].samePlace = r.samePlace.load(std::memory_order_relaxed);
      }
    }
    if (wrote) NoteWritten(d->s, d->triangles.size(), d->first);
  }
}

void Rasterise(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
               bool indexed, const FixedDraw* as) {
  RasteriseOrAsk(bound, pool, count, startIndex, baseVertex, indexed, as, false, nullptr);
}

bool ChangesTarget2D(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed,
                     const FixedDraw* as, Copy2D* copy) {
  if (copy) *copy = {};
  return RasteriseOrAsk(bound, nullptr, count, startIndex, baseVertex, indexed, as, true, copy);
}

}  // namespace hal::gpu::detail
