#include "platform/system_service.h"

#include <cstring>
#include <new>

#include "hal/thread.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/platform_area.h"
#include "platform/window.h"

namespace {

std::atomic<SystemServiceCore*>& Core() { return GetPlatformArea().systemServiceCore; }

int32_t FrameCounter(const SystemServiceCore* core) {
  const SystemServiceHooks& hooks = GetSystemServiceHooks();
  return hooks.frameCounter ? hooks.frameCounter(core->renderContext) : 0;
}

int32_t Next(int32_t index) { return index + 1 >= SystemServiceCore::kEvents ? 0 : index + 1; }
int32_t Previous(int32_t index) { return index == 0 ? SystemServiceCore::kEvents - 1 : index - 1; }

bool Compacted(int32_t kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 4; }

void QueueEvent(SystemServiceCore* core, int32_t kind) {
  const int32_t slot = core->writeIndex;
  core->writeIndex = Next(core->writeIndex);
  if (core->writeIndex == core->readIndex) {
    // Full: drop the oldest, and the empty slots behind it.
    core->readIndex = Next(core->readIndex);
    while (core->readIndex != core->writeIndex && core->events[core->readIndex].kind == -1)
      core->readIndex = Next(core->readIndex);
  }
  SystemEvent& e = core->events[slot];
  e.kind = kind;
  e.frame = FrameCounter(core);
  e.time = static_cast<int64_t>(GetSystemServiceHooks().tickMs() - core->baseTime) * 1000;
}

// Keeps only the newest entry of each compacted kind.
void Compact(SystemServiceCore* core) {
  for (int32_t i = Previous(core->writeIndex); i != core->readIndex; i = Previous(i)) {
    const int32_t kind = core->events[i].kind;
    if (kind < 0 || !Compacted(kind)) continue;
    for (int32_t j = 0; j < SystemServiceCore::kEvents; ++j)
      if (j != i && core->events[j].kind == kind) core->events[j] = {-1, 0, 0};
  }
}

// To one subscriber slot, or to all with slot -1.
void Deliver(SystemServiceCore* core, const SystemEvent& e, int32_t slot) {
  if (e.kind == -1) return;
  SystemEventRecord& d = core->delivered;
  std::memset(&d, 0, sizeof d);
  d.kind = e.kind;
  d.frame = e.frame;
  d.framesAgo = FrameCounter(core) - e.frame;
  d.timeMs = static_cast<int32_t>(e.time / 1000);
  d.ageMs = static_cast<int32_t>(GetSystemServiceHooks().tickMs() - core->baseTime) - d.timeMs;
  for (int32_t i = 0; i < SystemServiceCore::kSubscribers; ++i) {
    if (slot >= 0 && i != slot) continue;
    if (core->callbacks[i]) core->callbacks[i](&d, core->callbackData[i]);
  }
}

SystemServiceCore* CoreOrLog() {
  SystemServiceCore* core = Core().load(std::memory_order_acquire);
  if (!core) ErrorLog("SystemServiceCore is unavailable!!\n");
  return core;
}

}  // namespace

SystemServiceHooks& GetSystemServiceHooks() { return GetPlatformArea().systemServiceHooks; }

SystemServiceCore* GetSystemServiceCore() { return Core().load(std::memory_order_acquire); }

bool SystemServiceInit(SystemServiceCore* core, void* renderContext) {
  for (SystemEvent& e : core->events) e = {-1, 0, 0};
  core->writeIndex = 0;
  core->readIndex = 0;
  for (int i = 0; i < SystemServiceCore::kSubscribers; ++i) {
    core->callbacks[i] = nullptr;
    core->callbackData[i] = nullptr;
    core->newSubscriber[i] = 0;
  }
  core->overlayShown = 0;
  core->inBackground = 0;
  core->reserved = 0;
  core->renderContext = renderContext;
  SysLockInit(&core->eventLock);
  SysLockInit(&core->callbackLock);
  return true;
}

SystemServiceCore* SystemServiceCreate(void* renderContext) {
  void* block = MemCalloc(1, sizeof(SystemServiceCore));
  if (!block) return nullptr;
  auto* core = new (block) SystemServiceCore();
  SystemServiceInit(core, renderContext);
  core->paramA = 0;
  core->paramB = 0;
  SystemServiceHooks& hooks = GetSystemServiceHooks();
  core->baseTime = hooks.tickMs();
  core->lastStyle = 0;
  uint32_t none = 0;
  hooks.mainThread.compare_exchange_strong(none, hal::CurrentThreadId());
  Core().store(core, std::memory_order_release);
  return core;
}

void SystemServiceDestroy() {
  SystemServiceCore* core = Core().exchange(nullptr, std::memory_order_acq_rel);
  if (!core) return;
  // Waits for any holder before the locks go.
  SysLockEnter(&core->eventLock);
  SysLockDelete(&core->eventLock);
  SysLockEnter(&core->callbackLock);
  SysLockDelete(&core->callbackLock);
  core->~SystemServiceCore();
  MemFree(core);
}

void SystemServiceFrame() {
  SystemServiceCore* core = Core().load(std::memory_order_acquire);
  if (!core || hal::CurrentThreadId() != GetSystemServiceHooks().mainThread.load()) return;

  SysLockEnter(&core->eventLock);
  const int32_t newFrom = core->writeIndex;
  core->overlayShown = 0;
  core->inBackground = GetGameWindow()->appActive == 0 ? 1 : 0;
  core->reserved = 0;
  const uint32_t style = hal::GetWindowStyle(GetGameWindow()->hwnd);
  if (!(style & hal::kStyleMinimize) && (core->lastStyle & hal::kStyleMinimize))
    QueueEvent(core, kSystemEventResumed);
  core->lastStyle = style;
  Compact(core);
  const int32_t newTo = core->writeIndex;
  SysLockLeave(&core->eventLock);

  SysLockEnter(&core->callbackLock);
  for (int32_t slot = 0; slot < SystemServiceCore::kSubscribers; ++slot) {
    if (!core->newSubscriber[slot]) continue;
    for (int32_t i = core->readIndex; i != newFrom; i = Next(i)) Deliver(core, core->events[i], slot);
    core->newSubscriber[slot] = 0;
  }
  for (int32_t i = newFrom; i != newTo; i = Next(i)) Deliver(core, core->events[i], -1);
  SysLockLeave(&core->callbackLock);
}

bool IsAppInBackground() {
  SystemServiceCore* core = CoreOrLog();
  if (!core) return false;
  SysLockEnter(&core->eventLock);
  const bool value = core->inBackground != 0;
  SysLockLeave(&core->eventLock);
  return value;
}

bool IsSystemOverlayShown() {
  SystemServiceCore* core = CoreOrLog();
  if (!core) return false;
  SysLockEnter(&core->eventLock);
  const bool value = core->overlayShown != 0;
  SysLockLeave(&core->eventLock);
  return value;
}
