// The monster area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/fire_bullet.h"
// Roaming strong enemies.
#include "monster/desperado.h"

class CCharMgr;
class CMonster;
class CNode;
struct AttackEffectDesc;
struct EnemyGaugeSlot;

// Services of areas that come later, as the monster code calls them. Each has a default that
// the install sets (the existing service, or the least answer: nothing happens, 0); tests put
// recorders in their place.
struct MonsterServices {
  // A sound effect at a position (null: none).
  int32_t (*playSE3D)(int32_t id, const float* position) = nullptr;
  // Splits money into coin drops at a position.
  void (*dropMoneyCoins)(int32_t amount, const Vec4* position) = nullptr;
  // Adds or refreshes a named target-sight marker.
  void (*addTargetSight)(const char* key, const Vec4* position, int32_t a, int32_t b, int32_t c, int32_t d) = nullptr;
  // An attack effect of a monster; 0 when none spawned.
  uint64_t (*spawnAttackEffect)(const AttackEffectDesc* desc) = nullptr;
  // The monster's experience to the party.
  void (*addMemberExp)(CCharMgr* monster) = nullptr;
  // One weighted item drop, the rare drop; true when an item dropped.
  bool (*dropItem)(CCharMgr* monster, CCharMgr* attacker) = nullptr;
  bool (*dropRareItem)(CCharMgr* monster, CCharMgr* attacker) = nullptr;
  // A sub-part's death-attack gauge: kind 0 charge (needed, threshold, remaining), 1 fired,
  // 2 broken.
  void (*partGauge)(CCharMgr* monster, int32_t part, int32_t kind, int32_t needed, int32_t threshold,
                    int32_t remaining) = nullptr;
  // The leader plays its down motion (then it counts as absent for the target choice).
  bool (*leaderDown)(CCharMgr* leader) = nullptr;
  // A wave-defence base's decoy value, while its wave query answers non-zero; false otherwise.
  bool (*waveBaseDecoy)(CCharMgr* base, float* decoy) = nullptr;
  // Family Z: battle voice lines. Queues a line (false when refused); the game flag that
  // records a line as played, -1 when the table is not loaded or has no such row.
  bool (*playActVoice)(int32_t id, bool unique, int32_t timeOut) = nullptr;
  int32_t (*actVoicePlayedFlag)(int32_t id) = nullptr;
  // ---- Family Z field monsters and route followers ----
  // The current map's name ("" without a map) and model root (null without one).
  const char* (*currentMapName)() = nullptr;
  CNode* (*currentMapModel)() = nullptr;
  // Queues the named event-script call with the object; 1 when queued.
  int32_t (*postObjectEvent)(const char* text, CCharMgr* object) = nullptr;
  // The party holds the character with id 20 among its first eight members.
  bool (*partyHasMember20)() = nullptr;
  // A scene voice line of a situation key by a speaker, with a flag, two numbers and a delay.
  int32_t (*playSceneVoice)(int32_t speaker, int32_t key, int32_t flag, int32_t n1, int32_t n2, int32_t delay) = nullptr;
  // An effect of the monster's own set started at a matrix bound to a character, and stopped.
  void (*startBoundEffect)(CCharMgr* monster, int32_t effectId, CCharMgr* on, const Matrix44* at, float scale) = nullptr;
  void (*stopBoundEffect)(CCharMgr* monster, int32_t effectId, CCharMgr* on) = nullptr;
  // ---- Boss B006 ----
  // The status record of a spawned name (case-insensitive; null when none) and its type id.
  const void* (*findStatusRecord)(const char* name) = nullptr;
  int32_t (*statusRecordType)(const void* record) = nullptr;
  // ---- Arena bosses ----
  // Switches the hook-shot targets of a name ("@prefix": every name with that prefix).
  void (*enableHookShotTargets)(const char* name, uint8_t enabled) = nullptr;
  // ---- Multi-body bosses ----
  // The scene's enemy-gauge slot that tracks a character (null when none does).
  EnemyGaugeSlot* (*findEnemyGaugeByOwner)(const CCharMgr* owner) = nullptr;
};

// Field-monster action table: the game-wide words its conditions and variables read.
struct MonsterGameWords {
  int32_t vars[8] = {};     // the game-wide monster variables 1-8
  int32_t battleWord = 0;   // non-zero while that battle state is on
  float partyTimer = 0.0f;  // run by the party code while a party character is marked
};

// The floating number markers the bosses show (B111's drain). The field objects install the
// setter; a null table stands for the running scene's.
struct CharMarkerTable;
struct BossMarkerHooks {
  CharMarkerTable* table = nullptr;
  void (*setCharMarker)(CharMarkerTable* table, int32_t kind, int32_t value, float x, float y, float z, float scale,
                        const Vec4* anchor, CCharMgr* owner) = nullptr;
};

struct MonsterArea {
  MonsterServices services{};
  // Fired bullets: the list lock, the serial counter and the hooks.
  FireBulletState bullets;
  MonsterGameWords gameWords{};  // field-monster action table
  // Roaming strong enemies: the table, the battle and the hooks.
  DesperadoArea roam{};
  BossMarkerHooks bossMarkers{};
};

MonsterArea& GetMonsterArea();
// Every member back to its start value (tests).
void ResetMonsterArea();

// Revives a dead monster at once: HP full, "ANI_RESURRECT", placed at the position, battle
// phase 1. With a null monster the first dead monster of the type id (-1: any) is taken.
// The revived monster, or null.
CCharMgr* ReviveMonster(int32_t typeId, const Vec4* position, CCharMgr* monster, int32_t boss);
