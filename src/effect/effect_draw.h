// Drawing the frame's effect packets: the ordering and batching of the draw-packet list, the
// constant blocks the two effect programs receive, the baking of mergeable packets and the
// draw of a packet or batch through the renderer.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shaders.h"

struct CPyrelManager;
struct DrawPacket;
struct RenderContext;

// The light program's block (256 bytes).
// Matrices are plain rows of 16 floats: the blocks keep the programs' packed layouts.
struct LightDrawConstants {
  float world[16];
  float view[16];        // identity for a screen-space packet
  float projection[16];  // identity for a screen-space packet; near plane moved by the depth bias
  float colourMul[4];
  float colourAdd[4];
  float fog[8];
};
// The general program's block (216 bytes).
struct GeneralDrawConstants {
  float view[16];
  float projection[16];
  float colourMul[4];
  float colourAdd[4];
  float fog[8];
  float softRange[4];
  float softOn;
  float softScalar;
};
// The world matrices of one batch; a vertex of the general program names its entry.
struct BatchMatrixStack {
  float matrices[256][16];
  int32_t count;
};
// The pixel side's parameters (144 bytes; the light program takes the first 16).
struct DrawParamBlock {
  float alphaRef;
  float additive;
  float variant;
  float unused;
  float enables[4];  // entries 0, 1, 3, 4
  float entry0[4];
  float entry1[4];
  float entry3[4];
  float entry4[4];
  float scalars[4];  // entries 0, 1, 3, 4
  float vectorA[4];
  float vectorB[4];
};
static_assert(sizeof(LightDrawConstants) == 256 && sizeof(GeneralDrawConstants) == 216 &&
                  sizeof(DrawParamBlock) == 144 && sizeof(BatchMatrixStack) == 256 * 64 + 4,
              "the programs read these layouts");

// The shader index of the effect programs' records: no list entry holds it, so the draws are
// recorded and the devices, which cannot run the effect programs, draw nothing for them.
constexpr int32_t kEffectProgramShader = kShaderListCapacity;

// The manager's draw state: the blocks above, set to their start-up values by Reset, and the
// program records of the light and the general set.
struct PyrelDrawState {
  LightDrawConstants light;
  GeneralDrawConstants general;
  BatchMatrixStack stack;
  DrawParamBlock params;
  ShaderProgramObject programs[2];
  void Reset();
};

// What the last DrawGroup calls drew (running totals since the last reset of the statistics).
struct PyrelDrawStatistics {
  float drawMs;
  uint32_t vertices, packets, switches;
  uint32_t totalVertices, totalPackets, totalSwitches;
  uint32_t calls;
};

// ---- The draw-packet list ----
// <0, 0, >0. Strict: the full sort order's keys; not strict: whether two neighbours may be
// drawn as one batch (0).
int32_t ComparePacketKeys(const DrawPacket* a, const DrawPacket* b, bool strict);
// The sort order: the strict keys, then the deeper instance, then the smaller handle.
int32_t ComparePackets(const DrawPacket* a, const DrawPacket* b);
// Sorts packets by ComparePackets; stays within the range whatever the comparator answers.
void SortDrawPackets(DrawPacket** packets, uint32_t count);
// Chains packets of one key triple behind each other and opens batches; the number of list
// entries written (at most capacity).
uint32_t BuildDrawPacketList(DrawPacket** list, uint32_t capacity, DrawPacket* const* sorted, uint32_t count);
// The merge passes' count for a number of sorted packets (chunks of 64, 4096, ...).
int32_t PyrelMergePassCount(uint32_t count);
// One worker's share of merge pass `pass` over the sorted packets: chunks taken from counter.
void PyrelMergePass(CPyrelManager* manager, DrawPacket* const* sorted, uint32_t count, int32_t pass,
                    std::atomic<uint32_t>* counter);
// The leader's steps around the merge passes: the valid packets of the drawn instances into the
// collection half, sorted (their count); then the list half from them, for this frame.
uint32_t PyrelCollectPackets(CPyrelManager* manager);
void PyrelFinishDrawList(CPyrelManager* manager);

// ---- Drawing (the thread that records the frame, while the workers are idle) ----
// Draws the packets of the group (-1 every group) whose draw keys 2 and 3 are the asked ones,
// when the list was built for the latest update. The view and projection and the last four
// arguments go to DrawEffectPacket unchanged.
void PyrelDrawGroup(CPyrelManager* manager, int32_t group, int32_t key2, int32_t key3, const Matrix44* view,
                    const Matrix44* projection, int32_t entry3Texture, const float* entry3Vector,
                    int32_t stage4Texture, const float* entry0Vector);
// Draws one packet or the batch it heads; the packet to draw next.
DrawPacket* DrawEffectPacket(DrawPacket* packet, RenderContext* context, const Matrix44* view,
                             const Matrix44* projection, int32_t entry3Texture, const float* entry3Vector,
                             int32_t stage4Texture, const float* entry0Vector);
// Uploads the blocks of the packet's vertex type and binds texture stages 1 and up.
void SetDefaultDrawParams(const DrawPacket* packet, RenderContext* context, int32_t stage4Texture);
// Moves a mergeable packet's transform and colours into its vertices, once: a packet another
// worker already claimed is left to it.
void BakePacketForMerge(DrawPacket* packet);
// The vertices of the batch that starts at first, with their join vertices; bytes written.
uint32_t MergeBatchVertices(DrawPacket* first, void* buffer);
// The index of the pushed matrix (null: identity), -1 when 256 are held.
int32_t PushBatchMatrix(BatchMatrixStack* stack, const Matrix44* matrix);
void LoadLightViewProj(LightDrawConstants* block, const Matrix44* view, const Matrix44* projection);
void LoadGeneralViewProj(GeneralDrawConstants* block, const Matrix44* view, const Matrix44* projection);
void LoadAlphaParams(DrawParamBlock* block, RenderContext* context);
// The projection with its near plane moved for a depth bias; false (and out untouched) when the
// bias changes nothing: 0, NaN, or a projection that is not a perspective one.
bool DepthBiasProjection(const Matrix44& projection, float bias, Matrix44* out);
