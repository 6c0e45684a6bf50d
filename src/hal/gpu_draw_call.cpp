// Which program draws a draw call, and the samples an occlusion query counts. The demo's copy
// and composite programs take the fixed textured 2D path with constants of their own, the
// post-process programs their own (gpu_post.cpp, picked by the pixel program); a vertex
// program the device does not know is logged once and draws nothing, so its targets keep what
// they hold. Samples are counted from the same depth test the 3D path makes: a covered pixel
// counts when the bound depth buffer's test passes (every covered pixel without one).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "hal/gpu.h"
#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"

namespace hal::gpu::detail {
namespace {

uint32_t DepthBytes(Format format) {
  switch (format) {
    case Format::kD32FloatS8X24Uint: return 8;
    case Format::kD24UnormS8Uint: return 4;
    case Format::kD16Unorm: return 2;
    default: return 0;
  }
}

void ReadWords(const Buffer* buffer, float* out, uint32_t count) {
  if (buffer && buffer->bytes() && buffer->desc().byteWidth >= count * 4) std::memcpy(out, buffer->bytes(), count * 4);
}

// The samples of a draw of the fixed 2D vertex formats: textured (u, v, colour, x, y, z) or
// coloured (colour, x, y, z), positions in clip space snapped to 1/256 pixel as the 2D path does.
uint64_t Count2DSamples(const BoundState& bound, FixedProgram program, uint32_t count, uint32_t startIndex,
                        int32_t baseVertex, bool indexed) {
  if (bound.topology != Topology::kTriangleList && bound.topology != Topology::kTriangleStrip) return 0;
  const RenderTargetView* view = bound.targets[0];
  if (!view || bound.viewportCount == 0 || view->desc().mipSlice >= view->texture()->SubresourceCount()) return 0;
  const Subresource& target = view->texture()->Level(view->desc().mipSlice);
  int clip[4];
  if (!DrawClipRect(bound, static_cast<int>(target.width), static_cast<int>(target.height), clip)) return 0;
  const DepthProbe probe = DepthProbeOf(bound, target.width, target.height);
  const Buffer* vertices = bound.vertexBuffers[0];
  const uint32_t stride = bound.strides[0];
  const uint32_t need = program == FixedProgram::kTexture2D ? 24 : 16;
  const uint32_t at = program == FixedProgram::kTexture2D ? 12 : 4;
  if (!vertices || !vertices->bytes() || stride < need) return 0;
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (indexed && (!indices || !indices->bytes() || bound.indexFormat != Format::kR32Uint)) return 0;
  const Viewport& vp = bound.viewports[0];
  CullMode cull = CullMode::kBack;
  bool frontCcw = false;
  if (bound.rasterizer) cull = bound.rasterizer->desc().cull, frontCcw = bound.rasterizer->desc().frontCounterClockwise;

  struct Corner {
    int64_t x, y;
    float z;
  };
  auto fetch = [&](uint32_t i, Corner* out) {
    int64_t index = static_cast<int64_t>(startIndex) + i;
    if (indexed) {
      const uint64_t where = bound.indexOffset + static_cast<uint64_t>(index) * 4;
      if (where + 4 > indices->desc().byteWidth) return false;
      uint32_t value;
      std::memcpy(&value, indices->bytes() + where, 4);
      index = static_cast<int64_t>(value);
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t where = bound.offsets[0] + static_cast<uint64_t>(index) * stride;
    if (where + need > vertices->desc().byteWidth) return false;
    float p[3];
    std::memcpy(p, vertices->bytes() + where + at, 12);
    const float sx = vp.x + (p[0] + 1.0f) * 0.5f * vp.width;
    const float sy = vp.y + (1.0f - p[1]) * 0.5f * vp.height;
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e9f || std::fabs(sy) > 1e9f) return false;
    out->x = std::llround(sx * 256.0f);
    out->y = std::llround(sy * 256.0f);
    out->z = vp.minDepth + p[2] * (vp.maxDepth - vp.minDepth);
    return true;
  };
  uint64_t total = 0;
  auto triangle = [&](const Corner& a, const Corner& b, const Corner& c) {
    const int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const bool front = frontCcw ? area < 0 : area > 0;  // clockwise on the screen, y down
    if (area == 0 || (cull == CullMode::kBack && !front) || (cull == CullMode::kFront && front)) return;
    const int64_t x[3] = {a.x, b.x, c.x}, y[3] = {a.y, b.y, c.y};
    const float z[3] = {a.z, b.z, c.z};
    total += CountTriangleSamples(x, y, z, clip, probe);
  };
  Corner v[3];
  if (bound.topology == Topology::kTriangleList) {
    for (uint32_t i = 0; i + 3 <= count; i += 3)
      if (fetch(i, &v[0]) && fetch(i + 1, &v[1]) && fetch(i + 2, &v[2])) triangle(v[0], v[1], v[2]);
  } else {
    for (uint32_t i = 0; i + 3 <= count; ++i) {
      if (!fetch(i, &v[0]) || !fetch(i + 1, &v[1]) || !fetch(i + 2, &v[2])) continue;
      if (i & 1) triangle(v[1], v[0], v[2]);
      else triangle(v[0], v[1], v[2]);
    }
  }
  return total;
}

}  // namespace

DepthProbe DepthProbeOf(const BoundState& bound, uint32_t width, uint32_t height) {
  DepthProbe probe;
  DepthStencilDesc desc;
  if (bound.depthState) desc = bound.depthState->desc();
  probe.func = desc.depthFunc;
  const DepthStencilView* view = bound.depthStencil;
  if (!view || !desc.depthEnable) return probe;
  const Texture2D* texture = view->texture();
  const Format format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
  if (DepthBytes(format) == 0 || view->desc().mipSlice >= texture->SubresourceCount()) return probe;
  const Subresource& level = texture->Level(view->desc().mipSlice);
  // As the 3D path: a depth buffer smaller than the target is not used.
  if (level.width < width || level.height < height) return probe;
  probe.level = &level;
  probe.format = format;
  probe.test = true;
  return probe;
}

uint64_t CountTriangleSamples(const int64_t xs[3], const int64_t ys[3], const float zs[3], const int clip[4],
                              const DepthProbe& probe) {
  int64_t x[3] = {xs[0], xs[1], xs[2]}, y[3] = {ys[0], ys[1], ys[2]};
  float z[3] = {zs[0], zs[1], zs[2]};
  int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return 0;
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
    std::swap(z[1], z[2]);
    area = -area;
  }
  const int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
  const int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
  const int64_t px0 = std::max<int64_t>(clip[0], (minX - 128 + 255) >> 8);
  const int64_t px1 = std::min<int64_t>(clip[2], ((maxX - 128) >> 8) + 1);
  const int64_t py0 = std::max<int64_t>(clip[1], (minY - 128 + 255) >> 8);
  const int64_t py1 = std::min<int64_t>(clip[3], ((maxY - 128) >> 8) + 1);
  if (px1 <= px0 || py1 <= py0) return 0;
  // Edge k runs from corner k to corner k + 1 and faces corner k + 2; a pixel centre on it
  // belongs to the triangle when it is a top or a left edge.
  int64_t dx[3], dy[3], bias[3];
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3;
    dx[k] = x[j] - x[k];
    dy[k] = y[j] - y[k];
    bias[k] = (dy[k] < 0 || (dy[k] == 0 && dx[k] > 0)) ? 0 : -1;
  }
  const float invArea = 1.0f / static_cast<float>(area);
  const uint32_t bytes = probe.test ? DepthBytes(probe.format) : 0;
  uint64_t passed = 0;
  for (int64_t py = py0; py < py1; ++py) {
    const int64_t cy = 256 * py + 128;
    const uint8_t* row = bytes ? probe.level->bytes + static_cast<size_t>(py) * probe.level->rowPitch : nullptr;
    for (int64_t px = px0; px < px1; ++px) {
      const int64_t cx = 256 * px + 128;
      int64_t e[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        e[k] = dx[k] * (cy - y[k]) - dy[k] * (cx - x[k]);
        inside = inside && e[k] + bias[k] >= 0;
      }
      if (!inside) continue;
      if (!row) {
        ++passed;
        continue;
      }
      // Corner c's weight is the edge facing it over the area.
      const float depth = static_cast<float>(e[1]) * invArea * z[0] + static_cast<float>(e[2]) * invArea * z[1] +
                          static_cast<float>(e[0]) * invArea * z[2];
      if (DepthPasses(probe.func, QuantiseDepth(depth, probe.format), ReadStoredDepth(row + static_cast<size_t>(px) * bytes, probe.format)))
        ++passed;
    }
  }
  return passed;
}

