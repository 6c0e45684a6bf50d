// Drawing the frame's effect packets on the thread that records the draw commands: DrawGroup
// walks the list, DrawEffectPacket joins a batch's vertices, fills the constant blocks of the
// packet's program and hands the vertices to the renderer; the workers' bake moves mergeable
// packets' transforms and colours into their vertices beforehand.
#include "effect/effect_draw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "effect/effect_data.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

using SetDrawParamsFn = int32_t (*)(DrawPacket* packet, void* const* blocks, RenderContext* context,
                                    int32_t stage4Texture);

constexpr uint32_t kStackBufferBytes = 262144;
constexpr float kMinSpan = 1.0f / 1024.0f;

void Identity(float* m) { std::memcpy(m, IdentityMatrix.m, 64); }
void Copy4(float* out, float x, float y, float z, float w) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

bool ScreenSpace(const DrawPacket* p) { return (p->stateWord & 0x40u) != 0; }
const EffectElement* ElementOf(const DrawPacket* p) { return p->instance ? p->instance->element : nullptr; }
// Shader parameter entries count only for elements of the general kind.
bool EntryOn(const DrawPacket* p, int32_t i) {
  const EffectElement* e = ElementOf(p);
  return e && e->shaderType == 1 && p->paramOn[i] != 0;
}

void FogBlock(float* out, const RenderContext* context) {
  if (!context) {
    std::memset(out, 0, 8 * sizeof(float));
    return;
  }
  const KernelSettings& s = context->settings;
  out[0] = s.fogScale;
  out[1] = s.fogEnd;
  out[2] = static_cast<float>(s.fogWord3);
  out[3] = s.fogSwitch ? 1.0f : 0.0f;
  out[4] = s.fogColor[0];
  out[5] = s.fogColor[1];
  out[6] = s.fogColor[2];
  out[7] = 0.0f;
}

// A z raised away from zero to at least 1/1024 in size, keeping its side.
float AwayFromZero(float z) {
  if (std::fabs(z) >= kMinSpan) return z;
  return z >= 0.0f ? kMinSpan : -kMinSpan;
}

void Transform(float* p, const Matrix44& m) {
  const float x = p[0], y = p[1], z = p[2];
  p[0] = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
  p[1] = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
  p[2] = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
}

// Truncated to an integer and held within 0..limit; NaN gives 0.
int32_t Factor(float v, float scale, int32_t limit) {
  const float f = v * scale;
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<float>(limit)) return limit;
  return static_cast<int32_t>(f);
}

