// The full-screen map menu (scene menu type 1): an area view of one map page (picture, range,
// fog of unexplored ground, icons) and a world view of the world's areas, with the cursor,
// hover and snapping, zoom and tilt, the marker filter, the navigation pin and the warp
// question. One MapMenuState holds an open menu; the scene's update runs MapMenuProcess.
// Frame thread only.
#pragma once
#include <algorithm>
#include <cstdint>

#include "game/map_tables.h"
#include "libmisc/maths.h"

class CNode;
class CTexMgr;
struct GameScene;
struct AsyncLoadRequest;

constexpr int32_t kMapIconListSize = 2000;
constexpr int32_t kMapHighlights = 256;
constexpr int32_t kMapWarpDisableSize = 128;
constexpr int32_t kSixFloorMaps[6] = {210, 240, 280, 310, 340, 370};
constexpr uint32_t kMapOpenNoModel = 1u;
constexpr int32_t kMapMinimapMap = 526;  // the map whose page picks sub-areas on the minimap model
constexpr uint32_t kMapOpenNoFog = 4u;
constexpr uint32_t kMapOpenNoBoxes = 1u;
constexpr uint32_t kMapOpenNoIcons = 2u;
constexpr int32_t kMapWorldAreas = 128;
constexpr int32_t kWorldFogVertices = 10778;
constexpr int32_t kMapPanelDestinations = 16;
constexpr int32_t kMapPanelPathBytes = 260;

struct MapHighlight {
  float x, y, z, w;
  int32_t type;
};

struct MapFogVertex {
  float u, v;
  uint8_t rgba[4];
  float x, y, z;
};
static_assert(sizeof(MapFogVertex) == 24, "24-byte fog vertices");

struct MapPage {
  int32_t picture;
  int32_t mapId;
  int32_t floor;
  uint8_t inUse;
  uint8_t fogReady;
  uint8_t switching;
  int32_t state;         // 0 fading in, 1 shown, 2 leaving
  float fadeTimer;       // 0..6
  int32_t record;        // MapMenuTable index, -1 none
  int32_t minX, minY, minZ, maxX, maxY, maxZ;
  int32_t widthPx, heightPx;
  float explored[4];     // min x, min y, max x, max y (page pixels)
  float cursorX, cursorY;
  float scrollX, scrollY;
  float scaleX, scaleY;
  float offsetX;
  float topY;
  float pageScale;
  float zoom;
  MapFogVertex* fogMesh;
  int32_t fogCount;
  const EventMarkerRecord* linkMarker;
};

// The navigation pin; kept in the menus area so it outlives the menu.
struct MapNavPin {
  int32_t kind;          // 1 event marker, 0 MapIconList entry
  int32_t id;            // -2 none
  float pageX, pageY;
  int32_t pin;
  int32_t mapId;
  int32_t floor;
  float worldX, worldY;
};

// The panel that slides in for the hovered icon: kinds 2 warp point, 3 cooperation event,
// 4 location, 5 item point, 6 event marker, 7 area (with its warp destinations); 0 none.
struct MapInfoPanel {
  int32_t kind, wantedKind;
  int32_t key, wantedKey;
  const MapIconEntry* icon;
  const MapIconEntry* wantedIcon;
  uint8_t worldFlag;
  int32_t picture;                 // texture slot, -1 none
  AsyncLoadRequest* request;
  char path[kMapPanelPathBytes];   // relative path of the wanted picture; empty none
  char fullPath[kMapPanelPathBytes];
  const char* name;
  const char* text;
  float slide;                     // 0..6
  float pictureFade;               // 0..6
  int32_t loadSerial;              // never below 3
  const WarpRecord* destinations[kMapPanelDestinations];
  const WarpRecord* chosen;
  int32_t count, cursor;
  float clock;
  float listFade;                  // 0..7
  int32_t listState;               // 0 idle, 1 opening, 2 choosing, 3 closing
  int32_t areaRecord;              // kind 7: the area's MapMenuTable record, -1 none
};

