// The record of a running field and battle scene: one block, zero-filled when a game starts,
// built in place by SceneConstruct, prepared by SceneStart and emptied by SceneTeardown
// (scene_start.h). Groups owned by areas not built yet keep their place as least records
// here; those areas fill them in. Counts are fixed, nothing is allocated per group except the
// buffers the groups point to.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/area_records.h"
#include "game/hit_scene.h"
#include "game/backlog.h"
#include "game/char_icon.h"
#include "game/char_marker_table.h"
#include "game/game_checks.h"
#include "game/monster_groups.h"
#include "game/script_wait.h"
#include "game/status_tick.h"
#include "game/dof_glare.h"
#include "game/notice_panel.h"
#include "game/enemy_gauge.h"
#include "game/event_participants.h"
#include "game/map_markers.h"
#include "game/map_state.h"
#include "game/save_members.h"
#include "game/member_records.h"
#include "game/player_scene.h"
#include "game/portraits.h"
#include "game/scene_passes.h"
#include "game/scene_services.h"
#include "game/script_work.h"
#include "game/field_control.h"
#include "game/stop_flags.h"
#include "game/save_image.h"
#include "game/level_pair.h"
#include "game/scene_camera.h"
#include "game/talk_window.h"
#include "game/time_scale.h"
#include "libmisc/syslock.h"
#include "libmisc/jobs.h"

class CNode;
class SceneObject;
struct GameContext;
struct CharJobGroups;
struct GameScene;
struct FreeCursorBox;
struct FreeCursorGroup;

constexpr int32_t kSceneReturnPoints = 16;
constexpr float kReturnPointNone = -100000.0f;
constexpr int32_t kSceneNearestSlots = 4;
constexpr int32_t kSceneObjectTableA = 128;
constexpr int32_t kSceneObjectTableB = 64;
constexpr int32_t kScenePointLightCapacity = 48;
constexpr int32_t kSceneLockCount = 8;
constexpr int32_t kSceneScripts = 32;
constexpr int32_t kSceneEffectFiles = 8;
constexpr int32_t kSceneMapMarkers = 2000;
constexpr int32_t kSceneExplorationBytes = 204800;
constexpr int32_t kSceneBreadcrumbs = 64;
constexpr int32_t kSceneMapMenuEntries = 8;
constexpr int32_t kSceneVoiceChatter = 8;
constexpr int32_t kPartyHudEntries = 32;
constexpr int32_t kSceneHolderEntries = 32;
constexpr int32_t kSceneSkillRows = 374;
constexpr uint32_t kSaveVersionWord = 0x01003400u;
constexpr int32_t kKeptImageBytes = 768000;
constexpr int32_t kSnapshotBytes = 1536000;

// The map record of the current map: return points, bounds, environment blocks. The map area
// keeps the rest of it beside the record (names, model trees, route nodes, entry points).
struct SceneEnvBlock {
  float base[6][4];
  float target[2][4];
};
struct SceneMapRecord {
  float returnPoints[kSceneReturnPoints][4];  // x = -100,000: none
  float bounds[4];                            // -300, -275, 250, 350
  int32_t mapNumber;
  char areaName[64];
  char fileName[256];
  SceneEnvBlock envA;
  SceneEnvBlock envB;
};

struct SceneScaleEntry {
  float scale;
  int32_t words[4];
};

// One slot of the environment step's nearest-entry selection.
struct SceneNearestSlot {
  float vectors[2][4];
  uint8_t used;
  int32_t index;     // -1 none
  float value;       // reset to 0 when the index changes
  float distance;
  float angle;
  int32_t ints[3];
};

// A vertex of the guide sphere.
struct GuideVertex {
  float x, y, z;
  uint32_t colour;
};

// The scene camera as the scene start and teardown set it; the camera area owns the rest.
struct SceneCameraRecord {
  float head[4];
  float vectors[60][4];
  float distance[3];       // 10, 10, 1 after teardown
  float scale;             // 1.0
  float nearZ, farZ;
  int32_t controlMode;
  SceneObject* controlled;
  float shake[3];
  CameraZoomState zoom;
  int32_t setCounter;
  uint8_t nested[64];
};


