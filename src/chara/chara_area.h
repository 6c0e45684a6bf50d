// The chara area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/anim_slot.h"
#include "chara/char_status.h"
#include "chara/char_model_hooks.h"
#include "chara/char_move_hooks.h"
#include "chara/char_update.h"
#include "chara/search_hooks.h"
#include "chara/char_ai_hooks.h"
#include "chara/char_bind_hooks.h"
#include "chara/char_bind_types.h"
#include "chara/char_atari.h"
#include "chara/char_work.h"
#include "chara/char_hit.h"
#include "chara/effect_hit.h"
#include "chara/effect_spawn.h"
#include "chara/look_target_ring.h"
#include "chara/route_search.h"

struct CharAtariPool;
struct GameContext;
struct Matrix44;
class CCharMgr;

// The steps of CharacterDetach whose records belong to areas built on this one (camera,
// followers, record lists, trails, bullets, map lights, instanced objects...); each is installed
// by its area and may be null. They run in the order of the members, between the direct steps
// for the game's and the effect system's records (CharacterDetach).
struct CharDetachHooks {
  void (*pairRecords)(CCharMgr* character);    // the pool whose records carry two characters
  void (*camera)(CCharMgr* character);         // the camera's targets and its look target
  void (*followers)(CCharMgr* character);
  void (*trails)(CCharMgr* character);
  void (*bullets)(CCharMgr* character);
  void (*mapLights)(CCharMgr* character);
  void (*sceneReturns)(CCharMgr* character);
  void (*instanced)(CCharMgr* character);
  // The scene's ambient light slot n (0..63) in use, and its clearing.
  bool (*lightSlotUsed)(int32_t slot);
  void (*clearLightSlot)(int32_t slot);
  void (*popups)(CCharMgr* character);         // battle pop-ups and enemy gauges (after the rest)
  void (*continuous)(CCharMgr* character);     // the continuous effects and sounds it owns (the two record lists)
  void (*damageNumbers)(CCharMgr* character);  // the damage numbers it owns or follows
  void (*groupRepels)(CCharMgr* character);    // the group objects' repels queued for it
};
struct CollisionMeshList;
struct SIObjectCollision;
struct GameScene;

struct CharaArea {
  // The collision pool the shape operations use; bound by CharAtariPoolInit, cleared by
  // CharAtariPoolRelease. The game context owns the record itself.
  CharAtariPool* atari = nullptr;
  // The running game's collision pool: opened when the characters are wired to a game context,
  // closed after the context's teardown has let go of every character (CharaOpenCollisionPool).
  CharAtariPool gamePool{};
  // The scene's size factor of player characters (kind 1) in body contacts.
  float playerSizeFactor = 1.0f;
  // The game context placed objects belong to (bound by CharaBindContext).
  GameContext* game = nullptr;
  // The serial handed out last (serials cycle through 0..1007), and whether running out of
  // serials has been reported.
  int32_t serialCounter = 0;
  uint8_t serialsOutLogged = 0;
  CharDetachHooks detach{};
  // Draws the unit box of the occlusion queries with a box transform; installed by the frame
  // drawing. Without it no query is issued and every object counts as visible.
  void (*queryBoxDraw)(void* drawContext, void* drawArg, const Matrix44* box) = nullptr;
  // The map collision sets the later areas fill: the current map's collision meshes of a scene
  // (the field map, called with mapMeshesContext), and the collision view of an object of the
  // "CSIObject" pool (instanced objects). Nothing installed: that set is empty.
  const CollisionMeshList* (*mapMeshes)(void* context, GameScene* scene) = nullptr;
  void* mapMeshesContext = nullptr;
  CharSearchHooks searchHooks{};
  const SIObjectCollision* (*siObjectCollision)(void* object) = nullptr;
  // Services the status values, HP changes, conditions and death reach in later areas.
  CharStatusHooks statusHooks{};
  // The movement steps' view of the scene, player, sound and effect areas.
  CharMoveHooks moveHooks{};
  // The model set-up, placement, look-at and model draw's view of later areas.
  CharModelHooks modelHooks{};
  // The per-frame update's and matrix step's view of the scene, camera, player and model areas.
  CharUpdateHooks updateHooks{};
  // The motion command handlers and the playback's view of later areas.
  MotionRuntime motion{};
  // The route graph and route locks (the route jobs run on the game context).
  RouteArea route{};
  // The later areas' services the behaviour, sight and interaction steps call.
  CharAiHooks aiHooks{};
  InteractState interact{};
  // The object-set binding, drops, add-on models and pose operations' view of later areas.
  CharBindHooks bindHooks{};
  // The work variables', body contacts' and movement commands' view of later areas, and the
  // work codes the scene's characters share.
  CharWorkHooks workHooks{};
  CharWorkShared workShared{};
  std::atomic<uint8_t> workNanLogged{0};
  // The later areas' services hit resolution and direct damage call.
  HitHooks hitHooks{};
  // The player classes' part of attack effects.
  EffectSpawnHooks effectSpawn{};
  // What the effect hits' guard counter reaches in later areas.
  EffectHitHooks effectHits{};
  CharHookList charHooks{};
  // The look-at points the look commands and the camera's look command hand out.
  LookTargetRing lookRing{};
};

CharaArea& GetCharaArea();
void ResetCharaArea();