struct MapMenuState {
  int32_t iconSheet, menuSheet;
  int32_t setPictureA, setPictureB;
  int32_t helpLarge, helpSmall;
  int32_t windowSheet;   // "system/if_win.itp": the event-marker balloon's frame
  int32_t mode;          // 0 area view, 1 world view
  int32_t returnToCamp;
  int32_t scratch;
  int32_t hoverKind;     // 0 MapIconList entry, 1 event marker
  int32_t hoverId;       // -1 nothing
  float snapX, snapY;
  float snapRing;
  uint8_t floorListOpen;
  float floorListBlend;
  int32_t floorAtListOpen;
  int32_t doneA, totalA, doneB, totalB;
  float idleTimer;
  float pitch;
  float speedX, speedY;
  float pitchInput, zoomInput;
  float clock;
  float scrollTween[6];  // target x, y, start x, y, duration, elapsed
  float zoomTween[4];    // target, start, duration, elapsed
  float pageFade;
  float filterPosition;
  uint8_t legendShown;
  float legendFade;
  MapPage page[2];
  int32_t requestedMap;
  // World view (its set-up and drawing fill the rest).
  int32_t worldPicture;
  int32_t worldSelection;
  uint8_t worldReady;
  int32_t worldState;    // 0 fading in, 1 shown, 2 entering the selected area
  float worldTimer;
  int32_t worldAreaCount;
  int32_t* worldAreas;
  float worldBounds[4];
  float worldCursor[2];
  float worldScroll[2];
  float worldZoom;
  int32_t shownTitle, wantedTitle;
  float titleFade;
  uint32_t openFlags;
  MapHighlight highlights[kMapHighlights];
  int32_t highlightCount;
  uint8_t* workBuffer;
  // World view set-up.
  float worldStart[2];
  int32_t worldStartMap;
  int32_t worldPick;
  CNode* worldModel;
  CNode* worldModels[2];           // "_south", "_north"
  uint8_t worldModelLoaded;
  CNode* worldAreaNodes[kMapWorldAreas];
  float worldAreaCentres[kMapWorldAreas][2];
  float areaHighlight[kMapWorldAreas];
  int32_t secondCount, secondSelection;
  int32_t secondRecords[kMapWorldAreas];
  CNode* secondNodes[kMapWorldAreas];
  MapFogVertex* worldFog;
  int32_t worldFogCount;
  Matrix44 worldPlane[2];          // place the world-area model
  Matrix44 worldView, worldIcon, worldProjection;
  // Area view matrices, written by its draw.
  Matrix44 areaModel, areaIconWorld, areaView, areaProjection;
  float subAreaFade;               // 0..8
  int32_t hoveredSubArea;          // page 0's hovered sub-area: its index in the sub-area table, -1 none
  uint8_t loggedVScale;
  MapInfoPanel panel;
  // The minimap model the sub-areas of map 526 are picked on: loaded at open (owned) or the
  // scene's own map model; its pixels per model unit and placement on map 526's page.
  CNode* minimapModel;
  uint8_t minimapOwned;
  float minimapScale[2];
  float minimapOffsetX, minimapTopY;
};

// Pad actions and numbered actions of a frame, one bit each.
enum MapPadBit : uint32_t {
  kMapPadFloors = 1u << 2,
  kMapPadLeft = 1u << 8,
  kMapPadRight = 1u << 9,
  kMapPadUp = 1u << 10,
  kMapPadDown = 1u << 11,
  kMapPadDecide = 1u << 12,
  kMapPadCancel = 1u << 13,
  kMapPadZoomOut = 1u << 14,
  kMapPadZoomIn = 1u << 15,
};
enum MapActionBit : uint32_t {
  kMapActFilterNext = 1u << 0,  // action 8
  kMapActFilterPrev = 1u << 1,  // action 9
  kMapActEnter = 1u << 2,       // action 121
  kMapActHome = 1u << 3,        // action 122
  kMapActPin = 1u << 4,         // action 124
  kMapActLegend = 1u << 5,      // action 125
  kMapActFloors = 1u << 6,      // action 163
};

// What the menu reads of one frame.
struct MapMenuInput {
  float step = 1.0f;
  float stickX = 0, stickY = 0;  // left stick, -127..127
  float rightY = 0;              // right stick vertical, -127..127
  float mouseDy = 0, wheel = 0;
  uint32_t padHeld = 0, padPressed = 0, padRepeat = 0;
  uint32_t actions = 0;          // newly pressed
  bool blocked = false;          // the game or the scene takes no input now
  uint32_t gameState = 0;        // the game record's state word (bit 0x200: a modal dialog runs)
};

