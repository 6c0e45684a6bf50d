#include "render/mesh/mesh_draw.h"

#include <cmath>
#include <cstring>

#include "render/draw2d/prim_batch.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/mesh/vpack.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr int32_t kSavedStateWords = 42;
constexpr int32_t kPaletteFallback = 10;
constexpr int32_t kPlainFallback = 18;

int32_t* StateBlock(RenderContext* kernel, ParallelDrawContext* context) {
  return context ? context->stateBlock : kernel->draw.stateBlock;
}

int32_t MeshDrawPush(RenderContext* kernel, int32_t kind, int32_t size, const void* payload, ParallelDrawContext* context) {
  return PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kind, size, payload, context);
}

void RecordLayout(RenderContext* kernel, ConstantLayout* layout, ParallelDrawContext* context) {
  MeshDrawPush(kernel, kCmdConstantLayout, sizeof layout, &layout, context);
}

// Blend types 1..4 write no depth; 5 keeps what the draw started with.
void ApplyMeshMaterial(RenderContext* kernel, const VPackDrawPack& m, bool* cullMarked, int32_t cullOverride,
                       int32_t blendOverride, const Vec4* colorMul, ParallelDrawContext* context) {
  const int32_t* block = StateBlock(kernel, context);
  if (blendOverride >= 0) {
    SetState(kernel, kStateBlend, blendOverride, 0, context);
  } else {
    static constexpr int32_t kModes[6] = {-1, 1, 2, 14, 15, 3};
    if (m.blend >= 1 && m.blend <= 5) {
      SetState(kernel, kStateBlend, kModes[m.blend], 0, context);
      if (m.blend <= 4) SetState(kernel, kStateDepthWrite, 0, 0, context);
    } else {
      const bool opaque = m.opaque == 1 && (!colorMul || colorMul->w >= 0.99999f);
      const int32_t mode = opaque ? 4 : 0;
      if (block[kStateBlend * 2] != mode) SetState(kernel, kStateBlend, mode, 0, context);
    }
  }
  if (cullOverride >= 0) {
    SetState(kernel, kStateCull, cullOverride, 0, context);
    *cullMarked = true;
  } else if (m.kind == 2 || m.kind == 3) {
    SetState(kernel, kStateCull, 1, 0, context);
    *cullMarked = true;
  } else if (*cullMarked) {
    SetState(kernel, kStateCull, 0, 0, context);
  }
  // A ParallelDrawContext keeps no references of its own: the kernel's serve both.
  SetState(kernel, kStateAlphaTest, 1, m.alpharefselect == 1 ? kernel->alphaRefHigh : kernel->alphaRefLow, context);
  // Addressing goes into the state block only: the texture binds read it.
  int32_t* words = StateBlock(kernel, context);
  static constexpr int32_t kAddress[3] = {1, 2, 3};
  const VPackTexEntry* first = m.texcount > 0 && m.textures ? &m.textures[0] : nullptr;
  const int32_t u = first ? first->words[1] : 0;
  const int32_t v = first ? first->words[2] : 0;
  words[kStateAddressing * 2] = u >= 0 && u <= 2 ? kAddress[u] : 1;
  words[kStateAddressing * 2 + 1] = v >= 0 && v <= 2 ? kAddress[v] : 1;
  int32_t bias = first ? first->words[3] : 0;
  bias = bias < -31 ? -31 : bias > 32 ? 32 : bias;
  SetState(kernel, kStateDetailBase, bias, 0, context);
  const int32_t filter = first && first->words[0] == 0 ? 0 : 1;
  SetState(kernel, kStateFilter, filter, filter, context);
}

void RestoreDrawStates(RenderContext* kernel, const int32_t* saved, ParallelDrawContext* context) {
  const int32_t* block = StateBlock(kernel, context);
  for (int32_t id : {kStateCull, kStateAlphaTest, kStateDepthBuffer, kStateDepthWrite, kStateDepthTest,
                     kStateDepthCompare, kStateBlend, kStateFilter}) {
    const bool pair = id == kStateAlphaTest || id == kStateFilter;
    if (block[id * 2] != saved[id * 2] || (pair && block[id * 2 + 1] != saved[id * 2 + 1]))
      SetState(kernel, id, saved[id * 2], saved[id * 2 + 1], context);
  }
  SetState(kernel, kStateAddressing, saved[kStateAddressing * 2], saved[kStateAddressing * 2], context);
  if (block[kStateDetailBase * 2] != saved[kStateDetailBase * 2])
    SetState(kernel, kStateDetailBase, saved[kStateDetailBase * 2], 0, context);
}

