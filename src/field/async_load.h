// Characters requested while a map runs are built without stalling a frame: a request is queued,
// and each frame's service step loads what is missing (motion set, parameter text) on the
// user-level thread pool, creates the character by class name, sets it up in a third job and
// hands it to its owner's slot. Requests sharing a motion-set key run one after the other.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"

class CArrangeBase;
class CCharMgr;
struct UserLevelThread;

constexpr int32_t kAsyncLoadStartBudget = 8;
constexpr int32_t kAsyncLoadPlayBudget = 2;

// What a caller describes; null texts are empty.
struct AsyncCharRequest {
  const char* name = nullptr;
  const char* display = nullptr;
  const char* cls = nullptr;
  const char* options = nullptr;
  const char* motionSet = nullptr;  // also the request's key
  const char* motionScript = nullptr;
  const char* afterScript = nullptr;
  int32_t kind = 4;  // 2, 4, 8 (roles) or 16 (treasure box)
  float pos[3] = {};
  float yaw = 0.0f;  // radians
  float scale = 1.0f;
  std::atomic<CCharMgr*>* ownerSlot = nullptr;
  const char* scriptText = nullptr;  // kind 16: the box's third text
  const char* thirdText = nullptr;
  const char* actionText = nullptr;
  const char* ownerRef = nullptr;
  const char* ownerNode = nullptr;
  int32_t boxValues[5] = {};  // kind 16
  int32_t value = 0;
  int32_t level = 0;
  int32_t motionId = 0;
  uint8_t clearScale = 0;
  uint8_t tough = 0;
};

enum AsyncTextIndex : int32_t {
  kAtName, kAtDisplay, kAtClass, kAtOptions, kAtMotionSet, kAtMotionScript, kAtAfterScript,
  kAtScript, kAtThird, kAtAction, kAtOwnerRef, kAtOwnerNode, kAtCount
};

// One queued request. The job-side states are atomics: the service reads them while jobs run.
struct AsyncLoadRecord {
  char* texts;                   // every text, zero-separated, behind a leading zero
  int32_t offsets[kAtCount];     // 0: empty
  int32_t kind;
  float pos[3];
  float yaw;
  float scale;
  int32_t boxValues[5];
  int32_t value, level, motionId;
  uint8_t clearScale, tough;
  int32_t motionJob;             // -1 none
  int32_t paramJob;
  int32_t state;                 // 0 queued, 1 starting, 2 loading, 3 setting up, 4 done
  std::atomic<int32_t> motionState;  // 0 none, 1 running, 2 finished, 3 done
  std::atomic<int32_t> paramState;
  char* paramText;
  int32_t paramSize;
  char paramFile[80];            // the file-cache name of the parameter text; empty: none
  CCharMgr* character;
  std::atomic<CCharMgr*>* ownerSlot;
  std::atomic<int32_t> setupState;
  int32_t setupJob;
  uint8_t discard;

  const char* Text(int32_t i) const { return texts + offsets[i]; }
};

// What the loader reaches of later systems; empty hooks answer "nothing there".
struct AsyncLoadHooks {
  // True when a motion set of that base name is loaded; null: the "CMotScrMgr" pool.
  bool (*motionSetLoaded)(const char* baseName) = nullptr;
  // Loads a motion-set script of lifetime 0 (worker thread, arrangement lock held for the add).
  void (*loadMotionSet)(const char* path) = nullptr;
  // True when the class has a status record.
  bool (*statusRecordExists)(const char* cls) = nullptr;
  // Reads the class's .sab text (worker thread); the buffer is the thread heap's. `file` gets the
  // name the creation reads it under ("<name>.sab"), which the loader caches the text as.
  void (*readParameterText)(const char* cls, char** text, int32_t* size, char* file, int32_t fileSize) = nullptr;
  void (*callScriptSync)(const char* text, CCharMgr* chr) = nullptr;
};

struct AsyncLoadArea {
  AsyncLoadArea() = default;
  AsyncLoadArea(const AsyncLoadArea&) = delete;
  // A reset takes the settings; the locks stay the ones threads may already use.
  AsyncLoadArea& operator=(const AsyncLoadArea& other) {
    hooks = other.hooks;
    pool = other.pool;
    frameLock = other.frameLock;
    arrangeLock = other.arrangeLock;
    startBudget = other.startBudget;
    return *this;
  }
  AsyncLoadHooks hooks{};
  UserLevelThread* pool = nullptr;  // null: jobs run at once on the caller
  SysLock queueLock{};
  SysLock ownFrameLock{};
  SysLock ownArrangeLock{};
  SysLock* frameLock = nullptr;      // null: the area's own
  SysLock* arrangeLock = nullptr;
  int32_t startBudget = kAsyncLoadStartBudget;
};

// Always true; a full queue or an unknown kind drops the request (logged).
bool AsyncLoadRequestAdd(const AsyncCharRequest& request);
void AsyncLoadService(bool releaseCallerLocks);
void AsyncLoadCancelAll();
bool IsAsyncLoadPending(std::atomic<CCharMgr*>* ownerSlot);
bool IsAsyncLoadKeyPending(const char* key);
// Leaves the caller's arrangement and frame locks once each, when it holds them; what was left.
int32_t AsyncLoadLockLeave();
// Takes the frame lock again when held & 0x100, then the arrangement lock when held & 1.
void AsyncLoadLockEnter(int32_t held);
// The owner went away: its requests deliver nothing and release their characters.
void AsyncLoadForgetOwner(std::atomic<CCharMgr*>* ownerSlot);
// Atomic exchange of the start budget; the old value.
int32_t AsyncLoadSetStartBudget(int32_t budget);
SysLock* AsyncLoadFrameLock();
SysLock* AsyncLoadArrangeLock();
// The queued records (tests).
int32_t AsyncLoadCount();
AsyncLoadRecord* AsyncLoadAt(int32_t i);
