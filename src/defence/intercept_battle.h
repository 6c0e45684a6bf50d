// The wave-defence battle record: the stage played, its stage table and wave script, the state,
// the defended objects and the counters that the battle, the HUD and the tally share; and the
// small queries through which the rest of the game asks about the battle.
#pragma once
#include <cstdint>

#include "defence/intercept_hud_state.h"
#include "defence/intercept_stage.h"
#include "game/side_modes.h"
#include "libmisc/syslock.h"

class SceneObject;
struct GameContext;
struct GameScene;
class ScrOperatorBase;

// ---- Wave script ----------------------------------------------------------------------------
// The wave script in memory: one block holds the records and the texts; every text field is a
// byte offset into `strings` (0: the empty text).
struct WaveGroupRow {
  int32_t time;       // spawn time in frames
  int32_t define;     // index into the enemy defines
  int32_t portal;     // 1-based, 0 or less: any
  float spawnTime;    // battleClock + 45 when the row spawned
};

struct WaveRecord {
  int32_t enemyCap;
  int32_t length;  // frames
  int32_t cell5;   // the count column
  int32_t cell6;   // the keep column
  int32_t kind;
  int32_t endCall;  // text offset
  WaveGroupRow* groups;
  int32_t groupCount;
};

struct EnemyDefine {
  int32_t name;     // text offsets
  int32_t variant;
  int32_t third;
  int32_t level;
  int32_t score;    // cell 4: the score value (above 0: the enemy counts)
  int32_t duration;
  float scale;
};

struct PowerfulEnemyRow {
  int32_t wave;  // the wave it comes with; 0 or more: it waits dormant until then
  float x, y, z;
  int32_t define;
};

struct GeneratorRow {
  int32_t life;
  int32_t weight;
  int32_t name;     // text offsets
  int32_t variant;
  int32_t third;
  int32_t value;
  int32_t score;
};

struct CrystalRow {
  int32_t wave;
  float x, y, z;
  float yaw;        // radians
  int32_t kindName; // text offset
};

struct WaveObjectSlot {
  float x, y, z, yaw, scale;  // x below -20000: not placed
};

struct PortalSlot {
  float x, y, z, radius;
  int32_t level;
  int32_t group;
};

struct GeneratorSlot {
  float x, y, z, yaw;
  float distance;
  int32_t enemyName;  // text offset
  int32_t interval;
  int32_t limit;
};

// The [BASE] BOSS row: its wave, three texts, a value and its score (all -1 but the score, 0,
// when the script has none).
struct WaveBossRecord {
  int32_t wave;
  int32_t texts[3];
  int32_t value;
  int32_t score;
};

constexpr int32_t kWaveGeneratorSections = 9;
constexpr int32_t kWavePartySlots = 6;
constexpr int32_t kWavePortals = 20;

struct CInterceptWave {
  char* strings;
  WaveRecord* waves;
  EnemyDefine* defines;
  PowerfulEnemyRow* powerful;
  GeneratorRow* generatorLists[kWaveGeneratorSections];  // sections 1-9 (9: the boss)
  CrystalRow* crystals;
  int32_t mapPathText;
  int32_t startCallText;
  float partySlots[kWavePartySlots][4];  // x, y, z, yaw in degrees
  uint8_t relativeFlags[kWavePartySlots];
  float baseValue;    // 1.0 by default
  int32_t waveTotal;  // the stage entry's column 8
  WaveBossRecord boss;
  WaveObjectSlot objectSlots[59];
  PortalSlot portals[kWavePortals];
  GeneratorSlot generatorSlots[8];
  int32_t waveCount;
  int32_t defineCount;
  int32_t powerfulCount;
  int32_t crystalCount;
  int32_t generatorCounts[kWaveGeneratorSections];

  // Reads a wave script table with the symbols of "script/inccc3.scp"; false, with a log and an
  // empty script, when the table cannot be opened. The previous block is freed first.
  static bool Init(CInterceptWave* wave, GameContext* game, GameScene* scene, const char* path, int32_t waveTotal);
  static bool Init(CInterceptWave* wave, ScrOperatorBase* scripts, const char* path, int32_t waveTotal);
  // Frees the block and empties every list; the placement goes back to its defaults.
  static void Free(CInterceptWave* wave);
  static void ResetPlacement(CInterceptWave* wave);
};

int32_t GetWaveKind(const CInterceptWave* wave, int32_t n);
// Frames of wave n: its length, else the time of its last group row plus that row's enemy
// duration (300 on kind 4, 900 without a duration); 0 outside the wave list.
int32_t GetWaveDuration(const CInterceptWave* wave, int32_t n);
// The record of wave n, its group row, a define by index; null outside their tables.
const WaveRecord* WaveAt(const CInterceptWave* wave, int32_t n);
const WaveGroupRow* WaveGroupAt(const CInterceptWave* wave, int32_t n, int32_t row);
const EnemyDefine* WaveDefineAt(const CInterceptWave* wave, int32_t index);
// The text at an offset of the script's string area ("" for 0 or without a script).
const char* WaveText(const CInterceptWave* wave, int32_t offset);

