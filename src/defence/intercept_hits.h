// What hit resolution, the HP changes and the drops ask of the wave-defence battle. The battle's
// damage factors, its scoring of hits and kills and its score table come with its battle steps:
// until then no factor applies, no monster is listed and the reports only mark what the record
// already holds.
#pragma once
#include <cstdint>

#include "game/side_modes.h"

class CCharMgr;
class SceneObject;
struct GameScene;
struct InterceptBattle;

// The battle's critical chance for party hits; false (no chance given).
bool GetInterceptCriticalChance(GameScene* scene, float* chance);
// The damage factors while a battle is on: dealt by the party, taken by the party, and a
// monster's attack and defence factors (either may be null). False: the factor is untouched.
bool GetInterceptDealtFactor(float* factor);
bool GetInterceptTakenFactor(float* factor);
bool GetInterceptMonsterFactors(float* attack, float* divisor);
// A hit the battle counts (what: an InterceptHitEvent; amount: damage, or the attack's damage
// factor for an object hit).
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
// A character's HP change while the battle is live: a monster's damage scores by its weight and
// is reported with the damage to a defended object; the party's damage lowers the morale gauge,
// and a member's fall also a quarter of the base energy.
void InterceptOnHpChange(GameScene* scene, CCharMgr* c, float amount, float shownHp, float shownMax,
                         const CCharMgr* leader);
// A stunned character raises the stun gauge, more for the current wave's leader or boss.
void InterceptOnStun(GameScene* scene, CCharMgr* c);