void ScaleBytes(uint8_t* bytes, const int32_t factor[4]) {
  for (int32_t k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>((bytes[k] * factor[k]) >> 8);
}
void AddBytes(uint8_t* bytes, const int32_t amount[3]) {
  for (int32_t k = 0; k < 3; ++k) bytes[k] = static_cast<uint8_t>(std::min(bytes[k] + amount[k], 255));
}

void FillLight(CPyrelManager* m, const DrawPacket* p, RenderContext* context, const Matrix44* view,
               const Matrix44* projection) {
  LightDrawConstants& b = m->drawState.light;
  std::memcpy(b.world, p->world.m, 64);
  if (ScreenSpace(p))
    LoadLightViewProj(&b, nullptr, nullptr);
  else
    LoadLightViewProj(&b, view, projection);
  std::memcpy(b.colourMul, p->colourMul, sizeof b.colourMul);
  std::memcpy(b.colourAdd, p->colourAdd, sizeof b.colourAdd);
  FogBlock(b.fog, context);
  LoadAlphaParams(&m->drawState.params, context);
}

struct Entry4 {
  float x, y, z, w;
};
// One shader entry of the parameter block: on, its switch, values and scalar; off, its resting
// values and a zero scalar.
void LoadEntry(DrawParamBlock* d, int32_t slot, float* entry, bool on, const Entry4& values, float scalar,
               const Entry4& resting) {
  const Entry4& e = on ? values : resting;
  d->enables[slot] = on ? 1.0f : 0.0f;
  Copy4(entry, e.x, e.y, e.z, e.w);
  d->scalars[slot] = on ? scalar : 0.0f;
}
// An entry's vector: the caller's while the entry is on, else (0, 0, 1, 1).
void LoadEntryVector(float* out, bool on, const float* given) {
  if (on && given)
    std::memcpy(out, given, 4 * sizeof(float));
  else
    Copy4(out, 0.0f, 0.0f, 1.0f, 1.0f);
}

// The general program's blocks; the stage-0 texture may change to the entry-3 texture.
void FillGeneral(CPyrelManager* m, const DrawPacket* p, RenderContext* context, const Matrix44* view,
                 const Matrix44* projection, int32_t entry3Texture, const float* entry3Vector,
                 const float* entry0Vector, int32_t* stage0) {
  GeneralDrawConstants& g = m->drawState.general;
  DrawParamBlock& d = m->drawState.params;
  if (ScreenSpace(p))
    LoadGeneralViewProj(&g, nullptr, nullptr);
  else
    LoadGeneralViewProj(&g, view, projection);
  std::memcpy(g.colourMul, p->colourMul, sizeof g.colourMul);
  std::memcpy(g.colourAdd, p->colourAdd, sizeof g.colourAdd);
  FogBlock(g.fog, context);

  if (EntryOn(p, 2)) {
    float x = p->params[2][0], y = p->params[2][1], z = p->params[2][2], w = p->params[2][3];
    if (x > z) {
      std::swap(x, z);
      std::swap(y, w);
    }
    if (z - x < kMinSpan) z = x + kMinSpan;
    Copy4(g.softRange, x, y, z, w);
    g.softOn = 1.0f;
    g.softScalar = p->params[2][4];
  } else {
    Copy4(g.softRange, 1.0f, 1.0f, 2.0f, 1.0f);
    g.softOn = 0.0f;
    g.softScalar = 0.0f;
  }
  LoadAlphaParams(&d, context);
  const EffectElement* e = ElementOf(p);
  d.variant = e ? static_cast<float>(e->shaderVariant) : 0.0f;

  const float* v0 = p->params[0];
  const bool on0 = EntryOn(p, 0);
  LoadEntry(&d, 0, d.entry0, on0, {std::max(v0[0], 0.0f), std::max(v0[1], 0.0f), v0[2], v0[3]}, v0[4],
            {1.0f, 1.0f, 1.0f, 0.0f});
  LoadEntryVector(d.vectorA, on0, entry0Vector);

  const float* v1 = p->params[1];
  LoadEntry(&d, 1, d.entry1, EntryOn(p, 1), {v1[0], v1[1], AwayFromZero(v1[2]), v1[3]}, v1[4],
            {1.0f, 1.0f, 1.0f, 0.0f});

  const float* v3 = p->params[3];
  const bool on3 = EntryOn(p, 3);
  LoadEntry(&d, 2, d.entry3, on3, {v3[0], v3[1], std::max(v3[2], 0.0f), v3[3]}, v3[4], {0.0f, 0.0f, 0.0f, 0.0f});
  LoadEntryVector(d.vectorB, on3, entry3Vector);
  if (on3 && p->texIds[0] < 0 && v3[4] != 0.0f) *stage0 = entry3Texture >= 0 ? entry3Texture : m->transparentTexture;

  const float* v4 = p->params[4];
  float x = v4[0], y = v4[1];
  if (std::fabs(x - y) < kMinSpan) {
    if (x >= y)
      x = y + kMinSpan;
    else
      y = x + kMinSpan;
  }
  LoadEntry(&d, 3, d.entry4, EntryOn(p, 4), {x, y, AwayFromZero(v4[2]), v4[3]}, v4[4], {0.0f, 1.0f, 1.0f, 0.0f});
}

// The model packet: the node tree draws itself with the packet's colours.
DrawPacket* DrawModelPacket(DrawPacket* p, RenderContext* context, const Matrix44* view, const Matrix44* projection) {
  int32_t a = 0, b = 0;
  int32_t blend = context ? GetStateValue(context, kStateBlend, &a, &b) : 0;
  int32_t cull = context ? GetStateValue(context, kStateCull, &a, &b) : 0;
  if (blend == 0) blend = -1;
  if (cull == 0) cull = -1;
  const bool screen = ScreenSpace(p);
  const Vec4 mul{p->colourMul[0], p->colourMul[1], p->colourMul[2], p->colourMul[3]};
  const Vec4 add{p->colourAdd[0], p->colourAdd[1], p->colourAdd[2], p->colourAdd[3]};
  p->model->Draw(screen ? &IdentityMatrix : view, screen ? &IdentityMatrix : projection, -1, &mul, &add, blend, cull);
  return p->next;
}

}  // namespace

