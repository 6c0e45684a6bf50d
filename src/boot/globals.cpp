#include "boot/globals.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

#include "boot/boot_area.h"
#include "libmisc/asyncload.h"
#include "libmisc/tcmemmgr.h"
#include "platform/platform_interface.h"
#include "platform/settings.h"
#include "render/kernel/draw_thread.h"

// Sorted by row: rows 12, 16, 26, 34 and 40 have no action.
const KeyConfigActionPair KeyConfigActionMap[kKeyConfigActionCount] = {
    {1, 132},  {2, 104},  {3, 133},  {4, 134},  {5, 107},  {6, 108},  {7, 143},  {8, 105},
    {9, 106},  {10, 136}, {11, 131}, {13, 157}, {14, 156}, {15, 155}, {17, 115}, {18, 116},
    {19, 117}, {20, 118}, {21, 146}, {22, 119}, {23, 138}, {24, 145}, {25, 144}, {27, 120},
    {28, 141}, {29, 103}, {30, 137}, {31, 160}, {32, 126}, {33, 159}, {35, 127}, {36, 128},
    {37, 129}, {38, 130}, {39, 131}, {41, 110}, {42, 111}, {43, 112}, {44, 113}, {45, 114},
};

int32_t KeyConfigAction(int32_t row) {
  const KeyConfigActionPair* end = KeyConfigActionMap + kKeyConfigActionCount;
  const KeyConfigActionPair* it = std::lower_bound(
      KeyConfigActionMap, end, row, [](const KeyConfigActionPair& p, int32_t r) { return p.row < r; });
  return it != end && it->row == row ? it->action : -1;
}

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
