// The reference device's 3D path for the demo data's own vertex programs. Positions go through
// world x view x projection of vertex register 0 (the skinned program first blends up to four
// matrices of the palette at register 2), are clipped, divided and mapped to the viewport.
// Pixels get perspective-correct texture coordinates and colours, the texture of pixel slot 0
// through its sampler times the vertex colour, the multiplier and offset of vertex register 1,
// the alpha test of pixel register 0, the depth test of the bound depth-stencil state and the
// blend of target 0. Every row of a triangle is set up from the triangle alone, so large
// triangles are drawn in bands on the device's threads with the same result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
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

// Attributes: u, v, r, g, b, a, then for a draw that receives the sun's shadow map the world
// position and the face's shadowed-to-lit ratio (r, g, b).
constexpr int kAttributes = 12;

// Clip-space position, then the attributes.
struct ClipVertex {
  float p[4];
  float a[kAttributes];
};

// One input element the programs read: where it lies in the vertex and how it is stored.
struct Element {
  bool present = false;
  Format format = Format::kUnknown;
  uint64_t offset = 0;
};

struct VertexLayout {
  Element position, color, texcoord, weights, indices;
  uint64_t need = 0;  // bytes of a vertex the elements reach
};

bool ElementReadable(Format f) { return VertexFormatReadable(f); }

// The element's components; those it lacks keep what out held.
void ReadElement(const uint8_t* p, Format f, float out[4]) {
  switch (f) {
    case Format::kR32G32B32A32Float: std::memcpy(out, p, 16); return;
    case Format::kR32G32B32Float: std::memcpy(out, p, 12); return;
    case Format::kR32G32Float: std::memcpy(out, p, 8); return;
    case Format::kR32Float: std::memcpy(out, p, 4); return;
    case Format::kR8G8B8A8Unorm:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i]) * (1.0f / 255.0f);
      return;
    case Format::kB8G8R8A8Unorm:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i == 3 ? 3 : 2 - i]) * (1.0f / 255.0f);
      return;
    case Format::kR8G8B8A8Uint:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i]);
      return;
    default:
      return;
  }
}

bool LayoutOfInput(const InputLayout* layout, VertexLayout* out) {
  if (!layout) return false;
  uint64_t appended = 0;
  for (const InputLayout::Element& e : layout->elements()) {
    if (e.slot != 0 || e.perInstance) continue;
    const uint64_t bytes = FormatElementBytes(e.format);
    const uint64_t offset = e.offset == 0xFFFFFFFFu ? appended : e.offset;
    appended = offset + bytes;
    if (e.semanticIndex != 0 || !ElementReadable(e.format)) continue;
    Element* target = nullptr;
    if (e.semantic == "POSITION") target = &out->position;
    else if (e.semantic == "COLOR") target = &out->color;
    else if (e.semantic == "TEXCOORD") target = &out->texcoord;
    else if (e.semantic == "BLENDWEIGHT") target = &out->weights;
    else if (e.semantic == "BLENDINDICES") target = &out->indices;
    if (!target) continue;
    *target = {true, e.format, offset};
    out->need = std::max(out->need, offset + bytes);
  }
  return out->position.present;
}

// Row-vector transform: v x m.
void Transform(const float v[4], const float* m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
}

void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) Transform(a + 4 * r, b, out + 4 * r);
}

// Pixel layouts of targets and textures: byte of red, green, blue, alpha (-1: none).
struct PixelLayout {
  int r, g, b, a, bytes;
};

bool PixelLayoutOf(Format format, PixelLayout* out) {
  switch (format) {
    case Format::kR8G8B8A8Unorm: *out = {0, 1, 2, 3, 4}; return true;
    case Format::kB8G8R8A8Unorm: *out = {2, 1, 0, 3, 4}; return true;
    case Format::kB8G8R8X8Unorm: *out = {2, 1, 0, -1, 4}; return true;
    case Format::kR8Unorm: *out = {0, -1, -1, -1, 1}; return true;
    default: return false;
  }
}

// b / 255 for every byte: the same values the division gives, without dividing per texel.
struct ByteFloats {
  float v[256];
  constexpr ByteFloats() : v() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
  }
};
constexpr ByteFloats kGpuRaster3dByte;

void GpuRaster3dUnpack(const uint8_t* p, const PixelLayout& l, float out[4]) {
  out[0] = kGpuRaster3dByte.v[p[l.r]];
  out[1] = l.g >= 0 ? kGpuRaster3dByte.v[p[l.g]] : 0.0f;
  out[2] = l.b >= 0 ? kGpuRaster3dByte.v[p[l.b]] : 0.0f;
  out[3] = l.a >= 0 ? kGpuRaster3dByte.v[p[l.a]] : 1.0f;
}

struct Sampler {
  const Subresource* level = nullptr;
  PixelLayout layout{};
  SamplerDesc desc;
  int pitchTexels = 0;  // row pitch in 4-byte texels when rows and pitch allow 16-bit multiplies; else 0
};

// The channels a blend writes to a target of this layout: bit k for red, green, blue, alpha.
int WrittenChannels(const PixelLayout& target, uint8_t writeMask) {
  const int at[4] = {target.r, target.g, target.b, target.a};
  const uint8_t bits[4] = {kWriteRed, kWriteGreen, kWriteBlue, kWriteAlpha};
  int written = 0;
  for (int k = 0; k < 4; ++k)
    if (at[k] >= 0 && (writeMask & bits[k])) written |= 1 << k;
  return written;
}

// Texel index along one axis by the address mode; -1 for the border.
[[gnu::always_inline]] inline int GpuRaster3dAddress(AddressMode mode, int i, int size) {
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) return i;
  if (mode == AddressMode::kWrap && (size & (size - 1)) == 0) return i & (size - 1);
  switch (mode) {
    case AddressMode::kWrap: return ((i % size) + size) % size;
    case AddressMode::kMirror: {
      const int period = 2 * size;
      const int m = ((i % period) + period) % period;
      return m < size ? m : period - 1 - m;
    }
    case AddressMode::kMirrorOnce: {
      const int m = i < 0 ? -1 - i : i;
      return std::min(m, size - 1);
    }
    case AddressMode::kBorder: return i < 0 || i >= size ? -1 : i;
    default: return std::clamp(i, 0, size - 1);
  }
}

// Floor that keeps huge or NaN coordinates in int range (without a library call per texel).
[[gnu::always_inline]] inline int FloorIndex(float f) {
  if (!(f > -1e8f)) return -100000000;
  if (f > 1e8f) return 100000000;
  const int i = static_cast<int>(f);
  return static_cast<float>(i) > f ? i - 1 : i;
}

float GpuRaster3dFactor(BlendFactor f, const float* src, const float* dst, const float* constant, int c) {
  switch (f) {
    case BlendFactor::kZero: return 0.0f;
    case BlendFactor::kOne: return 1.0f;
    case BlendFactor::kSrcColor: return src[c];
    case BlendFactor::kInvSrcColor: return 1.0f - src[c];
    case BlendFactor::kSrcAlpha: return src[3];
    case BlendFactor::kInvSrcAlpha: return 1.0f - src[3];
    case BlendFactor::kDestAlpha: return dst[3];
    case BlendFactor::kInvDestAlpha: return 1.0f - dst[3];
    case BlendFactor::kDestColor: return dst[c];
    case BlendFactor::kInvDestColor: return 1.0f - dst[c];
    case BlendFactor::kSrcAlphaSat: return c == 3 ? 1.0f : std::min(src[3], 1.0f - dst[3]);
    case BlendFactor::kBlendFactor: return constant[c];
    case BlendFactor::kInvBlendFactor: return 1.0f - constant[c];
    default: return 0.0f;
  }
}

float GpuRaster3dCombine(BlendOp op, float s, float d) {
  switch (op) {
    case BlendOp::kSubtract: return s - d;
    case BlendOp::kRevSubtract: return d - s;
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: return s + d;
  }
}

// The depth of a pixel as the target stores it: read, and written back quantised the same way.
struct DepthTarget {
  Subresource* level = nullptr;
  Format format = Format::kUnknown;
  uint32_t bytes = 0;

  float Read(const uint8_t* p) const { return ReadStoredDepth(p, format); }
  static float Clamped(float d) { return d >= 0.0f ? std::min(d, 1.0f) : 0.0f; }  // NaN: 0
  float Quantise(float d) const { return QuantiseDepth(d, format); }
  void Write(uint8_t* p, float d) const {
    d = Clamped(d);
    if (format == Format::kD32FloatS8X24Uint) {
      std::memcpy(p, &d, 4);
    } else if (format == Format::kD24UnormS8Uint) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      w = (w & 0xFF000000u) | UnormDepth24(d);
      std::memcpy(p, &w, 4);
    } else {
      const uint16_t v = static_cast<uint16_t>(d * 65535.0f + 0.5f);
      std::memcpy(p, &v, 2);
    }
  }
};

// The sampled level's texels as floats (16 bytes each), converted once for the draw when its
// triangles cover many more pixels than the texture has texels. Filled on the drawing thread
// before bands start.
struct TexelFloats {
  std::vector<float> texels;
};

// The sun's shadow map a draw receives: the two halves' world-to-light matrices (rows, depth
// 0..1 over the light's reach), the map's 16-bit depth texels and the filtering's taps.
struct SunShadow {
  const Subresource* level = nullptr;
  float light[2][16] = {};
  int filter = 0;  // 0 normal, 1 enhanced, 2 soft, 3 PCSS: the taps' spacing says how far
  float spacing = 0.0f, bias = 0.0f;

  // The share of the taps round the world point (x, y, z) that lie behind the map's depth: 0
  // lit, 1 in the shadow. A point outside both halves is lit.
  float Amount(float x, float y, float z) const {
    int half = -1;
    float p[3] = {};
    for (int c = 0; c < 2 && half < 0; ++c) {
      const float* m = light[c];
      for (int k = 0; k < 3; ++k) p[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
      if (std::fabs(p[0]) <= 1.0f && std::fabs(p[1]) <= 1.0f && p[2] >= 0.0f && p[2] <= 1.0f) half = c;
    }
    if (half < 0) return 0.0f;
    const int w = static_cast<int>(level->width), h = static_cast<int>(level->height), hw = w / 2;
    const float u = (p[0] * 0.25f + 0.25f + 0.5f * static_cast<float>(half)) * static_cast<float>(w);
    const float v = (0.5f - p[1] * 0.5f) * static_cast<float>(h);
    const float depth = p[2] - bias;
    const int lo = half * hw, hi = half * hw + hw - 1;
    auto hiddenAt = [&](int tx, int ty) {
      tx = std::clamp(tx, lo, hi);
      ty = std::clamp(ty, 0, h - 1);
      uint16_t stored;
      std::memcpy(&stored, level->bytes + static_cast<size_t>(ty) * level->rowPitch + static_cast<size_t>(tx) * 2, 2);
      return depth > static_cast<float>(stored) * (1.0f / 65535.0f) ? 1.0f : 0.0f;
    };
    // Four taps round the point (half a texel out for normal, further for the softer ones), each
    // weighing the four texels round it by where it falls between them: the shadow's edge moves
    // smoothly, and no one texel of the map weighs more than a quarter.
    auto bilinear = [&](float tu, float tv) {
      const float x = tu - 0.5f, y = tv - 0.5f;
      const float fx0 = std::floor(x), fy0 = std::floor(y);
      const float fx = x - fx0, fy = y - fy0;
      const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
      const float top = hiddenAt(x0, y0) + (hiddenAt(x0 + 1, y0) - hiddenAt(x0, y0)) * fx;
      const float bottom = hiddenAt(x0, y0 + 1) + (hiddenAt(x0 + 1, y0 + 1) - hiddenAt(x0, y0 + 1)) * fx;
      return top + (bottom - top) * fy;
    };
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const float ox = (i & 1) ? spacing : -spacing, oy = i < 2 ? -spacing : spacing;
      sum += bilinear(u + ox, v + oy);
    }
    return sum * 0.25f;
  }
};

struct GpuRaster3dSetup;
struct Lanes3;
// An eight-lane span of the over states (see OverSpanFor).
using OverSpan = void (*)(const GpuRaster3dSetup& setup, const Lanes3& l, float invArea, const int64_t step[2], int first,
                          int last, int64_t w0, int64_t w1, uint8_t* row, uint8_t* depthRow, bool white);

struct GpuRaster3dSetup {
  Subresource* target = nullptr;
  PixelLayout targetLayout{};
  TargetBlendDesc blend;
  float blendFactor[4] = {0, 0, 0, 0};
  DepthTarget depth;
  bool depthTest = false, depthWrite = false;
  Comparison depthFunc = Comparison::kLess;
  CullMode cull = CullMode::kBack;
  bool frontCcw = false;
  int clip[4] = {0, 0, 0, 0};
  float mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
  float threshold = 0.0f;
  bool multiply = false, opaque = false;
  Sampler sampler;
  RasterPool* pool = nullptr;
  bool lanes = false;  // four pixels at a time (not for border addressing)
  bool wide = false;   // eight at a time where the processor can (see Span8Takes)
  bool over = false;   // the eight-lane span of the usual blended, depth-tested state (see Span8OverTakes)
  OverSpan overSpan = nullptr;  // its variant for the draw's state (over spans)
  const uint8_t* solidTexel = nullptr;  // the texel every texel of the sampled level is, when known (over spans)
  TexelFloats* floats = nullptr;
  bool plainModulate = false;  // multiplier 1, offset 0, no multiply or alpha test: the sample is the colour
  // The rasterizer's depth bias: units of the depth format's step, the slope factor, the clamp.
  float biasUnits = 0.0f, biasSlope = 0.0f, biasClamp = 0.0f;
  uint64_t* samples = nullptr;  // counted while an occlusion query runs
  DepthProbe probe;
  bool depthOnly = false;  // a target the device keeps no colour of (the shadow map's): depth alone
  const struct SunShadow* shadow = nullptr;  // the sun's shadow map the draw receives
  struct GpuRaster3dBatch* batch = nullptr;  // set: triangles are kept and drawn together at the end
};

// A triangle in pixels: fixed-point corners (1/256 pixel), screen depth, and the attributes
// over w with 1/w, for perspective-correct interpolation.
struct ScreenTriangle {
  int64_t x[3], y[3];
  float z[3];
  float invW[3];
  float attr[3][kAttributes];  // already divided by w
  int64_t area;
  int y0, y1, x0, x1;
  bool white = false;  // every corner's colour is (1, 1, 1, 1)
  bool shaded = false;  // the draw receives the sun's shadow and the face takes the sun's light
};

// The edge from corner i to corner j: E(px, py) = (xj - xi)(py - yi) - (yj - yi)(px - xi),
// positive inside; pixels on an edge belong to it when it is a top or a left edge.
struct Edge {
  int64_t dx, dy, bias;
  int64_t At(const ScreenTriangle& t, int i, int64_t px, int64_t py) const {
    return dx * (py - t.y[i]) - dy * (px - t.x[i]);
  }
};

// Four channels in one vector: each lane takes the same IEEE operation a lone float would, so
// the pictures are those of the per-channel arithmetic.
typedef float GpuRaster3dF4 __attribute__((vector_size(16)));
typedef int32_t GpuRaster3dI4 __attribute__((vector_size(16)));

GpuRaster3dF4 Load(const float* p) { return GpuRaster3dF4{p[0], p[1], p[2], p[3]}; }

// NaN lanes become 0, so that the conversion to bytes stays defined.
GpuRaster3dF4 GpuRaster3dClamp01(GpuRaster3dF4 v) {
#if defined(__SSE2__)
  // max takes its second operand for NaN.
  __m128 x;
  std::memcpy(&x, &v, sizeof x);
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  std::memcpy(&v, &x, sizeof v);
  return v;
#else
  const GpuRaster3dF4 zero{0, 0, 0, 0}, one{1, 1, 1, 1};
  v = v >= zero ? v : zero;
  return v > one ? one : v;
#endif
}

[[gnu::always_inline]] inline GpuRaster3dF4 TexelVec(const Sampler& s, int tx, int ty) {
  if (tx < 0 || ty < 0) return Load(s.desc.borderColor);
  const uint8_t* p =
      s.level->bytes + static_cast<size_t>(ty) * s.level->rowPitch + static_cast<size_t>(tx) * s.layout.bytes;
  if (s.layout.bytes == 4 && s.layout.r == 0 && s.layout.a == 3) {
#if defined(__SSE2__)
    // The four bytes widened in one register and divided as the table's values are.
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128 f = _mm_div_ps(
        _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero)),
        _mm_set1_ps(255.0f));
    GpuRaster3dF4 out;
    std::memcpy(&out, &f, sizeof out);
    return out;
#else
    return GpuRaster3dF4{kGpuRaster3dByte.v[p[0]], kGpuRaster3dByte.v[p[1]], kGpuRaster3dByte.v[p[2]], kGpuRaster3dByte.v[p[3]]};
#endif
  }
  float out[4];
  GpuRaster3dUnpack(p, s.layout, out);
  return Load(out);
}

// The four texels of the last linear sample, kept while neighbouring pixels fall between the
// same texels (a magnified texture).
struct TexelQuad {
  int x0 = 0, y0 = 0;
  bool valid = false;
  GpuRaster3dF4 t[4] = {};
};