void PyrelDrawState::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  Identity(light.world);
  Identity(light.view);
  Identity(light.projection);
  Identity(general.view);
  Identity(general.projection);
  Copy4(light.colourMul, 1.0f, 1.0f, 1.0f, 1.0f);
  Copy4(general.colourMul, 1.0f, 1.0f, 1.0f, 1.0f);
  Copy4(general.softRange, 1.0f, 1.0f, 2.0f, 1.0f);
  for (float* matrix : stack.matrices) Identity(matrix);
  stack.count = 0;
  params.alphaRef = 1.0f / 255.0f;
  // The programs: shader indices no list entry holds, so that their draws are recorded and the
  // devices draw nothing for them (the effect programs are data the devices cannot run).
  for (ShaderProgramObject& program : programs)
    program = ShaderProgramObject{kEffectProgramShader, kEffectProgramShader, -1, -1, -1, 0, nullptr};
}

int32_t PushBatchMatrix(BatchMatrixStack* stack, const Matrix44* matrix) {
  if (stack->count < 0 || stack->count >= 256) return -1;
  const int32_t index = stack->count++;
  std::memcpy(stack->matrices[index], (matrix ? matrix : &IdentityMatrix)->m, 64);
  return index;
}

void LoadLightViewProj(LightDrawConstants* block, const Matrix44* view, const Matrix44* projection) {
  std::memcpy(block->view, (view ? view : &IdentityMatrix)->m, 64);
  std::memcpy(block->projection, (projection ? projection : &IdentityMatrix)->m, 64);
}

void LoadGeneralViewProj(GeneralDrawConstants* block, const Matrix44* view, const Matrix44* projection) {
  std::memcpy(block->view, (view ? view : &IdentityMatrix)->m, 64);
  std::memcpy(block->projection, (projection ? projection : &IdentityMatrix)->m, 64);
}

void LoadAlphaParams(DrawParamBlock* block, RenderContext* context) {
  if (!context) {
    block->alphaRef = 1.0f / 255.0f;
    block->additive = 0.0f;
    block->variant = 0.0f;
    return;
  }
  int32_t a = 0, b = 0;
  GetStateValue(context, kStateAlphaTest, &a, &b);
  block->alphaRef = static_cast<float>(b) * (1.0f / 255.0f);
  GetStateValue(context, kStateBlend, &a, &b);
  block->additive = a == 2 ? 1.0f : 0.0f;
}

bool DepthBiasProjection(const Matrix44& projection, float bias, Matrix44* out) {
  if (bias == 0.0f || std::isnan(bias)) return false;
  const float m22 = projection.m[10], m32 = projection.m[14];
  if (!(m22 > 1.0f && m32 < 0.0f)) return false;
  const float scale = std::max(1.0f + 0.1f * bias, 0.001f);
  const float far = m32 / (1.0f - m22);
  const float k = scale * m32 / m22;
  *out = projection;
  out->m[10] = far / (far + k);
  out->m[14] = k * out->m[10];
  return true;
}

