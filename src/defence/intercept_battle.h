// The wave-defence battle record: the stage played, its stage table and wave script, the state,
// the defended objects and the counters that the battle, the HUD and the tally share; and the
// small queries through which the rest of the game asks about the battle.
#pragma once
#include <atomic>
#include <cstdint>

#include "defence/intercept_stage.h"
#include "game/side_modes.h"

class SceneObject;
struct GameContext;
struct GameScene;

// ---- Wave script ----------------------------------------------------------------------------
// What the battle's queries read of the wave script; the reader fills the rest of it.
struct WaveRecord {
  int32_t enemyCap;
  int32_t length;  // frames
  int32_t cell5;
  int32_t cell6;
  int32_t kind;
  int32_t endCall;  // text offset
  void* groups;
  int32_t groupCount;
};

struct CInterceptWave {
  char* strings;
  WaveRecord* waves;
  int32_t waveCount;
  int32_t waveTotal;  // the stage entry's column 8
};

int32_t GetWaveKind(const CInterceptWave* wave, int32_t n);
int32_t GetWaveDuration(const CInterceptWave* wave, int32_t n);

// ---- Record -----------------------------------------------------------------------------------
enum InterceptState : int32_t {
  kInterceptConstructed = 0,
  kInterceptPrepared = 1,
  kInterceptStarted = 2,
  kInterceptResumed = 3,
  kInterceptFighting = 4,
  kInterceptDropped = 5,
  kInterceptOver = 6,
  kInterceptResult = 7,
  kInterceptLeft = 8,
  kInterceptSuspended = 9,
  kInterceptDefeated = 10,
  kInterceptFinished = 11,
};

// Object slots: bases 0-9, decoys 10-49, pentacles 50-53, muskets 54-57, gong 58, generators
// 59-66, the three guarded objects 67-69, the boss 70, a spare 71.
constexpr int32_t kInterceptDefended = 59;
constexpr int32_t kInterceptBases = 10;
constexpr int32_t kInterceptGeneratorFirst = 59;
constexpr int32_t kInterceptGenerators = 8;
constexpr int32_t kInterceptGuardedFirst = 67;
constexpr int32_t kInterceptGuarded = 3;
constexpr int32_t kInterceptBossSlot = 70;
constexpr int32_t kInterceptObjectSlots = 72;
constexpr int32_t kInterceptWaveSlots = 20;

struct InterceptReturnPoint {
  char mapPath[260];
  float position[4];
  float yaw;
  int32_t valid;
  int32_t fromScript;
};

struct PointPopup {
  int32_t timer;
  float slide;
  float offset;
  int32_t labelKind;
  int32_t points;
  uint8_t shown;
};

struct InterceptBattle {
  GameContext* game;
  GameScene* scene;
  int32_t state;
  uint8_t firstClearRun;
  uint8_t eventsEnabled;
  uint8_t fenceBroken;
  CInterceptStage stageTable;
  CInterceptWave waveScript;
  void* scoreFirst;
  void* scoreLast;
  int32_t scoreCount;
  InterceptReturnPoint returnPoint;
  int32_t runInt;    // -1 at creation
  float runFloat;
  SceneObject* objects[kInterceptObjectSlots];
  float savedLife[kInterceptDefended];
  SceneObject* secondObjects[kInterceptDefended];
  float savedLife8[kInterceptGenerators];
  // The run block (reset by InterceptObjectsClear).
  float waveClock;
  float runExtension;  // added to wave 0's length on kind-7 stages
  uint8_t earlyEnd;
  int32_t waveNumber;  // -1 before the first wave
  // A surprise attack runs, or has run: the music follows them.
  uint8_t surpriseAttack, afterSurprise;
  float waveTimer;
  int32_t supportDeck[63];
  int32_t supportDeckCount;
  int32_t supportDeckPos;
  float supportTimerA;
  float supportTimerB;
  int32_t texBoard;
  int32_t texBoard2;
  int32_t texBoard3;
  int32_t texPicture;
  float texBoardScaleU;
  float texBoardScaleV;
  int32_t prepareValue;
  float prepareFade;
  int32_t stageId;
  PointPopup popups[10];
  uint64_t effectFile;
  // The wave slots' states and the base-hit marker; their writers come with the battle steps.
  int32_t waveSlotStates[kInterceptWaveSlots];
  uint8_t baseHitMarker;
  // Set when a resumed battle finds its waves exhausted: the battle ends from there.
  uint8_t resumeFinish;
  // The counters the HP changes and the stun build-up write from the character jobs: atomics
  // kept within their limits by compare-and-swap.
  std::atomic<int32_t> score;
  std::atomic<float> moraleGauge;   // 0..1000
  std::atomic<int32_t> stunGauge;   // 0..1000
  std::atomic<float> baseEnergy;
  float baseEnergyMax;
  // What every hit on a crystal takes, and the battle time its fallen crystals added (the
  // wave-defence steps set the one and show the other).
  float crystalDamage = 0.0f;
  float crystalTimeBonus = 0.0f;
  // The current wave's objective counter (the gong's stuns count toward it).
  std::atomic<int32_t> objectiveCount{0};
};

