// The two side modes above the gameplay areas, fishing and wave defence, as the game and those
// areas reach them: one interface per mode, which the game owns, the mode implements and the
// boot installs once. Until a mode is installed its interface answers as if the mode never ran.
#pragma once
#include <cstdint>

class SceneObject;
struct GameContext;
struct GameScene;

// ---- Fishing ----------------------------------------------------------------------------------
class FishingSideMode {
 public:
  virtual ~FishingSideMode() = default;
  // The mode's part of the game context: started and released with it.
  virtual void ContextInit(GameContext* /*context*/) {}
  virtual void ContextRelease(GameContext* /*context*/) {}
  // Its progress block of the save image (kFishing, 8,192 bytes).
  virtual void ReadSaveBlock(GameContext* /*context*/, const uint8_t* /*block*/) {}
  virtual void WriteSaveBlock(const GameContext* /*context*/, uint8_t* /*block*/) const {}
  // A monster caught by fishing (the object event MONSFISH) is counted.
  virtual void CountMonsterCatch(GameContext* /*context*/) {}
  // Whether fishing mode runs for the context.
  virtual bool Runs(const GameContext* /*context*/) const { return false; }
  // The pose code the characters' work word kChrWorkFishingPose reads (0: none).
  virtual int32_t PoseCode(const GameContext* /*context*/) const { return 0; }
  // A spot sign goes away: every spot that names it forgets it.
  virtual void SignGone(const GameContext* /*context*/, const SceneObject* /*sign*/) {}
};

// ---- Wave defence -----------------------------------------------------------------------------
// What a hit on or by a character tells the battle (DefenceSideMode::HitEvent).
enum InterceptHitEvent : int32_t {
  kInterceptBaseHit = 1,
  kInterceptObjectHitPower = 2,
  kInterceptEnemyKilled = 3,
  kInterceptLeaderDamaged = 4,
  kInterceptPerfectGuard = 5,
  kInterceptFlinch = 6,
};

// The scene's wave-defence battle at a glance; without a battle every field keeps its default.
struct DefenceView {
  bool exists = false;         // the scene holds a battle record
  int32_t state = -1;          // the record's state
  bool active = false;         // started, resumed, fighting, or ending with its wave kept
  bool activeInWave = false;   // active, and past the start of its first wave
  bool fighting = false;       // active in a wave on a fighting stage (not kinds 4 and 9), events off
  int32_t stageKind = 0;       // the kind of the battle's stage (0 without an entry)
  int32_t waveNumber = -1;     // the current wave (-1 before the first)
  int32_t waveState = -1;      // the current wave's state (-1 without one)
  int32_t waveKind = 0;        // the current wave's kind (3 on boss stages)
  uint64_t effectFile = 0;     // the battle's effect file
  float crystalDamage = 0.0f;  // what every hit on a crystal takes
};

// The wave-defence battle's named music states.
constexpr int32_t kBattleMusicFighting = 1;     // an active battle outside its final phase
constexpr int32_t kBattleMusicSurprise = 2;     // a surprise attack runs
constexpr int32_t kBattleMusicAfterSurprise = 4;

class DefenceSideMode {
 public:
  virtual ~DefenceSideMode() = default;

  // ---- What the gameplay areas ask ----
  virtual DefenceView View(const GameScene* /*scene*/) const { return DefenceView{}; }
  // Active (with a wave begun for phase 1), the wave not done unless afterEnd.
  virtual bool InPhase(const GameScene* /*scene*/, int32_t /*phase*/, bool /*afterEnd*/) const { return false; }
  // Any wave slot is running.
  virtual bool HasActiveWave(const GameScene* /*scene*/) const { return false; }
  // Lost by its stage's rule; the loss of a crystal stage marks every character.
  virtual bool Lost(GameScene* /*scene*/) { return false; }
  // The current wave's own object: its named leader, the registered boss or the stage boss.
  virtual SceneObject* WaveObject(const GameScene* /*scene*/) const { return nullptr; }
  // The boss-battle mask under which monster drops are held back.
  virtual int32_t DropMask(GameScene* /*scene*/) const { return 3; }
  // The battle's critical chance for party hits and its damage factors: dealt and taken by the
  // party, a monster's attack and defence. False: none applies.
  virtual bool CriticalChance(GameScene* /*scene*/, float* /*chance*/) const { return false; }
  virtual bool DealtFactor(float* /*factor*/) const { return false; }
  virtual bool TakenFactor(float* /*factor*/) const { return false; }
  virtual bool MonsterFactors(float* /*attack*/, float* /*divisor*/) const { return false; }

  // ---- What characters and objects report ----
  virtual void HitEvent(GameScene* /*scene*/, int32_t /*what*/, SceneObject* /*object*/, float /*amount*/) {}
  // A character's HP changed by amount from the shown values; leader is the controlled one.
  virtual void HpChanged(GameScene* /*scene*/, SceneObject* /*character*/, float /*amount*/, float /*shownHp*/,
                         float /*shownMax*/, const SceneObject* /*leader*/) {}
  // A character was stunned (swoon).
  virtual void Stunned(GameScene* /*scene*/, SceneObject* /*character*/) {}
  // A gong stunned this many monsters.
  virtual void GongStuns(GameScene* /*scene*/, int32_t /*count*/) {}
  virtual void CrystalDown(GameScene* /*scene*/) {}
  // A navigator notice.
  virtual void Notify(GameScene* /*scene*/, int32_t /*code*/) {}
  // The character goes away: the battle forgets it.
  virtual void ForgetCharacter(const GameScene* /*scene*/, const SceneObject* /*character*/) {}

  // ---- What the game's rules ask ----
  // Counts as a boss battle (IsBossBattleActive, mask 4).
  virtual bool LikeBossBattle(const GameScene* /*scene*/) const { return false; }
  // System values 41 (preparing) and 42 (preparing, or active in phase 1).
  virtual bool SystemValue(const GameScene* /*scene*/, int32_t /*code*/) const { return false; }
  // Game over: a help situation (phase 1, wave not done, with a defence text).
  virtual bool GameOverWantsHelp(const GameScene* /*scene*/) const { return false; }
  // Game over start: a lost battle breaks the fence, restarts or marks its wave.
  virtual void GameOverLost(GameContext* /*context*/) {}
  // Game over start: the battle goes on without the game-over event (no defence text).
  virtual bool GameOverGoesOn(const GameScene* /*scene*/) const { return false; }
  // Game over retry: a fighting battle without a retry ends defeated; false when none did.
  virtual bool GameOverRetry(GameContext* /*context*/) { return false; }
  // The music's named states of the battle: kBattleMusic* bits.
  virtual int32_t MusicStates(const GameScene* /*scene*/) const { return 0; }
};

// The installed modes (GameArea's fishingMode and defenceMode), or the default answers while
// none is installed.
FishingSideMode& SideFishing();
DefenceSideMode& SideDefence();
