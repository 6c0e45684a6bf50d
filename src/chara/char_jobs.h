// The object jobs of the character passes: the snapshot job applies each character's pending
// impulse to its position, the update job runs each object's per-tick update and the step job
// its matrix step, a carried object always after its carrier (also across jobs). The lists
// come from the scene's builders; the pass jobs enter one job per list.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

// Job bytes of a placed object (CArrangeBase::m_frameFlags), cleared at tick start.
enum : int32_t { kJobUpdateDone = 0, kJobUpdateBucket = 1, kJobStepBucket = 2, kJobStepDone = 3 };
constexpr uint8_t kJobSkipped = 0xFF;

// Each takes a CharJobList and returns 0, or 1 when objects were left waiting for carriers of
// jobs not yet run (FinishJobLists treats them).
int32_t SnapshotJob(void* list);
int32_t CharUpdateJob(void* list);
int32_t CharStepJob(void* list);

// The game's view of placed objects for the job builders, and the three job bodies.
void CharJobsInstall();
// Adds to the character's pending impulse (applied to its position by the next snapshot job)
// under its impulse lock; any thread.
void AddPendingImpulse(CCharMgr* character, const Vec4& push);
