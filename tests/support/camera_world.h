// A world for the scene camera, built in code: a game context and scene, a leader character,
// a published balance table with the camera rows, scripted input, and solid boxes that the
// camera's ray and sphere queries hit (entering a box reports its face toward the ray, a ray
// that starts inside reports the face it leaves by). The world installs the camera hooks while
// it lives. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "platform/settings.h"
#include "player/camera.h"
#include "table/balance.h"

namespace camworld {

inline Vec4 P(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }

struct Solid {
  Vec4 lo, hi;
  uint32_t attr;
};

class World;
inline World*& Current() {
  static World* world = nullptr;
  return world;
}

class World {
 public:
  CameraInputState input{};
  std::vector<Solid> solids;
  int32_t rayCalls = 0;
  CameraFishingState fishing{};

  World() : context_(new GameContext()), scene_(new GameScene()), leader_(new CCharMgr()) {
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->gameStep = scene_->frameStep = scene_->baseStep = scene_->worldStep = 1.0f;
    context_->gameOptions[34] = 1;  // vertical not reversed
    context_->gameOptions[40] = 4;
    context_->gameOptions[41] = 4;
    headers_.resize(kBalanceRowCount);
    table_.block = headers_.data();
    // distance, base pitch, fov, look height at max / min pitch, pitch min, max, -, inertia
    Balance(BalanceRowId::CAMERA_DEFAULT_PARAM, {14.0f, 20.0f, 40.0f, 1.0f, 1.5f, -40.0f, 60.0f, 0.0f, 0.5f});
    Balance(BalanceRowId::CAMERA_PARALLEL_TIMEMUL, {0.9f});
    Balance(BalanceRowId::CHECK_SK_DISTANCE, {5.0f});
    Balance(BalanceRowId::CAMERA_BATTLE_ADDROTX, {10.0f, 0.5f});
    Balance(BalanceRowId::MINIMAP_RANGE, {1.0f, 2.0f, 3.0f, 4.0f});
    context_->balance = &table_;
    leader_->m_pos = P(0, 0, 0);
    leader_->m_onGround = 1;
    leader_->m_registered = 1;
    context_->objects->leader = leader_.get();
    Current() = this;
    // A 16:9 screen with the plain field of view.
    savedSettings_ = GetSettings();
    GetSettings().width = 1920;
    GetSettings().height = 1080;
    GetSettings().fovMultiplier = 1.0f;
    // The generator held at its top answer: every random unit is just below 1.
    hal::CrtRandOverride([](void*) { return hal::kCrtRandMax; }, nullptr);
    ResetCameraHooks();
    CameraHooks& h = GetCameraHooks();
    h.rayTest = [](GameScene*, const Vec4* s, const Vec4* m, uint32_t mask, Vec4* hit, Vec4* n, float* tilt) {
      return Current()->Ray(*s, *m, mask, hit, n, tilt);
    };
    h.sphereTest = [](GameScene*, const Vec4* c, float r, uint32_t mask, Vec4* hit) {
      return Current()->SphereHit(*c, r, mask, hit);
    };
    h.readInput = [](GameScene*, CameraInputState* out) { *out = Current()->input; };
    h.fishing = [](GameScene*, CameraFishingState* out) {
      *out = Current()->fishing;
      return out->active;
    };
  }
  ~World() {
    hal::CrtRandOverride(nullptr, nullptr);
    GetSettings() = savedSettings_;
    ResetCameraHooks();
    GetCharaArea().moveHooks = CharMoveHooks{};
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GameContext* context() { return context_.get(); }
  GameScene* scene() { return scene_.get(); }
  SceneCamera* cam() { return &scene_->sceneCamera; }
  CCharMgr* leader() { return leader_.get(); }

  void Balance(BalanceRowId row, std::vector<float> values) {
    values_.push_back(std::move(values));
    BalanceRowHeader& h = headers_[static_cast<size_t>(row)];
    h.columns = static_cast<int32_t>(values_.back().size());
    h.values = values_.back().data();
  }
  void DropRow(BalanceRowId row) { headers_[static_cast<size_t>(row)] = BalanceRowHeader{}; }

  void AddBox(Vec4 lo, Vec4 hi, uint32_t attr = 0x1000u) { solids.push_back({lo, hi, attr}); }
  // A floor slab whose top is at z.
  void AddFloor(float z, uint32_t attr = 0x1000u) { AddBox(P(-1000, -1000, z - 1), P(1000, 1000, z), attr); }

  // Camera set-up following the leader, settled.
  void Start() {
    CameraInit(cam(), scene());
    CameraReset(cam(), 0);
  }
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) CameraUpdate(cam(), context_->sceneState & kCameraEventBits, 0);
  }

  bool Ray(const Vec4& s, const Vec4& m, uint32_t mask, Vec4* hit, Vec4* normal, float* tilt) {
    ++rayCalls;
    float best = 2.0f;
    Vec4 bestN{};
    for (const Solid& b : solids) {
      if (!(b.attr & mask)) continue;
      float t0 = -1e30f, t1 = 1e30f;
      int32_t a0 = -1, a1 = -1;
      const float so[3] = {s.x, s.y, s.z}, mo[3] = {m.x, m.y, m.z};
      const float lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
      bool miss = false;
      for (int32_t k = 0; k < 3 && !miss; ++k) {
        if (mo[k] == 0.0f) {
          if (so[k] < lo[k] || so[k] > hi[k]) miss = true;
          continue;
        }
        float ta = (lo[k] - so[k]) / mo[k], tb = (hi[k] - so[k]) / mo[k];
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta, a0 = k;
        if (tb < t1) t1 = tb, a1 = k;
      }
      if (miss || t0 > t1) continue;
      float t;
      int32_t axis;
      float sign;
      if (t0 > 0.0f) {
        t = t0, axis = a0, sign = mo[a0] > 0.0f ? -1.0f : 1.0f;  // entering: face toward the ray
      } else if (t1 > 0.0f) {
        t = t1, axis = a1, sign = mo[a1] > 0.0f ? 1.0f : -1.0f;  // leaving: outward face
      } else {
        continue;
      }
      if (t > 1.0f || t >= best) continue;
      best = t;
      bestN = P(0, 0, 0);
      (&bestN.x)[axis] = sign;
    }
    if (best > 1.0f) return false;
    if (hit) *hit = P(s.x + m.x * best, s.y + m.y * best, s.z + m.z * best);
    if (normal) *normal = bestN;
    if (tilt) *tilt = -1.0f;
    return true;
  }

  bool SphereHit(const Vec4& c, float r, uint32_t mask, Vec4* hit) {
    for (const Solid& b : solids) {
      if (!(b.attr & mask)) continue;
      const Vec4 q = P(std::fmax(b.lo.x, std::fmin(c.x, b.hi.x)), std::fmax(b.lo.y, std::fmin(c.y, b.hi.y)),
                       std::fmax(b.lo.z, std::fmin(c.z, b.hi.z)));
      const float d = std::sqrt((q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y) + (q.z - c.z) * (q.z - c.z));
      if (d <= r) {
        if (hit) *hit = q;
        return true;
      }
    }
    return false;
  }

 private:
  Settings savedSettings_{};
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<CCharMgr> leader_;
  std::vector<BalanceRowHeader> headers_;
  std::deque<std::vector<float>> values_;
  BalanceTable table_{};
};

}  // namespace camworld
