// The renderer's process-wide state in one record: the published kernel, the sin and cos
// tables, the draw thread, the hooks of the layers built on the renderer, the texture
// manager's globals, the UI layout and the text dictionaries. The parts reach their state
// through GetRenderArea; tests put all of it back with ResetRenderArea. For the renderer and
// its tests: other areas go through the parts' accessors.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/frame.h"
#include "render/mesh/mesh_draw.h"
#include "render/mesh/model_constants.h"
#include "render/text/text_codec.h"
#include "render/texture/user_target.h"

class CTexMgr;
struct MeshCache;
struct MotionCache;
struct AtodeRecord;
struct RenderContext;

struct RenderArea {
  // Kernel.
  std::atomic<RenderContext*> kernel{nullptr};  // GetRenderContext
  float sinTable[512] = {};
  float cosTable[512] = {};
  std::atomic<const FrameHooks*> frameHooks{nullptr};
  std::atomic<AtodeRecord*> atodeRecord{nullptr};  // what SetAtode works on
  std::atomic<bool> ambientOcclusionLogged{false};

  // Textures.
  std::atomic<CTexMgr*> textureManager{nullptr};  // CurrentTexMgr
  std::atomic<RenderContext*> textureManagerKernel{nullptr};
  std::atomic<SysLock*> modelLoadLock{nullptr};  // a heap block the manager's start makes
  std::atomic<SysLock*> modelCacheLockA{nullptr};
  std::atomic<SysLock*> modelCacheLockB{nullptr};
  std::atomic<MeshCache*> meshCache{nullptr};  // CurrentMeshCache: the manager's, after its Init
  std::atomic<MotionCache*> motionCache{nullptr};
  UserTargetCounters userTargetCounters;

  // 2D drawing.
  DrawConstantsHookFn GameDrawConstantsHook = nullptr;
  FrameHooks spriteFrameHooks{};  // the installed hooks with the 2D layer's sprite and rectangle
  UiLayout uiLayout;

  // Model mesh drawing.
  MeshDrawHooks meshHooks = DefaultMeshDrawHooks();
  ModelDrawEnvironment modelDrawEnvironment;  // filled by the game

  // Text.
  TextDictionary sjisUtf8{nullptr, 0};  // the data are heap blocks
  TextDictionary utf8Sjis{nullptr, 0};
  uint32_t fontInstanceMap[8] = {};  // ids 1..255 of the font renderers alive; bit 0 unused

  // Last, so that it is destroyed first: a thread still running is joined while the rest of
  // the record exists.
  DrawThreadControl drawThread;
};

RenderArea& GetRenderArea();
// Stops the draw thread, frees what the area owns and puts every member to its start value.
// No kernel may be running.
void ResetRenderArea();
