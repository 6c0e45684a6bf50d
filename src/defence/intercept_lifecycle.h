// The life of a wave-defence battle around the fighting: the stage load that constructs the
// record (supporter levels and deck), the reset that frees what it owns, the return point and the
// leaving, and what the game's slots (make and free, save and load) reach of it.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"

class CCharMgr;
struct GameContext;
struct GameScene;
struct InterceptBattle;
struct InterceptReturnPoint;

// The game's own calls behind each entry of InterceptWorldHooks: textures and effect files
// through the context, characters through the field loaders, the map's ground ray and the
// scene's camera.
namespace intercept_world {
int32_t LoadTexture(GameContext* game, const char* path);
void ReleaseTexture(GameContext* game, int32_t* slot);
uint64_t LoadEffectFile(GameContext* game, const char* path);
void ReleaseEffectFile(GameContext* game, uint64_t handle);
EffectHandle PlayEffect(InterceptBattle* battle, int32_t effectId, const float* at, float scale, bool viaManager);
void StopEffect(InterceptBattle* battle, EffectHandle handle);
EffectHandle PlayScreenEffect(InterceptBattle* battle, int32_t effectId, float x, float y);
CCharMgr* CreatePlaced(GameScene* scene, const char* motionFile, const char* charName, const char* objectId,
                       const float* at, float yawDegrees, const char* flags, const char* key, const char* kind,
                       int32_t role);
CCharMgr* LoadChrMtd(GameScene* scene, const char* name, const char* model, const char* flags, const float* at,
                     const char* objectName, const char* kind, int32_t param, float scale, const char* folder,
                     int32_t role);
CCharMgr* LoadEnemyChr(GameScene* scene, const char* name, const char* variant, const char* third, const float* at,
                       const char* objectName, const char* kind, int32_t level, float scale);
bool GroundBelow(GameScene* scene, CCharMgr* excluded, const float* from, float* height);
void PlaceCamera(GameScene* scene, float yaw);
}  // namespace intercept_world

// What the battle reaches outside its own record: each entry starts as the game's own call and
// is a test seam; an entry set to null does nothing (loaders then fail, the ground has no hit).
struct InterceptWorldHooks {
  int32_t (*loadTexture)(GameContext* game, const char* path) = intercept_world::LoadTexture;  // slot, or -1
  void (*releaseTexture)(GameContext* game, int32_t* slot) = intercept_world::ReleaseTexture;
  uint64_t (*loadEffectFile)(GameContext* game, const char* path) = intercept_world::LoadEffectFile;
  void (*releaseEffectFile)(GameContext* game, uint64_t handle) = intercept_world::ReleaseEffectFile;
  // Plays an effect id at a point (scaled when viaManager: the group-2 omens) from the battle's
  // effect file; 0 when none runs.
  EffectHandle (*playEffect)(InterceptBattle* battle, int32_t effectId, const float* at, float scale,
                             bool viaManager) = intercept_world::PlayEffect;
  void (*stopEffect)(InterceptBattle* battle, EffectHandle handle) = intercept_world::StopEffect;
  // Plays an effect id of the battle's effect file on the screen, at a point of the 1920 x 1080
  // layout; 0 when none runs.
  EffectHandle (*playScreenEffect)(InterceptBattle* battle, int32_t effectId, float x, float y) =
      intercept_world::PlayScreenEffect;
  // A defended object or generator of the set-up: the motion file loaded, the character created
  // by name and set up at the point with the placement flags, key and role; null when it fails.
  CCharMgr* (*createPlaced)(GameScene* scene, const char* motionFile, const char* charName, const char* objectId,
                            const float* at, float yawDegrees, const char* flags, const char* key,
                            const char* kind, int32_t role) = intercept_world::CreatePlaced;
  CCharMgr* (*loadChrMtd)(GameScene* scene, const char* name, const char* model, const char* flags, const float* at,
                          const char* objectName, const char* kind, int32_t param, float scale, const char* folder,
                          int32_t role) = intercept_world::LoadChrMtd;
  CCharMgr* (*loadEnemyChr)(GameScene* scene, const char* name, const char* variant, const char* third,
                            const float* at, const char* objectName, const char* kind, int32_t level,
                            float scale) = intercept_world::LoadEnemyChr;
  // A point's ground height below `from` (the map ray skips `excluded`); false without a hit.
  bool (*groundBelow)(GameScene* scene, CCharMgr* excluded, const float* from, float* height) =
      intercept_world::GroundBelow;
  // The camera snapped behind the leader at the start yaw (radians).
  void (*placeCamera)(GameScene* scene, float yaw) = intercept_world::PlaceCamera;
};
InterceptWorldHooks& GetInterceptWorldHooks();

// Constructs a freshly zeroed record for a stage (state 0).
void LoadInterceptStage(InterceptBattle* battle, GameContext* game, GameScene* scene, int32_t stageId,
                        int32_t prepareValue, int32_t eventsEnabled);
// The supporter deck from the levels of supporters 0-19 (rand() shuffles).
void BuildSupportDeck(InterceptBattle* battle, const int32_t levels[20]);
// Frees the score events, the wave script and the stage table and releases the textures.
void ResetIntercept(InterceptBattle* battle);
// Releases the four texture slots (the in-use marks cleared first).
void ReleaseInterceptTextures(InterceptBattle* battle);
// Stores the return point (the leader's place on the current map without a record), copies it
// into the scene and sends the party to the battle map, now or through a deferred request.
void SetInterceptReturnPoint(InterceptBattle* battle, const InterceptReturnPoint* record, bool goNow);
// Back to the return point; nothing without a return path.
void InterceptLeave(InterceptBattle* battle);
// The four game words of a running battle.
void ClearInterceptRunFlags(GameContext* game);

// The game's slots: a battle made and loaded, freed after its reset; a new battle started at a
// saved stage with the saved return point; the save's view of a prepared battle.
InterceptBattle* MakeInterceptBattle(GameScene* scene, int32_t stage, int32_t prepareValue, int32_t eventsEnabled);
void FreeInterceptBattle(InterceptBattle* battle);
bool InterceptSaveStage(GameScene* scene, int32_t* phase, int32_t* stage, int32_t* prepare);
void StartInterceptFromSave(GameScene* scene, int32_t stage, const uint8_t* returnPoint);
// The path of the wave script's battle map (null without one).
const char* InterceptBattleMapPath(const InterceptBattle* battle);
