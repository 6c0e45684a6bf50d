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
