// The map overlay of the field and battle scene: the rotating radar of the HUD, the tall side
// panel at the left edge, or the full-screen map view, each with the icons of what is around the
// party. The minimap render pass has already drawn the map around the minimap centre into the
// minimap target; this lays that picture out on screen, turns it and puts the icons on top.
//
// MinimapDraw gathers what one draw reads from the running scene into a MinimapScene and draws
// that; tests and the benchmark build a MinimapScene by hand.
#pragma once
#include <cstdint>
#include <vector>

struct GameContext;
struct GameScene;
struct EventMarkerRecord;
struct SceneMapMarker;

constexpr int32_t kMinimapCrumbs = 64;
constexpr int32_t kMinimapMaxQuestSpots = 256;
constexpr int32_t kMinimapMaxTrailSegments = 63;

enum class MinimapView : int32_t { kRadar, kPanel, kFullMap };

// A placed object as the object pass reads it: the answers of its queries, not the object.
struct MinimapObject {
  float x, y, z;
  uint32_t classBits;       // 2 other characters, 4 enemies, 8 people
  int32_t typeId;
  bool hidden;              // parked or flagged hidden
  float life;
  bool fighter;             // either fighter query holds
  bool present;             // both presence queries hold
  bool otherState;          // either of the other state queries holds
  bool excluded;            // the exclusion query of the other objects
  bool named;               // a name holding ':'
  bool dashName;            // the name begins with '-'
  bool noMapIcon;
  bool revealOnly;
  uint8_t specialBits;      // bit 0 icon 28, bit 1 icon 31
  int32_t questKind;        // of the first quest slot whose flags hold; 0 none
  // The floor layer (-1 until taken) and the explored flag, kept by the caller between draws.
  int32_t* floorCache;
  uint8_t* exploredCache;
};

// A party member as the party pass reads it.
struct MinimapMember {
  float x, y, z;
  float facing;             // yaw, radians
  float life;
  int32_t floor;            // -1 not known
  bool playerClass;
  bool hideValue;           // the record's hide value is non-zero
  bool leader;
};

// A record of the event marker table that passed its map-open condition.
struct MinimapTableIcon {
  float x, y, z;
  int32_t kind;
  int32_t floor;            // -1 not known
  bool removed;
  bool linkActive;          // kind 19: its linked map-table record is active
};

struct MinimapGoal {
  bool present = false;     // a goal marker index other than -2
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool otherMap = false;    // the goal lies on another map
  bool markerShown = false;  // another map's goal: its marker is shown
  float fromX = 0.0f, fromY = 0.0f, toX = 0.0f, toY = 0.0f;  // world-map positions of this map and of the goal
};

// One alert mark of the wave-defence battle.
struct MinimapAlert {
  int32_t kind;             // 0-2 rings, 3 and 4 icons; negative skipped
  float x, y, radius, alpha;
};