CTexBase* SlotTexture(RenderContext* kernel, int32_t slot) {
  if (slot < 0 || !kernel->textureManager) return nullptr;
  return ReadyTexSlot(kernel->textureManager, slot);
}

void BindSlot(RenderContext* kernel, int32_t id, int32_t unit, ParallelDrawContext* context) {
  // A missing texture binds the white one (BindTexBase's own default).
  BindTexBase(kernel, SlotTexture(kernel, id >= 0 ? id : kernel->whiteTexture), unit, kStagePixel, context);
}

}  // namespace

void SetVertexConstants(RenderContext* kernel, int32_t stage, int32_t reg, const void* data, int32_t words,
                        ParallelDrawContext* context) {
  if (!kernel || !data || words <= 0) return;
  void* copy = mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], static_cast<uint64_t>(words) * 4, 4);
  if (!copy) return;
  std::memcpy(copy, data, static_cast<size_t>(words) * 4);
  const ShaderConstantsPayload payload{copy, reg, words, stage};
  MeshDrawPush(kernel, kCmdShaderConstants, sizeof payload, &payload, context);
}

void DefaultMeshConstants(const ModelDrawRecord* draw) {
  RenderContext* kernel = draw->kernel;
  ParallelDrawContext* context = draw->context;
  const int32_t p = draw->program;
  float matrices[48];
  std::memcpy(matrices, draw->world, 64);
  std::memcpy(matrices + 16, draw->view, 64);
  std::memcpy(matrices + 32, draw->projection, 64);
  if (p == 41 || p == 19) matrices[32 + 14] -= 4.0f * kernel->settings.depthOffset;
  SetVertexConstants(kernel, kStageVertex, 0, matrices, 48, context);
  float colors[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  if (draw->colorMul) std::memcpy(colors, draw->colorMul, 16);
  if (draw->colorAdd) std::memcpy(colors + 4, draw->colorAdd, 16);
  SetVertexConstants(kernel, kStageVertex, 1, colors, 8, context);

  const KernelSettings& s = kernel->settings;
  float fog[7] = {s.fogScale, s.fogEnd, 0.0f, static_cast<float>(s.fogSwitch), s.fogColor[0], s.fogColor[1],
                  s.fogColor[2]};
  std::memcpy(&fog[2], &s.fogWord4, 4);
  float light[99] = {};
  std::memcpy(light + 96, s.afterFog, 12);
  const Matrix44* palette = draw->palette;
  const int32_t bones = draw->set ? draw->set->m_bonecount : 0;
  auto sendPalette = [&](int32_t reg) {
    const int32_t count = (bones + 1) * 16;
    if (palette) {
      SetVertexConstants(kernel, kStageVertex, reg, palette, count, context);
      return;
    }
    void* copy = mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], static_cast<uint64_t>(count) * 4, 4);
    if (!copy) return;
    for (int32_t b = 0; b <= bones; ++b) MatrixIdentity(static_cast<Matrix44*>(copy) + b);
    SetVertexConstants(kernel, kStageVertex, reg, copy, count, context);
  };
  auto send = [&](int32_t reg, const void* data, int32_t n) { SetVertexConstants(kernel, kStageVertex, reg, data, n, context); };
  switch (p) {
    // The demo data's fallback programs also take the fog block and the light words, which
    // carry the scene's sun while a field frame draws.
    case 10: sendPalette(2); send(3, fog, 7); send(4, s.lightWords, 12); send(5, s.shadowWords, 40); break;
    case 18: send(3, fog, 7); send(4, s.lightWords, 12); send(5, s.shadowWords, 40); break;
    case 55: sendPalette(2); break;
    case 11: sendPalette(2); send(3, fog, 7); send(4, light, 99); break;
    case 32: send(2, s.lightWords, 12); break;
    case 33: case 54: case 64: sendPalette(2); send(3, fog, 7); break;
    case 34: case 40: case 62: case 66: send(2, fog, 7); break;
    case 36: send(2, light, 99); break;
    case 39: send(2, fog, 7); send(3, light, 99); break;
    case 43: {
      sendPalette(2);
      send(3, fog, 7);
      const float zero[4] = {};
      send(4, draw->block ? draw->block : zero, 4);
      break;
    }
    case 63: send(2, fog, 7); send(3, s.lightWords, 12); break;
    default: break;
  }
}

