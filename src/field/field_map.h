// The current field map of a scene and the scene values the map code reads and writes: the
// `FieldMap` record with its models and special nodes, the fog blocks, the light state, the
// camera values, and the `FieldScene` that holds them together with the map argument loader and
// the entry and event-box tables.
#pragma once
#include <cstdint>

#include "field/entry_markers.h"
#include "field/frame_hooks.h"
#include "chara/map_query.h"
#include "game/area_records.h"
#include "libmisc/entrytable.h"
#include "libmisc/maths.h"

#include "field/area_change.h"
#include "field/env_blend.h"
#include "field/fade_areas.h"
#include "field/fog_lights.h"
#include "field/map_lights.h"
#include "field/map_model_ops.h"
#include "field/submaps.h"

class CNode;
struct GameContext;
struct GameScene;
struct EnvPreset;

constexpr int32_t kMapSpecialKinds = 17;
constexpr int32_t kMapObjectEntries = 2560;
constexpr int32_t kMapNameBytes = 32;
constexpr int32_t kTrackPoints = 64;
constexpr int32_t kFogBlocks = 6;
constexpr uint32_t kNodeHidden = 0x20;  // cleared: drawn
constexpr int32_t kMapPointList = 128;

// The map model's collision-attribute nodes, in flat-list order, with their attribute masks.
struct MapSpecialNodes {
  CNode** nodes;     // one allocation: total pointers, then total masks
  uint32_t* masks;
  int32_t total;
  // CA_, CM_, CT_, FA_, CI_, WL_, CK_, CS_, EV_, NR_, SK_, NK_, FN_, WS_, DO_, CR_, CD_
  int32_t counts[kMapSpecialKinds];
};

struct MapObjectEntry {
  uint64_t key;
  void* owned;  // general heap, freed with the map
  uint64_t value;
};

struct ProjectedPicture {
  int32_t enabled;
  float scale;
  int32_t b, c, d;
  float e, f, g;
  int32_t slot;  // -1: none
};

struct SecondPicture {
  float a, b;
  int32_t slot;  // -1: none
  int32_t flag;
};

struct FieldMap : SceneFieldMapBase {
  Matrix44 rootMatrix;
  Vec4 start;
  Vec4 positions[15];
  Vec4 envColorTarget;
  Vec4 quadOrigins[3];
  // Environment entry e = k + 3j of block k: colour and the eight parameter arrays.
  Vec4 envColors[6];
  float envParams[8][6];
  // The volume light's colour (xyz), and its scale, intensity and persistence (xyz); each with
  // the map's own, which the reset takes back.
  Vec4 volumeFirst, volumeFirstCopy, volumeSecond, volumeSecondCopy;
  float shadowBounds[5];
  float camera[6];  // the default camera pose of the map
  // Map-menu block.
  int32_t menuWord;
  int32_t menuMapId;    // -1 none
  int32_t mapListRow;   // -1 none
  int32_t mapListRowValue;
  int32_t storeyCount;
  float gridValues[2];
  float menuSize[4];
  float mapListValue;  // radians
  int32_t lightBudget;
  float glare[8];
  float dof[5];
  // Gradation colours g0-g3 and g4-g7, the gradation value g8; the two lens-flare values.
  float gradation[9];
  float lensFlare[2];
  int32_t soundKind;
  float ao[8];
  int32_t areaId;
  int32_t mapId;
  Vec4 sceneColor1;
  Vec4 sceneColor2;
  CNode* mainModel;
  CNode* secondModel;
  CNode* layerModel;
  CNode** shadeNodes;
  CNode** hsNodes;
  MapSpecialNodes special;
  uint64_t eventBlock[4];
  CNode* dlight;
  CNode* keyNodes[4];  // record 0x4019
  // Layer parts: one allocation of nodes, alphas and hit bytes.
  CNode** layerNodes;
  float* layerAlpha;
  uint8_t* layerHit;
  MapObjectEntry objects[kMapObjectEntries];
  int32_t objectCount;
  int32_t shadeCount;
  int32_t hsCount;
  int32_t layerCount;
  uint8_t volumeFlag;
  uint8_t followFlag;
  uint8_t colorHold;  // set: the scene keeps its light colours
  // Environment state bytes: byte k + 3j for block k. Fog block b reads byte b as its state:
  // 0 idle, 1 follows the map's fog values, 2 follows its own sources.
  uint8_t envState[12];
  char mapName[kMapNameBytes];
  char baseName[kMapNameBytes];
  char secondName[kMapNameBytes];
  ProjectedPicture picture;
  SecondPicture picture2;
  EnvPreset* presets;
  int32_t presetCount;
  uint8_t hasCamera;  // record 0x401A gave the default camera pose
  // The collision meshes the character queries test: the special nodes' list as theirs.
  CollisionMeshList collision;
  // The position list the object list's point entries fill.
  Vec4 pointList[kMapPointList];
  int32_t pointCount;
};

