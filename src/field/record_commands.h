// The script commands that work on characters' own fields or on the side modes: the snapshot
// of the placed characters around an event, the roaming strong enemies' symbols and the Ombrix
// gauge.
#pragma once
#include <cstdint>
#include <vector>

#include "script/script_commands.h"

class CCharMgr;

// One placed character's state as an event found it.
struct EventStateRecord {
  CCharMgr* object;
  int32_t placement;            // the loader's placement serial, which finds it again
  uint32_t infoFlags;
  uint8_t bytes[8];
  CCharMgr* moveTarget;
  CCharMgr* lookTarget;
  float facing[12];
  int32_t motions[10];
  int32_t aiState;
  float scale;
};

struct EventStateSnapshot {
  std::vector<EventStateRecord> records;
};

// Puts the handlers into the command table.
void InstallRecordCommands(ScriptHandler* table);
