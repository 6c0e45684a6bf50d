#include "table/script_symbols.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/refused_files.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/scriptvalue.h"
#include "table/calc_queries.h"
#include "table/script_text.h"

namespace {

constexpr int32_t kEntryStep = 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool GrowEntries(CSOC_DefSub* sub) {
  if (sub->count < sub->capacity) return true;
  const size_t capacity = static_cast<size_t>(sub->capacity) + kEntryStep;
  auto* entries = static_cast<ScrSymbolEntry*>(MemCalloc(capacity, sizeof(ScrSymbolEntry)));
  if (!entries) return false;
  if (sub->entries) std::memcpy(entries, sub->entries, sizeof(ScrSymbolEntry) * static_cast<size_t>(sub->count));
  MemFree(sub->entries);
  sub->entries = entries;
  sub->capacity = static_cast<int32_t>(capacity);
  return true;
}

const ScrSymbolEntry* FindEntry(const CSOC_DefSub* sub, const char* name) {
  if (!sub || !name) return nullptr;
  for (int32_t i = 0; i < sub->count; ++i) {
    if (std::strcmp(sub->entries[i].name, name) == 0) return &sub->entries[i];
  }
  return nullptr;
}

// "%f" when it fits the field, else a shorter exact form.
void WriteFloatValue(char* value, float f) {
  if (std::snprintf(value, sizeof(ScrSymbolEntry::value), "%f", static_cast<double>(f)) >=
      static_cast<int>(sizeof(ScrSymbolEntry::value))) {
    std::snprintf(value, sizeof(ScrSymbolEntry::value), "%.9g", static_cast<double>(f));
  }
}

void FreeSub(CSOC_DefSub* sub, ScrOperatorBase* manager) {
  MemFree(sub->entries);
  sub->entries = nullptr;
  TCMemMgr::Remove(&manager->defSubPool, sub);
}

}  // namespace

