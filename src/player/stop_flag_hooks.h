// What an event's stop flags do to the party characters, the leader's talk partner, the
// placed objects' called scripts, the character icons and the camera.
#pragma once

// Fills the game's stop-flag hooks that these areas answer.
void StopFlagHooksInstall();
