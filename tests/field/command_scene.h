// A game scene with a field scene attached, made the test game context's running scene and the
// one the script commands work on; Close undoes it in reverse and leaves the field area fresh.
#pragma once
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"

struct CommandScene {
  GameContext* game = nullptr;
  GameScene* scene = nullptr;

  // False when the scene could not be made or attached.
  bool Open(GameContext* context) {
    ResetFieldArea();
    game = context;
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    if (!scene || !FieldSceneAttach(scene, game)) return false;
    scene->context = game;
    game->scene = scene;
    SetSceneRequestContext(game);
    return true;
  }
  void Close() {
    SetSceneRequestContext(nullptr);
    if (game) game->scene = nullptr;
    if (scene) {
      FieldSceneDetach(scene);
      MemFree(scene);
    }
    scene = nullptr;
    ResetFieldArea();
  }
};