// What the menu needs of the rest of the game; each may be null (then: no sound, the answer
// no, no texture, nothing queued, no player, an empty icon list, an empty world list).
struct MapMenuHooks {
  void (*playSe)(int32_t number) = nullptr;
  int32_t (*runModalDialog)(GameScene* scene, const char* text, int32_t defaultAnswer, int32_t allowCancel,
                            int32_t dimLevel, int32_t value) = nullptr;
  void (*queueScript)(GameScene* scene, const char* label) = nullptr;
  int32_t (*loadTexture)(const char* name) = nullptr;  // -1 for an empty name or a failure
  void (*releaseTexture)(int32_t slot) = nullptr;
  void (*releaseFog)(void* mesh) = nullptr;            // null: queued as a deferred release
  int32_t (*currentMap)(GameScene* scene) = nullptr;
  bool (*playerPosition)(GameScene* scene, float* x, float* y) = nullptr;  // world units
  int32_t (*playerFloor)(GameScene* scene) = nullptr;  // layer under the player
  MapIconEntry* (*iconList)(GameScene* scene) = nullptr;  // kMapIconListSize entries
  const char* (*warpQuestion)() = nullptr;             // literal text with one %s
  // World mapping: whether reveal id r is mapped, and the party's stored world position with
  // the current world-mapping point's reveal id (-1 none).
  bool (*worldRevealed)(GameScene* scene, int32_t revealId) = nullptr;
  int32_t (*worldPoint)(GameScene* scene, float* x, float* y) = nullptr;
  // The party's trail ring (64 entries, x below -32767 empty) and its next write index.
  bool (*trail)(GameScene* scene, const float** xy, const int32_t** floors, int32_t* next) = nullptr;
  // A picture's full path below the data folder ("%s/%s").
  bool (*dataPath)(const char* relative, char* out, int32_t size) = nullptr;
  // The map-name table's texts of a name id (which 0 first, 1 second); null none.
  const char* (*mapName)(int32_t nameId, int32_t which) = nullptr;
  // The wording of the menu's fixed texts (prompts, labels) by MapMenuText; null or "" none.
  const char* (*literal)(int32_t number) = nullptr;
  // Item point of an index: its three items and rates (the first rate 1000); false beyond the
  // table. An item's line text "#%dI%s" (icon number, name).
  bool (*itemPoint)(int32_t index, int32_t items[3], int32_t rates[3]) = nullptr;
  void (*itemLine)(int32_t item, char* out, int32_t size) = nullptr;
  // Runs a script label at once with one argument; false when it could not run.
  bool (*callScript)(GameScene* scene, const char* label, int32_t argument) = nullptr;
  // Draws a model with a colour multiplier (null: the model's own draw).
  void (*drawModel)(CNode* model, const Matrix44* view, const Matrix44* projection, const float colour[4]) = nullptr;
  // The minimap model: loaded and posed from a data path (null when it cannot be), its release,
  // and the scene's own map model re-posed (null when there is none).
  CNode* (*loadMinimapModel)(const char* path) = nullptr;
  void (*releaseMinimapModel)(CNode* model) = nullptr;
  CNode* (*sceneMapModel)(GameScene* scene) = nullptr;
  // Draws effect layer 0..6 of effect group 1 with the view's matrices.
  void (*drawEffectLayer)(int32_t layer, const Matrix44* view, const Matrix44* projection) = nullptr;
};

// The menu's fixed texts, by their number in the literal text table (a free block: the key
// configuration's rows own the numbers from 1085 up).
enum MapMenuText : int32_t {
  kMapTextWarpPrompt = 323,
  kMapTextAreaPrompt = 324,
  kMapTextCompletion = 325,
  kMapTextExplored = 326,
  kMapTextBoxRatio = 327,
  kMapTextBoxMarks = 328,
  kMapTextSubFirst = 329,
  kMapTextSubSecond = 330,
  kMapTextSubGraffiti = 331,
  kMapTextPromptPrefix = 332,
  kMapTextPromptFormat = 333,
  kMapTextPinRelease = 334,
  kMapTextPlaceholder = 335,
  kMapTextWarpQuestion = 336,  // one %s: the destination
  kMapTextMarkerFirst = 337,   // the event-marker balloon's type labels
  kMapTextMarkerSecond = 338,
  kMapTextMarkerThird = 339,
};

