#include "boot/globals.h"

#include <atomic>
#include <cstdlib>
#include <iterator>

#include "boot/boot_area.h"
#include "libmisc/asyncload.h"
#include "libmisc/tcmemmgr.h"
#include "platform/platform_interface.h"
#include "platform/settings.h"
#include "render/kernel/draw_thread.h"

void NoOp(void*) {}

namespace {

using Observer = void (*)(const char*);

struct TeardownStep {
  const char* name;
  void (*run)();
};

// In construction order; the exit runs them from the end.
constexpr TeardownStep kSteps[] = {
    {"draw-thread runner", StopDrawThread},
    {"settings record", ReleaseSettings},
    {"platform interface", ResetPlatformInterface},
    {"CAsyncMgr pool", CAsyncMgrRelease},
    {"arrange objects", ReleaseArrangeObjectPool},
};

}  // namespace

void CreateArrangeObjectPool() { TCMemMgr::Create(&GetBootArea().arrangeObjects, kArrangeObjectOverNum, "CArgBsMgr"); }
TCMemMgr* ArrangeObjectPool() { return &GetBootArea().arrangeObjects; }
void DeleteArrangeObject(void* object) { TCMemMgr::Remove(&GetBootArea().arrangeObjects, object); }
int32_t ArrangeObjectCount() { return GetBootArea().arrangeObjects.count; }
void** ArrangeObjectList() { return GetBootArea().arrangeObjects.items; }
void ReleaseArrangeObjectPool() { TCMemMgr::Release(&GetBootArea().arrangeObjects); }

void RegisterGlobalTeardown() {
  if (GetBootArea().teardownRegistered.exchange(true)) return;
  // The draw-thread control and the platform area's record (which holds the settings) are
  // function statics: make them now, so that they are destroyed after the exit steps that use
  // them. The settings record is read here rather than later; an existing one is kept.
  (void)DrawThreadRunning();
  (void)GetSettings();
  std::atexit(RunGlobalTeardown);
}

void RunGlobalTeardown() {
  for (size_t i = std::size(kSteps); i-- > 0;) {
    if (const Observer observer = GetBootArea().teardownObserver.load()) observer(kSteps[i].name);
    kSteps[i].run();
  }
}

void SetGlobalTeardownObserver(void (*observer)(const char* step)) { GetBootArea().teardownObserver.store(observer); }
