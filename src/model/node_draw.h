#pragma once
// Node drawing: the tree walk of CNode::Draw, the per-node filter, fade, cull and draw of
// CNode::DrawNode, the cue list of nodes drawn later in their model pass (DrawModelPass), and
// the frame's model-drawing state the kernel's record does not carry.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct RenderContext;
struct ParallelDrawContext;
struct InstanceBufferObject;
struct VPackSet;
struct MeshDrawRequest;

constexpr int32_t kMaxCues = 1024;
constexpr int32_t kCueBlockBytes = 128;
constexpr int32_t kCameraCells = 64;
constexpr int32_t kNeverCued = 255;

// Node flags and state bits of drawing.
constexpr uint32_t kNodeCued = 0x2;
constexpr uint32_t kNodeNoDepthWrite = 0x800000;
constexpr uint32_t kNodeShadowCaster = 0x1000000;
constexpr uint32_t kNodeVolumeFlags = 0xe00;
constexpr uint32_t kStateVisible = 0x1;
constexpr uint32_t kStateColorsAbsolute = 0x800;

struct NodeDrawParams {
  ParallelDrawContext* context = nullptr;
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
  const void* block = nullptr;  // 128 bytes handed to the mesh draw
  const Vec4* colorMul = nullptr;
  const Vec4* colorAdd = nullptr;
  const Vec4* colorOverride = nullptr;
  Matrix44* boneBuffer = nullptr;
  int32_t alphaRef = 0;
  uint32_t flags = 0;
  uint32_t state = 0;
  int32_t zfunc = 0;
  int32_t mask = -1;
  int32_t extra1 = -1;
  int32_t extra2 = -1;
  uint8_t cueAllowed = 0;
  uint8_t fromCue = 0;
  uint8_t cull = 0;
};

// What the culling hook gets besides the sphere.
struct NodeCullRecord {
  int32_t kind;  // 0: a node
  const Matrix44* world;
  const Matrix44* view;
  const Matrix44* projection;
  ParallelDrawContext* context;
  CNode* node;
};

struct ModelCue {
  CNode* node;
  uint8_t pass;
  int32_t matrixIndex;
  int32_t blockIndex;
  Vec4 colorMul;
  Vec4 colorAdd;
  const InstanceBufferObject* instance;
  int32_t instanceCount;
  void* settings;
  int32_t settingsSize;
  int32_t reserved[2];
};

// The frame's cues and their two pools; each counter stops at 1023, so a full pool's last
// entry is overwritten.
struct ModelCueList {
  ModelCue cues[kMaxCues];
  int32_t count;
  Matrix44 matrices[kMaxCues][2];
  int32_t matrixCount;
  uint8_t blocks[kMaxCues][kCueBlockBytes];
  int32_t blockCount;
};

// The model-drawing state of the frame and the services the game installs. Lives in ModelArea.
struct NodeDrawState {
  int32_t debugDisplay = 0;
  int32_t shadowPass = 0;
  int32_t boneDisplay = 0;
  float boneDisplaySize = 0.0f;
  int32_t cellDisable = 0;
  uint8_t cellsActive = 0;
  uint8_t noFade = 0;
  uint8_t cellVisible[kCameraCells] = {};
  Vec4 eye{};
  int32_t flatNesting = 0;
  uint8_t modelDrawn = 0;
  int32_t defaultDepth = 0;  // render state 8 after a node with its own depth code
  // The instance-buffer binding current on the recording row.
  const InstanceBufferObject* instance = nullptr;
  int32_t instanceCount = 0;
  int32_t instanceEnable[2] = {};
  // The game's current model draw settings block, copied with every cue.
  const void* settings = nullptr;
  int32_t settingsSize = 0;

  // The game's culling test (null: everything is visible) and its frustum set.
  int32_t (*cullHook)(const Vec4* sphere, const NodeCullRecord* record, void* frustum) = nullptr;
  void* frustum = nullptr;
  // The mesh draw (null: the renderer's DrawMeshSet).
  int32_t (*drawMesh)(RenderContext* kernel, VPackSet* set, const MeshDrawRequest& request) = nullptr;
  // The debug primitives: kind 0 sphere-like, 1 and 3 boxes, 4 a line (null: not shown).
  void (*debugShape)(int32_t kind, const Matrix44* place, const Vec4* a, const Vec4* b) = nullptr;

  ModelCueList* cueList = nullptr;  // allocated on first use

  // Mesh draw lists: the model-drawing depth, the mesh-drawn byte, the selective-draw word and
  // the material groups whose draws leave the mesh-drawn byte clear.
  uint8_t modelDrawing = 0;
  uint8_t meshDrawn = 0;
  int32_t selectiveDraw = 0;
  uint8_t groupClearsDrawn[256] = {};
  // The camera mesh draw lists are drawn with (null: identity).
  const Matrix44* listView = nullptr;
  const Matrix44* listProjection = nullptr;
};

// Empties the cue list and both pools (every drawer of a frame does this before its models).
void ResetModelCues();
// Draws, in recording order, the cues recorded under pass. 0.
int32_t DrawModelPass(int32_t pass);
// Frees the cue list (area reset).
void FreeModelCues(NodeDrawState* state);
// The fog of a "fogset" root into the kernel's fog block: scale -1 / (end - start) (0 when end
// is not above start), end, 0, the fog parameter, the colour.
void ApplyFogRoot(RenderContext* kernel, const CNode* root);
// Whether a root of this name sets the fog: a lower-case 'f', then "fogset" in any case.
bool IsFogSetName(const char* name);
