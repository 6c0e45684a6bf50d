// The event commands that give and take items, announce them, back up the inventory, dress
// party members and teach skills. They work on the scene's bag, equipment and skill records
// through the party operations.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct SePlayRequest;

// The item messages' reach into the sound front end and the platform's pause; the install puts
// them in where they are empty, and an empty entry does nothing.
struct ItemCommandHooks {
  int32_t (*loadSE)(int32_t id) = nullptr;
  int32_t (*isLoadedSE)(int32_t id) = nullptr;
  int32_t (*playSE)(const SePlayRequest* request) = nullptr;
  void (*sleepMs)(uint32_t ms) = nullptr;
};

ItemCommandHooks& GetItemCommandHooks();

// True when every conversion of a data-file format takes the argument of `kinds` at its place
// ('d' a number, 's' a text), so the format may be handed to the formatter.
bool FormatTakes(const char* format, const char* kinds);

// Put the item, equipment and skill handlers into the command table; they act on the context the
// scene requests work on.
void InstallItemCommands(ScriptHandler* table);
void InstallEquipCommands(ScriptHandler* table);
void InstallSkillCommands(ScriptHandler* table);
// All three groups.
void InstallInventoryCommands(ScriptHandler* table);
