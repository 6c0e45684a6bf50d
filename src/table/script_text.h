// The script-text manager: loaded texts shared by file name and reference-counted, token-class
// modes, the tokenizer over them, and the symbols (#define, enum) that texts include.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"

class CalcSubject;
struct CSOC_Def;
struct CSOC_DefSub;

constexpr int32_t kScrTextSlots = 128;
constexpr int32_t kScrModes = 8;
constexpr int32_t kScrKeyCache = 20;
constexpr int32_t kScrLineCache = 16;
constexpr int32_t kScrBracketDepth = 32;
constexpr int32_t kScrMaxKey = 0x3FFFFFFE;

// One class of a mode: the pointer array and the block of all strings back to back.
struct ScrStringList {
  char** items;
  char* block;
  int32_t count;
};

struct ScrTokenMode {
  char name[32];  // empty: free
  int32_t refCount;
  ScrStringList separators;
  ScrStringList ignored;
  ScrStringList openers;
  ScrStringList closers;
  int32_t strippedCount;  // brackets 0 .. strippedCount - 1 lose their delimiters when stripping
  ScrStringList words;
};

struct ScrTextSlot {
  char* text;  // null: free
  int32_t size;  // bytes of the text including its NUL
  int32_t key;
  int32_t mode;
  std::atomic<int32_t> refCount;
  int32_t lineNumbers[kScrLineCache];
  const char* linePositions[kScrLineCache];
  int32_t lineCachePos;
  CSOC_Def* symbols;
  char name[32];
};

struct ScrKeyCacheEntry {
  int32_t key;
  int32_t slot;
};

class ScrOperatorBase {
 public:
  ScrTextSlot slots[kScrTextSlots];
  ScrTokenMode modes[kScrModes];
  ScrKeyCacheEntry keyCache[kScrKeyCache];
  SysLock lock;  // "SOBSema": slots, key cache, modes and the line caches
  int32_t nextKey;
  int32_t keyCachePos;
  // The mode whose classes compaction uses; -1 until the game picks one.
  int32_t compactMode;
  // Symbol files are read as this folder followed directly by their include name.
  char dataRoot[260];
  TCMemMgr defPool;     // "CSOC_Def": the texts' symbol tables
  TCMemMgr defSubPool;  // "CSOC_DefSub": the parsed symbol files

  // Text slots ---------------------------------------------------------------------------
  int32_t Init();
  // Frees every text, mode and symbol table, and the pools.
  void Shutdown();
  int32_t LoadText(const char* path, int32_t mode);
  int32_t ReleaseText(int32_t key, int32_t force);
  const char* GoToLine(int32_t key, int32_t line);
  // Position of the line, or null when the text has no such line.
  const char* LineExists(int32_t key, int32_t line) { return GoToLine(key, line); }
  int32_t GetRestLength(int32_t key, const char* position);
  // buffers: a null-terminated list of caller buffers of tokenSize bytes each (may be null).
  int32_t ReadLineTokens(int32_t key, int32_t line, char* lineOut, int32_t lineOutSize, int32_t strip,
                         int32_t tokenSize, char* const* buffers);
  const char* FindTokenInText(int32_t key, const char* token, const char* position, int32_t prefixLength);
  const char* FindName(int32_t key);
  const char* FindCachedLine(int32_t key, int32_t line, int32_t* lineFound);
  int32_t CacheLine(int32_t key, int32_t line, const char* position);
  // The slot holding the key, or null.
  ScrTextSlot* FindSlot(int32_t key);

  // Modes ----------------------------------------------------------------------------------
  int32_t OpenMode(const char* name, int32_t* index);
  void CloseMode(int32_t index);
  void FreeMode(int32_t index);
  int32_t SetSeparators(int32_t index, const char* first, int32_t stride, int32_t count);
  int32_t SetIgnored(int32_t index, const char* first, int32_t stride, int32_t count);
  int32_t SetWords(int32_t index, const char* first, int32_t stride, int32_t count);
  int32_t SetBrackets(int32_t index, const char* openers, const char* closers, int32_t stride, int32_t count,
                      int32_t keptCount);
  int32_t LoadModeFile(const char* path, const char* name);
  // The mode record when the index names a mode in use, else null.
  const ScrTokenMode* Mode(int32_t index) const;

  // Tokens ---------------------------------------------------------------------------------
  const char* GetToken(int32_t mode, const char* text, int32_t length, int32_t strip, char* const* outs,
                       int32_t outSize, int32_t maxCount, int32_t lineEndTokens, int32_t stopAtLineEnd, int32_t nest,
                       int32_t keepBackslashes, const char** firstStart);
  const char* ReadTokens(int32_t mode, const char* text, int32_t length, int32_t strip, char* buffer, int32_t stride,
                         int32_t count, int32_t lineEndTokens, int32_t stopAtLineEnd, int32_t nest,
                         int32_t keepBackslashes, const char** firstStart);
  const char* FindToken(int32_t mode, const char* text, const char* token, int32_t length, int32_t prefixLength);
  int32_t MatchCloser(int32_t mode, const char* text);
  // The file name of the loaded text that holds p; null for a text of no slot.
  const char* TextNameAt(const char* p);
  int32_t MatchBracketCloser(int32_t mode, const char* text, int32_t length, int32_t bracket, int32_t* out);
  // Length of the longest word of the mode that the text begins with, 0 when none. length
  // bounds the text; 0 reads up to its NUL.
  int32_t MatchWord(int32_t mode, const char* text, int32_t length);

  // Compaction: the raw text (length bytes) becomes the slot's text. 0 without memory.
  int32_t CompactText(ScrTextSlot* slot, char* raw, int32_t length);

  // Symbols (script_symbols.cpp) ------------------------------------------------------------
  int32_t GetValueInt(int32_t key, const char* text, CalcSubject* character, CSOC_Def* extraTable);
  float GetValueFloat(int32_t key, const char* text, CalcSubject* character, CSOC_Def* extraTable);

 private:
  int32_t SetList(int32_t index, ScrStringList ScrTokenMode::*list, const char* first, int32_t stride, int32_t count);
};

// The text as a number: decimal, or hexadecimal after "0x"; ScrValueStatus says whether it was.
int32_t ScrNumberValue(const char* text);

// The built-in mode's lists (tests compare mode files with them).
constexpr const char* kScrNormalMode = "NORMAL";