[[gnu::always_inline]] inline GpuRaster3dF4 SampleVec(const Sampler& s, float u, float v, TexelQuad* quad) {
  if (!s.level) return GpuRaster3dF4{1, 1, 1, 1};
  const float x = u * static_cast<float>(s.level->width), y = v * static_cast<float>(s.level->height);
  const int w = static_cast<int>(s.level->width), h = static_cast<int>(s.level->height);
  if (s.desc.filter == Filter::kPoint)
    return TexelVec(s, GpuRaster3dAddress(s.desc.addressU, FloorIndex(x), w), GpuRaster3dAddress(s.desc.addressV, FloorIndex(y), h));
  const float fx = x - 0.5f, fy = y - 0.5f;
  const int x0 = FloorIndex(fx), y0 = FloorIndex(fy);
  // The fractions within the texel (0 for coordinates past the index range).
  const float ax = std::fabs(fx) < 1e8f ? fx - static_cast<float>(x0) : 0.0f;
  const float ay = std::fabs(fy) < 1e8f ? fy - static_cast<float>(y0) : 0.0f;
  if (!quad->valid || quad->x0 != x0 || quad->y0 != y0) {
    const int xa = GpuRaster3dAddress(s.desc.addressU, x0, w), xb = GpuRaster3dAddress(s.desc.addressU, x0 + 1, w);
    const int ya = GpuRaster3dAddress(s.desc.addressV, y0, h), yb = GpuRaster3dAddress(s.desc.addressV, y0 + 1, h);
    quad->t[0] = TexelVec(s, xa, ya);
    quad->t[1] = TexelVec(s, xb, ya);
    quad->t[2] = TexelVec(s, xa, yb);
    quad->t[3] = TexelVec(s, xb, yb);
    quad->x0 = x0;
    quad->y0 = y0;
    quad->valid = true;
  }
  const GpuRaster3dF4* t = quad->t;
  const GpuRaster3dF4 top = t[0] + (t[1] - t[0]) * ax;
  const GpuRaster3dF4 bottom = t[2] + (t[3] - t[2]) * ax;
  return top + (bottom - top) * ay;
}

// Blends (or stores) one pixel's colour into the target.
[[gnu::always_inline]] inline void GpuRaster3dWritePixel(const GpuRaster3dSetup& s, uint8_t* p, GpuRaster3dF4 c, bool plainWrite) {
  const PixelLayout& tl = s.targetLayout;
  if (!plainWrite) {
    float cs[4] = {c[0], c[1], c[2], c[3]}, d[4], out[4];
    GpuRaster3dUnpack(p, tl, d);
    // The usual blend, worked out in place: the same operations as the general case below.
    const bool over = s.blend.enable && s.blend.src == BlendFactor::kSrcAlpha && s.blend.dest == BlendFactor::kInvSrcAlpha &&
                      s.blend.op == BlendOp::kAdd;
    for (int i = 0; i < 4; ++i) {
      if (over && i < 3) {
        out[i] = cs[i] * cs[3] + d[i] * (1.0f - cs[3]);
      } else if (!s.blend.enable) {
        out[i] = cs[i];
      } else if (i < 3) {
        out[i] = GpuRaster3dCombine(s.blend.op, cs[i] * GpuRaster3dFactor(s.blend.src, cs, d, s.blendFactor, i),
                         d[i] * GpuRaster3dFactor(s.blend.dest, cs, d, s.blendFactor, i));
      } else {
        out[i] = GpuRaster3dCombine(s.blend.opAlpha, cs[3] * GpuRaster3dFactor(s.blend.srcAlpha, cs, d, s.blendFactor, 3),
                         d[3] * GpuRaster3dFactor(s.blend.destAlpha, cs, d, s.blendFactor, 3));
      }
    }
    c = Load(out);
  }
  const GpuRaster3dI4 bytes = __builtin_convertvector(GpuRaster3dClamp01(c) * 255.0f + 0.5f, GpuRaster3dI4);
  if (plainWrite && tl.bytes == 4) {
    const uint8_t word[4] = {static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                             static_cast<uint8_t>(bytes[2]), static_cast<uint8_t>(bytes[3])};
    uint8_t placed[4];
    placed[tl.r] = word[0], placed[tl.g] = word[1], placed[tl.b] = word[2], placed[tl.a] = word[3];
    std::memcpy(p, placed, 4);
    return;
  }
  const int at[4] = {tl.r, tl.g, tl.b, tl.a};
  const uint8_t bits[4] = {kWriteRed, kWriteGreen, kWriteBlue, kWriteAlpha};
  for (int i = 0; i < 4; ++i)
    if (at[i] >= 0 && (s.blend.writeMask & bits[i])) p[at[i]] = static_cast<uint8_t>(bytes[i]);
}

#if defined(__SSE2__)
// Four neighbouring pixels of a row at once. Each lane takes the same IEEE operations, in the
// same order, as the one-pixel path below, so both draw the same bytes.
[[gnu::always_inline]] inline __m128i PickI(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// FloorIndex of four lanes.
[[gnu::always_inline]] inline __m128i FloorIndex4(__m128 f) {
  __m128i i = _mm_cvttps_epi32(f);
  i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), f)));
  i = PickI(_mm_castps_si128(_mm_cmpgt_ps(f, _mm_set1_ps(1e8f))), _mm_set1_epi32(100000000), i);
  return PickI(_mm_castps_si128(_mm_cmpgt_ps(f, _mm_set1_ps(-1e8f))), i, _mm_set1_epi32(-100000000));
}

// Texel indices of four lanes by the address mode (never the border: such draws take the
// one-pixel path).
[[gnu::always_inline]] inline __m128i Address4(AddressMode mode, __m128i i, int size) {
  if (mode == AddressMode::kWrap && (size & (size - 1)) == 0) return _mm_and_si128(i, _mm_set1_epi32(size - 1));
  if (mode == AddressMode::kClamp) {
    i = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_setzero_si128()));
    const __m128i top = _mm_set1_epi32(size - 1);
    return PickI(_mm_cmpgt_epi32(i, top), top, i);
  }
  alignas(16) int lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), i);
  return _mm_set_epi32(GpuRaster3dAddress(mode, lanes[3], size), GpuRaster3dAddress(mode, lanes[2], size), GpuRaster3dAddress(mode, lanes[1], size),
                       GpuRaster3dAddress(mode, lanes[0], size));
}

// The texels at (tx, ty) of four lanes, channel by channel, as the one-pixel fetch gives them.
[[gnu::always_inline]] inline void Fetch4(const Sampler& s, __m128i tx, __m128i ty, __m128 out[4]) {
  alignas(16) int x[4], y[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(x), tx);
  _mm_store_si128(reinterpret_cast<__m128i*>(y), ty);
  int32_t words[4];
  for (int j = 0; j < 4; ++j)
    std::memcpy(&words[j], s.level->bytes + static_cast<size_t>(y[j]) * s.level->rowPitch + static_cast<size_t>(x[j]) * 4, 4);
  // Built in registers: a wide load of four narrow stores would stall.
  const __m128i w = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(words[0]), _mm_cvtsi32_si128(words[1])),
                                       _mm_unpacklo_epi32(_mm_cvtsi32_si128(words[2]), _mm_cvtsi32_si128(words[3])));
  const int at[4] = {s.layout.r, s.layout.g, s.layout.b, s.layout.a};
  for (int c = 0; c < 4; ++c) {
    if (at[c] < 0) {
      out[c] = _mm_set1_ps(c == 3 ? 1.0f : 0.0f);
      continue;
    }
    const __m128i byte = _mm_and_si128(_mm_srl_epi32(w, _mm_cvtsi32_si128(8 * at[c])), _mm_set1_epi32(0xFF));
    out[c] = _mm_div_ps(_mm_cvtepi32_ps(byte), _mm_set1_ps(255.0f));
  }
}

// Four texels of one lane each (channels in lanes) turned into channels of four lanes.
[[gnu::always_inline]] inline void Transpose(__m128 t[4], __m128 out[4]) {
  _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
  for (int c = 0; c < 4; ++c) out[c] = t[c];
}

// The point sample from the texture's texels converted once: the values the byte fetch gives.
void SampleFloats(const Sampler& s, const float* texels, __m128 x, __m128 y, __m128 out[4]) {
  const int w = static_cast<int>(s.level->width), h = static_cast<int>(s.level->height);
  alignas(16) int xa[4], ya[4];
  __m128 r[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xa), Address4(s.desc.addressU, FloorIndex4(x), w));
  _mm_store_si128(reinterpret_cast<__m128i*>(ya), Address4(s.desc.addressV, FloorIndex4(y), h));
  for (int j = 0; j < 4; ++j) r[j] = _mm_loadu_ps(texels + 4 * (static_cast<size_t>(ya[j]) * w + xa[j]));
  Transpose(r, out);
}

// The bilinear weights of the four corners in 1/16384: each within 1/32768 of the float weight,
// so a sample is within 0.04 of a byte step of the float filter, and its byte within 1.
constexpr int kWeightOne = 16384;

// The linear sample of four lanes from the texture's bytes, as sums of byte x weight, one vector
// per lane (byte 0 of the texel first). Coordinates and addressing are the float path's.
[[gnu::always_inline]] inline void SampleLinearFixed(const Sampler& s, __m128 u, __m128 v, __m128i out[4]) {
  const int w = static_cast<int>(s.level->width), h = static_cast<int>(s.level->height);
  const __m128 x = _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(s.level->width)));
  const __m128 y = _mm_mul_ps(v, _mm_set1_ps(static_cast<float>(s.level->height)));
  const __m128 half = _mm_set1_ps(0.5f), big = _mm_set1_ps(1e8f), one = _mm_set1_ps(1.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 fx = _mm_sub_ps(x, half), fy = _mm_sub_ps(y, half);
  __m128i x0, y0;
  __m128 ax, ay;
  const __m128 near = _mm_set1_ps(4194304.0f);
  if (_mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(fx, absMask), near),
                                 _mm_cmplt_ps(_mm_and_ps(fy, absMask), near))) == 15) {
    // Within 2^22 of 0 the truncation and the step down are exact: FloorIndex's values, cheaper.
    auto floor = [&](__m128 f, __m128i* index, __m128* fraction) {
      const __m128i i = _mm_cvttps_epi32(f);
      const __m128 r = _mm_cvtepi32_ps(i), above = _mm_cmpgt_ps(r, f);
      *index = _mm_add_epi32(i, _mm_castps_si128(above));
      *fraction = _mm_sub_ps(f, _mm_sub_ps(r, _mm_and_ps(above, one)));
    };
    floor(fx, &x0, &ax);
    floor(fy, &y0, &ay);
  } else {
    x0 = FloorIndex4(fx), y0 = FloorIndex4(fy);
    ax = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(fx, absMask), big), _mm_sub_ps(fx, _mm_cvtepi32_ps(x0)));
    ay = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(fy, absMask), big), _mm_sub_ps(fy, _mm_cvtepi32_ps(y0)));
  }
  const __m128 scale = _mm_set1_ps(static_cast<float>(kWeightOne));
  const __m128 bx = _mm_sub_ps(one, ax), byTop = _mm_mul_ps(_mm_sub_ps(one, ay), scale), byBottom = _mm_mul_ps(ay, scale);
  const __m128i oneI = _mm_set1_epi32(1);
  const __m128i colA = Address4(s.desc.addressU, x0, w), colB = Address4(s.desc.addressU, _mm_add_epi32(x0, oneI), w);
  const __m128i rowA = Address4(s.desc.addressV, y0, h), rowB = Address4(s.desc.addressV, _mm_add_epi32(y0, oneI), h);
  const uint8_t* bytes = s.level->bytes;
  const size_t pitch = s.level->rowPitch;
  const __m128i zero = _mm_setzero_si128();
  if (s.pitchTexels > 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(colB, _mm_add_epi32(colA, oneI))) == 0xFFFF) {
    // Right texels beside the left ones: a row's pair in one 8-byte load. Interleaving the top
    // and bottom pairs gives (top, bottom) 16-bit pairs, each times its column's two weights.
    const __m128i pairLeft = _mm_or_si128(_mm_cvtps_epi32(_mm_mul_ps(bx, byTop)),
                                          _mm_slli_epi32(_mm_cvtps_epi32(_mm_mul_ps(bx, byBottom)), 16));
    const __m128i pairRight = _mm_or_si128(_mm_cvtps_epi32(_mm_mul_ps(ax, byTop)),
                                           _mm_slli_epi32(_mm_cvtps_epi32(_mm_mul_ps(ax, byBottom)), 16));
    // Texel offsets by 16-bit multiplies (row and pitch below 2^15, see pitchTexels).
    const __m128i pitchV = _mm_set1_epi32(s.pitchTexels);
    alignas(16) int top[4], bottom[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(top), _mm_slli_epi32(_mm_add_epi32(_mm_madd_epi16(rowA, pitchV), colA), 2));
    _mm_store_si128(reinterpret_cast<__m128i*>(bottom), _mm_slli_epi32(_mm_add_epi32(_mm_madd_epi16(rowB, pitchV), colA), 2));
    auto lane = [&](int j, __m128i left, __m128i right) {
      const __m128i mixed = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + top[j])),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + bottom[j])));
      out[j] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), left),
                             _mm_madd_epi16(_mm_unpackhi_epi8(mixed, zero), right));
    };
    lane(0, _mm_shuffle_epi32(pairLeft, 0x00), _mm_shuffle_epi32(pairRight, 0x00));
    lane(1, _mm_shuffle_epi32(pairLeft, 0x55), _mm_shuffle_epi32(pairRight, 0x55));
    lane(2, _mm_shuffle_epi32(pairLeft, 0xAA), _mm_shuffle_epi32(pairRight, 0xAA));
    lane(3, _mm_shuffle_epi32(pairLeft, 0xFF), _mm_shuffle_epi32(pairRight, 0xFF));
    return;
  }
  // Weights in pairs of 16-bit halves: (top left, top right) and (bottom left, bottom right).
  const __m128i pairTop = _mm_or_si128(_mm_cvtps_epi32(_mm_mul_ps(bx, byTop)),
                                       _mm_slli_epi32(_mm_cvtps_epi32(_mm_mul_ps(ax, byTop)), 16));
  const __m128i pairBottom = _mm_or_si128(_mm_cvtps_epi32(_mm_mul_ps(bx, byBottom)),
                                          _mm_slli_epi32(_mm_cvtps_epi32(_mm_mul_ps(ax, byBottom)), 16));
  alignas(16) int xa[4], xb[4], ya[4], yb[4], wt[4], wb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xa), colA);
  _mm_store_si128(reinterpret_cast<__m128i*>(xb), colB);
  _mm_store_si128(reinterpret_cast<__m128i*>(ya), rowA);
  _mm_store_si128(reinterpret_cast<__m128i*>(yb), rowB);
  _mm_store_si128(reinterpret_cast<__m128i*>(wt), pairTop);
  _mm_store_si128(reinterpret_cast<__m128i*>(wb), pairBottom);
  for (int j = 0; j < 4; ++j) {
    const uint8_t* top = bytes + static_cast<size_t>(ya[j]) * pitch;
    const uint8_t* bottom = bytes + static_cast<size_t>(yb[j]) * pitch;
    int32_t t[4];
    std::memcpy(&t[0], top + static_cast<size_t>(xa[j]) * 4, 4);
    std::memcpy(&t[1], top + static_cast<size_t>(xb[j]) * 4, 4);
    std::memcpy(&t[2], bottom + static_cast<size_t>(xa[j]) * 4, 4);
    std::memcpy(&t[3], bottom + static_cast<size_t>(xb[j]) * 4, 4);
    // Left and right texels' bytes interleaved as 16-bit pairs, each pair times its two weights.
    const __m128i upper = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(t[0]), _mm_cvtsi32_si128(t[1])), zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(t[2]), _mm_cvtsi32_si128(t[3])), zero);
    out[j] = _mm_add_epi32(_mm_madd_epi16(upper, _mm_set1_epi32(wt[j])), _mm_madd_epi16(lower, _mm_set1_epi32(wb[j])));
  }
}

// Lane sums turned into channel sums (byte 0 of the texel first).
[[gnu::always_inline]] inline void TransposeI(__m128i in[4], __m128i out[4]) {
  __m128 r[4] = {_mm_castsi128_ps(in[0]), _mm_castsi128_ps(in[1]), _mm_castsi128_ps(in[2]), _mm_castsi128_ps(in[3])};
  _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
  for (int c = 0; c < 4; ++c) out[c] = _mm_castps_si128(r[c]);
}

void Sample4(const Sampler& s, const float* texels, __m128 u, __m128 v, __m128 out[4]) {
  if (!s.level) {
    for (int c = 0; c < 4; ++c) out[c] = _mm_set1_ps(1.0f);
    return;
  }
  const int w = static_cast<int>(s.level->width), h = static_cast<int>(s.level->height);
  const __m128 x = _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(s.level->width)));
  const __m128 y = _mm_mul_ps(v, _mm_set1_ps(static_cast<float>(s.level->height)));
  if (texels) {
    SampleFloats(s, texels, x, y, out);
    return;
  }
  if (s.desc.filter == Filter::kPoint) {
    Fetch4(s, Address4(s.desc.addressU, FloorIndex4(x), w), Address4(s.desc.addressV, FloorIndex4(y), h), out);
    return;
  }
  __m128i lanes[4], sums[4];
  SampleLinearFixed(s, u, v, lanes);
  TransposeI(lanes, sums);
  const int at[4] = {s.layout.r, s.layout.g, s.layout.b, s.layout.a};
  const __m128 unit = _mm_set1_ps(1.0f / (255.0f * kWeightOne));
  for (int c = 0; c < 4; ++c)
    out[c] = at[c] < 0 ? _mm_set1_ps(c == 3 ? 1.0f : 0.0f) : _mm_mul_ps(_mm_cvtepi32_ps(sums[at[c]]), unit);
}

