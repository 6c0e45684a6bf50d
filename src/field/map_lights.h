// The map-light manager: up to 1024 named, animated point lights of a field scene plus up to 64
// short-lived effect lights, culled against the view and sorted into at most 64 draw lights each
// frame. Every operation holds the manager's recursive lock, so loader threads may add and fade
// lights while the frame step runs.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"
#include "libmisc/syslock.h"

constexpr int32_t kMapLightMax = 1024;
constexpr int32_t kMapLightDraw = 64;
constexpr int32_t kEffectLightMax = 64;
constexpr int32_t kMapLightBudget = 48;

struct DrawPointLight {
  float position[4];  // view space; w = radius
  float colour[4];    // rgb times intensity and draw fade; w = falloff (map) or colour w (effect)
};

// The fields the frame step reads and writes for every light come first (two cache lines' worth);
// the rest (name, owner, colour) only matter when a light is looked up or drawn.
struct MapLight {
  Vec4 position;
  float phase;
  float animSpeed;
  int32_t animMode;  // 1 flicker, else sine
  float radiusBase;
  float radiusAmp;
  float intensityBase;
  float intensityAmp;
  float level;
  float fadeTime;
  float radius;
  float intensity;
  uint8_t free;
  uint8_t fadeOn;
  uint8_t culled;
  uint8_t leaving;
  Vec4 viewPosition;
  const Vec4* followPos;
  const float* followAngle;
  float drawFade;
  float sortKey;
  uint8_t inDrawList;
  uint8_t autoRelease;
  uint8_t angleSign;
  int32_t id;
  float falloff;
  Vec4 colour;
  const void* owner;
  char name[32];
};

struct EffectLight {
  Vec4 position;  // w = radius
  Vec4 viewPosition;
  Vec4 colour;
  Vec4 drawColour;
  const void* owner;
  float sortKey;
  float life;
  float lifeMax;
  float lifeFraction;
  uint8_t culled;
};

struct MapLightManager {
  SysLock lock;
  DrawPointLight drawLights[kMapLightDraw];
  MapLight lights[kMapLightMax];
  MapLight* lightSortList[kMapLightMax];
  EffectLight effectLights[kEffectLightMax];
  EffectLight* effectSortList[kEffectLightMax];
  int32_t drawCount;
  int32_t lightCount;
  int32_t drawBudget;
  int32_t effectCount;
  std::atomic<int32_t> nextId;
  uint32_t resets;  // counts ResetMapLights: what was added before is gone
};

// The scene start and the area change: counts to 0, budget 48; ids keep counting.
void ResetMapLights(MapLightManager* m);
// The map argument file's budget record: clamped to 1 .. 48.
void SetMapLightBudget(MapLightManager* m, int32_t budget);

int32_t AddMapLight(MapLightManager* m, const char* name, const Vec4& position, const Vec4& colour, float radiusBase,
                    float intensityBase, float falloff);
void ReleaseMapLight(MapLightManager* m, int32_t id);
void MapLightReleaseByOwner(MapLightManager* m, const void* owner);
int32_t FindMapLightId(MapLightManager* m, const char* name, int32_t n);
// The pointer stays valid only while the caller holds m->lock.
MapLight* GetMapLightById(MapLightManager* m, int32_t id);
void MapLightFadeById(MapLightManager* m, int32_t id, bool on, float time, bool autoRelease);
void UpdateMapLights(MapLightManager* m, float dt, bool smooth, const Matrix44& view, const Vec4& eye, float fovY,
                     float aspect, float nearZ, float farZ);
float MapLightLevelAt(MapLightManager* m, const Vec4& point, const int32_t excludeIds[2]);
void AddEffectLight(MapLightManager* m, const void* owner, const Vec4& position, const Vec4& colour, float lifeTicks);
