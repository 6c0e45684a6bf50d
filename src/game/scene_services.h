// Small services the running scene offers to the tick, the motion commands, the hit resolution
// and the menus: ground kinds and footsteps, battle voices, the monster flinch, the nine music
// mood factors, the scene light smoothing, the time text of timers, the event skip, resident
// script files and the pending object event. The scene keeps their state in one record
// (SceneServiceState); later areas are reached through SceneServiceHooks.
#pragma once
#include <cstdint>

#include "game/scene_banner.h"

class SceneObject;
struct GameContext;
struct GameScene;

constexpr int32_t kMoodFactors = 9;
constexpr int32_t kInterceptStageRecords = 32;
constexpr int32_t kFootstepRows = 30;

struct InterceptStageRecord {
  int32_t stage;     // 0 free
  uint8_t bits;      // 0x10 on a new record; low four bits the rank code
  uint8_t killRate;  // best, in percent
  int32_t bestScore;  // signed: the rematch panel shows a negative one with its sign
  int32_t bestTime;   // seconds
  int32_t damagePercent;  // of the party's maximum life, from the run that wrote the record
};

struct SceneServiceState {
  SceneBanner banner;
  RecentItems recent;
  ScrollStrip strip;
  float moods[kMoodFactors];       // SPD1, SPD2, SPD3, HP, TENSION, ATTACK, ENEMYNUM, NPCNUM, DAMAGE
  int32_t hitCounter;
  float damageAccum;
  float lastLeaderPos[4];
  uint8_t leaderPosKnown;
  uint8_t lightBytes[3];
  float lightSmooth[4];
  uint8_t footVariant;
  uint8_t footMute;
  int32_t defaultGroundKind;
  uint8_t meetCount[256];          // per monster type, stops at 100
  uint16_t seenWords[256];
  float eventSkipHold;
  // The pending object event: object, mode (0 none, 1 armed, 2 fired), the leader's state id.
  SceneObject* pendingObject;
  int32_t pendingMode;
  int32_t pendingStateId;
  InterceptStageRecord stageRecords[kInterceptStageRecords];
  int32_t battleWords[4];
  int32_t rememberedStage;
};

// What the services reach in later areas; every entry may be null (the empty answer beside it).
struct SceneServiceHooks {
  void (*trace)(const char* name) = nullptr;
  // A vertical segment test against attribute 0x1000000: the hit polygon's ground kind, -1 none.
  int32_t (*groundKindAt)(GameScene* scene, const float* position) = nullptr;
  void (*partyVoice)(GameScene* scene, int32_t situation) = nullptr;
  bool (*damageNumbersShown)() = nullptr;                         // true
  void (*addDamageNumber)(int32_t kind, const float* position) = nullptr;
  // Mood factors: the party places' characters (HP, bonus HP, maximum HP), live counts.
  void (*countChrs)(GameScene* scene, int32_t* enemies, int32_t* npcs) = nullptr;
  // The event skip: the yes/no dialog (true: yes) and the event's teardown.
  bool (*askSkip)(GameScene* scene, bool alternate) = nullptr;
  void (*tearDownEvent)(GameScene* scene) = nullptr;
  // The leader's state id and state word (the pending object event).
  int32_t (*leaderStateId)(GameScene* scene) = nullptr;          // -1
  int32_t* (*leaderStateWord)(GameScene* scene) = nullptr;
  bool (*globalPause)() = nullptr;
};

SceneServiceHooks& GetSceneServiceHooks();
SceneServiceState& SceneServices(GameScene* scene);
const SceneServiceState& SceneServices(const GameScene* scene);
// The record's start values (SceneConstruct).
void SceneServicesInit(GameScene* scene);

// "/"-prefixed with the slash flag; minutes "%d" (plain), "%3d" (padded) or "%03d".
void FormatPlayTime(int32_t ignored, char* out, int32_t ms, bool padded, bool slash, bool plain);

int32_t GetGroundKind(GameScene* scene, SceneObject* c);
void PlayFootstep(GameScene* scene, SceneObject* c, bool effect);
bool PlayBattleVoice(SceneObject* c, int32_t a, int32_t b, int32_t d, int32_t p1, int32_t p2);
bool TryMonsterFlinch(GameScene* scene, SceneObject* attacker, SceneObject* monster, const float* position,
                      float strength, bool noCredit);
// dt: the frame time; the leader's movement per unit time drives the speed factors.
void UpdateMoodFactors(GameScene* scene, float dt);
void CountHit(GameScene* scene);
void AddHitDamage(GameScene* scene, float amount);
void SmoothSceneLight(GameScene* scene);

void EventSkipPrompt(GameScene* scene);
void EventSkipRun(GameScene* scene);
// Keeps a script file loaded with the current map in one of the scene's slots, unless it is
// loaded already; a full table drops it with a log.
void PreloadAreaScript(GameScene* scene, const char* name);
// Lets go of the scripts kept with the map: when the map changes and when the scene ends.
void ReleaseAreaScripts(GameScene* scene);
// Runs "file:label" for the owner to its end on a run set of its own: 1 when nothing was left
// running, 0 when it had to be stopped or the text is empty; also stored in out.
uint8_t CallScriptSync(GameContext* context, const char* text, SceneObject* owner, int32_t* out);
void PendingObjectEventStep(GameScene* scene);
void SetPendingObjectEvent(GameScene* scene, SceneObject* object);

// A boss battle by the mask: 1 a registered boss, 2 game flag 512, 4 a wave-defence battle that
// counts as one, 8 the global pause.
bool IsBossBattleActive(GameScene* scene, int32_t mask);

struct SceneTickHooks;
// Fills the scene tick's empty entries with the game's own steps: money record, banner, recent
// items, light smoothing, game over, field tick, party marks, map jump, mood factors, HUD fade,
// pending object event and the event-skip run. Entries a later area or a test set stay.
void InstallSceneOwnSteps(SceneTickHooks* hooks);
