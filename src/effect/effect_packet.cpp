// The draw packets of an instance (main, hit volume, vibration range), the per-worker vertex
// chunks they draw their memory from, and the render states a packet switches on.
#include "effect/effect_packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"
#include "render/kernel/render_state.h"

namespace {

using WaterStateFn = int32_t (*)(EffectInstance* instance, uint8_t first, int32_t previous);

constexpr uint64_t kChunkBytes = 0x80000;
constexpr uint64_t kHeapLimit = uint64_t{8} << 30;
constexpr uint64_t kHeapReserve = uint64_t{16} << 20;

int32_t VertexTypeFor(int32_t shaderType) { return shaderType == 0 ? 2 : (shaderType == 1 ? 3 : 1); }

void Header(DrawPacket* p, CPyrelManager* m, EffectInstance* inst, int32_t layerParam) {
  const EffectElement* e = inst->element;
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->instance = inst;
  p->manager = m;
  p->group = inst->group;
  p->layerKey = layerParam >= 0 ? layerParam : static_cast<int32_t>(e->attributeId);
  p->waterKey = layerParam >= 0 ? 0 : inst->waterState;
  p->fourthKey = 0x7FFFFFFF;
  p->model = nullptr;
  for (int32_t& t : p->texIds) t = -1;
  p->world = IdentityMatrix;
  for (float& c : p->colourMul) c = 1.0f;
  p->states = PacketStates{0, 0, 0, 1, 5};
}

Vec4 Translation(const Matrix44& m) { return Vec4{m.m[12], m.m[13], m.m[14], 0.0f}; }
float Distance(const Vec4& a, const Vec4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

void* AllocPacketVertices(CPyrelManager* m, uint32_t worker, const EffectInstance* inst, uint32_t n) {
  const uint64_t b = (uint64_t{n} + 15u) & ~uint64_t{15};
  PyrelWorkerArea& area = m->frame.workers[worker];
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    for (PyrelDrawBuffer* c = area.drawBuffers; c; c = c->next) {
      if (c->group != inst->group || !c->memory || c->size - c->used < b) continue;
      void* out = static_cast<uint8_t*>(c->memory) + c->used;
      c->used += b;
      c->lastUse = m->frame.frameSerial;
      return out;
    }
    if (attempt == 1) break;
    auto* node = static_cast<PyrelDrawBuffer*>(CPyrelMemoryPool::Alloc(&m->drawBuffers, worker));
    if (!node) return nullptr;
    const uint64_t capacity = n < kChunkBytes ? kChunkBytes : b;
    // The block is 15 bytes larger so that its aligned start still leaves the capacity.
    void* block = 2 * capacity + kHeapReserve > kHeapLimit ? nullptr : EffectAlloc(capacity + 15);
    if (!block) {
      CPyrelMemoryPool::Free(&m->drawBuffers, worker, node, false);
      return nullptr;
    }
    node->memory = block;
    node->group = inst->group;
    node->lastUse = m->frame.frameSerial;
    node->used = (16u - (reinterpret_cast<uintptr_t>(block) & 15u)) & 15u;
    node->size = capacity + node->used;
    node->next = area.drawBuffers;
    area.drawBuffers = node;
  }
  return nullptr;
}

void AgeDrawBuffers(CPyrelManager* m, uint32_t worker, bool freeAll) {
  PyrelDrawBuffer** link = &m->frame.workers[worker].drawBuffers;
  const uint32_t serial = m->frame.frameSerial;
  while (PyrelDrawBuffer* c = *link) {
    if (m->frame.mode != -1 && c->group != m->frame.mode) {
      link = &c->next;
      continue;
    }
    if (freeAll || serial - c->lastUse >= 32u) {
      *link = c->next;
      EffectFree(c->memory);
      CPyrelMemoryPool::Free(&m->drawBuffers, worker, c, false);
      continue;
    }
    c->used = (16u - (reinterpret_cast<uintptr_t>(c->memory) & 15u)) & 15u;
    link = &c->next;
  }
}

bool BuildMainPacket(DrawPacket* p, uint32_t worker, CPyrelManager* m, EffectInstance* inst, int32_t layerParam) {
  const EffectElement* e = inst->element;
  Header(p, m, inst, layerParam);
  if (e->shapeType != 0) {
    p->layerKey = static_cast<int32_t>(e->attributeId);
    p->waterKey = inst->waterState;
    p->fourthKey = static_cast<int32_t>(e->drawKey);
    p->stateWord = e->shapeFlags;
    p->stateValues[0] = e->sortKey0;
    p->stateValues[1] = e->sortKey1;
    p->stateValues[2] = e->sortKey2;
    for (int32_t k = 0; k < 4; ++k) p->texIds[k] = e->texSlots[k].texId;
  }
  p->model = e->shapeType == 2 ? inst->model : nullptr;
  p->world = inst->drawMatrix;
  std::memcpy(p->colourMul, inst->colour, sizeof p->colourMul);
  std::memcpy(p->colourAdd, inst->secondColour, sizeof p->colourAdd);
  p->depthBias = e->size[2];
  p->alphaRef = inst->alphaRef;
  if (e->shaderType == 1)
    for (int32_t i = 0; i < 5; ++i) {
      if (!(e->shaderFlags & (1u << i))) continue;
      p->paramOn[i] = 1;
      if (!PyrelTrackValue(e, kTrackSDSP + i, inst->time, p->params[i]))
        std::memcpy(p->params[i], e->shaderParams[i].values, 4 * sizeof(float));
      p->params[i][4] = e->shaderParams[i].scalar;
    }
  if (e->shapeType != 0) {
    const uint32_t f = e->shapeFlags;
    p->states.blend = e->sortKey0;
    p->states.cull = e->sortKey1;
    p->states.depth = e->sortKey2;
    p->states.alphaRef = std::clamp(inst->alphaRef, 1, 255);
    p->states.flags = (f & 1u) | ((f & 2u) ? 0 : 2) | 4 | ((f & 0x80u) ? 8 : 0);
  }
  const int32_t type = VertexTypeFor(e->shaderType);
  const uint32_t stride = static_cast<uint32_t>(EffectVertexStride(type));
  const bool trail = e->shapeType == 9 || e->shapeType == 10;
  if (e->shapeType == 2) {
    // A model draws itself.
  } else if (trail) {
    if (inst->trailCount >= 2) {
      // Cut at what one packet holds; the builders write no more than was allocated.
      const int32_t needed = TrailVertexCount(inst);
      const int32_t count = std::min(needed, 0xFFFF);
      if (void* v = AllocPacketVertices(m, worker, inst, static_cast<uint32_t>(count) * stride)) {
        int32_t written = 0;
        if (type == 1)
          written = BuildTrailVertices24(v, count, inst);
        else if (type == 2)
          written = BuildTrailVertices32(p, v, count, inst);
        else
          written = BuildTrailVertices64(p, v, count, inst);
        if (written != needed) ErrorLog("Pyrel Locus VtxCount is not match\n");
        p->vertices = v;
        p->vertexType = type;
        p->primitive = 1;
        p->vertexCount = static_cast<uint32_t>(written);
        p->byteCount = p->vertexCount * stride;
      }
      // Trail vertices are in world space.
      p->world = IdentityMatrix;
      for (float& c : p->colourMul) c = 1.0f;
      for (float& c : p->colourAdd) c = 0.0f;
      p->baked = 1;
    }
  } else {
    const ElementMesh& mesh = e->meshes[0];
    if (mesh.count > 0 && mesh.vertices) {
      const auto count = static_cast<uint32_t>(mesh.count);
      if (void* v = AllocPacketVertices(m, worker, inst, count * stride)) {
        const bool tapered = e->shapeType == 5 || e->shapeType == 6 || e->shapeType == 12;
        const int32_t written = tapered ? BuildTaperedMeshVertices(p, v, mesh.count, type, inst, inst->scaleW)
                                        : BuildMeshVertices(p, v, mesh.count, type, inst);
        p->vertices = v;
        p->vertexType = type;
        p->primitive = mesh.primitiveKind;
        p->vertexCount = static_cast<uint32_t>(written);
        p->byteCount = p->vertexCount * stride;
      }
    }
  }
  p->valid = (p->vertices && p->vertexCount > 0) || p->model ? 1 : 0;
  return p->valid != 0;
}

bool BuildHitVolumePacket(DrawPacket* p, uint32_t worker, CPyrelManager* m, EffectInstance* inst, int32_t layerParam) {
  const EffectElement* e = inst->element;
  Header(p, m, inst, layerParam);
  float s[4];
  if (!PyrelTrackValue(e, kTrackCOLL, inst->time, s)) s[0] = s[1] = s[2] = s[3] = 0.0f;
  const float factor = PyrelSizeFactor(inst);
  for (int32_t i = 0; i < 3; ++i) s[i] *= factor;  // the fourth value is the sector's angle
  if (e->collisionKind == 5) s[1] = Distance(Translation(inst->previousWorld), Translation(inst->world));
  if (e->collisionKind == 6) s[1] = Distance(Translation(inst->matrixACopy), Translation(inst->matrixBCopy));
  // The unit shapes are built around the origin: the packet puts them at the instance.
  const Vec4 at = e->collisionKind == 6 ? Translation(inst->matrixACopy) : Translation(inst->world);
  p->world.m[12] = at.x;
  p->world.m[13] = at.y;
  p->world.m[14] = at.z;
  const ElementMesh& view = e->meshes[1];
  const auto* mesh = reinterpret_cast<const EffectMeshVertex*>(view.vertices);
  int32_t count = view.count;
  int32_t primitive = view.primitiveKind;
  if (!mesh || count <= 0) {
    count = GenerateHitVolumeShape(nullptr, &primitive, inst, s[0], s[1], s[2], s[3]);
    if (count <= 0) return false;
    auto* temp = static_cast<EffectMeshVertex*>(
        AllocPacketVertices(m, worker, inst, static_cast<uint32_t>(count) * sizeof(EffectMeshVertex)));
    if (!temp) return false;
    const int32_t made = GenerateHitVolumeShape(temp, &primitive, inst, s[0], s[1], s[2], s[3]);
    if (made != count) ErrorLog("Pyrel Collision VtxCount is not match\n");
    count = std::min(made, count);
    mesh = temp;
  }
  void* v = AllocPacketVertices(m, worker, inst, static_cast<uint32_t>(count) * 32u);
  if (!v) return false;
  const int32_t written = BuildHitVolumeVertices(v, count, 2, inst, mesh, count);
  if (written != count) ErrorLog("Pyrel Collision VtxCount is not match\n");
  p->vertices = v;
  p->vertexType = 2;
  p->primitive = primitive;
  p->vertexCount = static_cast<uint32_t>(written);
  p->byteCount = p->vertexCount * 32u;
  p->valid = written > 0 ? 1 : 0;
  return p->valid != 0;
}

bool BuildVibrationPacket(DrawPacket* p, uint32_t worker, CPyrelManager* m, EffectInstance* inst, int32_t layerParam) {
  const EffectElement* e = inst->element;
  Header(p, m, inst, layerParam);
  const float r = PyrelSizeFactor(inst) * (e->vibRange >= 0.0f ? e->vibRange : 100.0f);
  p->world.m[0] = p->world.m[5] = p->world.m[10] = r;
  p->world.m[12] = inst->world.m[12];
  p->world.m[13] = inst->world.m[13];
  p->world.m[14] = inst->world.m[14];
  const ElementMesh& view = e->meshes[2];
  if (!view.vertices || view.count <= 0) return false;
  void* v = AllocPacketVertices(m, worker, inst, static_cast<uint32_t>(view.count) * 32u);
  if (!v) return false;
  const int32_t written = BuildVibrationVertices(v, view.count, 2, inst);
  p->vertices = v;
  p->vertexType = 2;
  p->primitive = view.primitiveKind;
  p->vertexCount = static_cast<uint32_t>(written);
  p->byteCount = p->vertexCount * 32u;
  p->valid = written > 0 ? 1 : 0;
  return p->valid != 0;
}

bool BuildInstancePackets(CPyrelManager* m, EffectInstance* inst, uint32_t worker, bool visible, int32_t debugKinds) {
  const EffectElement* e = inst->element;
  bool built[3] = {false, false, false};
  if (visible) {
    const bool trail = e->shapeType == 9 || e->shapeType == 10;
    const bool main = e->shapeType == 0 ? (debugKinds & 1) != 0 : (inst->colour[3] > 0.0f || trail);
    if (main) {
      const auto water = reinterpret_cast<WaterStateFn>(m->callbacks[6]);
      if (e->attributeFlag == 1 && water) {
        inst->waterState = water(inst, inst->waterQueried ? 0 : 1, inst->waterState);
        inst->waterQueried = 1;
      } else {
        inst->waterState = 0;
      }
    }
    using Builder = bool (*)(DrawPacket*, uint32_t, CPyrelManager*, EffectInstance*, int32_t);
    const Builder builders[3] = {BuildMainPacket, BuildHitVolumePacket, BuildVibrationPacket};
    const bool wanted[3] = {main, (debugKinds & 2) && (e->collisionFlags & 1u), (debugKinds & 4) && (e->vibFlags & 1u)};
    for (int32_t k = 0; k < 3; ++k) {
      if (!wanted[k]) continue;
      if (!inst->drawPackets[k]) inst->drawPackets[k] = CPyrelMemoryPool::Alloc(&m->drawPackets, worker);
      if (!inst->drawPackets[k]) continue;
      built[k] = builders[k](static_cast<DrawPacket*>(inst->drawPackets[k]), worker, m, inst, m->drawParams[1 + k]);
    }
  }
  for (int32_t k = 0; k < 3; ++k)
    if (!built[k] && inst->drawPackets[k]) {
      CPyrelMemoryPool::Free(&m->drawPackets, worker, inst->drawPackets[k], false);
      inst->drawPackets[k] = nullptr;
    }
  return built[0] || built[1] || built[2];
}

void ApplyPacketStates(const PacketStates* s, const PacketStates* prev, RenderContext* context, int32_t value,
                       int32_t* contextWord, PacketStateSetter set) {
  if (!set) set = SetState;
  const bool all = prev == nullptr;
  if (all || s->blend != prev->blend) {
    static constexpr int32_t kBlend[5] = {0, 1, 2, 14, 15};
    if (s->blend >= 0 && s->blend < 5) set(context, 0, kBlend[s->blend], 0, nullptr, 0);
  }
  if (all || s->cull != prev->cull) {
    if (s->cull == 0) set(context, 1, 1, 0, nullptr, 0);
    if (s->cull == 1) set(context, 1, 2, 0, nullptr, 0);
  }
  if (all || s->depth != prev->depth) {
    static constexpr int32_t kDepth[3] = {0, 2, 1};
    if (s->depth >= 0 && s->depth < 3) set(context, 6, kDepth[s->depth], 0, nullptr, 0);
  }
  if (all || s->alphaRef != prev->alphaRef) set(context, 2, s->alphaRef > 0 ? 1 : 0, std::max(s->alphaRef, 0), nullptr, 0);
  const int32_t diff = all ? -1 : (s->flags ^ prev->flags);
  if (diff & 4) set(context, 7, (s->flags & 4) ? 1 : 0, 0, nullptr, 0);
  if (diff & 1) set(context, 9, (s->flags & 1) ? 1 : 0, 0, nullptr, 0);
  if (diff & 2) set(context, 5, (s->flags & 2) ? 1 : 0, 0, nullptr, 0);
  if (diff & 8) {
    if (contextWord) *contextWord = (s->flags & 8) ? value : 0;
    if (all) {
      set(context, 3, 1, 0, nullptr, 0);
      set(context, 8, 0, 0, nullptr, 0);
    }
  }
}
