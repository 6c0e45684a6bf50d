// The game's answers to the renderer's per-mesh hook slots: which shader a mesh uses, whether
// it is culled against the game's views, which shader variant its vertex attributes need, and
// the per-model constants. The choosing rules are plain functions over plain inputs; the
// installed hooks feed them from the renderer's draw records and the game's state.
#pragma once
#include <cstdint>

#include "game/view_records.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/mesh/mesh_draw.h"

struct GameContext;
struct RenderContext;
struct ShaderProgramRecord;
namespace hal::gpu {
class Buffer;
}

// The name of the vertex constant buffer the game's model shaders declare; shaders without it
// keep the renderer's default constant layout.
constexpr const char* kGameVertexConstantSlot = "ModelVertex";

// A mesh's material parameters as the shader choice reads them.
struct MeshMaterialParams {
  int32_t mode = 0;
  uint8_t night = 0;
  uint8_t outline = 0;
  int32_t tint[2] = {};
  int32_t blend = 0;
  int32_t viewIndex = 0;
  float scale = 1.0f;
};

struct ShaderSelectInput {
  const MeshMaterialParams* material;
  int32_t shader;
  uint32_t flags;
  uint8_t alternate;
  bool sceneRunning;
  int32_t flag553;           // read only while a scene runs
  int32_t flag724;
  const ShaderProgramRecord* table;  // kShaderPrograms entries
};
int32_t MeshShaderSelect(const ShaderSelectInput& in);
int32_t MeshShaderVariant(int32_t current, int32_t reference, int32_t setCount, const int32_t* values);

struct MeshCullItem {
  const Matrix44* world;
  const Matrix44* projection;
  int32_t shadow;            // 0 normal, 1 shadow item
  bool hasMaterial;
  int32_t materialView;
  bool shadowSource;
  bool alwaysDraw;           // the model's always-draw word
  bool ownBuffer;            // the item's own constant buffer is set and is not the default one
  bool forced;               // the shader entry's forced byte
};
int32_t MeshCullTest(const Vec4& sphere, const MeshCullItem& item, const GameViewRecord* views, int32_t currentView,
                     int32_t defaultViewIndex);

// The 64-byte default constant buffer's words.
void DefaultConstantWords(uint32_t out[16]);

// What the installed hooks read and keep.
struct ModelDrawHookState {
  GameContext* context = nullptr;
  MeshMaterialParams defaultParams{};
  hal::gpu::Buffer* defaultBuffer = nullptr;
  int32_t defaultBufferSize = 0;   // 64, or -1 when the buffer could not be made
  uint8_t alternate = 0;
  // The running scene's per-mesh material set-up, finishing step and custom draw (null: the
  // renderer's default textures, nothing, not drawn).
  void (*sceneMaterialSetup)(const PackMaterialRecord* record) = nullptr;
  void (*sceneFinish)(const PackMaterialRecord* record) = nullptr;
  bool (*sceneCustomDraw)(RenderContext* kernel, const DrawConstantsDesc* desc) = nullptr;
};

// Fills the renderer's slots with the game's hooks and makes the default records.
void InstallGameModelDrawHooks(GameContext* context);
// Whether the program's vertex shader declares the game's vertex constant slot.
bool ProgramHasGameVertexSlot(const RenderContext* kernel, int32_t program);

// The installed hooks' state.
ModelDrawHookState& GetModelDrawHookState();
