// Effect-driven hits: an effect instance's hit volume turned into a contact shape, tested
// against the leader's guard cylinder, the characters' collision shapes and the map, limited by
// the recent-hit tables (per target and per scene), and resolved into damage through
// ResolveAttackHit. Runs on the effect workers.
//
// Lock order: the collision pool's lock before any character's spin lock; the walk writes the
// targets' recent-hit entries atomically and never waits for a spin lock.
#pragma once
#include <cstdint>

#include "effect/effect_game.h"
#include "libmisc/maths.h"

class CCharMgr;
struct CharAtariShape;
struct EffectInstance;
struct GameScene;

// The contact shape of a hit volume. Kinds: 0 sphere (a, radius), 1 upright cylinder (base a,
// radius, height), 2 capsule (a to b), 3 cone (base a, radius, height, angle, yaw), 4 swept box
// (centre a, unit axis b, radius, length in height), 5 path (a current, b previous), 6 stretched
// segment (a to b).
struct EffectHitShape {
  int32_t kind;
  Vec4 a, b;
  float radius;
  float height;
  float angle;
  float yaw;
};

// The effect system's per-hit callback: context, contact matrix, time-scale cell, time-scale
// value, result kind.
using EffectHitReport = int32_t (*)(void* context, const Matrix44* contact, const float* cell, float value,
                                    int32_t kind);

struct EffectHitContext {
  EffectInstance* instance;
  const EffectHitVolume* volume;
  EffectHitReport report;
  void* reportContext;
};

// What the guard counter reaches in later areas; each may be null (nothing done).
struct EffectHitHooks {
  // CameraZoomFOV on the leader (30, 0.8, 1.5).
  void (*counterZoom)(GameScene* scene, CCharMgr* leader) = nullptr;
  // A pose snapshot of the leader into its three-entry ring (colour 0.5, 0.5, 1, 1; timers 10).
  void (*poseSnapshot)(CCharMgr* leader) = nullptr;
  // The first entry of the counter effect list; null or an empty list: 0.
  int32_t (*counterEffect)() = nullptr;
  // The leader's counter bonus level (a value of its status record); null: 0.
  int32_t (*counterBonusLevel)(CCharMgr* leader) = nullptr;
};

constexpr int32_t kEffectMapHitEntries = 128;

void BuildEffectHitShape(GameScene* scene, const EffectHitVolume* volume, EffectHitShape* out, CCharMgr* owner);
// Mode 0 characters (the last target's result bits), mode 1 the map (0xFFFFFFFF on a hit).
uint32_t EffectHitResolve(GameScene* scene, int32_t mode, int32_t kind, const EffectHitContext* context,
                          const EffectHitShape* shape, Vec4* contact);
int32_t EffectGuardTest(int32_t kind, const EffectHitShape* shape, const Vec4* guardBase, float guardRadius,
                        float guardHeight);
int32_t EffectConeCylinderTest(const Vec4* cone, float radius, const Vec4* base, float cylinderRadius,
                               float cylinderHeight, float coneHeight, float angle, float yaw);
// The shape against one collision shape of a character, with its contact point when given.
bool EffectShapeHitsAtari(const EffectHitShape* shape, const CharAtariShape* target, Vec4* contact);

// The per-shape damage factor of a party attacker's character id (1..16); 1.0 for others.
float EffectDamageFactor(const CharAtariShape* shape, int32_t characterId);
