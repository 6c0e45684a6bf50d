// What motion playback offers the command handlers and the rest of the game: the character's
// object-set row, a slot's key-frame range, the node blend, act-flag bit operations and the
// small queries on main motions and slots.
#pragma once
#include <cstdint>

#include "chara/anim_slot.h"

class CCharMgr;
class CNode;
struct AnimationEntry;
struct ObjectSetRow;
struct ObjectSetTable;

// Holds a character's motion lock for a scope: motion starts and a hit's reaction on one
// character never run on two threads at once. The holding thread passes through again.
struct MotionLockGuard {
  explicit MotionLockGuard(CCharMgr* chr);
  ~MotionLockGuard();
  MotionLockGuard(const MotionLockGuard&) = delete;
  MotionLockGuard& operator=(const MotionLockGuard&) = delete;
  CCharMgr* c;
  bool taken = false;
};

// The object-set table of the character's game (its row: CharObjectSetRow, char_model.h).
ObjectSetTable* CharObjectSets(CCharMgr* character);
// The slot's key-frame range; false when the character has no row or the slot no range.
bool SlotRange(CCharMgr* character, const AnimSlot* slot, int32_t* start, int32_t* end);
// Bit 0x2 of the game's state word: slot speeds take their external factor.
bool SlotSpeedFactorOn();
// speed from baseSpeed and speedFactor (the factor forced to 1 while it is off).
void RefreshSlotSpeed(AnimSlot* slot);
// The frame shown for a frame past a looping range's end (or before its start): wrapped with a
// remainder; a zero-length range shows its start.
float WrapLoopFrame(float frame, int32_t start, int32_t end);

void BlendSlotAnimation(CCharMgr* character, CNode* node, float a, float b, float c);

uint32_t SetActFlagBits(CCharMgr* character, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits);
uint32_t ResetActFlagBits(CCharMgr* character, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits);
uint32_t SetActFlag2Bits(CCharMgr* character, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits);
uint32_t ResetActFlag2Bits(CCharMgr* character, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits);
// The cached aggregates of the main slots: act flags, act flags 2, attack level, turn lock, rate.
void RefreshMotionAggregates(CCharMgr* character);

int32_t GetMainMotionIndex(CCharMgr* character, int32_t which);
const AnimationEntry* GetMainMotionEntry(CCharMgr* character, int32_t which);
bool IsMainMotionNamed(CCharMgr* character, const char* name);
bool IsSlotAnimationEnd(CCharMgr* character, AnimSlot* slots, int32_t index);
int32_t IsKeyLatched(CCharMgr* character, int32_t index);
int32_t IsJumpKeyLatched(CCharMgr* character, int32_t index);
bool IsMovingIntent(CCharMgr* character);
bool IsWalkingIntent(CCharMgr* character);
bool IsRunSpeed(CCharMgr* character, float speed);

// The leader test and the scene's control permission (all of SceneStateAllows' conditions).
bool MotionIsLeader(CCharMgr* character);
bool MotionSceneAllowsControl();
bool MotionActionPressed(int32_t action);

// The symbol callback of expression arguments: a motion or range of the character's row, else
// a symbol of its motion text.
int32_t MotionSymbolValue(const char* word, ScriptValue* result, void* character, int32_t wordLength);

// A frame truncated toward zero, saturated to the int32 range (NaN gives 0).
inline int32_t TruncFrame(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return 2147483520;
  if (x <= -2147483520.0f) return -2147483520;
  return static_cast<int32_t>(x);
}

// The most statements one slot runs in one frame; no valid script comes near it.
constexpr int32_t kMotionStatementCap = 10000;

// The character's motion lock: taken by compare-and-swap from 0 only, with this thread recorded
// as its owner; false when this thread held it already (then nothing was taken). Given back only
// by its recorded owner; false for any other thread, which leaves the lock alone.
bool MotionLockTake(CCharMgr* character);
bool MotionLockGive(CCharMgr* character);
