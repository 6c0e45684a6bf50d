// The animation slots of a character and what the motion-script executor hands its command
// handlers. A character holds ten slots: the main pair (body motion and, while a layered motion
// plays, the second one) and eight sub slots. The handlers themselves live in a later area and
// are installed into the table of MotionRuntime (chara_area.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/scriptvalue.h"
#include "script/script_commands.h"
#include "chara/char_flags.h"
#include "chara/motion_present.h"

class CNode;
class CCharMgr;
struct AnimSlot;

constexpr int32_t kAnimSlotCount = 10;
constexpr int32_t kAnimMainSlots = 2;
constexpr int32_t kAnimSubSlots = 8;
constexpr int32_t kSlotBlockLevels = 64;
constexpr int32_t kSlotChangeEntries = 4;
constexpr int32_t kScriptArgSlots = 16;

// Movement words of the character's per-frame step; the continuous push first.
struct SlotMovement {
  float pushSpeed;
  float pushDirection;  // radians
  float pushSpare;
  int32_t pushParam[4];
  uint64_t moveWord;
  uint8_t moveWordFlag;  // a motion start clears moveWord while it is set
};

// Settings every motion start resets; the script's commands write them.
struct SlotSettings {
  uint8_t flyCtrl;
  int32_t turnLocked;
  float rotSpeed, speedMul, speedGain;  // 1, 1, 99999
  int32_t attackFlag;
  int32_t infoFlags;                    // -1 none
  int32_t hitStopTime;                  // 2
  int32_t hitSlowTime;
  float floatPower, smashPower;         // 1, 1
  float effectValues[8];
  uint8_t fadeByte;
  int32_t inputOpen, jumpInputOpen, stepInputOpen;
  uint8_t changeKind[kSlotChangeEntries];
  uint8_t changeKeep[kSlotChangeEntries];
  int16_t changeTarget[kSlotChangeEntries];
};

// Where the slot's compiled script stands.
struct SlotScript {
  float commandTime;
  int32_t processNo;      // -1
  int32_t skipToProcess;  // -1 none
  const uint8_t* skipToPosition;  // null none
  int32_t synchroMotion;  // -1 none
  const uint8_t* scriptBase;  // null: no script runs
  const uint8_t* position;
  int32_t scriptLength;
};

// What a level resumes: a loop's own statement, or for a call level the caller's and the
// callee's motion indices (blockIsCall tells which).
union SlotBlockResume {
  const uint8_t* position;
  struct {
    int32_t caller;
    int32_t callee;
  } call;
};

struct SlotBlockStack {
  int32_t blockDepth;
  uint8_t blockIsCall[kSlotBlockLevels];
  SlotBlockResume blockResume[kSlotBlockLevels];
  const uint8_t* blockExit[kSlotBlockLevels];
};

struct AnimSlot {
  SlotMovement move;
  int32_t blendCurve;  // 0 square, 2 square root, 3 cosine, else linear
  float outputFrame;
  float runFrame;      // not wrapped on a looping range
  // Sub-slot node blend. The mode is set through CCharMgr::SetSubSlotMode.
  int32_t subMode;
  float blendRateFrom, blendRateTo, blendRateDuration, blendRateElapsed;
  int32_t blendRateCurve;
  int32_t rangeIndex;  // -1 none
  int32_t startedMotion;
  int32_t currentMotion;
  int32_t previousMotion;
  int32_t pendingMotion;  // -1 none
  int32_t changeLocked;
  int32_t priority;
  float speed, baseSpeed, speedFactor;
  float elapsed;
  float blendLeft;
  int32_t blendFrames;
  float blendFrame;
  int32_t resetMotion;
  int32_t held;
  int32_t keyAccepted, jumpKeyAccepted, stepKeyAccepted;
  SlotScript script;
  // Read and written by other characters' hit handling without a lock.
  std::atomic<uint32_t> actFlags;   // ActFlag (chara/char_flags.h)
  std::atomic<uint32_t> actFlags2;  // ActFlag2
  float mutekiTime;
  SlotSettings set;
  uint8_t noBlend;
  uint8_t loop;
  CNode* subMotionNode;
  // Last: the fields above are read every frame and stay within a few cache lines; of the
  // block levels mostly the depth is.
  SlotBlockStack blocks;
};

struct MotionCommandContext {
  ScriptArg* args;
  AnimSlot* slots;
  int32_t slotCount;
  int32_t slotIndex;
  int32_t pairedSlot;  // -1 none
  int32_t frameRangeStart, frameRangeEnd;
  float frameTime;
  float frameTime2;
  int32_t reserved;
  const uint8_t** next;  // where execution goes on; null: nowhere
};

// Handler results: wait (run again next frame), finished and stop, finished and go on.
constexpr int32_t kMotionWait = 0;
constexpr int32_t kMotionStop = 1;
constexpr int32_t kMotionGoOn = 2;

using MotionHandler = int32_t (*)(CCharMgr* character, MotionCommandContext& context);

// Empties a slot to its state after construction (every motion field reset, no range, no script).
void AnimSlotClear(AnimSlot* slot);
// Copies every field of one slot into another (atomics by value) but its node: the node stays
// the receiving slot's own.
void AnimSlotCopy(AnimSlot* to, const AnimSlot* from);
// The paired slot's script state taken over: block depth and levels, the first resume entry.
void AnimSlotTakeOverScript(AnimSlot* to, const AnimSlot* from);
// The argument slots and their helpers (ScriptArgInt, ScriptArgFloat) are the script machine's.

// The executor's command table and the services of areas not built into chara that motion
// playback calls. Held in CharaArea; the motion area installs the handlers.
struct MotionRuntime {
  MotionHandler handlers[187];
  // Change entries of a slot array after its script ran (null: none are checked).
  int32_t (*checkSlotChanges)(CCharMgr* character, AnimSlot* slots, int32_t index, int32_t count);
  // The player's jump permission for party members (null: allowed).
  bool (*canPlayerJump)(CCharMgr* character);
  // The hide slots of the character's node lists, cleared at a motion start with reset.
  void (*clearNodeHideFlags)(CCharMgr* character);
  // An action pressed this frame (null: the action bindings are asked).
  bool (*actionPressed)(int32_t action);
  // The leader test (null: the current scene's leader).
  bool (*isLeader)(CCharMgr* character);
  // The scene's EX-cost switch is on and the EX gauge is empty: the key is refused.
  bool (*exGaugeEmpty)(CCharMgr* character);
  // The scene state word of the boss stop (null: 0, no stop).
  int32_t (*bossSceneState)(CCharMgr* character);
  // Placeholder handlers log their opcode once: one bit per opcode.
  std::atomic<uint32_t> placeholderLogged[6];
  // Change conditions and state commands: the character is one of the four active party
  // members (null: none is); the controlled character's charge reset (null: the scene's charge
  // value is cleared).
  bool (*isActivePartyMember)(CCharMgr* character);
  void (*clearChargeReady)(CCharMgr* character);
  // The leader's inputs of the change conditions (null: the action and pad bindings): an
  // action in a mode (0 held, 1 newly pressed), a pad action newly pressed.
  int32_t (*actionInput)(int32_t action, int32_t mode);
  bool (*padActionInput)(int32_t padAction);
  // The effect, sound and presentation commands' services and state.
  MotionPresentHooks present{};
  MotionPresentState presentState{};
};