// ---- Score events -----------------------------------------------------------------------------
struct ScoreEvent {
  int32_t points;
  int32_t kind;
  int32_t detail;
};

// A chunk and its records share one allocation; the records follow the header.
struct ScoreEventChunk {
  ScoreEvent* records;
  int32_t used;
  int32_t capacity;
  ScoreEventChunk* prev;
  ScoreEventChunk* next;
};

struct InterceptEventList {
  ScoreEventChunk* first;
  ScoreEventChunk* last;  // the chunk that takes new records
  float shown;            // the score the HUD shows
  int32_t total;
  int32_t battleScore;    // taken once by the tally
  int32_t count;
  int32_t chunkCapacity;  // 64
};

// ---- Base alerts and support calls -----------------------------------------------------------
// BaseAlert (game/side_modes.h): the minimap reads the list as the battle keeps it.
static_assert(sizeof(BaseAlert) == 24);
constexpr int32_t kBaseAlerts = 16;

struct SupportCall {
  int32_t supporter;  // -1 free; the list ends at the first free slot
  int32_t kind;
  int32_t a;          // duration in frames for the timed kinds
  int32_t b;          // strength in percent
  int32_t level;
  float remaining;
  float duration;
  float rowOffset;  // the HUD row's slide
  float fade;       // 0..1
  float pop;
};
static_assert(sizeof(SupportCall) == 40);
constexpr int32_t kSupportCalls = 20;
constexpr int32_t kSupporters = 20;

// ---- Portal omens -----------------------------------------------------------------------------
struct SpawnEffectSlot {
  int32_t portal;      // 1-20, set at the wave start
  float shownValue;    // the minimap reads it with the position
  int32_t loopEnd;     // wave-clock time at which the loop stops; 0 none
  float afterTimer;    // frames counted down after the loop stopped
  float burstTime;     // frames of bursts still to play
  float burstClock;    // frames since the last burst
  uint64_t loopEffect;  // 0 none
  float position[4];
};
static_assert(sizeof(SpawnEffectSlot) == 48);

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
constexpr int32_t kInterceptDecoyFirst = 10;
constexpr int32_t kInterceptDecoyEnd = 50;
constexpr int32_t kInterceptGeneratorFirst = 59;
constexpr int32_t kInterceptGenerators = 8;
constexpr int32_t kInterceptGuardedFirst = 67;
constexpr int32_t kInterceptGuarded = 3;
constexpr int32_t kInterceptBossSlot = 70;
constexpr int32_t kInterceptObjectSlots = 72;
constexpr int32_t kInterceptWaveSlots = 20;
constexpr int32_t kInterceptPopups = 10;
constexpr int32_t kInterceptKillRing = 16;
constexpr int32_t kInterceptTimeBonusWaves = 10;
// Game flags 150-208: the navigator's line conditions, saved at set-up.
constexpr int32_t kVoiceFlagFirst = 150;
constexpr int32_t kVoiceFlagCount = 59;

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

// The wave and stage bonus conditions and the bytes that say a bonus was awarded.
struct InterceptBonusMarks {
  // Wave conditions (set by the party's actions) and their awards; cleared at each wave start.
  uint8_t flashMoveDone, flashGuardDone, extraSkillDone;
  uint8_t flashMoveAwarded, flashGuardAwarded, extraSkillAwarded, allKillAwarded, noDamageAwarded;
  // Stage awards and the penalty: once per battle.
  uint8_t timeSpeedAwarded, saveBaseAwarded, saveTrapAwarded, killRateAwarded, damageRateAwarded;
  uint8_t leftWaveAwarded, generatorAwarded, perfectAwarded, dominationAwarded, powerfulAwarded;
  uint8_t time30Awarded, time60Awarded, time120Awarded, time180Awarded, bossEscapeAwarded;
};

// ---- End-of-battle tally ------------------------------------------------------------------------
struct InterceptRewardBlock {
  int32_t items[4];  // -1 none
  int32_t counts[4];
};

struct SupporterAward {
  uint32_t points;
  uint32_t supporter;
  uint8_t awarded;
};

