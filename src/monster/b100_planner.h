// Boss B100's decisions: a small state machine that starts attacks and steps, waits while
// turning toward the target, and runs a queue of up to four actions that the planner fills
// from the target's zone (behind, near, middle, far) and the boss's HP.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

// One queued action: its parameters by kind (p0 a frame count for waits and approaches, p1 the
// step choice, p2 the arm choice, p3 the attack-5 value).
struct B100QueueEntry {
  Vec4 vector{};  // kept zero
  uint32_t p0 = 0;
  int32_t p1 = 3;
  int32_t p2 = 2;
  int32_t p3 = 1;
};

constexpr int32_t kB100QueueCapacity = 4;

// The planner's state; the numbers of `state` and of the queued kinds are the same.
struct B100Planner {
  enum State : int32_t {
    kIdle = 0, kStart = 1, kPlan = 2, kWait = 3, kApproach = 4,
    kAttack1 = 5, kAttack2 = 6, kArms = 7, kAttack5 = 8, kAttack6 = 9, kAttack7 = 10, kStep = 11,
    kQueue = 12, kDecideBehind = 13, kDecideNear = 14,
  };
  int32_t state = kStart;
  int32_t nextState = kPlan;     // taken after an action started (12 while a queue runs)
  int32_t forcedWait = -1;       // -1: draw the wait after the next action
  float waitEnd = 0.0f;          // behaviour clock at which a wait ends
  float waitTime = 0.0f;         // a pending wait length
  int32_t returnState = kPlan;   // taken when a wait ends
  float waitSpeed = 1.0f;        // movement speed factor while waiting
  int32_t armState = 0;          // the arm collision the update switched last
  int32_t stepChoice = 3;        // 0 back, 1 left, 2 right, other: probe
  int32_t armChoice = 2;         // 0 attack 3, 1 attack 4, 2/4 by the target's side, 3 the other arm
  int32_t lastArm = 0;           // 0 attack 3 last, 1 attack 4
  int32_t attack5Value = 1;      // work variable 48 before attack 5
  int32_t queueKinds[kB100QueueCapacity] = {};
  int32_t queueCount = 0;
  B100QueueEntry queue[kB100QueueCapacity]{};
  int32_t farApproachCount = 0;
  int32_t lowHpOpenerCount = 0;
};

// Target zones of the planner.
enum class B100Zone : int32_t { kBehind, kNear, kMiddle, kFar };
// Behind beyond 120 degrees either side; else near up to d2 144, far beyond 400, middle between.
B100Zone B100ZoneOf(float bearing, float distXY2);
// The plan codes drawn in a zone (a code listed twice is drawn twice as often); low: HP at most
// half. Returns the count written to out (at most 11).
int32_t B100Candidates(B100Zone zone, bool low, int32_t* out);
// Empties the queue and queues plan `code`. difficultyValue is the attack-5 value D of the
// hardest plans; firstSide the step direction probe's answer for plan 11 (2: left first).
// Unknown codes queue nothing.
void B100QueuePlan(B100Planner* planner, int32_t code, int32_t difficultyValue, int32_t firstSide);
// D from the game's difficulty flags: 2 with bit 0x4, 5 with 0x2, 4 with 0x1, else 3 (also
// without a scene).
int32_t B100Attack5Difficulty();
