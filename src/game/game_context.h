// The game context as the engine side needs it before the game subsystem is complete: the
// record the main loop reads (scene-state bits, frame-rate mode, achievement queue, tick and
// game time, input blocking, vibration, music requests, volumes, pad bindings, the screen
// fade), its start-up and tear-down, and the placeholder scene that draws the banner.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/area_records.h"
#include "game/chatter_faces.h"
#include "game/backlog.h"
#include "game/name_plate.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/item_table.h"
#include "game/model_draw_hooks.h"
#include "game/pad_vibration.h"
#include "game/screen_fade.h"
#include "game/select_menu.h"
#include "game/talk_window.h"
#include "game/time_attack.h"
#include "game/tips.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/loading_screen.h"
#include "game/object_refs.h"
#include "libmisc/jobs.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "platform/action_bindings.h"
#include "table/content_packs.h"
#include "table/item_tables.h"
#include "table/model_tables.h"
#include "table/voice_names.h"
#include "table/object_set.h"
#include "table/scene_voice.h"
#include "table/skill_equip.h"
#include "table/system_data.h"
#include "game/party_members.h"
#include "table/minimap_table.h"
#include "table/status_table.h"

struct RenderContext;
struct FontRenderer;
class CTexMgr;
struct GameContext;
struct CPyrelManager;
struct UserRenderTarget;
struct PointerControl;

// One of the four scene procedure slots A, B, C, D: an operation called on the game context
// moved by the adjustment; empty when the operation is null.
struct ScenePhaseSlot {
  int32_t (*proc)(GameContext* self, int32_t a, int32_t b);
  intptr_t adjust;
};
constexpr int32_t kSceneSlotCount = 4;


constexpr int32_t kAchievementQueueSize = 64;
constexpr int32_t kGameOptionCount = 256;
constexpr int32_t kAchievementsKnown = 54;
constexpr uint32_t kSceneStateNoAchievements = 0x200401u;
constexpr uint32_t kSceneStateFastForward = 0x20000u;


struct FrameJobList {
  int32_t counter;
  int32_t runs;
};

struct BalanceTable;
class CalcText;
class ScrOperatorBase;

