// The event commands that change how characters look: alpha, colour and specular tints, the
// grey-scale fade, hidden model nodes, attachment to another character's node, the lights a
// character carries, shadows and temporary hiding. They write the values; the characters'
// step and draw code reads them.
#pragma once

#include "script/script_commands.h"

class CCharMgr;
struct GameScene;

// What the disguise commands reach in later areas.
struct DisguiseHooks {
  // The first value of the program's global value table; false while the table is empty.
  bool (*globalValue)(float* out) = nullptr;
  // Puts a player character into or out of its disguise.
  void (*setDisguiseMode)(GameScene* scene, CCharMgr* chr, bool on, int32_t mode) = nullptr;
};
DisguiseHooks& GetDisguiseHooks();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallAppearanceCommands(ScriptHandler* table);