void SetMapMenuHooks(const MapMenuHooks& hooks);
MapMenuHooks& GetMapMenuHooks();

bool IsSixFloorMapId(int32_t mapId);
bool IsSixFloorMap(const MapMenuState* state);
int32_t GetMapFloorCount(const MapMenuState* state);
// Warp point w counts as blocked under game flag 512 or 637 or when in the disable list; a
// negative id never.
bool IsWarpBlocked(GameScene* scene, int32_t warpId);
bool IsAreaWarpBlocked(GameScene* scene, int32_t mapId);
// Colour word of an icon of the given kind and warp id (-1 none): white or grey.
uint32_t MapWarpColour(GameScene* scene, int32_t kind, int32_t warpId);

// Range snapping into a page: 25-unit steps, 0.16 pixels per unit.
void MapPageSnapRange(MapPage* page, int32_t minX, int32_t minY, int32_t minZ, int32_t maxX, int32_t maxY,
                      int32_t maxZ);
inline void MapWorldToPage(const MapPage& page, float x, float y, float* px, float* py) {
  *px = (x + page.offsetX) * page.scaleX;
  *py = (page.topY - y) * page.scaleY;
}

// Sheet cell of an icon kind: column (k - 1) mod 8, row (k + 7) div 8, half-texel inset.
void MapIconCellUV(int32_t kind, float sheetWidth, float sheetHeight, float* uL, float* vT, float* uR, float* vB);
// The four strip vertices of an icon leaned 45 degrees toward the camera.
void BuildMapIconQuad(float x0, float y0, float x1, float y1, float z, float uL, float vT, float uR, float vB,
                      float alpha, uint32_t colour, MapFogVertex out[4]);
inline uint8_t MapIconAlphaByte(float alpha) {
  return static_cast<uint8_t>(std::min(std::max(alpha, 0.0f), 1.0f) * 255.0f);
}
// The same quad with the alpha already a byte, for the batched passes that share one alpha.
inline void BuildMapIconQuadBytes(float x0, float y0, float x1, float y1, float z, float uL, float vT, float uR,
                                  float vB, uint8_t a, uint32_t colour, MapFogVertex out[4]) {
  const float h = y1 - y0;
  const float cy = (y0 + y1) * 0.5f;
  const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                b = static_cast<uint8_t>(colour);
  const float low = cy + 0.35355f * h, high = cy - 0.35355f * h, lean = z - 0.7071f * h;
  out[0] = {uL, vB, {r, g, b, a}, x0, low, z};
  out[1] = {uL, vT, {r, g, b, a}, x0, high, lean};
  out[2] = {uR, vB, {r, g, b, a}, x1, low, z};
  out[3] = {uR, vT, {r, g, b, a}, x1, high, lean};
}

// Draws one icon through the renderer's custom buffer: a negative slot logs "TexID 変" and a
// renderer outside its drawing window logs its refusal; neither draws.
void DrawMapIconQuad(CTexMgr* textures, int32_t slot, const Matrix44* world, const Matrix44* view,
                     const Matrix44* projection, float x0, float y0, float x1, float y1, float z, float uL, float vT,
                     float uR, float vB, float alpha, uint32_t colour);

bool OpenMapMenu(GameScene* scene, int32_t returnToCamp, int32_t mapId, int32_t openFlags);
// The scene's release of menu type 1 (its menu-close step): everything the menu holds, the
// record, and the warp-disable list emptied.
void ReleaseMapMenu(GameScene* scene, void* handle);
// Closes an open map menu outside the scene's close step.
void CloseMapMenu(GameScene* scene);

void MapMenuInit(GameScene* scene, MapMenuState* state, int32_t returnToCamp, int32_t mapId, uint32_t openFlags);
void MapMenuClose(GameScene* scene, MapMenuState* state);
void MapPageOpen(GameScene* scene, MapMenuState* state, int32_t mapId, int32_t floor);
void MapPageSwitch(GameScene* scene, MapMenuState* state, int32_t mapId, int32_t floor);
void MapPageStep(GameScene* scene, MapMenuState* state, float step);
void MapPageLoadPicture(MapMenuState* state, int32_t k);
void MapPageReleasePicture(MapMenuState* state, int32_t k);
void MapPageResetCursor(GameScene* scene, MapMenuState* state, int32_t k);
void MapPageBuildFog(GameScene* scene, MapMenuState* state, int32_t k);