struct FogBlock {
  uint8_t fading;
  uint8_t target[3];
  uint32_t source;  // 0xAARRGGBB
  float sourceValues[5];
  float targetValues[5];
  float currentValues[5];  // values 1, 2, 5, 3, 4
  float value6[3];         // target, source, current
  float value7[3];
  float timer;
  float color[3];
};

struct VecFade {
  Vec4 from, to;
  float duration, elapsed;
  int32_t curve;  // 0 not running
};
struct ScalarFade {
  float from, to, duration, elapsed;
  int32_t curve;
};

struct SceneLight {
  Vec4 direction;  // w 1.0 when taken from a DLight node
  Vec4 draw1, draw2;
  Vec4 viewDirection;
  Vec4 cameraLight;
  Vec4 viewCameraLight;
  Vec4 mapColor;
  Vec4 shadowColor;
  Vec4 second, secondWork;
  VecFade fades[6];
  ScalarFade scalarFades[2];
  uint8_t fadeOn[8];
};

// What the map code reads of the camera until the camera is its own record.
struct FieldCamera {
  Matrix44 view;
  Matrix44 mapMatrix;
  Vec4 position;
  Vec4 viewDirection;
  float nearClip, farClip;
  float ideal[6];
  float pose[6];
  float poseMarker;
  uint8_t inWater;
  float distance[5];  // A, B, C, D, E of the instanced-object view distance
};

// The party leader as the map code sees it.
struct FieldLeader {
  uint8_t present;
  uint8_t partyMember;
  uint8_t inWater;
  float depth;
  Vec4 position;
  int32_t hp, extraHp, hpMax;
};

// The scene's parameter block of the Kessmoor view: the nodes a script shows in that view point
// here. The view's drawing gives the values their meaning; nothing reads them yet.
struct KessmoorParams {
  float values[4];
};

struct MapArgLoader {
  int32_t state;  // 0x40000000 after a read, -1 when the file is missing
  void* textManager;  // the context's script-text manager once the context carries one
  int32_t serial;
};

struct FieldScene : SceneFieldBase {
  FieldMap map;
  GameContext* context;
  MapArgLoader loader;
  EntryTable entries;
  EventBoxTable boxes;
  FogBlock fog[kFogBlocks];
  SceneLight light;
  FieldCamera camera;
  FieldLeader leader;
  Matrix44 mapRoot;
  float mapTime;
  float timeStep;
  float frameStep;   // logic ticks times the game speed
  float fieldStep;   // 1.0 per logic tick
  uint32_t stopBits;
  int32_t holdState;
  uint32_t contextBits;  // 0x8 pause, 0x209 no alarm, 0x401 mode
  int32_t tickMode;
  int32_t frameTicks;
  int32_t rateWord;
  Vec4 envColor;
  Vec4 envColorTargetCopy;
  int32_t envOverride;  // -1 none
  uint8_t tint[4];
  float tintFactor[4];
  uint8_t flash[4];
  float dimTimer, dimLevel;
  uint8_t dimByte;
  uint8_t firstSequence;
  float tickPrevious, tickCurrent;
  float sunVisibility;
  int32_t occlusion[2];  // the lens-flare samples of the oldest frame row, -1 not ready
  int32_t renderWidth, renderHeight;
  float shadowWork[6];
  float shadowOffset;        // a script's lift of the characters' shadows
  uint8_t memberHidden[20];  // party slots an event hid, by slot
  float aoWork[8];
  int32_t areaId;
  char areaName[64];
  int32_t sealId;
  uint32_t sealBits[12];
  int32_t menuOrigin[2];
  float menuOriginF[2];
  int32_t groundKind;
  int32_t fishingKind;
  int32_t lightBudget;
  int32_t sceneChanged;
  int32_t currentStorey;
  int32_t soundEnvKind;
  float drawFog[4];
  float drawFogColor[4];
  // What the main (0) and second (1) roots take of the fog: colour, values 1, 2 and 5.
  float rootFog[2][6];
  float track[kTrackPoints][2];
  int32_t trackIndex;
  int32_t trackMapIds[kTrackPoints];

