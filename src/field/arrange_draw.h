// The placed objects' draw pass of the field frame ("ARGBASEDRAW"): occlusion queries for the
// characters, then every drawable object's model.
#pragma once
#include <cstdint>

struct GameScene;

// pass 0 normal, 1 second, 3 insight.
void DrawArrangeObjects(GameScene* scene, int32_t pass);