int32_t MapMenuProcess(GameScene* scene, MapMenuState* state, const MapMenuInput& input);
void MapInfoPanelDrive(GameScene* scene, MapMenuState* state, const MapMenuInput& input);
int32_t MapAreaViewUpdate(GameScene* scene, MapMenuState* state, const MapMenuInput& input);
int32_t MapWorldViewUpdate(GameScene* scene, MapMenuState* state, const MapMenuInput& input);

const MapIconEntry* MapGetHoveredIcon(GameScene* scene, const MapMenuState* state);
bool MapIconFilter(GameScene* scene, const MapMenuState* state, int32_t type, const MapIconEntry* icon,
                   const EventMarkerRecord* marker);
// The filter's per-kind rules (map set mode, flag 766, marker category) worked out once for a
// pass over many icons; the per-icon rest (highlights, warp kinds) is `MapIconFilter`'s below.
struct MapIconFilterPass {
  const MapMenuState* state;
  uint64_t kinds;  // bit k: kind k passes the per-kind rules
  int32_t filterMode;
  bool flag766;
  int32_t category;
};
MapIconFilterPass MapIconFilterBegin(const MapMenuState* state);
// Markers and the warp kinds need the per-icon checks; every other icon is decided by its kind.
bool MapIconFilterChecked(const MapIconFilterPass& pass, int32_t type, const MapIconEntry* icon,
                          const EventMarkerRecord* marker);
inline bool MapIconFilter(const MapIconFilterPass& pass, int32_t type, const MapIconEntry* icon,
                          const EventMarkerRecord* marker) {
  if (!marker && type >= 0 && type < 64 && type != 13 && type != 14 && type != 20) return pass.kinds >> type & 1u;
  return MapIconFilterChecked(pass, type, icon, marker);
}
bool MapIconWorldPos(GameScene* scene, const MapIconEntry* icon, float* x, float* y);
// The tables and flags `MapIconWorldPos` reads, looked up once for a pass over many icons.
struct MapWorldPosPass {
  bool restricted;  // game flag 578
  bool warpingBlocked;
  const EventMarkerRecord* markers;
  int32_t markerCount;
  const WarpRecord* warps;
  int32_t warpCount;
  const LocationRecord* locations;
  int32_t locationCount;
  const CoopEventRecord* coops;
  int32_t coopCount;
};
MapWorldPosPass MapIconWorldPosBegin();
bool MapIconWorldPos(GameScene* scene, const MapWorldPosPass& pass, const MapIconEntry* icon, float* x, float* y);
bool MapSnapCursor(GameScene* scene, MapMenuState* state, const MapMenuInput& input);
void MapTogglePin(GameScene* scene, MapMenuState* state);
void MapToggleLegend(MapMenuState* state);
bool MapDecide(GameScene* scene, MapMenuState* state, int32_t kind, int32_t id);
bool MapRequestWarp(GameScene* scene, MapMenuState* state, int32_t warpId);
bool MapHomeWarpByMarker(GameScene* scene, MapMenuState* state);
bool MapHomeWarpAsk(GameScene* scene, MapMenuState* state);

// Script requests while the menu is open: the scroll tween restarts from the current scroll; an
// area of the world list is entered; the area view leaves to the world view (the caller plays
// the sound); the scroll and zoom tweens start.
void MapMenuResetView(MapMenuState* state);
void MapMenuSelectArea(MapMenuState* state, int32_t mapId);
void MapMenuEnterCurrentPlace(GameScene* scene, MapMenuState* state);
void MapMenuSetViewPos(MapMenuState* state, float x, float y, float duration);
void MapMenuSetZoom(MapMenuState* state, float zoom, float duration);

