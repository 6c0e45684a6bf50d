// The thread manager's machine side: what each running thread executes and where it stands.
// A record's data lives from its start to its stop; a free record has none.
#pragma once
#include <cstdint>

#include "script/script_machine.h"

class ScriptTarget;

constexpr int32_t kScriptThreadFunction = 0;  // a function of a script file, "file:function"
constexpr int32_t kScriptThreadText = 1;      // an inline text statement
constexpr int32_t kScriptThreadCode = 2;      // a block of inline bytecode
// A kind-0 thread whose statement returns its own start more often in one frame ends its turn.
constexpr int32_t kScriptThreadLoopLimit = 10;
// A turn that runs this many statements (a loop that never waits) ends for the frame.
constexpr int32_t kScriptThreadTurnLimit = 100000;

struct ScriptThreadData {
  char name[64];  // kind 0: the file:function text; kind 1: the command name; kind 2: empty
  int32_t kind;
  uint8_t paused;
  ScriptTarget* owner;  // the script's "this"; may be null
  ScriptRunState run;
  ScriptFuncContext* function;  // kind 0: the thread's own context; else &inlineFunction
  int32_t fileId;               // kind 0: the file the thread holds a reference to
  ScriptFuncContext inlineFunction;  // kinds 1 and 2: over the copy, owned by the starting file
  uint8_t* copy;                     // kinds 1 and 2: the thread's copy of the inline code
  const uint8_t* pc;                 // the statement to run next
  uint8_t running;  // inside its turn: a stop then only marks it, the turn releases it
  uint8_t stopped;
};

// The data of record index, or null when the record is free or out of range.
ScriptThreadData* ScriptThreadDataOf(const ScriptThreadMgr* threads, int32_t index);

// Starts a thread in the lowest free record: the record's index, or -1 (no free record, a
// kind-0 text without ":", a file or function that does not load, another kind; the record
// stays free). list: kind 0, a null-terminated list of const ScriptValue* (at most eight are
// kept) or null; kinds 1 and 2, the CScript the code belongs to (one reference is taken).
// length: the bytes of kind-2 code. parent: the run state that starts the thread (its task and
// run sets are inherited), or null.
int32_t StartScriptThreadRecord(ScriptThreadMgr* threads, const char* source, uint32_t id, int32_t kind,
                                const void* list, int32_t length, ScriptTarget* owner,
                                const ScriptRunState* parent);
// Runs record index for this frame; a thread whose function ends is stopped.
void RunScriptThreadRecord(ScriptThreadMgr* threads, int32_t index, int32_t hold, float step);
// Releases what record index holds; the caller marks the record free. A walk the thread was
// in the middle of gives its character back its standard move speed.
void StopScriptThreadRecord(ScriptThreadMgr* threads, int32_t index);
// Stops record index alone (not every thread with its id) and marks it free.
void StopScriptThreadAt(ScriptThreadMgr* threads, int32_t index);
// The same as a stop by name does it: a walk in progress gives the thread's owner (not the
// character it drives) its standard move speed.
void StopScriptThreadOfOwner(ScriptThreadMgr* threads, int32_t index);
// Clears every reference of the manager's threads to object: owners, and the characters that
// their walks drive.
void ForgetScriptThreadObject(ScriptThreadMgr* threads, ScriptTarget* object);
// Whether a running thread has a name other than text.
bool HasThreadNotNamed(const ScriptThreadMgr* threads, const char* text);
