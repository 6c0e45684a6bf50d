// A texture manager on a window-less reference device, for programs that load textures from
// memory without a running kernel (the texture benchmark and fuzz target). Header-only, so
// those programs need neither the test framework nor the support library.
#pragma once
#include <memory>

#include "hal/gpu.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

struct CpuTextures {
  RenderContext* kernel = nullptr;
  std::unique_ptr<CTexMgr_Y> textures;

  CpuTextures() {
    MemInit();
    FileSystemStart();
    kernel = static_cast<RenderContext*>(MemAlloc(sizeof(RenderContext)));
    ConstructRenderContext(kernel);
    // No call log: its ring would keep a line of every texture made until it is full, memory
    // that grows with each load (a fuzzer's leak check takes that for a leak and gives up).
    hal::gpu::DefaultDeviceOptions().logLimit = 0;
    hal::gpu::FeatureLevel level;
    hal::gpu::CreateDevice(hal::gpu::FeatureLevel::k11_0, &kernel->gpu.device, &level, &kernel->gpu.context);
    SetRenderContext(kernel);
    textures = std::make_unique<CTexMgr_Y>();
    CTexMgr::Init(textures.get(), kernel);
  }
};
