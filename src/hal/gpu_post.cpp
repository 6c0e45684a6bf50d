// The reference device's post-process programs: the field frame's full-screen passes, drawn
// over the fixed 2D vertices a row at a time. Each pixel runs the program named by the bound
// pixel program (PostProgram) on its interpolated texture coordinate and vertex colour, then
// blends into the first target by the bound blend state. The OpenGL twins (gpu_gl_programs.cpp)
// compute the same in the same order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"

namespace hal::gpu::detail {
namespace {

constexpr int kPostSlots = 7;  // texture slots a program may read
constexpr int kPostWords = 16; // floats of each constant slot a program may read

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba operator+(Rgba x, Rgba y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Rgba operator*(Rgba x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }

struct PixelLayout {
  int r = 0, g = 1, b = 2, a = 3;  // byte of each channel, -1 when missing
  int bytes = 4;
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

struct Source {
  const Subresource* level = nullptr;
  PixelLayout layout;
  SamplerDesc sampler;
  // The level's texels as channel values, row after row, made once per draw for the slots the
  // program reads (null: read from the bytes).
  const Rgba* texels = nullptr;
};

int AddressOf(AddressMode mode, int i, int size, bool* border) {
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size)) return i;
  switch (mode) {
    case AddressMode::kWrap: {
      const int m = i % size;
      return m < 0 ? m + size : m;
    }
    case AddressMode::kMirror: {
      int m = i % (2 * size);
      if (m < 0) m += 2 * size;
      return m < size ? m : 2 * size - 1 - m;
    }
    case AddressMode::kMirrorOnce: return std::min(i < 0 ? -(i + 1) : i, size - 1);
    case AddressMode::kBorder: *border = true; return 0;
    default: return std::clamp(i, 0, size - 1);
  }
}

// floor(f) held to +-2^30, so that NaN and huge coordinates address the texture safely.
int FloorOf(float f) {
  constexpr float kLimit = 1073741824.0f;
  if (!(f > -kLimit && f < kLimit)) return f < 0 ? -(1 << 30) : (1 << 30);
  const int i = static_cast<int>(f);
  return i - static_cast<int>(static_cast<float>(i) > f);
}

Rgba TexelOf(const Source& s, int x, int y) {
  if (s.texels && static_cast<unsigned>(x) < s.level->width && static_cast<unsigned>(y) < s.level->height)
    return s.texels[static_cast<size_t>(y) * s.level->width + static_cast<size_t>(x)];
  bool border = false;
  x = AddressOf(s.sampler.addressU, x, static_cast<int>(s.level->width), &border);
  y = AddressOf(s.sampler.addressV, y, static_cast<int>(s.level->height), &border);
  if (border) return {s.sampler.borderColor[0], s.sampler.borderColor[1], s.sampler.borderColor[2], s.sampler.borderColor[3]};
  const uint8_t* p = s.level->bytes + static_cast<size_t>(y) * s.level->rowPitch + static_cast<size_t>(x) * s.layout.bytes;
  constexpr float k = 1.0f / 255.0f;
  const PixelLayout& l = s.layout;
  return {p[l.r] * k, l.g >= 0 ? p[l.g] * k : 0.0f, l.b >= 0 ? p[l.b] * k : 0.0f, l.a >= 0 ? p[l.a] * k : 1.0f};
}

// A texture read as the pass's sampler reads it; white where the slot holds nothing readable.
Rgba Sample(const Source& s, float u, float v) {
  if (!s.level) return {1, 1, 1, 1};
  const float w = static_cast<float>(s.level->width), h = static_cast<float>(s.level->height);
  if (s.sampler.filter == Filter::kPoint) return TexelOf(s, FloorOf(u * w), FloorOf(v * h));
  const float su = u * w - 0.5f, sv = v * h - 0.5f;
  const int x = FloorOf(su), y = FloorOf(sv);
  const float ax = su - static_cast<float>(x), ay = sv - static_cast<float>(y);
  const Rgba c00 = TexelOf(s, x, y), c10 = TexelOf(s, x + 1, y), c01 = TexelOf(s, x, y + 1), c11 = TexelOf(s, x + 1, y + 1);
  return (c00 * (1 - ax) + c10 * ax) * (1 - ay) + (c01 * (1 - ax) + c11 * ax) * ay;
}

float Luma(const Rgba& c) { return c.r * 0.299f + c.g * 0.587f + c.b * 0.114f; }

// How a draw writes its target, chosen once per draw.
enum class PostWrite { kReplace, kAdd, kOver, kGeneral };

struct Post {
  PostWrite write = PostWrite::kReplace;
  PostProgram program = PostProgram::kNone;
  Source sources[kPostSlots];
  std::vector<Rgba> texels[kPostSlots];
  float vertexWords[2][kPostWords] = {};
  float pixelWords[4][kPostWords] = {};
  Subresource* target = nullptr;
  PixelLayout targetLayout;
  TargetBlendDesc blend;
  float blendFactor[4] = {0, 0, 0, 0};
  uint32_t storeMask = 0;
  int clip[4] = {};
  CullMode cull = CullMode::kNone;
  bool frontCcw = false;
};

// What the program computes at a pixel: texture coordinate (u, v), vertex colour c, pixel
// centre (px, py) in target pixels. Colour and alpha are clamped to [0, 1] after it.
Rgba Run(const Post& p, float u, float v, const Rgba& c, float px, float py) {
  const float* const k0 = p.pixelWords[0];
  switch (p.program) {
    case PostProgram::kGlare: {
      // The bright part: each channel to the power k0[2] (the higher, the brighter a part must
      // be to glare), times the strength k0[3], its colour kept by k0[0] against its brightness.
      const Rgba s = Sample(p.sources[0], u, v);
      const float colour = k0[0], power = k0[2], strength = k0[3];
      auto bright = [&](float x) { return x > 0.0f ? std::pow(x, power) * strength : 0.0f; };
      const float br = bright(s.r), bg = bright(s.g), bb = bright(s.b);
      const float l = br * 0.299f + bg * 0.587f + bb * 0.114f;
      return {(l + (br - l) * colour) * c.r, (l + (bg - l) * colour) * c.g, (l + (bb - l) * colour) * c.b, c.a};
    }
    case PostProgram::kLumi2: {
      // One side of a blur step: eight taps from the pixel along the vertex offset, the pixel's
      // own at half weight (the other side's draw takes its other half), each tap times k0[0].
      const float ou = p.vertexWords[0][0], ov = p.vertexWords[0][1];
      Rgba sum = Sample(p.sources[0], u, v) * 0.5f;
      for (int t = 1; t < 8; ++t) {
        const float f = static_cast<float>(t) * 0.125f;
        sum = sum + Sample(p.sources[0], u + ou * f, v + ov * f);
      }
      const float w = k0[0];
      return {sum.r * w * c.r, sum.g * w * c.g, sum.b * w * c.b, c.a};
    }
    case PostProgram::kAa: {
      // Where the brightness steps across the pixel, the pixel mixes with its neighbours across
      // the step (half itself, a quarter each side).
      const Source& s = p.sources[0];
      const float tu = s.level ? 1.0f / static_cast<float>(s.level->width) : 0.0f;
      const float tv = s.level ? 1.0f / static_cast<float>(s.level->height) : 0.0f;
      const Rgba m = Sample(s, u, v), n = Sample(s, u, v - tv), so = Sample(s, u, v + tv);
      const Rgba w = Sample(s, u - tu, v), e = Sample(s, u + tu, v);
      const float lm = Luma(m), ln = Luma(n), ls = Luma(so), lw = Luma(w), le = Luma(e);
      const float lo = std::min(std::min(std::min(lm, ln), std::min(ls, lw)), le);
      const float hi = std::max(std::max(std::max(lm, ln), std::max(ls, lw)), le);
      Rgba out = m;
      if (hi - lo >= std::max(0.0625f, hi * 0.125f)) {
        const float across = std::fabs(ln + ls - 2.0f * lm), along = std::fabs(lw + le - 2.0f * lm);
        out = across >= along ? (m * 2.0f + n + so) * 0.25f : (m * 2.0f + w + e) * 0.25f;
      }
      return {out.r * c.r, out.g * c.g, out.b * c.b, c.a};
    }
    case PostProgram::kGrad: {
      // The sky's light: the first colour round the sun (pixel k2.xy) fading over k0[3] pixels,
      // strength k2.w; the second colour at the horizon (row k2.z) fading over k1[3] pixels up.
      const float* const k1 = p.pixelWords[1];
      const float* const k2 = p.pixelWords[2];
      const float dx = px - k2[0], dy = py - k2[1];
      float glow = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / std::max(k0[3], 1.0f), 0.0f, 1.0f);
      glow = glow * glow * k2[3];
      const float band = std::clamp(1.0f - std::max(k2[2] - py, 0.0f) / std::max(k1[3], 1.0f), 0.0f, 1.0f);
      return {(k0[0] * glow + k1[0] * band) * c.r, (k0[1] * glow + k1[1] * band) * c.g,
              (k0[2] * glow + k1[2] * band) * c.b, c.a};
    }
    default: return c;
  }
}

// Samples along a span of pixels that share one v: the two texel rows are blended once for the
// columns the span reaches, then each pixel mixes its two columns of that blend.
class RowSampler {
 public:
  // tap names the caller's tap: its columns and weights are kept for the next row, which mostly
  // has the same u values.
  void Span(const Source& s, float v, const float* u, int n, Rgba* out, int tap = 0) {
    if (!s.level) {
      for (int i = 0; i < n; ++i) out[i] = {1, 1, 1, 1};
      return;
    }
    const float w = static_cast<float>(s.level->width), h = static_cast<float>(s.level->height);
    if (s.sampler.filter == Filter::kPoint) {
      const int y = FloorOf(v * h);
      for (int i = 0; i < n; ++i) out[i] = TexelOf(s, FloorOf(u[i] * w), y);
      return;
    }
    const float sv = v * h - 0.5f;
    const int y = FloorOf(sv);
    const float ay = sv - static_cast<float>(y);
    Columns& cols = columns_[tap < 0 || tap >= kTaps ? 0 : tap];
    if (!cols.Holds(s.level, u, n)) cols.Fill(s.level, u, n, w);
    const std::vector<int>& column_ = cols.column;
    const std::vector<float>& weight_ = cols.weight;
    const int lo = cols.lo, hi = cols.hi;
    // A span reaching far past the texture (coordinates from a hostile draw) is sampled pixel by pixel.
    if (n == 0 || static_cast<int64_t>(hi) - lo > 2 * static_cast<int64_t>(n) + 4 * static_cast<int64_t>(w)) {
      for (int i = 0; i < n; ++i) out[i] = Sample(s, u[i], v);
      return;
    }
    // The same two rows blended alike for the same columns: the blend of the tap before.
    if (!(rowLevel_ == s.level && rowTexels_ == s.texels && rowY_ == y && rowAy_ == ay && rowLo_ <= lo && rowHi_ >= hi)) {
      BlendRow(s, y, ay, lo, hi);
    }
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(column_[static_cast<size_t>(i)] - rowLo_);
      const float ax = weight_[static_cast<size_t>(i)];
      out[i] = row_[k] * (1 - ax) + row_[k + 1] * ax;
    }
  }