void DefaultMeshTextures(const PackMaterialRecord* record) {
  const ModelDrawRecord* draw = record->draw;
  RenderContext* kernel = draw->kernel;
  ParallelDrawContext* context = draw->context;
  const int32_t* block = StateBlock(kernel, context);
  const int32_t blend = block[kStateBlend * 2];
  float pixel[3] = {block[kStateAlphaTest * 2] ? static_cast<float>(block[kStateAlphaTest * 2 + 1]) / 255.0f : 0.0f,
                    blend == 2 ? 1.0f : 0.0f, blend == 4 ? 1.0f : 0.0f};
  if (blend == 4) pixel[0] = 0.0f;
  SetVertexConstants(kernel, kStagePixel, 0, pixel, 3, context);
  const VPackDrawPack* m = record->material;
  const int32_t count = m && m->textures ? m->texcount : 0;
  const int32_t first = count > 0 ? m->textures[0].slot : -1;
  BindSlot(kernel, first, 0, context);
  const int32_t p = draw->program;
  // The demo programs read the sun's shadow depth at slot 1 while the map is on.
  if ((p == 10 || p == 18) && kernel->settings.shadowWords[32] != 0.0f && kernel->settings.shadowDepthSlot >= 0)
    BindSlot(kernel, kernel->settings.shadowDepthSlot, 1, context);
  if (p == 33 || p == 34 || p == 43) {
    const int32_t fourth = count >= 4 ? m->textures[3].slot : -1;
    BindSlot(kernel, fourth >= 0 ? fourth : first, 1, context);
  }
}

MeshDrawHooks DefaultMeshDrawHooks() {
  MeshDrawHooks hooks;
  hooks.texture = &DefaultMeshTextures;
  hooks.constants = &DefaultMeshConstants;
  return hooks;
}

void SetMeshDrawHooks(const MeshDrawHooks& hooks) { GetRenderArea().meshHooks = hooks; }
const MeshDrawHooks& GetMeshDrawHooks() { return GetRenderArea().meshHooks; }

int32_t ResolveMeshProgram(const RenderContext* kernel, int32_t program, bool hasPalette) {
  const int32_t fallback = hasPalette ? kPaletteFallback : kPlainFallback;
  if (program < 0 || program >= kShaderPrograms) return fallback;
  const ShaderProgramRecord& record = kernel->shaders.programs[program];
  if ((record.flags[0] && !hasPalette) || record.vertex < 0) return fallback;
  return program;
}