// The CPU time of every thread of the process: a draw's cost with its raster threads' share.
static uint64_t DrawCallCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec) + 1;
}

void DrawCall(Context* context, const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex,
              int32_t baseVertex, bool indexed, Context::Unsupported3D* notes) {
  if (!headless::DrawPixels()) return;
  const Shader* shader = bound.shaders[static_cast<int>(Stage::kVertex)];
  const KnownShader known = shader ? shader->known() : KnownShader::kNone;
  const bool program2D = known == KnownShader::kCopy || known == KnownShader::kComposite;
  if (bound.fixedProgram != FixedProgram::kNone || program2D) {
    FixedDraw as;
    if (program2D && bound.fixedProgram == FixedProgram::kNone && known == KnownShader::kComposite) {
      const int ps = static_cast<int>(Stage::kPixel);
      float brightness[4] = {1, 0, 0, 0}, blind[4] = {0, 0, 0, 0};
      ReadWords(bound.constantBuffers[ps][1], brightness, 4);
      ReadWords(bound.constantBuffers[ps][2], blind, 4);
      for (int i = 0; i < 3; ++i) as.scale[i] = brightness[0];
      // The colour-blind programs are not the device's to know: the picture stays as it is.
      if (blind[0] != 0.0f && !notes->colorBlind) {
        notes->colorBlind = true;
        Log(context->device(), [&] { return Printf("Composite colour-blind value %g passed through", blind[0]); });
      }
    }
    const FixedDraw* use = bound.fixedProgram == FixedProgram::kNone ? &as : nullptr;
    if (context->ActiveOcclusionQueries() > 0)
      context->AddSamplesPassed(Count2DSamples(bound, use ? use->program : bound.fixedProgram, count, startIndex,
                                               baseVertex, indexed));
    const uint64_t start = pool && pool->counting() ? DrawCallCpuNs() : 0;
    Rasterise(bound, pool, count, startIndex, baseVertex, indexed, use);
    if (known == KnownShader::kCopy && bound.fixedProgram == FixedProgram::kNone && CopyStripGiven(bound)) {
      Format format = Format::kUnknown;
      Subresource* target = DrawTargetLevel(bound, &format);
      if (DrawCopyStrip(bound, pool, count, startIndex, baseVertex, indexed) && target) ContentWritten(*target);
    }
    if (start) pool->AddCpuNs(false, DrawCallCpuNs() - start);
    return;
  }
  const Shader* pixel = bound.shaders[static_cast<int>(Stage::kPixel)];
  if (known == KnownShader::kPost && pixel && pixel->post() != PostProgram::kNone) {
    const PostProgram program = pixel->post();
    if (context->ActiveOcclusionQueries() > 0)
      context->AddSamplesPassed(Count2DSamples(bound,
                                               PostProgramColoured(program) ? FixedProgram::kColor2D
                                                                            : FixedProgram::kTexture2D,
                                               count, startIndex, baseVertex, indexed));
    const uint64_t start = pool && pool->counting() ? DrawCallCpuNs() : 0;
    Format format = Format::kUnknown;
    Subresource* target = DrawTargetLevel(bound, &format);
    if (DrawPost(bound, pool, program, count, startIndex, baseVertex, indexed) && target) ContentWritten(*target);
    if (start) pool->AddCpuNs(false, DrawCallCpuNs() - start);
    return;
  }
  if (known == KnownShader::kNone || known == KnownShader::kPost) {
    if (!shader) return;
    if (known == KnownShader::kPost) shader = pixel ? pixel : shader;
    const uint64_t serial = shader->serial();
    std::vector<uint64_t>& seen = notes->unknownPrograms;
    if (std::find(seen.begin(), seen.end(), serial) != seen.end()) return;
    seen.push_back(serial);
    Log(context->device(), [&] { return Printf("Draw program %s not known: targets left unchanged", Name(shader).c_str()); });
    return;
  }
  const uint64_t start = pool && pool->counting() ? DrawCallCpuNs() : 0;
  Rasterise3D(context, bound, pool, count, startIndex, baseVertex, indexed, notes);
  if (start) pool->AddCpuNs(true, DrawCallCpuNs() - start);
  // The targets the 3D path may have written hold new bytes (a target it does not draw into,
  // and the depth buffer with it, are left as they were).
  Format format = Format::kUnknown;
  const Subresource* target = DrawTargetLevel(bound, &format);
  // The shadow map's colour stays; its depth is drawn.
  const bool depthOnly = format == Format::kR8G8Unorm;
  if (!target || (!DrawnTargetFormat(format) && !depthOnly)) return;
  if (!depthOnly) ContentWritten(*target);
  if (const DepthStencilView* depth = bound.depthStencil)
    if (depth->desc().mipSlice < depth->texture()->SubresourceCount()) {
      const Format format =
          depth->desc().format == Format::kUnknown ? depth->texture()->desc().format : depth->desc().format;
      const Subresource& level = depth->texture()->Level(depth->desc().mipSlice);
      // The 3D path writes the depth bytes only: a 24-bit depth's stencil byte and a 32-bit
      // depth's stencil and unused bytes stay.
      const uint32_t bytes = DepthBytes(format);
      const uint32_t depthBytes = format == Format::kD32FloatS8X24Uint ? 4 : format == Format::kD24UnormS8Uint ? 3 : bytes;
      if (bytes > 0) ContentDepthWritten(level, depthBytes, bytes);
      else ContentWritten(level);
    }
}

}  // namespace hal::gpu::detail

