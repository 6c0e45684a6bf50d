// The base class of every enemy: the monster AI block on top of the character, the shared
// decision step, target choice, death with rewards and resurrection, the act commands that
// start attacks and moves, the combo queue and the death attacks.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

class CMonster;

// An action-table entry as stored in the ".sab" file (152 bytes). Its bytes 24-143 are the act
// record that the act commands read; boss classes build the same record in memory.
struct MonsterActEntry {
  float facingLimit;        // degrees: the target must lie this close to the monster's facing
  float targetFacingLimit;  // degrees: the monster must lie this close to the target's facing
  float minDistance, maxDistance;
  float minHeight, maxHeight;  // both 0: no height test
  // ---- the act record ----
  int32_t waitTime;  // copied into the monster's wait time when the command starts
  int32_t cooldown;
  int32_t duration;
  int32_t varValue;
  int32_t actKind;
  int32_t varCode;
  uint8_t expr[3][32];  // postfix programs of 16-bit codes; a first byte of 0 is empty
  // ---- the table's own tail ----
  int8_t selfCondition;
  int8_t targetCondition;
  uint8_t nextOnSuccess;
  uint8_t nextOnFailure;
  int32_t probability;  // per mille
};
static_assert(sizeof(MonsterActEntry) == 152, "action-table entry layout");

constexpr int32_t kActRecordOffset = 24;   // where the act record starts in an entry
constexpr int32_t kActExprBytes = 32;      // one inline expression
constexpr int32_t kActExprCodes = 16;      // its 16-bit codes
constexpr int32_t kActTableEntries = 72;   // 8 roots, 64 follow-up cells
constexpr int32_t kActTableFileSize = 11016;
constexpr int32_t kMonsterAiSettingsSize = 48;  // file bytes 20-67
constexpr int32_t kComboCapacity = 16;
constexpr int32_t kDeathAttackSlots = 8;
constexpr int32_t kLastEntryNone = -9999999;

// A charged attack that fires when its time runs out unless it is broken first.
struct DeathAttackSlot {
  float remaining;
  float startDuration;
  int32_t damageThreshold;
  int16_t hitThreshold;
  int8_t bodyPart;  // -1 the whole body, else a sub-part index
  int8_t active;
};

// A queued combo step: a whole entry of which kind and duration are used, P1-P5 and the two
// overrides applied around the step (0 = none).
struct MonsterComboStep {
  MonsterActEntry record;
  float p[5];
  int32_t idleModeOverride;
  int32_t facingModeOverride;
};

// The AI settings block of the action-table file (bytes 20-67), copied whole.
struct MonsterAiSettings {
  int32_t settingsWord;    // -1 once loaded
  uint8_t ownAi;           // 1: the action table does not run
  uint8_t targetingMode;   // 0-3
  uint8_t waterMode;
  int8_t rootStart;        // first root tested
  int8_t idleMode;         // copied to the idle action mode at the first update
  uint8_t reserved1;
  uint8_t stance;          // copied to the stance byte at the first update
  uint8_t reserved2;
  float idleParams[5];     // P1-P5 of the idle action mode
  uint8_t carried[12];
  float waterHeight;
};
static_assert(sizeof(MonsterAiSettings) == kMonsterAiSettingsSize, "AI settings block layout");

// The monster block, in order; ResetMonsterAI clears it from the start through restAfterCombo.
struct MonsterBlock {
  uint8_t firstStepDone;
  uint8_t aiStarted;         // AIStarted
  uint8_t onceFlag;          // consumed by act condition 8
  uint8_t firedDeathAttacks; // saturates at 255
  float rootCooldowns[8];    // 0 ready, < 0 armed, > 0 counting down
  float cellCooldowns[64];   // index = group x 8 + column
  int32_t workVars[8];       // act variables 1-8
  DeathAttackSlot deathAttacks[kDeathAttackSlots];
  float targetHoldTime;      // while positive SelectTarget keeps the target
  float actionTimers[16];    // lowered by BossActionStep, free for the boss classes
  MonsterComboStep combo[kComboCapacity];
  float waitTime;            // ThinkWait: time before Think runs again
  int32_t comboCount;        // 0 = no combo
  int32_t comboIndex;
  int32_t restAfterCombo;
  // ---- kept by a reset only as written below ----
  const MonsterActEntry* currentEntry;  // null: test the roots
  int32_t currentCell;                  // 0-63 or -1
  int32_t lastExecuted;                 // cell, ~root index, or kLastEntryNone
  DeathAttackSlot* pendingDeathAttack;
  int32_t savedCharWord;                // taken at the first step
};