struct ScenePointLight {
  float position[4];
  float colour[4];
};
struct ScenePointLightList {
  SysLock lock;
  ScenePointLight lightsA[64];
  ScenePointLight lightsB[1024];
  ScenePointLight lightsC[64];
  int32_t count;
  int32_t capacity;        // 48
};

// The party HUD's table, three counters and its lock; created at start, destroyed with the scene.
struct PartyHudRecord {
  int32_t table[kPartyHudEntries];
  int32_t counters[3];
  SysLock lock;
  uint8_t created;
};

// An effect file an event loaded: its name (empty: the slot is free) and its data set.
struct EventEffectSlot {
  char name[32];
  uint64_t handle;
};

// The environment effect embedded in the scene; the effect area owns its behaviour.
struct SceneEnvEfx {
  int32_t state[16];
  uint8_t constructed;
};

struct AutosaveWords {
  int32_t texture;
  uint8_t indicator;
  int32_t values[2];
};

// Where a free cursor was left, one record per cursor id, kept while events hold the field.
struct FreeCursorPosition {
  int32_t id;
  float x;                 // -1..1, screen-relative
  float y;
  FreeCursorPosition* next;
};

// The free cursor an event starts so the player can point at a listed object or instance; the
// field area steps and draws it. Selections point into the "CArgBsMgr" and "CSIObject" pools.
struct FreeCursorState {
  FreeCursorPosition* cursors;       // every cursor id's record
  FreeCursorPosition* cursor;        // the running cursor's record; null when none
  GameScene* scene;
  void* selectedObject;              // placed object under the cursor
  void* selectedInstance;            // instanced object under the cursor
  const FreeCursorBox* selectedEntry;  // candidate entry that matched the selection
  int32_t flagNumber;                // game flag that receives the answer
  float spinTimer;                   // 0..60
  float highlightAlpha;
  float labelX;
  float labelY;
  float labelWidth;
  float labelAlpha;
  char labelText[64];
  const FreeCursorGroup* candidates;  // section of the free-cursor table; null when none
  uint8_t active;
};

// Frees every cursor position record (made with new) and clears the list and the running cursor.
void FreeCursorForgetAll(FreeCursorState* state);

// The field's key-item bar; the field area steps and draws it.
constexpr int32_t kItemPaletteSlots = 20;
constexpr int32_t kItemPaletteVisible = 10;
struct ItemPalette {
  GameScene* scene;
  float alpha;            // 0..1, fade of the whole bar
  float timer;            // advances while the bar shows; drives the cursor wobble
  int32_t first;          // first visible slot
  float smoothedFirst;
  int32_t cursor;         // selected slot
  float smoothedCursor;   // relative to the first slot
  int32_t items[kItemPaletteSlots];  // item ids, -1 empty; used entries first
  float infoAlpha;        // name pop-up
  float infoTimer;
  int32_t infoItem;       // -1 none
};

struct DesperadoValues {
  float values[4];         // 1.0, 0.1, 0.1, 1.0
  uint8_t flag;
  float countdown;         // the blend's time left at the end of a roaming-enemy battle
};

struct SceneHolderTable {
  void* entries;
  int32_t capacity;        // 32
  void* jobManager;
  uint32_t flags;          // 0x10000
};

// The percent gauge with stocks (game/ombrix_gauge.h): points 0-999 on a half circle, one stock
// per full 100 points up to stockMax, a moon picture and a rolling counter.
struct OmbrixGauge {
  int32_t sheetTex;        // "system/ui_btl.itp"
  int32_t windowTex;       // "system/ui_win.itp"
  uint8_t enabled;
  float alpha;             // multiplies the draw alpha
  uint8_t moonAnimate;     // moon changes ease in
  float moonShown, moonTarget, moonBefore;
  float points;            // stored unclamped; the draw clamps
  float pointsShown, pointsFrom;
  float animTime, animLength;  // the count-up; a length of 0: none
  float percentShown;      // min(pointsShown, 100)
  int32_t stocks, stocksShown, stockMax;
  int32_t wheel[4];        // counter wheels: ones, tens, hundreds, thousands
  int32_t wheelDir[4];     // this frame's roll: 0 none, 1 down, 2 up
  float delay;             // wait before the count-up
  uint8_t burstDone, burstWanted, counting;
  uint64_t stockEffect;    // the effect of a stock slot filling or emptying; 0 none
  float tipX, tipY;        // the fill's tip on the screen (the sparks' target)
};