struct GameContext {
  GameScene* scene;
  // The character jobs read it on the scene's workers while the main thread's steps set and
  // clear bits of it.
  std::atomic<uint32_t> sceneState;
  int32_t frameRateMode;              // 2 at creation
  int32_t achievements[kAchievementQueueSize];  // -1 ends the queue
  uint8_t unlocked[kAchievementsKnown];
  uint8_t unlockBlocked;
  float gameTime;
  int32_t tickCount;
  double tickTime;
  uint8_t inputOff;
  int32_t inputBlockCountdown;
  VibrationRecord vibration;
  int32_t musicRequest;
  int32_t musicTimer;                 // 99999999: none
  int32_t currentMusic;
  int32_t previousMusic;
  int32_t volumes[3];                 // 0-9
  uint8_t extraSlots;
  ItemTable items;
  uint8_t loadingUp;
  uint8_t loadingFlag;
  int32_t loadingPicture;
  PadBindings padBindings;
  ScreenFade fade;
  FrameJobList jobs;
  BalanceTable* balance;
  GameMenuBase* menu;  // menu9's MenuData
  int32_t autosaveSlot;               // 250-254
  // What the engine hands over before GameContextCreate.
  RenderContext* kernel;
  FontRenderer* font;
  CTexMgr* textures;
  ScenePhaseSlot* sceneSlots;         // the root record's four
  PadState* padState;
  // The tables loaded at initialisation and kept for the run; the pack registry, scanned once
  // by the boot.
  EquipTable equip;
  SkillTable skills;
  DlcRegistry dlc;
  SystemDataState systemData;
  SceneVoiceTable sceneVoices;
  SeInfoTable seInfo;
  // The loading tips with the set of tips already shown, and the time-attack table.
  TipsTable tips;
  uint8_t seenTips[kTipIds / 8];
  TimeAttackTable timeAttack;
  // The object sets of the character kinds; made once the pools exist, freed at destroy.
  ObjectSetTable objectSets;
  // The dialogs the context owns: the select menu and the name plate.
  SelectMenu selectMenu;
  CVisualName visualName;
  // The particle-effect system, created by GameContextInit (null when none is installed).
  CPyrelManager* effects;
  // The tables that bring models and motion sets with them, loaded once the pools exist.
  PcTable pcTable;
  IconModelTable* iconModels;
  ShopTable shops;
  MixItemTable mixItems;
  MapNameTable mapNames;
  ItemPointTable itemPoints;
  Map3dConTable map3dObjects;
  InvTable inventory;
  LensFlareTable lensFlares;
  // The game flags, the world-mapping seal with the seal table it reads, the two job managers,
  // the custom shader programs that loaded, the resident effect files and the warm-up switch.
  int32_t gameFlags[kGameFlagCount];
  WorldSeal seal;
  const SealEntry* seals;
  int32_t sealCount;
  CLib2JobMgr jobsA;                  // 4 workers, affinity mask 240
  CLib2JobMgr jobsB;                  // 2 workers, affinity mask 255
  uint8_t jobsStarted;
  uint8_t customShaderReady[kCustomShaderCount];
  int32_t bootEffectCount;
  uint64_t* bootEffects;
  uint8_t warmUp;                     // the root record's warm-up switch; nothing turns it on yet
  uint8_t releaseNow;                 // the root record's release-now byte
  int32_t signedLevel;                // the system data's level option, -50..100
  // Item arrays of the "CMotScrMgr", "CArgBsMgr" and "CharAtari" pools.
  void** motScrItems;
  void** argBsItems;
  void** charAtariItems;
  // The party code's tables (growth rows) and its voice lock.
  PartyTables party;
  // The title and the opening-movie mode: the title state word (33 while a game runs), the
  // title record, the movie-mode state (0 movie, 1 over, 2 ready, 3 title built), the
  // first-start answers, the carry-over buffer, the save request's payload, the music state word
  // and the root's pointer control (the title's pointer regions).
  int32_t titleState;
  struct TitleState* title;
  int32_t movieModeState;
  uint8_t firstStartDone;
  int8_t optionA;
  int8_t optionB;
  uint8_t timeAttackUnlocked;         // the system save data's time-attack flag
  uint8_t secondRangeSave;            // the last save was made with game flag 657 set
  uint8_t timedAutosaveRequest;
  uint8_t* carryOver;                 // 1,536,000 bytes, or null
  uint8_t* savePending;               // the payload of the last save request, or null
  uint32_t musicState;
  int32_t lastSlot;
  int32_t lastManualSlot;
  PointerControl* pointer;
  int32_t platformMode;               // 2 with the command line's switch, else 1
  // The object channel: object events, the main script, the context's script threads.
  ObjectChannel objects;
  // The game options, option n at position n (set by the options menu): 1 the party order mode,
  // 37 and 54 the lock-on rules, 61 and 86 the lock-on switch controls.
  uint8_t gameOptions[kGameOptionCount];
  // The party gauges and the boss registration (chara/char_status.h). The hit resolution writes
  // the gauges from the character jobs, so they are atomics updated by compare-and-swap.
  std::atomic<int32_t> tensionGauge;   // 0..10,000,000
  std::atomic<int32_t> percentGauge;   // 0..10,000,000 for 0..100 %; negative: drained
  std::atomic<int32_t> spMax;          // the maximum-SP word, kept within 100..200 when read
  uint8_t spLock;                      // gains of the SP pool are ignored while set
  uint8_t tensionUnlock;               // gains of the tension gauge are ignored while 0
  uint8_t extraHard;                   // the extra-hard word of the difficulty factors
  uint8_t eventWord;                   // conditions do not run while an event holds it
  SceneObject* registeredBoss;         // null: no boss

  // The frame passes' targets and shared values (made and released by the field area through
  // SceneHooks): the 29 frame targets, the shadow map, the part of the full-size targets the
  // scene draws into, the texture slots passes bind for the normals and the linear depth.
  UserRenderTarget* frameTargets[29];
  UserRenderTarget* shadowMapTarget;
  int32_t sceneRenderWidth, sceneRenderHeight;
  int32_t shadowMapWidth, shadowMapHeight;
  int32_t normalsTexture;
  int32_t linearDepthTexture;
  uint32_t stopFlags;     // 0x1000: the 3D frame records only its reset states
  uint32_t frameCounter;  // drawn frames
  int32_t brightness;     // -50..50 percent
  // The frame drawing's five views the mesh cull tests, and the current one (0-4).
  GameViewRecord views[kGameViews];
  int32_t currentView;

