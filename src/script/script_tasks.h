// A script runner's asynchronous jobs: the characters' turns and moves that commands start and
// that run on by themselves, one step per frame, while the script goes on. The lists keep the
// character only as its reference text; the steps that move characters are installed into the
// machine (ScriptMachine::stepTurnTask, stepMoveTask) by the area that knows characters.
#pragma once
#include <cstdint>

class ScriptTarget;
struct ScriptThreadMgr;

constexpr int32_t kScriptTaskName = 32;  // 31 characters and the terminator

enum ScriptTurnKind : int32_t {
  kTurnTaskAngle = 1,      // TurnAsync
  kTurnTaskAngleMotion,    // Turn2Async: motions only with its motion flag
  kTurnTaskPoint,          // TurnToAsync
  kTurnTaskDirection,      // TurnToVecAsync
  kTurnTaskChr,            // TurnToChrAsync
};

enum ScriptMoveKind : int32_t {
  kMoveTaskPoint = 1,    // walk to a point
  kMoveTaskForward,      // walk a distance ahead of where the character stood at the first step
  kMoveTaskHeight,       // change the height over frames
};

struct ScriptTurnTask {
  char name[kScriptTaskName];
  char targetName[kScriptTaskName];  // kTurnTaskChr: whom to face
  int32_t kind;                      // ScriptTurnKind; 0 idle
  int32_t profile;                   // bit 0 ignored: 2 sine, 4 falling, else constant
  int32_t motionFlag;
  float targetAngle;                 // radians
  float firstDifference;             // 0: not started yet
  float step;                        // radians per frame at full speed
  float duration;                    // frames planned at the first step
  float targetX, targetY, targetZ;
  float reserved;
  ScriptTarget* owner;               // "this" of the references
  float frameCounter;
  uint8_t active;
  uint8_t stop;                      // end at the next step, short of the target
  ScriptTurnTask* prev;
  ScriptTurnTask* next;
};

struct ScriptMoveTask {
  char name[kScriptTaskName];
  int32_t kind;                      // ScriptMoveKind; 0 idle
  int32_t easing;                    // height: 2 in and out, 4 out, else linear
  int32_t relative;
  int32_t motionFlag;
  float radius;
  float speed;
  int32_t frames;
  int32_t instantFacing;
  float target[4];
  ScriptTarget* owner;
  float start[3];
  float startFacing;
  float targetHeight;
  float distance;
  float timer;                       // frame time spent
  uint8_t active;
  uint8_t stop;
  ScriptMoveTask* prev;
  ScriptMoveTask* next;
};

// A scripted run of one character along a list of steps while the party leader follows it;
// its step runs through ScriptMachine::stepTaskChase.
constexpr int32_t kChaseFunctionText = 64;  // "file:function", 63 characters and the terminator

enum ScriptChaseStepKind : int32_t { kChaseStepMove = 1, kChaseStepJump = 2 };
enum ScriptChaseAction : int32_t { kChaseActionNone = 0, kChaseActionStart = 3, kChaseActionStop = 4 };

struct ScriptChaseStep {
  int32_t kind;        // ScriptChaseStepKind; 0 for a cleared first step
  float target[4];
  float highSpeed;     // a jump's speed
  float lowSpeed;      // a jump: the same as highSpeed
  float jumpStrength;
  int32_t action;      // ScriptChaseAction
  int32_t threadId;    // below 1: a new automatic id
  char function[kChaseFunctionText];
  uint8_t actionPending;
  uint8_t active;
  uint8_t firstFrame;  // a jump clears it when it jumps
  ScriptChaseStep* prev;
  ScriptChaseStep* next;
};

struct ScriptChaseBlock {
  char runner[kScriptTaskName];  // reference text, resolved every frame
  float refSpeed;                // the runner's speed with the leader at refDistance
  float refDistance;
  ScriptTarget* owner;           // "this" of the runner reference
  // The thread manager and run set of the statement that last attached a thread action. Kept
  // instead of its run state, which ends with its thread while the chase may go on.
  ScriptThreadMgr* callerThreads;
  void* callerRunSet;
  ScriptChaseStep steps;         // the first step; later ones are allocated behind it
  float stepTimer;               // frame steps since the current step began
  uint8_t active;
  uint8_t catchUpCheck;
  float catchUpDistance;
  int32_t catchUpFlag;
};

// The timed camera channels: each moves one camera value from where the camera is (taken at
// the first step) to a target over frames; their step runs through ScriptMachine::stepTaskCamera.
struct ScriptCameraChannel {
  int32_t mode;  // 2 ease in and out, 4 ease out, else linear
  float target;
  float start;
  int32_t frames;
  float timer;
  uint8_t active;
};
struct ScriptCameraPointChannel {
  int32_t mode;  // the look-at channel's bit 0 re-aims the camera at the moving point
  float target[3];
  float start[3];
  int32_t frames;
  float timer;
  uint8_t active;
};
// Keeps the look-at point on a character, after the channels, until it is reset.
struct ScriptCameraFollow {
  char name[kScriptTaskName];
  float x, y, z, height;
  ScriptTarget* owner;
  uint8_t active;
};
enum ScriptCameraChannelBit : int32_t {
  kCameraChannelLookAt = 1,
  kCameraChannelDistance = 2,
  kCameraChannelElevation = 4,
  kCameraChannelRotation = 8,
  kCameraChannelPers = 0x10,
  kCameraChannelRoll = 0x20,
  kCameraChannelEye = 0x40,
  kCameraChannelAll = 0x7F,
};
struct ScriptCameraTasks {
  ScriptCameraPointChannel lookAt;
  ScriptCameraChannel distance, elevation, rotation, pers, roll;
  ScriptCameraPointChannel eye;
  ScriptCameraFollow follow;
};

// One per runner; all zero is idle. The first record of each list lives here, later ones are
// allocated and linked behind it.
struct ScriptTaskSet {
  ScriptCameraTasks camera;
  ScriptTurnTask turns;
  ScriptMoveTask moves;
  ScriptChaseBlock chase;
};

// The record for exactly that name: the one in the list (a record other than the last has its
// job cleared, keeping its name and links), else a new zeroed record appended; null only when
// the allocation fails.
ScriptTurnTask* FindOrAddTurnTask(const char* name, ScriptTurnTask* head);
ScriptMoveTask* FindOrAddMoveTask(const char* name, ScriptMoveTask* head);
// The active record of that exact name, or null.
ScriptTurnTask* FindActiveTurnTask(ScriptTaskSet* set, const char* name);
ScriptMoveTask* FindActiveMoveTask(ScriptTaskSet* set, const char* name);
// Frees the chase steps behind the first one and clears the block's step list and active flag;
// the runner, the speeds and the catch-up settings stay.
void ResetChaseSteps(ScriptChaseBlock* chase);
// Advances everything once: the camera step, each active turn and move task (an ended one
// leaves its list in the same pass) and the chase step.
void UpdateChrScriptTasks(ScriptTaskSet* set, float dt);
// Frees the allocated records of both lists and of the chase steps and leaves the set idle (a
// runner record is released or its script ends).
void DestroyChrScriptTasks(ScriptTaskSet* set);
