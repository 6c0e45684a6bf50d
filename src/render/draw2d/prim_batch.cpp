#include "render/draw2d/prim_batch.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/render_area.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"

namespace {

int32_t Push(RenderContext* kernel, int32_t kind, int32_t size, const void* payload, ParallelDrawContext* context) {
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kind, size, payload, context);
}

const int32_t* StateBlock(RenderContext* kernel, ParallelDrawContext* context) {
  return context ? context->stateBlock : kernel->draw.stateBlock;
}

void* FrameData(RenderContext* kernel, uint64_t bytes) {
  return mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], bytes, 16);
}

void RecordConstants(RenderContext* kernel, int32_t stage, int32_t reg, const void* words, int32_t count,
                     ParallelDrawContext* context) {
  void* copy = FrameData(kernel, static_cast<uint64_t>(count) * 4);
  if (!copy) return;
  std::memcpy(copy, words, static_cast<size_t>(count) * 4);
  const ShaderConstantsPayload payload{copy, reg, count, stage};
  Push(kernel, kCmdShaderConstants, sizeof payload, &payload, context);
}

void RecordLayout(RenderContext* kernel, ConstantLayout* layout, ParallelDrawContext* context) {
  Push(kernel, kCmdConstantLayout, sizeof layout, &layout, context);
}

// Alpha-test threshold, multiply-blend switch, opaque switch.
void PixelWords(RenderContext* kernel, ParallelDrawContext* context, float out[3]) {
  const int32_t* block = StateBlock(kernel, context);
  const int32_t blend = block[kStateBlend * 2];
  out[0] = block[kStateAlphaTest * 2] ? static_cast<float>(block[kStateAlphaTest * 2 + 1]) / 255.0f : 0.0f;
  out[1] = blend == 2 ? 1.0f : 0.0f;
  out[2] = blend == 4 ? 1.0f : 0.0f;
  if (blend == 4) out[0] = 0.0f;
}

void FillDesc(RenderContext* kernel, DrawConstantsDesc* desc, ParallelDrawContext* context) {
  desc->world = desc->view = desc->projection = IdentityMatrix;
  for (int32_t i = 0; i < 4; ++i) {
    desc->colorScale[i] = 1.0f;
    desc->colorOffset[i] = 0.0f;
  }
  desc->extra[0] = desc->extra[1] = 0;
  desc->fogScale = kernel->settings.fogScale;
  desc->fogEnd = kernel->settings.fogEnd;
  desc->fogWord4 = kernel->settings.fogWord4;
  desc->fogOn = 0.0f;
  for (int32_t i = 0; i < 3; ++i) desc->fogColor[i] = kernel->settings.fogColor[i];
  desc->is2D = 0;
  desc->context = context;
}

// Programs, constants and layout of a 2D batch, unless the caller chose a program.
void Record2DProgram(RenderContext* kernel, int32_t program, const float* colorOffset, ParallelDrawContext* context) {
  if (kernel->shaders.recorderProgram) return;
  RecordLayout(kernel, GetConstantLayout(kernel, program), context);
  SetStageProgram(kernel, kStageVertex, program, context);
  DrawConstantsDesc desc;
  FillDesc(kernel, &desc, context);
  if (colorOffset)
    for (int32_t i = 0; i < 4; ++i) desc.colorOffset[i] = colorOffset[i];
  desc.is2D = 1;
  const DrawConstantsHookFn hook = GetGameDrawConstantsHook();
  if (!hook || !hook(kernel, &desc)) {
    float words[8];
    for (int32_t i = 0; i < 4; ++i) {
      words[i] = 1.0f;
      words[4 + i] = desc.colorOffset[i];
    }
    RecordConstants(kernel, kStageVertex, 0, words, 8, context);
  }
  SetStageProgram(kernel, kStagePixel, program, context);
  float pixel[3];
  PixelWords(kernel, context, pixel);
  RecordConstants(kernel, kStagePixel, 0, pixel, 3, context);
  RecordLayout(kernel, nullptr, context);
}

