// What an event's stop flags do to the party characters, the leader's talk partner, the
// placed objects' called scripts, the character icons and the camera.
#pragma once

struct GameScene;

// Fills the game's stop-flag hooks that these areas answer.
void StopFlagHooksInstall();
// Stops and lets go of the script every character runs for itself: its function, the scene
// blends that function made, its arguments and threads (the area change, and stop flags with
// bits 0x1 or 0x400).
void ReleaseChrScripts(GameScene* scene);
