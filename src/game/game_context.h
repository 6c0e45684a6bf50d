// The game context as the engine side needs it before the game subsystem is complete: the
// record the main loop reads (scene-state bits, frame-rate mode, achievement queue, tick and
// game time, input blocking, vibration, music requests, volumes, pad bindings, the screen
// fade), its start-up and tear-down, and the placeholder scene that draws the banner.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/blur_overlay.h"
#include "game/context_sizes.h"
#include "game/screen_fade.h"
#include "game/view_records.h"
#include "game/world_seal.h"
#include "libmisc/owned.h"

struct RenderContext;
struct FontRenderer;
class CTexMgr;
struct GameContext;
struct GameScene;
struct CPyrelManager;
struct UserRenderTarget;
struct PointerControl;
struct PadState;
struct PadBindings;
struct ActionKeys;
// The records the context holds through Owned (made with it, freed with it); each is declared
// in its own header, which the code that reads it includes.
struct VibrationRecord;     // game/pad_vibration.h
struct PostedEventQueue;    // game/posted_events.h
struct ItemTable;           // table/item_table.h
struct TipsTable;           // game/tips.h
struct TextTables;          // table/text_tables.h
struct TimeAttackTable;     // game/time_attack.h
struct SelectMenu;          // game/select_menu.h
struct CVisualName;         // game/name_plate.h
struct PortraitSet;         // game/portraits.h
struct PartyTables;         // game/member_records.h
struct ObjectChannel;       // game/object_refs.h
struct LoadingScreenState;  // game/loading_screen.h
struct ContextSaveState;    // game/save_image.h
struct ChatterFaceTable;    // game/chatter_faces.h
struct BgmPlayer;           // game/bgm_player.h
struct BgmStateMachine;     // game/bgm_player.h
struct EquipTable;          // table/skill_equip.h
struct SkillTable;          // table/skill_equip.h
struct DlcRegistry;         // table/content_packs.h
struct SystemDataState;     // table/system_data.h
struct SceneVoiceTable;     // table/scene_voice.h
struct SeInfoTable;         // table/scene_voice.h
struct ObjectSetTable;      // table/object_set.h
struct PcTable;             // table/model_tables.h
struct IconModelTable;      // table/model_tables.h
struct Shop2Table;           // table/model_tables.h
struct MixItemTable;        // table/item_tables.h
struct MapNameTable;        // table/item_tables.h
struct ItemPointTable;      // table/item_tables.h
struct Map3dConTable;       // table/item_tables.h
struct InvTable;            // table/item_tables.h
struct LensFlareTable;      // table/item_tables.h
struct StatusTable;         // table/status_table.h
struct NpcParamTable;       // table/npc_param_table.h
struct LodRadiusTable;      // table/lod_radius.h
struct MinimapTable;        // table/minimap_table.h
struct FreeCursorTable;     // table/free_cursor.h
struct VoiceNameTable;      // table/voice_names.h
struct CLib2JobMgr;         // libmisc/jobs.h

// One of the four scene procedure slots A, B, C, D: an operation called on the game context
// moved by the adjustment; empty when the operation is null.
struct ScenePhaseSlot {
  int32_t (*proc)(GameContext* self, int32_t a, int32_t b);
  intptr_t adjust;
};
constexpr int32_t kSceneSlotCount = 4;


constexpr int32_t kAchievementQueueSize = 64;
constexpr int32_t kGameOptionCount = 256;
// Option bytes the game start reads.
constexpr int32_t kOptionVibration = 0;
constexpr int32_t kOptionMusicVolume = 5;
constexpr int32_t kOptionEffectVolume = 6;
constexpr int32_t kOptionVoiceVolume = 29;
constexpr int32_t kOptionLevel = 30;
constexpr int32_t kOptionMouse = 31;
constexpr int32_t kAchievementsKnown = 54;
constexpr int32_t kItemOrdinalCount = 1000;  // items 0-999: the ones a map records and a 3D drop may show
constexpr int32_t kCampMenuKeptWords = 8;  // the camp memory's notes words an area change may keep
constexpr uint32_t kSceneStateNoAchievements = 0x200401u;
constexpr uint32_t kSceneStateFastForward = 0x20000u;