 private:
  static constexpr int kTaps = 8;
  struct Columns {
    const Subresource* level = nullptr;
    std::vector<float> u;
    std::vector<int> column;
    std::vector<float> weight;
    int lo = 0, hi = 0;
    bool Holds(const Subresource* l, const float* in, int n) const {
      return level == l && static_cast<int>(u.size()) == n && std::memcmp(u.data(), in, sizeof(float) * static_cast<size_t>(n)) == 0;
    }
    void Fill(const Subresource* l, const float* in, int n, float w) {
      level = l;
      u.assign(in, in + n);
      column.resize(static_cast<size_t>(n));
      weight.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const float su = in[i] * w - 0.5f;
        column[static_cast<size_t>(i)] = FloorOf(su);
        weight[static_cast<size_t>(i)] = su - static_cast<float>(column[static_cast<size_t>(i)]);
        lo = i == 0 ? column[0] : std::min(lo, column[static_cast<size_t>(i)]);
        hi = i == 0 ? column[0] : std::max(hi, column[static_cast<size_t>(i)]);
      }
    }
  };

  void BlendRow(const Source& s, int y, float ay, int lo, int hi) {
    rowLevel_ = s.level;
    rowTexels_ = s.texels;
    rowY_ = y;
    rowAy_ = ay;
    rowLo_ = lo;
    rowHi_ = hi;
    row_.resize(static_cast<size_t>(hi - lo + 2));
    const auto width = static_cast<int64_t>(s.level->width), height = static_cast<int64_t>(s.level->height);
    if (s.texels && y >= 0 && y + 1 < height) {
      // Both rows inside: the columns inside straight from them.
      const Rgba* r0 = s.texels + static_cast<size_t>(y) * static_cast<size_t>(width);
      const Rgba* r1 = r0 + width;
      const float iay = 1 - ay;
      const int in0 = static_cast<int>(std::max<int64_t>(lo, 0)), in1 = static_cast<int>(std::min<int64_t>(hi + 1, width - 1));
      for (int x = lo; x < std::min(in0, hi + 2); ++x)
        row_[static_cast<size_t>(x - lo)] = TexelOf(s, x, y) * iay + TexelOf(s, x, y + 1) * ay;
      for (int x = in0; x <= in1; ++x) row_[static_cast<size_t>(x - lo)] = r0[x] * iay + r1[x] * ay;
      for (int x = std::max(in1 + 1, lo); x <= hi + 1; ++x)
        row_[static_cast<size_t>(x - lo)] = TexelOf(s, x, y) * iay + TexelOf(s, x, y + 1) * ay;
    } else {
      for (int x = lo; x <= hi + 1; ++x)
        row_[static_cast<size_t>(x - lo)] = TexelOf(s, x, y) * (1 - ay) + TexelOf(s, x, y + 1) * ay;
    }
  }

  Columns columns_[kTaps];
  std::vector<Rgba> row_;
  const Subresource* rowLevel_ = nullptr;
  const Rgba* rowTexels_ = nullptr;
  int rowY_ = 0, rowLo_ = 0, rowHi_ = -1;
  float rowAy_ = -1.0f;
};

