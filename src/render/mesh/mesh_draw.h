// Drawing a node's mesh draw set: program choice with its fallback, per-material render states,
// the hook slots the game fills (program, culling, pixel program, textures, the tessellation
// and geometry stages, the per-draw constants and one slot after them) and the recorded draws.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "render/kernel/model_records.h"
#include "render/kernel/vpack_set.h"

class CTexMgr;
struct RenderContext;
struct ParallelDrawContext;
struct InstanceBufferObject;

// What node drawing hands to DrawMeshSet. Node drawing's extra1 and extra2 are the blend and
// cull overrides (-1: none; 0 or more: the render-state value to use).
struct MeshDrawRequest {
  RenderNode* node = nullptr;
  const Matrix44* world = nullptr;
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
  int32_t program = 0;              // the node's shader program number; the record is program + 10
  uint32_t nodeFlags = 0;
  const float* block = nullptr;     // extra constant block, 4 floats
  const Vec4* colorMul = nullptr;   // null: (1, 1, 1, 1)
  const Vec4* colorAdd = nullptr;   // null: (0, 0, 0, 0)
  int32_t blendOverride = -1;
  int32_t cullOverride = -1;
  int32_t further[2] = {};
  int32_t cullExempt = 0;           // the node's cull-exempt field: non-zero skips the cull hook
  ParallelDrawContext* context = nullptr;
};

// The draw context handed to the constants, texture and stage hooks.
struct ModelDrawRecord {
  int32_t program = 0;              // after selection
  int32_t requested = 0;            // the request's program + 10
  const Matrix44* world = nullptr;
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
  const float* block = nullptr;
  const Vec4* colorMul = nullptr;
  const Vec4* colorAdd = nullptr;
  RenderNode* node = nullptr;
  int32_t blendOverride = -1;       // extra1
  int32_t cullOverride = -1;        // extra2
  uint32_t nodeFlags = 0;
  int32_t shaders[5] = {-1, -1, -1, -1, -1};  // vertex, hull, domain, geometry, pixel
  int32_t stageKinds[5] = {};       // 5, 2, 3, 4, 6; 0 where the program lacks the stage
  RenderContext* kernel = nullptr;
  CTexMgr* textures = nullptr;
  VPackSet* set = nullptr;
  int32_t fogSwitch = 0;
  float depthOffset = 0.0f;
  const float* fogBlock = nullptr;  // fog scale, fog end, fog word 3, fog word 4
  const float* fogColor = nullptr;
  int32_t alphaRefLow = 0;
  int32_t alphaRefHigh = 0;
  Matrix44* palette = nullptr;      // the bone palette in use, or null
  ParallelDrawContext* context = nullptr;
  const InstanceBufferObject* instance = nullptr;
  int32_t instanceCount = 0;
  int32_t lightScale = 0;           // the draw's light scale value
  const Vec4* lightPosition = nullptr;
};

// Handed to the per-material hooks.
struct PackMaterialRecord {
  const ModelDrawRecord* draw;
  int32_t mesh;
  const VPackDrawPack* material;
};

// Handed to the program hook.
struct MeshProgramQuery {
  const InstanceBufferObject* instance;
  int32_t instanceCount;
  int32_t program;                  // the request's program + 10
  uint32_t nodeFlags;
  uint8_t hasBones;
};

using MeshProgramHookFn = int32_t (*)(const MeshProgramQuery* query);
// sphere: centre and radius times the world scale; 0 skips the mesh.
using MeshCullHookFn = int32_t (*)(const Vec4* sphere, const ModelDrawRecord* draw, void* camera);
using MeshPixelProgramHookFn = int32_t (*)(const PackMaterialRecord* record);
using MeshMaterialHookFn = void (*)(const PackMaterialRecord* record);
using MeshConstantsHookFn = void (*)(const ModelDrawRecord* draw);

// The slots. Null slots are skipped; the texture and constants slots start with the defaults.
struct MeshDrawHooks {
  MeshProgramHookFn program = nullptr;          // MeshProgramHook
  MeshCullHookFn cull = nullptr;                // MeshCullHook
  MeshPixelProgramHookFn pixelProgram = nullptr;  // MeshPixelProgramHook
  MeshMaterialHookFn texture = nullptr;         // MeshTextureHook
  MeshMaterialHookFn hull = nullptr;            // MeshHullHook
  MeshMaterialHookFn domain = nullptr;          // MeshDomainHook
  MeshMaterialHookFn geometry = nullptr;        // MeshGeometryHook
  MeshConstantsHookFn constants = nullptr;      // MeshConstantsHook
  MeshConstantsHookFn afterConstants = nullptr; // called right after the per-draw constants
  void* camera = nullptr;                       // handed to the cull hook
};

// The built-in texture and constants hooks.
void DefaultMeshTextures(const PackMaterialRecord* record);
void DefaultMeshConstants(const ModelDrawRecord* draw);
// The hooks with the two defaults in place.
MeshDrawHooks DefaultMeshDrawHooks();
// Installs the whole table (kept in the renderer's area record).
void SetMeshDrawHooks(const MeshDrawHooks& hooks);
const MeshDrawHooks& GetMeshDrawHooks();

// Records the draws of every mesh of a built set. 1, or 0 when the program hook refused (or
// the set or the kernel is missing).
int32_t DrawMeshSet(RenderContext* kernel, VPackSet* set, const MeshDrawRequest& request);

// Records a constant block of n words for a stage on the recording row or the context.
void SetVertexConstants(RenderContext* kernel, int32_t stage, int32_t reg, const void* data, int32_t words,
                        ParallelDrawContext* context);

// The program DrawMeshSet uses for a request's program + 10 (after the program hook): the
// fallback 10 (with a palette) or 18 (without) for an unusable program.
int32_t ResolveMeshProgram(const RenderContext* kernel, int32_t program, bool hasPalette);
