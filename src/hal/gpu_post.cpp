// The reference device's post-process programs of the field frame (linear depth, occlusion and
// its blur, the depth of field's focus map, pyramid and mix). Each pass draws one upright quad of
// the textured 2D vertices: the covered pixels are those whose centres fall inside it, their
// texture coordinates are the quad's, interpolated linearly, and every pixel is worked out from
// the textures and constants the pass binds alone, so bands of rows run on the raster pool's
// threads. The result times the vertex colour is blended over the target with the blend state.
// The OpenGL twins (gpu_gl_programs.cpp) take the same steps in the same order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"

namespace hal::gpu::detail {
// Named apart: the area is built as one unit, beside the 2D rasteriser's helpers of the same names.
namespace post {
namespace {

struct F4 {
  float v[4];
};

// A texture a program reads: its level 0 (the view's most detailed), how its bytes hold the
// channels, and the sampler of its slot. A slot without a texture reads white.
struct PostTexture {
  const Subresource* level = nullptr;
  int width = 1, height = 1;
  int at[4] = {0, 1, 2, 3};  // byte of red, green, blue, alpha; -1: none (alpha 1)
  bool depth = false;
  Format depthFormat = Format::kUnknown;
  uint32_t bytes = 4;
  bool linear = false;
  AddressMode addressU = AddressMode::kClamp, addressV = AddressMode::kClamp;
};

int Address(AddressMode mode, int i, int size, bool* border) {
  switch (mode) {
    case AddressMode::kWrap: {
      const int m = i % size;
      return m < 0 ? m + size : m;
    }
    case AddressMode::kMirror: {
      const int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    case AddressMode::kMirrorOnce: {
      const int m = i < 0 ? -1 - i : i;
      return std::min(m, size - 1);
    }
    case AddressMode::kBorder:
      if (i < 0 || i >= size) *border = true;
      return std::clamp(i, 0, size - 1);
    default: return std::clamp(i, 0, size - 1);
  }
}

// floor(f) as an int, held to +-2^30 (coordinates come from vertex data and constants).
int FloorInt(float f) {
  const float g = std::floor(f);
  if (!(g > -1073741824.0f)) return -1073741824;
  return g < 1073741824.0f ? static_cast<int>(g) : 1073741824;
}

// b / 255 for every byte, as the division gives it.
struct ByteFloats {
  float v[256];
  constexpr ByteFloats() : v() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
  }
};
constexpr ByteFloats kByte;

F4 Texel(const PostTexture& t, int x, int y) {
  if (!t.level) return {{1, 1, 1, 1}};
  bool border = false;
  x = Address(t.addressU, x, t.width, &border);
  y = Address(t.addressV, y, t.height, &border);
  if (border) return {{0, 0, 0, 0}};
  const uint8_t* p = t.level->bytes + static_cast<size_t>(y) * t.level->rowPitch + static_cast<size_t>(x) * t.bytes;
  if (t.depth) return {{ReadStoredDepth(p, t.depthFormat), 0, 0, 1}};
  F4 out;
  for (int c = 0; c < 4; ++c)
    out.v[c] = t.at[c] >= 0 ? kByte.v[p[t.at[c]]] : c == 3 ? 1.0f : 0.0f;
  return out;
}

// The texture's value at (u, v) as its sampler filters it.
inline __attribute__((always_inline)) F4 Sample(const PostTexture& t, float u, float v) {
  if (!t.level) return {{1, 1, 1, 1}};
  const float x = u * static_cast<float>(t.width), y = v * static_cast<float>(t.height);
  if (!t.linear) return Texel(t, FloorInt(x), FloorInt(y));
  const float fx = x - 0.5f, fy = y - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  const int x0 = FloorInt(fx), y0 = FloorInt(fy);
  F4 out;
  if (!t.depth && x0 >= 0 && y0 >= 0 && x0 + 1 < t.width && y0 + 1 < t.height) {
    // All four texels inside: read straight from the rows.
    const uint8_t* p = t.level->bytes + static_cast<size_t>(y0) * t.level->rowPitch + static_cast<size_t>(x0) * t.bytes;
    const uint8_t* q = p + t.level->rowPitch;
    for (int k = 0; k < 4; ++k) {
      const int at = t.at[k];
      if (at < 0) {
        out.v[k] = k == 3 ? 1.0f : 0.0f;
        continue;
      }
      const float a = kByte.v[p[at]], b = kByte.v[p[at + t.bytes]], c = kByte.v[q[at]], d = kByte.v[q[at + t.bytes]];
      const float top = a + (b - a) * ax, bottom = c + (d - c) * ax;
      out.v[k] = top + (bottom - top) * ay;
    }
    return out;
  }
  const F4 a = Texel(t, x0, y0), b = Texel(t, x0 + 1, y0), c = Texel(t, x0, y0 + 1), d = Texel(t, x0 + 1, y0 + 1);
  for (int k = 0; k < 4; ++k) {
    const float top = a.v[k] + (b.v[k] - a.v[k]) * ax, bottom = c.v[k] + (d.v[k] - c.v[k]) * ax;
    out.v[k] = top + (bottom - top) * ay;
  }
  return out;
}

// The first channel of texel (x, y), held inside the texture, unfiltered: a depth.
float DepthTexel(const PostTexture& t, int x, int y) {
  if (!t.level) return 1.0f;
  x = std::clamp(x, 0, t.width - 1);
  y = std::clamp(y, 0, t.height - 1);
  const uint8_t* p = t.level->bytes + static_cast<size_t>(y) * t.level->rowPitch + static_cast<size_t>(x) * t.bytes;
  if (t.depth) {
    // As ReadStoredDepth gives them.
    if (t.depthFormat == Format::kD24UnormS8Uint)
      return static_cast<float>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16) / 16777215.0f;
    return static_cast<float>(uint32_t{p[0]} | uint32_t{p[1]} << 8) / 65535.0f;
  }
  return t.at[0] >= 0 ? kByte.v[p[t.at[0]]] : 0.0f;
}

// The stored depth of the texel at (u, v).
float DepthAt(const PostTexture& t, float u, float v) {
  return DepthTexel(t, FloorInt(u * static_cast<float>(t.width)), FloorInt(v * static_cast<float>(t.height)));
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN: 0
float Between(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

struct PostDraw {
  KnownShader program = KnownShader::kNone;
  PostTexture tex[7];
  float vc[2][16] = {};  // vertex registers 0 and 1
  float pc[4][16] = {};  // pixel registers 0 to 3
  float colour[4] = {1, 1, 1, 1};
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the quad in pixels
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;  // its texture coordinates at those edges
  int px0 = 0, px1 = 0, py0 = 0, py1 = 0;
  Subresource* target = nullptr;
  int at[4] = {0, 1, 2, 3};
  uint32_t storeMask = ~0u;
  TargetBlendDesc blend;
  bool replace = true;  // one times the source plus zero: the blend leaves the source as it is
  float blendFactor[4] = {0, 0, 0, 0};
  const float* inverse = nullptr;  // the occlusion's, one a texel of slot 0
};

// ---- The programs -------------------------------------------------------------------------

F4 Zconv(const PostDraw& d, float u, float v) {
  const float n = d.pc[0][0], f = d.pc[0][1];
  const float depth = DepthAt(d.tex[0], u, v);
  float t = 1.0f;
  if (f > n && n > 0.0f) {
    const float z = n * f / (f - depth * (f - n));
    t = Clamp01((z - n) / (f - n));
  }
  const auto bits = static_cast<uint32_t>(t * 16777215.0f + 0.5f);
  return {{static_cast<float>(bits >> 16) / 255.0f, static_cast<float>((bits >> 8) & 255u) / 255.0f,
           static_cast<float>(bits & 255u) / 255.0f, 1.0f}};
}

}  // namespace
}  // namespace post

// Sixteen directions a sixteenth of a turn apart, as the OpenGL twin has them too.
const float kSsaoDirections[16][2] = {
    {1.0f, 0.0f},           {0.923879533f, 0.382683432f},   {0.707106781f, 0.707106781f},
    {0.382683432f, 0.923879533f}, {0.0f, 1.0f},           {-0.382683432f, 0.923879533f},
    {-0.707106781f, 0.707106781f}, {-0.923879533f, 0.382683432f}, {-1.0f, 0.0f},
    {-0.923879533f, -0.382683432f}, {-0.707106781f, -0.707106781f}, {-0.382683432f, -0.923879533f},
    {0.0f, -1.0f},          {0.382683432f, -0.923879533f}, {0.707106781f, -0.707106781f},
    {0.923879533f, -0.382683432f}};

namespace post {
namespace {

// Screen-space occlusion from the depth alone. The eye's 1 / distance is linear along a plane on
// the screen, so the pixel's surface is the plane through its depth with the gentler of the
// slopes toward its neighbours (a slope across an edge would tilt it). A sample nearer to the eye
// than that plane stands out of the surface and occludes, the less the farther it is from the
// pixel's own distance (a figure far in front of a wall leaves no halo on it).
F4 Ssao(const PostDraw& d, float u, float v) {
  const PostTexture& t = d.tex[0];
  const float* c0 = d.pc[0];
  const float* c2 = d.pc[2];
  const F4 white = {{1, 1, 1, 1}};
  if (!d.inverse) return white;
  const int x = FloorInt(u * static_cast<float>(t.width)), y = FloorInt(v * static_cast<float>(t.height));
  // The eye's 1 / distance of each texel, worked out once a draw; negative where nothing was
  // drawn (the depth's far end).
  auto at = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, t.width - 1);
    ty = std::clamp(ty, 0, t.height - 1);
    return d.inverse[static_cast<size_t>(ty) * static_cast<size_t>(t.width) + static_cast<size_t>(tx)];
  };
  const float wc = at(x, y);
  if (!(wc > 0.0f)) return white;
  const float wl = std::fabs(at(x - 1, y)), wr = std::fabs(at(x + 1, y));
  const float wu = std::fabs(at(x, y - 1)), wd = std::fabs(at(x, y + 1));
  const float gx = std::fabs(wc - wl) < std::fabs(wr - wc) ? wc - wl : wr - wc;
  const float gy = std::fabs(wc - wu) < std::fabs(wd - wc) ? wc - wu : wd - wc;
  const float rx = std::min(c0[3] * c2[0] * wc, 64.0f), ry = std::min(c0[3] * c2[1] * wc, 64.0f);
  if (!(rx >= 1.0f || ry >= 1.0f)) return white;
  const float zc = 1.0f / wc;
  const float near = 0.02f * zc, reach = c0[3] * 0.125f;
  // Eight samples on a spiral, turned by the pixel's place in a 4 x 4 tile; the blur evens it out.
  const int turn = (x & 3) + 4 * (y & 3);
  float occlusion = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const float* direction = kSsaoDirections[(6 * i + turn) & 15];
    const float s = static_cast<float>(i + 1) * 0.125f;
    const float fx = std::floor(direction[0] * s * rx + 0.5f), fy = std::floor(direction[1] * s * ry + 0.5f);
    const float ws = at(x + static_cast<int>(fx), y + static_cast<int>(fy));
    if (!(ws > 0.0f)) continue;
    const float wp = wc + gx * fx + gy * fy;
    const float zp = wp > 1e-6f ? 1.0f / wp : 1e6f;
    const float zs = 1.0f / ws;
    if (zp - zs > near) {
      const float q = (zc - zs) / reach;
      occlusion += 1.0f / (1.0f + q * q);
    }
  }
  const float visible = Clamp01(1.0f - occlusion * 0.375f);
  return {{visible, visible, visible, 1.0f}};
}

// The occlusion's 1 / distance of texel rows [y0, y1) of the depth at slot 0, as the OpenGL twin
// works it out per read: from a depth below 1, else negated.
void InverseRows(const PostDraw& d, float* out, int y0, int y1) {
  const PostTexture& t = d.tex[0];
  const float* c0 = d.pc[0];
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < t.width; ++x) {
      const float depth = DepthTexel(t, x, y);
      const float w = (depth * c0[1] - c0[2]) / c0[0];
      out[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)] = depth < 1.0f ? w : -w;
    }
}

