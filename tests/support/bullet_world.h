// A world for fired bullets, built in code: a game context and scene bound as the current ones,
// the "CFireBullet" pool, plain characters, a collision world of planes behind the bullets' map
// queries and a fake effect system (every spawn answers a new handle that runs until the test
// ends it). Installed for one test's lifetime; the hooks are safe to call from several threads.
// Plain C++, no test framework.
#pragma once
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "effect/effect_api.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/tcmemmgr.h"
#include "monster/fire_bullet.h"
#include "monster/monster_area.h"

namespace bulletworld {

// The solid side of a plane: points p with dot(normal, p) < offset.
struct Plane {
  Vec4 normal;  // unit length
  float offset;
};

struct Spawn {
  AttackEffectDesc desc;
  Vec4 at;  // the descriptor's absolute position, when it has one
  float scale, timeScale;
  uint64_t parent;
};

class World {
 public:
  World() : context_(new GameContext()), scene_(new GameScene()) {
    ResetMonsterArea();
    if (!GamePool(kPoolFireBullet).items) CreateGamePool(kPoolFireBullet);
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->timeScale = 1.0f;
    for (int32_t& m : scene_->save.partyOrder.member) m = -1;
    saved_ = GetCharaArea().game;
    GetCharaArea().game = context_.get();
    Current() = this;
    FireBulletHooks& h = GetMonsterArea().bullets.hooks;
    h.spawnEffect = [](const AttackEffectDesc* d, const float*, float scale, float timeScale, uint64_t parent) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      Spawn s{*d, d->absolutePosition ? Vec4{d->absolutePosition[0], d->absolutePosition[1],
                                             d->absolutePosition[2], 0.0f}
                                      : Vec4{},
              scale, timeScale, parent};
      w->spawns.push_back(s);
      return w->refuseSpawns ? EffectHandle{0} : ++w->lastHandle_;
    };
    h.effectState = [](EffectHandle handle) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      return handle != 0 && !w->ended.count(handle) ? 1 : 0;
    };
    h.stopEffect = [](EffectHandle handle, bool) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      w->stops.push_back(handle);
    };
    h.detachObject = [](void* object) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      w->detached.push_back(object);
    };
    h.sphereTest = [](GameScene*, CArrangeBase*, const Vec4* c, float radius, Vec4* hit, uint32_t, Vec4* normal) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      ++w->sphereTests;
      for (const Plane& p : w->planes) {
        const float s = p.normal.x * c->x + p.normal.y * c->y + p.normal.z * c->z - p.offset;
        if (s >= radius) continue;
        if (hit) *hit = Vec4{c->x - p.normal.x * s, c->y - p.normal.y * s, c->z - p.normal.z * s, 0.0f};
        if (normal) *normal = p.normal;
        return 1u;
      }
      return 0u;
    };
    h.rayTest = [](GameScene*, CArrangeBase*, const Vec4* from, const Vec4* move, Vec4* hit, Vec4*, uint32_t,
                   CNode**) {
      World* w = Current();
      std::lock_guard<std::mutex> hold(w->mutex_);
      for (const Plane& p : w->planes) {
        const float s0 = p.normal.x * from->x + p.normal.y * from->y + p.normal.z * from->z - p.offset;
        const float ds = p.normal.x * move->x + p.normal.y * move->y + p.normal.z * move->z;
        if (s0 < 0.0f || ds >= 0.0f || s0 + ds > 0.0f) continue;
        const float t = -s0 / ds;
        if (hit) *hit = Vec4{from->x + move->x * t, from->y + move->y * t, from->z + move->z * t, 0.0f};
        return 1u;
      }
      return 0u;
    };
  }
  ~World() {
    TCMemMgr::Release(&GamePool(kPoolFireBullet));
    ResetMonsterArea();
    GetCharaArea().game = saved_;
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GameScene* scene() { return scene_.get(); }
  GameContext* context() { return context_.get(); }

  // A character of that kind at pos (its body point, with no model).
  CCharMgr* AddChar(int32_t kind, Vec4 pos) {
    chars_.push_back(std::make_unique<CCharMgr>());
    CCharMgr* c = chars_.back().get();
    c->m_kind = kind;
    c->m_pos = pos;
    c->m_stepTime = 1.0f;
    return c;
  }
  // The character becomes party slot `slot` at order position `place`.
  void SetPartyMember(int32_t place, int32_t slot, CCharMgr* c) {
    context_->objects->partySlots[slot].character = c;
    scene_->save.partyOrder.member[place] = slot;
  }
  void AddPlane(Vec4 normal, float offset) { planes.push_back(Plane{normal, offset}); }
  void EndEffect(EffectHandle h) {
    std::lock_guard<std::mutex> hold(mutex_);
    ended.insert(h);
  }

  std::vector<Plane> planes;
  std::vector<Spawn> spawns;
  std::vector<EffectHandle> stops;
  std::vector<void*> detached;
  std::set<EffectHandle> ended;
  bool refuseSpawns = false;
  int32_t sphereTests = 0;

 private:
  static World*& Current() {
    static World* current = nullptr;
    return current;
  }
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::vector<std::unique_ptr<CCharMgr>> chars_;
  GameContext* saved_ = nullptr;
  std::mutex mutex_;
  EffectHandle lastHandle_ = 0;
};

// A bullet that flies straight along +x from the origin with effect 100 and nothing else set.
inline FireBulletParam StraightParam() {
  FireBulletParam p{};
  p.direction = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  p.effectId = 100;
  p.groundEffectId = p.trailEffectId = -1;
  p.rampTurnFrom = p.rampTurnTo = p.rampPitchFrom = p.rampPitchTo = -1.0f;
  p.extraValue = -1.0f;
  p.side = 3;
  return p;
}

}  // namespace bulletworld
