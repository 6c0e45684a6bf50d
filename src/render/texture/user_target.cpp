#include "render/texture/user_target.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "render/kernel/render_context.h"
#include "render/render_area.h"
#include "render/texture/tex_layout_internal.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

// Takes the counter's value and moves it on, wrapping after `limit` - 1.
int32_t NextNumber(std::atomic<int32_t>* counter, int32_t limit) {
  int32_t value = counter->load();
  while (!counter->compare_exchange_weak(value, value + 1 >= limit ? 0 : value + 1)) {
  }
  return value;
}

}  // namespace

UserTargetCounters& GetUserTargetCounters() { return GetRenderArea().userTargetCounters; }

UserRenderTarget* CreateUserRenderTarget(RenderContext* kernel, const RenderTargetDesc* desc) {
  if (!kernel || !desc || desc->kind < 0 || desc->kind > 2) return nullptr;
  CTexMgr* mgr = kernel->textureManager;
  if (!mgr) return nullptr;
  if (desc->width > kTexMaxSide || desc->height > kTexMaxSide) {
    ErrorLog("CreateUserRenderTarget : %d x %d is larger than %d.", desc->width, desc->height, kTexMaxSide);
    return nullptr;
  }
  void* block = MemAlloc(sizeof(UserRenderTarget));
  if (!block) return nullptr;
  auto* target = new (block) UserRenderTarget();
  target->alpha = desc->alpha;
  target->kept = desc->kept;

  char name[kTexNameBytes] = {};
  if (desc->name && desc->name[0]) {
    std::strncpy(name, desc->name, kTexNameBytes - 1);
    if (FindTexByName(mgr, name, 1) >= 0) name[0] = '\0';
  }
  while (!name[0]) {
    SafeFormat(name, sizeof(name), "urtg%03d", NextNumber(&GetUserTargetCounters().target, 10000));
    if (FindTexByName(mgr, name, 1) >= 0) name[0] = '\0';
  }

  const int32_t width = std::max(32, desc->width);
  const int32_t height = std::max(32, desc->height);
  target->texture = CreateNamedTex(mgr, name, width, height, nullptr, nullptr, desc->alpha ? 7 : 6);
  if (target->texture < 0) {
    target->texture = -1;
    ReleaseUserRenderTarget(kernel, target);
    return nullptr;
  }
  CreateTargetView(kernel, &target->view, mgr->records[target->texture].texture);
  target->width = width;
  target->height = height;

  if (desc->sharedDepth) {
    target->depth = desc->sharedDepth;
  } else if (desc->makeDepth) {
    void* depthBlock = MemAlloc(sizeof(DepthTarget));
    if (!depthBlock) {
      ReleaseUserRenderTarget(kernel, target);
      return nullptr;
    }
    target->depth = new (depthBlock) DepthTarget();
    target->depth->kernel = kernel;
    target->ownsDepth = 1;
    if (CreateDepthTarget(target->depth, 0, width, height) != 1) {
      ReleaseUserRenderTarget(kernel, target);
      return nullptr;
    }
  }
  return target;
}

void ReleaseUserRenderTarget(RenderContext* kernel, UserRenderTarget* target) {
  if (!target) return;
  if (target->depth && target->ownsDepth) {
    ReleaseDepthTarget(target->depth);
    target->depth->~DepthTarget();
    MemFree(target->depth);
  }
  target->depth = nullptr;
  if (target->texture >= 0 && kernel && kernel->textureManager) ReleaseTex(kernel->textureManager, target->texture, 0);
  target->texture = -1;
  hal::gpu::SafeRelease(target->view);
  target->~UserRenderTarget();
  MemFree(target);
}

int32_t CreateDepthTarget(DepthTarget* depth, int32_t, int32_t width, int32_t height) {
  if (!depth) return 0;
  if (!depth->kernel) depth->kernel = GetRenderContext();
  RenderContext* kernel = depth->kernel;
  if (!kernel || !kernel->textureManager) return 0;
  ReleaseDepthTarget(depth);
  CTexMgr* mgr = kernel->textureManager;

  char name[kTexNameBytes];
  do {
    SafeFormat(name, sizeof(name), "urz%03d", NextNumber(&GetUserTargetCounters().depth, 1000));
  } while (FindTexByName(mgr, name, 1) >= 0);

  int32_t slot = -1;
  SysLockEnter(&mgr->lock);
  if (ReserveTexSlot(mgr, name, &slot)) {
    mgr->states[slot].exchange(kTexSlotLoading);
    SysLockLeave(&mgr->lock);
    TexRecord* record = &mgr->records[slot];
    if (!CreateTexSurface(record, slot, width, height, nullptr, nullptr, 9, 0)) {
      ClearTexSlot(mgr, slot, kTexSlotReady);
      return 0;
    }
    SysLockGuard guard(&mgr->lock);
    record->bitsPerPixel = TexFormatBits(9);
    mgr->states[slot].exchange(kTexSlotReady);
  } else {
    SysLockLeave(&mgr->lock);
    if (slot < 0) return 0;
    ErrorLog("CreateTex: This name is already used.\n");
    WaitTexLoaded(mgr, slot);
  }
  depth->slot = slot;
  depth->texture = mgr->records[slot].texture;

  hal::gpu::DepthStencilViewDesc viewDesc;
  const bool narrow = depth->texture && depth->texture->desc().format == hal::gpu::Format::kR16Typeless;
  viewDesc.format = narrow ? hal::gpu::Format::kD16Unorm : hal::gpu::Format::kD24UnormS8Uint;
  viewDesc.dimension = depth->texture && depth->texture->desc().sampleCount > 1
                           ? hal::gpu::ViewDimension::kTexture2DMS
                           : hal::gpu::ViewDimension::kTexture2D;
  if (kernel->gpu.device && depth->texture) {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateDepthStencilView(depth->texture, &viewDesc, &depth->view);
  }
  if (!depth->view) {
    ErrorLog("Create Depth Stencil View Error...\n");
    return kEFail;
  }
  depth->width = static_cast<int16_t>(width);
  depth->height = static_cast<int16_t>(height);
  return 1;
}

void ReleaseDepthTarget(DepthTarget* depth) {
  if (!depth || !depth->texture) return;
  RenderContext* kernel = depth->kernel ? depth->kernel : GetRenderContext();
  if (depth->slot >= 0 && kernel && kernel->textureManager) ReleaseTex(kernel->textureManager, depth->slot, 0);
  depth->slot = -1;
  hal::gpu::SafeRelease(depth->view);
  depth->texture = nullptr;
  depth->view = nullptr;
}