[[gnu::always_inline]] inline __m128 Clamp01x4(__m128 x) {
  return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

// GpuRaster3dFactor for four lanes of channel c.
[[gnu::always_inline]] inline __m128 Factor4(BlendFactor f, const __m128 src[4], const __m128 dst[4], const float* constant, int c) {
  const __m128 one = _mm_set1_ps(1.0f);
  switch (f) {
    case BlendFactor::kZero: return _mm_setzero_ps();
    case BlendFactor::kOne: return one;
    case BlendFactor::kSrcColor: return src[c];
    case BlendFactor::kInvSrcColor: return _mm_sub_ps(one, src[c]);
    case BlendFactor::kSrcAlpha: return src[3];
    case BlendFactor::kInvSrcAlpha: return _mm_sub_ps(one, src[3]);
    case BlendFactor::kDestAlpha: return dst[3];
    case BlendFactor::kInvDestAlpha: return _mm_sub_ps(one, dst[3]);
    case BlendFactor::kDestColor: return dst[c];
    case BlendFactor::kInvDestColor: return _mm_sub_ps(one, dst[c]);
    // std::min(a, b) is (b < a ? b : a): minps takes its first operand where it is smaller.
    case BlendFactor::kSrcAlphaSat: return c == 3 ? one : _mm_min_ps(_mm_sub_ps(one, dst[3]), src[3]);
    case BlendFactor::kBlendFactor: return _mm_set1_ps(constant[c]);
    case BlendFactor::kInvBlendFactor: return _mm_sub_ps(one, _mm_set1_ps(constant[c]));
    default: return _mm_setzero_ps();
  }
}

// GpuRaster3dCombine for four lanes (min and max with std::min's and std::max's operand order).
[[gnu::always_inline]] inline __m128 Combine4(BlendOp op, __m128 s, __m128 d) {
  switch (op) {
    case BlendOp::kSubtract: return _mm_sub_ps(s, d);
    case BlendOp::kRevSubtract: return _mm_sub_ps(d, s);
    case BlendOp::kMin: return _mm_min_ps(d, s);
    case BlendOp::kMax: return _mm_max_ps(d, s);
    default: return _mm_add_ps(s, d);
  }
}

// What a triangle's pixels share, as lanes.
struct Lanes3 {
  __m128 z[3], invW[3], u[3], v[3], colour[3][4];
};

[[gnu::always_inline]] inline void Span4Body(const GpuRaster3dSetup& setup, const Lanes3& l, float invArea, const int64_t step[2],
                                             int first, int last, int64_t w0, int64_t w1, uint8_t* row,
                                             uint8_t* depthRow, bool plainWrite, bool white) {
  // Local copies of the setup and the texture's level: stores into the target's bytes may alias
  // the originals, which would have every field read again after each store.
  GpuRaster3dSetup s = setup;
  Subresource texLevel{};
  if (s.sampler.level) {
    texLevel = *s.sampler.level;
    s.sampler.level = &texLevel;
  }
  const float* texels = s.floats && !s.floats->texels.empty() ? s.floats->texels.data() : nullptr;
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), area = _mm_set1_ps(invArea);
  const bool depthTest = depthRow && s.depthTest, writeDepth = depthRow && s.depthTest && s.depthWrite;
  const PixelLayout& tl = s.targetLayout;
  // White corners and a plain modulate: the linear sample's bytes are the pixel's, rounded from
  // the fixed-point sums without going through floats.
  const bool direct = white && plainWrite && s.plainModulate && s.sampler.level && s.sampler.desc.filter == Filter::kLinear;
  const int texAt[4] = {s.sampler.layout.r, s.sampler.layout.g, s.sampler.layout.b, s.sampler.layout.a};
  const int targetAt[4] = {tl.r, tl.g, tl.b, tl.a};
  const bool sameLayout = texAt[0] == tl.r && texAt[1] == tl.g && texAt[2] == tl.b && texAt[3] == tl.a && tl.a >= 0;
  // The channels the blend writes, and whether only the colour channels of a source-alpha blend
  // are written (then opaque source pixels are the result).
  const int written4 = WrittenChannels(tl, s.blend.writeMask);
  const bool alphaOver = s.blend.enable && s.blend.src == BlendFactor::kSrcAlpha && s.blend.dest == BlendFactor::kInvSrcAlpha &&
                         s.blend.op == BlendOp::kAdd && !(written4 & 8);
  // The depth as a D24 target stores it (UnormDepth24 of the clamped depth, in doubles).
  auto unorm24 = [&](__m128 zv) {
    const __m128 d = _mm_and_ps(_mm_cmpge_ps(zv, zero), _mm_min_ps(zv, one));
    const __m128d scale = _mm_set1_pd(16777215.0), half = _mm_set1_pd(0.5);
    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(d), scale), half));
    const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)), scale), half));
    return _mm_unpacklo_epi64(lo, hi);
  };
  auto writeDepth4 = [&](int x, int n, int live, const float* z) {
    if (live == 15 && s.depth.format == Format::kD24UnormS8Uint) {
      // The stencil bytes stay.
      uint8_t* dp = depthRow + static_cast<size_t>(x) * 4;
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
      const __m128i kept = _mm_and_si128(words, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm_or_si128(kept, unorm24(_mm_load_ps(z))));
      return;
    }
    if (live == 15 && s.depth.format == Format::kD32FloatS8X24Uint) {
      // The clamped depths into the first word of each 8-byte pixel; the stencil words stay.
      uint8_t* dp = depthRow + static_cast<size_t>(x) * 8;
      const __m128 zv = _mm_load_ps(z);
      const __m128 d = _mm_and_ps(_mm_cmpge_ps(zv, zero), _mm_min_ps(zv, one));
      const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(dp));
      const __m128 hi = _mm_loadu_ps(reinterpret_cast<const float*>(dp + 16));
      _mm_storeu_ps(reinterpret_cast<float*>(dp), _mm_unpacklo_ps(d, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 1, 3, 1))));
      _mm_storeu_ps(reinterpret_cast<float*>(dp + 16), _mm_unpackhi_ps(d, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 1, 3, 1))));
      return;
    }
    for (int j = 0; j < n; ++j)
      if (live & (1 << j)) s.depth.Write(depthRow + static_cast<size_t>(x + j) * s.depth.bytes, z[j]);
  };
  auto store4 = [](uint8_t* p, __m128i word, int n, int live) {
    if (live == 15) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), word);
      return;
    }
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), word);
    for (int j = 0; j < n; ++j)
      if (live & (1 << j)) std::memcpy(p + 4 * j, &words[j], 4);
  };
  // The edge values stepped as doubles, which hold these integers exactly (a double's 53 bits):
  // the float each gives is then the one the integer converts to.
  const int64_t span = last - first + 3;
  auto fits = [](int64_t v) { return v > -(int64_t{1} << 52) && v < (int64_t{1} << 52); };
  const bool exact = fits(w0) && fits(w1) && fits(step[0] * span) && fits(step[1] * span) &&
                     fits(w0 - step[0] * span) && fits(w1 - step[1] * span);
  const __m128d stepA = _mm_set1_pd(static_cast<double>(-4 * step[0])), stepB = _mm_set1_pd(static_cast<double>(-4 * step[1]));
  __m128d a01 = _mm_set_pd(static_cast<double>(w0 - step[0]), static_cast<double>(w0));
  __m128d a23 = _mm_set_pd(static_cast<double>(w0 - 3 * step[0]), static_cast<double>(w0 - 2 * step[0]));
  __m128d b01 = _mm_set_pd(static_cast<double>(w1 - step[1]), static_cast<double>(w1));
  __m128d b23 = _mm_set_pd(static_cast<double>(w1 - 3 * step[1]), static_cast<double>(w1 - 2 * step[1]));
  for (int x = first; x < last; x += 4, w0 -= 4 * step[0], w1 -= 4 * step[1]) {
    const int n = std::min(4, last - x);
    __m128 e0, e1;
    if (exact) {
      e0 = _mm_movelh_ps(_mm_cvtpd_ps(a01), _mm_cvtpd_ps(a23));
      e1 = _mm_movelh_ps(_mm_cvtpd_ps(b01), _mm_cvtpd_ps(b23));
      a01 = _mm_add_pd(a01, stepA), a23 = _mm_add_pd(a23, stepA);
      b01 = _mm_add_pd(b01, stepB), b23 = _mm_add_pd(b23, stepB);
    } else {
      e0 = _mm_set_ps(static_cast<float>(w0 - 3 * step[0]), static_cast<float>(w0 - 2 * step[0]),
                      static_cast<float>(w0 - step[0]), static_cast<float>(w0));
      e1 = _mm_set_ps(static_cast<float>(w1 - 3 * step[1]), static_cast<float>(w1 - 2 * step[1]),
                      static_cast<float>(w1 - step[1]), static_cast<float>(w1));
    }
    const __m128 b0 = _mm_mul_ps(e0, area), b1 = _mm_mul_ps(e1, area);
    const __m128 b2 = _mm_sub_ps(_mm_sub_ps(one, b0), b1);
    auto mix = [&](const __m128 a[3]) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, a[0]), _mm_mul_ps(b1, a[1])), _mm_mul_ps(b2, a[2]));
    };
    alignas(16) float z[4];
    _mm_store_ps(z, mix(l.z));
    int live = (1 << n) - 1;
    const bool wideDepth = s.depth.format == Format::kD32FloatS8X24Uint || s.depth.format == Format::kD24UnormS8Uint;
    if (depthTest && wideDepth && n == 4) {
      // The stored depths and the quantised new ones as floats; the test as DepthPasses makes it.
      __m128 stored, d;
      const __m128 zv = _mm_load_ps(z);
      if (s.depth.format == Format::kD32FloatS8X24Uint) {
        // The stored floats at every 8 bytes.
        const uint8_t* dp = depthRow + static_cast<size_t>(x) * 8;
        stored = _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(dp)),
                                _mm_loadu_ps(reinterpret_cast<const float*>(dp + 16)), _MM_SHUFFLE(2, 0, 2, 0));
        d = _mm_and_ps(_mm_cmpge_ps(zv, zero), _mm_min_ps(zv, one));
      } else {
        // The 24-bit integers themselves (exact as floats): q / 16777215 rounds to floats that
        // grow strictly with q (steps of 1 / 16777215 exceed the float spacing below 1), so they
        // compare as the quantised depths do.
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthRow + static_cast<size_t>(x) * 4));
        stored = _mm_cvtepi32_ps(_mm_and_si128(words, _mm_set1_epi32(0xFFFFFF)));
        d = _mm_cvtepi32_ps(unorm24(zv));
      }
      __m128 pass;
      switch (s.depthFunc) {
        case Comparison::kNever: pass = zero; break;
        case Comparison::kLess: pass = _mm_cmplt_ps(d, stored); break;
        case Comparison::kEqual: pass = _mm_cmpeq_ps(d, stored); break;
        case Comparison::kLessEqual: pass = _mm_cmple_ps(d, stored); break;
        case Comparison::kGreater: pass = _mm_cmpgt_ps(d, stored); break;
        case Comparison::kNotEqual: pass = _mm_cmpneq_ps(d, stored); break;
        case Comparison::kGreaterEqual: pass = _mm_cmpge_ps(d, stored); break;
        default: pass = _mm_castsi128_ps(_mm_set1_epi32(-1)); break;
      }
      live &= _mm_movemask_ps(pass);
      if (!live) continue;
    } else if (depthTest) {
      for (int j = 0; j < n; ++j) {
        const uint8_t* dp = depthRow + static_cast<size_t>(x + j) * s.depth.bytes;
        if (!DepthPasses(s.depthFunc, s.depth.Quantise(z[j]), s.depth.Read(dp))) live &= ~(1 << j);
      }
      if (!live) continue;
    }
    const __m128 iw = mix(l.invW);
    const __m128 pw = _mm_and_ps(_mm_cmpneq_ps(iw, zero), _mm_div_ps(one, iw));
    const __m128 u = _mm_mul_ps(mix(l.u), pw), v = _mm_mul_ps(mix(l.v), pw);
    if (direct) {
      __m128i lanes[4];
      SampleLinearFixed(s.sampler, u, v, lanes);
      const __m128i roundI = _mm_set1_epi32(kWeightOne / 2);
      __m128i word;
      if (sameLayout) {
        // The texel's bytes rounded in place: four pixels packed in order.
        for (int j = 0; j < 4; ++j) lanes[j] = _mm_srli_epi32(_mm_add_epi32(lanes[j], roundI), 14);
        word = _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
        if (s.opaque) word = _mm_or_si128(word, _mm_set1_epi32(static_cast<int>(0xFFu << (8 * tl.a))));
      } else {
        __m128i sums[4];
        TransposeI(lanes, sums);
        const __m128i full = _mm_set1_epi32(255);
        word = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
          const __m128i byte = texAt[k] < 0 || (k == 3 && s.opaque) ? full : _mm_srli_epi32(_mm_add_epi32(sums[texAt[k]], roundI), 14);
          word = _mm_or_si128(word, _mm_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
        }
      }
      if (writeDepth) writeDepth4(x, n, live, z);
      store4(row + static_cast<size_t>(x) * 4, word, n, live);
      continue;
    }
    __m128 c[4];
    Sample4(s.sampler, texels, u, v, c);
    for (int k = 0; k < 4; ++k) {
      const __m128 colour = _mm_mul_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(l.colour[0][k], b0), _mm_mul_ps(l.colour[1][k], b1)),
                     _mm_mul_ps(l.colour[2][k], b2)),
          pw);
      c[k] = Clamp01x4(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(c[k], colour), _mm_set1_ps(s.mul[k])), _mm_set1_ps(s.add[k])));
    }
    if (s.threshold > 0.0f) {
      live &= ~_mm_movemask_ps(_mm_cmplt_ps(c[3], _mm_set1_ps(s.threshold)));
      if (!live) continue;
    }
    if (s.multiply) {
      const __m128 rest = _mm_sub_ps(one, c[3]);
      for (int k = 0; k < 3; ++k) c[k] = _mm_add_ps(_mm_mul_ps(c[k], c[3]), rest);
    }
    if (s.opaque) c[3] = one;
    if (writeDepth) writeDepth4(x, n, live, z);
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    if (plainWrite) {
      const __m128 scale = _mm_set1_ps(255.0f), round = _mm_set1_ps(0.5f);
      __m128i word = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        // Without the multiply the colour is clamped already.
        const __m128 clamped = s.multiply ? Clamp01x4(c[k]) : c[k];
        const __m128i byte = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, scale), round));
        word = _mm_or_si128(word, _mm_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
      }
      store4(p, word, n, live);
      continue;
    }
    // The blend of four pixels: per lane the operations GpuRaster3dWritePixel takes.
    __m128i old;
    if (n == 4) {
      old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
      alignas(16) uint32_t words[4] = {0, 0, 0, 0};
      std::memcpy(words, p, static_cast<size_t>(n) * 4);
      old = _mm_load_si128(reinterpret_cast<const __m128i*>(words));
    }
    __m128 o[4];
    if (alphaOver && _mm_movemask_ps(_mm_cmpeq_ps(c[3], one)) == 15) {
      // Opaque source over the target: c x 1 + d x 0 is c for the clamped, finite colours.
      for (int k = 0; k < 4; ++k) o[k] = c[k];
    } else if (s.blend.enable) {
      __m128 d[4];
      const __m128i byteMask = _mm_set1_epi32(0xFF);
      for (int k = 0; k < 4; ++k)
        d[k] = targetAt[k] < 0 ? (k == 3 ? one : zero)
                               : _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(old, _mm_cvtsi32_si128(8 * targetAt[k])), byteMask)),
                                            _mm_set1_ps(255.0f));
      for (int k = 0; k < 4; ++k) {
        if (!(written4 & (1 << k))) {
          o[k] = zero;
          continue;
        }
        const bool alpha = k == 3;
        const __m128 src = _mm_mul_ps(c[k], Factor4(alpha ? s.blend.srcAlpha : s.blend.src, c, d, s.blendFactor, k));
        const __m128 dst = _mm_mul_ps(d[k], Factor4(alpha ? s.blend.destAlpha : s.blend.dest, c, d, s.blendFactor, k));
        o[k] = Combine4(alpha ? s.blend.opAlpha : s.blend.op, src, dst);
      }
    } else {
      for (int k = 0; k < 4; ++k) o[k] = c[k];
    }
    const __m128 scale = _mm_set1_ps(255.0f), round = _mm_set1_ps(0.5f);
    __m128i word = _mm_setzero_si128();
    uint32_t written = 0;
    for (int k = 0; k < 4; ++k) {
      if (!(written4 & (1 << k))) continue;
      const __m128i byte = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Clamp01x4(o[k]), scale), round));
      word = _mm_or_si128(word, _mm_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
      written |= 0xFFu << (8 * targetAt[k]);
    }
    word = _mm_or_si128(word, _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(written)), old));
    store4(p, word, n, live);
  }
}

#if defined(__x86_64__)
// The same steps in the three-operand encoding where the processor has it: fewer register copies
// in a loop that keeps every register busy. No fused multiply-add, so every lane rounds as before.
[[gnu::target("avx2,bmi2")]] void Span4Wide(const GpuRaster3dSetup& s, const Lanes3& l, float invArea, const int64_t step[2],
                                           int first, int last, int64_t w0, int64_t w1, uint8_t* row,
                                           uint8_t* depthRow, bool plainWrite, bool white) {
  Span4Body(s, l, invArea, step, first, last, w0, w1, row, depthRow, plainWrite, white);
}

