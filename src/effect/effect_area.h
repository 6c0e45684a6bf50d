// The effect area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "effect/effect_api.h"
#include "effect/effect_game.h"
#include "effect/effect_hooks.h"

struct CPyrelManager;

// The requests the effect API records while a test turns the recorder on.
enum EffectRequestKind : int32_t {
  kEffectRequestResolveSet = 1,  // name, effect id, owner
  kEffectRequestAttack,          // attack (its offsets copied), list, scale, time scale
  kEffectRequestStopId,          // mode, data handle, effect id, immediate, owner (null: every owner)
  kEffectRequestStopOwner,       // mode, owner, immediate
  kEffectRequestDetach,          // owner: the object every instance lets go of
  kEffectRequestLoadFile,        // path; answers the data handle
  kEffectRequestReleaseFile,     // data handle, immediate (the forced release)
  kEffectRequestCuesWaiting,     // answers non-zero when cues wait for the next update
  kEffectRequestUpdate,          // mode, time scale (the frame time), effect id (bits 0-2: normal
                                 // frame, reset statistics, draw list)
  kEffectRequestSync,
  kEffectRequestDrawLayer,       // layer
  kEffectRequestPlay,            // mode (the group), data handle, effect id, owner, play (the request)
  kEffectRequestPlay2D,          // mode, data handle, effect id, screen (x, y, angle, scale, time scale, x scale)
  kEffectRequestStopGroup,       // mode (the group), immediate
  kEffectRequestSpawnAt,         // data handle, effect id, owner (the owner object), offset (the position)
  kEffectRequestGroup0Cue,       // answers non-zero when a cue of group 0 is pending
  kEffectRequestRestartGroup0,
};

struct EffectRequest {
  int32_t kind;
  int32_t mode;  // a stop's mode, an attack's list
  EffectDataHandle dataHandle;
  int32_t effectId;
  void* owner;
  bool immediate;
  float scale, timeScale;
  char name[32];
  char path[260];  // a loaded file's
  AttackEffectDesc attack;
  bool hasOffset, hasExtraOffset;
  float offset[4], extraOffset[4];
  EffectLayerDraw layer;
  EffectPlayDesc play;
  float screen[6];
};

// The one test seam of the effect API: production never turns it on. While on, each request
// is recorded and answers what answer gives it (null: 0), in place of the system's answer.
struct EffectRequestRecorder {
  bool on = false;
  uint64_t (*answer)(const EffectRequest& request) = nullptr;
  std::mutex lock;
  std::vector<EffectRequest> calls;
};

struct EffectArea {
  // EffectRand's counter: bit 32 set once seeded, the low word counts the draws.
  std::atomic<uint64_t> randState{0};
  // Set by EffectInstall: the game's context may start the system.
  bool bridgeOn = false;
  // The manager the bridge started; the hook forwarders find it here.
  CPyrelManager* manager = nullptr;
  // Where the effect system's blocks come from; null: the general heap. Tests make it fail.
  void* (*allocHook)(size_t size, void* user) = nullptr;
  void* allocUser = nullptr;
  // The bridge's seven paths (effect root, textures, objects, four shaders), kept for the run.
  char paths[7][260] = {};
  EffectRequestRecorder requests;
  // The game's callbacks, read by the forwarders in the effect system's hook table.
  EffectHooks hooks;
  // Every successful load of an effect file takes the next serial, whichever manager loads it.
  std::atomic<uint32_t> loadCounter{0};
  // The game's look-up and spawns (installed at boot; unset: the API answers 0).
  EffectGameHooks game{};
  // How many more game effects may start; a full-screen menu sets it to 0 while it is open.
  int32_t startLimit = kEffectStartLimitMax;
};

EffectArea& GetEffectArea();
void ResetEffectArea();

// Whether the recorder took the request; answer gets what it answers.
bool EffectRequestRecorded(const EffectRequest& request, uint64_t* answer);

// Blocks of the effect system (through the area's hook when one is set); null on failure.
void* EffectAlloc(size_t size);
void EffectFree(void* block);