// A band's working rows, made once per band.
struct SpanWork {
  RowSampler sampler;
  std::vector<float> u, v, tu;
  std::vector<Rgba> c, out, taps[5];
};

// The program over a span of n pixels from pixel centre (px, py) whose v is the same along it
// (u[i], v[0]); writes the colours to work.out. False: the program has no span form.
bool RunSpan(const Post& p, SpanWork& w, int n, float px, float py) {
  const float* const k0 = p.pixelWords[0];
  const float v = w.v[0];
  const Rgba* c = w.c.data();
  Rgba* out = w.out.data();
  switch (p.program) {
    case PostProgram::kGlare:
    case PostProgram::kGrad:
      for (int i = 0; i < n; ++i) out[i] = Run(p, w.u[static_cast<size_t>(i)], v, c[i], px + static_cast<float>(i), py);
      return true;
    case PostProgram::kLumi2: {
      const float ou = p.vertexWords[0][0], ov = p.vertexWords[0][1], k = k0[0];
      Rgba* tap = w.taps[0].data();
      w.sampler.Span(p.sources[0], v, w.u.data(), n, tap);
      for (int i = 0; i < n; ++i) out[i] = tap[i] * 0.5f;
      for (int t = 1; t < 8; ++t) {
        const float f = static_cast<float>(t) * 0.125f;
        for (int i = 0; i < n; ++i) w.tu[static_cast<size_t>(i)] = w.u[static_cast<size_t>(i)] + ou * f;
        w.sampler.Span(p.sources[0], v + ov * f, w.tu.data(), n, tap, t);
        for (int i = 0; i < n; ++i) out[i] = out[i] + tap[i];
      }
      for (int i = 0; i < n; ++i) out[i] = {out[i].r * k * c[i].r, out[i].g * k * c[i].g, out[i].b * k * c[i].b, c[i].a};
      return true;
    }
    case PostProgram::kAa: {
      const Source& s = p.sources[0];
      const float tu = s.level ? 1.0f / static_cast<float>(s.level->width) : 0.0f;
      const float tv = s.level ? 1.0f / static_cast<float>(s.level->height) : 0.0f;
      w.sampler.Span(s, v, w.u.data(), n, w.taps[0].data());
      w.sampler.Span(s, v - tv, w.u.data(), n, w.taps[1].data());
      w.sampler.Span(s, v + tv, w.u.data(), n, w.taps[2].data());
      for (int i = 0; i < n; ++i) w.tu[static_cast<size_t>(i)] = w.u[static_cast<size_t>(i)] - tu;
      w.sampler.Span(s, v, w.tu.data(), n, w.taps[3].data(), 3);
      for (int i = 0; i < n; ++i) w.tu[static_cast<size_t>(i)] = w.u[static_cast<size_t>(i)] + tu;
      w.sampler.Span(s, v, w.tu.data(), n, w.taps[4].data(), 4);
      for (int i = 0; i < n; ++i) {
        const Rgba m = w.taps[0][static_cast<size_t>(i)], no = w.taps[1][static_cast<size_t>(i)];
        const Rgba so = w.taps[2][static_cast<size_t>(i)], we = w.taps[3][static_cast<size_t>(i)];
        const Rgba e = w.taps[4][static_cast<size_t>(i)];
        const float lm = Luma(m), ln = Luma(no), ls = Luma(so), lw = Luma(we), le = Luma(e);
        const float lo = std::min(std::min(std::min(lm, ln), std::min(ls, lw)), le);
        const float hi = std::max(std::max(std::max(lm, ln), std::max(ls, lw)), le);
        Rgba r = m;
        if (hi - lo >= std::max(0.0625f, hi * 0.125f)) {
          const float across = std::fabs(ln + ls - 2.0f * lm), along = std::fabs(lw + le - 2.0f * lm);
          r = across >= along ? (m * 2.0f + no + so) * 0.25f : (m * 2.0f + we + e) * 0.25f;
        }
        out[i] = {r.r * c[i].r, r.g * c[i].g, r.b * c[i].b, c[i].a};
      }
      return true;
    }
    default: return false;
  }
}

