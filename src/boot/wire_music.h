// The game's music bound to the running game: the engine of the root record, the music bank
// byte and the world the selection reads.
#pragma once

struct RootRecord;

// Before GameContextInit, which applies the volume option through the bound engine.
void BindGameMusic(RootRecord* root);
