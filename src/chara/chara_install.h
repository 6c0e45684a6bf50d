// The character area's start: what the game asks of placed objects, and the context they live in.
#pragma once

struct GameContext;

// Fills the game's object hooks with the character area's answers.
void CharaInstall();
void CharaBindContext(GameContext* game);
