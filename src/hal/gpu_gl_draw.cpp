// The OpenGL device's draw calls. The calling thread takes a packet of everything a draw reads
// (the program, the vertex inputs, the constant blocks as the program reads them, texture and
// sampler, targets and the state objects' descriptions) and the buffer bytes the draw reaches
// that GL does not have yet; the GL thread sets its state from the packet and draws. Which
// program draws, and what is skipped, follows the reference device.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "hal/gpu_gl.h"
#include "hal/gpu_gl_internal.h"
#include "hal/gpu_gl_programs.h"
#include "hal/gpu_internal.h"

namespace hal::gpu::detail {
constexpr int kGlLocations = 5;

struct GlAttr {
  bool on = false;
  GlBufferTwin* buffer = nullptr;
  uint32_t offset = 0;
  uint32_t stride = 0;
  GLint size = 4;
  GLenum type = GL_FLOAT;
  bool normalized = false;
  float generic[4] = {0, 0, 0, 1};
};

struct GlBlockData {
  uint32_t binding = 0;
  uint32_t at = 0;     // within GlDrawPacket::blockBytes
  uint32_t bytes = 0;
};

struct GlDrawPacket {
  GlProgramId program = GlProgramId::kTexture2D;
  bool twoD = false;
  GLenum mode = GL_TRIANGLES;
  bool indexed = false;
  uint32_t count = 0;
  uint32_t start = 0;
  int32_t base = 0;
  GlBufferTwin* index = nullptr;
  GLenum indexType = GL_UNSIGNED_INT;
  uint32_t indexOffset = 0;
  GlAttr attrs[kGlLocations];
  GlBlockData blocks[8];
  int blockCount = 0;
  std::vector<uint8_t> blockBytes;
  GlTextureTwin* texture = nullptr;
  uint32_t textureMip = 0;  // the view's most detailed level: the one the programs sample
  GlSamplerTwin* sampler = nullptr;
  bool nearest = false;  // texel centres met exactly: point sampling gives the filtered picture
  GlTextureTwin* colors[kTargetSlots] = {};
  uint32_t colorMips[kTargetSlots] = {};
  int colorCount = 0;
  GlTextureTwin* depthTarget = nullptr;
  uint32_t depthMip = 0;
  bool depthOnly = false;  // the shadow map: its depth is drawn, its colour stays
  GlTextureTwin* shadowDepth = nullptr;  // the sun's shadow-map depth the 3D programs read at unit 1
  // A post-process program's textures and samplers at units 0 to kGlPostTextures - 1 (null: none).
  GlTextureTwin* postTextures[kGlPostTextures] = {};
  uint32_t postMips[kGlPostTextures] = {};
  GlSamplerTwin* postSamplers[kGlPostTextures] = {};
  BlendDesc blend;
  float blendFactor[4] = {1, 1, 1, 1};
  RasterizerDesc raster;
  DepthStencilDesc depth;
  uint32_t stencilRef = 0;
  Viewport viewport{};
  bool scissorOn = false;
  Rect scissor{};
};

namespace {

GLenum BlendFactorOf(BlendFactor f) {
  switch (f) {
    case BlendFactor::kZero: return GL_ZERO;
    case BlendFactor::kOne: return GL_ONE;
    case BlendFactor::kSrcColor: return GL_SRC_COLOR;
    case BlendFactor::kInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::kSrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::kDestAlpha: return GL_DST_ALPHA;
    case BlendFactor::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::kDestColor: return GL_DST_COLOR;
    case BlendFactor::kInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::kBlendFactor: return GL_CONSTANT_COLOR;
    case BlendFactor::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendOpOf(BlendOp op) {
  switch (op) {
    case BlendOp::kSubtract: return GL_FUNC_SUBTRACT;
    case BlendOp::kRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::kMin: return GL_MIN;
    case BlendOp::kMax: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum CompareFuncOf(Comparison c) {
  switch (c) {
    case Comparison::kNever: return GL_NEVER;
    case Comparison::kLess: return GL_LESS;
    case Comparison::kEqual: return GL_EQUAL;
    case Comparison::kLessEqual: return GL_LEQUAL;
    case Comparison::kGreater: return GL_GREATER;
    case Comparison::kNotEqual: return GL_NOTEQUAL;
    case Comparison::kGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum StencilOpOf(StencilOp op) {
  switch (op) {
    case StencilOp::kZero: return GL_ZERO;
    case StencilOp::kReplace: return GL_REPLACE;
    case StencilOp::kIncrSat: return GL_INCR;
    case StencilOp::kDecrSat: return GL_DECR;
    case StencilOp::kInvert: return GL_INVERT;
    case StencilOp::kIncr: return GL_INCR_WRAP;
    case StencilOp::kDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Whether a blend writes the source unchanged to every channel it writes (one times the source
// plus zero times the target): the same bytes as no blend, which a software driver draws without
// reading the target back.
bool BlendReplaces(const TargetBlendDesc& t, bool alphaWritten) {
  const bool colour = t.op == BlendOp::kAdd && t.src == BlendFactor::kOne && t.dest == BlendFactor::kZero;
  const bool alpha =
      !alphaWritten || (t.opAlpha == BlendOp::kAdd && t.srcAlpha == BlendFactor::kOne && t.destAlpha == BlendFactor::kZero);
  return colour && alpha;
}

// An input element's format as a GL attribute; false for formats the programs do not read.
bool AttrFormatOf(Format f, GlAttr* a) {
  switch (f) {
    case Format::kR32G32B32A32Float: a->size = 4, a->type = GL_FLOAT, a->normalized = false; return true;
    case Format::kR32G32B32Float: a->size = 3, a->type = GL_FLOAT, a->normalized = false; return true;
    case Format::kR32G32Float: a->size = 2, a->type = GL_FLOAT, a->normalized = false; return true;
    case Format::kR32Float: a->size = 1, a->type = GL_FLOAT, a->normalized = false; return true;
    case Format::kR8G8B8A8Unorm: a->size = 4, a->type = GL_UNSIGNED_BYTE, a->normalized = true; return true;
    case Format::kB8G8R8A8Unorm: a->size = GL_BGRA, a->type = GL_UNSIGNED_BYTE, a->normalized = true; return true;
    case Format::kR8G8B8A8Uint: a->size = 4, a->type = GL_UNSIGNED_BYTE, a->normalized = false; return true;
    default: return false;
  }
}

int LocationOf(const std::string& semantic) {
  if (semantic == "POSITION") return 0;
  if (semantic == "COLOR") return 1;
  if (semantic == "TEXCOORD") return 2;
  if (semantic == "BLENDWEIGHT") return 3;
  if (semantic == "BLENDINDICES") return 4;
  return -1;
}

// Whether a small 2D draw (a screen quad) maps pixel centres onto texel centres exactly: every
// corner's texel position is its pixel position moved by the same whole number of texels. Then
// every pixel samples a texel centre, where filtering gives the texel itself, and the cheaper
// point sampling draws the same picture (full-screen copies and composites are such draws).
bool TexelAligned(const BoundState& bound, const GlDrawPacket& p, uint32_t count, uint32_t start, int32_t baseVertex,
                  bool indexed) {
  if (count > 6 || bound.viewportCount == 0 || !p.attrs[0].on || !p.attrs[2].on) return false;
  const Buffer* vertices = bound.vertexBuffers[0];
  const Buffer* indices = indexed ? bound.indexBuffer : nullptr;
  if (!vertices || (indexed && !indices)) return false;
  const uint32_t indexSize = bound.indexFormat == Format::kR16Uint ? 2 : 4;
  const Viewport& vp = bound.viewports[0];
  const float w = static_cast<float>(std::max(1u, p.texture->width >> p.textureMip));
  const float h = static_cast<float>(std::max(1u, p.texture->height >> p.textureMip));
  float dx = 0, dy = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int64_t index = static_cast<int64_t>(start) + i;
    if (indexed) {
      const uint64_t at = bound.indexOffset + static_cast<uint64_t>(index) * indexSize;
      if (at + indexSize > indices->desc().byteWidth) return false;
      uint32_t value = 0;
      std::memcpy(&value, indices->bytes() + at, indexSize);
      index = value;
    }
    index += baseVertex;
    if (index < 0) return false;
    const uint64_t base = static_cast<uint64_t>(index) * p.attrs[0].stride;
    const uint64_t position = p.attrs[0].offset + base, texcoord = p.attrs[2].offset + base;
    if (position + 12 > vertices->desc().byteWidth || texcoord + 8 > vertices->desc().byteWidth) return false;
    float xyz[3], uv[2];
    std::memcpy(xyz, vertices->bytes() + position, 12);
    std::memcpy(uv, vertices->bytes() + texcoord, 8);
    const float sx = vp.x + (xyz[0] + 1.0f) * 0.5f * vp.width, sy = vp.y + (1.0f - xyz[1]) * 0.5f * vp.height;
    const float ex = uv[0] * w - sx, ey = uv[1] * h - sy;
    if (!(std::fabs(ex - std::round(ex)) < 1e-3f && std::fabs(ey - std::round(ey)) < 1e-3f)) return false;
    if (i > 0 && (std::fabs(ex - dx) > 1e-3f || std::fabs(ey - dy) > 1e-3f)) return false;
    dx = ex, dy = ey;
  }
  return true;
}

// Whether pixel slot 0's view and target 0's view both see their textures in one and the same
// format, the textures' own.
bool ViewsOfOneFormat(const BoundState& bound, Format source, Format target) {
  const ShaderResourceView* read = bound.resources[static_cast<int>(Stage::kPixel)][0];
  const RenderTargetView* write = bound.targets[0];
  if (!read || !write || source != target) return false;
  const Format r = read->desc().format, w = write->desc().format;
  return (r == Format::kUnknown || r == source) && (w == Format::kUnknown || w == target);
}

// Whether a packet's program, with the constants it is given, computes only the texel times the
// vertex colour: the fixed textured program at scale one, offset zero and no switch, or the
// composite at brightness one.
bool CopiesTexels(const GlDrawPacket& p) {
  static constexpr float kScaleOffset[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  static constexpr float kSwitches[4] = {0, 0, 0, 0};
  static constexpr float kBright = 1.0f;
  auto holds = [&](int i, const void* words, uint32_t bytes) {
    return p.blocks[i].bytes >= bytes && std::memcmp(p.blockBytes.data() + p.blocks[i].at, words, bytes) == 0;
  };
  if (p.program == GlProgramId::kTexture2D)
    return p.blockCount == 2 && holds(0, kScaleOffset, sizeof kScaleOffset) && holds(1, kSwitches, sizeof kSwitches);
  if (p.program == GlProgramId::kComposite) return p.blockCount == 1 && holds(0, &kBright, sizeof kBright);
  return false;
}

void ReadWordsOf(const Buffer* buffer, float* out, uint32_t count) {
  if (buffer && buffer->bytes() && buffer->desc().byteWidth >= count * 4) std::memcpy(out, buffer->bytes(), count * 4);
}

}  // namespace

void GlDevice::Draw(Context* context, const BoundState& bound, uint32_t count, uint32_t start, int32_t baseVertex,
                    bool indexed, Context::Unsupported3D* notes) {
  if (!headless::DrawPixels() || count == 0) return;
  const Shader* shader = bound.shaders[static_cast<int>(Stage::kVertex)];
  const KnownShader known = shader ? shader->known() : KnownShader::kNone;
  GlDrawPacket p;
  const Shader* pixel = bound.shaders[static_cast<int>(Stage::kPixel)];
  bool post = bound.fixedProgram == FixedProgram::kNone && known == KnownShader::kPost;
  if (post ? !(pixel && GlPostProgramOf(pixel->post(), &p.program)) : !GlProgramOf(bound.fixedProgram, known, &p.program)) {
    if (post && pixel) shader = pixel;
    if (!shader || (known != KnownShader::kNone && !post)) return;
    const uint64_t serial = shader->serial();
    std::vector<uint64_t>& seen = notes->unknownPrograms;
    if (std::find(seen.begin(), seen.end(), serial) != seen.end()) return;
    seen.push_back(serial);
    Log(context->device(), [&] { return Printf("Draw program %s not known: targets left unchanged", Name(shader).c_str()); });
    return;
  }
  // The copy with its strip reads two textures: drawn as the post programs are.
  if (p.program == GlProgramId::kCopy && bound.fixedProgram == FixedProgram::kNone && CopyStripGiven(bound)) {
    p.program = GlProgramId::kCopyStrip;
    post = true;
  }
  if (p.program == GlProgramId::kComposite) {
    float blind[4] = {0, 0, 0, 0};
    ReadWordsOf(bound.constantBuffers[static_cast<int>(Stage::kPixel)][2], blind, 4);
    if (blind[0] != 0.0f && !notes->colorBlind) {
      notes->colorBlind = true;
      Log(context->device(), [&] { return Printf("Composite colour-blind value %g passed through", blind[0]); });
    }
  }
  if (bound.topology == Topology::kTriangleList) p.mode = GL_TRIANGLES;
  else if (bound.topology == Topology::kTriangleStrip) p.mode = GL_TRIANGLE_STRIP;
  else return;
  p.twoD = p.program == GlProgramId::kColor2D || p.program == GlProgramId::kTexture2D ||
           p.program == GlProgramId::kCopy || p.program == GlProgramId::kComposite || post;
  const RenderTargetView* target = bound.targets[0];
  if (!target || !InGl(target->texture()) || bound.viewportCount == 0) return;
  // A target the reference device does not draw into (a two-channel shadow map, say) is left
  // as it is here too: nothing the devices draw samples it, and both keep one picture.
  const Format targetFormat =
      target->desc().format == Format::kUnknown ? target->texture()->desc().format : target->desc().format;
  // The shadow map is the exception: the 3D programs draw its depth, and its colour stays.
  p.depthOnly = targetFormat == Format::kR8G8Unorm && !p.twoD;
  if (!DrawnTargetFormat(targetFormat) && !p.depthOnly) return;

  // The target: the programs write one colour, and the reference device draws into the first
  // target only; the others keep their bytes (GL would give them undefined ones).
  p.colors[0] = static_cast<GlTextureTwin*>(target->texture()->glObject());
  p.colorMips[0] = target->desc().mipSlice;
  p.colorCount = 1;
  if (bound.depthStencil && InGl(bound.depthStencil->texture())) {
    p.depthTarget = static_cast<GlTextureTwin*>(bound.depthStencil->texture()->glObject());
    p.depthMip = bound.depthStencil->desc().mipSlice;
    // As on the reference device: a depth buffer smaller than the target is not used.
    const Subresource& dl = bound.depthStencil->texture()->Level(p.depthMip);
    const Subresource& tl = target->texture()->Level(target->desc().mipSlice);
    if (dl.width < tl.width || dl.height < tl.height) p.depthTarget = nullptr;
  }
  if (p.depthOnly && !p.depthTarget) return;

  // Vertex inputs.
  const Buffer* vertices = bound.vertexBuffers[0];
  if (!vertices || !vertices->glObject()) return;
  const uint32_t stride = bound.strides[0];
  auto* vertexTwin = static_cast<GlBufferTwin*>(vertices->glObject());
  for (int loc = 0; loc < kGlLocations; ++loc) GlAttributeDefault(p.program, loc, p.attrs[loc].generic);
  if (p.twoD) {
    if (stride < GlFixedMinStride(p.program)) return;
    GlFixedAttribute fixed[4] = {};
    const int n = GlFixedAttributes(p.program, fixed);
    for (int i = 0; i < n; ++i) {
      GlAttr& a = p.attrs[fixed[i].location];
      a.on = true;
      a.buffer = vertexTwin;
      a.offset = bound.offsets[0] + fixed[i].offset;
      a.stride = stride;
      a.size = fixed[i].type == GlFixedAttribute::kUnorm8Bgra ? GL_BGRA : fixed[i].components;
      a.type = fixed[i].type == GlFixedAttribute::kFloat ? GL_FLOAT : GL_UNSIGNED_BYTE;
      a.normalized = fixed[i].type != GlFixedAttribute::kFloat;
    }
  } else {
    const InputLayout* layout = bound.inputLayout;
    if (!layout) return;
    uint64_t appended = 0;
    for (const InputLayout::Element& e : layout->elements()) {
      if (e.slot != 0 || e.perInstance) continue;
      const uint64_t offset = e.offset == 0xFFFFFFFFu ? appended : e.offset;
      appended = offset + FormatElementBytes(e.format);
      const int loc = LocationOf(e.semantic);
      if (e.semanticIndex != 0 || loc < 0) continue;
      GlAttr a = p.attrs[loc];
      if (!AttrFormatOf(e.format, &a)) continue;
      a.on = true;
      a.buffer = vertexTwin;
      a.offset = static_cast<uint32_t>(bound.offsets[0] + offset);
      a.stride = stride;
      p.attrs[loc] = a;
    }
    if (!p.attrs[0].on) return;
  }

  // The vertices and indices the draw reaches: what GL lacks of them goes up first.
  uint64_t first = start, last = static_cast<uint64_t>(start) + count - 1;
  if (indexed) {
    const Buffer* indices = bound.indexBuffer;
    if (!indices || !indices->glObject()) return;
    const uint32_t size = bound.indexFormat == Format::kR16Uint ? 2 : bound.indexFormat == Format::kR32Uint ? 4 : 0;
    if (size == 0) return;
    p.index = static_cast<GlBufferTwin*>(indices->glObject());
    p.indexType = size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    p.indexOffset = bound.indexOffset;
    const uint64_t from = bound.indexOffset + static_cast<uint64_t>(start) * size;
    const uint64_t to = std::min<uint64_t>(from + static_cast<uint64_t>(count) * size, indices->desc().byteWidth);
    if (from >= to) return;
    // GL reads exactly the indices it is given: only those inside the buffer.
    count = static_cast<uint32_t>((to - from) / size);
    int64_t lo = INT64_MAX, hi = -1;
    for (uint64_t at = from; at + size <= to; at += size) {
      uint32_t v = 0;
      std::memcpy(&v, indices->bytes() + at, size);
      lo = std::min<int64_t>(lo, v);
      hi = std::max<int64_t>(hi, v);
    }
    UploadUsed(const_cast<Buffer*>(indices), static_cast<uint32_t>(from), static_cast<uint32_t>(to));
    lo += baseVertex;
    hi += baseVertex;
    if (lo < 0 || hi < lo) return;
    first = static_cast<uint64_t>(lo);
    last = static_cast<uint64_t>(hi);
  }
  // Every attribute of every vertex the draw reaches lies inside the buffer, or GL would read past
  // its end: such a draw (bad indices, a short buffer) is not drawn.
  for (const GlAttr& a : p.attrs) {
    if (!a.on) continue;
    const uint64_t bytes = a.type == GL_FLOAT ? 4ull * static_cast<uint64_t>(a.size) : 4;
    if (a.offset + last * stride + bytes > vertices->desc().byteWidth) return;
  }
  {
    const uint64_t from = bound.offsets[0] + first * stride;
    const uint64_t to = std::min<uint64_t>(bound.offsets[0] + (last + 1) * std::max<uint32_t>(stride, 1),
                                           vertices->desc().byteWidth);
    if (from < to) UploadUsed(const_cast<Buffer*>(vertices), static_cast<uint32_t>(from), static_cast<uint32_t>(to));
  }
  p.indexed = indexed;
  p.count = count;
  p.start = start;
  p.base = baseVertex;

  // Constant blocks, as the program reads them.
  GlBlock blocks[8];
  p.blockCount = GlProgramBlocks(p.program, blocks);
  uint32_t total = 0;
  for (int i = 0; i < p.blockCount; ++i) total += blocks[i].bytes;
  p.blockBytes.resize(total);
  uint32_t at = 0;
  for (int i = 0; i < p.blockCount; ++i) {
    const Buffer* buffer = bound.constantBuffers[static_cast<int>(blocks[i].stage)][blocks[i].slot];
    GlFillBlock(p.program, blocks[i], buffer ? buffer->bytes() : nullptr, buffer ? buffer->desc().byteWidth : 0,
                p.blockBytes.data() + at);
    p.blocks[i] = {blocks[i].binding, at, blocks[i].bytes};
    at += blocks[i].bytes;
  }

  // Texture and sampler of pixel slot 0.
  const int ps = static_cast<int>(Stage::kPixel);
  // The sun's shadow map: its 16-bit depth at pixel slot 1, read only with it (the block's
  // switch goes off without it, as the reference device takes no shadow then).
  if (GlIs3DProgram(p.program)) {
    if (const ShaderResourceView* view = bound.resources[ps][1]; view && view->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(view->resource());
      const Format format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
      if ((format == Format::kR16Unorm || format == Format::kR16Typeless || format == Format::kD16Unorm) && InGl(texture) &&
          texture->desc().width >= 2)
        p.shadowDepth = static_cast<GlTextureTwin*>(texture->glObject());
    }
    for (int i = 0; i < p.blockCount; ++i)
      if (blocks[i].stage == Stage::kVertex && blocks[i].slot == 5 && !p.shadowDepth)
        std::memset(p.blockBytes.data() + p.blocks[i].at, 0, blocks[i].bytes);
  }
  for (int k = 0; post && k < kGlPostTextures; ++k) {
    const ShaderResourceView* view = bound.resources[ps][k];
    if (!view || view->resource()->kind() != Object::Kind::kTexture2D) continue;
    const auto* texture = static_cast<const Texture2D*>(view->resource());
    const Format format = view->desc().format == Format::kUnknown ? texture->desc().format : view->desc().format;
    // What the reference device reads: the 8-bit colour formats, and the depths for the quad
    // programs (the occlusion's and the depth of field's), which read no one-channel colour.
    const bool colour = format == Format::kR8G8B8A8Unorm || format == Format::kB8G8R8A8Unorm ||
                        format == Format::kB8G8R8X8Unorm;
    const bool depth = format == Format::kR24UnormX8Typeless || format == Format::kR24G8Typeless ||
                       format == Format::kD24UnormS8Uint || format == Format::kR16Unorm ||
                       format == Format::kR16Typeless || format == Format::kD16Unorm;
    const bool readable = colour || (GlIsPostQuadProgram(p.program) ? depth : format == Format::kR8Unorm);
    if (!readable || !InGl(texture) || view->desc().mostDetailedMip >= texture->desc().mipLevels) continue;
    p.postTextures[k] = static_cast<GlTextureTwin*>(texture->glObject());
    p.postMips[k] = view->desc().mostDetailedMip;
    if (const SamplerState* sampler = bound.samplers[ps][k]) p.postSamplers[k] = static_cast<GlSamplerTwin*>(sampler->glObject());
  }
  if (const ShaderResourceView* view = post ? nullptr : bound.resources[ps][0]) {
    if (view->resource()->kind() == Object::Kind::kTexture2D) {
      const auto* texture = static_cast<const Texture2D*>(view->resource());
      if (InGl(texture) && view->desc().mostDetailedMip < texture->desc().mipLevels) {
        p.texture = static_cast<GlTextureTwin*>(texture->glObject());
        p.textureMip = view->desc().mostDetailedMip;
      }
    }
  }
  const SamplerState* sampler = bound.samplers[ps][0];
  if (sampler) p.sampler = static_cast<GlSamplerTwin*>(sampler->glObject());
  if (p.twoD && p.texture && !post) p.nearest = TexelAligned(bound, p, count, start, baseVertex, indexed);
  // A level known to be one colour filters to that colour wherever it is sampled, so point
  // sampling gives the same picture for less work; not with a border colour, which filtering
  // blends in at the edges.
  if (p.texture && !p.nearest && !post) {
    const SamplerDesc desc = sampler ? sampler->desc() : SamplerDesc();
    const auto* texture = static_cast<const Texture2D*>(bound.resources[ps][0]->resource());
    p.nearest = desc.addressU != AddressMode::kBorder && desc.addressV != AddressMode::kBorder &&
                ContentSolidKnown(texture->Level(p.textureMip)) != nullptr;
  }

  if (bound.blend) p.blend = bound.blend->desc();
  std::memcpy(p.blendFactor, bound.blendFactor, sizeof p.blendFactor);
  if (bound.rasterizer) p.raster = bound.rasterizer->desc();
  if (bound.depthState) p.depth = bound.depthState->desc();
  p.stencilRef = bound.stencilRef;
  p.viewport = bound.viewports[0];
  if (p.raster.scissor && bound.scissorCount > 0) {
    p.scissorOn = true;
    p.scissor = bound.scissors[0];
  }

  // A 2D draw the reference device shows to leave its target as it is (a transparent colour
  // blended over it, say) is not drawn; one that is drawn gives its targets new bytes, or a copy
  // of its texture's level where it copies that whole.
  // Inside an occlusion query every draw is drawn: the query counts its samples.
  const bool counted = context->ActiveOcclusionQueries() > 0;
  Copy2D copy;
  if (p.twoD && p.program != GlProgramId::kComposite && !post && !counted) {
    FixedDraw plain;
    if (!ChangesTarget2D(bound, count, start, baseVertex, indexed,
                         bound.fixedProgram == FixedProgram::kNone ? &plain : nullptr, &copy))
      return;
  }
  const Subresource& drawn = target->texture()->Level(target->desc().mipSlice);
  if (copy.source)
    ContentCopied(drawn, *copy.source, copy.mask);
  else if (!p.depthOnly)
    ContentWritten(drawn);
  if (p.depthTarget && !p.twoD) ContentWritten(bound.depthStencil->texture()->Level(p.depthMip));

  Impl* impl = impl_;
  // A whole copy of every byte between levels of one format is the driver's copy, not a pass of
  // the program over every pixel.
  // Between X8 levels the draw keeps the target's fourth bytes where the blit copies the
  // source's: with the target's byte known, GL is told which byte its storage owes (Settle).
  GlTextureTwin* to = p.colors[0];
  const bool wholeMask =
      to->format.opaqueAlpha ? copy.mask == 0x00FFFFFFu && to->fourthByte >= 0 : copy.mask == ~0u;
  if (copy.source && wholeMask && p.colorCount == 1 && p.texture && !to->format.compressed && ViewsOfOneFormat(bound, p.texture->halFormat, to->halFormat)) {
    const Box box{0, 0, 0, drawn.width, drawn.height, 1};
    const int restore = to->format.opaqueAlpha && p.texture->fourthByte != to->fourthByte ? to->fourthByte : -1;
    impl_->queue.Post([impl, from = p.texture, fromMip = p.textureMip, box, to, toMip = p.colorMips[0], restore] {
      impl->BlitColor(from, fromMip, box, to, toMip, 0, 0);
      to->pendingFourthByte = restore;
    });
    return;
  }
  // Such a draw is the copy program's, which gives the same bytes (times one, plus zero) with
  // less work a pixel.
  if (CopiesTexels(p)) {
    p.program = GlProgramId::kCopy;
    p.blockCount = 0;
    p.blockBytes.clear();
  }

  impl_->queue.Post([impl, p = std::move(p)] { impl->Execute(p); });
}

void GlDevice::UploadUsed(Buffer* buffer, uint32_t begin, uint32_t end) {
  auto* twin = static_cast<GlBufferTwin*>(buffer->glObject());
  if (!twin || twin->dirty.empty()) return;
  std::vector<std::pair<uint32_t, uint32_t>> left;
  for (const auto& r : twin->dirty) {
    const uint32_t a = std::max(r.first, begin), b = std::min(r.second, end);
    if (a >= b) {
      left.push_back(r);
      continue;
    }
    if (r.first < a) left.push_back({r.first, a});
    if (b < r.second) left.push_back({b, r.second});
    std::vector<uint8_t> bytes(buffer->bytes() + a, buffer->bytes() + b);
    impl_->queue.Post([twin, a, bytes = std::move(bytes)] {
      glNamedBufferSubData(twin->name, a, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    });
  }
  twin->dirty.swap(left);
}

void GlDevice::Impl::Execute(const GlDrawPacket& p) {
  // Targets.
  std::vector<uint64_t> key;
  for (int i = 0; i < p.colorCount; ++i) {
    key.push_back(p.colors[i] ? p.colors[i]->name : 0);
    key.push_back(p.colorMips[i]);
  }
  key.push_back(p.depthTarget ? p.depthTarget->name : 0);
  key.push_back(p.depthMip);
  const GLuint fbo = Framebuffer(key, p.colors, p.colorMips, p.colorCount, p.depthTarget, p.depthMip);
  if (cache.framebuffer != fbo) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    cache.framebuffer = fbo;
  }

  const GLuint program = programs[static_cast<int>(p.program)];
  if (cache.program != program) {
    glUseProgram(program);
    cache.program = program;
  }

  // Vertex inputs: attribute k reads binding k.
  for (int loc = 0; loc < kGlLocations; ++loc) {
    const GlAttr& a = p.attrs[loc];
    const GLuint index = static_cast<GLuint>(loc);
    if (a.on) {
      glVertexArrayAttribFormat(vao, index, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, 0);
      glVertexArrayAttribBinding(vao, index, index);
      glVertexArrayVertexBuffer(vao, index, a.buffer->name, a.offset, static_cast<GLsizei>(a.stride));
      glEnableVertexArrayAttrib(vao, index);
    } else {
      glDisableVertexArrayAttrib(vao, index);
      glVertexAttrib4fv(index, a.generic);
    }
  }
  glVertexArrayElementBuffer(vao, p.index ? p.index->name : 0);

  // Constant blocks through the ring.
  for (int i = 0; i < p.blockCount; ++i) {
    const GlBlockData& b = p.blocks[i];
    const uint32_t at = RingAlloc(b.bytes);
    std::memcpy(ringBytes + at, p.blockBytes.data() + b.at, b.bytes);
    glBindBufferRange(GL_UNIFORM_BUFFER, b.binding, ring, at, b.bytes);
  }

  if (p.texture && p.texture->baseLevel != p.textureMip) {
    glTextureParameteri(p.texture->name, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(p.textureMip));
    p.texture->baseLevel = p.textureMip;
  }
  if (GlIsPostProgram(p.program)) {
    for (int k = 0; k < kGlPostTextures; ++k) {
      GlTextureTwin* t = p.postTextures[k];
      if (t && t->baseLevel != p.postMips[k]) {
        glTextureParameteri(t->name, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(p.postMips[k]));
        t->baseLevel = p.postMips[k];
      }
      glBindTextureUnit(static_cast<GLuint>(k), t ? t->name : missingTexture[static_cast<int>(p.program)]);
      glBindSampler(static_cast<GLuint>(k), p.postSamplers[k] ? p.postSamplers[k]->name : defaultSampler);
    }
  }
  glBindTextureUnit(0, GlIsPostProgram(p.program) ? (p.postTextures[0] ? p.postTextures[0]->name
                                                                        : missingTexture[static_cast<int>(p.program)])
                   : p.texture ? p.texture->name : missingTexture[static_cast<int>(p.program)]);
  // Read with texelFetch: no sampler state is used.
  if (p.shadowDepth) glBindTextureUnit(1, p.shadowDepth->name);
  if (GlIsPostProgram(p.program)) glBindSampler(0, p.postSamplers[0] ? p.postSamplers[0]->name : defaultSampler);
  else if (p.nearest) glBindSampler(0, p.sampler ? p.sampler->nearest : defaultNearest);
  else glBindSampler(0, p.sampler ? p.sampler->name : defaultSampler);

  // A blend that reads the target's alpha reads its stored fourth bytes.
  auto readsTarget = [](BlendFactor f) {
    return f == BlendFactor::kDestAlpha || f == BlendFactor::kInvDestAlpha || f == BlendFactor::kSrcAlphaSat;
  };
  for (int i = 0; i < p.colorCount; ++i) {
    const TargetBlendDesc& t = p.blend.independentBlend ? p.blend.target[i] : p.blend.target[0];
    if (p.colors[i] && t.enable &&
        (readsTarget(t.src) || readsTarget(t.dest) || readsTarget(t.srcAlpha) || readsTarget(t.destAlpha)))
      Settle(p.colors[i]);
  }
  // Blend, per target.
  for (int i = 0; i < kTargetSlots; ++i) {
    const TargetBlendDesc& t = p.blend.independentBlend ? p.blend.target[i] : p.blend.target[0];
    const GLuint at = static_cast<GLuint>(i);
    const bool alpha = (t.writeMask & kWriteAlpha) != 0 && !(p.colors[i] && p.colors[i]->format.opaqueAlpha);
    if (t.enable && !BlendReplaces(t, alpha)) {
      glEnablei(GL_BLEND, at);
      glBlendFuncSeparatei(at, BlendFactorOf(t.src), BlendFactorOf(t.dest), BlendFactorOf(t.srcAlpha),
                           BlendFactorOf(t.destAlpha));
      glBlendEquationSeparatei(at, BlendOpOf(t.op), BlendOpOf(t.opAlpha));
    } else {
      glDisablei(GL_BLEND, at);
    }
    if (p.depthOnly)
      glColorMaski(at, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    else
      glColorMaski(at, (t.writeMask & kWriteRed) != 0, (t.writeMask & kWriteGreen) != 0,
                   (t.writeMask & kWriteBlue) != 0, alpha);
  }
  glBlendColor(p.blendFactor[0], p.blendFactor[1], p.blendFactor[2], p.blendFactor[3]);

  // Rasteriser. With row 0 at the top (clip control), GL names the windings as Direct3D does.
  if (p.raster.cull == CullMode::kNone) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(p.raster.cull == CullMode::kFront ? GL_FRONT : GL_BACK);
  }
  glFrontFace(p.raster.frontCounterClockwise ? GL_CCW : GL_CW);
  glPolygonMode(GL_FRONT_AND_BACK, p.raster.fill == FillMode::kWireframe ? GL_LINE : GL_FILL);
  if (p.raster.depthBias != 0 || p.raster.slopeScaledDepthBias != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffsetClamp(p.raster.slopeScaledDepthBias, static_cast<float>(p.raster.depthBias),
                         p.raster.depthBiasClamp);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (p.raster.depthClip) glDisable(GL_DEPTH_CLAMP);
  else glEnable(GL_DEPTH_CLAMP);

  // Depth and stencil; the 2D programs neither test nor write depth.
  const bool depthOn = !p.twoD && p.depth.depthEnable && p.depthTarget;
  if (depthOn) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFuncOf(p.depth.depthFunc));
    glDepthMask(p.depth.depthWriteAll ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  if (p.depth.stencilEnable && p.depthTarget && p.depthTarget->format.stencil) {
    glEnable(GL_STENCIL_TEST);
    const StencilFace* faces[2] = {&p.depth.front, &p.depth.back};
    const GLenum sides[2] = {GL_FRONT, GL_BACK};
    for (int f = 0; f < 2; ++f) {
      glStencilFuncSeparate(sides[f], CompareFuncOf(faces[f]->func), static_cast<GLint>(p.stencilRef),
                            p.depth.stencilReadMask);
      glStencilOpSeparate(sides[f], StencilOpOf(faces[f]->failOp), StencilOpOf(faces[f]->depthFailOp),
                          StencilOpOf(faces[f]->passOp));
    }
    glStencilMask(p.depth.stencilWriteMask);
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  glViewportIndexedf(0, p.viewport.x, p.viewport.y, p.viewport.width, p.viewport.height);
  glDepthRangeIndexed(0, p.viewport.minDepth, p.viewport.maxDepth);
  if (p.scissorOn) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(p.scissor.left, p.scissor.top, std::max(0, p.scissor.right - p.scissor.left),
              std::max(0, p.scissor.bottom - p.scissor.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }

  if (p.indexed) {
    const uintptr_t offset = p.indexOffset + static_cast<uintptr_t>(p.start) * (p.indexType == GL_UNSIGNED_SHORT ? 2 : 4);
    glDrawElementsBaseVertex(p.mode, static_cast<GLsizei>(p.count), p.indexType, reinterpret_cast<const void*>(offset),
                             p.base);
  } else {
    glDrawArrays(p.mode, static_cast<GLint>(p.start), static_cast<GLsizei>(p.count));
  }
  if (GlIsPostProgram(p.program)) {
    // Units past 1 are the post programs' alone: nothing stays bound there for a later draw to
    // meet (unit 1 is bound again by every draw that reads it).
    for (int k = 1; k < kGlPostTextures; ++k) {
      glBindTextureUnit(static_cast<GLuint>(k), 0);
      glBindSampler(static_cast<GLuint>(k), 0);
    }
  }
}

}  // namespace hal::gpu::detail
