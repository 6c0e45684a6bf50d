// How a text statement's argument texts become the typed slots a command handler reads. Each
// command has a fixed form, one letter per slot from slot 0:
//   T  the text itself (the value stays int 0)
//   I  EvalScriptInt, stored as an int        F  EvalScriptFloat, stored as a float
//   n  an expression rounded to an int        f  an expression read as a float
//   v  an expression, int or float as it comes
//   w  an item of a counted list: the slot before the first w holds the count; list slots
//      within the count are filled as v, the rest are int 0.
// Slot k always comes from text k, and the slots are filled in ascending order, so the
// expressions of one statement run left to right.
#pragma once
#include <cstdint>

struct CScript;
struct ScriptArg;
struct ScriptRunState;
struct ScriptThread;
class ScriptTarget;

// The form of opcode (0x8000 to 0x8239): "" for a command that takes no slots, null for the
// numbers the text interpreter carries out itself and for numbers outside the table.
const char* TextFormOf(int32_t opcode);

// Fills the slots of the opcode's form from the texts of the same numbers; slots the form does
// not reach keep what they hold (the caller prepares them int 0 and empty). Does nothing for an
// opcode without a form.
void FillTextSlots(int32_t opcode, const char (*texts)[256], ScriptArg* slots, const CScript* file,
                   ScriptRunState* run, ScriptThread* thread, ScriptTarget* owner);