struct SceneUiHolders {
  int32_t placeNameTexture;   // "system/ui_btl.itp"
  float placeNameTimer;       // 120.0
  int32_t widgetTexture;      // "system/ui_btl.itp"
  float widgetScale;          // 1.0
  int32_t windowTexture;      // "system/ui_win.itp"
  OmbrixGauge gauge;
  // The gauge's fade (0..1, read by the HUD), the hold that keeps it on screen after a script
  // change, and the unscaled timer of the repeating moon-phase effect.
  float gaugeVisibility;
  float gaugeHold;
  float gaugeEffectTimer;
  SceneHolderTable table;
};

struct VoiceChatterSlot {
  char* text;              // owned: caption, NUL, lower-cased speaker id
  const char* speaker;     // into text
  uint8_t duck;            // 1 after a reset
  int32_t voice;           // -1 none
  int32_t face;            // texture slot, -1 not resolved
  int32_t chatterType;
  float remaining;         // ticks the plate stays
  float fade;              // 0..10
  float faceFade;          // 0..5
  float x;                 // fade * -59.6
  float y;                 // glides toward the entry's row
};
struct VoiceChatter {
  VoiceChatterSlot slots[kSceneVoiceChatter];  // 0 the newest
  GameContext* context;
  int32_t active;          // 3 on an update that finds an entry
  int32_t duck;            // 3 while a flagged entry shows
  int32_t mode;            // the visible count, 3
};

struct PortraitPanel {
  int32_t state;
  void* portraits;         // the context's portraits
};

struct MapLightBlock {
  float lightVector[4];    // 0.541674, -0.454519, -0.707106
  float lightColour[4];    // 0.5, 0.5, 0.5, 1.0
  float scales[4];         // 1.0
  float shadowColour[4];
  float charColour[4];
  float gradationColour[4];
  float lensFlare[4];
  float lights[6][8];
};

struct SceneMapMarker {
  int16_t kind;            // 0 free
  int16_t subKind;
  int32_t x, y;
  int32_t mapNumber;
  int32_t extraKey;
  float world[3];
  int32_t value;
  int32_t id;
  int32_t extra[2];
};

// Everything SaveImageWrite packs.
struct SceneSaveArea {
  uint32_t versionWord;    // 0x01003400 at start
  char areaFileName[256];
  LevelStatus levelStatus[kPartyMembers];
  LevelStatusExtra levelStatusExtra[kPartyMembers];
  PartyMemberRecord members[kPartyMembers];
  float supportReturn[4];
  char supportReturnKey[32];
  int32_t memberState[kPartyMembers];   // 0 no character, 1 follower, 2 leader, 3 guest, 5 separated
  PartyOrder partyOrder;
  int32_t secondSlotIndex[kPartyOrderSlots];
  uint32_t money;
  int32_t moneyNext;
  int32_t skillPoints;
  double playTimes[kPartyMembers];
  double totalPlayTime;
  double timeAttackTimerA;   // 30 per second
  double timeAttackTimerB;
  double interceptTimer;
  ItemBag bag;
  ItemObtainedBits obtainedA;
  ItemObtainedBits obtainedB;
  ItemObtainedBits obtainedC;
  CostumeSlots costumes;
  CostumeBanks costumeBanks;
  uint8_t itemBackup[10880];
  uint8_t itemBackupState[224];
  SceneMapMarker markers[kSceneMapMarkers];
  int32_t markerTrackers[2];
  int32_t markerValues[19];
  uint8_t exploration[kSceneExplorationBytes];
  float breadcrumbs[kSceneBreadcrumbs][2];
  int32_t breadcrumbIndex;
  int32_t breadcrumbLayers[kSceneBreadcrumbs];
  uint8_t sealBits[128];
  int32_t systemValues[8];
};

struct EventPartySlot {
  int32_t savedOrder[3];
  int32_t ids[2];          // -1, -1
};

struct GuideArrow {
  int32_t target;          // -1 none
  // The arrow model "system/sys_arrow.it3", a CNode constructed in place by SceneConstruct.
  alignas(16) unsigned char node[2048];
  uint8_t nodeBuilt;
  uint8_t loaded;
};

