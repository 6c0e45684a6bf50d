#include "menu9/menu9_area.h"

#include <new>

#include "libmisc/heap.h"

namespace {
Menu9Area g_area;
}  // namespace

Menu9Area& GetMenu9Area() { return g_area; }

void ResetMenu9Area() {
  g_area.draw = Menu9DrawState{};
  for (Menu9AsyncTexture& entry : g_area.asyncTextures.entries) {
    MemFree(entry.data);
    MemFree(entry.jobData == entry.data ? nullptr : entry.jobData);
    entry.~Menu9AsyncTexture();
    new (&entry) Menu9AsyncTexture{};
  }
  g_area.asyncTextures.context = nullptr;
  g_area.asyncTextures.lastPumpFrame = 0;
  g_area.asyncTextures.counter = 0;
  g_area.asyncTextures.running = 0;
  g_area.asyncReader = DefaultMenu9AsyncReader();
}
