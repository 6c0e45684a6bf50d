// HUD orbs: glowing 2D sprites that burst from a screen point, hover, then fly into a HUD gauge
// and deliver what they stand for (skill points, the HUD's own orbs, the wave-defence orbs),
// leaving fading sparks. Orbs and sparks share the "CPSprite" pool (2048).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

constexpr uint32_t kHudSpriteRelease = 26;
constexpr int32_t kHudSpriteCapacity = 2048;
// The skill-point ring's place on the HUD (offsets, then anchor modes).
constexpr int32_t kSpRingRow = 140;

struct HudSprite {
  float x, y;
  float vx, vy;
  int32_t kind;      // 0 skill-point orb, 8 HUD orb, 10 wave-defence orb; 1, 9, 11 their sparks; -1 ended
  float size;
  float alpha;
  float angle;
  int32_t reserved;  // -1
  float elapsed;
};

// A skill-point orb from a world point flying off at an angle (the hit's direction less the
// camera's yaw); past the spawn budget the 75 points are added at once.
void SpawnSPOrb(GameScene* scene, const Vec4& world, float angle);
// A kind 8 or 10 orb from a screen point; the direction's y points up.
void SpawnHudOrb(float x, float y, float directionX, float directionY, int32_t kind);
void GrantOrbReward(GameScene* scene, int32_t kind);
void UpdateHudOrbs(GameScene* scene, float frameStep);
void DrawHudOrbs(GameScene* scene);
HudSprite* PSpritePoolAdd(HudSprite* sprite);
void RemovePSprite(HudSprite* sprite);
// Every sprite ended at once (area change, save load).
void EndHudSprites();
int32_t HudSpriteCount();
HudSprite* HudSpriteAt(int32_t index);