struct MinimapScene {
  // The minimap's own fade, stepped by every draw (the scene's value).
  float* fade = nullptr;
  float visibility = 1.0f;
  float floorFade = 5.0f;
  int32_t mode = 0;                 // 0 radar, 1 and 2 side panel
  int32_t viewKind = 1;             // 1 or 3 radar or panel, 2 full-map view, 4 none
  int32_t orientation = 0;          // 0 turns with the camera, 1 fixed north, 2 radar off
  bool hideEnemies = false, heightArrows = false, cameraCone = false;
  bool revealOn = false;            // the leader's reveal state (people shown only to it)
  uint32_t stateBits = 0;           // 0x10 no full-map view, 0x1000000 hidden members shown
  bool hasMapData = true, eventByte = false, bossPhase = false, waveRunning = false, waveBattle = false;
  bool waveStage4 = false;          // the current wave's stage is of kind 4
  bool waveBoss = false;            // the battle counts as a boss battle (the full-map hint)
  bool fullMapHint = false;         // flags 667 and 579 clear, no event, the item owned
  // Game flags read by number.
  int32_t flags13 = 0, flag510 = 0, flag519 = 0, flag533 = 0, flag534 = 0, flag535 = 0, flag578 = 0;
  int32_t flag641 = 0, flag642 = 0, flag643 = 0, flag752 = 0, flag766 = 0;
  bool darkTint = false;            // the map list's flag byte of the current map
  uint32_t tint = 0xFFFFFFFFu;
  float cameraYaw = 0.0f, cameraZoom = 1.0f, northAngle = 0.0f, mapZoom = 1.0f;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  int32_t shownFloor = 0;
  int32_t mapId = 0, subArea = 0, floors = 0;
  const char* mapName = nullptr;    // null or empty: no name plate
  const char* const* floorNames = nullptr;
  int32_t floorNameCount = 0;
  int32_t leaderFloor = 0;
  int32_t floorListOpen = 0;
  float floorListFade = 0.0f;
  // Balance rows.
  float radius = 0.0f;              // MINIMAP_SIZE
  float range[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float crumbDistance = 0.0f;
  int32_t crumbDrawNum = 0;
  // Sheets and the picture.
  int32_t mapTexture = -1;          // the minimap target's texture
  float mapTextureSize[2] = {0.0f, 0.0f};

  // The things the passes draw; the lists may be empty.
  std::vector<float> desperados;    // x, y, z of each roaming strong enemy in state 1
  std::vector<MinimapObject> objects;
  const SceneMapMarker* markers = nullptr;
  int32_t markerCount = 0;
  // Custom marker kinds (above 57) to icon numbers; 0 unknown. Kind 13's linked table type
  // for its marker id (-1 none).
  int32_t (*contentIcon)(int32_t kind) = nullptr;
  int32_t (*linkedType)(int32_t markerId) = nullptr;
  std::vector<MinimapTableIcon> tableIcons;
  bool entryShown = false;          // game flag 542's entry
  float entry[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, z, angle
  MinimapGoal goal;
  const float (*crumbs)[2] = nullptr;  // kMinimapCrumbs points
  const int32_t* crumbFloors = nullptr;
  int32_t crumbIndex = 0;           // the next slot to write
  std::vector<MinimapMember> party;  // last to first drawn
  std::vector<MinimapAlert> alerts;
  bool waveObject = false;
  float waveObjectAt[3] = {0.0f, 0.0f, 0.0f};
  // The floor layer of a world point (-1 not known) and the exploration mark of one, for the
  // objects' first draw; the full-map view's explored-area picture and map pop-ups.
  int32_t (*floorLayer)(void* user, float x, float y, float z) = nullptr;
  bool (*explore)(void* user, float x, float y, float z, int32_t layer) = nullptr;
  void (*fullMapPicture)(void* user, float span) = nullptr;
  void (*floorList)(void* user, float alpha) = nullptr;
  void* user = nullptr;
};

// A quest spot the object and map-table passes keep for one draw.
struct MinimapQuestSpot {
  float x, y, z;
  int32_t icon;
};

// Draws the overlay of a gathered scene at the layout position (x, y) with the anchor modes;
// 1 when it drew. The quest spots of this draw are left in spots when given.
// The plates of the full-map view take the game scene (null in tests).
int32_t MinimapDrawScene(MinimapScene& scene, float x, float y, int32_t anchorX, int32_t anchorY,
                         std::vector<MinimapQuestSpot>* spots = nullptr, GameScene* game = nullptr);

// The running game's overlay (the HUD's radar, the map view with anchor modes 4 and 4).
int32_t MinimapDraw(GameContext* context, float x, float y, int32_t anchorX, int32_t anchorY);

// The icon an object gets, or 0 when it gets none; with game flag 766 only 4, 30 and 31 stay.
// halfSize is set to the smaller size of the wave-defence battle's guarded objects.
int32_t MinimapObjectIcon(const MinimapObject& object, bool waveBattle, bool hideEnemies, bool flag766,
                          bool revealOn, float h, float* halfSize);
// Test seam: whether the object and marker passes may run eight lanes wide where the processor
// allows (the default); returns the previous setting.
bool MinimapAllowWidePasses(bool allow);
// The kind a map marker or map-table icon draws as after the kind filters (0: not drawn).
int32_t MinimapMarkerKind(int32_t kind, int32_t flag578, int32_t flag766, int32_t (*contentIcon)(int32_t));

// The view tests: whether an icon at offset v from the picture's middle is in view, and its fade
// (negative: outside).
bool MinimapIconInView(MinimapView view, bool dark, float vx, float margin, float width);
float MinimapIconFade(MinimapView view, bool dark, float vx, float vy, float innerRadius, float edgeRadius,
                      float width);

// The name of the current floor (game flag 535) of a map of floors floors: null on a map of
// fewer than two floors or a floor without a name; the withheld-floor text when the floor's bit
// of game flag 752 is set.
const char* FloorPlateName(int32_t floors, int32_t floor, int32_t flag752, const char* const* names, int32_t count);
// The floor's name plate of a map (-1 the current one): nothing on a map of fewer than two
// floors.
void DrawFloorNamePlate(GameScene* scene, int32_t mapNameKey, int32_t mapIndex, float x, float y, float alpha);

// Visits the event-marker records of a map whose map-open condition holds.
void MapIconsOfMap(int32_t mapId, void (*visit)(void* user, const EventMarkerRecord& record), void* user);

// Gives the field's floor list (the map view's panel) its 2D drawing on the shared canvas:
// panels, centred text and its width, the leader's icon cell, the list cursor and the withheld
// floor's text.
void InstallFloorListDrawHooks();
