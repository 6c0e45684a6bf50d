// The field area's state: one record, the only mutable file-scope object of the area. It holds
// the hooks through which the map code reaches the systems that come later (object placement,
// submaps, mini areas, group objects, scripts, the camera, the draw globals); each empty hook
// answers its "nothing there" value.
#pragma once
#include <cstdint>

#include "field/spawn_party.h"
#include "field/group_objects.h"
#include "render/kernel/render_state.h"
#include "render/mesh/model_constants.h"
#include "field/area_change.h"
#include "field/chara_lights.h"
#include "field/async_load.h"
#include "field/chr_load_commands.h"
#include "field/appearance_commands.h"
#include "field/dungeon_floor.h"
#include "field/field_queries.h"
#include "field/frame_hooks.h"
#include "field/look_commands.h"
#include "field/map_gimmick_commands.h"
#include "field/item_commands.h"
#include "field/participant_commands.h"
#include "field/party_commands.h"
#include "field/place_objects.h"
#include "field/query_commands.h"
#include "field/random_dungeon.h"
#include "field/record_commands.h"
#include "field/particles3d.h"
#include "field/scene_blend.h"
#include "game/context_sizes.h"
#include "libmisc/maths.h"
#include "libmisc/tcmemmgr.h"

class CNode;
struct MeshHit;
struct FieldScene;
struct DungeonLayout;
struct GameScene;
struct FreeCursorInstance;

// One row of the map list as the map code reads it.
struct MapListRow {
  float grid[2];
  float value;    // the row's angle, radians
  int32_t floors;
  int32_t altTint;
  const char* floorNames[15];  // null: empty
  const char* layerModel = nullptr;  // the layer model source; null or empty: none
  const char* eventText = nullptr;   // "file:label" posted when the map is set up; null: none
  const char* attachedFile = nullptr;  // an argument file placed with the map's own; null or empty: none
};

struct MiniAreaDesc {
  const char* name;
  float height;
  int32_t kind;
  bool flag;
  const float* points;  // count (x, y) pairs
  int32_t count;
};

struct PlaceArgs {
  bool fresh;
  int32_t ordinary;
  int32_t mapModel;
  float offset[3];
  float angle;
};

struct FieldHooks {
  void (*placeGroupObject)(FieldScene* scene, const char* name, const int32_t* values);
  void (*addMiniArea)(FieldScene* scene, const MiniAreaDesc& area);
  // The mini areas of the map go with it.
  void (*releaseMiniAreas)(FieldScene* scene);
  void (*keepMapScript)(FieldScene* scene, const char* name);
  void (*objectKindByName)(FieldScene* scene, const char* text);
  // The segment test of the layer queries (CNode::HitCheckMesh without a hook).
  int32_t (*hitCheckMesh)(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a, const Vec4* b,
                          MeshHit* hit, int32_t select, int32_t stopFirst, int32_t attr);
  void (*updateSIObjects)(FieldScene* scene, float viewDistance);
  void (*cameraSnapToIdeal)(FieldScene* scene, int32_t mode);
  void (*cameraUpdateShadowView)(FieldScene* scene, int32_t kind);
  // The floor list of the maps: 2D drawing on the 1920 x 1080 layout.
  float (*textWidth)(const char* text, float size);
  void (*drawPanel)(int32_t kind, float left, float top, float right, float bottom, uint32_t argb);
  // Centred on x, with its shadow.
  void (*drawText)(const char* text, float x, float y, float size, uint32_t argb);
  void (*drawIconCell)(int32_t icon, float x, float y, float width, float height, float alpha);
  void (*drawMarker)(float x, float y, float alpha);
  // The literal text shown for a hidden floor name; empty without a hook.
  const char* (*hiddenFloorText)();
  // A map's "file:label" event text: the file is loaded as an event script and the text posted
  // as an object event of the controlled character.
  void (*mapEventText)(FieldScene* scene, const char* file, const char* text);
  // Calls visit for each active instance (with a model) of the instanced objects, for the free
  // cursor's picking. Unset: there are no instances.
  void (*freeCursorInstances)(GameScene* scene, void (*visit)(void* user, const FreeCursorInstance& instance),
                              void* user);
};

// The light values the model drawing reads, copied from the scene (SceneLightToDraw) before
// each pass that draws models. The order is the drawing's.
struct DrawLight {
  Vec4 direction;       // the light's drawing copy
  Vec4 viewDirection;   // the same turned into view space, all four negated
  Vec4 shadowColor;     // the map's shadow colour
  Vec4 lightColor;      // the map's light colour
  LeaderLight leaderLight;  // all zero while the scene's leader light is off
  int32_t drawMode;     // the scene's draw-flags word (0x100: the background pass)
  int32_t lightMode;    // the scene's light mode (SetSceneLightMode)
  int32_t leaderLightOff;
  int32_t minimapPass;  // the scene's minimap-pass word (the minimap pass also writes it here)
  int32_t passWords[3]; // the draw passes' own words: the copy leaves them
  int32_t shadowPass;
  int32_t shadowReceive;
  float brightness;     // the game's brightness setting, percent
  Matrix44 shadowView;  // the rows the shadow pass multiplies with its views
  Matrix44 shadowProjection;
  float fog[4];         // the scene's drawing fog values
  uint8_t inWater;      // the camera is under water
  uint8_t drawingChr;   // a placed character is drawing (the scene's light selection is set)
};