// What the monster code needs of a character that the character record does not hold: the
// action table, its settings and the monster's AI state words. The action table and settings
// are kept by a reset; ResetMonsterAI clears the action words.
struct MonsterCharState {
  MonsterAiSettings settings{};
  MonsterActEntry* actionTable = nullptr;  // kActTableEntries entries; null: no table AI
  int32_t aiModeWord = 0;          // GetAIMode: this, or 1 when 0
  uint8_t reportByte = 0;          // act condition 15 sets 1; a command turns it into 2 or 0
  uint8_t busy = 0;                // the busy byte: an action runs that must not be interrupted
  uint8_t stance = 0;
  uint8_t subState = 0;
  uint8_t parkAfterDeath = 0;      // a faded corpse is moved far away
  int32_t actKind = 0;             // current act kind
  int32_t actWordAfterKind = 0;
  int32_t prevAction = 0;          // MoveMode: the action mode of the previous command
  float prevMoveParams[4] = {};
  float turnSpeedBase = 0.2f;
  float inactiveTime = 0.0f;       // 0 active, >= 1 outside the active range
  float searchRange = 20.0f;
  float breakImmunity = 0.0f;      // positive: death attacks break at once
  int32_t swoonValue = 0;
  int32_t rewardState = 0;         // 0 alive, 1 defeated with rewards, 2 without
  float moneyValue = 0.0f;
  int32_t expValue = 0;
  int32_t dropRange[2] = {0, 0};   // drop-count range
  int32_t dropBonusPercent = 0;    // a party attacker's extra drop chance, percent
  uint32_t behaviourFlags = 0;     // 0x200 stays dead, 0x400, 0x1040, 0x4000
  int32_t actWords[16] = {};       // act words 1-16
  // Gauges of the body's death attack (a part's go through the per-part service).
  float chargeGaugeTime = 0.0f, firedGaugeTime = 0.0f, breakGaugeTime = 0.0f;
  int32_t gaugeThreshold = 0, gaugeNeeded = 0, gaugeRemaining = 0;
  float tintBlendDuration = 0.0f;
};

class CMonster : public CCharMgr {
 public:
  CMonster();
  ~CMonster() override;

  // ---- Overrides of the character ----
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t IsMonster() override { return 1; }
  int32_t IsMonsterClass() override { return 1; }
  int32_t Die() override;
  // The behaviour step's turning and jump step steers the move input along the turn goal: only
  // the action modes that move through the turn mode ask for it. Waiting, facing, turning in
  // place and appearing set no input, so the monster stands still in them.
  uint32_t GetHitMaskByKind(int32_t kind) override { return UsesTurnMode(kind) ? 1u : 0u; }

  // True for the action modes that turn through the turn mode: 1, 4, 6, 7, 10-14.
  virtual bool UsesTurnMode(int32_t mode);
  // The configured mode word, or 1 when it is 0.
  virtual int32_t GetAIMode();

  // ---- The fifteen monster operations, in slot order ----
  virtual void SelectTarget();
  virtual void UpdateInactiveTime();
  virtual int32_t OnDeathAttack1() { return 0; }
  virtual int32_t OnDeathAttack2() { return 0; }
  virtual int32_t OnDeathAttack3() { return 0; }
  virtual int32_t OnDeathAttack4() { return 0; }
  virtual int32_t OnDeathAttack5() { return 0; }
  virtual int32_t OnDeathAttack6() { return 0; }
  virtual int32_t OnDeathAttack7() { return 0; }
  virtual int32_t OnDeathAttack8() { return 0; }
  virtual void OnComboEnd(int32_t steps) { (void)steps; }
  virtual void OnComboStep() {}
  virtual void SetupAfterLoad() {}
  virtual void Think() {}
  virtual int32_t AITick() { return 1; }

  // The death step with its result (Die runs it and drops the result).
  int32_t DieStepMonster();
  // OnDeathAttack1..8 by slot number 1..8; 0 for other numbers.
  int32_t OnDeathAttack(int32_t number);

  MonsterBlock m_mon{};
  MonsterCharState m_ms{};
};

// The monster of a character, or null when it is none.
CMonster* AsMonster(CCharMgr* c);

// ---- Monster core ----
void ResetMonsterAI(CMonster* monster);
int32_t MonsterThink(CMonster* monster);
// 1 when the AI had already started; the first call sets it up and answers 0.
int32_t BeginMonsterAI(CMonster* monster, int32_t enterBattle);
// Attack effects owned by the monster; each answers SpawnAttackEffect's handle.
uint64_t SpawnMonsterAttackAt(CMonster* monster, float x, float y, float z, float facingDegrees);
uint64_t SpawnMonsterAttackOnNode(CMonster* monster, int32_t effectId, const char* nodeName, uint32_t flags1,
                                  uint32_t flags2, float size);
uint64_t SpawnMonsterAttackMoving(CMonster* monster, int32_t effectId, float x, float y, float z, uint32_t flags1,
                                  float size);

// ---- Act commands, combos and death attacks ----
// Runs one act command. direct = 0: P1-P3 come from the record's expressions, P4 = P5 = 0.
void ChooseMonsterAttack(CMonster* monster, const MonsterActEntry* record, int32_t direct, float p1, float p2,
                         float p3, float p4, float p5);
void RunActCommand(CMonster* monster, int32_t actKind, float duration, float p1, float p2, float p3, float p4,
                   float p5);
void SetupMonsterMove(CMonster* monster, int32_t mode, float p1, float p2, float p3, float p4, float p5);
// The new step count, or -1 when the queue is full. P3 and P4 are not kept.
int32_t AddComboStep(CMonster* monster, int32_t actKind, float duration, float p1, float p2, float p3, float p4,
                     float p5, int32_t idleModeOverride, int32_t facingModeOverride);
// 0 when a death attack fired or a combo step started this tick, else 1.
int32_t BossActionStep(CMonster* monster);
// 1 when a death attack fired.
int32_t UpdateDeathAttacks(CMonster* monster);
// One inline expression of an act record with the monster as context; reads at most its 16
// codes, a program running past them is 0 (logged).
float EvalActExpression(CMonster* monster, const uint8_t* expr);

// Installs what the monster core puts into the running game (the behaviour hooks).
void InstallMonsterCore();
