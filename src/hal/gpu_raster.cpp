// The reference device's software rasteriser for the fixed 2D programs: screen-space
// triangles with vertex colour, an optional texture (point or linear, any address mode),
// the blend state of target 0, the viewport and, when the rasterizer asks for it, the scissor.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hal/gpu.h"
#include "hal/gpu_internal.h"

namespace hal::gpu::detail {
namespace {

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

struct TextureView {
  const Subresource* level = nullptr;
  Layout layout{};
  SamplerDesc sampler;
  bool usable = false;
};

int Address(AddressMode mode, int i, int size, bool* border) {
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
    case AddressMode::kMirrorOnce: {
      const int m = i < 0 ? -i - 1 : i;
      return std::min(m, size - 1);
    }
    case AddressMode::kBorder:
      if (i < 0 || i >= size) *border = true;
      return std::clamp(i, 0, size - 1);
    default:
      return std::clamp(i, 0, size - 1);
  }
}

Color Texel(const TextureView& t, int x, int y) {
  bool border = false;
  const int w = static_cast<int>(t.level->width), h = static_cast<int>(t.level->height);
  x = Address(t.sampler.addressU, x, w, &border);
  y = Address(t.sampler.addressV, y, h, &border);
  if (border) return {t.sampler.borderColor[0], t.sampler.borderColor[1], t.sampler.borderColor[2],
                      t.sampler.borderColor[3]};
  const uint8_t* p = t.level->bytes + static_cast<size_t>(y) * t.level->rowPitch + static_cast<size_t>(x) * t.layout.bytes;
  const Layout& l = t.layout;
  constexpr float k = 1.0f / 255.0f;
  return {p[l.r] * k, l.g >= 0 ? p[l.g] * k : 0.0f, l.b >= 0 ? p[l.b] * k : 0.0f, l.a >= 0 ? p[l.a] * k : 1.0f};
}

Color Sample(const TextureView& t, float u, float v) {
  if (!t.usable) return {1, 1, 1, 1};
  const float fu = u * static_cast<float>(t.level->width);
  const float fv = v * static_cast<float>(t.level->height);
  if (t.sampler.filter == Filter::kPoint)
    return Texel(t, static_cast<int>(std::floor(fu)), static_cast<int>(std::floor(fv)));
  const float su = fu - 0.5f, sv = fv - 0.5f;
  const float x0 = std::floor(su), y0 = std::floor(sv);
  const float ax = su - x0, ay = sv - y0;
  const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
  const Color c00 = Texel(t, ix, iy), c10 = Texel(t, ix + 1, iy), c01 = Texel(t, ix, iy + 1),
              c11 = Texel(t, ix + 1, iy + 1);
  auto mix = [&](float a, float b, float c, float d) {
    return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
  };
  return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
          mix(c00.a, c10.a, c01.a, c11.a)};
}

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

uint8_t ToByte(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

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
};

void WritePixel(const Setup& s, uint8_t* p, Color c) {
  const Layout& l = s.targetLayout;
  const TargetBlendDesc& b = s.blend;
  constexpr float k = 1.0f / 255.0f;
  const Color d{p[l.r] * k, l.g >= 0 ? p[l.g] * k : 0.0f, l.b >= 0 ? p[l.b] * k : 0.0f, l.a >= 0 ? p[l.a] * k : 1.0f};
  Color out = c;
  if (b.enable) {
    auto channel = [&](float sc, float dc, int i) {
      const float fs = Factor(b.src, sc, c.a, dc, d.a, s.blendFactor[i]);
      const float fd = Factor(b.dest, sc, c.a, dc, d.a, s.blendFactor[i]);
      return Combine(b.op, sc * fs, dc * fd);
    };
    out.r = channel(c.r, d.r, 0);
    out.g = channel(c.g, d.g, 1);
    out.b = channel(c.b, d.b, 2);
    const float fs = Factor(b.srcAlpha, c.a, c.a, d.a, d.a, s.blendFactor[3]);
    const float fd = Factor(b.destAlpha, c.a, c.a, d.a, d.a, s.blendFactor[3]);
    out.a = Combine(b.opAlpha, c.a * fs, d.a * fd);
  }
  if (b.writeMask & kWriteRed) p[l.r] = ToByte(out.r);
  if ((b.writeMask & kWriteGreen) && l.g >= 0) p[l.g] = ToByte(out.g);
  if ((b.writeMask & kWriteBlue) && l.b >= 0) p[l.b] = ToByte(out.b);
  if ((b.writeMask & kWriteAlpha) && l.a >= 0) p[l.a] = ToByte(out.a);
}