struct OverlayRecord {
  float speeds[2];         // 1 / 240, 1 / 136: the two scroll speeds
  void* self;
  int32_t state;           // 0 fading in, 1 fading out
  int32_t kind;
  int32_t placement;       // 1 or other
  int32_t period;          // animation period in frames (signed)
  int32_t noParallax, noVerticalScroll;
  float elapsed, length;   // the fade; a length of 0: none
  float scroll[2];         // 0..1
  float level;
};

struct HdrParams {
  float values[9];         // 0.2, 0.3, 1.9, 0.7, 0.35, 1.0, 0.5, 0.1, 15.0
  float further[4];
};

struct DisplayParams {
  float values[6];         // 0, 1.0, 0.6666667, 0.3, 1.3, 0.5
  int32_t count;           // 3
  float tail[4];           // 0.4 (0 in platform mode 2), 1.2, 0.1, 1.0
};

// One area light as the frame step hands it on: three colours, near, far and density.
struct SceneAreaLight {
  uint32_t colours[3];
  float nearZ, farZ, density;
};
// The global fog the lights feed.
struct SceneFogRecord {
  float farZ;
  float scale;     // -1 / (far - near), 0 when far <= near
  float density;
  uint32_t colour;
  float start;
};

// The map view's own values (field/map_view.h). The scene is zero-filled, so zero is the closed
// state: no floor select, no list shown, no capture held.
struct MapViewState {
  int32_t floorMode;       // 1: floor select on
  float floorListAlpha;    // 0..1
  float zoom;              // 2.0 when the view opens, within balance row 122
  float savedEye[3];       // the camera's eye as the view opened
  int32_t captureSlot;     // the "mencap" texture the backdrop was made from
  uint8_t captureHeld;     // set while captureSlot holds a reference of the view's
};

// The animated label shown while an automatic save runs.
struct AutosaveIndicator {
  int32_t texture = -1;   // the system UI sheet, -1 none
  uint8_t active = 0;     // set while an automatic save runs
  float growTime = 0.0f;  // 0..30
  float phase = 0.0f;     // 0 to below 120, wraps
  float shrinkTime = 0.0f;  // 0: not shrinking; up to 30
  float failedTime = 0.0f;  // frames the label still stays, red, for a save that failed
};
// How long the label stays after an automatic save that could not be written.
constexpr float kAutosaveFailedFrames = 180.0f;

// The place-name banner: the shown name and the one waiting for it. A name that arrives while
// another shows waits in pending and sends the shown one off early (fast).
struct PlaceNameBlock {
  int32_t state;             // 0 idle, 1 sliding in, 2 holding, 3 sliding out
  float x, y;                // y: the current top edge
  char text[64];
  float alpha;               // 0..1
};
struct PlaceNameBanner {
  PlaceNameBlock current;
  PlaceNameBlock pending;
  // The box: alpha, left x, x + 456, x + 228 twice, top y, y + 80, y + 40 twice, 1.0.
  float box[10];
  int32_t boxPicture;        // set by the HUD's set-up; -1 none
  uint8_t active;
  float holdTimer;           // 120 after a reset
  float drawY;
  // Written by the HUD each drawing pass.
  float hiddenX, hiddenY;    // hiddenY -80
  float shownX, shownY;
  uint8_t fast;              // hurry out
};

struct GameScene {
  // Least fields the engine side read before the record was complete; kept under their names.
  uint8_t fastForward;   // 45 or more with state bit 0x20000: fast forward
  uint8_t inputBlock;    // the pause-input byte: input is cleared while set
  float frameStep;
  int32_t flags[20000];
  TalkWindow talkWindows[kTalkWindowCount];
  // The game tick (plus one; 0 never) in which a talk window last took an advance press.
  int32_t talkPressTick;
  // The music ducking: 1 ducked by a talk window; 3 a script's music fade, which ducking leaves
  // alone until the event's stop flags go; -1 and 2 are states an item message leaves alone.
  // Work value 11 writes it.
  int8_t musicDuck;
  PlaceNameBanner placeBanner;
  MessageLog messageLog;
  uint8_t byteFlags;     // the pause bits; & 0x68: scene busy
  uint8_t eventLock[2];
  uint8_t leaderHeld;
  int32_t leaderInsight;
  float leaderInsightLevel;
  float cameraEye[3];
  // Where the party's follow trail starts; a script that sets the leader down moves both.
  float followPoints[2][4];

