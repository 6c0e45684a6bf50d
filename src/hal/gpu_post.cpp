// The reference device's post-process programs of the field frame. The pixel program bound
// with a post vertex program names the program (PostProgram); the OpenGL twins
// (gpu_gl_programs.cpp) take the same steps in the same order.
//
// The occlusion's and the depth of field's (linear depth, occlusion and its blur, the focus map,
// pyramid and mix) each draw one upright quad of the textured 2D vertices: the covered pixels are
// those whose centres fall inside it, their texture coordinates are the quad's, interpolated
// linearly, and every pixel is worked out from the textures and constants the pass binds alone,
// so bands of rows run on the raster pool's threads. The result times the vertex colour is
// blended over the target with the blend state.
//
// The glare's, the anti-aliasing's and the gradation's are drawn over the fixed 2D vertices a
// row at a time, any triangles: each pixel runs the program on its interpolated texture
// coordinate and vertex colour, then blends into the first target by the bound blend state.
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
  PostProgram program = PostProgram::kNone;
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

// The volume light: the share of eight points along the eye's ray to the depth at slot 0 (none
// where the depth is the sky's) that
// the sun reaches (the shadow map at slot 1, its second half: pixel 1's matrix takes a view point
// there), times the intensity (pixel 2 w), the longer the ray the more (pixel 2 z its scale,
// pixel 3 y the far distance the ray stops at). Pixel 0 turns the pixel's place (pixel 2 xy
// make it -1..1) and depth into a view point. The points start a sixteenth further each pixel
// of a 4 x 4 tile: the blur after it smooths them.
F4 Vlmt(const PostDraw& d, float u, float v, int x, int y) {
  const float* c2 = d.pc[2];
  // At half size a pixel's centre falls between two depth texels: an eighth of a texel back picks
  // the first of them on both devices, whatever the rounding of the coordinate.
  const float depth = DepthTexel(d.tex[0], FloorInt(u * static_cast<float>(d.tex[0].width) - 0.125f),
                                 FloorInt(v * static_cast<float>(d.tex[0].height) - 0.125f));
  const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
  auto times = [](const float in[4], const float* m, float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = in[0] * m[k] + in[1] * m[4 + k] + in[2] * m[8 + k] + in[3] * m[12 + k];
  };
  const F4 none = {{0, 0, 0, 1}};
  // The sky: the ray meets nothing, and the light is the sky's own.
  if (!(depth < 1.0f)) return none;
  // The ray through the pixel's place on the near plane, out to the depth's distance (worked
  // out from near and far, as the linear depth is: the inverse at a depth near 1 is too
  // sensitive for the devices to agree).
  const float at[4] = {px * c2[0] - 1.0f, 1.0f - py * c2[1], 0.0f, 1.0f};
  float p[4];
  times(at, d.pc[0], p);
  if (!(std::fabs(p[3]) > 1e-20f)) return none;
  const float n = d.pc[3][0], far = d.pc[3][1];
  const float ray[3] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
  if (!(ray[2] > 0.0f) || !(far > n && n > 0.0f)) return none;
  const float z = n * far / (far - depth * (far - n));
  const float k = z / ray[2];
  const float point[3] = {ray[0] * k, ray[1] * k, z};
  const float len = std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
  if (!(len > 0.0f && len < 1e30f)) return none;
  const float reach = far > 0.0f ? std::min(len, far) : len;
  const PostTexture& map = d.tex[1];
  const float offset = static_cast<float>((x & 3) + 4 * (y & 3)) * 0.0625f;
  float lit = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const float t = (static_cast<float>(i) + offset) * 0.125f * reach / len;
    const float q[4] = {point[0] * t, point[1] * t, point[2] * t, 1.0f};
    float s[4];
    times(q, d.pc[1], s);
    const float w = s[3] != 0.0f ? s[3] : 1.0f;
    const float sx = s[0] / w, sy = s[1] / w, sz = s[2] / w;
    if (std::fabs(sx) <= 1.0f && std::fabs(sy) <= 1.0f && sz >= 0.0f && sz <= 1.0f) {
      // Lit when the point lies at or before the map's depth there (held inside its second half).
      const int tx = FloorInt((sx * 0.25f + 0.75f) * static_cast<float>(map.width));
      const int ty = FloorInt((0.5f - sy * 0.5f) * static_cast<float>(map.height));
      lit += sz <= DepthTexel(map, std::clamp(tx, map.width / 2, map.width - 1), ty) ? 1.0f : 0.0f;
    } else {
      lit += 1.0f;
    }
  }
  const float amount = c2[3] * lit * 0.125f * (1.0f - std::exp(-reach * c2[2] * 0.01f));
  return {{amount, amount, amount, 1.0f}};
}

