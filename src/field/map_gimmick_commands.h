// The event commands that change the field map and its gimmicks: hiding, showing and flagging
// nodes of the map's model trees, their draw cues and node animations, event boxes and event
// areas, levers, floor switches, doors, traps, hook-shot targets and the scene's track points.
// All of them finish at once, go on in the same frame and log nothing.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

class CCharMgr;

// The words of a door that these commands read and write; the door class keeps them.
struct DoorWords {
  int16_t state;       // 0 reset, 1 closed, 2 open at once, 3 open, 4 opening, 6 closing
  int16_t staysOpen;   // 0: the open door closes by itself once the leader has left it
  int32_t locked;      // non-zero: open, close and use requests do nothing
  int32_t storyFlag;   // game flag whose bit 0 records "open"; -1 none
  int32_t startsOpen;  // the placement's setting: non-zero doors begin open
  int32_t closedPose;  // motion id of "ANI_STOP1" once the door's animations are resolved
};

// A lever's state (0 off, 1 on) and its no-change word (non-zero: hits do not toggle it).
struct LeverWords {
  int16_t state;
  int16_t noChange;
};

// What these commands reach of the gimmick classes, which come later; an empty entry does
// nothing (a word accessor answers "none"). A door's use and close requests and its animation
// set-up are the placed object's own operations.
struct MapGimmickHooks {
  DoorWords* (*doorWords)(CCharMgr* door) = nullptr;
  // Opens the door at once as a script request (no key check, message or event request); side
  // 0 by where the leader stands, positive the front, negative the back.
  void (*openDoor)(CCharMgr* door, int32_t side) = nullptr;
  LeverWords* (*leverWords)(CCharMgr* lever) = nullptr;
  // A floor switch's state: 0 idle, 1 armed, 2 pressed, 3 done.
  int32_t* (*floorSwitchState)(CCharMgr* floorSwitch) = nullptr;
  // atOnce 0: a trap with a start delay starts after it.
  void (*trapStart)(CCharMgr* trap, int32_t atOnce) = nullptr;
  void (*trapStop)(CCharMgr* trap) = nullptr;
  // Every hook-shot target named pattern ("@" and a prefix: every one whose name begins so).
  void (*enableHookShotTargets)(const char* pattern, uint8_t enabled) = nullptr;
};

MapGimmickHooks& GetMapGimmickHooks();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallMapGimmickCommands(ScriptHandler* table);