float Unit(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }  // NaN gives 0

float FactorOf(BlendFactor f, float src, float srcA, float dst, float dstA, float constant) {
  switch (f) {
    case BlendFactor::kZero: return 0.0f;
    case BlendFactor::kOne: return 1.0f;
    case BlendFactor::kSrcColor: return src;
    case BlendFactor::kInvSrcColor: return 1.0f - src;
    case BlendFactor::kSrcAlpha: return srcA;
    case BlendFactor::kInvSrcAlpha: return 1.0f - srcA;
    case BlendFactor::kDestAlpha: return dstA;
    case BlendFactor::kInvDestAlpha: return 1.0f - dstA;
    case BlendFactor::kDestColor: return dst;
    case BlendFactor::kInvDestColor: return 1.0f - dst;
    case BlendFactor::kSrcAlphaSat: return std::min(srcA, 1.0f - dstA);
    case BlendFactor::kBlendFactor: return constant;
    case BlendFactor::kInvBlendFactor: return 1.0f - constant;
  }
  return 0.0f;
}

float CombineOf(BlendOp op, float s, float d) {
  switch (op) {
    case BlendOp::kSubtract: return s - d;
    case BlendOp::kRevSubtract: return d - s;
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: return s + d;
  }
}

uint32_t ByteOf(float f) { return static_cast<uint32_t>(Unit(f) * 255.0f + 0.5f); }