// Copies the converted vertices to the staging area and records the draw; 0 when it is full.
int32_t Stage(RenderContext* kernel, const void* vertices, int32_t vertexCount, int32_t stride, uint8_t primitive,
              uint8_t wireframe, ParallelDrawContext* context) {
  const int32_t bytes = vertexCount * stride;
  const int32_t offset = kernel->gpu.stagingBytes;
  const int64_t used = (static_cast<int64_t>(offset) + bytes + 15) & ~int64_t{15};
  kernel->gpu.stagingBytes = static_cast<int32_t>(used);
  if (used > static_cast<int64_t>(kStreamingBufferBytes) || !kernel->gpu.vertexStaging) return 0;
  if (bytes > 0) std::memcpy(kernel->gpu.vertexStaging + offset, vertices, static_cast<size_t>(bytes));
  const DrawPayload payload{vertexCount, primitive, wireframe, stride, offset, kernel->gpu.sequentialIndexBuffer,
                            kernel->gpu.streamingBuffers[kernel->gpu.currentStreamingBuffer]};
  Push(kernel, kCmdDraw, sizeof payload, &payload, context);
  return 1;
}

uint8_t PrimitiveCode(int32_t type) {
  switch (type) {
    case kPrimTriangleStrip: return 1;
    case kPrimLineList: return 4;
    case kPrimLineStrip: return 5;
    default: return 0;
  }
}

// Expands the caller's vertices (quads and fans) into the drawn order. `Corner` builds a
// vertex from a source vertex with a replaced position and texture coordinate.
template <typename Src, typename Dst, typename Convert>
void Expand(const Src* src, int32_t count, int32_t type, Dst* out, Convert convert) {
  int32_t n = 0;
  switch (type) {
    case kPrimSpriteQuads:
      for (int32_t q = 0; q < count; ++q) {
        const Src& a = src[2 * q];
        const Src& b = src[2 * q + 1];
        // (l,t) (r,t) (r,b)  (l,t) (r,b) (l,b)
        const bool right[6] = {false, true, true, false, true, false};
        const bool bottom[6] = {false, false, true, false, true, true};
        for (int32_t k = 0; k < 6; ++k) out[n++] = convert(a, right[k] ? &b : nullptr, bottom[k] ? &b : nullptr);
      }
      break;
    case kPrimTriangleFan:
      for (int32_t t = 0; t < count; ++t) {
        out[n++] = convert(src[0], nullptr, nullptr);
        out[n++] = convert(src[t + 1], nullptr, nullptr);
        out[n++] = convert(src[t + 2], nullptr, nullptr);
      }
      break;
    default: {
      const int32_t total = PrimSourceCount(type, count);
      for (int32_t i = 0; i < total; ++i) out[n++] = convert(src[i], nullptr, nullptr);
      break;
    }
  }
}

struct ClipScale {
  float halfWidth, halfHeight;
};

ClipScale ClipOf(const RenderContext* kernel) {
  return {static_cast<float>(kernel->picture.targetWidth / 2) * kernel->picture.virtualRatioX,
          static_cast<float>(kernel->picture.targetHeight / 2) * kernel->picture.virtualRatioY};
}

float ClipX(const ClipScale& c, float x) { return x / c.halfWidth - 1.0f; }
float ClipY(const ClipScale& c, float y) { return 1.0f - y / c.halfHeight; }
float DepthZ(uint16_t mark) { return 1.0f - static_cast<float>(mark) / 65535.0f; }

// The texture a batch samples: a free slot's empty record gives way to the white texture.
CTexBase* Sampled(RenderContext* kernel, CTexBase* texture) {
  if (texture && texture->view) return texture;
  if (kernel->whiteTexture >= 0 && kernel->textureManager)
    if (CTexBase* white = ReadyTexSlot(kernel->textureManager, kernel->whiteTexture)) return white;
  return texture;
}

}  // namespace

void SetGameDrawConstantsHook(DrawConstantsHookFn hook) { GetRenderArea().GameDrawConstantsHook = hook; }
DrawConstantsHookFn GetGameDrawConstantsHook() { return GetRenderArea().GameDrawConstantsHook; }

int32_t PrimVertexCount(int32_t type, int32_t count) {
  switch (type) {
    case kPrimTriangleList: return 3 * count;
    case kPrimTriangleStrip: return count + 2;
    case kPrimSpriteQuads: return 6 * count;
    case kPrimTriangleFan: return 3 * count;
    case kPrimLineList: return 2 * count;
    case kPrimLineStrip: return count + 1;
    default: return -1;
  }
}

int32_t PrimSourceCount(int32_t type, int32_t count) {
  switch (type) {
    case kPrimTriangleList: return 3 * count;
    case kPrimTriangleStrip: return count + 2;
    case kPrimSpriteQuads: return 2 * count;
    case kPrimTriangleFan: return count + 2;
    case kPrimLineList: return 2 * count;
    case kPrimLineStrip: return count + 1;
    default: return -1;
  }
}

