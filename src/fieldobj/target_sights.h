// Target sights: 2D markers over points of the scene (the aim lock, hook-shot targets, the
// interaction marker with its gauge, a boss's deadly attack). A sight lives while its name is
// refreshed every frame and fades out by itself when the calls stop. "CTargetSight" pool (32).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

constexpr uint32_t kTargetSightRelease = 22;

struct TargetSight {
  Vec4 position;
  float screenX, screenY;  // where it was drawn last; -100000000 not yet
  float size;
  float alpha;
  int32_t kind;            // -1 none yet
  int32_t draw;            // drawn this frame (a refresh or the fade set it)
  int32_t fading;          // this frame's update faded it
  float introTime;
  int32_t introMode;       // 0 none, 1 small zoom, 2 large zoom
  float value;             // gauge value of kinds 4 to 6
  char name[64];
  uint8_t queued;          // handed to the deferred release
};

// 1, or 0 when a new sight cannot be added.
int32_t AddTargetSight(const char* name, const Vec4* position, float size, int32_t kind, int32_t introMode,
                       float value);
void UpdateTargetSights(float frameStep);
// Draws the sights due this frame, then clears their draw flags.
void DrawTargetSights(const GameScene* scene);
void RemoveTargetSight(TargetSight* sight);
int32_t TargetSightCount();
TargetSight* TargetSightAt(int32_t index);