Color Shade(const Setup& s, Color c, float u, float v, bool* discard) {
  if (s.program == FixedProgram::kTexture2D) {
    const Color t = Sample(s.texture, u, v);
    c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
  }
  c = {std::clamp(c.r * s.scale[0] + s.offset[0], 0.0f, 1.0f), std::clamp(c.g * s.scale[1] + s.offset[1], 0.0f, 1.0f),
       std::clamp(c.b * s.scale[2] + s.offset[2], 0.0f, 1.0f), std::clamp(c.a * s.scale[3] + s.offset[3], 0.0f, 1.0f)};
  *discard = s.threshold > 0.0f && c.a < s.threshold;
  if (s.multiply != 0.0f) {
    // Transparent parts multiply by white.
    c.r = c.r * c.a + (1.0f - c.a);
    c.g = c.g * c.a + (1.0f - c.a);
    c.b = c.b * c.a + (1.0f - c.a);
  }
  if (s.opaque != 0.0f) c.a = 1.0f;
  return c;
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
  if (Is(b, BlendFactor::kSrcAlpha, BlendFactor::kInvSrcAlpha) && alphaKept) return SpanBlend::kAlpha;
  return SpanBlend::kNone;
}

// Texel index of an exact one-to-one sample, or false.
bool ExactTexel(const TextureView& t, float coord, uint32_t size, int* out) {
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
  for (int i = 0; i < n; ++i) dst[i] = (src[i] & 0x00FFFFFFu) | (dst[i] & 0xFF000000u);
}

// Source over destination by the source alpha, rounded; the destination keeps its alpha.
void BlendKeepAlpha(const uint32_t* __restrict src, uint32_t* __restrict dst, int n) {
  for (int i = 0; i < n; ++i) {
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

void Triangle(const Setup& s, Vertex a, Vertex b, Vertex c) {
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0.0f) return;
  const bool clockwise = area > 0.0f;  // on the screen, y down
  const bool front = s.frontCcw ? !clockwise : clockwise;
  if ((s.cull == CullMode::kBack && !front) || (s.cull == CullMode::kFront && front)) return;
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
  auto at = [&](int i, float px, float py) { return attr[i][0] + g[i][0] * (px - a.x) + g[i][1] * (py - a.y); };

  const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const int y0 = std::max(s.clip[1], static_cast<int>(std::floor(minY - 0.5f)));
  const int y1 = std::min(s.clip[3], static_cast<int>(std::ceil(maxY + 0.5f)));
  if (y1 <= y0) return;
  EdgeWalk edges[3];
  for (int e = 0; e < 3; ++e) {
    const Vertex& p = v[e];
    const Vertex& q = v[(e + 1) % 3];
    edges[e].Start(std::llround(p.x * 256.0f), std::llround(p.y * 256.0f), std::llround(q.x * 256.0f),
                   std::llround(q.y * 256.0f), y0);
  }
  SpanBlend fast = FastKind(s, v);
  const uint32_t tw = fast != SpanBlend::kNone ? s.texture.level->width : 0;
  const uint32_t th = fast != SpanBlend::kNone ? s.texture.level->height : 0;
  // One texel per pixel along x, nothing along y within a row.
  if (fast != SpanBlend::kNone &&
      (std::fabs(g[0][0] * static_cast<float>(tw) - 1.0f) > 1e-4f || g[0][1] != 0.0f || g[1][0] != 0.0f))
    fast = SpanBlend::kNone;
  const Layout& l = s.targetLayout;
  for (int y = y0; y < y1; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    int64_t lo = s.clip[0], hi = s.clip[2];
    bool inside = true;
    for (EdgeWalk& e : edges) {
      inside = e.Bound(y, &lo, &hi) && inside;
      e.Next();
    }
    if (!inside || hi <= lo) continue;
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
    uint8_t* row = s.target->bytes + static_cast<size_t>(y) * s.target->rowPitch;
    if (fast != SpanBlend::kNone) {
      int tx, ty;
      const float xc = static_cast<float>(x0) + 0.5f;
      if (ExactTexel(s.texture, at(0, xc, yc), tw, &tx) && ExactTexel(s.texture, at(1, xc, yc), th, &ty) &&
          tx >= 0 && ty >= 0 && static_cast<uint32_t>(ty) < th && static_cast<uint32_t>(tx + (x1 - x0)) <= tw) {
        FastSpan(s, fast, row, x0, x1, tx, ty);
        continue;
      }
    }
    for (int x = x0; x < x1; ++x) {
      const float xc = static_cast<float>(x) + 0.5f;
      bool discard = false;
      const Color color = Shade(s, {at(2, xc, yc), at(3, xc, yc), at(4, xc, yc), at(5, xc, yc)}, at(0, xc, yc),
                                at(1, xc, yc), &discard);
      if (!discard) WritePixel(s, row + static_cast<size_t>(x) * l.bytes, color);
    }
  }
}

void ReadFloats(const Buffer* buffer, float* out, uint32_t count) {
  if (buffer && buffer->bytes() && buffer->desc().byteWidth >= count * 4) std::memcpy(out, buffer->bytes(), count * 4);
}

// Positions snap to 1/256 pixel, as a GPU's fixed-point rasteriser does.
float Snap(float f) { return std::round(f * 256.0f) / 256.0f; }

}  // namespace