int32_t DrawColorPrimBatch(RenderContext* kernel, const ColorVertex2D* vertices, int32_t count, int32_t type,
                           const float* colorOffset, ParallelDrawContext* context) {
  const int32_t drawn = PrimVertexCount(type, count);
  if (drawn < 0 || count < 0) return 0;
  auto* out = static_cast<GpuColorVertex*>(FrameData(kernel, static_cast<uint64_t>(drawn) * sizeof(GpuColorVertex)));
  if (!out && drawn > 0) return 0;
  const ClipScale clip = ClipOf(kernel);
  Expand(vertices, count, type, out, [&](const ColorVertex2D& a, const ColorVertex2D* r, const ColorVertex2D* b) {
    return GpuColorVertex{a.r, a.g, a.b, a.a, ClipX(clip, r ? r->x : a.x), ClipY(clip, b ? b->y : a.y),
                          DepthZ(a.mark)};
  });
  Record2DProgram(kernel, kProgramColor2D, colorOffset, context);
  return Stage(kernel, out, drawn, sizeof(GpuColorVertex), PrimitiveCode(type), 0, context);
}

int32_t DrawTexPrimBatch(RenderContext* kernel, CTexBase* texture, const TexturedVertex2D* vertices, int32_t count,
                         int32_t type, const float* colorOffset, ParallelDrawContext* context) {
  const int32_t drawn = PrimVertexCount(type, count);
  if (drawn < 0 || count < 0) return 0;
  auto* out = static_cast<GpuTexVertex*>(FrameData(kernel, static_cast<uint64_t>(drawn) * sizeof(GpuTexVertex)));
  if (!out && drawn > 0) return 0;
  CTexBase* sampled = Sampled(kernel, texture);
  const float width = sampled && sampled->width > 0 ? static_cast<float>(sampled->width) : 1.0f;
  const float height = sampled && sampled->height > 0 ? static_cast<float>(sampled->height) : 1.0f;
  const ClipScale clip = ClipOf(kernel);
  Expand(vertices, count, type, out,
         [&](const TexturedVertex2D& a, const TexturedVertex2D* r, const TexturedVertex2D* b) {
           return GpuTexVertex{(r ? r->u : a.u) / width, (b ? b->v : a.v) / height, a.r, a.g, a.b, a.a,
                               ClipX(clip, r ? r->x : a.x), ClipY(clip, b ? b->y : a.y), DepthZ(a.mark)};
         });
  Record2DProgram(kernel, kProgramTexture2D, colorOffset, context);
  BindTexBase(kernel, texture, 0, kStagePixel, context);
  return Stage(kernel, out, drawn, sizeof(GpuTexVertex), PrimitiveCode(type), 0, context);
}

int32_t DrawTexTriangles(RenderContext* kernel, CTexBase* texture, const TexturedVertex2DShort* vertices) {
  auto* wide = static_cast<TexturedVertex2D*>(MemAlloc(6 * sizeof(TexturedVertex2D)));
  if (!wide) return 0;
  for (int32_t i = 0; i < 6; ++i) {
    const TexturedVertex2DShort& s = vertices[i];
    wide[i] = TexturedVertex2D{s.u, s.v, s.r, s.g, s.b, s.a, static_cast<float>(s.x), static_cast<float>(s.y), s.mark};
  }
  const int32_t result = DrawTexPrimBatch(kernel, texture, wide, 2, kPrimTriangleList, nullptr);
  MemFree(wide);
  return result;
}