void Write(const Post& p, uint8_t* at, Rgba c) {
  const PixelLayout& l = p.targetLayout;
  const float src[4] = {Unit(c.r), Unit(c.g), Unit(c.b), Unit(c.a)};
  float out[4] = {src[0], src[1], src[2], src[3]};
  const TargetBlendDesc& b = p.blend;
  constexpr float k = 1.0f / 255.0f;
  if (p.write == PostWrite::kAdd || p.write == PostWrite::kOver) {
    // Source times its alpha added to, or laid over, the target; the alpha by the general rule.
    const float dst[4] = {at[l.r] * k, l.g >= 0 ? at[l.g] * k : 0.0f, l.b >= 0 ? at[l.b] * k : 0.0f,
                          l.a >= 0 ? at[l.a] * k : 1.0f};
    const float keep = p.write == PostWrite::kAdd ? 1.0f : 1.0f - src[3];
    for (int i = 0; i < 3; ++i) out[i] = src[i] * src[3] + dst[i] * keep;
    if (l.a >= 0)
      out[3] = CombineOf(b.opAlpha, src[3] * FactorOf(b.srcAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]),
                         dst[3] * FactorOf(b.destAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]));
  } else if (p.write == PostWrite::kGeneral) {
    const float dst[4] = {at[l.r] * k, l.g >= 0 ? at[l.g] * k : 0.0f, l.b >= 0 ? at[l.b] * k : 0.0f,
                          l.a >= 0 ? at[l.a] * k : 1.0f};
    for (int i = 0; i < 3; ++i)
      out[i] = CombineOf(b.op, src[i] * FactorOf(b.src, src[i], src[3], dst[i], dst[3], p.blendFactor[i]),
                         dst[i] * FactorOf(b.dest, src[i], src[3], dst[i], dst[3], p.blendFactor[i]));
    out[3] = CombineOf(b.opAlpha, src[3] * FactorOf(b.srcAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]),
                       dst[3] * FactorOf(b.destAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]));
  }
  const int place[4] = {l.r, l.g, l.b, l.a};
  uint32_t word = 0, old = 0;
  std::memcpy(&old, at, 4);
  for (int i = 0; i < 4; ++i)
    if (place[i] >= 0) word |= ByteOf(out[i]) << (8 * place[i]);
  word = (word & p.storeMask) | (old & ~p.storeMask);
  std::memcpy(at, &word, 4);
}

struct Corner {
  float x, y, u, v;
  Rgba c;
};

// One triangle's rows, split into bands for the pool's threads.
struct TriangleRows {
  const Post* post;
  int64_t fx[3] = {}, fy[3] = {};  // corners in 1/256 pixel, counter-clockwise on the screen (y down)
  float ax, ay;          // the first corner, where the attributes' planes start
  float attr[6][3];      // u, v, r, g, b, a: value at the first corner, then d/dx and d/dy
  int x0, x1, y0, y1;
  int bandRows;
  bool rect = false;  // an upright rectangle: every row runs from x0 to x1
};

// a / b rounded down, b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void RowsOfBand(void* data, int band) {
  const TriangleRows& t = *static_cast<const TriangleRows*>(data);
  const Post& p = *t.post;
  const int y0 = t.y0 + band * t.bandRows, y1 = std::min(t.y1, y0 + t.bandRows);
  int64_t dx[3], dy[3], bias[3];
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3;
    dx[k] = t.fx[j] - t.fx[k];
    dy[k] = t.fy[j] - t.fy[k];
    // Top and left edges own the pixel centres on them.
    bias[k] = (dy[k] < 0 || (dy[k] == 0 && dx[k] > 0)) ? 0 : -1;
  }
  auto value = [&](int i, float x, float y) { return t.attr[i][0] + t.attr[i][1] * (x - t.ax) + t.attr[i][2] * (y - t.ay); };
  SpanWork work;
  const size_t most = static_cast<size_t>(t.x1 - t.x0);
  for (std::vector<float>* a : {&work.u, &work.v, &work.tu}) a->resize(most);
  for (std::vector<Rgba>* a : {&work.c, &work.out, &work.taps[0], &work.taps[1], &work.taps[2], &work.taps[3], &work.taps[4]})
    a->resize(most);
  // v the same along every row: the rows sample as spans.
  const bool flatV = t.attr[1][1] == 0.0f;
  for (int y = y0; y < y1; ++y) {
    const int64_t cy = 256 * static_cast<int64_t>(y) + 128;
    uint8_t* row = p.target->bytes + static_cast<size_t>(y) * p.target->rowPitch;
    const float yc = static_cast<float>(y) + 0.5f;
    // The triangle's pixels on the row are one run: each edge bounds it on one side, where
    // dx (cy - fy) - dy (256 x + 128 - fx) + bias >= 0.
    int64_t xa = t.x0, xb = t.x1;
    for (int k = 0; k < 3 && !t.rect; ++k) {
      const int64_t a = dx[k] * (cy - t.fy[k]) + bias[k] + dy[k] * t.fx[k] - dy[k] * 128;
      if (dy[k] == 0) {
        if (a < 0) xb = xa;
      } else if (dy[k] > 0) {
        xb = std::min(xb, FloorDiv(a, 256 * dy[k]) + 1);  // x <= a / (256 dy)
      } else {
        xa = std::max(xa, -FloorDiv(a, -256 * dy[k]));     // x >= -a / (256 -dy)
      }
    }
    if (xb <= xa) continue;
    const int n = static_cast<int>(xb - xa);
    for (int i = 0; i < n; ++i) {
      const float xc = static_cast<float>(xa + i) + 0.5f;
      const size_t k = static_cast<size_t>(i);
      work.u[k] = value(0, xc, yc);
      work.v[k] = value(1, xc, yc);
      work.c[k] = {value(2, xc, yc), value(3, xc, yc), value(4, xc, yc), value(5, xc, yc)};
    }
    const float x0c = static_cast<float>(xa) + 0.5f;
    if (!flatV || !RunSpan(p, work, n, x0c, yc))
      for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        work.out[k] = Run(p, work.u[k], work.v[k], work.c[k], x0c + static_cast<float>(i), yc);
      }
    for (int i = 0; i < n; ++i) Write(p, row + static_cast<size_t>(xa + i) * 4, work.out[static_cast<size_t>(i)]);
  }
}

