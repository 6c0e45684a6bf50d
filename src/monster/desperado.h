// Roaming strong enemies: per map, spots of "text/desperado.csv" where a symbol may come alive
// (a repeating marker effect, a minimap dot). Walking into a live symbol starts a battle with
// the row's strong monsters, loaded through the asynchronous character loader, revealed one
// after another, sent away when the leader leaves the leash and released at the end.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class ScrOperatorBase;
struct AsyncCharRequest;
struct CsvTextReader;
struct DesperadoValues;
struct GameScene;
enum class AreaStep : int32_t;

struct DesperadoMonster {
  const char* name;
  int32_t number;  // handed to the loader
  float chance;    // percent
  const char* model;  // "folder:variant"; without ':' never loaded nor spawned
};

// One row of the table; its lists and texts live in the table's one block.
struct DesperadoEntry {
  const char* key;  // the map's name
  int32_t keyHash;
  int32_t symbolId;
  const int32_t* required;
  int32_t requiredCount;
  const int32_t* forbidden;
  int32_t forbiddenCount;
  float chance;  // percent
  int32_t interval;
  int32_t symbolLimit;
  float spread;
  float engageRadius2;
  float leashRadius2;
  float spot[3];
  int32_t markerEffect;
  int32_t markerInterval;
  const char* startEvent;  // "" when none
  const char* endEvent;
  const DesperadoMonster* monsters;
  int32_t monsterCount;
  int32_t nextRun;  // index of the first entry of the next run of equal keys; -1 for the last run
};

struct DesperadoTable {
  void* block;  // entries, monster lists, flag lists and texts
  DesperadoEntry* entries;
  int32_t count;
  const DesperadoEntry** selection;  // the current map's entries
  int32_t selected;
};

// A live symbol; at most 64 live at once in the "CDesSym" pool.
struct CDesSym {
  const DesperadoEntry* entry;
  float timer;
  int32_t state;  // 0 preloading, 1 active, 2 leaving, 3 removed at the end of the update
  uint8_t forced;
  uint8_t leaveRequested;
};

// The battle against the symbol the leader walked into (one per scene).
struct DesperadoBattle {
  CDesSym* symbol;
  int32_t state;  // 0 to 8
  float timer;
  std::atomic<CCharMgr*>* monsters;  // one slot per listed monster; the loader fills them
  int32_t slots;
  int32_t count;  // requested so far
  uint8_t victory;
  int32_t symbolId;
  float spot[3];
  int32_t markerEffect;
};

// What the roaming enemies use of other systems: the install sets the running game's own;
// an empty entry answers nothing (a slot without an answer counts as given up).
struct DesperadoHooks {
  bool (*requestLoad)(const AsyncCharRequest& request) = nullptr;
  bool (*keyPending)(const char* key) = nullptr;
  bool (*slotPending)(std::atomic<CCharMgr*>* slot) = nullptr;
  // The request that fills the slot delivers nothing (its character is released).
  void (*forgetSlot)(std::atomic<CCharMgr*>* slot) = nullptr;
  // The preloads of that model text deliver nothing.
  void (*forgetKey)(const char* key) = nullptr;
  bool (*setLoaded)(const char* folder, const char* variant) = nullptr;
  void (*spawnMarker)(int32_t effectId, const Vec4* at) = nullptr;
  void (*postEvent)(const char* text, CCharMgr* leader) = nullptr;
  void (*release)(CCharMgr* monster) = nullptr;
  void (*stopEffects)(CCharMgr* monster) = nullptr;
  // The camera's yaw for the placement fan.
  float (*cameraYaw)() = nullptr;
};

struct DesperadoArea {
  DesperadoTable table{};
  DesperadoBattle battle{};
  DesperadoHooks hooks{};
  // The steps the install chained in front of (a no-op where there was none).
  void (*nextFieldStep)(GameScene* scene, const char* name, float value) = nullptr;
  void (*nextAreaStep)(GameScene* scene, AreaStep step) = nullptr;
  void (*nextTeardown)(GameScene* scene) = nullptr;
};

// ---- Table ---------------------------------------------------------------------------------
int32_t DesperadoKeyHash(const char* key);
// Reads "text/desperado.csv"; nothing when it cannot be read.
void LoadDesperadoTable(DesperadoTable* table);
// The same from a parsed table; numbers and flags through the symbol texts (null: plain numbers).
void LoadDesperadoTableFrom(DesperadoTable* table, const CsvTextReader& csv, ScrOperatorBase* scripts);
void SelectDesperadoArea(DesperadoTable* table, const char* areaName);
void FreeDesperadoTable(DesperadoTable* table);

// ---- Symbols -------------------------------------------------------------------------------
void DesperadoUpdate(float step, int32_t allowAppearance);
int32_t CreateDesperadoById(int32_t id);
void DeleteDesperadoById(int32_t id);
void RebuildDesperados(int32_t mode);
int32_t DesperadoSymbolCount();
bool DesperadoSymbolPosition(int32_t index, Vec4* out);
// The live symbols, in pool order (tests, the minimap).
int32_t DesperadoLiveCount();
CDesSym* DesperadoSymbolAt(int32_t index);
// Frees every symbol and the pool array.
void FreeDesperadoEntries();
bool AddDesperadoSymbol(CDesSym* symbol);
void RemoveDesperadoSymbol(CDesSym* symbol);
// Active symbols go to state 3; others are marked to leave.
void RequestDesperadoRemoval(CDesSym* symbol);

// ---- Battle --------------------------------------------------------------------------------
void DesperadoBattleStep(float step);
int32_t DesperadoBattleState();
void RequestDesperadoBattleEnd();
void UpdateDesperadoBattleZone(DesperadoValues* block, float step);
// Ends any battle at once and removes every symbol; never waits on the loader.
void FlushDesperados();

// Puts the update, the flush and the commands into the running game and loads the table.
void InstallDesperados();
// Frees the table, the symbols and a battle's slots (the game context's end).
void ReleaseDesperados();
