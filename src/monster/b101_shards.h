// The 150 shards boss B101 breaks into while it is hidden: each follows a goal fixed to the
// boss's body, waits out a random delay, then carries an attack effect until it ends.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CMonster;
class CNode;

struct B101Shard {
  Matrix44 matrix;  // draw matrix: yaw about the vertical axis, position as translation
  Vec4 pos;
  Vec4 vel;
  Vec4 facing;
  Vec4 goalOffset;  // relative to the anchor, in the boss's frame
  CNode* anchor;    // null: the boss's body
  float yaw;
  float speedFactor;
  float attackDelay;  // counts down; the attack starts at 0
  float effectTime;   // above 0: counts down and ends the attack at 0
  uint8_t active;
  uint64_t effect;  // the running attack effect, 0 none
};

inline constexpr int32_t kB101ShardCount = 150;

// What the shard steps read of the boss besides the character itself.
struct B101ShardState {
  B101Shard shards[kB101ShardCount];
  uint8_t attackMode;  // faster, straighter flight toward the goals
};

// Releases every shard around the boss (its collision nodes, else a ball above it).
void B101SpawnShards(CMonster* boss, B101ShardState* state);
// One frame of flight. heightPull: the anchors move toward the target's height.
void B101ShardFlight(CMonster* boss, B101ShardState* state, int32_t difficulty, bool heightPull);
void B101ShardMatrices(B101ShardState* state);
void B101ShardAttacks(CMonster* boss, B101ShardState* state);
// Idle shards turn toward their goals again, never downward.
void B101RegroupShards(CMonster* boss, B101ShardState* state);
// The goal of a shard this frame (exposed for the boss's tests of the flight).
Vec4 B101ShardGoal(CMonster* boss, const B101Shard& shard, bool heightPull);