void DrawRows(const Post& p, RasterPool* pool, TriangleRows& t);

// A pixel centre's first column or row at or after an edge.
int FirstCentre(float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); }

// Two triangles that make an upright rectangle whose attributes change alike over both (a
// quad): drawn row by row whole, each row one span. False when they do not.
bool DrawRect(const Post& p, RasterPool* pool, const Corner (&tri)[2][3]) {
  float xs[2] = {tri[0][0].x, tri[0][0].x}, ys[2] = {tri[0][0].y, tri[0][0].y};
  for (const auto& t : tri)
    for (const Corner& c : t) {
      if (c.x != xs[0] && c.x != xs[1]) {
        if (xs[0] != xs[1]) return false;
        xs[1] = c.x;
      }
      if (c.y != ys[0] && c.y != ys[1]) {
        if (ys[0] != ys[1]) return false;
        ys[1] = c.y;
      }
    }
  if (xs[0] == xs[1] || ys[0] == ys[1]) return false;
  // Each triangle has three of the four corners, one of them on the other's side of the diagonal.
  TriangleRows planes[2];
  for (int k = 0; k < 2; ++k) {
    const Corner& a = tri[k][0];
    const Corner& b = tri[k][1];
    const Corner& c = tri[k][2];
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(area != 0.0f) || !std::isfinite(area)) return false;
    const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    const float values[6][3] = {{a.u, b.u, c.u}, {a.v, b.v, c.v}, {a.c.r, b.c.r, c.c.r},
                                {a.c.g, b.c.g, c.c.g}, {a.c.b, b.c.b, c.c.b}, {a.c.a, b.c.a, c.c.a}};
    planes[k].ax = a.x;
    planes[k].ay = a.y;
    for (int i = 0; i < 6; ++i) {
      planes[k].attr[i][0] = values[i][0];
      planes[k].attr[i][1] = ((values[i][1] - values[i][0]) * e2y - (values[i][2] - values[i][0]) * e1y) / area;
      planes[k].attr[i][2] = ((values[i][2] - values[i][0]) * e1x - (values[i][1] - values[i][0]) * e2x) / area;
    }
  }
  // One plane for both: the second triangle's values at the first's corner agree with it.
  for (int i = 0; i < 6; ++i) {
    const float at = planes[1].attr[i][0] + planes[1].attr[i][1] * (planes[0].ax - planes[1].ax) +
                     planes[1].attr[i][2] * (planes[0].ay - planes[1].ay);
    const float scale = std::max({1.0f, std::fabs(at), std::fabs(planes[0].attr[i][0])});
    if (!(std::fabs(at - planes[0].attr[i][0]) <= 1e-5f * scale) ||
        !(std::fabs(planes[1].attr[i][1] - planes[0].attr[i][1]) <= 1e-6f * std::max(1.0f, std::fabs(planes[0].attr[i][1]))) ||
        !(std::fabs(planes[1].attr[i][2] - planes[0].attr[i][2]) <= 1e-6f * std::max(1.0f, std::fabs(planes[0].attr[i][2]))))
      return false;
  }
  for (int k = 0; k < 2; ++k) {
    // A culled side draws nothing of the rectangle there: left to the triangles.
    const Corner& a = tri[k][0];
    const Corner& b = tri[k][1];
    const Corner& c = tri[k][2];
    const bool clockwise = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0f;
    const bool front = p.frontCcw ? !clockwise : clockwise;
    if ((p.cull == CullMode::kBack && !front) || (p.cull == CullMode::kFront && front)) return false;
  }
  const float left = std::min(xs[0], xs[1]), right = std::max(xs[0], xs[1]);
  const float top = std::min(ys[0], ys[1]), bottom = std::max(ys[0], ys[1]);
  if (!(std::fabs(left) < 1.0e6f && std::fabs(right) < 1.0e6f && std::fabs(top) < 1.0e6f && std::fabs(bottom) < 1.0e6f))
    return false;
  TriangleRows& t = planes[0];
  t.post = &p;
  t.rect = true;
  t.x0 = std::max(p.clip[0], FirstCentre(left));
  t.x1 = std::min(p.clip[2], FirstCentre(right));
  t.y0 = std::max(p.clip[1], FirstCentre(top));
  t.y1 = std::min(p.clip[3], FirstCentre(bottom));
  if (t.x1 > t.x0 && t.y1 > t.y0) DrawRows(p, pool, t);
  return true;
}