F4 Blur(const PostDraw& d, float u, float v) {
  const float* a = d.vc[0];
  const float* b = d.vc[1];
  const float* r = d.pc[0];
  const float own = d.pc[1][0];
  auto at = [&](float du, float dv) { return Sample(d.tex[0], Between(u + du, r[0], r[2]), Between(v + dv, r[1], r[3])); };
  const F4 taps[5] = {at(0, 0), at(a[0], a[1]), at(a[2], a[3]), at(b[0], b[1]), at(b[2], b[3])};
  const float total = own + 4.0f;
  const float scale = total != 0.0f ? 1.0f / total : 0.25f;
  F4 out;
  for (int k = 0; k < 4; ++k)
    out.v[k] = (taps[0].v[k] * own + taps[1].v[k] + taps[2].v[k] + taps[3].v[k] + taps[4].v[k]) * scale;
  return out;
}

// How far out of focus the depth is: 0 in focus, 1 as far as the blur goes. The distance comes
// from the projection's two words (the first one a little raised, so that it never divides by
// zero); out of focus counts in the range's units past the sharp zone, times the steepness.
F4 Dofp(const PostDraw& d, float u, float v, bool nearSharp) {
  const float* c0 = d.pc[0];
  const float* c1 = d.pc[1];
  const float depth = DepthAt(d.tex[0], u, v);
  const float denominator = c0[2] - depth;
  const float z = denominator > 0.0f ? -c0[3] / denominator : 1e30f;
  float amount = 0.0f;
  if (c0[1] > 0.0f) {
    const float t = (z - c0[0]) / c0[1];
    if (t >= 0.0f) amount = Clamp01((t - c1[1]) * c1[0]);
    else if (!nearSharp) amount = Clamp01((-t - c1[1]) * c1[0]) * (1.0f - c1[2]);
  }
  return {{amount, amount, amount, amount}};
}