struct FrameJobList {
  int32_t counter;
  int32_t runs;
};

struct BalanceTable;
struct EnvSEManager;   // game/env_se.h
struct SoundFrontEnd;  // sound/sound_front_end.h
class CalcText;
class ScrOperatorBase;
struct GameMenuBase;  // game/area_records.h
struct MenuLayerBase;  // game/area_records.h
struct PartyPanelBase;  // game/area_records.h
class SceneObject;

// A record of the keyed flag table: a key and the game flag it names (negative: none).
struct KeyedFlagRecord {
  int32_t key;
  int32_t flag;
};

inline constexpr int32_t kGalleryUnlockBytes = 256;

struct GameContext {
  GameScene* scene;
  // The character jobs read it on the scene's workers while the main thread's steps set and
  // clear bits of it.
  std::atomic<uint32_t> sceneState;
  int32_t frameRateMode;              // 2 at creation
  int32_t cooperationValue;           // what the co-op requirement windows compare with
  int32_t achievements[kAchievementQueueSize];  // -1 ends the queue
  uint8_t unlocked[kAchievementsKnown];
  uint8_t unlockBlocked;
  float gameTime;
  int32_t tickCount;
  double tickTime;
  uint8_t inputOff;
  int32_t inputBlockCountdown;
  Owned<VibrationRecord> vibration;
  int32_t volumes[3];                 // 0-9: music, sound effects, voices
  uint8_t extraSlots;
  Owned<ItemTable> items;
  uint8_t loadingUp;
  uint8_t loadingFlag;
  int32_t loadingPicture;
  Owned<PadBindings> padBindings;
  ScreenFade fade;
  FrameJobList jobs;
  BalanceTable* balance;
  GameMenuBase* menu;  // menu9's MenuData
  PartyPanelBase* partyPanel = nullptr;  // menu9's party panel; null while no menu shows one
  MenuLayerBase* menuLayer = nullptr;  // menu9's MenuLayerRecord of the open layer; null none
  int32_t autosaveSlot;               // 250-254
  // What the engine hands over before GameContextCreate.
  RenderContext* kernel;
  FontRenderer* font;
  CTexMgr* textures;
  ScenePhaseSlot* sceneSlots;         // the root record's four
  PadState* padState;
  int32_t* inputMask;                 // the root's game button mask of the last input update
  // The tables loaded at initialisation and kept for the run; the pack registry, scanned once
  // by the boot.
  Owned<EquipTable> equip;
  Owned<SkillTable> skills;
  Owned<DlcRegistry> dlc;
  Owned<SystemDataState> systemData;
  Owned<SceneVoiceTable> sceneVoices;
  Owned<SeInfoTable> seInfo;
  // The loading tips with the set of tips already shown, and the time-attack table.
  Owned<TipsTable> tips;
  uint8_t seenTips[kTipIds / 8];
  Owned<TimeAttackTable> timeAttack;
  // The object sets of the character kinds; made once the pools exist, freed at destroy.
  Owned<ObjectSetTable> objectSets;
  // The dialogs the context owns: the select menu and the name plate.
  Owned<SelectMenu> selectMenu;
  int32_t questBoard;  // set by the scripts for the quest board
  // The camp menu's notes memory (the last notes category and the remembered entries of
  // categories 0, 1 and 3-7), written when the camp commits its cursor memory; a kept area change
  // gives them back to the menus.
  int32_t campMenuWords[kCampMenuKeptWords] = {};
  // The keyed flag table the quest and person notes read their levels through; empty until the
  // notes tables bring it.
  const KeyedFlagRecord* keyedFlags = nullptr;
  int32_t keyedFlagCount = 0;
  // Per member (0-5 and 10-15 are read) a non-zero word locks the member's costume slot.
  int32_t costumeLocks[20] = {};
  Owned<CVisualName> visualName;
  // The 32 portraits event scripts show and their animations.
  Owned<PortraitSet> portraits;
  // The particle-effect system, created by GameContextInit (null when none is installed).
  CPyrelManager* effects;
  // The tables that bring models and motion sets with them, loaded once the pools exist.
  Owned<PcTable> pcTable;
  IconModelTable* iconModels;
  Owned<Shop2Table> shops;
  Owned<MixItemTable> mixItems;
  Owned<MapNameTable> mapNames;
  Owned<ItemPointTable> itemPoints;
  Owned<Map3dConTable> map3dObjects;
  Owned<InvTable> inventory;
  Owned<LensFlareTable> lensFlares;
  // The sound-effect and voice tables every play by number reads; the map's environment sounds.
  Owned<SoundFrontEnd> soundFrontEnd;
  Owned<EnvSEManager> envSe;
  // The game flags, the world-mapping seal with the seal table it reads, the two job managers,
  // the custom shader programs that loaded, the resident effect files and the warm-up switch.
  int32_t gameFlags[kGameFlagCount];
  WorldSeal seal;
  const SealEntry* seals;
  int32_t sealCount;
  Owned<CLib2JobMgr> jobsA;                  // 4 workers, affinity mask 240
  Owned<CLib2JobMgr> jobsB;                  // 2 workers, affinity mask 255
  uint8_t jobsStarted;
  uint8_t customShaderReady[kCustomShaderCount];
  int32_t bootEffectCount;
  uint64_t* bootEffects;
  uint8_t warmUp;                     // the root record's warm-up switch; nothing turns it on yet
  // The root record's immediate-release switch: menu texture slots and released characters go
  // at once instead of after the frames that may still use them.
  uint8_t releaseNow;
  int32_t signedLevel;                // the system data's level option, -50..100
  // Item arrays of the "CMotScrMgr", "CArgBsMgr" and "CharAtari" pools.
  void** motScrItems;
  void** argBsItems;
  void** charAtariItems;
  // The party code's tables (growth rows) and its voice lock.
  Owned<PartyTables> party;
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
  Owned<ObjectChannel> objects;
  // The game options, option n at position n (set by the options menu): 1 the party order mode,
  // 37 and 54 the lock-on rules, 61 and 86 the lock-on switch controls.
  uint8_t gameOptions[kGameOptionCount];
  // The party gauges and the boss registration (chara/char_status.h). The hit resolution writes
  // the gauges from the character jobs, so they are atomics updated by compare-and-swap. The
  // tension (EX) gauge, 0..10,000,000, is game flag 545, which scripts read and saves keep.
  std::atomic_ref<int32_t> tensionGauge() { return std::atomic_ref<int32_t>(gameFlags[kFlagTensionGauge]); }
  int32_t tensionGaugeValue() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(gameFlags[kFlagTensionGauge])).load(std::memory_order_relaxed);
  }
  std::atomic<int32_t> percentGauge;   // 0..10,000,000 for 0..100 %; negative: drained
  std::atomic<int32_t> spMax;          // the maximum-SP word, kept within 100..200 when read
  uint8_t spLock;                      // gains of the SP pool are ignored while set
  uint8_t tensionUnlock;               // gains of the tension gauge are ignored while 0
  uint8_t dashUnlocked;                // the held dash button dashes only when set
  uint8_t extraHard;                   // the extra-hard word of the difficulty factors
  uint8_t eventWord;                   // conditions do not run while an event holds it
  SceneObject* registeredBoss;         // null: no boss
  int32_t registeredBossGauge;         // the gauge number the boss's HP is shown with
  // A map entry copies the first word into the second, under the object channel's lock.
  int32_t entryWords[2];
  // While nonzero, battle voices that scripts start are not queued.
  int32_t scriptVoiceBlock;
  // The item drops: each item's found-list (0-199, -1 none) and its loaded 3D drop model (null:
  // the item drops as a 2D piece).
  int32_t itemFoundList[kItemOrdinalCount];
  void* itemDropModels[kItemOrdinalCount];
  // Boost and burst: the unlocked words and the two use counters (capped at 9999, changed
  // with atomic operations).
  uint8_t boostUnlock;
  uint8_t burstUnlock;
  int32_t boostUses;
  int32_t burstUses;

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
  // The real-time help line: its id and the scene-clock time it ends at (-1: none, no end).
  int32_t helpId = -1;
  int32_t helpEndTime = -1;
  uint32_t frameCounter;  // drawn frames
  int32_t overlayWord;    // nonzero while an overlay is asked for: the HUD's overlay fades in
  // The fishing prompt the HUD shows: its state (0-5 plain, 13 pulsing) and colour (ARGB; a
  // clear alpha byte hides the plain prompt). The field and fishing code set them.
  int32_t promptState = 0;
  uint32_t promptColour = 0;
  int32_t eventNotice[2]; // set by the code that notices an event; a waiting event clears its word
  BlurOverlay blurOverlay;
  int32_t brightness;     // -50..50 percent: option byte 30 (the options and the game start set it)
  // The frame drawing's five views the mesh cull tests, and the current one (0-4).
  GameViewRecord views[kGameViews];
  int32_t currentView;

  // The loading screen's tip, pictures, frame counter and fade-out (loading_screen.h).
  Owned<LoadingScreenState> loadingScreen;

  // Save requests, the quick-autosave counter, the item instances (save_image.h).
  Owned<ContextSaveState> saveState;

  // The event-skip mode (0/1 and 255/2, changed while an event holds the player) and the
  // confirm-held byte the field clears on the next input.
  uint8_t eventSkipMode;
  uint8_t confirmHeld;
  // The event numbers scripts and field objects post, published once a frame.
  Owned<PostedEventQueue> postedEvents;
  // The random dungeon the next arrangement load builds; 0: a normal map.
  int32_t randomDungeonNumber;
  // Set: the active party members do not chain their motions on their own.
  uint8_t partyHold;
  // The camera's draw views of kinds 0-4 (main, minimap, two shadow cascades, wide) and the
  // kind built last (-1 none).
  DrawViewRecord drawViews[kGameViews];
  int32_t drawViewKind;
  // The mini-map mode word: 1 while the map menu shows the world map.
  int32_t minimapMode;
  // Player input and actions: the four menu locks, the party-mode lock, the party-control
  // word (bit 0x200000 while the leader opens a treasure box) and the cross-fade option of
  // the camera recentre.
  int32_t menuLockWords[4] = {};
  int32_t partyModeLock = 0;
  uint32_t partyControlWord = 0;
  uint8_t crossFadeOption = 0;
  // The battle HUD's display options of the system save data (the options menu sets them): the
  // item log hidden (non-zero), the overhead gauges (1 no HP bars, 2 condition icons above
  // them), the half of the status frame's option plate.
  uint8_t hudItemLogOption = 0;
  uint8_t hudOverheadOption = 0;
  uint8_t hudPlateOption = 0;
  // The minimap pass's target (a square, side = render height, made with the frame targets),
  // the minimap background texture ("system/miniback.itp", -1 not loaded), the mode the last
  // minimap pass drew in (game flag 544 + 1; the HUD minimap reads it) and the minimap
  // orientation option (1: the map view keeps the map-list angle instead of the camera yaw).
  UserRenderTarget* minimapTarget;
  // The minimap's own targets, the radar's at the size it is shown and the panel's at render
  // height; minimapTarget names the one the last pass chose. The pass draws while the HUD
  // showed the picture the frame before (it reports so in minimapPictureShown), and once for
  // each new map or target (minimapPictureMap names the last).
  UserRenderTarget* minimapRadarTarget = nullptr;
  UserRenderTarget* minimapPanelTarget = nullptr;
  uint64_t minimapPictureMap = 0;
  uint8_t minimapPictureShown = 0;
  int32_t minimapBackTexture = -1;
  int16_t minimapViewKind;
  uint8_t minimapOrientation;
  // The minimap icon height option (0 or 1; the map view toggles it, the HUD map reads it).
  uint8_t minimapIconHeight;
  // The field's icon sheet: the key-item bar's slots and cursor, the free cursor's ring and label.
  int32_t fieldIconTexture = -1;
  // The system UI sheet ("system/ui_system.itp", loaded by the boot with the UI sheets): the
  // autosave label's icon and glyphs, copied into each scene; -1 not loaded.
  int32_t uiSystemTexture = -1;
  // The party's chatter faces read at start-up.
  Owned<ChatterFaceTable> chatterFaces;
  // The characters spawned from parameters ("text/status.csv") and the map list
  // ("text/minimap.csv").
  Owned<StatusTable> statusTable;
  // The notes tables (diary, quests, monster library, manual, records, names, persons) read after
  // the status table, which the monster library refers to.
  Owned<TextTables> notes;
  // The gallery's unlock bytes, which the gallery rows of the notes name by index.
  uint8_t galleryUnlocked[kGalleryUnlockBytes];
  // The supporting NPCs' parameters ("text/npcparam.csv").
  Owned<NpcParamTable> npcParams;
  // Map model radii and LOD values ("text/lodradius.csv"), read once at start-up.
  Owned<LodRadiusTable> lodRadius;
  // Set while the screen is hidden (a loading screen): the map objects load more at once.
  uint8_t screenHidden = 0;
  Owned<MinimapTable> minimap;
  // The free cursor's candidate sections ("text/freecursor_evbox.csv"), kept for the run.
  Owned<FreeCursorTable> freeCursorBoxes;
  // The game's script-text manager and the expression compiler of the motion scripts: made by
  // the initialisation before the object sets, gone with the context.
  ScrOperatorBase* scriptText;
  CalcText* motionCalc;
  // The voice lines' file names ("text/voice.csv"), for the caption timings.
  Owned<VoiceNameTable> voiceNames;
  // The mode byte: 1 and 3 hide the voice captions, 2 and 3 mute their voices.
  uint8_t modeByte;
  // Leader support steps: the leader's walked distance in hundredths (at most 999,999,999) and
  // the option that turns the wall-run camera sway off.
  int32_t distanceCounter = 0;
  uint8_t swayOff = 0;
  // The music: the music table with the player's state, and the state table with the automatic
  // selection (game/bgm_player.h). The boot binds the engine before GameContextInit.
  Owned<BgmPlayer> bgmPlayer;
  Owned<BgmStateMachine> bgmStates;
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
// The option bytes live in the system save record: the game plays on its own copy of them,
// taken at load with the volumes and level that start from them, and given back before the
// record is saved. Nothing without the record.
void TakeOptionBytes(GameContext* context);
void GiveOptionBytes(GameContext* context);
// The game's mouse option onto the pointer and the click regions (the context's start step 7).
void ApplyMouseOption(const GameContext* context);
// The game's script-text manager and the motion scripts' expression compiler.
void StartScriptText(GameContext* context);
void StopScriptText(GameContext* context);
// The warm-up: nothing while the warm-up switch is 0.
void RunAfterLoadList(GameContext* context);


// The 79 button glyph codes for the current pad bindings (save_companions.cpp).
constexpr int32_t kButtonGlyphCount = 79;
void BuildButtonGlyphTable(GameContext* context, int32_t* out);
void RebuildPadBindings(GameContext* context);
// Forgets the input the last update read (pad and button mask), so a button still down does not
// act on the next screen. Nothing without a pad.
void ClearGameInput(GameContext* context);
// The same with the action codes read through `keys` (tests); an action outside 0..194 reads -1, -1.
void RebuildPadBindingsWith(GameContext* context, ActionKeys (*keys)(int32_t));

// Appends to the 64-entry queue; false when it is full or n is outside 0..53.
bool QueueAchievement(GameContext* context, int32_t n);
// Per frame: play time, the save service and the autosaves (game_time.h).
void GameTimeTick(GameContext* context, int32_t ticks, int32_t onMainThread);
// The asynchronous texture requests' per-frame service, over the CAsyncMgr pool: a request whose
// read failed drops its buffer; a request without a buffer is queued for release (deferred kind
// 11); a finished texture read (value 1) is loaded through the texture manager from the file
// cache as "<name>.itp" and marked done; a done request frees its buffer and is queued for
// release. Returns the requests whose read still runs.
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
