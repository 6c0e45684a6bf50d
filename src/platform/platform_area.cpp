#include "platform/platform_area.h"

#include <memory>

#include "libmisc/heap.h"

// Nothing here may reach GetPlatformArea: the record is still being made.
PlatformArea::PlatformArea() {
  InitMouseInput(&mouse);
  InitKeyboardInput(&keyboard);
  ListMenuSystemInit(listMenus, nullptr);
  FrameTimerInit(&frameTimer, &hal::SystemClock());
}

PlatformArea& GetPlatformArea() {
  static PlatformArea area;
  return area;
}

void ResetPlatformArea() {
  // What the members hold outside the record goes first. The store interface's listeners
  // unregister from the store clients, so it cannot wait for the record's destructor.
  ResetPlatformInterface();
  SystemServiceDestroy();
  PlatformArea& area = GetPlatformArea();
  for (ListMenu& list : area.listMenus.slots) {
    MemFree(list.items);
    MemFree(list.pendingItems);
  }
  std::destroy_at(&area);
  std::construct_at(&area);
}
