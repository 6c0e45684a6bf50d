#include "script/script_files.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "libmisc/le_bytes.h"
#include "libmisc/rw_guard.h"
#include "script/script_machine.h"
#include "table/script_text.h"

namespace {

constexpr char kMagic[8] = {'Z', 'U', '7', '_', 'S', 'C', 'P', 0};
// Far above any script set; a longer file is refused before it is read.
constexpr int64_t kMaxScriptFile = int64_t{256} << 20;

CScript* FindById(ScriptFiles* files, int32_t id) {
  for (int32_t i = 0; i < files->pool.count; ++i) {
    auto* script = static_cast<CScript*>(files->pool.items[i]);
    if (script->id == id) return script;
  }
  return nullptr;
}

// A loaded file of that name counts one more user: its id; 0 when none is loaded.
int32_t AddUser(ScriptFiles* files, const char* name) {
  for (int32_t i = 0; i < files->pool.count; ++i) {
    auto* script = static_cast<CScript*>(files->pool.items[i]);
    if (std::strcmp(script->name, name) != 0) continue;
    script->refs.fetch_add(1);
    return script->id;
  }
  return 0;
}

// An empty record at the end of the pool; null when the pool is full (it refuses and frees the
// record) or there is no memory.
CScript* NewRecord(ScriptFiles* files) {
  void* block = MemAlloc(sizeof(CScript));
  auto* script = block ? new (block) CScript{} : nullptr;
  return TCMemMgr::Add(&files->pool, script) ? script : nullptr;
}

// A filled record takes its table, name, format, first user and the next id.
int32_t Enter(ScriptFiles* files, CScript* script, ScriptFuncContext* table, int32_t count, const char* name,
              int32_t format) {
  script->table = table;
  script->count = count;
  script->format = format;
  SafeFormat(script->name, sizeof script->name, "%s", name);
  script->refs.fetch_add(1);
  script->id = files->nextId;
  files->nextId = files->nextId == INT32_MAX ? 1 : files->nextId + 1;
  return script->id;
}

// Frees what a record owns and clears it; the record stays allocated.
void UnloadRecord(ScriptFiles* files, CScript* script) {
  if (script->format == kScriptCompiledFormat) {
    if (script->table) MemFree(const_cast<uint8_t*>(script->table[0].code));
  } else if (files->texts) {
    files->texts->ReleaseText(script->format, 0);
  }
  MemFree(script->table);
  script->name[0] = '\0';
  script->refs.store(0);
  script->table = nullptr;
  script->count = 0;
}

// The table and every function's code must lie in the file, the code inside the code area.
bool Validate(const uint8_t* bytes, int64_t length, int64_t header, uint32_t count, const char* path) {
  const int64_t tableEnd = header + int64_t{kScriptEntryBytes} * count;
  if (length < tableEnd) {
    LogRefusedFile(path, "cut short at byte %lld (the function table runs past the end of the file)",
                   static_cast<long long>(length));
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + header + int64_t{kScriptEntryBytes} * i;
    const int64_t codeLength = ReadLeU32(entry + 32);
    const int64_t offset = i == 0 ? tableEnd : ReadLeS32(entry + 36);
    if (offset < tableEnd || offset > length || codeLength > length - offset) {
      LogRefusedFile(path, "damaged at byte %lld (the code of function %u lies outside the code area)",
                     static_cast<long long>(header + int64_t{kScriptEntryBytes} * i + 32), i);
      return false;
    }
  }
  return true;
}

}  // namespace

bool ScriptNameStaysInside(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  // No ".." among the name's parts, with either separator.
  for (const char* part = name; *part;) {
    const char* end = part;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
    part = *end ? end + 1 : end;
  }
  return true;
}

void ScriptFilesInit(ScriptFiles* files, const char* dataRoot) {
  if (files->ready) ScriptFilesShutdown(files);
  CRWLock::Init(&files->lock);
  TCMemMgr::Create(&files->pool, kScriptPoolOverNum, "CScript");
  files->nextId = 1;
  SafeFormat(files->dataRoot, sizeof files->dataRoot, "%s", dataRoot ? dataRoot : "");
  files->ready = 1;
}

void ScriptFilesShutdown(ScriptFiles* files) {
  if (!files->ready) return;
  {
    RWWriteGuard hold(&files->lock);
    while (files->pool.count > 0) ReleaseScriptFile(files, static_cast<CScript*>(files->pool.items[0]));
    TCMemMgr::Release(&files->pool);
  }
  CRWLock::Release(&files->lock);
  files->ready = 0;
}

int32_t ScriptFilesLoad(ScriptFiles* files, const char* name) {
  if (!files->ready || !name) return -1;
  RWWriteGuard hold(&files->lock);
  if (const int32_t id = AddUser(files, name)) return id;
  // A full pool refuses the record: the file is not read.
  CScript* script = NewRecord(files);
  if (!script) return -1;
  const int32_t result = ReadScriptFile(files, script, name);
  if (result < 0) ReleaseScriptFile(files, script);
  return result;
}

