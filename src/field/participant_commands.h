// The event commands that say who takes part in events and battles: NPC event slots, members
// allowed to join, the member the player controls, map entries, event-area geometry, scripted
// attacks and damage, state events, the boss gauge and monsters' battle mode.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

class CArrangeBase;
struct GameScene;

// What these commands reach in areas that come later; an empty entry does nothing.
struct ParticipantHooks {
  // Gives an event area its geometry from two points: a box takes the corners (per axis the
  // smaller and the larger value) and their centre; a circle takes centre a and the sizes
  // b[0] (radius) and b[1] (height).
  void (*eventAreaGeometry)(CArrangeBase* area, const float a[3], const float b[3]) = nullptr;
  // Evaluates the state-driven game-state and mini-area tables at once, whatever the stop
  // flags hold, and applies the environment presets they select; mode is passed on.
  void (*evaluateStateDriven)(GameScene* scene, bool mode) = nullptr;
};

ParticipantHooks& GetParticipantHooks();

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallParticipantCommands(ScriptHandler* table);
