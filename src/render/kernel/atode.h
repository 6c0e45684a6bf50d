// Deferred release: objects a recorded frame may still use are queued in one of four groups,
// each stamped with the frame serial of its last use, and released by the pass that finds the
// group's frames done (fence <= serial - 2). Group i shares its fence with frame arena i;
// group 3 is released at every pass. The root record embeds the record; the renderer's frame
// serial and flush drive it.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

struct RenderContext;
struct FrameArenas;

constexpr int32_t kAtodeGroups = 4;
constexpr int32_t kAtodeEntries = 2049;     // normal half 0-1023, end mark 1024, extra half 1025-2048
constexpr int32_t kAtodeHalf = 1024;
constexpr uint32_t kAtodeDone = 0xFFFFFFFFu;

// Entry types below 5; 5 and above go to the game's handler.
enum AtodeType : uint32_t {
  kAtodeTextureGroup = 1,  // release the texture manager's group 1 between two nested passes
  kAtodeKeep = 2,          // only keeps the group in use
  kAtodeTexture = 3,       // object: pointer to a 32-bit texture id
  kAtodeMemory = 4,        // object: a block of the general heap
};

using AtodeHandler = void (*)(uint32_t type, void* object);
struct AtodeRecord;
// Step 3 of a pass: the game removes its dead pooled objects after cancelling their entries
// (AtodeCancel); null while no game runs.
using AtodePurge = void (*)(AtodeRecord* record);

struct AtodeRecord {
  AtodeHandler handler = nullptr;      // types 5 and above
  uint8_t state = 0;                   // 0 idle, 1 a pass runs, 2 a nested pass runs
  uint8_t queuedDuringPass = 0;
  uint8_t flushRequested = 0;
  uint32_t releasingFence = 0;
  SysLock lock{};
  void* objects[kAtodeGroups][kAtodeEntries] = {};
  uint32_t types[kAtodeGroups][kAtodeEntries] = {};
  FrameArenas* arenas = nullptr;       // the group fences and the arenas recycled with them
  RenderContext* kernel = nullptr;     // frame serial, flush, textures
  AtodePurge purge = nullptr;
};

void AtodeInit(AtodeRecord* record, FrameArenas* arenas, RenderContext* kernel);
void AtodeDestroy(AtodeRecord* record);
// The record SetAtode works on (the root record's).
void SetAtodeRecord(AtodeRecord* record);
AtodeRecord* GetAtodeRecord();

// Mode 0: release at the next pass; 1: once the current frame is done; 2: as 1, and the next
// pass waits for the GPU first. Any thread.
void SetAtode(uint32_t type, void* object, int32_t mode);
void SetAtode(AtodeRecord* record, uint32_t type, void* object, int32_t mode);
// The release pass: once per frame with (0, 0), forced at shutdown with (0, 1).
void CalcAtode(AtodeRecord* record, int32_t nested, int32_t force);
// Marks every entry of that type and object released, so a purged object is not released twice.
void AtodeCancel(AtodeRecord* record, uint32_t type, const void* object);
// Flushes the draw commands and waits for the GPU; frame serial + 2.
void AtodeFlush(RenderContext* kernel);
