// The vertex builders: element meshes (plain and tapered), trails in the three vertex formats,
// and the wire views of hit volumes and vibration ranges. Each writes straight into the
// packet's vertex memory and never past the count it was given.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effect/effect_data.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"

namespace {

struct StageRects {
  float u0[4] = {}, v0[4] = {}, u1[4] = {}, v1[4] = {};
  float U(int32_t k, float u) const { return (1.0f - u) * u0[k] + u * u1[k]; }
  float V(int32_t k, float v) const { return (1.0f - v) * v0[k] + v * v1[k]; }
};

uint8_t AddByte(float v) { return static_cast<uint8_t>((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f); }

void SetPosition(float out[3], const float in[3]) { std::memcpy(out, in, 3 * sizeof(float)); }

// One mesh vertex in a vertex type; the tapered builder hands its own position and normals.
void WriteMeshVertex(void* out, int32_t i, int32_t type, const EffectMeshVertex& s, const StageRects& r,
                     const float position[3], const int8_t* normal, const int8_t* tangent, int8_t w) {
  switch (type) {
    case 1: {
      auto& v = static_cast<EffectVertex24*>(out)[i];
      v.u = r.U(0, s.u[0]);
      v.v = r.V(0, s.v[0]);
      std::memcpy(v.colour, s.colour, 4);
      SetPosition(v.position, position);
      break;
    }
    case 2: {
      auto& v = static_cast<EffectVertex32*>(out)[i];
      v.u = r.U(0, s.u[0]);
      v.v = r.V(0, s.v[0]);
      std::memcpy(v.colour, s.colour, 4);
      std::memset(v.add, 0, 4);
      SetPosition(v.position, position);
      v.zero = 0.0f;
      break;
    }
    default: {
      auto& v = static_cast<EffectVertex64*>(out)[i];
      for (int32_t k = 0; k < 4; ++k) {
        v.uv[k][0] = r.U(k, s.u[k]);
        v.uv[k][1] = r.V(k, s.v[k]);
      }
      std::memcpy(v.colour, s.colour, 4);
      std::memset(v.add, 0, 4);
      for (int32_t k = 0; k < 3; ++k) {
        v.normal[k] = normal[k];
        v.tangent[k] = tangent[k];
      }
      v.normal[3] = v.tangent[3] = w;
      SetPosition(v.position, position);
      v.matrixIndex = 0.0f;
      break;
    }
  }
}

StageRects RectsFor(const EffectInstance* inst, int32_t type) {
  StageRects r;
  const int32_t n = type == 3 ? EffectElement::UsedTexSlots(inst->element) : 1;
  ComputeStageRects(r.u0, r.v0, r.u1, r.v1, n, inst);
  return r;
}

// Plain view vertices of a debug wire mesh.
int32_t BuildViewVertices(void* out, int32_t count, int32_t type, const EffectMeshVertex* mesh, int32_t meshCount) {
  if (!out || !mesh || type < 1 || type > 3) return 0;
  const int32_t n = std::min(count, meshCount);
  static constexpr int8_t kNormal[3] = {0, 0, 127};
  static constexpr int8_t kTangent[3] = {127, 0, 0};
  StageRects zero;
  for (int32_t i = 0; i < n; ++i) {
    EffectMeshVertex s = mesh[i];
    for (int32_t k = 0; k < 4; ++k) s.u[k] = s.v[k] = 0.0f;
    WriteMeshVertex(out, i, type, s, zero, s.position, kNormal, kTangent, 127);
  }
  return n;
}

// One trail vertex at fraction f across the ribbon, in the vertex type kType.
template <int32_t kType>
struct TrailWriter {
  void* out;
  int32_t capacity;
  int32_t written = 0;
  uint32_t swap = 0;  // bit i: texture slot i runs along v
  uint8_t add[4] = {};
  int8_t w = 127;

  bool Put(const PyrelTrailPoint* p, float f, bool clear) {
    if (written >= capacity) return false;
    float pos[3] = {p->edgeA.x + (p->edgeB.x - p->edgeA.x) * f, p->edgeA.y + (p->edgeB.y - p->edgeA.y) * f,
                    p->edgeA.z + (p->edgeB.z - p->edgeA.z) * f};
    float uv[4][2];
    constexpr int32_t layers = kType == 3 ? 4 : 1;
    for (int32_t i = 0; i < layers; ++i) {
      const float* t = p->tex[i];
      const float along = t[0] + (t[2] - t[0]) * f;
      const float across = t[1] + (t[3] - t[1]) * f;
      const bool swapped = (swap >> i) & 1u;
      uv[i][0] = swapped ? across : along;
      uv[i][1] = swapped ? along : across;
    }
    uint8_t colour[4] = {p->colour[0], p->colour[1], p->colour[2], clear ? uint8_t{0} : p->colour[3]};
    const int32_t i = written++;
    if constexpr (kType == 1) {
      auto& v = static_cast<EffectVertex24*>(out)[i];
      v.u = uv[0][0];
      v.v = uv[0][1];
      std::memcpy(v.colour, colour, 4);
      SetPosition(v.position, pos);
    } else if constexpr (kType == 2) {
      auto& v = static_cast<EffectVertex32*>(out)[i];
      v.u = uv[0][0];
      v.v = uv[0][1];
      std::memcpy(v.colour, colour, 4);
      std::memcpy(v.add, add, 4);
      SetPosition(v.position, pos);
      v.zero = 0.0f;
    } else {
      auto& v = static_cast<EffectVertex64*>(out)[i];
      std::memcpy(v.uv, uv, sizeof uv);
      std::memcpy(v.colour, colour, 4);
      std::memcpy(v.add, add, 4);
      for (int32_t k = 0; k < 3; ++k) {
        v.normal[k] = p->normal[k];
        v.tangent[k] = p->tangent[k];
      }
      v.normal[3] = v.tangent[3] = w;
      SetPosition(v.position, pos);
      v.matrixIndex = 0.0f;
    }
    return true;
  }
};

template <int32_t kType>
int32_t BuildTrail(void* out, int32_t count, const EffectInstance* inst, const DrawPacket* packet) {
  if (!out || count <= 0 || !inst->trailHead) return 0;
  const EffectElement* e = inst->element;
  TrailWriter<kType> w{out, count};
  for (int32_t i = 0; i < 4; ++i)
    if (e->texSlots[i].texFlags & 2u) w.swap |= 1u << i;
  if (packet && kType != 1) {
    for (int32_t k = 0; k < 3; ++k) w.add[k] = AddByte(packet->colourAdd[k]);
  }
  if (e->shaderType == 1 && (e->shaderFlags & 2u)) w.w = 0;
  const int32_t strips = TrailStripCount(inst);
  const bool soft = (e->shapeFlags & 0x100u) != 0;
  const PyrelTrailPoint* last = nullptr;
  for (int32_t j = 0; j < strips; ++j) {
    const float f0 = static_cast<float>(j) / static_cast<float>(strips);
    const float f1 = static_cast<float>(j + 1) / static_cast<float>(strips);
    const bool clear0 = soft && j == 0, clear1 = soft && j == strips - 1;
    if (j > 0) {
      // Degenerate joins between strips: the last vertex twice, the next first vertex twice.
      const float lastF = static_cast<float>(j) / static_cast<float>(strips);
      if (!w.Put(last, lastF, true) || !w.Put(last, lastF, true)) return w.written;
      if (!w.Put(inst->trailHead, f0, true) || !w.Put(inst->trailHead, f0, true)) return w.written;
    }
    for (const PyrelTrailPoint* p = inst->trailHead; p; p = p->older) {
      if (!w.Put(p, f0, clear0) || !w.Put(p, f1, clear1)) return w.written;
      last = p;
    }
  }
  return w.written;
}

}  // namespace

int32_t EffectVertexStride(int32_t type) { return type == 1 ? 24 : (type == 2 ? 32 : (type == 3 ? 64 : 0)); }

void ComputeStageRects(float* u0, float* v0, float* u1, float* v1, int32_t n, const EffectInstance* inst) {
  const EffectElement* e = inst->element;
  const int32_t shape = e->shapeType;
  const bool rounded = shape == 5 || shape == 6 || shape == 7 || shape == 8 || shape == 12;
  for (int32_t k = 0; k < n && k < 4; ++k) {
    const float* r = inst->texRects[k];  // left, top, right, bottom
    const uint32_t flags = e->texSlots[k].texFlags;
    if ((flags & 4u) && !(flags & 1u) && rounded) {
      u0[k] = r[0] + 0.5f - r[2] / 2.0f;
      u1[k] = r[0] + 0.5f + r[2] / 2.0f;
      v0[k] = r[1] + 0.5f - r[2] / 2.0f;
      v1[k] = r[1] + 0.5f + r[2] / 2.0f;
    } else {
      u0[k] = r[0];
      v0[k] = r[1];
      u1[k] = r[2];
      v1[k] = r[3];
    }
  }
}

int32_t BuildMeshVertices(const DrawPacket*, void* out, int32_t count, int32_t type, const EffectInstance* inst) {
  const ElementMesh& mesh = inst->element->meshes[0];
  if (!out || !mesh.vertices || type < 1 || type > 3) return 0;
  const auto* src = reinterpret_cast<const EffectMeshVertex*>(mesh.vertices);
  const int32_t n = std::min(count, mesh.count);
  const StageRects r = RectsFor(inst, type);
  for (int32_t i = 0; i < n; ++i)
    WriteMeshVertex(out, i, type, src[i], r, src[i].position, src[i].normal, src[i].tangent, 0);
  return n;
}

int32_t BuildTaperedMeshVertices(const DrawPacket*, void* out, int32_t count, int32_t type,
                                 const EffectInstance* inst, float a) {
  const EffectElement* e = inst->element;
  const ElementMesh& mesh = e->meshes[0];
  if (!out || !mesh.vertices || type < 1 || type > 3) return 0;
  const auto* src = reinterpret_cast<const EffectMeshVertex*>(mesh.vertices);
  const int32_t n = std::min(count, mesh.count);
  const StageRects r = RectsFor(inst, type);
  const float px = e->pivot[0], py = e->pivot[1], pz = e->pivot[2];
  const bool tilt = type == 3 && e->shaderType == 1 && (e->shaderFlags & 2u) && a != 1.0f;
  const float h = tilt ? SafeAtan2(1.0f, 0.25f - 0.25f * a) - 1.5707964f : 0.0f;
  const float ch = std::cos(h), sh = std::sin(h);
  // Strip neighbours share their source normal and tangent: the tilted pair of the last one
  // is kept.
  int8_t lastIn[6] = {}, lastN[3] = {}, lastT[3] = {};
  bool haveLast = false;
  for (int32_t i = 0; i < n; ++i) {
    const EffectMeshVertex& s = src[i];
    const float t = s.position[2] + pz;
    const float k = t * a + (1.0f - t);
    const float pos[3] = {(s.position[0] + px) * k - px, (s.position[1] + py) * k - py, s.position[2]};
    if (!tilt) {
      WriteMeshVertex(out, i, type, s, r, pos, s.normal, s.tangent, 127);
      continue;
    }
    const int8_t in[6] = {s.normal[0], s.normal[1], s.normal[2], s.tangent[0], s.tangent[1], s.tangent[2]};
    if (haveLast && std::memcmp(in, lastIn, sizeof in) == 0) {
      WriteMeshVertex(out, i, type, s, r, pos, lastN, lastT, 0);
      continue;
    }
    const float nx = s.normal[0], ny = s.normal[1];
    const float tx = s.tangent[0], ty = s.tangent[1], tz = s.tangent[2];
    const float phi = SafeAtan2(ny, nx);
    const float cp = std::cos(phi), sp = std::sin(phi);
    const float rr = nx * cp + ny * sp, q = ny * cp - nx * sp;
    const float N[3] = {rr * ch * cp - q * sp, rr * ch * sp + q * cp, -rr * sh};
    constexpr float kE = 1.6292068e-7f;
    const float g = tx * cp + ty * sp;
    const float b = ty * cp - tx * sp - kE * tz;
    const float d = -kE * (ty * cp - tx * sp) - tz;
    const float m = b * sh + g * ch;
    const float R[3] = {m * cp - d * sp, m * sp + d * cp, b * ch - g * sh};
    EffectMeshVertex packed = s;
    PackNormalTangent(&packed, N, R);
    std::memcpy(lastIn, in, sizeof in);
    std::memcpy(lastN, packed.normal, sizeof lastN);
    std::memcpy(lastT, packed.tangent, sizeof lastT);
    haveLast = true;
    WriteMeshVertex(out, i, type, s, r, pos, packed.normal, packed.tangent, 0);
  }
  return n;
}

int32_t TrailStripCount(const EffectInstance* inst) {
  const EffectElement* e = inst->element;
  return std::max(e->segmentsV, (e->shapeFlags & 0x100u) ? 2 : 1);
}

int32_t TrailVertexCount(const EffectInstance* inst) {
  const int64_t n = int64_t{TrailStripCount(inst)} * (inst->trailCount + 2) * 2 - 4;
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
}

int32_t BuildTrailVertices24(void* out, int32_t count, const EffectInstance* inst) {
  return BuildTrail<1>(out, count, inst, nullptr);
}
int32_t BuildTrailVertices32(const DrawPacket* packet, void* out, int32_t count, const EffectInstance* inst) {
  return BuildTrail<2>(out, count, inst, packet);
}
int32_t BuildTrailVertices64(const DrawPacket* packet, void* out, int32_t count, const EffectInstance* inst) {
  return BuildTrail<3>(out, count, inst, packet);
}

int32_t BuildHitVolumeVertices(void* out, int32_t count, int32_t type, const EffectInstance* inst,
                               const EffectMeshVertex* mesh, int32_t meshCount) {
  if (!mesh) {
    const ElementMesh& view = inst->element->meshes[1];
    mesh = reinterpret_cast<const EffectMeshVertex*>(view.vertices);
    meshCount = view.count;
  }
  return BuildViewVertices(out, count, type, mesh, meshCount);
}

int32_t BuildVibrationVertices(void* out, int32_t count, int32_t type, const EffectInstance* inst) {
  const ElementMesh& view = inst->element->meshes[2];
  return BuildViewVertices(out, count, type, reinterpret_cast<const EffectMeshVertex*>(view.vertices), view.count);
}

int32_t GenerateHitVolumeShape(EffectMeshVertex* vertices, int32_t* primitive, const EffectInstance* inst, float s1,
                               float s2, float s3, float angle) {
  int32_t kind = 4;
  if (primitive) *primitive = kind;
  const EffectElement* e = inst->element;
  if (!(e->collisionFlags & 1u)) return 0;
  const uint8_t characters = (e->collisionFlags & 2u) ? 255 : 0;
  const uint8_t map = (e->collisionFlags & 0xCu) ? 255 : 0;
  int32_t n = 0;
  switch (e->collisionKind) {
    case 2:
    case 5:
      n = WireCapsule(vertices, &kind, s1, s2, characters, map);
      break;
    case 3:
      n = WireSector(vertices, &kind, angle * 0.017453292f, characters, map);
      break;
    case 4:
      n = WireTorus(vertices, &kind, s1, s2, characters, map);
      break;
    case 6:
      n = WireCapsule(vertices, &kind, s1, std::fabs(s3 + s2 + angle), characters, map);
      break;
    default:
      return 0;
  }
  if (primitive) *primitive = kind;
  return n;
}
