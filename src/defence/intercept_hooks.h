// What characters and objects report to the running battle, turned into score events, bonus
// pop-ups, kill statistics, supporter points and gauge moves; the settlement at the battle's
// end; and the small queries the scene makes of the battle.
#pragma once
#include <cstdint>

class CCharMgr;
class SceneObject;
struct GameScene;
struct InterceptBattle;

// Kind 0 an enemy defeated, 2 a generator destroyed, 3 a crystal destroyed (the subject), 4 an
// in-battle bonus (bonus 0 break, 1 aerial finish, 2 skill finish, 3 multi-kill, 4 quick kill).
void ReportInterceptScore(InterceptBattle* battle, int32_t kind, CCharMgr* subject, int32_t bonus = 0);
// Shares points among the joined supporters; what the last one handled got.
int32_t AwardSupportPoints(InterceptBattle* battle, int32_t points);
void AwardSkillFinish(InterceptBattle* battle, CCharMgr* monster);
// The controlled character's damage, added to the battle's and the wave's totals; the battle's.
float AddLeaderDamage(InterceptBattle* battle, float damage);
void MarkLeaderHit(InterceptBattle* battle);
// The battle's end in state 4: a lost battle takes every object's life; a won one turns the
// time allowance left into the support calls it would have held.
void SettleInterceptBattle(InterceptBattle* battle);
// A fallen crystal adds 900 frames to the current wave's time allowance and shows it.
void ShowCrystalTimeBonus(InterceptBattle* battle);
// The prepare value, and the stage id.
int32_t GetInterceptPrepare(const InterceptBattle* battle, int32_t* stageId);
// A fresh record (rank code 0 with its written bit) for a stage that has none.
void AddStageRecordSlot(GameScene* scene, int32_t stageId);

// ---- The reports the side mode passes on -------------------------------------------------------
// A character's HP changed (from the HP change, before it is applied).
void InterceptOnHpChange(GameScene* scene, CCharMgr* c, float amount, float shownHp, float shownMax,
                         const CCharMgr* leader);
void InterceptOnStun(GameScene* scene, CCharMgr* c);
// A hit the battle counts (what: an InterceptHitEvent; amount: the damage, or the attack's
// damage factor for an object hit).
void InterceptOnHit(GameScene* scene, int32_t what, CCharMgr* object, float amount);
// An object event of the battle's keywords: 0 an enemy, 2 a generator, 3 a crystal.
void InterceptOnObjectEvent(GameScene* scene, int32_t event, CCharMgr* object);
// The boss-battle mask (IsBossBattleActive) under which monster drops are held back: 3, or 1
// while a battle of a stage other than kind 9 is active.
int32_t InterceptDropMask(GameScene* scene);
