// The event commands that ask about characters and keep the answers in game flags (the nearest
// character, the nearest one watching another, line of sight, bearing arcs, distance bands) and
// the one that points the guide arrow at a character.
#pragma once
#include <cstdint>

#include "chara/map_query.h"
#include "chara/target_search.h"
#include "libmisc/maths.h"
#include "script/script_commands.h"

class CCharMgr;

// The searches and the map test the commands make: the character area's own unless a test puts
// recorders here.
struct QueryCommandCalls {
  decltype(&SearchTargetChr) searchTarget = &SearchTargetChr;
  decltype(&SearchTargetFromPoint) searchWatcher = &SearchTargetFromPoint;
  decltype(&MapSegmentTest) segmentTest = &MapSegmentTest;
};

QueryCommandCalls& GetQueryCommandCalls();

// Where a character's eyes are: its eye node, else its position raised by half its collision
// radius and its collision height.
Vec4 ChrEyePoint(CCharMgr* c);

// Puts the query handlers, and the free move and free cursor ones, into the command table.
void InstallQueryCommands(ScriptHandler* table);
