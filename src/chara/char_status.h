// A character's fighting state: the status values by kind, the party gauges (skill points,
// tension, percentage), the stun build-up, HP changes, the fifteen timed conditions and the
// base death sequence. Services of areas not built yet (sounds, voices, effects, popups,
// pickups, motions, the wave-defence battle's reports) go through CharStatusHooks in the
// CharaArea record; a hook left null gives the answer written beside it.
#pragma once
#include <cstdint>

#include "game/save_members.h"
#include "libmisc/maths.h"

class CCharMgr;
struct GameContext;
struct GameScene;

constexpr int32_t kTensionFull = 10000000;
constexpr int32_t kPercentFull = 10000000;
constexpr int32_t kSpPickupStep = 75;
constexpr int32_t kConditionKinds = 15;
constexpr float kPartyStatusCap = 9999.0f;

// Where a condition's effect is placed on the character: the model data's node names.
enum class CharNode : int32_t { kA = 0, kB = 1, kC = 2 };

struct CharStatusHooks {
  // PartyVoicePlay; null: the party code's own.
  bool (*voice)(GameScene* scene, int32_t member, int32_t situation) = nullptr;
  // SpawnEffectAt on a character at a node (or at its position, node -1), facing yaw; 0.
  uint64_t (*spawnEffect)(GameScene* scene, CCharMgr* chr, int32_t effectId, int32_t node, float yaw) = nullptr;
  void (*battlePopupFinish)(CCharMgr* chr) = nullptr;
  // SpawnSPPickup at a position flying along yaw; AddDamageNumber; nothing.
  void (*spawnSpPickup)(GameScene* scene, const Vec4* position, float yaw) = nullptr;
  void (*addDamageNumber)(int32_t kind, int32_t value, const Vec4* position, float scale) = nullptr;
  // The leader's low-HP camera focus, hit stop and cross-fade.
  void (*lowHpCamera)(GameScene* scene, CCharMgr* leader, bool withAttacker) = nullptr;
  // The motion id of a name in the character's motion set; -1 none.
  int32_t (*motionId)(CCharMgr* chr, const char* name) = nullptr;
  // The party member record's words: HP-up, SP-charge, EX-charge, cost reduction %, cost
  // increase in tenths, auto-revive, and the five equipment condition values with the general
  // one (E[0..4], G). 0 when not installed.
  int32_t (*memberWord)(GameScene* scene, int32_t member, int32_t word) = nullptr;
  // Whether an item (0..1115, category 1-5) lists effect kind 50 (auto-revive).
  bool (*itemRevives)(int32_t item) = nullptr;
};

// Member record words of CharStatusHooks::memberWord.
enum MemberWord : int32_t {
  kWordHpUp = 0,
  kWordSpCharge,
  kWordExCharge,
  kWordCostReduction,
  kWordCostIncrease,
  kWordAutoRevive,
  kWordCondition0,  // E[0..4] follow
  kWordConditionAll = kWordCondition0 + 5,
};

// Rounded in double, so a float argument rounds half away from zero exactly (see
// RoundAddHalfTruncDouble).
inline int32_t RoundAway(double v) { return RoundAddHalfTruncDouble(v); }

// The base and bonus records of a character as one value each (HP and max HP from the base
// words the other areas read).
LevelStatus BaseStatus(const CCharMgr* chr);
LevelStatus BonusStatus(const CCharMgr* chr);
void StoreBaseStatus(CCharMgr* chr, const LevelStatus& status);
void StoreBonusStatus(CCharMgr* chr, const LevelStatus& status);

// The difficulty column of four-column rows: EASY 0, NORMAL 1, HARD 2, NIGHTMARE 3.
int32_t DifficultyColumn(const GameContext* context);
// Column c of a balance row by its number, 0 when the row has fewer columns.
float BalanceCell(int32_t row, int32_t column);

float GetStatusValue(CCharMgr* chr, int32_t kind);
// Shown HP and max (base + bonus; 9999 caps for a party character).
float ShownHp(CCharMgr* chr);
float ShownMaxHp(CCharMgr* chr);
// The party slot of a party character; -1.
int32_t PartySlotOfChr(GameScene* scene, const CCharMgr* chr);
// A party character whose member record's last word (its no-effects word) is set; false for
// any other character.
bool MemberForbidsEffects(GameScene* scene, const CCharMgr* chr);

void SetCharLevel(GameScene* scene, CCharMgr* chr, int32_t level);
int32_t PlaySwoon(CCharMgr* chr, int32_t amount, bool direct);
void AddSP(GameScene* scene, int32_t amount, CCharMgr* attacker, CCharMgr* hitObject, bool quiet, bool strong);
void AddEXGauge(GameScene* scene, int32_t amount, CCharMgr* chr, CCharMgr* hitObject, bool quiet, bool noShare);
void AddPercentGauge(GameScene* scene, float x);
int32_t GetSkillCost(CCharMgr* chr, int32_t* outCost, int32_t* outAvailable, int32_t baseCost);
void RefillHP(CCharMgr* chr);
// A party character back to its shown maximum HP; a character that is down only has its
// revive countdown lengthened (when it runs), a character outside the party nothing.
void RecoverHPMax(CCharMgr* chr);
// The SP pool's maximum word, written back clamped to 100..200.
int32_t ReadSpMax(GameContext* context);

// AddHP with its attacker (the slot CCharMgr::AddHP passes none).
void AddHPFrom(CCharMgr* chr, float amount, int32_t revive, CCharMgr* attacker);
// The plain HP change, past the class's own handling (CCharMgr::OwnHPChange).
void AddHPDirect(CCharMgr* chr, float amount, int32_t revive, CCharMgr* attacker);

bool ApplyCondition(CCharMgr* chr, uint32_t kind, float time, bool set, bool defaultResult, bool silent);
void ConditionTick(CCharMgr* chr);
void ConditionEffectKeep(CCharMgr* chr, int32_t kind, bool isMonster);
int32_t ConditionLevel(const CCharMgr* chr, int32_t kind);
bool PeriodCrossed(int32_t prev, int32_t cur, int32_t period, int32_t phase);

// The base death sequence: 1 when a non-boss character's corpse may go.
int32_t DieStep(CCharMgr* chr);

// Installs the character answers of the party hooks (status values, HP changes).
// The end of ClearConditions: a stunned character goes back to ANI_WAIT, the provoker is
// forgotten.
void ClearSwoonAndProvoker(CCharMgr* chr);
// Sets the current HP (the sum of the two HP words): the base word takes what the bonus word
// does not hold.
void SetCurrentHp(CCharMgr* chr, float hp);