  // The loading screen's tip, pictures, frame counter and fade-out (loading_screen.h).
  LoadingScreenState loadingScreen;

  // Save requests, the quick-autosave counter, the item instances (save_image.h).
  ContextSaveState saveState;

  // The event-skip mode (0/1 and 255/2, changed while an event holds the player) and the
  // confirm-held byte the field clears on the next input.
  uint8_t eventSkipMode;
  uint8_t confirmHeld;
  // Set: the active party members do not chain their motions on their own.
  uint8_t partyHold;
  // The camera's draw views of kinds 0-4 (main, minimap, two shadow cascades, wide) and the
  // kind built last (-1 none).
  DrawViewRecord drawViews[kGameViews];
  int32_t drawViewKind;
  // The mini-map mode word: 1 while the map menu shows the world map.
  int32_t minimapMode;
  // The party's chatter faces read at start-up.
  ChatterFaceTable chatterFaces;
  // The characters spawned from parameters ("text/status.csv") and the map list
  // ("text/minimap.csv").
  StatusTable statusTable;
  MinimapTable minimap;
  // The game's script-text manager and the expression compiler of the motion scripts: made by
  // the initialisation before the object sets, gone with the context.
  ScrOperatorBase* scriptText;
  CalcText* motionCalc;
  // The voice lines' file names ("text/voice.csv"), for the caption timings.
  VoiceNameTable voiceNames;
  // The mode byte: 1 and 3 hide the voice captions, 2 and 3 mute their voices.
  uint8_t modeByte;
};

// Installs the engine hooks, the placeholder scene and binds the fade and pad bindings.
void GameContextCreate(GameContext* context);
void GameContextInit(GameContext* context);
void GameContextDestroy(GameContext* context);
// The table loaders of the initialisation, and their release at the end.
void LoadGameTables(GameContext* context);
void FreeGameTables(GameContext* context);
// The model-bearing tables (playable characters, icon models, shops, map and item tables).
void LoadModelTables(GameContext* context);
void FreeModelTables(GameContext* context);
// The map tables and map data of the set-up, the tips and the time-attack table; and their release.
void LoadSetupTables(GameContext* context);
void FreeSetupTables(GameContext* context);
// The system save data of init step 2, and the level option's clamp of step 7.
void LoadSystemTables(GameContext* context);
void ClampLevelOption(GameContext* context);
// The game's script-text manager and the motion scripts' expression compiler.
void StartScriptText(GameContext* context);
void StopScriptText(GameContext* context);
// The warm-up: nothing while the warm-up switch is 0.
void RunAfterLoadList(GameContext* context);


// The 79 button glyph codes for the current pad bindings (save_companions.cpp).
constexpr int32_t kButtonGlyphCount = 79;
void BuildButtonGlyphTable(GameContext* context, int32_t* out);
void RebuildPadBindings(GameContext* context);
// The same with the action codes read through `keys` (tests); an action outside 0..194 reads -1, -1.
void RebuildPadBindingsWith(GameContext* context, ActionKeys (*keys)(int32_t));

// Appends to the 64-entry queue; false when it is full or n is outside 0..53.
bool QueueAchievement(GameContext* context, int32_t n);
// Per frame: play time, the save service and the autosaves (game_time.h).
void GameTimeTick(GameContext* context, int32_t ticks, int32_t onMainThread);
// The asynchronous texture requests' per-frame service: the number still waiting for data.
int32_t ProcessAsyncTextureRequests(GameContext* context);
void RunFrameJobList(FrameJobList* list);

int32_t& NextAutosaveSlot();

// The placeholder scene's procedure B: the banner lines and the frame number.
int32_t PlaceholderSceneDraw(GameContext* self, int32_t a, int32_t b);
extern const char* const kBannerLines[3];
constexpr float kBannerX = 96.0f;
constexpr float kBannerY = 96.0f;
constexpr float kBannerSize = 36.0f;
constexpr float kBannerLineStep = 48.0f;