// The tally's phases, its timers, the rank and the rewards, and the supporter lists the result
// board reads.
struct InterceptTally {
  int32_t tallyPhase;
  int32_t tallyStep;  // within phase 3
  float tallyTimer;
  float rewardDim;
  int32_t tallyRank;  // reward tier 0-3, -1 none
  int32_t stageRewardFlag;
  InterceptRewardBlock rankRewards, pickRewards, stageRewards;
  uint8_t rewardsComputed, stageRewardsComputed;
  SupporterAward supporterAwards[kSupporters];
  int32_t awardCount;
  SupporterAward supporterBoard[kSupporters];
  int32_t boardCount;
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
  InterceptEventList events;
  InterceptReturnPoint returnPoint;
  int32_t runInt;    // -1 at creation
  float runFloat;
  SceneObject* objects[kInterceptObjectSlots];
  float savedLife[kInterceptDefended];
  SceneObject* secondObjects[kInterceptDefended];
  float savedLife8[kInterceptGenerators];
  // The run block (reset by InterceptObjectsClear).
  float waveClock;
  float waveClockSpeed;
  float waveElapsed;   // frames the current wave has run
  float battleClock;   // frames of running waves over the whole battle
  float waveStartClock;
  int32_t waveCursor;
  float runExtension;  // added to wave 0's length on kind-7 stages
  uint8_t earlyEnd;
  uint8_t leaderSeen;
  int32_t waveNumber;  // -1 before the first wave
  // A surprise attack runs, or has run: the music follows them.
  uint8_t surpriseAttack, afterSurprise;
  float waveTimer;
  float strongNoticeTimer;
  float enemyHpTotal, enemyHpLeft, enemyHpShown;
  float notifyFlash, enemyGaugeFlash;
  // The momentum and tide gauges (0..1000), the strength values of the stage load and the base
  // alerts of the minimap.
  float momentum, momentumShown;
  float tide, tideShown, tidePending, tideTimer;
  // The periodic effects' clock of kind-7 and kind-8 stages, and the ripples owed on the
  // momentum gauge's rising and falling side.
  float momentumTick;
  float gaugeRipples[2];
  float partyStrength, expectedStrength;
  BaseAlert baseAlerts[kBaseAlerts];
  float baseAlertCooldown;
  // The navigator: its cool-downs, the time its queued lines still play, and the saved line
  // flags 150-208.
  float momentumNoticeCooldown, tideNoticeCooldown, spareNoticeCooldown, stunNoticeCooldown;
  float navigatorBusy;
  int32_t voiceFlagCopy[kVoiceFlagCount];
  // Kills, misses, the leader's damage and the bonus marks.
  float killTimes[kInterceptKillRing];
  int32_t killTimeIndex;
  int32_t waveKills, battleKills;
  int32_t waveMissed, battleMissed;
  float damageTaken[2];  // the battle's and the current wave's
  uint8_t leaderHitWave, leaderHitBattle;
  InterceptBonusMarks bonus;
  float waveTimeBonus[kInterceptTimeBonusWaves];
  // Supporters: the deck, the rotation, their points and the active calls.
  int32_t supportDeck[63];
  int32_t supportDeckCount;
  int32_t supportDeckPos;
  float supportTimerA;
  float supportTimerB;
  int32_t variant, supportVariant, buildCount;
  int32_t supportPoints[kSupporters];
  SupportCall supportCalls[kSupportCalls];
  int32_t supportBanner;  // -1 none
  float supportBannerTime;
  // The rotation's announcements: the deck position of the next supporter to be announced and
  // the frames before it may move on; the running cut-in effect (0 none).
  int32_t supportAnnouncePos;
  float supportAnnounceTimer;
  uint64_t supportEffect;
  // The boss of boss stages: seen in a running wave, a warp-out waiting for its moment, its
  // life at the previous tick and the frames before it may return. The boss's sight byte and
  // its own warp countdown, as the monster's logic reports them, sit here beside them.
  uint8_t bossEngaged, bossWarpPending, bossSight;
  float bossLifeMark, bossWarpTimer, bossWarpValue;
  int32_t texBoard;
  int32_t texBoard2;
  int32_t texBoard3;
  int32_t texPicture;
  float texBoardScaleU;
  float texBoardScaleV;
  int32_t prepareValue;
  float prepareFade;
  // HUD fades 0..1: the wave information and the result panel of an interval.
  float waveInfoFade;
  float resultPanelOpen;
  int32_t stageId;
  PointPopup popups[kInterceptPopups];
  InterceptTally tally;
  uint64_t effectFile;
  // The wave slots' states and the base-hit marker; their writers come with the battle steps.
  int32_t waveSlotStates[kInterceptWaveSlots];
  uint8_t baseHitMarker;
  // Set when a resumed battle finds its waves exhausted: the battle ends from there.
  uint8_t resumeFinish;
  // ---- Set-up, spawning and portal omens ----
  SpawnEffectSlot spawnEffects[kWavePortals];
  uint8_t portalMarkerPending, portalMarkerActive;
  // The HUD hint that a spawn marker starts.
  int32_t hintKind;
  float hintTimePrev, hintTime;
  uint8_t hintShown;
  // The enemies' range value (0 on boss stages, else 150) and the set-up's run factor.
  float enemyRange;
  float runFactor;
  // What every hit on a crystal takes (the wave-defence steps set it).
  float crystalDamage = 0.0f;
  // What the HUD, the result panels and the board read and mark.
  InterceptHudState hud{};
  // The characters' reports arrive from the parallel character jobs: every report and every
  // read of what they write holds this lock (recursive; zero-filled is a valid lock).
  SysLock lock{};
};

// Holds the battle's lock for one block.
class InterceptLock {
 public:
  explicit InterceptLock(InterceptBattle* battle) : guard_(&battle->lock) {}

 private:
  SysLockGuard guard_;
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
// The per-wave values: the wave clocks, the kill ring, the wave's counters, damage, marks and
// bonus conditions; and the first hold counters of the guarded objects.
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