int32_t DrawMeshSet(RenderContext* kernel, VPackSet* set, const MeshDrawRequest& request) {
  if (!kernel || !set || !request.world || !request.view || !request.projection) return 0;
  ParallelDrawContext* context = request.context;
  const MeshDrawHooks hooks = GetMeshDrawHooks();
  Matrix44* palette = context && context->palette ? context->palette : set->m_bonebuffer;
  const RecorderInstance& instance = context ? context->instance : kernel->draw.recorderInstance;
  const RecorderInstance keptInstance = instance;

  int32_t p = request.program + 10;
  if (hooks.program) {
    const MeshProgramQuery query{instance.object, instance.count, p, request.nodeFlags, set->m_hasbones};
    p = hooks.program(&query);
    if (p < 0) return 0;
  }
  p = ResolveMeshProgram(kernel, p, palette != nullptr);

  set->m_framestamp = kernel->settings.submittedFrames.load(std::memory_order_acquire);
  ModelDrawRecord draw;
  draw.program = p;
  draw.requested = request.program + 10;
  draw.world = request.world;
  draw.view = request.view;
  draw.projection = request.projection;
  draw.block = request.block;
  draw.colorMul = request.colorMul;
  draw.colorAdd = request.colorAdd;
  draw.node = request.node;
  draw.blendOverride = request.blendOverride;
  draw.cullOverride = request.cullOverride;
  draw.nodeFlags = request.nodeFlags;
  const ShaderProgramRecord& record = kernel->shaders.programs[p];
  const int32_t shaders[5] = {record.vertex, record.hull, record.domain, record.geometry, record.pixel};
  static constexpr int32_t kKinds[5] = {kStageVertex, kStageHull, kStageDomain, kStageGeometry, kStagePixel};
  for (int32_t s = 0; s < 5; ++s) {
    draw.shaders[s] = shaders[s];
    draw.stageKinds[s] = shaders[s] >= 0 ? kKinds[s] : 0;
  }
  draw.kernel = kernel;
  draw.textures = kernel->textureManager;
  draw.set = set;
  draw.fogSwitch = kernel->settings.fogSwitch;
  draw.depthOffset = kernel->settings.depthOffset;
  draw.fogBlock = &kernel->settings.fogScale;
  draw.fogColor = kernel->settings.fogColor;
  draw.alphaRefLow = kernel->alphaRefLow;
  draw.alphaRefHigh = kernel->alphaRefHigh;
  draw.palette = palette;
  draw.context = context;
  draw.instance = instance.object;
  draw.instanceCount = instance.count;
  const bool cullTest = hooks.cull && request.cullExempt == 0;

  RecordLayout(kernel, set->ProgramLayout(kernel, p), context);
  int32_t saved[kSavedStateWords];
  std::memcpy(saved, StateBlock(kernel, context), sizeof saved);
  const int32_t depthWrite = saved[kStateDepthWrite * 2];
  const Matrix44& w = *request.world;
  const float sx = std::fabs(w.m[0] + w.m[4] + w.m[8]);
  const float sy = std::fabs(w.m[1] + w.m[5] + w.m[9]);
  const float sz = std::fabs(w.m[2] + w.m[6] + w.m[10]);
  const float scale = sx > sy ? (sx > sz ? sx : sz) : (sy > sz ? sy : sz);
  SetState(kernel, kStateCull, 0, 0, context);

  bool applied = false, cullMarked = false, drawnAny = false;
  int32_t previousMaterial = -1, previousOpaque = -1;
  bool stageSet[3] = {};
  for (int32_t i = 0; i < set->m_drawpackcount; ++i) {
    hal::gpu::Buffer* vb = set->m_vertexbuffers[i];
    hal::gpu::Buffer* ib = set->m_indexbuffers[i];
    const int32_t indexCount = set->m_indexcopies[i].count;
    if (!vb || !ib || indexCount <= 0) continue;
    if (cullTest) {
      Vec4 sphere = set->m_spheres[i];
      sphere.w *= scale;
      if (hooks.cull(&sphere, &draw, hooks.camera) == 0) continue;
    }
    const VPackDrawPack& material = set->m_drawpacks[i];
    const bool same = drawnAny && set->m_materialnumbers[i] == previousMaterial && material.opaque == previousOpaque;
    if (!same) {
      SetState(kernel, kStateDepthWrite, depthWrite, 0, context);
      ApplyMeshMaterial(kernel, material, &cullMarked, request.cullOverride, request.blendOverride, request.colorMul,
                        context);
      applied = true;
    }
    if (request.cullOverride >= 0) {
      SetState(kernel, kStateCull, request.cullOverride, 0, context);
      cullMarked = true;
    }
    const PackMaterialRecord hookRecord{&draw, i, &material};
    if (!same) {
      const int32_t pixel = hooks.pixelProgram ? hooks.pixelProgram(&hookRecord) : p;
      SetStageProgram(kernel, kStagePixel, pixel, context);
      if (hooks.texture) hooks.texture(&hookRecord);
      const MeshMaterialHookFn stageHooks[3] = {hooks.hull, hooks.domain, hooks.geometry};
      for (int32_t s = 0; s < 3; ++s) {
        if (shaders[s + 1] < 0) continue;
        SetStageProgram(kernel, kKinds[s + 1], p, context);
        stageSet[s] = true;
        if (stageHooks[s]) stageHooks[s](&hookRecord);
      }
    }
    if (!drawnAny) {
      SetStageProgram(kernel, kStageVertex, p, context);
      if (hooks.constants) hooks.constants(&draw);
      if (hooks.afterConstants) hooks.afterConstants(&draw);
    }
    drawnAny = true;
    previousMaterial = set->m_materialnumbers[i];
    previousOpaque = material.opaque;
    if (material.skip) continue;
    const DrawPayload payload{indexCount, 0, kernel->settings.wireframe, set->m_vpacks[i].stride, 0, ib, vb};
    MeshDrawPush(kernel, kCmdDraw, sizeof payload, &payload, context);
  }
  SetState(kernel, kStateDepthWrite, depthWrite, 0, context);
  if (applied || cullMarked || request.blendOverride != 0 || request.cullOverride != 0)
    RestoreDrawStates(kernel, saved, context);
  for (int32_t s = 0; s < 3; ++s)
    if (stageSet[s]) SetStageProgram(kernel, kKinds[s + 1], -1, context);
  RecordLayout(kernel, nullptr, context);
  const RecorderInstance& now = context ? context->instance : kernel->draw.recorderInstance;
  if (now.object != keptInstance.object || now.count != keptInstance.count)
    SetInstanceBuffer(kernel, keptInstance.object, keptInstance.count, 0, context);
  return 1;
}