F4 Dof1(const PostDraw& d, float u, float v) {
  const float* c = d.vc[0];
  static const float kWeights[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
  F4 out = {{0, 0, 0, 0}};
  for (int i = -2; i <= 2; ++i) {
    const float fi = static_cast<float>(i);
    const F4 s = Sample(d.tex[0], Between(u + fi * c[0], 0.0f, c[2]), Between(v + fi * c[1], 0.0f, c[3]));
    for (int k = 0; k < 4; ++k) out.v[k] += s.v[k] * kWeights[i + 2];
  }
  return out;
}

F4 Dofb(const PostDraw& d, float u, float v) {
  const float lu = u * d.vc[0][0], lv = v * d.vc[0][1];
  const float level = Between(Clamp01(Sample(d.tex[1], lu, lv).v[0]) * d.pc[0][0], 0.0f, 5.0f);
  const float below = std::floor(level);
  const int i = static_cast<int>(below);
  const float part = level - below;
  auto at = [&](int k) { return k == 0 ? Sample(d.tex[0], u, v) : Sample(d.tex[1 + k], lu, lv); };
  F4 out = at(i);
  if (part > 0.0f) {
    const F4 next = at(std::min(i + 1, 5));
    for (int k = 0; k < 4; ++k) out.v[k] += (next.v[k] - out.v[k]) * part;
  }
  return out;
}

template <KnownShader kProgram>
F4 Run(const PostDraw& d, float u, float v) {
  if constexpr (kProgram == KnownShader::kZconv) return Zconv(d, u, v);
  else if constexpr (kProgram == KnownShader::kSsao) return Ssao(d, u, v);
  else if constexpr (kProgram == KnownShader::kBlur) return Blur(d, u, v);
  else if constexpr (kProgram == KnownShader::kDofp) return Dofp(d, u, v, false);
  else if constexpr (kProgram == KnownShader::kDofpe) return Dofp(d, u, v, true);
  else if constexpr (kProgram == KnownShader::kDof1) return Dof1(d, u, v);
  else return Dofb(d, u, v);
}

// ---- Writing the target --------------------------------------------------------------------

float Factor(BlendFactor f, float src, float srcA, float dst, float dstA, float constant) {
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

float Combine(BlendOp op, float s, float d) {
  switch (op) {
    case BlendOp::kSubtract: return s - d;
    case BlendOp::kRevSubtract: return d - s;
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: return s + d;
  }
}

inline __attribute__((always_inline)) void WritePixel(const PostDraw& d, uint8_t* p, const F4& shaded) {
  float c[4];
  for (int k = 0; k < 4; ++k) c[k] = Clamp01(shaded.v[k] * d.colour[k]);
  const TargetBlendDesc& b = d.blend;
  if (d.replace) {
    for (int k = 0; k < 4; ++k)
      if (d.at[k] >= 0 && (b.writeMask & (1u << k))) p[d.at[k]] = static_cast<uint8_t>(c[k] * 255.0f + 0.5f);
    return;
  }
  float out[4] = {c[0], c[1], c[2], c[3]};
  if (!d.replace) {
    float dst[4];
    for (int k = 0; k < 4; ++k) dst[k] = d.at[k] >= 0 ? kByte.v[p[d.at[k]]] : 1.0f;
    for (int k = 0; k < 3; ++k) {
      const float fs = Factor(b.src, c[k], c[3], dst[k], dst[3], d.blendFactor[k]);
      const float fd = Factor(b.dest, c[k], c[3], dst[k], dst[3], d.blendFactor[k]);
      out[k] = Combine(b.op, c[k] * fs, dst[k] * fd);
    }
    const float fs = Factor(b.srcAlpha, c[3], c[3], dst[3], dst[3], d.blendFactor[3]);
    const float fd = Factor(b.destAlpha, c[3], c[3], dst[3], dst[3], d.blendFactor[3]);
    out[3] = Combine(b.opAlpha, c[3] * fs, dst[3] * fd);
  }
  uint8_t bytes[4];
  std::memcpy(bytes, p, 4);
  for (int k = 0; k < 4; ++k) {
    if (d.at[k] < 0 || !(b.writeMask & (1u << k))) continue;
    bytes[d.at[k]] = static_cast<uint8_t>(Clamp01(out[k]) * 255.0f + 0.5f);
  }
  std::memcpy(p, bytes, 4);
}

template <KnownShader kProgram>
void DrawRowsOf(const PostDraw& d, int y0, int y1) {
  const float du = d.x1 > d.x0 ? (d.u1 - d.u0) / (d.x1 - d.x0) : 0.0f;
  const float dv = d.y1 > d.y0 ? (d.v1 - d.v0) / (d.y1 - d.y0) : 0.0f;
  for (int y = y0; y < y1; ++y) {
    const float v = d.v0 + (static_cast<float>(y) + 0.5f - d.y0) * dv;
    uint8_t* row = d.target->bytes + static_cast<size_t>(y) * d.target->rowPitch;
    for (int x = d.px0; x < d.px1; ++x) {
      const float u = d.u0 + (static_cast<float>(x) + 0.5f - d.x0) * du;
      WritePixel(d, row + static_cast<size_t>(x) * 4, Run<kProgram>(d, u, v));
    }
  }
}

void DrawRows(const PostDraw& d, int y0, int y1) {
  switch (d.program) {
    case KnownShader::kZconv: return DrawRowsOf<KnownShader::kZconv>(d, y0, y1);
    case KnownShader::kSsao: return DrawRowsOf<KnownShader::kSsao>(d, y0, y1);
    case KnownShader::kBlur: return DrawRowsOf<KnownShader::kBlur>(d, y0, y1);
    case KnownShader::kDofp: return DrawRowsOf<KnownShader::kDofp>(d, y0, y1);
    case KnownShader::kDofpe: return DrawRowsOf<KnownShader::kDofpe>(d, y0, y1);
    case KnownShader::kDof1: return DrawRowsOf<KnownShader::kDof1>(d, y0, y1);
    case KnownShader::kDofb: return DrawRowsOf<KnownShader::kDofb>(d, y0, y1);
    default: return;
  }
}

struct Bands {
  const PostDraw* draw;
  int rows;  // a band's
};

bool TextureOf(const BoundState& bound, uint32_t slot, PostTexture* out) {
  const int ps = static_cast<int>(Stage::kPixel);
  if (const SamplerState* sampler = bound.samplers[ps][slot]) {
    const SamplerDesc& s = sampler->desc();
    out->linear = s.filter != Filter::kPoint;
    out->addressU = s.addressU;
    out->addressV = s.addressV;
  }
  const ShaderResourceView* view = bound.resources[ps][slot];
  if (!view || !view->resource() || view->resource()->kind() != Object::Kind::kTexture2D) return false;
  const auto* texture = static_cast<const Texture2D*>(view->resource());
  const uint32_t mip = view->desc().mostDetailedMip;
  if (mip >= texture->SubresourceCount()) return false;
  const Format format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
  switch (format) {
    case Format::kR8G8B8A8Unorm: out->at[0] = 0, out->at[1] = 1, out->at[2] = 2, out->at[3] = 3; break;
    case Format::kB8G8R8A8Unorm: out->at[0] = 2, out->at[1] = 1, out->at[2] = 0, out->at[3] = 3; break;
    case Format::kB8G8R8X8Unorm: out->at[0] = 2, out->at[1] = 1, out->at[2] = 0, out->at[3] = -1; break;
    case Format::kR24UnormX8Typeless:
    case Format::kR24G8Typeless:
    case Format::kD24UnormS8Uint: out->depth = true, out->depthFormat = Format::kD24UnormS8Uint; break;
    case Format::kR16Unorm:
    case Format::kR16Typeless:
    case Format::kD16Unorm: out->depth = true, out->depthFormat = Format::kD16Unorm, out->bytes = 2; break;
    default: return false;
  }
  const Subresource& level = texture->Level(mip);
  if (level.width == 0 || level.height == 0 || level.rowPitch < level.width * out->bytes) return false;
  out->level = &level;
  out->width = static_cast<int>(level.width);
  out->height = static_cast<int>(level.height);
  return true;
}

void ReadRegister(const Buffer* buffer, float out[16]) {
  if (!buffer || !buffer->bytes()) return;
  const uint32_t bytes = std::min<uint32_t>(buffer->desc().byteWidth, 64);
  std::memcpy(out, buffer->bytes(), bytes);
}

// The quad's corners: the draw's vertices (a strip of four or a list of six) at two x and two y
// each, with one texture coordinate to each edge. False for anything else.
bool QuadOf(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed, PostDraw* d) {
  if (!((bound.topology == Topology::kTriangleStrip && count == 4) ||
        (bound.topology == Topology::kTriangleList && count == 6)))
    return false;
  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  if (!vertices || !vertices->bytes() || stride < 24) return false;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  const uint32_t indexBytes = bound.indexFormat == Format::kR16Uint ? 2 : bound.indexFormat == Format::kR32Uint ? 4 : 0;
  if (indexed && (!indices || !indices->bytes() || indexBytes == 0)) return false;
  const Viewport& vp = bound.viewports[0];
  float x[6] = {}, y[6] = {}, u[6] = {}, v[6] = {};
  uint8_t colour[4] = {255, 255, 255, 255};
  for (uint32_t i = 0; i < count; ++i) {
    int64_t index = static_cast<int64_t>(startIndex) + i;
    if (indexed) {
      const uint64_t where = bound.indexOffset + static_cast<uint64_t>(index) * indexBytes;
      if (where + indexBytes > indices->desc().byteWidth) return false;
      uint32_t value = 0;
      std::memcpy(&value, indices->bytes() + where, indexBytes);
      index = value;
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t where = bound.offsets[0] + static_cast<uint64_t>(index) * stride;
    if (where + 24 > vertices->desc().byteWidth) return false;
    float words[6];
    std::memcpy(words, vertices->bytes() + where, 8);
    std::memcpy(words + 3, vertices->bytes() + where + 12, 12);
    if (i == 0) std::memcpy(colour, vertices->bytes() + where + 8, 4);
    u[i] = words[0];
    v[i] = words[1];
    x[i] = vp.x + (words[3] + 1.0f) * 0.5f * vp.width;
    y[i] = vp.y + (1.0f - words[4]) * 0.5f * vp.height;
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(u[i]) || !std::isfinite(v[i])) return false;
  }
  d->x0 = *std::min_element(x, x + count), d->x1 = *std::max_element(x, x + count);
  d->y0 = *std::min_element(y, y + count), d->y1 = *std::max_element(y, y + count);
  if (!(d->x1 - d->x0 > 0.0f) || !(d->y1 - d->y0 > 0.0f)) return false;
  constexpr float kNear = 1.0f / 512.0f;
  bool seen[4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const bool left = std::fabs(x[i] - d->x0) < kNear, right = std::fabs(x[i] - d->x1) < kNear;
    const bool top = std::fabs(y[i] - d->y0) < kNear, bottom = std::fabs(y[i] - d->y1) < kNear;
    if (!(left || right) || !(top || bottom)) return false;
    float& eu = left ? d->u0 : d->u1;
    float& ev = top ? d->v0 : d->v1;
    bool& su = seen[left ? 0 : 1];
    bool& sv = seen[top ? 2 : 3];
    if ((su && eu != u[i]) || (sv && ev != v[i])) return false;  // not one coordinate to an edge
    eu = u[i], ev = v[i], su = sv = true;
  }
  if (!(seen[0] && seen[1] && seen[2] && seen[3])) return false;
  for (int k = 0; k < 4; ++k) d->colour[k] = static_cast<float>(colour[k]) / 255.0f;
  return true;
}

}  // namespace
}  // namespace post