// Eight neighbouring pixels of a row at once, for the states the four-lane path handles with
// no texture or linear samples from its bytes, and no, a D24 or a D32 depth target. Each lane takes the
// four-lane path's IEEE operations in the same order (no fused multiply-add), so both draw the
// same bytes; the span's last pixels short of eight go through the four-lane path.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256 Clamp01x8(__m256 x) {
  return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256 Factor8(BlendFactor f, const __m256 src[4], const __m256 dst[4],
                                                                       const float* constant, int c) {
  const __m256 one = _mm256_set1_ps(1.0f);
  switch (f) {
    case BlendFactor::kZero: return _mm256_setzero_ps();
    case BlendFactor::kOne: return one;
    case BlendFactor::kSrcColor: return src[c];
    case BlendFactor::kInvSrcColor: return _mm256_sub_ps(one, src[c]);
    case BlendFactor::kSrcAlpha: return src[3];
    case BlendFactor::kInvSrcAlpha: return _mm256_sub_ps(one, src[3]);
    case BlendFactor::kDestAlpha: return dst[3];
    case BlendFactor::kInvDestAlpha: return _mm256_sub_ps(one, dst[3]);
    case BlendFactor::kDestColor: return dst[c];
    case BlendFactor::kInvDestColor: return _mm256_sub_ps(one, dst[c]);
    case BlendFactor::kSrcAlphaSat: return c == 3 ? one : _mm256_min_ps(_mm256_sub_ps(one, dst[3]), src[3]);
    case BlendFactor::kBlendFactor: return _mm256_set1_ps(constant[c]);
    case BlendFactor::kInvBlendFactor: return _mm256_sub_ps(one, _mm256_set1_ps(constant[c]));
    default: return _mm256_setzero_ps();
  }
}

// UnormDepth24 of the clamped depths (NaN: 0), in doubles as the one-pixel write takes it.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i Unorm24x8(__m256 zv) {
  const __m256 d = _mm256_and_ps(_mm256_cmp_ps(zv, _mm256_setzero_ps(), _CMP_GE_OS), _mm256_min_ps(zv, _mm256_set1_ps(1.0f)));
  const __m256d scale = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5);
  const __m128i lo = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(d)), scale), half));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)), scale), half));
  return _mm256_set_m128i(hi, lo);
}

// The depth test of eight lanes: all bits set where the new depth d passes against stored.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256 DepthPass8(Comparison func, __m256 d, __m256 stored) {
  switch (func) {
    case Comparison::kNever: return _mm256_setzero_ps();
    case Comparison::kLess: return _mm256_cmp_ps(d, stored, _CMP_LT_OS);
    case Comparison::kEqual: return _mm256_cmp_ps(d, stored, _CMP_EQ_OQ);
    case Comparison::kLessEqual: return _mm256_cmp_ps(d, stored, _CMP_LE_OS);
    case Comparison::kGreater: return _mm256_cmp_ps(d, stored, _CMP_GT_OS);
    case Comparison::kNotEqual: return _mm256_cmp_ps(d, stored, _CMP_NEQ_UQ);
    case Comparison::kGreaterEqual: return _mm256_cmp_ps(d, stored, _CMP_GE_OS);
    default: return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  }
}

// The lanes of a mask of eight bits as a vector mask.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i LiveMask8(int live) {
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(live), bits), bits);
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void Store8(uint8_t* p, __m256i word, int live) {
  if (live == 0xFF) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), word);
  else _mm256_maskstore_epi32(reinterpret_cast<int*>(p), LiveMask8(live), word);
}

[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256 Wide8(__m128 v) { return _mm256_set_m128(v, v); }

// The edge value of pixels j .. j + 3 from w, as doubles.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256d EdgeLanes8(int64_t w, int64_t step, int j) {
  return _mm256_set_pd(static_cast<double>(w - (j + 3) * step), static_cast<double>(w - (j + 2) * step),
                       static_cast<double>(w - (j + 1) * step), static_cast<double>(w - j * step));
}

// Whether the eight-lane span draws the state (for a span that is not a direct copy).
bool Span8Takes(const GpuRaster3dSetup& s) {
  return s.lanes && (!s.sampler.level || (s.sampler.desc.filter == Filter::kLinear && s.sampler.layout.bytes == 4)) &&
         (!s.depthTest || s.depth.format == Format::kD24UnormS8Uint || s.depth.format == Format::kD32FloatS8X24Uint);
}

[[gnu::target("avx2,bmi2")]] void Span8Wide(const GpuRaster3dSetup& setup, const Lanes3& l, float invArea, const int64_t step[2],
                                           int first, int last, int64_t w0, int64_t w1, uint8_t* row,
                                           uint8_t* depthRow, bool plainWrite, bool white) {
  // The edge values stepped as doubles, exact while they stay within 2^52 (see Span4Body).
  const int64_t span = last - first + 7;
  auto fits = [](int64_t v) { return v > -(int64_t{1} << 52) && v < (int64_t{1} << 52); };
  if (!(fits(w0) && fits(w1) && fits(step[0] * span) && fits(step[1] * span) && fits(w0 - step[0] * span) &&
        fits(w1 - step[1] * span))) {
    Span4Wide(setup, l, invArea, step, first, last, w0, w1, row, depthRow, plainWrite, white);
    return;
  }
  // Local copies, as in Span4Body: stores into the target may alias the setup.
  GpuRaster3dSetup s = setup;
  Subresource texLevel{};
  if (s.sampler.level) {
    texLevel = *s.sampler.level;
    s.sampler.level = &texLevel;
  }
  const bool depth32 = s.depth.format == Format::kD32FloatS8X24Uint;
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), area = _mm256_set1_ps(invArea);
  const bool depthTest = depthRow && s.depthTest, writeDepth = depthTest && s.depthWrite;
  const PixelLayout& tl = s.targetLayout;
  const int texAt[4] = {s.sampler.layout.r, s.sampler.layout.g, s.sampler.layout.b, s.sampler.layout.a};
  const int targetAt[4] = {tl.r, tl.g, tl.b, tl.a};
  const int written4 = WrittenChannels(tl, s.blend.writeMask);
  const bool alphaOver = s.blend.enable && s.blend.src == BlendFactor::kSrcAlpha && s.blend.dest == BlendFactor::kInvSrcAlpha &&
                         s.blend.op == BlendOp::kAdd && !(written4 & 8);
  uint32_t writtenBits = 0;
  for (int k = 0; k < 4; ++k)
    if (written4 & (1 << k)) writtenBits |= 0xFFu << (8 * targetAt[k]);
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(~writtenBits));
  // The triangle's values as eight lanes.
  __m256 lz[3], liw[3], lu[3], lv[3], lc[3][4];
  for (int i = 0; i < 3; ++i) {
    lz[i] = Wide8(l.z[i]), liw[i] = Wide8(l.invW[i]), lu[i] = Wide8(l.u[i]), lv[i] = Wide8(l.v[i]);
    for (int k = 0; k < 4; ++k) lc[i][k] = Wide8(l.colour[i][k]);
  }
  __m256 mul[4], add[4];
  for (int k = 0; k < 4; ++k) mul[k] = _mm256_set1_ps(s.mul[k]), add[k] = _mm256_set1_ps(s.add[k]);
  const __m256 threshold = _mm256_set1_ps(s.threshold), unit = _mm256_set1_ps(1.0f / (255.0f * kWeightOne));
  const __m256 scale = _mm256_set1_ps(255.0f), round = _mm256_set1_ps(0.5f);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256d stepA = _mm256_set1_pd(static_cast<double>(-8 * step[0])), stepB = _mm256_set1_pd(static_cast<double>(-8 * step[1]));
  __m256d a0 = EdgeLanes8(w0, step[0], 0), a4 = EdgeLanes8(w0, step[0], 4);
  __m256d c0 = EdgeLanes8(w1, step[1], 0), c4 = EdgeLanes8(w1, step[1], 4);
  int x = first;
  for (; last - x >= 8; x += 8, w0 -= 8 * step[0], w1 -= 8 * step[1]) {
    const __m256 e0 = _mm256_set_m128(_mm256_cvtpd_ps(a4), _mm256_cvtpd_ps(a0));
    const __m256 e1 = _mm256_set_m128(_mm256_cvtpd_ps(c4), _mm256_cvtpd_ps(c0));
    a0 = _mm256_add_pd(a0, stepA), a4 = _mm256_add_pd(a4, stepA);
    c0 = _mm256_add_pd(c0, stepB), c4 = _mm256_add_pd(c4, stepB);
    const __m256 b0 = _mm256_mul_ps(e0, area), b1 = _mm256_mul_ps(e1, area);
    const __m256 b2 = _mm256_sub_ps(_mm256_sub_ps(one, b0), b1);
#define VELMARCH_MIX8(a) \
  _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, (a)[0]), _mm256_mul_ps(b1, (a)[1])), _mm256_mul_ps(b2, (a)[2]))
    const __m256 zv = VELMARCH_MIX8(lz);
    int live = 0xFF;
    uint8_t* dp = depthRow ? depthRow + static_cast<size_t>(x) * (depth32 ? 8 : 4) : nullptr;
    __m256i depthWords = _mm256_setzero_si256(), newDepth = _mm256_setzero_si256();
    __m256 depthLo = zero, depthHi = zero, clampedZ = zero;
    if (depthTest) {
      __m256 stored, d;
      if (depth32) {
        // The stored floats at every 8 bytes against the clamped depths (see Span4Body).
        depthLo = _mm256_loadu_ps(reinterpret_cast<const float*>(dp));
        depthHi = _mm256_loadu_ps(reinterpret_cast<const float*>(dp + 32));
        stored = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(depthLo, depthHi, _MM_SHUFFLE(2, 0, 2, 0))),
                                                        _MM_SHUFFLE(3, 1, 2, 0)));
        d = clampedZ = _mm256_and_ps(_mm256_cmp_ps(zv, zero, _CMP_GE_OS), _mm256_min_ps(zv, one));
      } else {
        // The stored 24-bit integers against the quantised new ones (see Span4Body).
        depthWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
        newDepth = Unorm24x8(zv);
        stored = _mm256_cvtepi32_ps(_mm256_and_si256(depthWords, _mm256_set1_epi32(0xFFFFFF)));
        d = _mm256_cvtepi32_ps(newDepth);
      }
      const __m256 pass = DepthPass8(s.depthFunc, d, stored);
      live &= _mm256_movemask_ps(pass);
      if (!live) continue;
    }
    const __m256 iw = VELMARCH_MIX8(liw);
    const __m256 pw = _mm256_and_ps(_mm256_cmp_ps(iw, zero, _CMP_NEQ_UQ), _mm256_div_ps(one, iw));
    const __m256 u = _mm256_mul_ps(VELMARCH_MIX8(lu), pw), v = _mm256_mul_ps(VELMARCH_MIX8(lv), pw);
    __m128i sumsLo[4], sumsHi[4];
    if (s.sampler.level) {
      __m128i lanesLo[4], lanesHi[4];
      SampleLinearFixed(s.sampler, _mm256_castps256_ps128(u), _mm256_castps256_ps128(v), lanesLo);
      SampleLinearFixed(s.sampler, _mm256_extractf128_ps(u, 1), _mm256_extractf128_ps(v, 1), lanesHi);
      TransposeI(lanesLo, sumsLo);
      TransposeI(lanesHi, sumsHi);
    }
    __m256 c[4];
    for (int k = 0; k < 4; ++k) {
      // Without a texture the sample is white.
      const __m256 sample = !s.sampler.level ? one
                            : texAt[k] < 0   ? _mm256_set1_ps(k == 3 ? 1.0f : 0.0f)
                                             : _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_set_m128i(sumsHi[texAt[k]], sumsLo[texAt[k]])), unit);
      const __m256 colour = _mm256_mul_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(lc[0][k], b0), _mm256_mul_ps(lc[1][k], b1)), _mm256_mul_ps(lc[2][k], b2)), pw);
      c[k] = Clamp01x8(_mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sample, colour), mul[k]), add[k]));
    }
#undef VELMARCH_MIX8
    if (s.threshold > 0.0f) {
      live &= ~_mm256_movemask_ps(_mm256_cmp_ps(c[3], threshold, _CMP_LT_OS));
      if (!live) continue;
    }
    if (s.multiply) {
      const __m256 rest = _mm256_sub_ps(one, c[3]);
      for (int k = 0; k < 3; ++k) c[k] = _mm256_add_ps(_mm256_mul_ps(c[k], c[3]), rest);
    }
    if (s.opaque) c[3] = one;
    if (writeDepth && depth32) {
      if (live == 0xFF) {
        // The clamped depths into the first word of each 8-byte pixel; the stencil words stay.
        const __m256 spreadLo = _mm256_permutevar8x32_ps(clampedZ, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
        const __m256 spreadHi = _mm256_permutevar8x32_ps(clampedZ, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
        _mm256_storeu_ps(reinterpret_cast<float*>(dp), _mm256_blend_ps(depthLo, spreadLo, 0x55));
        _mm256_storeu_ps(reinterpret_cast<float*>(dp + 32), _mm256_blend_ps(depthHi, spreadHi, 0x55));
      } else {
        alignas(32) float z[8];
        _mm256_store_ps(z, zv);
        for (int j = 0; j < 8; ++j)
          if (live & (1 << j)) s.depth.Write(dp + static_cast<size_t>(j) * 8, z[j]);
      }
    } else if (writeDepth) {
      // The stencil bytes stay.
      const __m256i words = _mm256_or_si256(_mm256_and_si256(depthWords, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), newDepth);
      Store8(dp, words, live);
    }
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    if (plainWrite) {
      __m256i word = _mm256_setzero_si256();
      for (int k = 0; k < 4; ++k) {
        const __m256 clamped = s.multiply ? Clamp01x8(c[k]) : c[k];
        const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, scale), round));
        word = _mm256_or_si256(word, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
      }
      Store8(p, word, live);
      continue;
    }
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256 o[4];
    if (alphaOver && _mm256_movemask_ps(_mm256_cmp_ps(c[3], one, _CMP_EQ_OQ)) == 0xFF) {
      for (int k = 0; k < 4; ++k) o[k] = c[k];
    } else if (s.blend.enable) {
      __m256 d[4];
      for (int k = 0; k < 4; ++k)
        d[k] = targetAt[k] < 0 ? (k == 3 ? one : zero)
                               : _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(
                                                   _mm256_srl_epi32(old, _mm_cvtsi32_si128(8 * targetAt[k])), byteMask)),
                                               scale);
      for (int k = 0; k < 4; ++k) {
        if (!(written4 & (1 << k))) {
          o[k] = zero;
          continue;
        }
        const bool alpha = k == 3;
        const __m256 src = _mm256_mul_ps(c[k], Factor8(alpha ? s.blend.srcAlpha : s.blend.src, c, d, s.blendFactor, k));
        const __m256 dst = _mm256_mul_ps(d[k], Factor8(alpha ? s.blend.destAlpha : s.blend.dest, c, d, s.blendFactor, k));
        o[k] = BlendCombine8(alpha ? s.blend.opAlpha : s.blend.op, src, dst);
      }
    } else {
      for (int k = 0; k < 4; ++k) o[k] = c[k];
    }
    __m256i word = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
      if (!(written4 & (1 << k))) continue;
      const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(Clamp01x8(o[k]), scale), round));
      word = _mm256_or_si256(word, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
    }
    Store8(p, _mm256_or_si256(word, _mm256_and_si256(kept, old)), live);
  }
  if (x < last) Span4Wide(setup, l, invArea, step, x, last, w0, w1, row, depthRow, plainWrite, white);
}

// The usual states of the game's scenes: a linear sample from a 4-byte texture whose rows allow
// 16-bit texel offsets, a tested D24 or D32 depth (written or not), and a source-alpha blend of
// the colour channels alone, over the target or added to it. The state's choices are made once a span and the sample's fetches and
// sums run on all eight lanes; every lane takes Span8Wide's operations in the same order, so
// the bytes are the same. The span's last pixels short of eight are drawn under a lane mask.
bool Span8OverTakes(const GpuRaster3dSetup& s) {
  if (!s.wide || !s.sampler.level || s.sampler.pitchTexels <= 0 || !s.depthTest) return false;
  if (s.depth.format != Format::kD24UnormS8Uint && s.depth.format != Format::kD32FloatS8X24Uint) return false;
  if (s.targetLayout.bytes != 4 || s.multiply || s.opaque) return false;
  const PixelLayout& texel = s.sampler.layout;
  if (texel.bytes != 4 || texel.g != 1 || texel.r + texel.b != 2 || (texel.r != 0 && texel.r != 2) || (texel.a != 3 && texel.a != -1))
    return false;
  const int written4 = WrittenChannels(s.targetLayout, s.blend.writeMask);
  return s.blend.enable && s.blend.src == BlendFactor::kSrcAlpha &&
         (s.blend.dest == BlendFactor::kInvSrcAlpha || s.blend.dest == BlendFactor::kOne) && s.blend.op == BlendOp::kAdd &&
         written4 != 0 && !(written4 & 8);
}

// Address4 of eight lanes for the modes that take each lane alone.
[[gnu::target("avx2,bmi2"), gnu::noinline]] __m256i Address8Lanes(AddressMode mode, __m256i i, int size) {
  return _mm256_set_m128i(Address4(mode, _mm256_extracti128_si256(i, 1), size), Address4(mode, _mm256_castsi256_si128(i), size));
}