// ---- What the battle reads of characters ------------------------------------------------------
struct InterceptCharView {
  float life;
  float reserveLife;
  int32_t kindValue;   // 1 party member, 2 object, 4 monster, 8 crystal
  uint32_t flags;      // 0x100000 on guarded objects that count for the loss
  float holdValue;     // a guarded object's hold value
  float hold[2];       // first pair of hold counters
  float hold2[2];      // second pair
  uint8_t stateQuery;  // the character's state word is not 2
};

// The scene's battle, null when none is set up.
InterceptBattle* SceneInterceptBattle(const GameScene* scene);

// ---- Lifetime ---------------------------------------------------------------------------------
void SetInterceptState(InterceptBattle* battle, int32_t state);
void InterceptObjectsClear(InterceptBattle* battle);
void InterceptResetRunState(InterceptBattle* battle);
void InterceptPopupSlotsClear(InterceptBattle* battle);
// Clears every object slot that holds the character (the character is going away).
void InterceptForgetObject(InterceptBattle* battle, const SceneObject* character);
// The character teardown's call: forgets the character in the scene's battle, if one exists.
void InterceptForgetCharacter(const GameScene* scene, const SceneObject* character);

// ---- Queries ----------------------------------------------------------------------------------
// The stage entry of the battle's stage, or null.
const StageEntry* InterceptStageEntry(const InterceptBattle* battle);
int32_t InterceptStageKind(const InterceptBattle* battle);
bool IsInterceptActive(const InterceptBattle* battle, bool requireWave);
bool IsInterceptFighting(const InterceptBattle* battle);
// The battle at a glance (the default view without one).
DefenceView InterceptViewOf(const InterceptBattle* battle);
bool IsInterceptLost(InterceptBattle* battle);
bool IsBossStage(const InterceptBattle* battle);
bool IsStageBossDown(const InterceptBattle* battle);
bool IsStageKind(const InterceptBattle* battle, int32_t kind);
bool IsWaveGoalMet(const InterceptBattle* battle);
int32_t GetCurrentWaveKind(const InterceptBattle* battle);
SceneObject* FindCurrentWaveObj(const InterceptBattle* battle);
// The current wave's kind as the other areas ask for it (3 on boss stages).
int32_t GetInterceptWaveKind(const InterceptBattle* battle);
// Any of the 20 wave slots in state 2.
bool InterceptHasActiveWave(const InterceptBattle* battle);
// A defended base was hit.
void InterceptMarkBaseHit(InterceptBattle* battle);
int32_t GetWaveTotal(const InterceptBattle* battle);
bool IsLastWave(const InterceptBattle* battle);
bool IsWavesExhausted(const InterceptBattle* battle, int32_t n);
int32_t GetDominationRate(const InterceptBattle* battle);
int32_t GetDominationRate2(const InterceptBattle* battle);
// Effective life: life plus reserve life, capped at 9999 for kind value 1.
float InterceptEffectiveLife(const InterceptCharView& view);
int CompareIntDescending(const void* a, const void* b);