  // The groups in record order.
  SceneMapRecord map;
  SceneScaleEntry scales[4];
  SceneNearestSlot nearest[kSceneNearestSlots];
  GuideVertex* guideMesh;
  int32_t guideMeshCount;
  int32_t mapIndex;
  uint32_t lightSelection;
  int32_t drawValues[4];
  GameContext* context;
  int32_t menuType;              // 1-17, 0 none
  void* menuHandle;
  SceneCameraRecord camera;
  CharMarkerTable markers;
  int32_t addArg[16];            // first word -1
  PartyHudRecord partyHud;
  uint8_t objectTableA[kSceneObjectTableA][64];
  uint8_t objectTableB[kSceneObjectTableB][64];
  ScenePointLightList pointLights;
  struct ScriptWait scriptWait;  // the waiting event; armed at start (the struct: a script helper shares the name)
  SceneEnvEfx envEfx;
  AutosaveWords autosave;
  SysLock blendLock;
  FreeCursorState freeCursor;
  ItemPalette* itemPalette = nullptr;  // the key-item bar (a MemCalloc'd plain record); null when none
  int32_t musicZone[8];
  DesperadoValues desperado;
  NoticePanel notice;
  float noticeScales[50];
  SceneUiHolders ui;
  SysLock talkLock;
  UserLevelThread charJobPool;   // 2,048 slots, 8 workers
  UserLevelThread jobPool;       // 64 slots, 1 worker
  UserLevelThread groupJobPool;  // 1,152 slots, 8 workers
  UserLevelThread mapModelPool;  // 64 slots, 1 worker
  VoiceChatter voiceChatter;
  PortraitPanel portraits;
  KomaSet komas;                 // the comic panels event scripts show
  int32_t eventAttack[8];
  SysLock locks[kSceneLockCount];
  MapLightBlock mapLight;
  int32_t overlayMode;
  int32_t overlayDrawValues[4];
  SceneSaveArea save;
  uint8_t* keptImage;            // 768,000 bytes
  uint8_t* snapshot;             // 1,536,000 bytes
  EventPartySlot eventParty;
  GuideArrow arrow;
  int32_t updateValues[16];
  uint8_t stopFlags[4];
  int32_t stopMode;              // the conversation: 0 none, 1, or 2 for the large preset 0x38FC137
  int32_t enemyGauges[16];
  void* scriptCallQueue;
  float timeScales[4];
  float timeStep;                // 1.0, read by placed objects and the effect system
  float timeScale;               // 1.0
  // Script time flow: frames of time stop left (the frame logic halves the time scale while
  // they last) and the slow-motion factor the slowed frame step is multiplied by (1.0).
  int32_t timeStopFrames;
  float slowFactor;
  // The disguise the party characters are re-checked against (a script sets it).
  float disguiseValue;
  float frameTime;
  uint8_t pauseBits;             // 0x68 pause the game time
  int32_t menuActive;
  int32_t hookState;             // or-ed by RunArrangeFrameHooks
  float postFadeValue;           // 1.0
  int32_t menuDrawValues[4];
  CharIconPool charIcons;
  OverlayRecord overlay;
  DofParams dof;
  GlareParams glare;
  int32_t entryValues[16];
  uint8_t modelColour[4];
  float fog[16];
  HdrParams hdr;
  int32_t objectIdCounter;
  int32_t scriptIds[kSceneScripts];  // -1 none
  DisplayParams display;
  uint8_t crossFadeByte;
  uint8_t eventHold[4];
  uint8_t drawing;
  int32_t eventPartyChars[20];
  SysLock eventPartyLock;
  uint64_t effects[16];
  int32_t mapMenu[kSceneMapMenuEntries];  // -1
  int32_t eventState[16];
  uint8_t scriptCallByte;
  // The wave-defence byte: while it is set, field monsters and bosses stand in their wait
  // motion during a running battle. Nothing in the game sets it, so the battle's own enemies
  // (ordinary field monsters) walk and fight.
  uint8_t waveDefenceByte;
  void* interceptBattle;
  CRWLock markerLock;

