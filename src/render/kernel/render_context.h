// The graphics kernel: one record that owns the device and its immediate context, the swap
// chain, the off-screen colour targets and the depth target, the buffers that carry vertices,
// indices and constants, the draw-command buffer, the release queue, the occlusion queries and
// the default textures. The root record holds it; a global pointer reaches it. Its parts are
// sub-records declared beside it: a user of one part needs only that part's header.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "render/kernel/device.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/frame.h"
#include "render/kernel/loading_frame.h"
#include "render/kernel/model_records.h"
#include "render/kernel/picture.h"
#include "render/kernel/queries.h"
#include "render/kernel/shaders.h"

class CTexMgr;
struct CTexBase;
struct RenderContext;

// A model's motion-list hook: (node, plug tag, motion list, parent world matrix, view matrix,
// user data, work record, the pass's frame time, which it may change).
using MotionListHookFn = void (*)(RenderNode* node, int32_t tag, void* list, const Matrix44* parentWorld,
                                  const Matrix44* view, void* user, void* work, float* frameTime);

constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kVirtualWidth = 1920;
constexpr int32_t kVirtualHeight = 1080;

// The kernel's settings that ResetKernelDefaults puts to their start values.
struct KernelSettings {
  int32_t ready = 0;              // 1 once the kernel has been created
  int32_t refreshDivisor = 0;     // the frame rate is 60 divided by it (at least 1)
  std::atomic<uint32_t> submittedFrames{0};  // +1 per EndFrame, +2 per FlushDrawCommands
  uint8_t wireframe = 0;          // copied into each custom draw
  float fogScale = 0.0f;          // -1 / (fog end - fog start)
  float fogEnd = 0.0f;
  int32_t fogWord3 = 0;
  int32_t fogWord4 = 0;
  float fogColor[4] = {};
  int32_t fogSwitch = 0;
  float depthOffset = 0.0f;
  int32_t afterFog[3] = {};
  int32_t lightWords[12] = {};
  // The sun's shadow map as the demo's model programs read it (vertex register 5), with the
  // texture slot of its depth: two world-to-light matrices (depth 0..1), then (on, filter, tap
  // spacing, bias) and (width, height, 1 / width, 1 / height). Off (word 32 zero) outside the
  // passes that receive it.
  float shadowWords[40] = {};
  int32_t shadowDepthSlot = -1;
  int32_t virtualWidth = 0;
  int32_t virtualHeight = 0;
  int32_t skinSwitch = 0;         // skinned meshes update their bones while it is set
  // What model animation shares with its callers: the time of the last whole-model step, the
  // motion-list hook (while installed, animation leaves motion lists to it) and the default
  // look-at point of a node.
  std::atomic<float> animTime{0.0f};  // set by the character jobs in parallel
  MotionListHookFn motionListHook = nullptr;
  Vec4 aimPoint{0.0f, 0.0f, 0.0f, 0.0f};
};

// The shader-list steps of the kernel's start-up and shutdown: the program's start-up may read
// the list from its own data folder. Each may be null (the step is then skipped).
struct KernelServices {
  void (*loadShaderList)(RenderContext* kernel);
  void (*releaseShaderList)(RenderContext* kernel);
};

struct RenderContext {
  KernelSettings settings;
  PathState paths;
  SysLock kernelLock{};             // the path state only

  KernelDevice gpu;
  KernelPicture picture;
  KernelShaders shaders;
  KernelDraw draw;
  KernelFrame frame;
  KernelLoading loading;
  KernelQueries occlusion;

  CTexMgr* textureManager = nullptr;
  const KernelServices* services = nullptr;
  int32_t whiteTexture = -1;
  int32_t blackTexture = -1;
  int32_t alphaRefLow = 0;
  int32_t alphaRefHigh = 0;
  uint8_t built = 0;                  // ConstructRenderContext has run
};

// The kernel the process works with; null until published.
RenderContext* GetRenderContext();
void SetRenderContext(RenderContext* kernel);

// The program's global tables of sin and cos over one turn in 512 steps.
const float* SinTable512();
const float* CosTable512();
void FillSinCosTables();

// Puts every member to its empty state (the record's memory may be anything).
void ConstructRenderContext(RenderContext* kernel);
// Stops the draw thread if it still runs, deletes the locks and destroys the sub-records.
void DestroyRenderContext(RenderContext* kernel);
void ResetKernelDefaults(RenderContext* kernel);

// Window, device, swap chain, targets, buffers, queries and default textures, then the first
// (cleared) frame. 1, or kEFail.
int32_t CreateDeviceAndWindow(RenderContext* kernel, CTexMgr* textureManager, int32_t flag);
