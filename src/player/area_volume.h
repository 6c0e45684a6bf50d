// The map's area volumes acting on the party characters inside them (harmful floors, the poison
// swamp, water, damage traps, updrafts, currents, whirls, the character light scale), the water
// surfaces that make a character wade or dive, and the leader's torch lights with the curse
// shade. The services below are what the steps ask of the map, the effects, the sound and the
// markers; the install points them at the running game, tests at fakes.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CPlayer;
class CNode;
struct EventBoxTable;
struct GameScene;
struct MapLightManager;

struct AreaVolumeServices {
  // The scene's area-volume table (the map's event boxes); null: none.
  EventBoxTable* (*volumes)(GameScene* scene) = nullptr;
  // The nearest water surface along move from start (hit written); false: none.
  bool (*waterRay)(CPlayer* p, const Vec4* start, const Vec4* move, Vec4* hit) = nullptr;
  // The first water surface above the character's position; -100000 none.
  float (*waterHeight)(CPlayer* p) = nullptr;
  // The current map's node of a name ("@" a prefix); null: none.
  CNode* (*mapNode)(GameScene* scene, const char* name) = nullptr;
  // A system effect at a point turned by yaw.
  void (*spawnEffect)(CCharMgr* c, int32_t effectId, const Vec4* at, float yaw) = nullptr;
  void (*playSound)(int32_t id, const Vec4* at, int32_t option) = nullptr;
  // A number marker over a character (the character-marker table's entry).
  void (*setCharMarker)(int32_t kind, int32_t value, float x, float y, float z, float scale, int32_t anchor,
                        CCharMgr* owner) = nullptr;
  void (*applyDamage)(CCharMgr* target, const Vec4* from, const Vec4* at, float amount, int32_t reaction,
                      int32_t numberKind) = nullptr;
  void (*applyPoison)(CCharMgr* target, float time) = nullptr;
  void (*stopEffects)(CCharMgr* c) = nullptr;
  // The boost's transition word, or the leader's boost motion state, is set: the harmful volumes
  // hold off.
  bool (*boostBusy)(CPlayer* p) = nullptr;
  bool (*activePlayer)(CCharMgr* c) = nullptr;
  // The frame timer's average frame time in seconds.
  double (*averageFrameTime)() = nullptr;
  // The scene's map-light manager; null: none.
  MapLightManager* (*mapLights)(GameScene* scene) = nullptr;
};

// The number after a letter of a volume's parameter text (64 characters, not necessarily
// terminated), read from `from` on: the digits and points that follow the letter, with a leading
// minus; `absent` when the letter does not occur.
float AreaParamNumber(const char* text, char letter, float absent, int32_t from = 0);
// The node name of a whirl's text: after N and a double quote, up to the next double quote or
// the end of the text. Returns the offset just past the name (0 without a name; out empty).
int32_t AreaParamNodeName(const char* text, char* out, int32_t outSize);
// The whole text as a number.
float AreaParamWhole(const char* text);

// Both steps once per tick: the volumes the character stands in, then the water surfaces.
// force: the behaviour step was skipped for the leader, or the behaviour step runs it.
void AreaVolumeStep(CPlayer* p, int32_t force);

// The leader's two torch lights follow it and fade where other lights reach the eye; the map's
// player light takes its size once; the curse shade eases toward the curse level. Returns the
// curse level.
int32_t UpdatePlayerLights(CCharMgr* leader);

// Points the services at the running game and fills the area-volume and light steps.
void AreaVolumeInstall();
