// The small checks the field and battle scene runs every update: the named game states the music
// and the state-driven tables read, the waiting event of a script, the lock-on target and its
// panel, the mission caption and the minimap's goal slots.
#pragma once
#include <cstdint>

struct GameScene;

// Sets the STATE_GAME_*, STATE_GAMESUB_* and STATE_BGM_* states of the state list; a state the
// list does not hold is skipped. Lowers a party member's HP to its maximum where it is above.
void BgmStateFlagsUpdate(GameScene* scene);
// The party pinch rule: a member below 15 %, no member with a character, or a mean below 30 %.
bool PartyInPinch(GameScene* scene);
// Starts the waiting event once its mode's condition holds (modes 9 and 14 are fired by others).
void ScriptWaitCheck(GameScene* scene);
// Starts the waiting event when mode is the current wait mode.
void FireScriptWait(GameScene* scene, int32_t mode);
void UpdateMissionCaption(GameScene* scene);
void UpdateLockTarget(GameScene* scene);
void DropStaleGoals(GameScene* scene);
// What the checks ask of the menus (a waiting event of mode 1).
struct GameCheckHooks {
  // The open scene menu's state word and its selected entry (-1 unless its selection flag is 1);
  // false without one.
  bool (*menuChoice)(GameScene* scene, int32_t* state, int32_t* selected) = nullptr;
};

// The scene tick's steps of these checks.
void GameChecksInstall();
