// Helpers shared by the pieces of the reference graphics device.
#pragma once
#include <algorithm>
#include <cstdarg>
#include <memory>
#include <string>
#include <type_traits>

#include "hal/gpu.h"

namespace hal::gpu::detail {

// A blend factor's value for one channel (src and dst that channel, srcA and dstA the alphas,
// constant the blend factor's channel), and a blend operation on the weighted pair: the reference
// device's blending, shared by its raster and post-process paths.
inline float BlendFactorValue(BlendFactor f, float src, float srcA, float dst, float dstA, float constant) {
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

inline float BlendCombine(BlendOp op, float s, float d) {
  switch (op) {
    case BlendOp::kSubtract: return s - d;
    case BlendOp::kRevSubtract: return d - s;
    case BlendOp::kMin: return std::min(s, d);
    case BlendOp::kMax: return std::max(s, d);
    default: return s + d;
  }
}


std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "#12", or "null" for no object.
std::string Name(const Object* object);

// Formats that views and copies may share with each other.
bool SameFamily(Format a, Format b);

// Subresources of a texture description (levels x slices) and the level count it resolves to.
uint32_t LevelCount(const Texture2DDesc& desc);

// A depth in [0, 1] as the 24-bit unsigned normalised value: worked in double, since in float
// 1 * 16777215 + 0.5 rounds up to 2^24 and would spill into the stencil byte.
inline uint32_t UnormDepth24(float d) { return static_cast<uint32_t>(static_cast<double>(d) * 16777215.0 + 0.5); }

// A stored depth as a float in [0, 1] (D32 float, D24 unorm or D16 unorm).
float ReadStoredDepth(const uint8_t* p, Format format);
// The depth a write would store, read back, so a depth test compares like with like.
float QuantiseDepth(float d, Format format);
// The depth test of a comparison function.
bool DepthPasses(Comparison func, float value, float stored);

// What a subresource's bytes are known to hold (SubresourceContent). Every write to the bytes
// calls one of the first three after it wrote: ContentWritten when nothing is known of the new
// bytes, ContentFilled after every pixel took the same bytes, ContentCopied after every pixel
// took the bytes of mask from the same pixel of source.
void ContentWritten(const Subresource& s);
void ContentFilled(const Subresource& s, const uint8_t* pixel, uint32_t size);
void ContentCopied(const Subresource& dest, const Subresource& source, uint32_t mask);
// After a write of only bytes 0..depthBytes - 1 of every pixel of pixelBytes (the 3D path into a
// depth level): what was known of the other bytes stays known.
void ContentDepthWritten(const Subresource& s, uint32_t depthBytes, uint32_t pixelBytes);
// Whether every pixel is known to hold pixel (no look at the bytes).
bool ContentKnownSolid(const Subresource& s, const uint8_t* pixel, uint32_t size);
// The bytes every texel of texelBytes holds, or null when they differ; looks at the bytes once
// per version.
const uint8_t* ContentSolid(const Subresource& s, uint32_t texelBytes);
// The pixel every pixel is known to hold, or null; no look at the bytes.
const uint8_t* ContentSolidKnown(const Subresource& s);
// Whether the bytes in CPU memory are known to be what the device holds (the OpenGL device
// draws, clears and copies in its own memory): every write leaves that unknown, until
// ContentBytesMatch, called after a write that left both sides the same bytes (creation, an
// upload of the whole level or into a level known to match, a read-back of the whole level).
bool ContentBytesCurrent(const Subresource& s);
void ContentBytesMatch(const Subresource& s);
// Whether the bytes of mask of every pixel of one are those of the same pixel of the other
// (either way round), so that copying between them at the same place changes nothing.
bool ContentHolds(const Subresource& dest, const Subresource& source, uint32_t mask);

// Appends to the device's log when there is a device.
void Log(Device* device, std::string line);
// The same, with the line made only when the device keeps a log: most runs keep none, and
// formatting every call's line would cost the drawing thread for nothing.
template <typename MakeLine, typename = std::enable_if_t<std::is_invocable_r_v<std::string, MakeLine>>>
void Log(Device* device, MakeLine&& makeLine) {
  if (device && device->options().logLimit != 0) Log(device, std::string(makeLine()));
}

// The target formats the reference device draws into (four bytes a pixel: RGBA, BGRA, BGRX);
// both devices leave targets of other formats as they are.
inline bool DrawnTargetFormat(Format format) {
  return format == Format::kR8G8B8A8Unorm || format == Format::kB8G8R8A8Unorm || format == Format::kB8G8R8X8Unorm;
}

// The pixels a draw may touch: the first viewport's pixel centres within the target, cut by the
// first scissor when the rasterizer state enables it; false when nothing is left.
bool DrawClipRect(const BoundState& bound, int width, int height, int clip[4]);
// The level a draw writes through the first bound target and the format it writes in (the
// view's, else its texture's); null without a target or a viewport, or where the view's level
// is past its texture's.
Subresource* DrawTargetLevel(const BoundState& bound, Format* format);

// The software rasteriser of the fixed 2D programs; vertex i of the draw is index
// startIndex + i (through the bound index buffer when indexed) plus baseVertex. Large triangles
// are drawn in bands of rows on the pool's threads.
// A program drawn as a fixed one with constants of its own: the program's vertex format and
// texture, the given colour scale and offset and pixel switches in place of the bound buffers'.
struct FixedDraw {
  FixedProgram program = FixedProgram::kTexture2D;
  float scale[4] = {1, 1, 1, 1};
  float offset[4] = {0, 0, 0, 0};
  float threshold = 0.0f, multiply = 0.0f, opaque = 0.0f;
};
void Rasterise(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
               bool indexed, const FixedDraw* as = nullptr);
// Draws of the fixed textured program that the reference device holds back to draw together:
// one-to-one texel copies and blends, upright linear scaled quads and triangles of one shaded
// colour, one after another into the same target, from any texture but that target, with any
// states. What each reads of its call (vertices, constants, states) is taken at the call; the
// bytes are those of drawing each at its call.
class HeldDraws {
 public:
  explicit HeldDraws(RasterPool* pool);
  ~HeldDraws();  // runs what is held
  HeldDraws(const HeldDraws&) = delete;
  HeldDraws& operator=(const HeldDraws&) = delete;
  // Whether the draw was taken: held (the held ones run first when it cannot join them), or
  // found to draw nothing. False: not a draw to hold; the held ones may still wait.
  bool Take(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed);
  bool empty() const;
  void Run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the draws the device's context holds back, before their bytes are looked at or go.
inline void RunHeldDrawsOf(const Device* device) {
  if (device)
    if (Context* context = device->ImmediateContext()) context->RunHeldDraws();
}

// A draw that copies every texel of a level to the same place of a target of its size: the
// level, and the target's bytes it writes.
struct Copy2D {
  const Subresource* source = nullptr;
  uint32_t mask = 0;
};
// Whether that draw may change its target; false when every triangle is left out, discarded by
// the alpha test, of one colour that the blend leaves as it is, or a texel copy to the same
// place of a target known to hold those texels (what is known of the texture only: the OpenGL
// device asks it of its draws). With copy, a draw that changes its target and leaves it a whole
// copy of the texture's level says so there.
bool ChangesTarget2D(const BoundState& bound, uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed,
                     const FixedDraw* as = nullptr, Copy2D* copy = nullptr);

// One draw call: the fixed programs, the demo's copy and composite programs, and the 3D path;
// a vertex program the device does not know leaves the targets unchanged, logged once per
// program. While an occlusion query runs, the samples that pass the depth test are counted.
void DrawCall(Context* context, const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex,
              int32_t baseVertex, bool indexed, Context::Unsupported3D* notes);

// A draw of a post-process program (KnownShader::kPost with the pixel program's PostProgram)
// into the first target; false when it drew nothing (no target, vertices or triangles; for the
// quad programs, PostProgramQuad, not one upright quad or a texture that is the target). The
// quad programs cover the pixels whose centres the quad covers, each worked out from the bound
// textures and constants alone.
bool DrawPost(const BoundState& bound, RasterPool* pool, PostProgram program, uint32_t count, uint32_t startIndex,
              int32_t baseVertex, bool indexed);
// The full-screen copy's second step, when the draw gives it (a texture at pixel slot 1 and
// vertex register 0): slot 1 (the refraction atlas) sampled at the copy's texture coordinate
// times register 0 xy plus zw (the strip below the atlas's scene copy, where the sky's light and
// the lens flare are drawn) is added onto what the copy wrote, its alpha kept. Drawn as the post
// programs' other draws are; false when it drew nothing.
bool CopyStripGiven(const BoundState& bound);
bool DrawCopyStrip(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
                   bool indexed);
// The occlusion program's sample directions (x, y), a sixteenth of a turn apart; the OpenGL twin
// takes the same numbers.
extern const float kSsaoDirections[16][2];

// The depth buffer a draw tests against (level null: none, every covered sample passes).
struct DepthProbe {
  const Subresource* level = nullptr;
  Format format = Format::kUnknown;
  bool test = false;
  Comparison func = Comparison::kLess;
};
DepthProbe DepthProbeOf(const BoundState& bound, uint32_t width, uint32_t height);
// Samples of a triangle (corners in 1/256 pixel, screen depth) within the clip whose depth
// passes the probe's test against the stored depth, pixel centres on an edge counted for top
// and left edges only.
uint64_t CountTriangleSamples(const int64_t x[3], const int64_t y[3], const float z[3], const int clip[4],
                              const DepthProbe& probe);

// The 3D path of the demo's vertex programs (the bound vertex shader's `known()`); draws with
// any other program are left alone. What it meets and ignores is logged once per context.
void Rasterise3D(Context* context, const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex,
                 int32_t baseVertex, bool indexed, Context::Unsupported3D* unsupported);

}  // namespace hal::gpu::detail
