// The game's music bound to the running game: the engine of the root record, the music bank
// byte and the world the selection reads.
#pragma once

struct RootRecord;

// Before GameContextInit, which applies the volume option through the bound engine.
void BindGameMusic(RootRecord* root);

// The table front end's questions to the game (the voice language of the options, whether a
// chatter line plays) and the engine's answer to whether a sound started by file plays.
void BindGameSound();
