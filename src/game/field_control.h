// The player's part of the scene tick: the field tick (battle clocks, the event-skip mode,
// auto-heal, target sights and the seven field menus in their fixed order), the party action
// marks, and the map jump that carries the party from one map entry to another or to a named
// warp target.
#pragma once
#include <cstdint>

class SceneObject;
struct GameContext;
struct GameScene;

constexpr int32_t kFieldMenuRequests = 7;
constexpr double kBossTimerMax = 1800000.0;
constexpr int32_t kBattleMillisMax = 59999999;

// Menu request words, in order.
enum FieldMenuRequest : int32_t {
  kRequestCamp = 0,
  kRequestMap = 1,
  kRequestPage1A = 2,
  kRequestPage1B = 3,
  kRequestWarp = 5,
};

// PlayerFieldTick's answer bits.
constexpr int32_t kFieldEndsBranch = 1;
constexpr int32_t kFieldEndsFrame = 2;

// A row of the entry table: position, heading direction, map name and target entry.
struct MapEntry {
  float position[3];
  float direction[2];
  char mapName[64];
  int32_t targetEntry;
};

// A named warp target: the map text, the point that follows it, and a counter.
struct WarpTarget {
  char mapText[260];
  float point[4];          // x, y, z, angle
  int32_t counter;
};

struct FieldControlState {
  int32_t warpEntry;       // -1 none
  float warpTimer;
  char warpMapText[260];
  WarpTarget* warpTarget;  // the warp under way (game flag 506 101 or 102), null otherwise
  // Warp destinations the map menu leaves out: filled entries at the front, -1 free.
  int8_t warpDisable[128];
  int32_t partyActionWord;
  int32_t partyActionWords[2];
  float partySceneScale;
};

// What the field tick and the map jump reach in later areas. `step` runs a plain step by name
// (a step that only acts elsewhere); every other entry may be null (the empty answer beside it).
struct FieldControlHooks {
  void (*trace)(const char* name) = nullptr;
  void (*step)(GameScene* scene, const char* name, float value) = nullptr;
  // Input: the pad action input as the leader reads it, the leader's move input.
  bool (*padActionInput)(int32_t action) = nullptr;
  void (*moveInput)(float* x, float* y) = nullptr;
  // Characters.
  int32_t (*sceneChrCount)(GameScene* scene) = nullptr;
  SceneObject* (*sceneChr)(GameScene* scene, int32_t index) = nullptr;
  void (*healStored)(GameScene* scene, int32_t slot) = nullptr;  // an empty slot's stored HP
  void (*targetSight)(GameScene* scene, SceneObject* c) = nullptr;  // AddTargetSight for one place
  // Menus, sounds and the screen.
  void* (*openCampMenu)(GameScene* scene, int32_t page) = nullptr;
  void (*openActPictureMenu)(GameScene* scene) = nullptr;
  bool (*mapHasData)(GameScene* scene) = nullptr;
  bool (*isBossPhase)(GameScene* scene) = nullptr;
  void (*openMapOverlay)(GameScene* scene) = nullptr;
  void (*closeMapOverlay)(GameScene* scene) = nullptr;
  // The map jump.
  bool (*entryAt)(int32_t index, MapEntry* out) = nullptr;
  void (*cameraStep)(GameScene* scene, const char* name, const MapEntry* entry) = nullptr;
};

FieldControlHooks& GetFieldControlHooks();

int32_t PlayerFieldTick(GameContext* context, GameScene* scene);
void PartyActionMarks(GameContext* context, GameScene* scene);
// True when it set the frame-end mark.
bool MapJumpStep(GameContext* context, GameScene* scene);
void BossSideStep(GameScene* scene, float step);