void DrawTriangle(const Post& p, RasterPool* pool, Corner a, Corner b, Corner c) {
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(area != 0.0f) || !std::isfinite(area)) return;
  const bool clockwise = area > 0.0f;  // on the screen, y down
  const bool front = p.frontCcw ? !clockwise : clockwise;
  if ((p.cull == CullMode::kBack && !front) || (p.cull == CullMode::kFront && front)) return;
  if (area < 0.0f) {
    std::swap(b, c);
    area = -area;
  }
  TriangleRows t;
  t.post = &p;
  const Corner v[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    // Within a million pixels the edge arithmetic in 1/256 pixel fits in 64 bits.
    if (!(std::fabs(v[k].x) < 1.0e6f) || !(std::fabs(v[k].y) < 1.0e6f)) return;
    t.fx[k] = std::llround(v[k].x * 256.0f);
    t.fy[k] = std::llround(v[k].y * 256.0f);
  }
  t.ax = a.x;
  t.ay = a.y;
  const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
  const float values[6][3] = {{a.u, b.u, c.u}, {a.v, b.v, c.v}, {a.c.r, b.c.r, c.c.r},
                              {a.c.g, b.c.g, c.c.g}, {a.c.b, b.c.b, c.c.b}, {a.c.a, b.c.a, c.c.a}};
  for (int i = 0; i < 6; ++i) {
    t.attr[i][0] = values[i][0];
    t.attr[i][1] = ((values[i][1] - values[i][0]) * e2y - (values[i][2] - values[i][0]) * e1y) / area;
    t.attr[i][2] = ((values[i][2] - values[i][0]) * e1x - (values[i][1] - values[i][0]) * e2x) / area;
  }
  const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  t.x0 = std::max(p.clip[0], static_cast<int>(std::floor(minX)) - 1);
  t.x1 = std::min(p.clip[2], static_cast<int>(std::ceil(maxX)) + 1);
  t.y0 = std::max(p.clip[1], static_cast<int>(std::floor(minY)) - 1);
  t.y1 = std::min(p.clip[3], static_cast<int>(std::ceil(maxY)) + 1);
  if (t.x1 <= t.x0 || t.y1 <= t.y0) return;
  DrawRows(p, pool, t);
}

void DrawRows(const Post&, RasterPool* pool, TriangleRows& t) {
  const int rows = t.y1 - t.y0;
  const int64_t pixels = static_cast<int64_t>(rows) * (t.x1 - t.x0);
  const int threads = pool ? pool->threads() : 1;
  if (threads > 1 && pixels >= 8192 && rows >= 8) {
    const int bands = std::min(rows / 4, threads * 4);
    t.bandRows = (rows + bands - 1) / bands;
    pool->Run((rows + t.bandRows - 1) / t.bandRows, RowsOfBand, &t);
  } else {
    t.bandRows = rows;
    RowsOfBand(&t, 0);
  }
}

// As many of the buffer's first floats as it holds, over zeros.
void ReadSome(const Buffer* buffer, float* out, uint32_t count) {
  if (!buffer || !buffer->bytes()) return;
  const uint32_t n = std::min<uint32_t>(count, buffer->desc().byteWidth / 4);
  std::memcpy(out, buffer->bytes(), static_cast<size_t>(n) * 4);
}

}  // namespace

