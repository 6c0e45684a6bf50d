// Character lights: named lights that only shade characters, kept in the "CCharaLight" pool of
// the field area; and the party leader's pulsing own light handed to the draw globals.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct FieldScene;

constexpr int32_t kCharaLightPool = 128;

struct CCharaLight {
  const Matrix44* owner;  // the light sits at its translation plus offset
  Vec4 offset;
  Vec4 colour;
  float intensity;
  float baseIntensity;
  float nearDist;
  float farDist;
  float invRange;  // -1: never contributes
  float nearSq;
  float farSq;
  float fadeTarget;
  float fadeStart;
  float fadeTime;  // 0: no fade running
  float fadeElapsed;
  char name[32];
};

struct LeaderLight {
  float colour[3];
  float glow;
  float on;
  float one;
  float strength;
  float ninety;  // 0.9
  float secondColour[3];
  float secondStrength;
  float one2;
  float unwritten1;
  float fifth;  // 0.2
  float unwritten2;
  float zeros[4];
};

// Null when the pool is full or the record cannot be allocated (logged).
CCharaLight* AddCharaLight(const char* name, const Matrix44* owner, const Vec4& offset, const Vec4& colour,
                           float intensity, float nearDist, float farDist);
void RemoveCharaLight(CCharaLight* light);
// The area change: every light, last to first.
void RemoveAllCharaLights();
int32_t CharaLightCount();
CCharaLight* CharaLightAtIndex(int32_t index);
bool CharaLightFadeByName(const char* name, float value, float time);
bool CharaLightRestoreByName(const char* name, float time);
void StepCharaLights(float dt);
// The blend of the lights in reach at point over the base light.
void CharaLightAt(const Vec4& point, const Vec4& baseDirection, const Vec4& baseColour, Vec4* direction,
                  Vec4* colour);
void GetLeaderLight(const FieldScene* scene, LeaderLight* out);
// The characters' base light for the frame: the map light colour times the scene's environment
// colour, and the two direction pairs (the map light's, the camera light's), each with its view-
// space form. Once a frame, after the sun update and before the characters' steps.
void SceneLightToChara(const FieldScene* scene);
// The characters' light hooks: the character lights summed at a point, the depth states of the
// characters' outline passes.
void InstallCharaLightHooks();