void Rasterise(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed) {
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return;
  RenderTargetView* view = bound.targets[0];
  if (!view || bound.viewportCount == 0) return;
  Setup s;
  s.program = bound.fixedProgram;
  Texture2D* targetTexture = view->texture();
  if (view->desc().mipSlice >= targetTexture->SubresourceCount()) return;
  s.target = &targetTexture->Level(view->desc().mipSlice);
  const Format targetFormat = view->desc().format == Format::kUnknown ? targetTexture->desc().format : view->desc().format;
  if (!LayoutOf(targetFormat, &s.targetLayout) || s.targetLayout.bytes != 4) return;
  if (bound.blend) s.blend = bound.blend->desc().target[0];
  for (int i = 0; i < 4; ++i) s.blendFactor[i] = bound.blendFactor[i];
  if (bound.rasterizer) {
    s.cull = bound.rasterizer->desc().cull;
    s.frontCcw = bound.rasterizer->desc().frontCounterClockwise;
  }
  float vertexWords[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  ReadFloats(bound.constantBuffers[static_cast<int>(Stage::kVertex)][0], vertexWords, 8);
  for (int i = 0; i < 4; ++i) s.scale[i] = vertexWords[i], s.offset[i] = vertexWords[4 + i];
  float pixelWords[3] = {0, 0, 0};
  ReadFloats(bound.constantBuffers[static_cast<int>(Stage::kPixel)][0], pixelWords, 3);
  s.threshold = pixelWords[0];
  s.multiply = pixelWords[1];
  s.opaque = pixelWords[2];
  if (s.program == FixedProgram::kTexture2D) {
    const ShaderResourceView* resource = bound.resources[static_cast<int>(Stage::kPixel)][0];
    if (resource && resource->resource() && resource->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(resource->resource());
      const uint32_t mip = resource->desc().mostDetailedMip;
      const Format format =
          resource->desc().format == Format::kUnknown ? texture->desc().format : resource->desc().format;
      if (mip < texture->SubresourceCount() && LayoutOf(format, &s.texture.layout)) {
        s.texture.level = &texture->Level(mip);
        s.texture.usable = s.texture.level->width > 0 && s.texture.level->height > 0;
      }
    }
    if (const SamplerState* sampler = bound.samplers[static_cast<int>(Stage::kPixel)][0])
      s.texture.sampler = sampler->desc();
    if (s.texture.sampler.filter == Filter::kAnisotropic) s.texture.sampler.filter = Filter::kLinear;
  }

  const Viewport& vp = bound.viewports[0];
  int clip[4] = {static_cast<int>(std::ceil(vp.x - 0.5f)), static_cast<int>(std::ceil(vp.y - 0.5f)),
                 static_cast<int>(std::ceil(vp.x + vp.width - 0.5f)),
                 static_cast<int>(std::ceil(vp.y + vp.height - 0.5f))};
  clip[0] = std::max(clip[0], 0);
  clip[1] = std::max(clip[1], 0);
  clip[2] = std::min(clip[2], static_cast<int>(s.target->width));
  clip[3] = std::min(clip[3], static_cast<int>(s.target->height));
  if (bound.rasterizer && bound.rasterizer->desc().scissor && bound.scissorCount > 0) {
    const Rect& r = bound.scissors[0];
    clip[0] = std::max(clip[0], r.left);
    clip[1] = std::max(clip[1], r.top);
    clip[2] = std::min(clip[2], r.right);
    clip[3] = std::min(clip[3], r.bottom);
  }
  std::memcpy(s.clip, clip, sizeof clip);
  if (s.clip[2] <= s.clip[0] || s.clip[3] <= s.clip[1]) return;

  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  const uint32_t need = s.program == FixedProgram::kTexture2D ? 24 : 16;
  if (!vertices || !vertices->bytes() || stride < need) return;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (indexed && (!indices || !indices->bytes() || bound.indexFormat != Format::kR32Uint)) return;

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

  Vertex v[3];
  if (bound.topology == Topology::kTriangleList) {
    for (uint32_t i = 0; i + 3 <= count; i += 3)
      if (fetch(i, &v[0]) && fetch(i + 1, &v[1]) && fetch(i + 2, &v[2])) Triangle(s, v[0], v[1], v[2]);
  } else {
    for (uint32_t i = 0; i + 3 <= count; ++i) {
      if (!fetch(i, &v[0]) || !fetch(i + 1, &v[1]) || !fetch(i + 2, &v[2])) continue;
      // Every second triangle of a strip is turned back to the strip's winding.
      if (i & 1) Triangle(s, v[1], v[0], v[2]);
      else Triangle(s, v[0], v[1], v[2]);
    }
  }
}

}  // namespace hal::gpu::detail
