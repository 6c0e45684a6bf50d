// The character a script command names: the object reference resolved against the game
// context, as a character; null when the text names none (or no character).
#pragma once

class CCharMgr;
class ScriptTarget;
struct GameContext;

CCharMgr* ScriptCommandChr(GameContext* context, const char* text, ScriptTarget* owner);