// ---- World view ----
void WorldMapSetup(GameScene* scene, MapMenuState* state, int32_t mapId);
void LoadWorldAreaModel(MapMenuState* state);
void BindWorldAreaNodes(MapMenuState* state);
void BuildWorldFogGrid(GameScene* scene, MapMenuState* state);
// Frees the model, the picture, the fog strip and the lists.
void WorldMapRelease(MapMenuState* state);
// Game flag and bit of a warp point's open state; false for ids never opened by a flag.
bool WarpOpenFlagBit(int32_t warpId, int32_t* flag, int32_t* bit);
bool IsWarpOpen(int32_t warpId);
// The world area (or, with second, the sub-area) whose node's meshes a vertical segment through
// the world point hits (only the listed nodes are pickable); -1 none.
int32_t MapWorldPickArea(const MapMenuState* state, float x, float y, bool second);
// The index of map 526's sub-area record under page 0's cursor on the minimap model; -1 none.
int32_t MapPickSubArea(const MapMenuState* state);
// Model picks: sets `bits` on a node and every node below it; the nearest mesh hit of the
// segment a-b among the tree's pickable (kNodeCollidable) nodes, null for none; whether `hit`
// is `node` or lies below it.
void MapSetFlagsTree(CNode* node, uint32_t bits);
CNode* MapNearestMeshHit(CNode* root, const Vec4& a, const Vec4& b);
bool MapNodeWithin(const CNode* hit, const CNode* node);

// ---- Info panel ----
void MapInfoPanelSetup(MapInfoPanel* panel, int32_t kind, int32_t key, const MapIconEntry* icon, uint8_t worldFlag);
void MapInfoPanelLoadPicture(MapInfoPanel* panel);
void MapInfoPanelClear(MapInfoPanel* panel);
// Gives the read request back to the pool once no read is in flight.
void MapInfoPanelReleaseRequest(MapInfoPanel* panel);
void MapInfoPanelInput(GameScene* scene, MapInfoPanel* panel, const MapMenuInput& input);
void MapInfoPanelSelectPicture(MapInfoPanel* panel);
bool MapInfoPanelHasUsableDestination(GameScene* scene, const MapInfoPanel* panel);
void MapInfoPanelDraw(GameScene* scene, const MapInfoPanel* panel);
float MapInfoPanelNameWidth(const MapInfoPanel* panel);
float MapInfoPanelTextHeight(const MapInfoPanel* panel);
// The item lines of an item point's (item, rate) pairs: distinct item ids with a rate, in order.
int32_t MapItemPointLines(const int32_t items[3], const int32_t rates[3], int32_t out[3]);
// Busy: the destination list is open, which locks the stick and buttons.
bool MapInfoPanelBusy(const MapMenuState* state);

// ---- Drawing ----
// The HUD is hidden: the UI-hide word has a bit of 0x200401, the second hide word is set, the
// scene is busy (0x68) or either event lock is held.
bool MapHudHidden(GameScene* scene);
// The UI-hide word has a bit of 0x401 (cursor guides, mission line, prompts and hints go).
bool MapHudHideBits(GameScene* scene);
// The world-area model in its two glow passes: the areas, then the sub-areas brighter.
void DrawWorldAreaModel(MapMenuState* state);
int32_t DrawMapMenu(GameScene* scene, MapMenuState* state);
void DrawAreaMapView(GameScene* scene, MapMenuState* state);
void DrawWorldMapView(GameScene* scene, MapMenuState* state);
void DrawAreaInfoBoxes(GameScene* scene, MapMenuState* state, float step);
// The balloon over an event marker that the panel names.
void DrawEventMarkerBalloon(GameScene* scene, MapMenuState* state);
// The trail's ribbon as triangles (6 vertices a quad) in page pixels; returns the vertex count.
int32_t BuildPlayerTrail(const MapMenuState* state, const float* xy, const int32_t* floors, int32_t next,
                         int32_t length, float spacing, MapFogVertex* out, int32_t capacity);
void DrawPlayerTrail(GameScene* scene, MapMenuState* state, float alpha);
// The guide box and lines: 24 rectangles as 48 corner vertices (2 per rectangle).
int32_t BuildCursorGuides(float ax, float ay, uint8_t alpha, float bx, float by, float e, TexturedVertex2D out[48]);
void DrawCursorGuides(float ax, float ay, uint8_t alpha, float bx, float by, float e);
// "%3d.%03d%%" of a completion value in 1/100,000 and "%d.%d%%" of a ratio.
void FormatMapCompletion(int32_t value, char* out, int32_t size);
void FormatMapRatio(float ratio, char* out, int32_t size);