// Address4 of eight lanes.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256i Address8(AddressMode mode, __m256i i, int size) {
  if (mode == AddressMode::kWrap && (size & (size - 1)) == 0) return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
  if (mode == AddressMode::kClamp) {
    i = _mm256_max_epi32(i, _mm256_setzero_si256());
    return _mm256_min_epi32(i, _mm256_set1_epi32(size - 1));
  }
  return Address8Lanes(mode, i, size);
}

// What an eight-lane sample reads of the texture, copied out of the setup once a span.
struct Texture8 {
  const uint8_t* bytes;
  int width, height, pitchTexels;
  AddressMode addressU, addressV;
};

// SampleLinearFixed's floor within 2^22 of 0, for eight lanes.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline void FloorNear8(__m256 f, __m256i* index, __m256* fraction) {
  const __m256i i = _mm256_cvttps_epi32(f);
  const __m256 r = _mm256_cvtepi32_ps(i), above = _mm256_cmp_ps(r, f, _CMP_GT_OS);
  *index = _mm256_add_epi32(i, _mm256_castps_si256(above));
  *fraction = _mm256_sub_ps(f, _mm256_sub_ps(r, _mm256_and_ps(above, _mm256_set1_ps(1.0f))));
}

// Lanes j and j + 4 in one vector: the top and bottom pairs' bytes interleaved, widened to 16
// bits and multiplied by their weight pairs give both lanes' four channel sums.
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline __m256 PairSums8(const uint8_t* bytes, const uint32_t* top,
                                                                         const uint32_t* bottom, int j, __m256i left,
                                                                         __m256i right) {
  const __m128i low = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + top[j])),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + bottom[j])));
  const __m128i high = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + top[j + 4])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + bottom[j + 4])));
  const __m256i mixed = _mm256_set_m128i(high, low), zero = _mm256_setzero_si256();
  return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(mixed, zero), left),
                                              _mm256_madd_epi16(_mm256_unpackhi_epi8(mixed, zero), right)));
}

// PairSums8 of all four lane pairs where some lanes' right texels are not beside their left ones
// (a wrapped or clamped edge): each pair is put together from two 4-byte loads.
[[gnu::target("avx2,bmi2"), gnu::noinline]] void SplitSums8(const uint8_t* bytes, const uint32_t* top, const uint32_t* bottom,
                                                            __m256i topRight, __m256i bottomRight, __m256i pairLeft,
                                                            __m256i pairRight, __m256 s[4]) {
  alignas(32) uint32_t tr[8], br[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(tr), topRight);
  _mm256_store_si256(reinterpret_cast<__m256i*>(br), bottomRight);
  auto texel = [bytes](uint32_t at) {
    int32_t w;
    std::memcpy(&w, bytes + at, 4);
    return _mm_cvtsi32_si128(w);
  };
  for (int j = 0; j < 4; ++j) {
    const __m128i low = _mm_unpacklo_epi8(_mm_unpacklo_epi32(texel(top[j]), texel(tr[j])),
                                          _mm_unpacklo_epi32(texel(bottom[j]), texel(br[j])));
    const __m128i high = _mm_unpacklo_epi8(_mm_unpacklo_epi32(texel(top[j + 4]), texel(tr[j + 4])),
                                           _mm_unpacklo_epi32(texel(bottom[j + 4]), texel(br[j + 4])));
    const __m256i mixed = _mm256_set_m128i(high, low), zero = _mm256_setzero_si256();
    __m256i left, right;
    switch (j) {
      case 0: left = _mm256_shuffle_epi32(pairLeft, 0x00), right = _mm256_shuffle_epi32(pairRight, 0x00); break;
      case 1: left = _mm256_shuffle_epi32(pairLeft, 0x55), right = _mm256_shuffle_epi32(pairRight, 0x55); break;
      case 2: left = _mm256_shuffle_epi32(pairLeft, 0xAA), right = _mm256_shuffle_epi32(pairRight, 0xAA); break;
      default: left = _mm256_shuffle_epi32(pairLeft, 0xFF), right = _mm256_shuffle_epi32(pairRight, 0xFF); break;
    }
    s[j] = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(mixed, zero), left),
                                                _mm256_madd_epi16(_mm256_unpackhi_epi8(mixed, zero), right)));
  }
}

// The four-lane sample's sums for eight lanes: out of line, so that the rare case does not
// take registers from the loop.
[[gnu::target("avx2,bmi2"), gnu::noinline, gnu::cold]] void SampleSums8Slow(const Sampler& sampler, __m256 u, __m256 v,
                                                                             __m256i out[4]) {
  __m128i lanesLo[4], lanesHi[4], lo[4], hi[4];
  SampleLinearFixed(sampler, _mm256_castps256_ps128(u), _mm256_castps256_ps128(v), lanesLo);
  SampleLinearFixed(sampler, _mm256_extractf128_ps(u, 1), _mm256_extractf128_ps(v, 1), lanesHi);
  TransposeI(lanesLo, lo);
  TransposeI(lanesHi, hi);
  for (int c = 0; c < 4; ++c) out[c] = _mm256_set_m128i(hi[c], lo[c]);
}

// SampleLinearFixed's channel sums (byte 0 of the texel first) for eight lanes. The pairs of
// texels side by side are read 8 bytes at a time; lanes far from 0 or with split pairs take
// the four-lane sample. isSolid: every texel of the level is one texel; each sum is then that
// texel's byte times the four weights' sum, which is what the weighted texels add to, and out[0]
// is that sum alone, with true returned (false: out holds the sums).
[[gnu::target("avx2,bmi2"), gnu::always_inline]] inline bool Sample8Sums(const Texture8& t, const Sampler& sampler, __m256 u,
                                                                         __m256 v, bool isSolid, __m256i out[4]) {
  const __m256 x = _mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(t.width)));
  const __m256 y = _mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(t.height)));
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), near = _mm256_set1_ps(4194304.0f);
  const __m256 fx = _mm256_sub_ps(x, half), fy = _mm256_sub_ps(y, half);
  bool fast = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(fx, absMask), near, _CMP_LT_OS),
                                               _mm256_cmp_ps(_mm256_and_ps(fy, absMask), near, _CMP_LT_OS))) == 0xFF;
  __m256i colA, colB, rowA, rowB;
  __m256 ax, ay;
  if (fast) {
    __m256i x0, y0;
    FloorNear8(fx, &x0, &ax);
    FloorNear8(fy, &y0, &ay);
    const __m256i oneI = _mm256_set1_epi32(1);
    colA = Address8(t.addressU, x0, t.width), colB = Address8(t.addressU, _mm256_add_epi32(x0, oneI), t.width);
    rowA = Address8(t.addressV, y0, t.height), rowB = Address8(t.addressV, _mm256_add_epi32(y0, oneI), t.height);
  }
  if (!fast) {
    SampleSums8Slow(sampler, u, v, out);
    return false;
  }
  const __m256 scale = _mm256_set1_ps(static_cast<float>(kWeightOne));
  const __m256 bx = _mm256_sub_ps(one, ax), byTop = _mm256_mul_ps(_mm256_sub_ps(one, ay), scale), byBottom = _mm256_mul_ps(ay, scale);
  // (top, bottom) weight pairs of each lane's left and right column, as 16-bit halves.
  const __m256i pairLeft = _mm256_or_si256(_mm256_cvtps_epi32(_mm256_mul_ps(bx, byTop)),
                                           _mm256_slli_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(bx, byBottom)), 16));
  const __m256i pairRight = _mm256_or_si256(_mm256_cvtps_epi32(_mm256_mul_ps(ax, byTop)),
                                            _mm256_slli_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(ax, byBottom)), 16));
  if (isSolid) {
    // The weights as the 16-bit multiplies read them: signed halves.
    const __m256i left = _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(pairLeft, 16), 16), _mm256_srai_epi32(pairLeft, 16));
    const __m256i right = _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(pairRight, 16), 16), _mm256_srai_epi32(pairRight, 16));
    out[0] = _mm256_add_epi32(left, right);
    return true;
  }
  const __m256i pitch = _mm256_set1_epi32(t.pitchTexels);
  const __m256i rowAt = _mm256_madd_epi16(rowA, pitch), rowBt = _mm256_madd_epi16(rowB, pitch);
  alignas(32) uint32_t top[8], bottom[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(top), _mm256_slli_epi32(_mm256_add_epi32(rowAt, colA), 2));
  _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), _mm256_slli_epi32(_mm256_add_epi32(rowBt, colA), 2));
  __m256 s[4];
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(colB, _mm256_add_epi32(colA, _mm256_set1_epi32(1)))) == -1) {
    s[0] = PairSums8(t.bytes, top, bottom, 0, _mm256_shuffle_epi32(pairLeft, 0x00), _mm256_shuffle_epi32(pairRight, 0x00));
    s[1] = PairSums8(t.bytes, top, bottom, 1, _mm256_shuffle_epi32(pairLeft, 0x55), _mm256_shuffle_epi32(pairRight, 0x55));
    s[2] = PairSums8(t.bytes, top, bottom, 2, _mm256_shuffle_epi32(pairLeft, 0xAA), _mm256_shuffle_epi32(pairRight, 0xAA));
    s[3] = PairSums8(t.bytes, top, bottom, 3, _mm256_shuffle_epi32(pairLeft, 0xFF), _mm256_shuffle_epi32(pairRight, 0xFF));
  } else {
    SplitSums8(t.bytes, top, bottom, _mm256_slli_epi32(_mm256_add_epi32(rowAt, colB), 2),
               _mm256_slli_epi32(_mm256_add_epi32(rowBt, colB), 2), pairLeft, pairRight, s);
  }
  // Lanes (j, j + 4) by channel to channels by lane.
  const __m256 t0 = _mm256_unpacklo_ps(s[0], s[1]), t1 = _mm256_unpacklo_ps(s[2], s[3]);
  const __m256 t2 = _mm256_unpackhi_ps(s[0], s[1]), t3 = _mm256_unpackhi_ps(s[2], s[3]);
  out[0] = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, 0x44));
  out[1] = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, 0xEE));
  out[2] = _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, 0x44));
  out[3] = _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, 0xEE));
  return false;
}

// b / 255 for the bytes b of eight lanes: the product by the reciprocal, corrected once by its
// fused remainder, is the quotient for every byte value (checked for all 256), without dividing.
[[gnu::target("avx2,bmi2,fma"), gnu::always_inline]] inline __m256 ByteUnit8(__m256i bytes) {
  const __m256 b = _mm256_cvtepi32_ps(bytes), r = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 q = _mm256_mul_ps(b, r);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(255.0f), b), r, q);
}

// The states an over span is made for, known when it is compiled (OverSpanFor); kOverAnyState
// reads each from the setup as the span runs.
constexpr int kOverAnyState = -1;
constexpr int kOverWriteDepth = 1, kOverSolid = 2, kOverPlain = 4, kOverAlways = 8;

template <bool kDepth32, int kState>
[[gnu::target("avx2,bmi2,fma")]] void Span8Over(const GpuRaster3dSetup& setup, const Lanes3& l, float invArea, const int64_t step[2],
                                           int first, int last, int64_t w0, int64_t w1, uint8_t* row, uint8_t* depthRow,
                                           bool white) {
  constexpr bool kKnown = kState != kOverAnyState;
  const int64_t span = last - first + 7;
  auto fits = [](int64_t v) { return v > -(int64_t{1} << 52) && v < (int64_t{1} << 52); };
  if (!(fits(w0) && fits(w1) && fits(step[0] * span) && fits(step[1] * span) && fits(w0 - step[0] * span) &&
        fits(w1 - step[1] * span))) {
    Span4Wide(setup, l, invArea, step, first, last, w0, w1, row, depthRow, false, white);
    return;
  }
  // Everything the loop reads of the setup in locals: stores into the target may alias it.
  Sampler sampler = setup.sampler;
  const Subresource texLevel = *sampler.level;
  sampler.level = &texLevel;
  const Texture8 tex{texLevel.bytes, static_cast<int>(texLevel.width), static_cast<int>(texLevel.height), sampler.pitchTexels,
                     sampler.desc.addressU, sampler.desc.addressV};
  const uint8_t* solid = setup.solidTexel;
  const bool isSolid = kKnown ? (kState & kOverSolid) != 0 : solid != nullptr;
  // Known as less-equal or always (see OverSpanFor).
  const Comparison func = kKnown ? ((kState & kOverAlways) ? Comparison::kAlways : Comparison::kLessEqual) : setup.depthFunc;
  const bool writeDepth = kKnown ? (kState & kOverWriteDepth) != 0 : setup.depthWrite;
  // A multiplier of 1 and an offset of 0 leave the product as it is, but for -0 + 0, which
  // the clamp to [0, 1] makes 0 either way.
  const bool plain = kKnown && (kState & kOverPlain) != 0;
  // Neither written nor tested: the depth is not read.
  const bool readDepth = writeDepth || func != Comparison::kAlways;
  // Added to the target: the target's colour is taken times one, which leaves it as it is.
  const bool additive = setup.blend.dest == BlendFactor::kOne;
  const float thresholdValue = setup.threshold;
  const bool alphaTest = thresholdValue > 0.0f;
  const PixelLayout tl = setup.targetLayout;
  // Red and blue are bytes 0 and 2 of the texel in one order or the other (see Span8OverTakes).
  const bool swapRedBlue = sampler.layout.r == 2, textureAlpha = sampler.layout.a >= 0;
  const int targetAt[4] = {tl.r, tl.g, tl.b, tl.a};
  const int written4 = WrittenChannels(tl, setup.blend.writeMask);
  uint32_t writtenBits = 0;
  for (int k = 0; k < 4; ++k)
    if (written4 & (1 << k)) writtenBits |= 0xFFu << (8 * targetAt[k]);
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(~writtenBits));
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), area = _mm256_set1_ps(invArea);
  __m256 lz[3], liw[3], lu[3], lv[3], lc[3][4];
  for (int i = 0; i < 3; ++i) {
    lz[i] = Wide8(l.z[i]), liw[i] = Wide8(l.invW[i]), lu[i] = Wide8(l.u[i]), lv[i] = Wide8(l.v[i]);
    for (int k = 0; k < 4; ++k) lc[i][k] = Wide8(l.colour[i][k]);
  }
  __m256 mul[4], add[4], solidBytes[4];
  for (int k = 0; k < 4; ++k) {
    mul[k] = _mm256_set1_ps(setup.mul[k]), add[k] = _mm256_set1_ps(setup.add[k]);
    // Red and blue trade places as the sums do.
    const int byte = swapRedBlue && (k & 1) == 0 ? 2 - k : k;
    solidBytes[k] = _mm256_set1_ps(isSolid ? static_cast<float>(solid[byte]) : 0.0f);
  }
  // A channel whose corners hold the bits of an earlier one's takes its interpolated colour:
  // green or blue that of red, blue that of green, alpha that of red (alpha is worked first,
  // after red). -1: its own.
  auto sameCorners = [&l](int k, int j) {
    for (int i = 0; i < 3; ++i) {
      uint32_t a, b;
      const float fa = _mm_cvtss_f32(l.colour[i][k]), fb = _mm_cvtss_f32(l.colour[i][j]);
      std::memcpy(&a, &fa, 4);
      std::memcpy(&b, &fb, 4);
      if (a != b) return false;
    }
    return true;
  };
  const int sameColour[4] = {-1, sameCorners(1, 0) ? 0 : -1, sameCorners(2, 0) ? 0 : sameCorners(2, 1) ? 1 : -1,
                             sameCorners(3, 0) ? 0 : -1};
  const __m256 threshold = _mm256_set1_ps(thresholdValue), unit = _mm256_set1_ps(1.0f / (255.0f * kWeightOne));
  const __m256 scale = _mm256_set1_ps(255.0f), round = _mm256_set1_ps(0.5f);
  const __m256i byteMask = _mm256_set1_epi32(0xFF), lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256d stepA = _mm256_set1_pd(static_cast<double>(-8 * step[0])), stepB = _mm256_set1_pd(static_cast<double>(-8 * step[1]));
  __m256d a0 = EdgeLanes8(w0, step[0], 0), a4 = EdgeLanes8(w0, step[0], 4);
  __m256d c0 = EdgeLanes8(w1, step[1], 0), c4 = EdgeLanes8(w1, step[1], 4);
  for (int x = first; x < last; x += 8) {
    const __m256 e0 = _mm256_set_m128(_mm256_cvtpd_ps(a4), _mm256_cvtpd_ps(a0));
    const __m256 e1 = _mm256_set_m128(_mm256_cvtpd_ps(c4), _mm256_cvtpd_ps(c0));
    a0 = _mm256_add_pd(a0, stepA), a4 = _mm256_add_pd(a4, stepA);
    c0 = _mm256_add_pd(c0, stepB), c4 = _mm256_add_pd(c4, stepB);
    // The pixels of this step within the span; past its end nothing is read or written.
    const int n = last - x < 8 ? last - x : 8;
    const __m256i inSpan = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
    const __m256 b0 = _mm256_mul_ps(e0, area), b1 = _mm256_mul_ps(e1, area);
    const __m256 b2 = _mm256_sub_ps(_mm256_sub_ps(one, b0), b1);
#define VELMARCH_OVER_MIX(a) \
  _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, (a)[0]), _mm256_mul_ps(b1, (a)[1])), _mm256_mul_ps(b2, (a)[2]))
    uint8_t* dp = depthRow + static_cast<size_t>(x) * (kDepth32 ? 8 : 4);
    __m256i depthWords = _mm256_setzero_si256(), newDepth = _mm256_setzero_si256();
    __m256 depthLo = zero, depthHi = zero, clampedZ = zero;
    int live = _mm256_movemask_ps(_mm256_castsi256_ps(inSpan));
    if (!readDepth) {
      // Always passes, and nothing is written.
    } else if constexpr (kDepth32) {
      const __m256 zv = VELMARCH_OVER_MIX(lz);
      __m256 stored;
      // The stored floats at every 8 bytes against the clamped depths.
      const __m256i maskLo = _mm256_permutevar8x32_epi32(inSpan, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
      const __m256i maskHi = _mm256_permutevar8x32_epi32(inSpan, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
      depthLo = n == 8 ? _mm256_loadu_ps(reinterpret_cast<const float*>(dp)) : _mm256_maskload_ps(reinterpret_cast<const float*>(dp), maskLo);
      depthHi = n == 8 ? _mm256_loadu_ps(reinterpret_cast<const float*>(dp + 32))
                       : _mm256_maskload_ps(reinterpret_cast<const float*>(dp + 32), maskHi);
      stored = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(depthLo, depthHi, _MM_SHUFFLE(2, 0, 2, 0))),
                                                      _MM_SHUFFLE(3, 1, 2, 0)));
      clampedZ = _mm256_and_ps(_mm256_cmp_ps(zv, zero, _CMP_GE_OS), _mm256_min_ps(zv, one));
      live &= _mm256_movemask_ps(DepthPass8(func, clampedZ, stored));
    } else {
      // The stored 24-bit integers against the quantised new ones.
      const __m256 zv = VELMARCH_OVER_MIX(lz);
      depthWords = n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp))
                          : _mm256_maskload_epi32(reinterpret_cast<const int*>(dp), inSpan);
      newDepth = Unorm24x8(zv);
      const __m256i storedDepth = _mm256_and_si256(depthWords, _mm256_set1_epi32(0xFFFFFF));
      if (kKnown && func == Comparison::kLessEqual) {
        // Both are below 2^24, so their floats compare as they do.
        live &= ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(newDepth, storedDepth)));
      } else {
        live &= _mm256_movemask_ps(DepthPass8(func, _mm256_cvtepi32_ps(newDepth), _mm256_cvtepi32_ps(storedDepth)));
      }
    }
    if (!live) continue;
    const __m256 iw = VELMARCH_OVER_MIX(liw);
    const __m256 pw = _mm256_and_ps(_mm256_cmp_ps(iw, zero, _CMP_NEQ_UQ), _mm256_div_ps(one, iw));
    // Lanes past the span sample at 0, so that their values cannot send the step to the slow sample.
    const __m256 u = _mm256_and_ps(_mm256_mul_ps(VELMARCH_OVER_MIX(lu), pw), _mm256_castsi256_ps(inSpan));
    const __m256 v = _mm256_and_ps(_mm256_mul_ps(VELMARCH_OVER_MIX(lv), pw), _mm256_castsi256_ps(inSpan));