template <PostProgram kProgram>
F4 Run(const PostDraw& d, float u, float v) {
  if constexpr (kProgram == PostProgram::kZconv) return Zconv(d, u, v);
  else if constexpr (kProgram == PostProgram::kSsao) return Ssao(d, u, v);
  else if constexpr (kProgram == PostProgram::kBlur) return Blur(d, u, v);
  else if constexpr (kProgram == PostProgram::kDofp) return Dofp(d, u, v, false);
  else if constexpr (kProgram == PostProgram::kDofpe) return Dofp(d, u, v, true);
  else if constexpr (kProgram == PostProgram::kDof1) return Dof1(d, u, v);
  else return Dofb(d, u, v);
}

// ---- Writing the target --------------------------------------------------------------------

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
      const float fs = BlendFactorValue(b.src, c[k], c[3], dst[k], dst[3], d.blendFactor[k]);
      const float fd = BlendFactorValue(b.dest, c[k], c[3], dst[k], dst[3], d.blendFactor[k]);
      out[k] = BlendCombine(b.op, c[k] * fs, dst[k] * fd);
    }
    const float fs = BlendFactorValue(b.srcAlpha, c[3], c[3], dst[3], dst[3], d.blendFactor[3]);
    const float fd = BlendFactorValue(b.destAlpha, c[3], c[3], dst[3], dst[3], d.blendFactor[3]);
    out[3] = BlendCombine(b.opAlpha, c[3] * fs, dst[3] * fd);
  }
  uint8_t bytes[4];
  std::memcpy(bytes, p, 4);
  for (int k = 0; k < 4; ++k) {
    if (d.at[k] < 0 || !(b.writeMask & (1u << k))) continue;
    bytes[d.at[k]] = static_cast<uint8_t>(Clamp01(out[k]) * 255.0f + 0.5f);
  }
  std::memcpy(p, bytes, 4);
}

template <PostProgram kProgram>
void DrawRowsOf(const PostDraw& d, int y0, int y1) {
  const float du = d.x1 > d.x0 ? (d.u1 - d.u0) / (d.x1 - d.x0) : 0.0f;
  const float dv = d.y1 > d.y0 ? (d.v1 - d.v0) / (d.y1 - d.y0) : 0.0f;
  for (int y = y0; y < y1; ++y) {
    const float v = d.v0 + (static_cast<float>(y) + 0.5f - d.y0) * dv;
    uint8_t* row = d.target->bytes + static_cast<size_t>(y) * d.target->rowPitch;
    for (int x = d.px0; x < d.px1; ++x) {
      const float u = d.u0 + (static_cast<float>(x) + 0.5f - d.x0) * du;
      if constexpr (kProgram == PostProgram::kVlmt) WritePixel(d, row + static_cast<size_t>(x) * 4, Vlmt(d, u, v, x, y));
      else WritePixel(d, row + static_cast<size_t>(x) * 4, Run<kProgram>(d, u, v));
    }
  }
}