void BakePacketForMerge(DrawPacket* p) {
  // The claim: of two workers that reach one packet, only the first bakes it.
  uint8_t expected = 0;
  if (!std::atomic_ref<uint8_t>(p->baked).compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
  const bool scaled = p->colourMul[0] != 1.0f || p->colourMul[1] != 1.0f || p->colourMul[2] != 1.0f ||
                      p->colourMul[3] != 1.0f;
  const bool added = p->colourAdd[0] != 0.0f || p->colourAdd[1] != 0.0f || p->colourAdd[2] != 0.0f;
  int32_t factor[4], amount[3];
  for (int32_t k = 0; k < 4; ++k) factor[k] = Factor(p->colourMul[k], 256.0f, 256);
  for (int32_t k = 0; k < 3; ++k) amount[k] = Factor(p->colourAdd[k], 255.0f, 255);
  auto* bytes = static_cast<uint8_t*>(p->vertices);
  const uint32_t n = bytes ? p->vertexCount : 0;
  switch (p->vertexType) {
    case 1:
      for (uint32_t i = 0; i < n; ++i) {
        auto* v = reinterpret_cast<EffectVertex24*>(bytes) + i;
        Transform(v->position, p->world);
        if (scaled) ScaleBytes(v->colour, factor);
      }
      p->world = IdentityMatrix;
      Copy4(p->colourMul, 1.0f, 1.0f, 1.0f, 1.0f);
      break;
    case 2:
      for (uint32_t i = 0; i < n; ++i) {
        auto* v = reinterpret_cast<EffectVertex32*>(bytes) + i;
        Transform(v->position, p->world);
        if (scaled) ScaleBytes(v->colour, factor);
        if (added) AddBytes(v->add, amount);
      }
      p->world = IdentityMatrix;
      Copy4(p->colourMul, 1.0f, 1.0f, 1.0f, 1.0f);
      Copy4(p->colourAdd, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
    case 3:
      if (!scaled && !added) break;
      for (uint32_t i = 0; i < n; ++i) {
        auto* v = reinterpret_cast<EffectVertex64*>(bytes) + i;
        if (scaled) ScaleBytes(v->colour, factor);
        if (added) AddBytes(v->add, amount);
      }
      Copy4(p->colourMul, 1.0f, 1.0f, 1.0f, 1.0f);
      Copy4(p->colourAdd, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
    default:
      break;
  }
}

uint32_t MergeBatchVertices(DrawPacket* first, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t written = 0;
  BatchMatrixStack* stack = first->manager ? &first->manager->drawState.stack : nullptr;
  const DrawPacket* end = first->batchEnd ? first->batchEnd : first;
  for (DrawPacket* p = first; p; p = p->next) {
    const uint32_t stride = static_cast<uint32_t>(EffectVertexStride(p->vertexType));
    uint8_t* start = out + written;
    if (p->vertices && p->byteCount) std::memcpy(start, p->vertices, p->byteCount);
    written += p->byteCount;
    int32_t index = -1;
    if (p->vertexType == 3 && stack) {
      index = PushBatchMatrix(stack, &p->world);
      if (index >= 0)
        for (uint32_t i = 0; i < p->vertexCount; ++i)
          reinterpret_cast<EffectVertex64*>(start)[i].matrixIndex = static_cast<float>(index);
    }
    if (p == end || !p->next) break;
    const DrawPacket* next = p->next;
    const uint32_t join = p->primitive == 1 ? 4u : (p->primitive == 5 ? 2u : 0u);
    if (join == 0 || stride == 0 || p->vertexCount == 0 || !next->vertices) continue;
    const uint8_t* last = start + (p->vertexCount - 1) * stride;
    const auto* firstNext = static_cast<const uint8_t*>(next->vertices);
    const uint32_t alpha = p->vertexType == 3 ? 35u : 11u;
    for (uint32_t j = 0; j < join; ++j) {
      const bool fromNext = j >= join / 2;
      uint8_t* v = out + written;
      std::memcpy(v, fromNext ? firstNext : last, stride);
      v[alpha] = 0;
      if (p->vertexType == 3 && fromNext) {
        float lastIndex;
        std::memcpy(&lastIndex, last + 60, 4);
        const float nextIndex = lastIndex + 1.0f;
        std::memcpy(v + 60, &nextIndex, 4);
      }
      written += stride;
    }
  }
  return written;
}

void SetDefaultDrawParams(const DrawPacket* p, RenderContext* context, int32_t stage4Texture) {
  if (p->model || p->vertexType < 2 || !context || !p->manager) return;
  CPyrelManager* m = p->manager;
  PyrelDrawState& s = m->drawState;
  if (p->vertexType == 2) {
    SetShaderConstants(context, kStageVertex, 0, &s.light, sizeof s.light);
    SetShaderConstants(context, kStagePixel, 0, &s.params, 16);
  } else {
    SetShaderConstants(context, kStageVertex, 0, &s.general, sizeof s.general);
    SetShaderConstants(context, kStageVertex, 1, s.stack.matrices, std::clamp(s.stack.count, 0, 256) * 64);
    SetShaderConstants(context, kStagePixel, 0, &s.params, sizeof s.params);
  }
  const EffectElement* e = ElementOf(p);
  const int32_t set = e ? e->shaderType : -1;
  const int32_t stages = set == 0 || set == 1 ? std::clamp(m->shaders[set].kind, 0, 4) : 0;
  for (int32_t i = 1; i < stages; ++i) {
    int32_t id = p->texIds[i];
    if (id < 0) {
      id = context->whiteTexture;
      if (p->vertexType == 3 && set == 1 && i == 2) id = m->flatNormalTexture;
      if (p->vertexType == 3 && set == 1 && i == 3) id = context->blackTexture;
    }
    BindTexture(context, id, i, kStagePixel);
  }
  if (p->vertexType == 3) BindTexture(context, stage4Texture >= 0 ? stage4Texture : context->whiteTexture, 4, kStagePixel);
}

DrawPacket* DrawEffectPacket(DrawPacket* p, RenderContext* context, const Matrix44* view, const Matrix44* projection,
                             int32_t entry3Texture, const float* entry3Vector, int32_t stage4Texture,
                             const float* entry0Vector) {
  DrawPacket* after = p->batchEnd ? p->batchEnd->next : p->next;
  if (p->model) return DrawModelPacket(p, context, view, projection);
  if (!p->vertices || p->byteCount < 1) return p->next;
  CPyrelManager* m = p->manager;
  if (!m) return after;
  const uint32_t count = p->batchEnd ? p->batchVertices : p->vertexCount;
  const uint32_t bytes = p->batchEnd ? p->batchBytes : p->byteCount;

  alignas(16) uint8_t stackBuffer[kStackBufferBytes];
  uint8_t* heap = bytes > kStackBufferBytes ? static_cast<uint8_t*>(MemAlloc(bytes)) : nullptr;
  if (bytes > kStackBufferBytes && !heap) return after;
  uint8_t* buffer = heap ? heap : stackBuffer;

  PyrelDrawState& s = m->drawState;
  s.stack.count = 0;
  if (p->batchEnd) {
    MergeBatchVertices(p, buffer);
  } else {
    std::memcpy(buffer, p->vertices, p->byteCount);
    if (p->vertexType == 3) PushBatchMatrix(&s.stack, &p->world);
  }

  const EffectElement* e = ElementOf(p);
  Matrix44 biased;
  const bool keepNear = e && e->shaderType == 1 && EntryOn(p, 0);
  if (!keepNear && DepthBiasProjection(projection ? *projection : IdentityMatrix, p->depthBias, &biased))
    projection = &biased;

  int32_t stage0 = p->texIds[0] >= 0 ? p->texIds[0] : (context ? context->whiteTexture : -1);
  const int32_t type = p->vertexType;
  const int32_t stride = EffectVertexStride(type);
  if (type == 2) FillLight(m, p, context, view, projection);
  if (type == 3) FillGeneral(m, p, context, view, projection, entry3Texture, entry3Vector, entry0Vector, &stage0);
  if (type == 2 || type == 3) {
    if (const auto hook = reinterpret_cast<SetDrawParamsFn>(m->callbacks[8])) {
      void* const blocks[4] = {&s.light, &s.general, &s.stack, &s.params};
      hook(p, blocks, context, stage4Texture);
    } else {
      SetDefaultDrawParams(p, context, stage4Texture);
    }
  }
  CTexMgr* textures = context ? context->textureManager : nullptr;
  if (stage0 >= 0 && textures) {
    const bool screen = ScreenSpace(p);
    const Matrix44* v = screen ? &IdentityMatrix : view;
    const Matrix44* pr = screen ? &IdentityMatrix : projection;
    if (type == 0 || type == 1)
      DrawTex3D(textures, stage0, &p->world, v, pr, buffer, static_cast<int32_t>(count), p->primitive, p->colourMul,
                p->colourAdd, nullptr, context->settings.fogSwitch);
    else
      DrawTex3DShort(textures, stage0, &p->world, v, pr, buffer, stride, static_cast<int32_t>(count), p->primitive);
  }
  MemFree(heap);
  return after;
}

void PyrelDrawGroup(CPyrelManager* m, int32_t group, int32_t key2, int32_t key3, const Matrix44* view,
                    const Matrix44* projection, int32_t entry3Texture, const float* entry3Vector,
                    int32_t stage4Texture, const float* entry0Vector) {
  // A manager whose start failed has no list; a list not built for the latest update is stale.
  if (!m || !m->packetPointers || m->drawnFrame != m->frameCounter) return;
  RenderContext* context = m->root;
  PyrelStampTime(m, 1);
  static constexpr int32_t kSaved[6] = {kStateBlend, kStateDepthTest, kStateDepthBuffer, kStateDepthWrite,
                                        kStateCull, kStateFilter};
  int32_t saved[6][2] = {};
  if (context)
    for (int32_t i = 0; i < 6; ++i) GetStateValue(context, kSaved[i], &saved[i][0], &saved[i][1]);

  auto** list = reinterpret_cast<DrawPacket**>(m->packetPointers) + m->drawPacketCapacity;
  const uint32_t entries = std::min(m->drawListCount, m->drawPacketCapacity);
  int32_t current = -2;  // no program chosen yet
  const PacketStates* previous = nullptr;
  uint32_t vertices = 0, packets = 0, switches = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    DrawPacket* head = list[i];
    if ((group != -1 && head->group != group) || head->layerKey != key2 || head->waterKey != key3) continue;
    for (DrawPacket* p = head; p;) {
      const int32_t set = p->model ? -1 : (p->vertexType == 2 ? 0 : (p->vertexType == 3 ? 1 : -1));
      if (set != current) {
        if (context) SetShader(context, set >= 0 ? &m->drawState.programs[set] : nullptr);
        current = set;
        ++switches;
      }
      if (context) ApplyPacketStates(&p->states, previous, context, 0, nullptr);
      previous = &p->states;
      vertices += p->batchEnd ? p->batchVertices : p->vertexCount;
      ++packets;
      p = DrawEffectPacket(p, context, view, projection, entry3Texture, entry3Vector, stage4Texture, entry0Vector);
    }
  }
  if (packets > 0 && context) {
    SetShader(context, nullptr);
    for (int32_t i = 0; i < 6; ++i) SetState(context, kSaved[i], saved[i][0], saved[i][1]);
  }
  PyrelDrawStatistics& d = m->drawStats;
  d.drawMs = PyrelElapsedMs(m, 1);
  d.vertices = vertices;
  d.packets = packets;
  d.switches = switches;
  d.totalVertices += vertices;
  d.totalPackets += packets;
  d.totalSwitches += switches;
  ++d.calls;
  SysLockGuard guard(&m->statsLock);
  m->publishedDraw = d;
}