int32_t ReadScriptFile(ScriptFiles* files, CScript* script, const char* name) {
  RWWriteGuard hold(&files->lock);
  // A script name is a file name below the data's script folder, never a way out of it.
  if (!ScriptNameStaysInside(name)) {
    LogRefusedFile(name, "a script name that leads outside the data's script folder");
    return -1;
  }
  char path[260];
  const int written = std::snprintf(path, sizeof path, "%s/script/%s.bin", files->dataRoot, name);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
    LogRefusedFile(name, "a script path longer than %zu characters", sizeof path - 1);
    return -1;
  }
  FileRecord file;
  if (!FileOpenNeeded(&file, path)) return -1;
  const int64_t length = FileLength(&file);
  if (length < 0 || FileTooLarge(path, length, kMaxScriptFile)) {
    FileClose(&file);
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length > 0 ? length : 1)));
  if (!bytes) {
    FileClose(&file);
    return -1;
  }
  const int64_t got = FileRead(&file, bytes, 1, length);
  FileClose(&file);
  if (got != length || length < 16 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    if (got != length)
      LogRefusedFile(path, "a read failed after %lld of its %lld bytes", static_cast<long long>(got),
                     static_cast<long long>(length));
    else if (length < 16)
      LogRefusedFile(path, "cut short at byte %lld (no whole header)", static_cast<long long>(length));
    else
      LogRefusedFile(path, "damaged at byte 0 (no script tag)");
    MemFree(bytes);
    return -1;
  }
  const uint32_t version = ReadLeU32(bytes + 8) >> 24;
  const int64_t header = version <= 1 ? 16 : 24;
  if (length < header) {
    LogRefusedFile(path, "cut short at byte %lld (the header runs past the end of the file)", static_cast<long long>(length));
    MemFree(bytes);
    return -1;
  }
  const uint32_t count = ReadLeU32(bytes + (version <= 1 ? 12 : 20));
  if (count == 0) {
    LogRefusedFile(path, "damaged at byte %d (a script set of no functions)", version <= 1 ? 12 : 20);
    MemFree(bytes);
    return -1;
  }
  if (!Validate(bytes, length, header, count, path) || count > static_cast<uint32_t>(INT32_MAX)) {
    MemFree(bytes);
    return -1;
  }
  const int64_t tableEnd = header + int64_t{kScriptEntryBytes} * count;
  auto* table = static_cast<ScriptFuncContext*>(MemCalloc(count, sizeof(ScriptFuncContext)));
  auto* code = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length - tableEnd + 1)));
  if (!table || !code) {
    MemFree(table);
    MemFree(code);
    MemFree(bytes);
    return -1;
  }
  std::memcpy(code, bytes + tableEnd, static_cast<size_t>(length - tableEnd));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + header + int64_t{kScriptEntryBytes} * i;
    ScriptFuncContext& f = table[i];
    std::memcpy(f.name, entry, 31);
    f.name[31] = '\0';
    f.codeLength = ReadLeU32(entry + 32);
    f.code = i == 0 ? code : code + (ReadLeS32(entry + 36) - tableEnd);
    f.owner = script;
  }
  MemFree(bytes);
  return Enter(files, script, table, static_cast<int32_t>(count), name, kScriptCompiledFormat);
}

namespace {

// The functions of a script text: every "name { ... }" at the top level (an enum's block is
// not a function). Each function's code is the text inside its braces. count: the table's
// room, or 0 to count only.
int32_t TextFunctions(ScrOperatorBase* texts, int32_t mode, const char* text, int32_t size, CScript* owner,
                      ScriptFuncContext* table, int32_t count) {
  const char* end = text + size;
  if (const void* nul = std::memchr(text, '\0', static_cast<size_t>(size))) end = static_cast<const char*>(nul);
  char previous[32] = "";
  char token[32];
  char* outs[] = {token};
  int32_t found = 0;
  for (const char* p = text; p && p < end;) {
    token[0] = '\0';
    const char* start = nullptr;
    const char* next = texts->GetToken(mode, p, static_cast<int32_t>(end - p), 0, outs, sizeof token, 1, 0, 0, 1, 0,
                                       &start);
    if (token[0] == '{' && start && previous[0] && previous[0] != '{' && std::strcmp(previous, "enum") != 0 &&
        (!next || next[-1] == '}')) {
      const char* codeEnd = next ? next - 1 : end;
      if (count > 0 && found < count) {
        ScriptFuncContext& f = table[found];
        SafeFormat(f.name, sizeof f.name, "%s", previous);
        f.code = reinterpret_cast<const uint8_t*>(start + 1);
        f.codeLength = static_cast<uint64_t>(codeEnd - (start + 1));
        f.owner = owner;
      }
      ++found;
      previous[0] = '{';  // a block is no name
    } else {
      SafeFormat(previous, sizeof previous, "%s", token);
    }
    if (!next || next <= p) break;
    p = next;
  }
  return found;
}

}  // namespace

