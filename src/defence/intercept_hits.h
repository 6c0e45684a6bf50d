// What hit resolution, the HP changes and the drops ask of the wave-defence battle. The battle's
// damage factors, its scoring of hits and kills and its score table come with its battle steps:
// until then no factor applies, no monster is listed and the reports only mark what the record
// already holds.
#pragma once
#include <cstdint>

class SceneObject;
struct GameScene;
struct InterceptBattle;

// What InterceptHitEvent reports.
enum InterceptHitEvent : int32_t {
  kInterceptBaseHit = 1,
  kInterceptObjectHitPower = 2,
  kInterceptEnemyKilled = 3,
  kInterceptLeaderDamaged = 4,
  kInterceptPerfectGuard = 5,
  kInterceptFlinch = 6,
};

// The battle's critical chance for party hits; false (no chance given).
bool GetInterceptCriticalChance(GameScene* scene, float* chance);
// The damage factors while a battle is on: dealt by the party, taken by the party, and a
// monster's attack and defence factors (either may be null). False: the factor is untouched.
bool GetInterceptDealtFactor(float* factor);
bool GetInterceptTakenFactor(float* factor);
bool GetInterceptMonsterFactors(float* attack, float* divisor);
// A hit the battle counts (amount: damage, or the attack's damage factor for an object hit).
void InterceptHitEvent(GameScene* scene, int32_t what, SceneObject* object, float amount);
// The damage and kill reports of the HP changes, and the battle's notifications.
void InterceptReportDamage(InterceptBattle* battle, SceneObject* monster, float damage, bool kill);
void InterceptNotify(InterceptBattle* battle, int32_t code);
// A crystal went down: 900 frames more on the battle's time (its popup comes with the battle's
// screens).
void NotifyCrystalDown(InterceptBattle* battle);
// The monsters a gong stunned count toward the wave's objective (not for kind-5 stages).
void ReportGongStuns(InterceptBattle* battle, int32_t count);
// The boss-battle mask (IsBossBattleActive) under which monster drops are held back: 3, or 1
// while a battle of a stage other than kind 9 is active.
int32_t InterceptDropMask(GameScene* scene);