bool DrawPost(const BoundState& bound, RasterPool* pool, PostProgram program, uint32_t count, uint32_t startIndex,
              int32_t baseVertex, bool indexed) {
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return false;
  Post p;
  p.program = program;
  Format targetFormat = Format::kUnknown;
  p.target = DrawTargetLevel(bound, &targetFormat);
  if (!p.target || !DrawnTargetFormat(targetFormat) || !PixelLayoutOf(targetFormat, &p.targetLayout)) return false;
  if (!DrawClipRect(bound, static_cast<int>(p.target->width), static_cast<int>(p.target->height), p.clip)) return false;
  if (bound.blend) p.blend = bound.blend->desc().target[0];
  {
    const TargetBlendDesc& b = p.blend;
    const bool replace = !b.enable || (b.src == BlendFactor::kOne && b.dest == BlendFactor::kZero && b.op == BlendOp::kAdd &&
                                       b.srcAlpha == BlendFactor::kOne && b.destAlpha == BlendFactor::kZero &&
                                       b.opAlpha == BlendOp::kAdd);
    const bool alphaColour = b.src == BlendFactor::kSrcAlpha && b.op == BlendOp::kAdd;
    p.write = replace                                            ? PostWrite::kReplace
              : alphaColour && b.dest == BlendFactor::kOne         ? PostWrite::kAdd
              : alphaColour && b.dest == BlendFactor::kInvSrcAlpha ? PostWrite::kOver
                                                                   : PostWrite::kGeneral;
  }
  if (bound.rasterizer) {
    p.cull = bound.rasterizer->desc().cull;
    p.frontCcw = bound.rasterizer->desc().frontCounterClockwise;
  }
  std::memcpy(p.blendFactor, bound.blendFactor, sizeof p.blendFactor);
  const int at[4] = {p.targetLayout.r, p.targetLayout.g, p.targetLayout.b, p.targetLayout.a};
  for (int c = 0; c < 4; ++c)
    if ((p.blend.writeMask & (1u << c)) && at[c] >= 0) p.storeMask |= 0xFFu << (8 * at[c]);
  const int vs = static_cast<int>(Stage::kVertex), ps = static_cast<int>(Stage::kPixel);
  for (int r = 0; r < 2; ++r) ReadSome(bound.constantBuffers[vs][r], p.vertexWords[r], kPostWords);
  for (int r = 0; r < 4; ++r) ReadSome(bound.constantBuffers[ps][r], p.pixelWords[r], kPostWords);
  for (int k = 0; k < kPostSlots; ++k) {
    const ShaderResourceView* view = bound.resources[ps][k];
    if (!view || !view->resource() || view->resource()->kind() != Object::Kind::kTexture2D) continue;
    const auto* texture = static_cast<const Texture2D*>(view->resource());
    const uint32_t mip = view->desc().mostDetailedMip;
    const Format format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
    Source& s = p.sources[k];
    if (mip >= texture->SubresourceCount() || !PixelLayoutOf(format, &s.layout)) continue;
    const Subresource& level = texture->Level(mip);
    if (level.width == 0 || level.height == 0) continue;
    s.level = &level;
    if (const SamplerState* sampler = bound.samplers[ps][k]) s.sampler = sampler->desc();
    if (s.sampler.filter == Filter::kAnisotropic) s.sampler.filter = Filter::kLinear;
    // The programs read slot 0 many times a pixel: its texels are turned into values once.
    if (k != 0 || program == PostProgram::kGrad) continue;
    std::vector<Rgba>& values = p.texels[k];
    values.resize(static_cast<size_t>(level.width) * level.height);
    constexpr float kByte = 1.0f / 255.0f;
    const PixelLayout& l = s.layout;
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* q = level.bytes + static_cast<size_t>(y) * level.rowPitch;
      Rgba* out = values.data() + static_cast<size_t>(y) * level.width;
      for (uint32_t x = 0; x < level.width; ++x, q += l.bytes)
        out[x] = {q[l.r] * kByte, l.g >= 0 ? q[l.g] * kByte : 0.0f, l.b >= 0 ? q[l.b] * kByte : 0.0f,
                  l.a >= 0 ? q[l.a] * kByte : 1.0f};
    }
    s.texels = values.data();
  }

  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  const bool coloured = PostProgramColoured(program);
  const uint32_t need = coloured ? 16 : 24;
  if (!vertices || !vertices->bytes() || stride < need) return false;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (indexed && (!indices || !indices->bytes() || bound.indexFormat != Format::kR32Uint)) return false;
  const Viewport& vp = bound.viewports[0];
  auto fetch = [&](uint32_t i, Corner* out) {
    int64_t index = static_cast<int64_t>(startIndex) + i;
    if (indexed) {
      const uint64_t from = bound.indexOffset + static_cast<uint64_t>(index) * 4;
      if (from + 4 > indices->desc().byteWidth) return false;
      uint32_t value;
      std::memcpy(&value, indices->bytes() + from, 4);
      index = static_cast<int64_t>(value);
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t from = bound.offsets[0] + static_cast<uint64_t>(index) * stride;
    if (from + need > vertices->desc().byteWidth) return false;
    const uint8_t* q = vertices->bytes() + from;
    float f[4] = {0, 0, 0, 0};
    const uint8_t* colour = q;
    if (coloured) {
      std::memcpy(f + 2, q + 4, 8);
    } else {
      std::memcpy(f, q, 8);
      colour = q + 8;
      std::memcpy(f + 2, q + 12, 8);
    }
    constexpr float k = 1.0f / 255.0f;
    out->u = f[0];
    out->v = f[1];
    out->c = {colour[0] * k, colour[1] * k, colour[2] * k, colour[3] * k};
    // Positions snapped to 1/256 pixel, as the 2D path places them.
    out->x = std::round((vp.x + (f[2] + 1.0f) * 0.5f * vp.width) * 256.0f) / 256.0f;
    out->y = std::round((vp.y + (1.0f - f[3]) * 0.5f * vp.height) * 256.0f) / 256.0f;
    return true;
  };
  Corner v[3];
  // The first two triangles wait: a quad of two is drawn as one rectangle.
  Corner first[2][3];
  int held = 0;
  bool drew = false;
  auto triangle = [&](const Corner& a, const Corner& b, const Corner& c) {
    drew = true;
    if (held < 2) {
      first[held][0] = a, first[held][1] = b, first[held][2] = c;
      ++held;
      return;
    }
    if (held == 2) {
      for (const auto& t : first) DrawTriangle(p, pool, t[0], t[1], t[2]);
      held = 3;
    }
    DrawTriangle(p, pool, a, b, c);
  };
  if (bound.topology == Topology::kTriangleList) {
    for (uint32_t i = 0; i + 3 <= count; i += 3)
      if (fetch(i, &v[0]) && fetch(i + 1, &v[1]) && fetch(i + 2, &v[2])) triangle(v[0], v[1], v[2]);
  } else {
    for (uint32_t i = 0; i + 3 <= count; ++i)
      if (fetch(i, &v[0]) && fetch(i + 1, &v[1]) && fetch(i + 2, &v[2])) {
        // Every second triangle of a strip is turned back to the strip's winding.
        if (i & 1) triangle(v[1], v[0], v[2]);
        else triangle(v[0], v[1], v[2]);
      }
  }
  if (held == 1) DrawTriangle(p, pool, first[0][0], first[0][1], first[0][2]);
  if (held == 2 && !DrawRect(p, pool, first))
    for (const auto& t : first) DrawTriangle(p, pool, t[0], t[1], t[2]);
  return drew;
}

}  // namespace hal::gpu::detail