int32_t ScriptFilesLoadText(ScriptFiles* files, const char* name, const char* path, int32_t mode) {
  if (!files->ready || !name || !path || !files->texts) return -1;
  RWWriteGuard hold(&files->lock);
  if (const int32_t id = AddUser(files, name)) return id;
  CScript* script = NewRecord(files);
  if (!script) return -1;
  ScrOperatorBase* texts = files->texts;
  const int32_t key = texts->LoadText(path, mode);
  const ScrTextSlot* slot = key >= 0 ? texts->FindSlot(key) : nullptr;
  const int32_t count = slot ? TextFunctions(texts, mode, slot->text, slot->size, script, nullptr, 0) : 0;
  auto* table = count > 0 ? static_cast<ScriptFuncContext*>(MemCalloc(static_cast<size_t>(count), sizeof(ScriptFuncContext)))
                          : nullptr;
  if (!table) {
    if (slot) ErrorLog("!Err! %s: no function in the script text.\n", path);
    if (key >= 0) texts->ReleaseText(key, 0);
    TCMemMgr::Remove(&files->pool, script);
    return -1;
  }
  TextFunctions(texts, mode, slot->text, slot->size, script, table, count);
  return Enter(files, script, table, count, name, key);
}

void ReleaseScriptFile(ScriptFiles* files, CScript* script) {
  if (script->name[0] || script->refs.load() > 0 || script->table) {
    RWWriteGuard hold(&files->lock);
    UnloadRecord(files, script);
  }
  TCMemMgr::Remove(&files->pool, script);
}

int32_t ScriptFilesFind(ScriptFiles* files, int32_t id, const char* name) {
  if (!files->ready || !name) return -1;
  RWReadGuard hold(&files->lock);
  for (int32_t i = 0; i < files->pool.count; ++i) {
    auto* script = static_cast<CScript*>(files->pool.items[i]);
    if (script->id != id) continue;
    for (int32_t k = 0; k < script->count; ++k)
      if (std::strcmp(script->table[k].name, name) == 0) return k;
  }
  return -1;
}

ScriptFuncContext* ScriptFilesGet(ScriptFiles* files, int32_t id, int32_t index) {
  if (!files->ready) return nullptr;
  RWReadGuard hold(&files->lock);
  CScript* script = FindById(files, id);
  if (!script || index < 0 || index >= script->count) return nullptr;
  auto* context = static_cast<ScriptFuncContext*>(MemAlloc(sizeof(ScriptFuncContext)));
  if (context) *context = script->table[index];
  return context;
}

void ScriptFilesFree(ScriptFiles* files, ScriptFuncContext* context) {
  if (!context) return;
  if (!files->ready) {
    MemFree(context);
    return;
  }
  RWWriteGuard hold(&files->lock);
  MemFree(context);
}

int32_t ScriptFilesRelease(ScriptFiles* files, int32_t id) {
  if (!files->ready) return 0;
  RWWriteGuard hold(&files->lock);
  CScript* script = FindById(files, id);
  if (!script) return 0;
  // Inline-code threads drop their references without the lock, so the count only moves by
  // atomic steps here too.
  if (script->refs.fetch_sub(1) > 1) return 1;
  ReleaseScriptFile(files, script);
  return 2;
}

void ScriptFilesDropRef(ScriptFiles* files, CScript* script) {
  const int32_t id = script->id;
  if (script->refs.fetch_sub(1) > 1) return;
  if (!files->ready) return;
  RWWriteGuard hold(&files->lock);
  // A load may have raised the count again, or the record may be gone already (another user
  // unloaded it after a load and a release): only a record still in the pool under the same
  // id and still unused is unloaded.
  for (int32_t i = 0; i < files->pool.count; ++i) {
    if (files->pool.items[i] != script) continue;
    if (script->id == id && script->refs.load() == 0) ReleaseScriptFile(files, script);
    return;
  }
}

int32_t ScriptFilesFormat(ScriptFiles* files, int32_t id) {
  if (!files->ready) return 0;
  RWReadGuard hold(&files->lock);
  CScript* script = FindById(files, id);
  return script ? script->format : 0;
}

bool ScriptFilesIsLoaded(ScriptFiles* files, const char* name) {
  if (!files->ready || !name) return false;
  RWReadGuard hold(&files->lock);
  for (int32_t i = 0; i < files->pool.count; ++i)
    if (std::strcmp(static_cast<CScript*>(files->pool.items[i])->name, name) == 0) return true;
  return false;
}

int32_t ScriptFilesCount(ScriptFiles* files) {
  if (!files->ready) return 0;
  RWReadGuard hold(&files->lock);
  return files->pool.count;
}