bool DrawPostProgram(const BoundState& bound, RasterPool* pool, KnownShader program, uint32_t count,
                     uint32_t startIndex, int32_t baseVertex, bool indexed) {
  using namespace post;
  PostDraw d;
  d.program = program;
  Format format = Format::kUnknown;
  d.target = DrawTargetLevel(bound, &format);
  if (!d.target || !DrawnTargetFormat(format) || d.target->rowPitch < d.target->width * 4) return false;
  if (!QuadOf(bound, count, startIndex, baseVertex, indexed, &d)) return false;
  int clip[4];
  if (!DrawClipRect(bound, static_cast<int>(d.target->width), static_cast<int>(d.target->height), clip)) return false;
  // The pixels whose centres lie inside the quad: left and top edges in, right and bottom out.
  auto first = [](float edge) { return static_cast<int>(std::max(-1e9f, std::min(1e9f, std::ceil(edge - 0.5f)))); };
  d.px0 = std::max(clip[0], first(d.x0));
  d.px1 = std::min(clip[2], first(d.x1));
  d.py0 = std::max(clip[1], first(d.y0));
  d.py1 = std::min(clip[3], first(d.y1));
  if (d.px1 <= d.px0 || d.py1 <= d.py0) return false;
  if (format == Format::kR8G8B8A8Unorm) d.at[0] = 0, d.at[1] = 1, d.at[2] = 2, d.at[3] = 3;
  else d.at[0] = 2, d.at[1] = 1, d.at[2] = 0, d.at[3] = format == Format::kB8G8R8X8Unorm ? -1 : 3;
  if (bound.blend) d.blend = bound.blend->desc().target[0];
  const TargetBlendDesc& b = d.blend;
  d.replace = !b.enable || (b.src == BlendFactor::kOne && b.dest == BlendFactor::kZero && b.op == BlendOp::kAdd &&
                            b.srcAlpha == BlendFactor::kOne && b.destAlpha == BlendFactor::kZero &&
                            b.opAlpha == BlendOp::kAdd);
  std::memcpy(d.blendFactor, bound.blendFactor, sizeof d.blendFactor);
  for (uint32_t k = 0; k < 7; ++k) TextureOf(bound, k, &d.tex[k]);
  const int vs = static_cast<int>(Stage::kVertex), ps = static_cast<int>(Stage::kPixel);
  for (int r = 0; r < 2; ++r) ReadRegister(bound.constantBuffers[vs][r], d.vc[r]);
  for (int r = 0; r < 4; ++r) ReadRegister(bound.constantBuffers[ps][r], d.pc[r]);
  // A program that reads the target it writes would see its own rows change under it.
  for (const PostTexture& t : d.tex)
    if (t.level == d.target) return false;

  const int threads = pool ? pool->threads() : 1;
  // The occlusion reads each texel's distance many times: worked out once, a band of rows a thread.
  thread_local std::vector<float> inverse;
  if (program == KnownShader::kSsao && d.tex[0].level && d.pc[0][0] != 0.0f) {
    inverse.resize(static_cast<size_t>(d.tex[0].width) * static_cast<size_t>(d.tex[0].height));
    struct Rows {
      const PostDraw* draw;
      float* out;
      int rows;
    } job{&d, inverse.data(), (d.tex[0].height + threads * 4 - 1) / (threads * 4)};
    auto run = [](void* data, int band) {
      const Rows& r = *static_cast<const Rows*>(data);
      const int from = band * r.rows;
      InverseRows(*r.draw, r.out, from, std::min(from + r.rows, r.draw->tex[0].height));
    };
    const int bands = (d.tex[0].height + job.rows - 1) / job.rows;
    if (pool && bands > 1) pool->Run(bands, run, &job);
    else InverseRows(d, inverse.data(), 0, d.tex[0].height);
    d.inverse = inverse.data();
  }
  const int rows = d.py1 - d.py0;
  const int bands = std::max(1, std::min(rows, threads * 4));
  Bands job{&d, (rows + bands - 1) / bands};
  auto run = [](void* data, int band) {
    const Bands& b = *static_cast<const Bands*>(data);
    const int from = b.draw->py0 + band * b.rows;
    DrawRows(*b.draw, from, std::min(from + b.rows, b.draw->py1));
  };
  if (pool && bands > 1) pool->Run(bands, run, &job);
  else run(&job, 0);
  ContentWritten(*d.target);
  return true;
}

}  // namespace hal::gpu::detail
