// What an instance hands to drawing: its draw packets, the three vertex formats they carry and
// the builders that fill the vertices from element meshes, tapered meshes, trails and the debug
// views of hit volumes and vibration ranges.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CPyrelManager;
struct EffectInstance;
struct RenderContext;
struct ParallelDrawContext;
struct EffectMeshVertex;
class CNode;

struct EffectVertex24 {
  float u, v;
  uint8_t colour[4];
  float position[3];
};
struct EffectVertex32 {
  float u, v;
  uint8_t colour[4];
  uint8_t add[4];
  float position[3];
  float zero;
};
struct EffectVertex64 {
  float uv[4][2];
  uint8_t colour[4];
  uint8_t add[4];
  int8_t normal[4];
  int8_t tangent[4];
  float position[3];
  float matrixIndex;
};
static_assert(sizeof(EffectVertex24) == 24 && sizeof(EffectVertex32) == 32 && sizeof(EffectVertex64) == 64,
              "the vertex formats keep their strides");

// Stride of a vertex type (1, 2, 3); 0 for any other.
int32_t EffectVertexStride(int32_t vertexType);

// The render-state block of a packet.
struct PacketStates {
  int32_t blend, cull, depth, alphaRef, flags;
};

struct DrawPacket {
  EffectInstance* instance;
  CPyrelManager* manager;
  DrawPacket* batchEnd;
  uint8_t valid;
  uint8_t baked;      // claimed with an atomic exchange by the worker that bakes it
  uint8_t mergeable;  // the next packet in the sorted order may join this one's batch
  uint32_t batchVertices;
  uint32_t batchBytes;
  int32_t group, layerKey, waterKey;
  int32_t fourthKey;
  uint32_t stateWord;
  int32_t stateValues[3];
  PacketStates states;
  CNode* model;
  void* vertices;
  int32_t vertexType;
  int32_t primitive;
  uint32_t vertexCount;
  uint32_t byteCount;
  int32_t texIds[4];
  Matrix44 world;
  float colourMul[4];
  float colourAdd[4];
  uint8_t paramOn[5];
  float params[5][5];  // four values and a scalar
  float depthBias;
  int32_t alphaRef;
  float depth;
  int32_t sortKey;
  DrawPacket* next;
};

// ---- Packets of an instance ----
// True when at least one packet was built; debugKinds bit 0 draws shape-0 elements, bit 1 hit
// volumes, bit 2 vibration ranges. Packets not built go back to the worker's row.
bool BuildInstancePackets(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, bool visible,
                          int32_t debugKinds);
// layerParam -1: the element's key. True when the packet is drawable.
bool BuildMainPacket(DrawPacket* packet, uint32_t worker, CPyrelManager* manager, EffectInstance* instance,
                     int32_t layerParam);
bool BuildHitVolumePacket(DrawPacket* packet, uint32_t worker, CPyrelManager* manager, EffectInstance* instance,
                          int32_t layerParam);
bool BuildVibrationPacket(DrawPacket* packet, uint32_t worker, CPyrelManager* manager, EffectInstance* instance,
                          int32_t layerParam);
// 16-byte aligned memory for this frame from the worker's chunks of the instance's group; null
// when no chunk node or heap block is left.
void* AllocPacketVertices(CPyrelManager* manager, uint32_t worker, const EffectInstance* instance, uint32_t bytes);
// The worker's chunks of the frame's groups start empty again; unused for 32 frames (or all,
// with freeAll) they are freed.
void AgeDrawBuffers(CPyrelManager* manager, uint32_t worker, bool freeAll);
// Issues the render states that differ from the previous packet's (all of them without one).
// contextWord (may be null) receives the value when state flag bit 3 is set, else 0.
using PacketStateSetter = int32_t (*)(RenderContext* context, int32_t id, int32_t a, int32_t b,
                                      ParallelDrawContext* parallel, int64_t extra);
void ApplyPacketStates(const PacketStates* state, const PacketStates* previous, RenderContext* context, int32_t value,
                       int32_t* contextWord, PacketStateSetter set = nullptr);

// ---- Vertex builders; each writes at most `count` vertices and returns how many it wrote ----
// Stage rectangles of the first n texture slots (U0, V0, U1, V1 per slot).
void ComputeStageRects(float* u0, float* v0, float* u1, float* v1, int32_t n, const EffectInstance* instance);
int32_t BuildMeshVertices(const DrawPacket* packet, void* vertices, int32_t count, int32_t vertexType,
                          const EffectInstance* instance);
int32_t BuildTaperedMeshVertices(const DrawPacket* packet, void* vertices, int32_t count, int32_t vertexType,
                                 const EffectInstance* instance, float taper);
int32_t BuildTrailVertices24(void* vertices, int32_t count, const EffectInstance* instance);
int32_t BuildTrailVertices32(const DrawPacket* packet, void* vertices, int32_t count, const EffectInstance* instance);
int32_t BuildTrailVertices64(const DrawPacket* packet, void* vertices, int32_t count, const EffectInstance* instance);
int32_t BuildHitVolumeVertices(void* vertices, int32_t count, int32_t vertexType, const EffectInstance* instance,
                               const EffectMeshVertex* mesh, int32_t meshCount);
// With null vertices it only counts.
int32_t GenerateHitVolumeShape(EffectMeshVertex* vertices, int32_t* primitive, const EffectInstance* instance,
                               float size1, float size2, float size3, float angle);
int32_t BuildVibrationVertices(void* vertices, int32_t count, int32_t vertexType, const EffectInstance* instance);
// The strips of a trail element (2 for soft edges, at least 1) and the vertices its points need
// (a packet holds at most 0xFFFF of them).
int32_t TrailStripCount(const EffectInstance* instance);
int32_t TrailVertexCount(const EffectInstance* instance);