#undef VELMARCH_OVER_MIX
    __m256i sums[4];
    const bool weighted = Sample8Sums(tex, sampler, u, v, isSolid, sums);
    const __m256 weights = weighted ? _mm256_cvtepi32_ps(sums[0]) : zero;
    if (swapRedBlue && !weighted) std::swap(sums[0], sums[2]);
    __m256 c[4], colour[4];
    // Alpha first: the alpha test may leave the colour unneeded.
    for (int step = 0; step < 4; ++step) {
      const int k = step == 0 ? 0 : step == 1 ? 3 : step - 1;
      if (step == 2 && alphaTest) {
        live &= ~_mm256_movemask_ps(_mm256_cmp_ps(c[3], threshold, _CMP_LT_OS));
        if (!live) break;
      }
      if (k > 0 && sameColour[k] >= 0) {
        colour[k] = colour[sameColour[k]];
      } else {
        colour[k] = _mm256_mul_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(lc[0][k], b0), _mm256_mul_ps(lc[1][k], b1)), _mm256_mul_ps(lc[2][k], b2)), pw);
      }
      // A solid texel's byte times the weights' sum is below 2^24, so the float product is exact,
      // the float of the integer product.
      const __m256 sum = weighted ? _mm256_mul_ps(weights, solidBytes[k]) : _mm256_cvtepi32_ps(sums[k]);
      const __m256 sample = k == 3 && !textureAlpha ? one : _mm256_mul_ps(sum, unit);
      const __m256 product = _mm256_mul_ps(sample, colour[k]);
      c[k] = Clamp01x8(plain ? product : _mm256_add_ps(_mm256_mul_ps(product, mul[k]), add[k]));
    }
    if (!live) continue;
    if (!writeDepth) {
      // The depth is only tested.
    } else if constexpr (kDepth32) {
      // The clamped depths into the first word of each 8-byte pixel; the stencil words stay.
      const __m256 spreadLo = _mm256_permutevar8x32_ps(clampedZ, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
      const __m256 spreadHi = _mm256_permutevar8x32_ps(clampedZ, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
      if (live == 0xFF) {
        _mm256_storeu_ps(reinterpret_cast<float*>(dp), _mm256_blend_ps(depthLo, spreadLo, 0x55));
        _mm256_storeu_ps(reinterpret_cast<float*>(dp + 32), _mm256_blend_ps(depthHi, spreadHi, 0x55));
      } else {
        // Depth words only: the first of each live pixel's two.
        const uint32_t words = _pdep_u32(static_cast<uint32_t>(live), 0x5555u);
        _mm256_maskstore_ps(reinterpret_cast<float*>(dp), LiveMask8(static_cast<int>(words & 0xFF)), spreadLo);
        _mm256_maskstore_ps(reinterpret_cast<float*>(dp + 32), LiveMask8(static_cast<int>(words >> 8)), spreadHi);
      }
    } else {
      // The stencil bytes stay.
      Store8(dp, _mm256_or_si256(_mm256_and_si256(depthWords, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), newDepth), live);
    }
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    const __m256i old = n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                               : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), inSpan);
    __m256i word = _mm256_setzero_si256();
    if (!additive && _mm256_movemask_ps(_mm256_cmp_ps(c[3], one, _CMP_EQ_OQ)) == 0xFF) {
      // Opaque source pixels are the result (already clamped).
      for (int k = 0; k < 3; ++k) {
        if (!(written4 & (1 << k))) continue;
        const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c[k], scale), round));
        word = _mm256_or_si256(word, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(8 * targetAt[k])));
      }
    } else {
      const __m256 rest = additive ? one : _mm256_sub_ps(one, c[3]);
      for (int k = 0; k < 3; ++k) {
        if (!(written4 & (1 << k))) continue;
        const __m128i shift = _mm_cvtsi32_si128(8 * targetAt[k]);
        const __m256 dst = ByteUnit8(_mm256_and_si256(_mm256_srl_epi32(old, shift), byteMask));
        const __m256 o = _mm256_add_ps(_mm256_mul_ps(c[k], c[3]), _mm256_mul_ps(dst, rest));
        const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(Clamp01x8(o), scale), round));
        word = _mm256_or_si256(word, _mm256_sll_epi32(byte, shift));
      }
    }
    Store8(p, _mm256_or_si256(word, _mm256_and_si256(kept, old)), live);
  }
}

template <bool kDepth32, int... kStates>
constexpr OverSpan kOverSpans[] = {Span8Over<kDepth32, kStates>...};

// The over span for the draw's state: one made for it where the depth test is less-equal or
// always (the scenes' states), else the one that reads the state as it runs. The fast-path
// switch picks the latter for every draw, for comparisons.
OverSpan OverSpanFor(const GpuRaster3dSetup& s) {
  const bool depth32 = s.depth.format == Format::kD32FloatS8X24Uint;
  const bool always = s.depthFunc == Comparison::kAlways;
  if (!headless::FastPaths() || !(always || s.depthFunc == Comparison::kLessEqual))
    return depth32 ? Span8Over<true, kOverAnyState> : Span8Over<false, kOverAnyState>;
  bool plain = true;
  for (int k = 0; k < 4; ++k) plain = plain && s.mul[k] == 1.0f && s.add[k] == 0.0f;
  const int state = (s.depthWrite ? kOverWriteDepth : 0) | (s.solidTexel ? kOverSolid : 0) | (plain ? kOverPlain : 0) |
                    (always ? kOverAlways : 0);
  return depth32 ? kOverSpans<true, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>[state]
                 : kOverSpans<false, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>[state];
}
#endif

void Span4(const GpuRaster3dSetup& s, const Lanes3& l, float invArea, const int64_t step[2], int first, int last, int64_t w0,
           int64_t w1, uint8_t* row, uint8_t* depthRow, bool plainWrite, bool white) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) {
    // A direct copy of the texture's bytes stays with the four lanes.
    if (s.over && depthRow) {
      s.overSpan(s, l, invArea, step, first, last, w0, w1, row, depthRow, white);
      return;
    }
    if (s.wide && !(white && plainWrite && s.plainModulate)) {
      Span8Wide(s, l, invArea, step, first, last, w0, w1, row, depthRow, plainWrite, white);
      return;
    }
    Span4Wide(s, l, invArea, step, first, last, w0, w1, row, depthRow, plainWrite, white);
    return;
  }
#endif
  Span4Body(s, l, invArea, step, first, last, w0, w1, row, depthRow, plainWrite, white);
}
#endif

// The span a triangle's rows take, as Span4 and GpuRaster3dDrawRows choose it (headless::Path3D).
int GpuRaster3dPath(const GpuRaster3dSetup& s, bool white, bool plainWrite) {
#if defined(__SSE2__)
  if (!s.lanes) return 3;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) {
    if (s.over && s.depth.level) return 0;
    if (s.wide && !(white && plainWrite && s.plainModulate)) return 1;
  }
#endif
  return 2;
#else
  (void)s, (void)white, (void)plainWrite;
  return 3;
#endif
}

// Draws rows [rowBegin, rowEnd) of the triangle, counting the pixels it covered while the pool counts.
uint64_t GpuRaster3dDrawRows(const GpuRaster3dSetup& s, const ScreenTriangle& t, int rowBegin, int rowEnd) {
  Edge e[3];
  const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};  // edge k faces corner k
  for (int k = 0; k < 3; ++k) {
    e[k].dx = t.x[to[k]] - t.x[from[k]];
    e[k].dy = t.y[to[k]] - t.y[from[k]];
    const bool topLeft = (e[k].dy == 0 && e[k].dx > 0) || e[k].dy < 0;
    e[k].bias = topLeft ? 0 : -1;
  }
  const float invArea = 1.0f / static_cast<float>(t.area);
  const PixelLayout& tl = s.targetLayout;
  const GpuRaster3dF4 colour[3] = {Load(t.attr[0] + 2), Load(t.attr[1] + 2), Load(t.attr[2] + 2)};
  const GpuRaster3dF4 mul = Load(s.mul), add = Load(s.add);
  const bool plainWrite = !s.blend.enable && (s.blend.writeMask & kWriteAll) == kWriteAll && tl.a >= 0;
  const bool writeDepth = s.depthTest && s.depthWrite;
  TexelQuad quad;
#if defined(__SSE2__)
  Lanes3 lanes;
  for (int i = 0; i < 3; ++i) {
    lanes.z[i] = _mm_set1_ps(t.z[i]);
    lanes.invW[i] = _mm_set1_ps(t.invW[i]);
    lanes.u[i] = _mm_set1_ps(t.attr[i][0]);
    lanes.v[i] = _mm_set1_ps(t.attr[i][1]);
    for (int k = 0; k < 4; ++k) lanes.colour[i][k] = _mm_set1_ps(t.attr[i][2 + k]);
  }
  const int64_t steps[2] = {e[0].dy * 256, e[1].dy * 256};
#endif
  uint64_t covered = 0;
  for (int y = rowBegin; y < rowEnd; ++y) {
    const int64_t py = 256 * static_cast<int64_t>(y) + 128;
    const int64_t px0 = 256 * static_cast<int64_t>(t.x0) + 128;
    int64_t w[3];
    for (int k = 0; k < 3; ++k) w[k] = e[k].At(t, from[k], px0, py);
    // The row's span: each edge's value falls by dy x 256 a pixel, so where it stays at or above
    // -bias is one run of columns, found exactly in integers.
    int64_t first = t.x0, last = t.x1;  // [first, last)
    for (int k = 0; k < 3; ++k) {
      const int64_t a = w[k] + e[k].bias, step = e[k].dy * 256;
      if (step == 0) {
        if (a < 0) first = last;
      } else if (step < 0) {
        // a - step n >= 0 from n = ceil(-a / -step) on.
        const int64_t n = a >= 0 ? 0 : (-a + (-step) - 1) / (-step);
        first = std::max(first, t.x0 + n);
      } else {
        // a - step n >= 0 up to n = floor(a / step).
        if (a < 0) first = last;
        else last = std::min(last, t.x0 + a / step + 1);
      }
    }
    if (first >= last) continue;
    covered += static_cast<uint64_t>(last - first);
    for (int k = 0; k < 3; ++k) w[k] -= e[k].dy * 256 * (first - t.x0);
    uint8_t* row = s.target->bytes + static_cast<size_t>(y) * s.target->rowPitch;
    uint8_t* depthRow = s.depth.level ? s.depth.level->bytes + static_cast<size_t>(y) * s.depth.level->rowPitch : nullptr;
    if (s.depthOnly && depthRow && s.depth.format == Format::kD16Unorm && s.depthTest &&
        (s.depthFunc == Comparison::kLess || s.depthFunc == Comparison::kLessEqual)) {
      // The shadow map's depth: a 16-bit compare and write a pixel, the depth stepped along the row.
      const float b0 = static_cast<float>(w[0]) * invArea, b1 = static_cast<float>(w[1]) * invArea;
      float z = b0 * t.z[0] + b1 * t.z[1] + (1.0f - b0 - b1) * t.z[2];
      const float dz = -static_cast<float>(e[0].dy * 256) * invArea * (t.z[0] - t.z[2]) -
                       static_cast<float>(e[1].dy * 256) * invArea * (t.z[1] - t.z[2]);
      auto* d = reinterpret_cast<uint16_t*>(depthRow) + first;
      const bool equal = s.depthFunc == Comparison::kLessEqual;
      for (int64_t x = first; x < last; ++x, ++d, z += dz) {
        const float c = z >= 0.0f ? std::min(z, 1.0f) : 0.0f;
        const uint16_t q = static_cast<uint16_t>(c * 65535.0f + 0.5f);
        uint16_t stored;
        std::memcpy(&stored, d, 2);
        if (q < stored || (equal && q == stored)) {
          if (writeDepth) std::memcpy(d, &q, 2);
        }
      }
      continue;
    }
#if defined(__SSE2__)
    if (s.lanes && !t.shaded) {
      Span4(s, lanes, invArea, steps, static_cast<int>(first), static_cast<int>(last), w[0], w[1], row, depthRow,
            plainWrite, t.white);
      continue;
    }
#endif
    for (int x = static_cast<int>(first); x < static_cast<int>(last); ++x, w[0] -= e[0].dy * 256, w[1] -= e[1].dy * 256) {
      const float b0 = static_cast<float>(w[0]) * invArea, b1 = static_cast<float>(w[1]) * invArea;
      const float b2 = 1.0f - b0 - b1;
      const float z = b0 * t.z[0] + b1 * t.z[1] + b2 * t.z[2];
      uint8_t* dp = depthRow ? depthRow + static_cast<size_t>(x) * s.depth.bytes : nullptr;
      if (dp && s.depthTest && !DepthPasses(s.depthFunc, s.depth.Quantise(z), s.depth.Read(dp))) continue;
      if (s.depthOnly) {
        if (dp && writeDepth) s.depth.Write(dp, z);
        continue;
      }
      const float iw = b0 * t.invW[0] + b1 * t.invW[1] + b2 * t.invW[2];
      const float pw = iw != 0.0f ? 1.0f / iw : 0.0f;
      const float u = (b0 * t.attr[0][0] + b1 * t.attr[1][0] + b2 * t.attr[2][0]) * pw;
      const float v = (b0 * t.attr[0][1] + b1 * t.attr[1][1] + b2 * t.attr[2][1]) * pw;
      GpuRaster3dF4 vertexColour = (colour[0] * b0 + colour[1] * b1 + colour[2] * b2) * pw;
      if (t.shaded) {
        auto at = [&](int k) { return (b0 * t.attr[0][k] + b1 * t.attr[1][k] + b2 * t.attr[2][k]) * pw; };
        const float amount = s.shadow->Amount(at(6), at(7), at(8));
        // The sun's share of the face's light leaves the shadowed part.
        if (amount > 0.0f)
          for (int c = 0; c < 3; ++c) vertexColour[c] *= 1.0f + (at(9 + c) - 1.0f) * amount;
      }
      GpuRaster3dF4 c = GpuRaster3dClamp01(SampleVec(s.sampler, u, v, &quad) * vertexColour * mul + add);
      if (s.threshold > 0.0f && c[3] < s.threshold) continue;
      if (s.multiply) {
        // Transparent parts multiply by white.
        const float a = c[3];
        c = c * a + (1.0f - a);
        c[3] = a;
      }
      if (s.opaque) c[3] = 1.0f;
      if (dp && writeDepth) s.depth.Write(dp, z);
      GpuRaster3dWritePixel(s, row + static_cast<size_t>(x) * tl.bytes, c, plainWrite);
    }
  }
  if (s.pool && s.pool->counting()) s.pool->AddPixels(true, GpuRaster3dPath(s, t.white, plainWrite), covered);
  return covered;
}