  // The scene start's own words: the scene update's named fields, the held buffers and the
  // start's tables.
  uint32_t sceneState;
  int32_t screenMode;
  float baseStep;
  float gameStep;
  float worldStep;
  float worldTimeScale;
  uint8_t returnToTitle;
  int32_t partyLeaderLock;       // -1 none
  void* effectBuffers[2];
  int16_t* skillIdList;          // pairs: id and a 16-bit field per skill row whose id is not 0
  int32_t skillIdCount;
  uint8_t* holderTable;          // 32 zeroed entries of 40 bytes
  MemberExpCurve expCurves[kPartyMembers];
  int32_t effectFiles[kSceneEffectFiles];
  EventEffectSlot eventEffects[kSceneEffectFiles];
  int32_t namedTextures[8];
  int32_t sceneValueA;           // 0 after teardown
  int32_t sceneValueB;           // 255 after teardown
  uint8_t partyEffectsLoaded;
  CharJobGroups* snapshotGroups;  // the snapshot lists of the last build (scene_jobs.h)
  int32_t startMode;
  int32_t difficultyChoice;
  // The party code's state beside the saved records: food and power-up slots, bonus items,
  // voice cooldowns, the item log, the voice speaker.
  PartyUpkeep party;
  // The character job lists of the last build (scene_jobs.h).
  CharJobGroups* updateGroups;
  CharJobGroups* stepGroups;

  // The field's records, owned by the field area (FieldSceneAttach): the current map (index 0)
  // and the map-side scene values around it, its FieldMap and FieldScene (SceneField() and
  // SceneFieldMap() give them back as such). Null until attached.
  SceneFieldMapBase* fieldMap;
  SceneFieldBase* field;

  // What the map queries, target searches and lock-on read and write: the lock-on target
  // (bosses and the player's lock-on set it), the enemy gauge list, the two counts of
  // CountChrsOfKind and the battle-phase value (above 0 in a roaming strong-enemy battle).
  SceneObject* lockOnTarget;
  uint8_t lockOnTargetLost;  // boss crystals: the lock-on target broke away
  EnemyGaugeList enemyGaugeList;
  int32_t chrCountWords[2];
  float battlePhase;

  // Status values, gauges, HP changes and conditions (chara/char_status.h). What the hit
  // resolution writes from the character jobs is atomic.
  std::atomic<int32_t> spPickupCounter;
  std::atomic<float> spGaugeTimer;       // display timers, 10 frames after a change
  std::atomic<float> exGaugeTimer;
  std::atomic<float> percentGaugeTimer;
  std::atomic<int32_t> lastExFullFrame;  // frame of the last "gauge full" sound
  uint8_t boostActive;
  uint8_t hpLockByte;                    // set: AddHP does nothing
  const void* hpLockPointer;             // set: damage does nothing
  int32_t partyInvulnerable;
  int32_t interactionState;              // 14: the leader's pending interaction text
  int32_t interactionFlag;
  float interactionTimer;
  char interactionText[64];
  int32_t skillModeWords[2];             // 4 or 10: skills are free
  uint8_t conditionHold;                 // set: conditions stand still
  uint8_t leaderConditionHold;           // the player side's hold of the leader
  int32_t frameCount, prevFrameCount;    // the scene clock truncated, now and one frame before