int32_t Draw3DBuffCustom(RenderContext* kernel, CTexBase* texture, const Matrix44* world, const Matrix44* view,
                         const Matrix44* projection, const void* vertices, int32_t stride, int32_t count, int32_t type,
                         const float* colorScale, const float* colorOffset, const int32_t* extra, int32_t fog,
                         ParallelDrawContext* context) {
  if (type > 5 || type < 0) {
    ErrorLog("Draw3DBuffCustom: vtx draw type hen.\n");
    return 0;
  }
  const int32_t least = (type == kPrimSpriteQuads || type == kPrimLineList || type == kPrimLineStrip) ? 2 : 3;
  if (count < least || stride <= 0 || !vertices) return 0;

  const void* drawn = vertices;
  int32_t drawnCount = count;
  uint8_t code = static_cast<uint8_t>(type);
  alignas(16) uint8_t local[1024];
  if (type == kPrimTriangleFan) {
    drawnCount = 3 * (count - 2);
    const size_t bytes = static_cast<size_t>(drawnCount) * static_cast<size_t>(stride);
    uint8_t* out = bytes <= sizeof local - 1 ? local : static_cast<uint8_t*>(FrameData(kernel, bytes));
    if (!out) return 0;
    const auto* in = static_cast<const uint8_t*>(vertices);
    const size_t s = static_cast<size_t>(stride);
    for (int32_t t = 0; t < count - 2; ++t) {
      std::memcpy(out + (3 * t) * s, in, s);
      std::memcpy(out + (3 * t + 1) * s, in + (t + 1) * s, s);
      std::memcpy(out + (3 * t + 2) * s, in + (t + 2) * s, s);
    }
    drawn = out;
    code = 0;
  }

  if (!kernel->shaders.recorderProgram) {
    RecordLayout(kernel, GetConstantLayout(kernel, kProgramCustom), context);
    SetStageProgram(kernel, kStageVertex, kProgramCustom, context);
    DrawConstantsDesc desc;
    FillDesc(kernel, &desc, context);
    if (world) desc.world = *world;
    if (view) desc.view = *view;
    if (projection) desc.projection = *projection;
    for (int32_t i = 0; i < 4; ++i) {
      if (colorScale) desc.colorScale[i] = colorScale[i];
      if (colorOffset) desc.colorOffset[i] = colorOffset[i];
    }
    if (extra) desc.extra[0] = extra[0], desc.extra[1] = extra[1];
    desc.fogOn = fog ? 1.0f : 0.0f;
    const DrawConstantsHookFn hook = GetGameDrawConstantsHook();
    if (!hook || !hook(kernel, &desc)) {
      auto* words = static_cast<float*>(FrameData(kernel, 260));
      if (words) {
        std::memcpy(words, desc.world.m, 64);
        std::memcpy(words + 16, desc.view.m, 64);
        std::memcpy(words + 32, desc.projection.m, 64);
        std::memcpy(words + 48, desc.colorScale, 16);
        std::memcpy(words + 52, desc.colorOffset, 16);
        std::memcpy(words + 56, desc.extra, 8);
        const float fogWords[7] = {desc.fogScale, desc.fogEnd, 0.0f, desc.fogOn,
                                   desc.fogColor[0], desc.fogColor[1], desc.fogColor[2]};
        std::memcpy(words + 58, fogWords, sizeof fogWords);
        std::memcpy(words + 60, &desc.fogWord4, 4);
        const struct {
          int32_t reg, offset, count;
        } blocks[4] = {{0, 0, 48}, {1, 48, 8}, {2, 56, 2}, {3, 58, 7}};
        for (const auto& b : blocks) {
          const ShaderConstantsPayload payload{words + b.offset, b.reg, b.count, kStageVertex};
          Push(kernel, kCmdShaderConstants, sizeof payload, &payload, context);
        }
      }
    }
    SetStageProgram(kernel, kStagePixel, kProgramCustom, context);
    float pixel[3];
    PixelWords(kernel, context, pixel);
    RecordConstants(kernel, kStagePixel, 0, pixel, 3, context);
    RecordLayout(kernel, nullptr, context);
  }
  BindTexBase(kernel, texture, 0, kStagePixel, context);
  return Stage(kernel, drawn, drawnCount, stride, code, kernel->settings.wireframe, context);
}

int32_t BindTexBase(RenderContext* kernel, CTexBase* texture, int32_t slot, int32_t stage,
                    ParallelDrawContext* context) {
  const int32_t* block = StateBlock(kernel, context);
  CTexBase* sampled = Sampled(kernel, texture);
  const BindTexturePayload payload{block[kStateFilter * 2], block[kStateAddressing * 2],
                                   block[kStateAddressing * 2 + 1], slot, stage,
                                   sampled ? sampled->view : nullptr};
  Push(kernel, kCmdBindTexture, sizeof payload, &payload, context);
  if (sampled)
    sampled->lastUseStamp.store(kernel->settings.submittedFrames.load(std::memory_order_acquire),
                                std::memory_order_release);
  return 1;
}

int32_t BindTexture(RenderContext* kernel, int32_t id, int32_t reg, int32_t stage, ParallelDrawContext* context) {
  if (!kernel) return id < 0 ? -1 : id;
  if (id < 0) {
    BindTexBase(kernel, nullptr, reg, stage, context);  // the white texture
    return -1;
  }
  if (kernel->textureManager)
    if (CTexBase* texture = ReadyTexSlot(kernel->textureManager, id)) BindTexBase(kernel, texture, reg, stage, context);
  return id;
}