struct Band {
  const GpuRaster3dSetup* s;
  const ScreenTriangle* t;
  int rows;
};

void GpuRaster3dDrawBand(void* data, int band) {
  const Band& b = *static_cast<const Band*>(data);
  const int y0 = b.t->y0 + band * b.rows;
  GpuRaster3dDrawRows(*b.s, *b.t, y0, std::min(b.t->y1, y0 + b.rows));
}

// A draw call's triangles, set up in order and drawn together: each band of target rows is one
// job of the pool and draws, in triangle order, the rows of every triangle that fall inside it,
// so overlapping triangles keep their order at every pixel and no two jobs share a row.
struct GpuRaster3dBatch {
  std::vector<ScreenTriangle> triangles;
  int64_t pixels = 0;   // the triangles' boxes
  int64_t largest = 0;  // the largest of them
  int y0 = 0, y1 = 0;
  // Bands of rows (band k: rows [tops[k], tops[k + 1])) and, per band, the triangles reaching
  // it (offsets into indices).
  std::vector<int> tops, bandOfRow;
  std::vector<int64_t> rowWork;
  std::vector<uint32_t> first, indices;
  const GpuRaster3dSetup* s = nullptr;
};

// Below this many box pixels a draw's triangles are drawn on the calling thread.
constexpr int64_t kGpuRaster3dBatchPixels = 16384;
// ... unless it has this many triangles: many small triangles cost their setup per row and span.
constexpr size_t kGpuRaster3dBatchTriangles = 64;
// Triangles a chunk of a list's set-up on the pool's threads takes at the least.
constexpr uint32_t kGpuRaster3dSetupChunk = 32;

void GpuRaster3dDrawBatchBand(void* data, int band) {
  const GpuRaster3dBatch& b = *static_cast<const GpuRaster3dBatch*>(data);
  const int top = b.tops[static_cast<size_t>(band)], bottom = b.tops[static_cast<size_t>(band) + 1];
  for (uint32_t i = b.first[band]; i < b.first[band + 1]; ++i) {
    const ScreenTriangle& t = b.triangles[b.indices[i]];
    GpuRaster3dDrawRows(*b.s, t, std::max(t.y0, top), std::min(t.y1, bottom));
  }
}

void GpuRaster3dDrawBatch(const GpuRaster3dSetup& s, GpuRaster3dBatch* b) {
  if (b->triangles.empty()) return;
  const int threads = s.pool ? s.pool->threads() : 1;
  if (threads <= 1 || (b->pixels < kGpuRaster3dBatchPixels && b->triangles.size() < kGpuRaster3dBatchTriangles)) {
    for (const ScreenTriangle& t : b->triangles) GpuRaster3dDrawRows(s, t, t.y0, t.y1);
    return;
  }
  // Several bands a thread, so that threads finishing early take more, cut where the rows' work
  // (the widths of the triangles' boxes that reach it) is shared evenly.
  const int height = b->y1 - b->y0;
  b->rowWork.assign(static_cast<size_t>(height) + 1, 0);
  for (const ScreenTriangle& t : b->triangles) {
    const int64_t width = t.x1 - t.x0;
    b->rowWork[static_cast<size_t>(t.y0 - b->y0)] += width;
    b->rowWork[static_cast<size_t>(t.y1 - b->y0)] -= width;
  }
  int64_t total = 0, running = 0;
  for (int y = 0; y < height; ++y) total += (running += b->rowWork[static_cast<size_t>(y)]);
  const int64_t wanted = threads * 8;
  const int64_t share = std::max<int64_t>(1, (total + wanted - 1) / wanted);
  constexpr int kMinRows = 4;
  b->tops.assign(1, b->y0);
  b->bandOfRow.resize(static_cast<size_t>(height));
  int64_t inBand = 0;
  running = 0;
  for (int y = 0; y < height; ++y) {
    b->bandOfRow[static_cast<size_t>(y)] = static_cast<int>(b->tops.size()) - 1;
    inBand += (running += b->rowWork[static_cast<size_t>(y)]);
    if (inBand >= share && b->y0 + y + 1 - b->tops.back() >= kMinRows && y + 1 < height) {
      b->tops.push_back(b->y0 + y + 1);
      inBand = 0;
    }
  }
  b->tops.push_back(b->y1);
  const int bands = static_cast<int>(b->tops.size()) - 1;
  b->first.assign(static_cast<size_t>(bands) + 1, 0);
  auto bandsOf = [&](const ScreenTriangle& t) {
    return std::pair<int, int>(b->bandOfRow[static_cast<size_t>(t.y0 - b->y0)], b->bandOfRow[static_cast<size_t>(t.y1 - 1 - b->y0)]);
  };
  for (const ScreenTriangle& t : b->triangles) {
    const auto [from, to] = bandsOf(t);
    for (int k = from; k <= to; ++k) ++b->first[static_cast<size_t>(k) + 1];
  }
  for (int k = 0; k < bands; ++k) b->first[static_cast<size_t>(k) + 1] += b->first[static_cast<size_t>(k)];
  b->indices.resize(b->first[static_cast<size_t>(bands)]);
  std::vector<uint32_t> at(b->first.begin(), b->first.end() - 1);
  for (uint32_t i = 0; i < b->triangles.size(); ++i) {
    const auto [from, to] = bandsOf(b->triangles[i]);
    for (int k = from; k <= to; ++k) b->indices[at[static_cast<size_t>(k)]++] = i;
  }
  b->s = &s;
  s.pool->Run(bands, GpuRaster3dDrawBatchBand, b);
}

constexpr int kGpuRaster3dBandRows = 16;
constexpr int64_t kGpuRaster3dBandPixels = 8192;

// A triangle's box must hold this many pixels a texel for the texture to be converted whole.
constexpr int64_t kConvertRatio = 4;
constexpr int64_t kConvertTexels = int64_t{1} << 20;

void ConvertTexels(const Sampler& s, std::vector<float>* out) {
  const Subresource& level = *s.level;
  out->resize(static_cast<size_t>(level.width) * level.height * 4);
  float* to = out->data();
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* p = level.bytes + static_cast<size_t>(y) * level.rowPitch;
    for (uint32_t x = 0; x < level.width; ++x, p += s.layout.bytes, to += 4) GpuRaster3dUnpack(p, s.layout, to);
  }
}

// Converts the sampled level's texels once for a draw with a triangle of that many box pixels,
// when it is large against the level.
void ConvertTexelsFor(const GpuRaster3dSetup& s, int64_t pixels) {
  if (!s.floats || !s.floats->texels.empty()) return;
  const Subresource& level = *s.sampler.level;
  const int64_t texels = static_cast<int64_t>(level.width) * level.height;
  if (pixels >= kConvertRatio * texels && texels <= kConvertTexels && level.width < 32768 && level.height < 32768)
    ConvertTexels(s.sampler, &s.floats->texels);
}

// The bias of a triangle's depth: constant units of the format's step plus the slope factor
// times the steeper of the depth's screen gradients, within the clamp when it is set.
float DepthBias(const GpuRaster3dSetup& s, const float screen[3][3]) {
  const float e1x = screen[1][0] - screen[0][0], e1y = screen[1][1] - screen[0][1];
  const float e2x = screen[2][0] - screen[0][0], e2y = screen[2][1] - screen[0][1];
  const float area = e1x * e2y - e1y * e2x;
  float slope = 0.0f;
  if (area != 0.0f && s.biasSlope != 0.0f) {
    const float d1 = screen[1][2] - screen[0][2], d2 = screen[2][2] - screen[0][2];
    slope = std::max(std::fabs((d1 * e2y - d2 * e1y) / area), std::fabs((d2 * e1x - d1 * e2x) / area));
  }
  const float step = s.depth.format == Format::kD16Unorm         ? 1.0f / 65536.0f
                     : s.depth.format == Format::kD24UnormS8Uint ? 1.0f / 16777216.0f
                                                                 : 1.0f / 8388608.0f;
  float bias = s.biasUnits * step + s.biasSlope * slope;
  if (s.biasClamp > 0.0f) bias = std::min(bias, s.biasClamp);
  if (s.biasClamp < 0.0f) bias = std::max(bias, s.biasClamp);
  return std::isfinite(bias) ? bias : 0.0f;
}

void GpuRaster3dTriangle(const GpuRaster3dSetup& s, const float screen[3][3], const float invW[3],
                         const float attr[3][kAttributes]) {
  ScreenTriangle t;
  const float bias = s.biasUnits != 0.0f || s.biasSlope != 0.0f ? DepthBias(s, screen) : 0.0f;
  for (int i = 0; i < 3; ++i) {
    t.x[i] = std::llround(screen[i][0] * 256.0f);
    t.y[i] = std::llround(screen[i][1] * 256.0f);
    t.z[i] = screen[i][2] + bias;
    t.invW[i] = invW[i];
    for (int k = 0; k < (s.shadow ? kAttributes : 6); ++k) t.attr[i][k] = attr[i][k] * invW[i];
  }
  t.white = true;
  for (int i = 0; i < 3; ++i)
    for (int k = 2; k < 6; ++k) t.white = t.white && attr[i][k] == 1.0f;
  if (s.shadow)
    for (int k = 9; k < kAttributes; ++k) t.shaded = t.shaded || attr[0][k] != 1.0f;
  int64_t area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
  if (area == 0) return;
  const bool clockwise = area > 0;  // on the screen, y down
  const bool front = s.frontCcw ? !clockwise : clockwise;
  if ((s.cull == CullMode::kBack && !front) || (s.cull == CullMode::kFront && front)) return;
  if (area < 0) {
    std::swap(t.x[1], t.x[2]);
    std::swap(t.y[1], t.y[2]);
    std::swap(t.z[1], t.z[2]);
    std::swap(t.invW[1], t.invW[2]);
    std::swap(t.attr[1], t.attr[2]);
    area = -area;
  }
  t.area = area;
  if (s.samples) *s.samples += CountTriangleSamples(t.x, t.y, t.z, s.clip, s.probe);
  const int64_t minX = std::min({t.x[0], t.x[1], t.x[2]}), maxX = std::max({t.x[0], t.x[1], t.x[2]});
  const int64_t minY = std::min({t.y[0], t.y[1], t.y[2]}), maxY = std::max({t.y[0], t.y[1], t.y[2]});
  // Pixel centres at 256 k + 128 within the corners' box.
  t.x0 = static_cast<int>(std::max<int64_t>(s.clip[0], (minX - 128 + 255) >> 8));
  t.x1 = static_cast<int>(std::min<int64_t>(s.clip[2], ((maxX - 128) >> 8) + 1));
  t.y0 = static_cast<int>(std::max<int64_t>(s.clip[1], (minY - 128 + 255) >> 8));
  t.y1 = static_cast<int>(std::min<int64_t>(s.clip[3], ((maxY - 128) >> 8) + 1));
  if (t.x1 <= t.x0 || t.y1 <= t.y0) return;
  const int64_t pixels = static_cast<int64_t>(t.x1 - t.x0) * (t.y1 - t.y0);
  ConvertTexelsFor(s, pixels);
  if (GpuRaster3dBatch* b = s.batch) {
    if (b->triangles.empty()) b->y0 = t.y0, b->y1 = t.y1;
    b->y0 = std::min(b->y0, t.y0);
    b->y1 = std::max(b->y1, t.y1);
    b->pixels += pixels;
    b->largest = std::max(b->largest, pixels);
    b->triangles.push_back(t);
    return;
  }
  const int threads = s.pool ? s.pool->threads() : 1;
  if (threads > 1 && pixels >= kGpuRaster3dBandPixels && t.y1 - t.y0 >= 2 * kGpuRaster3dBandRows) {
    Band band{&s, &t, kGpuRaster3dBandRows};
    s.pool->Run((t.y1 - t.y0 + kGpuRaster3dBandRows - 1) / kGpuRaster3dBandRows, GpuRaster3dDrawBand, &band);
    return;
  }
  GpuRaster3dDrawRows(s, t, t.y0, t.y1);
}

// Clips a polygon against plane . p >= 0 (plane as coefficients of x, y, z, w).
int ClipPolygon(const ClipVertex* in, int n, const float plane[4], ClipVertex* out) {
  auto dist = [&](const ClipVertex& v) {
    return plane[0] * v.p[0] + plane[1] * v.p[1] + plane[2] * v.p[2] + plane[3] * v.p[3];
  };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % n];
    const float da = dist(a), db = dist(b);
    if (da >= 0.0f) out[m++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      const float f = da / (da - db);
      ClipVertex v;
      for (int k = 0; k < 4; ++k) v.p[k] = a.p[k] + (b.p[k] - a.p[k]) * f;
      for (int k = 0; k < kAttributes; ++k) v.a[k] = a.a[k] + (b.a[k] - a.a[k]) * f;
      out[m++] = v;
    }
  }
  return m;
}

// Clip-space planes: near (z >= 0), far (z <= w), and x, y within a guard band of the view,
// which keeps the fixed-point corners in range.
constexpr float kGuard = 4.0f;
constexpr float kPlanes[6][4] = {{0, 0, 1, 0},      {0, 0, -1, 1},     {1, 0, 0, kGuard},
                                 {-1, 0, 0, kGuard}, {0, 1, 0, kGuard}, {0, -1, 0, kGuard}};

void ClipAndDraw(const GpuRaster3dSetup& s, const Viewport& vp, const ClipVertex tri[3]) {
  // A triangle has at most nine corners after six planes.
  ClipVertex a[12], b[12];
  std::copy(tri, tri + 3, a);
  int n = 3;
  bool inside = true;
  for (const ClipVertex& v : a)
    for (const auto& plane : kPlanes)
      if (plane[0] * v.p[0] + plane[1] * v.p[1] + plane[2] * v.p[2] + plane[3] * v.p[3] < 0.0f) inside = false;
  for (int i = 0; i < 3; ++i)
    for (float f : tri[i].p)
      if (!std::isfinite(f)) return;
  if (!inside) {
    for (const auto& plane : kPlanes) {
      n = ClipPolygon(a, n, plane, b);
      std::copy(b, b + n, a);
      if (n < 3) return;
    }
  }
  float screen[12][3], invW[12];
  for (int i = 0; i < n; ++i) {
    const float w = a[i].p[3];
    if (!(w > 0.0f)) return;
    invW[i] = 1.0f / w;
    screen[i][0] = vp.x + (a[i].p[0] * invW[i] + 1.0f) * 0.5f * vp.width;
    screen[i][1] = vp.y + (1.0f - a[i].p[1] * invW[i]) * 0.5f * vp.height;
    screen[i][2] = vp.minDepth + a[i].p[2] * invW[i] * (vp.maxDepth - vp.minDepth);
  }
  for (int i = 1; i + 1 < n; ++i) {
    const int k[3] = {0, i, i + 1};
    float sc[3][3], iw[3], at[3][kAttributes];
    for (int j = 0; j < 3; ++j) {
      std::memcpy(sc[j], screen[k[j]], sizeof sc[j]);
      iw[j] = invW[k[j]];
      std::memcpy(at[j], a[k[j]].a, sizeof at[j]);
    }
    GpuRaster3dTriangle(s, sc, iw, at);
  }
}

// The floats of a constant buffer, as many as it holds up to max; 0 when none is bound.
uint32_t ReadConstants(const Buffer* buffer, float* out, uint32_t max) {
  if (!buffer || !buffer->bytes()) return 0;
  const uint32_t n = std::min(max, buffer->desc().byteWidth / 4);
  std::memcpy(out, buffer->bytes(), static_cast<size_t>(n) * 4);
  return n;
}

constexpr uint32_t kPaletteMatrices = 256;

// The sun and fog of the demo programs: vertex register 3 holds the fog block (scale, end, a
// word, switch, colour), register 4 the light words (world sun direction with an on flag, sun
// colour, ambient colour). Surfaces are lit flat by their face's normal, taken in view space
// where the winding says which side is the front (world-to-view may mirror); fog mixes the
// vertex colour towards the fog colour by view distance. Nothing changes unless the on flag
// is set, so draws without a scene keep their plain colours.
struct SunAndFog {
  bool on = false;
  float direction[3] = {0, 0, -1};
  float sun[3] = {1, 1, 1};
  float ambient[3] = {0, 0, 0};
  float front = 1.0f;
  bool fog = false;
  float fogScale = 0.0f, fogEnd = 0.0f;
  float fogColour[3] = {0, 0, 0};

  // view: the view matrix (rows), which turns the sun into view space; frontCcw: the winding
  // of front faces on screen.
  void Read(const Buffer* fogBuffer, const Buffer* lightBuffer, const float* view, bool frontCcw) {
    float light[12] = {};
    if (ReadConstants(lightBuffer, light, 12) < 12 || light[3] == 0.0f) return;
    float d[3];
    for (int c = 0; c < 3; ++c) d[c] = light[0] * view[c] + light[1] * view[4 + c] + light[2] * view[8 + c];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    on = true;
    front = frontCcw ? -1.0f : 1.0f;
    for (int c = 0; c < 3; ++c) {
      direction[c] = d[c] / length;
      sun[c] = light[4 + c];
      ambient[c] = light[8 + c];
    }
    float words[7] = {};
    if (ReadConstants(fogBuffer, words, 7) < 7) return;
    // Linear fog: full at the end, none (end - 1 / -scale) before it.
    fog = words[3] != 0.0f && words[0] < 0.0f && std::isfinite(words[0]) && std::isfinite(words[1]);
    fogScale = words[0];
    fogEnd = words[1];
    for (int c = 0; c < 3; ++c) fogColour[c] = words[4 + c];
  }

