// The statements of script texts: the next statement of a function's text as its command
// number and argument texts.
#pragma once
#include <cstdint>

struct ScriptFuncContext;
struct ScriptRunState;

constexpr int32_t kTextWordBytes = 512;

// Decodes the statement at position in mode (the script token mode). *next: the position after
// it, or null when the text holds no further statement. args: kScriptArgCount texts of
// slotSize bytes, filled for the command (a left-out argument reads "$"; the conditions of if,
// else if, switch and while whole in text 0; the counted lists of CallFunc, ExecuteFunc and
// SoundScript rewritten with their count). word receives the command word (kTextWordBytes).
// The end of the text, an empty word and an unknown word (logged) give 0x8000. A command that
// differs from the run state's opcode starts with a clear scratch and timer.
int32_t DecodeTextStatement(int32_t mode, const char* position, const ScriptFuncContext* function,
                            const char** next, char* args, int32_t slotSize, char* word, ScriptRunState* run);

// A counted value list of decoded texts (the event and the motion text decoders): the values
// in texts first .. first + 7 move one text up and text first holds how many are given, counted
// up to the first one left out ("$" or empty). Texts first .. first + 8 must exist.
void CountTextList(char* args, int32_t slotSize, int32_t first);