  // Lights and map-side helpers.
  MapLightManager* mapLights;  // made by FieldSceneMapLights (its lock keeps it out of copies)
  FogLightSet fogLights;
  CsFadeSlots csFade;
  SubMapSet submaps;
  uint8_t menuSceneOpen;
  uint8_t leaderLightSwitch;
  float leaderLightLevel;  // the leader's own light, 0 .. 10
  int32_t leaderLightOff;  // nonzero: the draw globals get no leader light
  float secondLightColour[3];
  float secondLightStrength;
  const char* scopeNames[2];  // the object list's search scope, null when unset
  // The frame passes' values (frame_hooks.h).
  FrameSceneValues frame;
  // The area change's pending arrival and what the last change left (area_change.h).
  AreaChangeState areaChange;
  // The environment's current, base and target copies and their blend (env_blend.h).
  EnvBlendState envBlend;
  // The minimap grid, layer classes, attachment path and character effect table
  // (map_model_ops.h).
  MapModelState mapModels;
  KessmoorParams kessmoor;
  // The beads along the entries near the leader (entry_markers.h).
  EntryMarkers entryMarkers;
};

// Zero-fills a scene and gives the map and the scene their start values.
void FieldSceneInit(FieldScene* scene, GameContext* context);
// Releases the current map and the tables of the scene.
void FieldSceneFree(FieldScene* scene);
// An empty model root in the heap, and its release (null afterwards; null is allowed).
CNode* NewMapRootNode();
void DeleteMapRootNode(CNode*& node);
// Gives the game scene its field records (made once, kept until detached); false when out of
// memory.
bool FieldSceneAttach(GameScene* scene, GameContext* context);
// The map set-up's party placement: every member character in play and in the list (states 1,
// 2 and 3) at the start point, the others out of play.
void PlacePartyAtStart(FieldScene* scene, const Vec4& start);
void FieldSceneDetach(GameScene* scene);
// The scene's field records as the field's own types (the scene holds them by their game-side
// bases); null until attached.
FieldScene* SceneField(const GameScene* scene);
FieldMap* SceneFieldMap(const GameScene* scene);

// The game flag n of the scene's context; 0 without one or outside 0..19999.
int32_t FieldFlag(const FieldScene* scene, int32_t n);
// The nodes of the model whose names begin with prefix, without those inside another's subtree
// (an owning array in *out, null when none).
int32_t CollectTopNodes(CNode* model, const char* prefix, CNode*** out);
// The scene's map-light manager, made (reset) on first use; null only when out of memory.
MapLightManager* FieldSceneMapLights(FieldScene* scene);
void FieldSetFlag(FieldScene* scene, int32_t n, int32_t value);

// Lower-cased base name without folder and extension, at most 31 characters.
void MapNameOf(char* out, const char* path);
// The map's base name: mp1101b -> mp1101, mp2101_g02 -> mp2101_g, mp3101-2a -> mp3101-2.
void MapBaseNameOf(char* out, const char* mapName);

bool LoadFieldMap(FieldScene* scene, const Vec4& start, uint8_t follow, const char* mainFile,
                  const char* secondFile, const char* mapName);
bool SetupFieldMap(FieldScene* scene);
bool ReleaseFieldMap(FieldScene* scene, const char* mapName);
CNode* CollectModelSystemNodes(CNode* model, MapSpecialNodes* out);
// A character model's special nodes as one MemAlloc block the caller frees: the node pointers
// (the masks follow them); the count, 0 with none (*out null).
int32_t CollectCharSystemNodes(CNode* model, CNode*** out);
void SetMapNodeKey(FieldMap* map, const char* nodeName, int32_t frame, float x, float y, float z);
void ClearSceneRegions(FieldScene* scene);

// A node of the model: "@name" by prefix, else by exact name; null without a model.
CNode* FindMapNode(CNode* model, const char* name);