  // Lights the three corners of a triangle and fogs each by its distance from the eye, from
  // their view-space positions. A clockwise front face has (c1 - c0) x (c2 - c0) towards the
  // viewer (view space looks along +z).
  void Apply(ClipVertex v[3], const float view[3][4]) const {
    if (!on) return;
    const float a[3] = {view[1][0] - view[0][0], view[1][1] - view[0][1], view[1][2] - view[0][2]};
    const float b[3] = {view[2][0] - view[0][0], view[2][1] - view[0][1], view[2][2] - view[0][2]};
    const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float facing = 0.0f;
    if (length > 0.0f && std::isfinite(length))
      facing = std::max(0.0f, -front * (n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2]) / length);
    float lit[3], shadowed[3];
    for (int c = 0; c < 3; ++c) {
      lit[c] = std::min(1.0f, ambient[c] + sun[c] * facing);
      // In the sun's shadow only the ambient light is left.
      const float dark = std::min(1.0f, ambient[c]);
      shadowed[c] = lit[c] > 0.0f ? dark / lit[c] : 1.0f;
    }
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) v[k].a[9 + c] = shadowed[c];
      float visible = 1.0f;
      if (fog) {
        const float d = std::sqrt(view[k][0] * view[k][0] + view[k][1] * view[k][1] + view[k][2] * view[k][2]);
        visible = std::clamp((fogEnd - d) * -fogScale, 0.0f, 1.0f);
      }
      for (int c = 0; c < 3; ++c)
        v[k].a[2 + c] = v[k].a[2 + c] * lit[c] * visible + fogColour[c] * (1.0f - visible);
    }
  }
};

}  // namespace

float ReadStoredDepth(const uint8_t* p, Format format) {
  if (format == Format::kD32FloatS8X24Uint) {
    float d;
    std::memcpy(&d, p, 4);
    return d;
  }
  if (format == Format::kD24UnormS8Uint) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return static_cast<float>(w & 0xFFFFFFu) / 16777215.0f;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return static_cast<float>(v) / 65535.0f;
}

float QuantiseDepth(float d, Format format) {
  d = d >= 0.0f ? std::min(d, 1.0f) : 0.0f;  // NaN: 0
  if (format == Format::kD24UnormS8Uint) return static_cast<float>(UnormDepth24(d)) / 16777215.0f;
  if (format == Format::kD16Unorm) return static_cast<float>(static_cast<uint32_t>(d * 65535.0f + 0.5f)) / 65535.0f;
  return d;
}

bool DepthPasses(Comparison func, float value, float stored) {
  switch (func) {
    case Comparison::kNever: return false;
    case Comparison::kLess: return value < stored;
    case Comparison::kEqual: return value == stored;
    case Comparison::kLessEqual: return value <= stored;
    case Comparison::kGreater: return value > stored;
    case Comparison::kNotEqual: return value != stored;
    case Comparison::kGreaterEqual: return value >= stored;
    default: return true;
  }
}

void Rasterise3D(Context* context, const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex,
                 int32_t baseVertex, bool indexed, Context::Unsupported3D* unsupported) {
  const Shader* shader = bound.shaders[static_cast<int>(Stage::kVertex)];
  if (!shader || shader->known() == KnownShader::kNone) return;
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return;
  GpuRaster3dSetup s;
  s.pool = pool;
  Format targetFormat = Format::kUnknown;
  s.target = DrawTargetLevel(bound, &targetFormat);
  if (!s.target) return;
  // The shadow map keeps its depth only: its two-channel colour stays as it is.
  s.depthOnly = targetFormat == Format::kR8G8Unorm;
  if (!s.depthOnly && (!PixelLayoutOf(targetFormat, &s.targetLayout) || s.targetLayout.bytes != 4)) return;
  if (bound.blend) s.blend = bound.blend->desc().target[0];
  for (int i = 0; i < 4; ++i) s.blendFactor[i] = bound.blendFactor[i];
  if (bound.rasterizer) {
    const RasterizerDesc& r = bound.rasterizer->desc();
    s.cull = r.cull;
    s.frontCcw = r.frontCounterClockwise;
    s.biasUnits = static_cast<float>(r.depthBias);
    s.biasSlope = r.slopeScaledDepthBias;
    s.biasClamp = r.depthBiasClamp;
  }
  DepthStencilDesc depthDesc;
  if (bound.depthState) depthDesc = bound.depthState->desc();
  if (depthDesc.stencilEnable && !unsupported->stencil) {
    unsupported->stencil = true;
    Log(context->device(), "Rasterise3D stencil ignored");
  }
  if (DepthStencilView* dv = bound.depthStencil) {
    Texture2D* texture = dv->texture();
    const Format format = dv->desc().format == Format::kUnknown ? texture->desc().format : dv->desc().format;
    const uint32_t bytes = format == Format::kD32FloatS8X24Uint ? 8 : format == Format::kD24UnormS8Uint ? 4
                           : format == Format::kD16Unorm         ? 2 : 0;
    if (bytes > 0 && dv->desc().mipSlice < texture->SubresourceCount()) {
      Subresource& level = texture->Level(dv->desc().mipSlice);
      // The depth target must cover the colour target's pixels.
      if (level.width >= s.target->width && level.height >= s.target->height) {
        s.depth.level = &level;
        s.depth.format = format;
        s.depth.bytes = bytes;
      }
    }
  }
  if (s.depthOnly && !s.depth.level) return;
  s.depthTest = depthDesc.depthEnable && s.depth.level;
  s.depthWrite = depthDesc.depthWriteAll;
  s.depthFunc = depthDesc.depthFunc;

  // Vertex register 0: world, view, projection; 1: multiplier, offset; 2: the bone palette.
  const int vs = static_cast<int>(Stage::kVertex), ps = static_cast<int>(Stage::kPixel);
  float matrices[48];
  if (ReadConstants(bound.constantBuffers[vs][0], matrices, 48) < 48) return;
  float worldView[16], transform[16];
  Multiply(matrices, matrices + 16, worldView);
  Multiply(worldView, matrices + 32, transform);
  float colour[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  ReadConstants(bound.constantBuffers[vs][1], colour, 8);
  std::memcpy(s.mul, colour, 16);
  std::memcpy(s.add, colour + 4, 16);
  const bool skinned = shader->known() == KnownShader::kSkinnedMesh;
  static_assert(kPaletteMatrices * 16 * 4 <= 65536, "palette within a constant buffer");
  float palette[kPaletteMatrices * 16];
  uint32_t paletteCount = 0;
  if (skinned) paletteCount = ReadConstants(bound.constantBuffers[vs][2], palette, kPaletteMatrices * 16) / 16;
  SunAndFog sunAndFog;
  sunAndFog.Read(bound.constantBuffers[vs][3], bound.constantBuffers[vs][4], matrices + 16, s.frontCcw);
  float pixelWords[3] = {0, 0, 0};
  ReadConstants(bound.constantBuffers[ps][0], pixelWords, 3);
  s.threshold = pixelWords[0];
  s.multiply = pixelWords[1] != 0.0f;
  s.opaque = pixelWords[2] != 0.0f;
  s.plainModulate = !s.multiply && !(s.threshold > 0.0f);
  for (int k = 0; k < 4; ++k) s.plainModulate = s.plainModulate && s.mul[k] == 1.0f && s.add[k] == 0.0f;
  // Vertex register 5: the sun's shadow map, whose depth pixel slot 1 holds; only where the sun
  // lights the faces.
  SunShadow shadow;
  float shadowWords[40];
  if (sunAndFog.on && !s.depthOnly && ReadConstants(bound.constantBuffers[vs][5], shadowWords, 40) == 40 &&
      shadowWords[32] != 0.0f) {
    if (const ShaderResourceView* resource = bound.resources[ps][1];
        resource && resource->resource() && resource->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(resource->resource());
      const Format format = resource->desc().format == Format::kUnknown ? texture->desc().format : resource->desc().format;
      const bool sixteen = format == Format::kR16Unorm || format == Format::kR16Typeless || format == Format::kD16Unorm;
      if (sixteen && texture->SubresourceCount() > 0) {
        const Subresource& level = texture->Level(0);
        if (level.width >= 2 && level.height >= 1 && level.rowPitch >= level.width * 2) {
          shadow.level = &level;
          std::memcpy(shadow.light, shadowWords, sizeof shadow.light);
          shadow.filter = std::isfinite(shadowWords[33]) ? std::clamp(static_cast<int>(std::clamp(shadowWords[33], 0.0f, 3.0f)), 0, 3) : 0;
          shadow.spacing = std::isfinite(shadowWords[34]) ? shadowWords[34] : 0.0f;
          shadow.bias = std::isfinite(shadowWords[35]) ? shadowWords[35] : 0.0f;
          s.shadow = &shadow;
        }
      }
    }
  }

  if (const ShaderResourceView* resource = bound.resources[ps][0]) {
    if (resource->resource() && resource->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(resource->resource());
      const uint32_t mip = resource->desc().mostDetailedMip;
      const Format format = resource->desc().format == Format::kUnknown ? texture->desc().format : resource->desc().format;
      if (mip < texture->SubresourceCount() && PixelLayoutOf(format, &s.sampler.layout)) {
        const Subresource& level = texture->Level(mip);
        if (level.width > 0 && level.height > 0) s.sampler.level = &level;
        if (level.rowPitch % 4 == 0 && level.rowPitch / 4 < 32768 && level.height < 32768)
          s.sampler.pitchTexels = static_cast<int>(level.rowPitch / 4);
      }
    }
  }
  if (const SamplerState* sampler = bound.samplers[ps][0]) s.sampler.desc = sampler->desc();
  if (s.sampler.desc.filter == Filter::kAnisotropic) s.sampler.desc.filter = Filter::kLinear;
  s.lanes = !s.sampler.level || (s.sampler.layout.bytes == 4 && s.sampler.desc.addressU != AddressMode::kBorder &&
                                 s.sampler.desc.addressV != AddressMode::kBorder);
  // Depth alone takes the pixel-by-pixel path (the faces the sun lights under a shadow map too).
  if (s.depthOnly) s.lanes = false;
#if defined(__SSE2__)
  TexelFloats floats;
  if (s.lanes && s.sampler.level && s.sampler.desc.filter == Filter::kPoint) s.floats = &floats;
#endif
#if defined(__x86_64__)
  s.wide = context->device()->options().wideSpans && Span8Takes(s);
  s.over = Span8OverTakes(s) && __builtin_cpu_supports("fma");
  // A level of one texel everywhere (not the target the draw writes) is sampled without reading it.
  if (s.over && headless::FastPaths() && s.sampler.level != s.target) s.solidTexel = ContentSolid(*s.sampler.level, 4);
  if (s.over) s.overSpan = OverSpanFor(s);
#endif

  const Viewport& vp = bound.viewports[0];
  if (!DrawClipRect(bound, static_cast<int>(s.target->width), static_cast<int>(s.target->height), s.clip)) return;

  VertexLayout layout;
  if (!LayoutOfInput(bound.inputLayout, &layout)) return;
  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  if (!vertices || !vertices->bytes() || stride < layout.need) return;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (indexed && (!indices || !indices->bytes() ||
                  (bound.indexFormat != Format::kR32Uint && bound.indexFormat != Format::kR16Uint)))
    return;
  const uint32_t indexBytes = bound.indexFormat == Format::kR16Uint ? 2 : 4;

  // The corner's eye-space position goes to eyeOut (for the sun and the fog).
  auto fetch = [&](uint32_t i, ClipVertex* out, float* eyeOut) {
    int64_t index = static_cast<int64_t>(startIndex) + i;
    if (indexed) {
      const uint64_t at = bound.indexOffset + static_cast<uint64_t>(index) * indexBytes;
      if (at + indexBytes > indices->desc().byteWidth) return false;
      uint32_t value = 0;
      std::memcpy(&value, indices->bytes() + at, indexBytes);
      index = static_cast<int64_t>(value);
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t at = bound.offsets[0] + static_cast<uint64_t>(index) * stride;
    if (at + layout.need > vertices->desc().byteWidth) return false;
    const uint8_t* p = vertices->bytes() + at;
    float position[4] = {0, 0, 0, 1};
    ReadElement(p + layout.position.offset, layout.position.format, position);
    // The fourth component marks the back copy of a double-sided vertex; the point is (x, y, z, 1).
    position[3] = 1.0f;
    if (skinned && layout.weights.present && layout.indices.present) {
      float weights[4] = {0, 0, 0, 0}, bones[4] = {0, 0, 0, 0};
      ReadElement(p + layout.weights.offset, layout.weights.format, weights);
      ReadElement(p + layout.indices.offset, layout.indices.format, bones);
      float blended[4] = {0, 0, 0, 0};
      float total = 0.0f;
      for (int k = 0; k < 4; ++k) {
        if (weights[k] == 0.0f) continue;
        const float b = bones[k];
        // A bone the palette does not hold counts as the identity (its first matrix).
        const uint32_t m = b >= 0.0f && b < static_cast<float>(paletteCount) ? static_cast<uint32_t>(b) : 0;
        float moved[4];
        if (m < paletteCount) Transform(position, palette + 16 * m, moved);
        else std::memcpy(moved, position, sizeof moved);
        for (int c = 0; c < 4; ++c) blended[c] += moved[c] * weights[k];
        total += weights[k];
      }
      if (total > 0.0f) {
        for (int c = 0; c < 3; ++c) position[c] = blended[c] / total;
      }
    }
    Transform(position, transform, out->p);
    if (sunAndFog.on) Transform(position, worldView, eyeOut);
    if (s.shadow) {
      float world[4];
      Transform(position, matrices, world);
      std::memcpy(out->a + 6, world, 12);
    } else {
      std::fill(out->a + 6, out->a + kAttributes, 1.0f);
    }
    float texcoord[4] = {0, 0, 0, 0}, color[4] = {1, 1, 1, 1};
    if (layout.texcoord.present) ReadElement(p + layout.texcoord.offset, layout.texcoord.format, texcoord);
    if (layout.color.present) ReadElement(p + layout.color.offset, layout.color.format, color);
    out->a[0] = texcoord[0];
    out->a[1] = texcoord[1];
    std::memcpy(out->a + 2, color, 16);
    return true;
  };

  uint64_t samples = 0;
  if (context->ActiveOcclusionQueries() > 0) {
    s.samples = &samples;
    s.probe = DepthProbeOf(bound, s.target->width, s.target->height);
  }
  // Samples are counted against the depth the draw's earlier triangles left: those draws go
  // triangle by triangle.
  GpuRaster3dBatch batch;
  if (!s.samples && pool && pool->threads() > 1) s.batch = &batch;
  // Triangles [from, to) of the list or strip, set up under setup (whose batch keeps them).
  const bool strip = bound.topology == Topology::kTriangleStrip;
  auto range = [&](const GpuRaster3dSetup& setup, uint32_t from, uint32_t to) {
    ClipVertex corners[3];
    float eyes[3][4] = {};
    for (uint32_t t = from; t < to; ++t) {
      const uint32_t i = strip ? t : 3 * t;
      if (!fetch(i, &corners[0], eyes[0]) || !fetch(i + 1, &corners[1], eyes[1]) || !fetch(i + 2, &corners[2], eyes[2]))
        continue;
      // Every second triangle of a strip is turned back to the strip's winding.
      if (strip && (t & 1)) {
        std::swap(corners[0], corners[1]);
        std::swap(eyes[0], eyes[1]);
      }
      sunAndFog.Apply(corners, eyes);
      ClipAndDraw(setup, vp, corners);
    }
  };
  const uint32_t triangles = strip ? (count >= 3 ? count - 2 : 0) : count / 3;
  if (s.batch && triangles >= 2 * kGpuRaster3dSetupChunk) {
    // Long lists and strips are set up on the pool's threads too, in chunks of consecutive
    // triangles, each kept apart and joined in order after: the batch is the one the drawing
    // thread alone makes. The texels are converted after, once, if a triangle asks for it: the
    // spans read them only when the batch is drawn.
    const int chunks = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(4 * pool->threads()),
                                                           triangles / kGpuRaster3dSetupChunk));
    std::vector<GpuRaster3dBatch> parts(static_cast<size_t>(chunks));
    auto chunk = [&](int k) {
      GpuRaster3dSetup local = s;
      local.batch = &parts[static_cast<size_t>(k)];
      local.floats = nullptr;
      range(local, static_cast<uint32_t>(uint64_t{triangles} * k / chunks),
            static_cast<uint32_t>(uint64_t{triangles} * (k + 1) / chunks));
    };
    pool->Run(chunks, [](void* data, int k) { (*static_cast<decltype(chunk)*>(data))(k); }, &chunk);
    size_t total = 0;
    for (const GpuRaster3dBatch& part : parts) total += part.triangles.size();
    batch.triangles.reserve(total);
    for (const GpuRaster3dBatch& part : parts) {
      if (part.triangles.empty()) continue;
      if (batch.triangles.empty()) batch.y0 = part.y0, batch.y1 = part.y1;
      batch.y0 = std::min(batch.y0, part.y0);
      batch.y1 = std::max(batch.y1, part.y1);
      batch.pixels += part.pixels;
      batch.largest = std::max(batch.largest, part.largest);
      batch.triangles.insert(batch.triangles.end(), part.triangles.begin(), part.triangles.end());
    }
    ConvertTexelsFor(s, batch.largest);
  } else {
    range(s, 0, triangles);
  }
  GpuRaster3dDrawBatch(s, &batch);
  context->AddSamplesPassed(samples);
}

}  // namespace hal::gpu::detail
