// The chara area's state: one record, the only mutable file-scope object of the area.
#pragma once

#include "chara/search_hooks.h"

struct CharAtariPool;
struct CollisionMeshList;
struct SIObjectCollision;
struct GameScene;

struct CharaArea {
  // The collision pool the shape operations use; bound by CharAtariPoolInit, cleared by
  // CharAtariPoolRelease. The game context owns the record itself.
  CharAtariPool* atari = nullptr;
  // The scene's size factor of player characters (kind 1) in body contacts.
  float playerSizeFactor = 1.0f;
  // The map collision sets the later areas fill: the current map's collision meshes of a scene
  // (the field map, called with mapMeshesContext), and the collision view of an object of the
  // "CSIObject" pool (instanced objects). Nothing installed: that set is empty.
  const CollisionMeshList* (*mapMeshes)(void* context, GameScene* scene) = nullptr;
  void* mapMeshesContext = nullptr;
  CharSearchHooks searchHooks{};
  const SIObjectCollision* (*siObjectCollision)(void* object) = nullptr;
};

CharaArea& GetCharaArea();
void ResetCharaArea();
