// The character job lists: the placed objects of the "CArgBsMgr" pool spread over 24 groups so
// that the scene's character-job pool can step them in parallel, a carried character always in
// its carrier's group after it (the carrier steps first).
#pragma once
#include <cstdint>

class SceneObject;
struct GameScene;

constexpr int32_t kCharJobGroups = 24;

struct CharJobEntry {
  void* object;
  SceneObject* character;     // null for objects that are not characters
  uint8_t quarterFrame;    // step lists: true every fourth frame for the object
};

// What one job of the character-job pool receives.
struct CharJobList {
  const CharJobEntry* entries;
  int32_t count;
  uint8_t lastTickOfFrame;
};

// One list per group; entries[g] holds up to `capacity` entries.
struct CharJobGroups {
  int32_t count[kCharJobGroups];
  CharJobEntry* entries[kCharJobGroups];
  int32_t capacity;
  CharJobList jobs[kCharJobGroups];
};

// Group lists over objects[0 .. count - 1] for the objects' count of entries per group; null
// when the heap fails. Freed with CharJobGroupsFree.
CharJobGroups* CharJobGroupsAlloc(int32_t capacity);
void CharJobGroupsFree(CharJobGroups* groups);

// The update lists: every object, round the groups, each placed into the emptier of its group
// and the next; a carried character goes into its carrier's group after it.
void BuildUpdateGroups(void* const* objects, int32_t count, CharJobGroups* out);
// The step lists: registered objects only, skipping parked ones and those whose carrier is not
// registered or was skipped; a carried character follows its carrier.
void BuildStepGroups(void* const* objects, int32_t count, uint32_t frameCounter, CharJobGroups* out);

// The scene's passes over the "CArgBsMgr" pool: the lists built into the scene's buffers and one
// job per non-empty group entered into the character-job pool.
void BuildUpdateJobs(GameScene* scene, int32_t lastTickOfFrame);
void BuildStepJobs(GameScene* scene, uint32_t frameCounter);
void SceneJobListsFree(GameScene* scene);
// After the pool has run the lists: runs each list's job again on this thread until none reports
// objects left (a job hands back what waits for carriers of jobs queued behind it).
void FinishJobLists(CharJobGroups* groups, int32_t (*body)(void*));

// The snapshot lists: every object dealt round-robin into 6 groups (groups 0-5 of `out`).
constexpr int32_t kSnapshotGroups = 6;
void BuildSnapshotGroups(void* const* objects, int32_t count, CharJobGroups* out);
void BuildSnapshotJobs(GameScene* scene);
// Sequential passes over the placed objects: the steps that still run while a menu is open, the
// motion settling of registered characters, and the frame hooks whose motion locks are or-ed
// into the scene's hook state.
void StepCharsDuringMenu(GameScene* scene);
void SettleCharMotions(GameScene* scene);
void RunArrangeFrameHooks(GameScene* scene);