namespace hal::gpu::headless {
namespace {
std::atomic<bool>& DrawPixelsFlag() {
  static std::atomic<bool> on{true};  // test switch: read by the draw threads
  return on;
}
}  // namespace
void SetDrawPixels(bool on) { DrawPixelsFlag().store(on, std::memory_order_relaxed); }
bool DrawPixels() { return DrawPixelsFlag().load(std::memory_order_relaxed); }

namespace {
std::atomic<bool>& FastPathsFlag() {
  static std::atomic<bool> on{true};  // benchmark and test switch: read by the drawing thread
  return on;
}
}  // namespace
void SetFastPaths(bool on) { FastPathsFlag().store(on, std::memory_order_relaxed); }
bool FastPaths() { return FastPathsFlag().load(std::memory_order_relaxed); }

const char* Path2DName(Path2D path) {
  static const char* const kNames[kPath2DCount] = {"copy", "blend", "flat", "scaled", "table", "general", "unchanged"};
  const int i = static_cast<int>(path);
  return i >= 0 && i < kPath2DCount ? kNames[i] : "?";
}

const char* Path3DName(Path3D path) {
  static const char* const kNames[kPath3DCount] = {"over", "wide", "four", "single"};
  const int i = static_cast<int>(path);
  return i >= 0 && i < kPath3DCount ? kNames[i] : "?";
}

void SetRasterCounting(Device* device, bool on) {
  detail::RunHeldDrawsOf(device);
  if (device && device->rasterPool_) device->rasterPool_->SetCounting(on);
}

RasterCounts ReadRasterCounts(const Device* device) {
  RasterCounts out;
  if (!device || !device->rasterPool_) return out;
  detail::RunHeldDrawsOf(device);
  const detail::RasterPool::Counts c = device->rasterPool_->counts();
  out.pixels3d = c.pixels3d;
  out.pixels2d = c.pixels2d;
  out.cpuNs3d = c.cpuNs3d;
  out.cpuNs2d = c.cpuNs2d;
  static_assert(kPath2DCount == detail::RasterPool::kPaths2D && kPath3DCount == detail::RasterPool::kPaths3D);
  for (int i = 0; i < kPath2DCount; ++i) out.path2d[i] = c.path2d[i];
  for (int i = 0; i < kPath3DCount; ++i) out.path3d[i] = c.path3d[i];
  out.heldDraws = c.held;
  return out;
}
}  // namespace hal::gpu::headless