void DrawRows(const PostDraw& d, int y0, int y1) {
  switch (d.program) {
    case PostProgram::kZconv: return DrawRowsOf<PostProgram::kZconv>(d, y0, y1);
    case PostProgram::kSsao: return DrawRowsOf<PostProgram::kSsao>(d, y0, y1);
    case PostProgram::kBlur: return DrawRowsOf<PostProgram::kBlur>(d, y0, y1);
    case PostProgram::kDofp: return DrawRowsOf<PostProgram::kDofp>(d, y0, y1);
    case PostProgram::kDofpe: return DrawRowsOf<PostProgram::kDofpe>(d, y0, y1);
    case PostProgram::kDof1: return DrawRowsOf<PostProgram::kDof1>(d, y0, y1);
    case PostProgram::kDofb: return DrawRowsOf<PostProgram::kDofb>(d, y0, y1);
    case PostProgram::kVlmt: return DrawRowsOf<PostProgram::kVlmt>(d, y0, y1);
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

bool DrawQuad(const BoundState& bound, RasterPool* pool, PostProgram program, uint32_t count,
              uint32_t startIndex, int32_t baseVertex, bool indexed) {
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
  if (program == PostProgram::kSsao && d.tex[0].level && d.pc[0][0] != 0.0f) {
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
  return true;
}

}  // namespace
}  // namespace post


// Named apart too, beside the quad programs' helpers.
namespace spans {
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
  bool strip = false;  // the copy's strip: slot 1 where vertex register 0 places it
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
  if (p.strip) {
    const float* const at = p.vertexWords[0];
    const Rgba s = Sample(p.sources[1], u * at[0] + at[2], v * at[1] + at[3]);
    return {s.r, s.g, s.b, 1.0f};
  }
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
      // The pass sets its three registers at once, all in slot 0.
      const float* const k1 = k0 + 4;
      const float* const k2 = k0 + 8;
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
  if (p.strip) {
    const float* const at = p.vertexWords[0];
    for (int i = 0; i < n; ++i) w.tu[static_cast<size_t>(i)] = w.u[static_cast<size_t>(i)] * at[0] + at[2];
    w.sampler.Span(p.sources[1], v * at[1] + at[3], w.tu.data(), n, out);
    for (int i = 0; i < n; ++i) out[i].a = 1.0f;
    return true;
  }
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
      out[3] = BlendCombine(b.opAlpha, src[3] * BlendFactorValue(b.srcAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]),
                         dst[3] * BlendFactorValue(b.destAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]));
  } else if (p.write == PostWrite::kGeneral) {
    const float dst[4] = {at[l.r] * k, l.g >= 0 ? at[l.g] * k : 0.0f, l.b >= 0 ? at[l.b] * k : 0.0f,
                          l.a >= 0 ? at[l.a] * k : 1.0f};
    for (int i = 0; i < 3; ++i)
      out[i] = BlendCombine(b.op, src[i] * BlendFactorValue(b.src, src[i], src[3], dst[i], dst[3], p.blendFactor[i]),
                         dst[i] * BlendFactorValue(b.dest, src[i], src[3], dst[i], dst[3], p.blendFactor[i]));
    out[3] = BlendCombine(b.opAlpha, src[3] * BlendFactorValue(b.srcAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]),
                       dst[3] * BlendFactorValue(b.destAlpha, src[3], src[3], dst[3], dst[3], p.blendFactor[3]));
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

bool DrawSpans(const BoundState& bound, RasterPool* pool, PostProgram program, uint32_t count, uint32_t startIndex,
               int32_t baseVertex, bool indexed, bool strip = false) {
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return false;
  Post p;
  p.program = program;
  p.strip = strip;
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
  if (strip) {
    // Added onto what the copy wrote; the copy's alpha stays.
    p.write = PostWrite::kAdd;
    if (at[3] >= 0) p.storeMask &= ~(0xFFu << (8 * at[3]));
  }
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
    if (k != 0 || program == PostProgram::kGrad || strip) continue;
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

}  // namespace
}  // namespace spans

bool DrawPost(const BoundState& bound, RasterPool* pool, PostProgram program, uint32_t count, uint32_t startIndex,
              int32_t baseVertex, bool indexed) {
  if (PostProgramQuad(program)) return post::DrawQuad(bound, pool, program, count, startIndex, baseVertex, indexed);
  return spans::DrawSpans(bound, pool, program, count, startIndex, baseVertex, indexed);
}

bool CopyStripGiven(const BoundState& bound) {
  const int vs = static_cast<int>(Stage::kVertex), ps = static_cast<int>(Stage::kPixel);
  const Buffer* place = bound.constantBuffers[vs][0];
  const ShaderResourceView* view = bound.resources[ps][1];
  return place && place->bytes() && place->desc().byteWidth >= 16 && view && view->resource() &&
         view->resource()->kind() == Object::Kind::kTexture2D;
}

bool DrawCopyStrip(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
                   bool indexed) {
  return spans::DrawSpans(bound, pool, PostProgram::kNone, count, startIndex, baseVertex, indexed, true);
}

}  // namespace hal::gpu::detail
