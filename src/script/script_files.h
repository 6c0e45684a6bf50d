// The pool of loaded event-script files: one record per file, shared by every user and
// reference-counted. Users load a file by name, find a function by name, take a private
// context of it, run it, free the context under the write lock and release the file.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"

class ScrOperatorBase;
struct ScriptFuncContext;

constexpr int32_t kScriptPoolOverNum = 33;  // the pool holds up to 32 files
constexpr int32_t kScriptEntryBytes = 40;

// One loaded file. A compiled file's code area is one block, owned through table[0].code.
struct CScript {
  ScriptFuncContext* table;
  int32_t count;
  char name[260];  // as given to the load
  int32_t id;
  int32_t format;  // kScriptCompiledFormat, or the text key of a text-form file
  std::atomic<int32_t> refs;
};

struct ScriptFiles {
  CRWLock lock;   // the script-list lock; guards the pool and every record
  TCMemMgr pool;  // "CScript"
  int32_t nextId = 1;  // never 0; wraps from the largest id back to 1
  int32_t ready = 0;
  char dataRoot[260] = {};
  ScrOperatorBase* texts = nullptr;  // holds the texts of text-form files
};

// Creates the lock and the pool; files are read from dataRoot + "/script/<name>.bin".
void ScriptFilesInit(ScriptFiles* files, const char* dataRoot);
// Unloads every file and frees the pool.
void ScriptFilesShutdown(ScriptFiles* files);

// The file id (>= 1), or -1 when it cannot be loaded (missing, malformed, pool full).
int32_t ScriptFilesLoad(ScriptFiles* files, const char* name);
// A script text (path, read in the statement token mode) entered under name: its functions are
// its top-level "name { ... }" blocks, and its format is the text's key. The file id, or -1.
int32_t ScriptFilesLoadText(ScriptFiles* files, const char* name, const char* path, int32_t mode);
// Index of the first function with exactly that name, or -1.
int32_t ScriptFilesFind(ScriptFiles* files, int32_t id, const char* name);
// A new context (MemAlloc) copied from the entry; null for an unknown id or index.
ScriptFuncContext* ScriptFilesGet(ScriptFiles* files, int32_t id, int32_t index);
// Frees a context under the write lock.
void ScriptFilesFree(ScriptFiles* files, ScriptFuncContext* context);
// 0: no such file; 1: one user taken off; 2: the last user, the file was unloaded.
int32_t ScriptFilesRelease(ScriptFiles* files, int32_t id);
// Drops one reference taken by raising refs directly (inline-code threads); the user that
// takes the count to 0 unloads the file unless a load raised it again meanwhile.
void ScriptFilesDropRef(ScriptFiles* files, CScript* script);
// kScriptCompiledFormat or a text key; 0 for an unknown id.
int32_t ScriptFilesFormat(ScriptFiles* files, int32_t id);
// Whether a file of exactly that name is loaded.
bool ScriptFilesIsLoaded(ScriptFiles* files, const char* name);
// The number of files loaded.
int32_t ScriptFilesCount(ScriptFiles* files);

// True when a script name names a file below the script folder: not absolute, no drive, no
// ".." part (the load refuses any other, naming it).
bool ScriptNameStaysInside(const char* name);
// Fills a new record from the file; the id or -1 (a file that is missing or damaged is named
// once, as LogRefusedFile names it). Called by the load under the write lock.
int32_t ReadScriptFile(ScriptFiles* files, CScript* script, const char* name);
// Unloads a record and removes it from the pool.
void ReleaseScriptFile(ScriptFiles* files, CScript* script);
