#include "effect/effect_area.h"

#include <new>

#include "libmisc/heap.h"

namespace {
EffectArea g_area;
}  // namespace

EffectArea& GetEffectArea() { return g_area; }

void ResetEffectArea() {
  g_area.~EffectArea();
  new (&g_area) EffectArea();
}

void* EffectAlloc(size_t size) {
  if (g_area.allocHook) return g_area.allocHook(size, g_area.allocUser);
  return MemAlloc(size);
}

void EffectFree(void* block) { MemFree(block); }

bool EffectRequestRecorded(const EffectRequest& request, uint64_t* answer) {
  EffectRequestRecorder& r = g_area.requests;
  if (!r.on) return false;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.calls.push_back(request);
  }
  *answer = r.answer ? r.answer(request) : 0;
  return true;
}
