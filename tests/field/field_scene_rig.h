// A game context, game scene and field scene made and linked to each other on a running kernel,
// as the frame passes find them.
#pragma once
#include <memory>

#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "render/kernel/render_context.h"

class CTexMgr;

inline void BuildLinkedFieldScene(RenderContext* kernel, CTexMgr* textures, std::unique_ptr<GameContext>* context,
                                  std::unique_ptr<GameScene>* scene, std::unique_ptr<FieldScene>* field) {
  *context = std::make_unique<GameContext>();
  *scene = std::make_unique<GameScene>();
  *field = std::make_unique<FieldScene>();
  FieldSceneInit(field->get(), context->get());
  (*context)->kernel = kernel;
  (*context)->textures = textures;
  (*context)->scene = scene->get();
  (*scene)->context = context->get();
  (*scene)->field = field->get();
}
