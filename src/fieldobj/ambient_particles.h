// The ambient particle field: the weather of a field map (rain with splashes, snow, spores). One
// field is active at a time; it emits camera-facing particles in a volume ahead of the camera's
// look-at point, moves them by a block of 22 parameters, and draws them as one vertex batch per
// kind. The particles are elements of the "CPSystem" pool (512).
#pragma once
#include <cstdint>
#include <vector>

#include "libmisc/maths.h"

struct GameScene;
struct Particle3DParams;

constexpr int32_t kAmbientKinds = 5;         // 0 none, 1 rain, 2 snow, 3 spores, 4 splash rings
constexpr int32_t kAmbientParticleCapacity = 512;
constexpr int32_t kAmbientParamCount = 22;
constexpr float kAmbientNoGroundX = -100000.0f;

// The parameter block by index (see the field's commands for how scripts fill it).
enum AmbientParam : int32_t {
  kAmbInterval = 0, kAmbSize = 1, kAmbStretch = 2,
  kAmbVelocity = 3, kAmbSpread = 7, kAmbAccel = 11, kAmbWander = 15,
  kAmbSpinRange = 19, kAmbSpinRate = 20, kAmbStop = 21,
};

struct AmbientVertex {
  float u, v;
  uint32_t rgba;  // 0xAABBGGRR as the renderer reads bytes R, G, B, A
  float x, y, z;
};
static_assert(sizeof(AmbientVertex) == 24, "the batch's stride");

struct AmbientParticle {
  int32_t kind;
  float age;
  float life, fadeInEnd, fadeOutStart;
  float spin;
  Vec4 velocity;
  Vec4 wander;    // splash rings: the surface rotation axis (x, y, z) and the angle (w)
  Vec4 position;  // x = kAmbientNoGroundX: a splash that found no ground
  float spinAngle;
  AmbientVertex vertices[4];
};

struct AmbientField {
  int32_t kind = 0;
  float params[kAmbientParamCount] = {};
  float from[kAmbientParamCount] = {};
  float to[kAmbientParamCount] = {};
  float elapsed = 0.0f;
  float duration = 0.0f;  // 0: no transition
  float accumulator = 0.0f;
  std::vector<AmbientVertex> buffer;  // the batch; its size is the capacity in vertices
  int32_t counts[kAmbientKinds] = {};
  int32_t firsts[kAmbientKinds] = {};
  Vec4 viewAxis{};
  Vec4 corners[4] = {};
};

// Kind 0 stops; 1 to 4 replace a running field. Angles in degrees.
void SetAmbientParticles(int32_t kind, const float* params);
// Over frames (0 or less: at once) to the parameters; angles in degrees.
void ChangeAmbientParticles(int32_t frames, const float* params);
// The current block and the target (the current one without a transition); the frames left.
int32_t GetAmbientParticleParams(float* current, float* target);
// Thins out over frames, then stops (0 or less: at once).
void FadeOutAmbientParticles(int32_t frames);
void StopAmbientParticles();
void UpdateAmbientParticles(GameScene* scene, float dt, const Vec4& eye, const Vec4& target);
void RemoveExpiredParticles();
void BatchAmbientParticles();
void DrawAmbientParticles(GameScene* scene);
void EmitAmbientParticle(GameScene* scene, const Vec4& lookAt, const Vec4& eye, int32_t kind);
int32_t AmbientParticleCount();
AmbientParticle* AmbientParticleAt(int32_t index);
// The event commands' hooks, the scene step and the 3D pass.
void AmbientParticlesInstall();
