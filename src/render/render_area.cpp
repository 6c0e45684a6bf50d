#include "render/render_area.h"

#include <new>

#include "libmisc/heap.h"
#include "render/kernel/render_context.h"

namespace {

// Built before main and destroyed after the exit chain, which stops the draw thread first.
RenderArea g_area;

}  // namespace

RenderArea& GetRenderArea() { return g_area; }

void ResetRenderArea() {
  MemFree(const_cast<uint8_t*>(g_area.sjisUtf8.data));
  MemFree(const_cast<uint8_t*>(g_area.utf8Sjis.data));
  if (SysLock* lock = g_area.modelLoadLock.load()) {
    SysLockDelete(lock);
    MemFree(lock);
  }
  g_area.~RenderArea();  // stops the draw thread
  new (&g_area) RenderArea();
}

RenderContext* GetRenderContext() { return g_area.kernel.load(std::memory_order_acquire); }
void SetRenderContext(RenderContext* kernel) { g_area.kernel.store(kernel, std::memory_order_release); }