  // The scene tick's own words (scene_update.h): per-tick marks, timers, the game-over
  // sequence, the field menu requests, the battle clocks, the area lights and fog.
  uint8_t requestByte;                   // OR of the placed objects' per-tick requests
  float pinchLevel;                      // low-HP screen effect, eased toward its target
  uint8_t gameOverStage, gameOverTimer, gameOverCursorTimer, gameOverChoice, gameOverChoiceCopy;
  int32_t gameOverPicture;               // -1 none
  uint8_t autosaveTimer;
  uint8_t countdownByteA, countdownByteB;
  float countdownTable[640];
  float countdownFloatA, countdownFloatB;
  int32_t pendingItemEvent;              // -1 none
  int32_t menuRequests[7];
  double bossTimer, secondTimer;
  uint8_t battleMode;
  char timedEventLabel[64];
  uint8_t playerRequestByte;             // 1 previous member, other non-zero next
  float stanceLevel;
  uint32_t itemObtainedMark;
  double gameClock;
  uint8_t controlModeMark;
  float perTickScale;
  uint8_t altLightByte;                  // with the map's alternative flag: light entry 2
  uint8_t mapAltLight;                   // the current map's alternative-light flag
  uint8_t mapSecondLight;                // the current map has a second light
  SceneAreaLight lightTable[3];
  SceneAreaLight overrideLight;
  SceneFogRecord fogRecord;
  uint8_t ticksDropped;                  // frames a finished map menu ended early
  // The pass jobs' blocks (live until the tick waits for them) and the passes entered so far.
  ScenePassBlock passBlocks[3];
  int32_t passesEntered;
  // The map state that follows the player (map_state.h, map_markers.h, field_queries.h).
  MapStateRecord mapState;
  MarkerTracker markerTrackers[2];
  SafePositions safe;
  // The save image's blocks kept for their owners, and the scene's play-time side.
  SceneSaveBlocks saveBlocks;
  AutosaveIndicator autosaveIndicator;
  // Guards the effect-system lookup and load of the character effect files.
  SysLock chrEffectLock;
  // The scene services' state: banner, recent items, scroll strip, mood factors, footsteps,
  // monster meetings, the event skip, the pending object event, the wave-defence stage records.
  SceneServiceState services;
  // The map jump and the party action marks.
  FieldControlState fieldControl;
  // The leader's EX-charged chains: the cost switch, the cost bonus (timed bonus 3: time and
  // value), the byte such a change clears; the controlled character's charge value.
  uint8_t exCostSwitch;
  float exBonusTime, exBonusValue;
  uint8_t exChainByte;
  int64_t chargeValue;
  // Hit resolution's timers, requests and totals.
  HitSceneState hit;
  // One word per monster type (type id - 0x100000) marking the kinds of item its monsters have
  // dropped, and the bonus mode word (1: the drop weights gain 10 bonus points).
  uint16_t monsterRecords[256];
  // Monsters of each type (type id - 0x100000) defeated, at most 65,535: the notes list a
  // monster once it was defeated.
  uint16_t monsterDefeats[256];
  int32_t bonusMode;
  // The scene's camera (player/camera.h).
  SceneCamera sceneCamera;
  // The party characters' own scene words.
  PlayerSceneState player;
  // The minimap's size setting (0-2) and the map menu's full-map zoom.
  int32_t minimapSize;
  float fullMapZoom;
  // The minimap overlay: whether it wants to be seen (0..1, 1 from the scene start), its own
  // fade stepped by each draw, and the tint multiplied into most of its icons.
  float minimapVisibility;
  float minimapFade;
  uint32_t minimap2DTint;
  // The full-screen map view (game flag 544). Its warp request is menuRequests[kRequestWarp],
  // its leader-switch request playerRequestByte.
  MapViewState mapView;
  // The slow-motion requests the time step runs at, and the rest of the step's scene state.
  TimeScaleTable slowRequests;
  StatusTickState status;
  // The per-frame game checks' glow timers, lock-on panel, mission caption and goal slots.
  GameCheckState checks;
  // The monster groups' respawn counters.
  MonsterGroupTable monsterGroups;
  // The values the stop flags reset when an event starts, poses the party or ends.
  StopFlagSceneValues stopValues;
  // The values event scripts set by index.
  ScriptWorkValues scriptWork;
  // Event entries, the member to control, the scripted attack and the watched state event.
  EventParticipants participants;
  // ---- Level pair: the level-scaled value pair the scene start recomputes ----
  LevelPair levelPair;
  // ---- Harvest: hits on harvest points are ignored while set; the party's attack-type balance
  // (0 fewer than three members, 1 their attack types do not overlap, 2 otherwise) ----
  uint8_t hitSuspend;
  int16_t partyBalanceWord;
  // The party roster (party/party_formation.h, player/party_roster.h) and the item drops.
  PartyRosterState roster;
  ItemDropState drops;
  // The HUD pieces' own fades and timers (ui/hud/hud_draw.h): the flash gauges' panel and
  // the percent bar over the leader; both start at 0 with the scene.
  float flashPanelOpacity;
  float percentBarTimer;
};

static_assert(sizeof(SceneMapMarker) == 48);

// The guide arrow's model node, built in place in the record.
CNode* SceneArrowNode(GameScene* scene);
