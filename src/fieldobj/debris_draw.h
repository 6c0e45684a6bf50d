// The draws of debris and item drops with the scene camera: the item icon's billboard (the
// shared item icon drawer), the soft shadow disc, and the item model's pose and draw.
#pragma once
#include <cstdint>

#include "fieldobj/ambient_particles.h"
#include "fieldobj/debris.h"
#include "libmisc/maths.h"

class CNode;
struct GameScene;

constexpr int32_t kDebrisShadowDrawVertices = 48;

// The disc's 16 triangles as a list, the texture mapped across the outer ring, the colours in
// the renderer's byte order.
void BuildDebrisShadowDraw(const DebrisShadowVertex* vertices, AmbientVertex out[kDebrisShadowDrawVertices]);

// The debris draw hooks of the running game (the item models come from their loader).
void DebrisDrawInstall();
