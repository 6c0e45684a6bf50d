// The draws of debris and item drops with the scene camera: the item icon as a camera-facing
// quad, the soft shadow disc, and the item model's pose and draw.
#pragma once
#include <cstdint>

#include "fieldobj/ambient_particles.h"
#include "fieldobj/debris.h"
#include "libmisc/maths.h"

class CNode;
struct GameScene;

constexpr float kItemIconHalfSize = 0.25f;
constexpr int32_t kDebrisShadowDrawVertices = 48;

// Two triangles facing the eye, centred on at: corners at halfSize along the view's right and
// up, texture rectangle uv (left, top, right, bottom), white with the alpha.
void BuildItemIconQuad(const Vec4& eye, const Vec4& target, const Vec4& at, float halfSize, const float uv[4],
                       float alpha, AmbientVertex out[6]);
// The disc's 16 triangles as a list, the texture mapped across the outer ring, the colours in
// the renderer's byte order.
void BuildDebrisShadowDraw(const DebrisShadowVertex* vertices, AmbientVertex out[kDebrisShadowDrawVertices]);

// The item icon (0-511) as a billboard at a world point with the scene camera; nothing for a
// negative or larger index or without a scene.
void DrawItemIconBillboard(GameScene* scene, int32_t icon, const Vec4* at, float scale, float alpha);
// The debris draw hooks of the running game (the item models come from their loader).
void DebrisDrawInstall();