// What the fade areas reach of the map collision and the node animations.
struct CsFadeHooks {
  // The first collision mesh of the attribute mask along the segment that has node flag 4: its
  // node, or null.
  CNode* (*segmentTest)(FieldScene* scene, const Vec4* from, const Vec4* to, uint32_t mask);
  // Points a node's draw value at the fade areas' value (the model drawing's own field).
  void (*pointDrawValue)(CNode* node, int32_t* value);
};

// Programs start unloaded: no shader of any stage.
struct CustomProgramSet {
  ShaderProgramObject items[kCustomShaderCount];
  CustomProgramSet() {
    for (ShaderProgramObject& p : items) p = ShaderProgramObject{-1, -1, -1, -1, -1, 0, nullptr};
  }
};

// Values of the frame's 3D pass that a menu's own 3D draw sets for its view and then gives
// back: the character light slot's mode, the root's draw word, the pass's three per-frame draw
// counters and its eight 3D draw parameters. Nothing of the field reads them yet.
struct Frame3DPassValues {
  int32_t charLightMode = 0;
  int32_t drawWord = 0;
  int32_t counters[3] = {};
  float params[8] = {};
};

// The view and projection of the pass that draws the objects' shadows (null: the scene
// camera's); main thread only, set and cleared around the pass.
struct ObjectShadowView {
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
};

struct FieldArea {
  FieldHooks hooks{};
  DrawLight drawLight{};
  Frame3DPassValues pass3D{};
  // What SceneToModelDraw hands the model draw callbacks.
  ModelScene modelScene{};
  ModelDrawSettings drawSettings{};
  // Lights and map-side helpers: the pools of character lights, node groups, submaps and group
  // objects, and the hooks of the fade areas.
  TCMemMgr charaLights{};
  TCMemMgr lodNodes{};
  TCMemMgr subMaps{};
  TCMemMgr groupObjs{};
  GroupObjHooks groupHooks{};
  CsFadeHooks csFadeHooks{};
  // The frame passes: the render context's target selection cache, its colour-pass flag, and
  // the passes of systems that come later.
  TargetSelection selection{};
  int32_t colorPass = 1;
  FrameDrawHooks frameHooks{};
  int32_t savedViewport[4] = {};  // the UI viewport bracket's restore value
  ObjectShadowView objectShadowView{};
  uint8_t gridClampLogged = 0;
  // The area change's reach into later systems.
  AreaChangeHooks areaChange{};
  FieldQueryHooks queries{};
  // Object placement: the later systems it creates through, and the loader's placement serial
  // (taken atomically: loader jobs place too).
  PlaceHooks place{};
  int32_t placeSerial = 0;
  uint8_t placeFieldsLogged = 0;
  // The asynchronous character loader.
  AsyncLoadArea async{};
  // The current random-dungeon layout (null: none) and the node-scope names one part's placement
  // runs under (empty otherwise).
  DungeonLayout* dungeonLayout = nullptr;
  char nodeUnitName[24] = {};
  char nodePointName[24] = {};
  // The random-dungeon parts of the game context and what their monster pass reads.
  RandomDungeonParts dungeonParts{};
  // The player classes' part of a party member's spawn.
  SpawnPartyHooks spawnParty{};
  // The 3D particle weather the event commands start, fade and stop.
  Particle3DHooks particles3D{};
  // The scene-blend pool the scene-blend commands create, find and release blends in.
  SceneBlendHooks sceneBlends{};
  // The full-screen copy and composite programs of the frame, loaded with the frame targets
  // (the device's demo programs stand in for the game's own).
  ShaderProgramObject copyProgram{-1, -1, -1, -1, -1, 0, nullptr};
  ShaderProgramObject compositeProgram{-1, -1, -1, -1, -1, 0, nullptr};
  // The post-process passes' programs, in the order of kCustomShaderNames, loaded with them.
  CustomProgramSet customPrograms{};
  // Object-list kinds that nothing places, each logged once (bit: kind >> 20).
  uint8_t unplacedKindsLogged[32] = {};
  // What the event participant commands reach in later areas.
  ParticipantHooks participants{};
  // The character loading commands' hooks, clock and the map's automatic characters.
  ChrLoadArea chrLoad{};
  // The emotion commands' icon-pool calls.
  EmotionIconCalls emotionIcons{};
  // What the party commands reach in later areas.
  PartyCommandHooks partyCommands{};
  // What the disguise commands reach in later areas.
  DisguiseHooks disguise{};
  // What the item commands reach in the sound front end.
  ItemCommandHooks itemCommands{};
  // What the map node and gimmick commands reach of the gimmick classes.
  MapGimmickHooks mapGimmicks{};
  // The character query commands' searches and map test.
  QueryCommandCalls queryCalls{};
  // The characters' state an event script kept to put back later.
  EventStateSnapshot eventState{};
};

FieldArea& GetFieldArea();
void ResetFieldArea();

// Fills every field of the draw-side record but the passes' own words from the scene, and the
// demo programs' light words.
void SceneLightToDraw(FieldScene* scene);
// The model draw callbacks' view of the field (the renderer's ModelDrawEnvironment): the fog
// ranges and colours of the field, back and water fog blocks, the light's two vectors, the
// camera's clip distances and the under-water switch, and the game's draw settings block (clear,
// as the game keeps it). Filled at each field frame's start; SceneToModelDrawClear lets go.
void SceneToModelDraw(FieldScene* scene);
void SceneToModelDrawClear();
