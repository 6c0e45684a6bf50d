// The three character passes of a tick on the scene's worker pools: the pass jobs run one after
// the other on the single worker of `jobPool`; each deals its object lists into `charJobPool`
// and waits for them, so that every object of a pass is treated before the next pass begins.
#pragma once
#include <cstdint>

struct GameScene;

// What a pass job receives: the scene and, for the update pass, the last-tick-of-frame value.
struct ScenePassBlock {
  GameScene* scene;
  int32_t lastTickOfFrame;
};

// Job names as the pool reports them.
constexpr const char* kSnapshotPassName = "MArgBaseVecCalc";
constexpr const char* kUpdatePassName = "MArgBaseCalc";
constexpr const char* kStepPassName = "MArgBasePreCalc";

int32_t SnapshotPassJob(void* block);
int32_t UpdatePassJob(void* block);
int32_t StepPassJob(void* block);

// Enters the snapshot, update and step passes into `jobPool` in that order, or the step pass
// alone; the main thread goes on and waits with WaitScenePasses before its post-job steps (at
// once in lockstep, GameArea::lockstepPasses).
void EnterScenePasses(GameScene* scene, int32_t lastTickOfFrame, bool stepOnly);
void WaitScenePasses(GameScene* scene);
// Every placed object's tick start: its job bytes cleared, its per-tick request or-ed into the
// scene's request byte.
void ArrangeTickStart(GameScene* scene);
