// The map's three passes of a frame: the background or front draw of the current map, the
// shadow map drawn from the two shadow cameras, and the HS_ nodes alone into the mask target.
#pragma once
#include <cstdint>

struct GameScene;

constexpr uint32_t kMeshShadowCaster = 0x40000000;

// mode 1 background, 0 front; 1.
int32_t DrawFieldMap(GameScene* scene, int32_t mode);
void RenderShadowMap(GameScene* scene);
void DrawHeavyNodes(GameScene* scene);
