// System-level status the game pauses on (in the background, covered by a system overlay) and
// a small history of system events ("resumed from minimised") handed to subscribers with their
// age. Updated once per frame by the message pump on the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

constexpr int32_t kSystemEventResumed = 0;

struct SystemEvent {
  int32_t kind;   // -1: empty
  int32_t frame;  // renderer frame counter when queued
  int64_t time;   // microseconds since baseTime
};

// 280 bytes as subscribers receive it.
struct SystemEventRecord {
  int32_t kind;
  int32_t frame;
  int32_t framesAgo;
  int32_t timeMs;
  int32_t ageMs;
  uint8_t reserved[260];
};

using SystemEventCallback = void (*)(const SystemEventRecord* event, void* userValue);

struct SystemServiceCore {
  static constexpr int kEvents = 32;
  static constexpr int kSubscribers = 16;

  SysLock eventLock;     // the queue, its indices and the status flags
  SysLock callbackLock;  // the subscriber table during delivery
  void* renderContext;
  SystemEventRecord delivered;
  int32_t paramA;
  int32_t paramB;
  SystemEvent events[kEvents];
  int32_t writeIndex;
  int32_t readIndex;
  uint8_t overlayShown;
  uint8_t inBackground;
  uint8_t reserved;
  SystemEventCallback callbacks[kSubscribers];
  void* callbackData[kSubscribers];
  uint8_t newSubscriber[kSubscribers];
  uint32_t lastStyle;
  uint32_t baseTime;
};

bool SystemServiceInit(SystemServiceCore* core, void* renderContext);
// Allocates and starts the core and publishes it (window and device creation).
SystemServiceCore* SystemServiceCreate(void* renderContext);
// Tears the published core down (shutdown).
void SystemServiceDestroy();
SystemServiceCore* GetSystemServiceCore();

void SystemServiceFrame();
bool IsAppInBackground();
bool IsSystemOverlayShown();

// What the core reads of the rest of the program; tests replace them.
struct SystemServiceHooks {
  // The renderer's frame counter; null reads 0.
  int32_t (*frameCounter)(const void* renderContext);
  // Millisecond tick count.
  uint32_t (*tickMs)();
  // The main thread's id (the frame step runs only there); 0 until recorded.
  std::atomic<uint32_t> mainThread;
};
SystemServiceHooks& GetSystemServiceHooks();
