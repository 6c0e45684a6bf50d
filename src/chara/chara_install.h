// The character area's start: what the game asks of placed objects, and the context they live in.
#pragma once

struct GameContext;

// Fills the game's object hooks with the character area's answers.
void CharaInstall();
void CharaBindContext(GameContext* game);
// The emotion markers' effects (the common set) and their anchor on a character.
void CharIconHooksInstall();
// The running game's collision pool, bound for the shape operations: opened once a game
// context exists (again: a fresh pool), closed after its teardown; closing twice does nothing.
void CharaOpenCollisionPool();
void CharaCloseCollisionPool();