int32_t ScrNumberValue(const char* text) {
  ScrValueStatus = 0;
  if (!text) {
    ScrValueStatus = -1;
    return 0;
  }
  const char first = text[0] == '-' ? text[1] : text[0];
  if (!IsDigit(first)) {
    ScrValueStatus = -1;
    return 0;
  }
  if (std::strlen(text) > 2 && (text[1] == 'x' || text[1] == 'X')) return static_cast<int32_t>(ParseHex(text + 2));
  const char* p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  while (IsDigit(*p)) value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

float ScrDecimalFloat(const char* text) {
  if (!text) return 0.0f;
  // Copy the decimal prefix only: the library would also take hexadecimal and "inf".
  char buffer[64];
  size_t n = 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  auto take = [&](char c) {
    if (n + 1 < sizeof buffer) buffer[n++] = c;
  };
  if (*p == '-' || *p == '+') take(*p++);
  bool digits = false;
  while (IsDigit(*p)) take(*p++), digits = true;
  if (*p == '.') {
    take(*p++);
    while (IsDigit(*p)) take(*p++), digits = true;
  }
  if (digits && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (*q == '-' || *q == '+') ++q;
    if (IsDigit(*q)) {
      take(*p++);
      if (*p == '-' || *p == '+') take(*p++);
      while (IsDigit(*p)) take(*p++);
    }
  }
  buffer[n] = '\0';
  if (!digits) return 0.0f;
  const float value = std::strtof(buffer, nullptr);
  return std::isfinite(value) ? value : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Symbol files

int32_t CSOC_DefSub::GetInt(const CSOC_DefSub* sub, int32_t* out, const char* name) {
  const ScrSymbolEntry* entry = FindEntry(sub, name);
  if (!entry) return 0;
  if (out) *out = ScrNumberValue(entry->value);
  return 1;
}

int32_t CSOC_DefSub::GetFloat(const CSOC_DefSub* sub, float* out, const char* name) {
  const ScrSymbolEntry* entry = FindEntry(sub, name);
  if (!entry) return 0;
  const int32_t i = ScrNumberValue(entry->value);
  const float f = ScrDecimalFloat(entry->value);
  if (out) *out = f == 0.0f && i != 0 ? static_cast<float>(i) : f;
  return 1;
}

CSOC_DefSub* CSOC_DefSub::FindOrLoad(const char* path, ScrOperatorBase* manager, CSOC_Def* parentTable) {
  if (!path || !manager) return nullptr;
  TCMemMgr* pool = &manager->defSubPool;
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* sub = static_cast<CSOC_DefSub*>(pool->items[i]);
    if (std::strcmp(sub->path, path) == 0) {
      sub->refCount.fetch_add(1);
      return sub;
    }
  }
  void* block = MemAlloc(sizeof(CSOC_DefSub));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  auto* sub = new (block) CSOC_DefSub{};
  // The caller's reference is taken before parsing: a cyclic include that finds this file while
  // it is still being parsed adds its own and cannot free it under the parser.
  sub->refCount.store(1);
  SafeCopyString(sub->path, path, sizeof sub->path);
  if (!TCMemMgr::Add(pool, sub)) return nullptr;
  if (!Parse(sub, path, manager, parentTable)) {
    FreeSub(sub, manager);
    return nullptr;
  }
  return sub;
}

int32_t CSOC_DefSub::Parse(CSOC_DefSub* sub, const char* path, ScrOperatorBase* manager, CSOC_Def* parentTable) {
  SafeCopyString(sub->path, path, sizeof sub->path);
  char full[520];
  std::snprintf(full, sizeof full, "%s%s", manager->dataRoot, path);
  int32_t normal = -1;
  manager->OpenMode(kScrNormalMode, &normal);
  const int32_t key = manager->LoadText(full, normal);
  if (key < 0) {
    // An include names a file it needs; without it its symbols read as plain numbers.
    if (!FileExists(full)) LogRefusedFile(full, "not found (an #include names it)");
    manager->CloseMode(normal);
    return 0;
  }
  const char* p = manager->GoToLine(key, 0);
  char token[256];
  int32_t state = 0;
  bool includes = false;
  int32_t enumNames = 0;
  int32_t counter = 0;
  // The value of a token: this file's entries first, then the text's own symbols.
  auto valueOf = [&](const char* text, int32_t* i, float* f) {
    if (GetInt(sub, i, text)) {
      if (f) GetFloat(sub, f, text);
      return;
    }
    *i = manager->GetValueInt(key, text, nullptr, parentTable);
    if (f) {
      *f = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? static_cast<float>(*i)
                                                                  : manager->GetValueFloat(key, text, nullptr, parentTable);
    }
  };
  while (p) {
    const int32_t rest = manager->GetRestLength(key, p);
    const char* next = manager->ReadTokens(normal, p, rest, 1, token, sizeof token, 1, 0, 0, 1, 0, nullptr);
    if (next && next <= p) break;
    p = next;
    switch (state) {
      case 0:
        if (std::strcmp(token, "#define") == 0) {
          state = 1;
        } else if (std::strcmp(token, "#include") == 0) {
          includes = true;
        } else if (std::strcmp(token, "enum") == 0) {
          state = 10;
          enumNames = 0;
        }
        break;
      case 1:
        if (!GrowEntries(sub)) {
          state = 0;
          break;
        }
        std::memset(&sub->entries[sub->count], 0, sizeof(ScrSymbolEntry));
        SafeCopyString(sub->entries[sub->count].name, token, sizeof(ScrSymbolEntry::name));
        state = 2;
        break;
      case 2: {
        int32_t i = 0;
        float f = 0.0f;
        valueOf(token, &i, &f);
        char* value = sub->entries[sub->count].value;
        if (std::fabs(f - static_cast<float>(i)) >= 0.001f) {
          WriteFloatValue(value, f);
        } else {
          std::snprintf(value, sizeof(ScrSymbolEntry::value), "%d", i);
        }
        sub->count += 1;
        state = 0;
        break;
      }
      case 10:
        if (std::strcmp(token, "{") == 0) {
          state = 11;
          counter = 0;
        } else if (enumNames++ > 0) {
          ErrorLog("enum hen\n\n%s: %s\n", path, token);
        }
        break;
      case 11:
        if (std::strcmp(token, "}") == 0) {
          state = 0;
          break;
        }
        if (!GrowEntries(sub)) {
          state = 0;
          break;
        }
        std::memset(&sub->entries[sub->count], 0, sizeof(ScrSymbolEntry));
        SafeCopyString(sub->entries[sub->count].name, token, sizeof(ScrSymbolEntry::name));
        std::snprintf(sub->entries[sub->count].value, sizeof(ScrSymbolEntry::value), "%d", counter);
        state = 12;
        break;
      case 12:
        if (std::strcmp(token, ",") == 0) {
          sub->count += 1;
          counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
          state = 11;
        } else if (std::strcmp(token, "}") == 0) {
          sub->count += 1;
          state = 0;
        } else if (std::strcmp(token, "=") == 0) {
          state = 13;
        } else {
          ErrorLog("enum hen - phase5\n\n%s: %s\n", path, token);
        }
        break;
      case 13: {
        int32_t i = 0;
        valueOf(token, &i, nullptr);
        counter = i;
        std::snprintf(sub->entries[sub->count].value, sizeof(ScrSymbolEntry::value), "%d", counter);
        state = 12;
        break;
      }
      default:
        state = 0;
        break;
    }
  }
  // A symbol file is its definitions: one with none (emptied, overwritten) or that ends inside
  // one (cut short) loses symbols every table that reads it needs. What it holds is still used.
  if (state != 0)
    LogRefusedFile(full, "damaged: it ends inside a %s (cut short?)", state < 10 ? "#define" : "enum");
  else if (sub->count == 0 && !includes)
    LogRefusedFile(full, "no symbol in it");
  manager->ReleaseText(key, 0);
  manager->CloseMode(normal);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Symbol tables

CSOC_Def* CSOC_Def::Create(ScrOperatorBase* manager) {
  void* block = MemAlloc(sizeof(CSOC_Def));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  auto* table = new (block) CSOC_Def{};
  return static_cast<CSOC_Def*>(TCMemMgr::Add(&manager->defPool, table));
}

int32_t CSOC_Def::AddInclude(CSOC_Def* table, const char* path, ScrOperatorBase* manager) {
  if (!table || !path) return 0;
  for (int32_t i = 0; i < table->count; ++i) {
    if (std::strcmp(table->subs[i]->path, path) == 0) return 1;
  }
  CSOC_DefSub* sub = CSOC_DefSub::FindOrLoad(path, manager, table);
  if (!sub) return 0;
  auto* subs = static_cast<CSOC_DefSub**>(MemAlloc(sizeof(CSOC_DefSub*) * static_cast<size_t>(table->count + 1)));
  if (!subs) {
    if (sub->refCount.fetch_sub(1) <= 1) FreeSub(sub, manager);
    return 0;
  }
  if (table->count > 0) std::memcpy(subs, table->subs, sizeof(CSOC_DefSub*) * static_cast<size_t>(table->count));
  subs[table->count] = sub;
  MemFree(table->subs);
  table->subs = subs;
  table->count += 1;
  return 1;
}

void CSOC_Def::Destroy(CSOC_Def* table, ScrOperatorBase* manager) {
  if (!table) return;
  for (int32_t i = 0; i < table->count; ++i) {
    CSOC_DefSub* sub = table->subs[i];
    if (sub->refCount.fetch_sub(1) <= 1) FreeSub(sub, manager);
  }
  MemFree(table->subs);
  table->subs = nullptr;
  table->count = 0;
  TCMemMgr::Remove(&manager->defPool, table);
}

int32_t CSOC_Def::ResolveInt(const CSOC_Def* table, const char* text, const CSOC_Def* extraTable) {
  if (!text) return 0;
  for (const CSOC_Def* t = table;; t = extraTable, extraTable = nullptr) {
    if (text[0] == '-' || IsDigit(text[0])) return ScrNumberValue(text);
    if (!IsLetter(text[0])) {
      ScrValueStatus = -1;
      return 0;
    }
    for (int32_t i = 0; t && i < t->count; ++i) {
      int32_t value = 0;
      if (CSOC_DefSub::GetInt(t->subs[i], &value, text)) return value;
    }
    if (!extraTable) break;
  }
  return ScrNumberValue(text);
}

float CSOC_Def::ResolveFloat(const CSOC_Def* table, const char* text, const CSOC_Def* extraTable) {
  if (!text) return 0.0f;
  const char* q = text;
  if (*q == '-') ++q;
  if (*q == '.') ++q;
  if (IsDigit(*q)) {
    ScrValueStatus = 0;
    return ScrDecimalFloat(text);
  }
  if (!IsLetter(text[0])) {
    ScrValueStatus = -1;
    return 0.0f;
  }
  for (int32_t i = 0; table && i < table->count; ++i) {
    float value = 0.0f;
    if (CSOC_DefSub::GetFloat(table->subs[i], &value, text)) return value;
  }
  if (extraTable) return ResolveFloat(extraTable, text, nullptr);
  ScrValueStatus = -1;
  return ScrDecimalFloat(text);
}

// ---------------------------------------------------------------------------------------------
// Conversions of the manager

namespace {

// The character and index of a "CHRWORK[" reference; false when the text holds none.
bool ChrWorkReference(const char* text, CalcSubject* character, CalcSubject** target, char* index, size_t indexSize) {
  const char* word = std::strstr(text, "CHRWORK");
  if (!word) return false;
  *target = character;
  if (const char* dotted = std::strstr(text, ".CHRWORK")) {
    char name[32];
    size_t n = static_cast<size_t>(dotted - text);
    if (n > sizeof name - 1) n = sizeof name - 1;
    std::memcpy(name, text, n);
    name[n] = '\0';
    const CalcQueries* q = GetCalcQueries();
    *target = q && q->parseObjectRef ? q->parseObjectRef(q->user, name, character) : nullptr;
  }
  // Only "CHRWORK[" makes a reference; the word alone is resolved as a symbol.
  if (word[7] != '[') return false;
  const char* p = word + 8;
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = 0;
  while (p[n] && p[n] != ']') ++n;
  if (n > indexSize - 1) n = indexSize - 1;
  std::memcpy(index, p, n);
  index[n] = '\0';
  return true;
}

ScriptValue ReadChrWork(CalcSubject* character, int32_t index) {
  ScriptValue value{};
  const CalcQueries* q = GetCalcQueries();
  if (q && q->getChrWork) q->getChrWork(q->user, character, &value, index);
  return value;
}

}  // namespace

int32_t ScrOperatorBase::GetValueInt(int32_t key, const char* text, CalcSubject* character, CSOC_Def* extraTable) {
  ScrTextSlot* slot = FindSlot(key);
  if (!text) return 0;
  CalcSubject* target = nullptr;
  char index[256];
  if (ChrWorkReference(text, character, &target, index, sizeof index) && target && slot && slot->symbols) {
    const int32_t n = CSOC_Def::ResolveInt(slot->symbols, index, nullptr);
    const ScriptValue value = ReadChrWork(target, n);
    return value.isFloat ? RoundAddHalfTrunc(value.f) : value.i;
  }
  if (!slot) return ScrNumberValue(text);
  if (slot->symbols) return CSOC_Def::ResolveInt(slot->symbols, text, extraTable);
  if (extraTable) return CSOC_Def::ResolveInt(extraTable, text, nullptr);
  return ScrNumberValue(text);
}

float ScrOperatorBase::GetValueFloat(int32_t key, const char* text, CalcSubject* character, CSOC_Def* extraTable) {
  ScrTextSlot* slot = FindSlot(key);
  if (!text) return 0.0f;
  CalcSubject* target = nullptr;
  char index[256];
  if (std::strstr(text, "CHRWORK")) {
    const bool reference = ChrWorkReference(text, character, &target, index, sizeof index);
    if (!target) return 0.0f;
    if (reference && slot && slot->symbols) {
      const int32_t n = CSOC_Def::ResolveInt(slot->symbols, index, nullptr);
      const ScriptValue value = ReadChrWork(target, n);
      return value.isFloat ? value.f : static_cast<float>(value.i);
    }
  }
  if (slot && slot->symbols) return CSOC_Def::ResolveFloat(slot->symbols, text, extraTable);
  if (slot && extraTable) return CSOC_Def::ResolveFloat(extraTable, text, nullptr);
  // A number: optional '-', optional '.', then a digit.
  const char* p = text;
  if (*p == '-') ++p;
  if (*p == '.') ++p;
  ScrValueStatus = IsDigit(*p) ? 0 : -1;
  return ScrDecimalFloat(text);
}
