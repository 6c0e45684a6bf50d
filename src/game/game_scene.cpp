#include "game/game_scene.h"

#include "model/node.h"

static_assert(sizeof(CNode) <= sizeof(GuideArrow::node), "the arrow's node storage is too small");
static_assert(alignof(CNode) <= 16);

CNode* SceneArrowNode(GameScene* scene) { return reinterpret_cast<CNode*>(scene->arrow.node); }
