// Symbol files (#define and enum) and the symbol tables through which a text resolves names.
#pragma once
#include <atomic>
#include <cstdint>

class ScrOperatorBase;
struct CSOC_Def;

struct ScrSymbolEntry {
  char name[32];
  char value[32];  // "%d" of an int or "%f" of a float
};

// One parsed symbol file, shared by every table that includes the same path.
struct CSOC_DefSub {
  int32_t capacity;
  int32_t count;
  std::atomic<int32_t> refCount;
  ScrSymbolEntry* entries;
  char path[264];

  static CSOC_DefSub* FindOrLoad(const char* path, ScrOperatorBase* manager, CSOC_Def* parentTable);
  static int32_t Parse(CSOC_DefSub* sub, const char* path, ScrOperatorBase* manager, CSOC_Def* parentTable);
  static int32_t GetInt(const CSOC_DefSub* sub, int32_t* out, const char* name);
  static int32_t GetFloat(const CSOC_DefSub* sub, float* out, const char* name);
};

// A text's symbol table: the symbol files its "#include" lines named, in order.
struct CSOC_Def {
  int32_t count;
  CSOC_DefSub** subs;

  // A new empty table registered in the manager's pool, or null when the pool refuses it.
  static CSOC_Def* Create(ScrOperatorBase* manager);
  static int32_t AddInclude(CSOC_Def* table, const char* path, ScrOperatorBase* manager);
  static void Destroy(CSOC_Def* table, ScrOperatorBase* manager);
  static int32_t ResolveInt(const CSOC_Def* table, const char* text, const CSOC_Def* extraTable);
  static float ResolveFloat(const CSOC_Def* table, const char* text, const CSOC_Def* extraTable);
};

// The decimal number at the start of the text (sign, digits, fraction, exponent); 0 for none.
float ScrDecimalFloat(const char* text);
