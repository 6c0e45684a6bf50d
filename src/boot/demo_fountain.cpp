#include "boot/demo_fountain.h"

#include "boot/boot_area.h"
#include "effect/effect_api.h"
#include "effect/pyrel_manager.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/file.h"
#include "libmisc/format.h"

namespace {

// The fountain's data set: loaded once a scene, quietly absent when the demo data lacks it.
EffectDataHandle FountainSet(CPyrelManager* m, DemoFountain& f) {
  EffectDataHandle set = EffectBridge::FindEffectFile(m, kDemoFountainFile);
  if (set || f.missing) return set;
  char path[kPyrelPathSize];
  SafeFormat(path, sizeof path, "%s%s", m->effectRoot, kDemoFountainFile);
  if (FileExists(path)) set = EffectBridge::LoadEffectFile(m, path);
  f.missing = set == 0;
  return set;
}

}  // namespace

void ArmDemoFountain(GameScene* scene) {
  DemoFountain& f = GetBootArea().demoFountain;
  f.scene = scene;
  f.timer = 0.0f;
  f.missing = 0;
}

void DemoFountainStep(GameScene* scene, float frameTime) {
  DemoFountain& f = GetBootArea().demoFountain;
  if (!scene || scene != f.scene || !(frameTime > 0.0f)) return;
  f.timer -= frameTime;
  if (f.timer > 0.0f) return;
  f.timer = kDemoFountainInterval;
  GameContext* context = scene->context;
  SceneObject* leader = context && context->objects.get() ? context->objects->leader : nullptr;
  CPyrelManager* m = context ? context->effects : nullptr;
  if (!leader || !m) return;
  const EffectDataHandle set = FountainSet(m, f);
  if (!set) return;
  const float* p = leader->Position();
  if (!p) return;
  const Vec4 at{p[0], p[1], p[2], 1.0f};
  EffectBridge::PlayEffect(m, 0, set, kDemoFountainEffect, &at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                           1.0f, 0, 1.0f);
}

void InstallDemoFountain() {
  auto& step = GetSceneTickHooks().steps[kTickEffectUpdate];
  if (!step) step = DemoFountainStep;
}
