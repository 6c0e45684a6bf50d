// A stand-in for the scene-blend pool behind the field's hooks: it keeps the blends it created
// (all on one model the test builds, with an end frame it chooses), finds the oldest of a name,
// records creations and releases, and steps the blends the way the pool does: frames advance by
// the stop, bounce and wrap rules, bindings count their blend time, and character bindings move
// their characters to their nodes' places (the test gives each node a place and a facing) and
// record what they applied. One instance at a time is installed; Install puts it back after
// the field area was reset.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/scene_blend.h"
#include "field/scene_blend_commands.h"
#include "model/node.h"

class FakeSceneBlends {
 public:
  struct Place {
    Vec4 position;
    float facing;
  };

  FakeSceneBlends() { Install(); }
  // Again after something reset the field area.
  void Install() {
    Current() = this;
    SceneBlendHooks& h = GetSceneBlendHooks();
    h.create = [](GameScene*, const SceneBlendSetup* s, const ScriptFuncContext* creator) -> SceneBlend* {
      FakeSceneBlends& f = *Current();
      f.Log("create %s %s %s %g %g %g %g %d", s->name, s->modelPath, s->placementNode, s->position[0],
            s->position[1], s->position[2], s->angleDegrees, s->stripBonePrefix ? 1 : 0);
      if (static_cast<int32_t>(f.blends.size()) >= f.capacity) return nullptr;
      auto blend = std::make_unique<SceneBlend>();
      std::memset(static_cast<void*>(blend.get()), 0, sizeof(SceneBlend));
      std::snprintf(blend->name, sizeof blend->name, "%s", s->name);
      blend->creator = creator;
      blend->root = f.model;
      blend->speed = 1.0f;
      blend->endFrame = f.endFrame;
      f.blends.push_back(std::move(blend));
      return f.blends.back().get();
    };
    h.find = [](GameScene*, const char* name) -> SceneBlend* {
      for (auto& b : Current()->blends)
        if (std::strcmp(b->name, name) == 0) return b.get();
      return nullptr;
    };
    h.release = [](GameScene*, SceneBlend* blend) {
      FakeSceneBlends& f = *Current();
      f.Log("release %s", blend->name);
      for (size_t i = 0; i < f.blends.size(); ++i)
        if (f.blends[i].get() == blend) {
          SceneBlendFreeBindings(blend);
          f.blends.erase(f.blends.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    };
  }
  ~FakeSceneBlends() {
    for (auto& b : blends) SceneBlendFreeBindings(b.get());
    GetSceneBlendHooks() = SceneBlendHooks{};
    Current() = nullptr;
  }
  FakeSceneBlends(const FakeSceneBlends&) = delete;
  FakeSceneBlends& operator=(const FakeSceneBlends&) = delete;

  // One frame step of every blend, as the pool's step does it; each binding it applies is logged
  // ("chr <name> <node>", "pose <name> <node>", "camera <eye> <target> <roll> <fov or ->
  // <fov> <lens> <roll>").
  void Step(float frameStep) {
    for (auto& owned : blends) {
      SceneBlend& b = *owned;
      if (b.playing) Advance(&b, frameStep);
      for (int32_t i = 0; i < b.bindingCount; ++i) Apply(&b.bindings[i]);
    }
  }

  std::vector<std::unique_ptr<SceneBlend>> blends;
  std::vector<std::string> calls;
  std::vector<std::string> applied;
  std::map<const CNode*, Place> places;
  CNode* model = nullptr;
  float endFrame = 100.0f;
  int32_t capacity = 64;

 private:
  static void Advance(SceneBlend* b, float frameStep) {
    if (!b->loop && ((!b->reverse && !b->pingPong && b->frame >= b->endFrame) || (b->reverse && b->frame <= 0.0f))) {
      b->playing = 0;
      return;
    }
    const float step = frameStep * b->speed;
    if (b->reverse) {
      b->frame -= step;
      if (b->frame < 0.0f) {
        if (b->pingPong && b->loop) {
          b->frame = -b->frame;
          b->reverse = 0;
        } else {
          b->frame = b->loop ? b->frame + b->endFrame : 0.0f;
        }
      }
    } else {
      b->frame += step;
      if (b->frame > b->endFrame) {
        if (b->pingPong) {
          b->frame = 2.0f * b->endFrame - b->frame;
          b->reverse = 1;
        } else {
          b->frame = b->loop ? b->frame - b->endFrame : b->endFrame;
        }
      }
    }
  }

  static const char* NameOf(const CNode* n) { return n ? n->m_name : "-"; }

  void Apply(SceneBlendBinding* x) {
    if (!x->active) return;
    if (x->elapsed < x->length) x->elapsed = std::fmin(x->elapsed + 1.0f, x->length);
    x->applied = 1;
    if (x->kind == kSceneBlendCharacter && x->chr) {
      const Place target = places[x->node];
      const float left = x->length - x->elapsed;
      const float t = left <= 1.0f ? 1.0f : 1.0f / left;
      x->blendPos.x += (target.position.x - x->blendPos.x) * t;
      x->blendPos.y += (target.position.y - x->blendPos.y) * t;
      x->blendPos.z += (target.position.z - x->blendPos.z) * t;
      x->blendFacing += (target.facing - x->blendFacing) * t;
      x->chr->SetPos(x->blendPos.x, x->blendPos.y, x->blendPos.z);
      x->chr->m_yaw = x->blendFacing;
      Log(&applied, "chr %s %s", x->chr->m_name, NameOf(x->node));
    } else if (x->kind == kSceneBlendPose && x->chr) {
      Log(&applied, "pose %s %s", x->chr->m_name, NameOf(x->node));
    } else if (x->kind == kSceneBlendCamera) {
      Log(&applied, "camera %s %s %s %s %d %d %d", NameOf(x->node), NameOf(x->target), NameOf(x->roll), NameOf(x->fov),
          x->useFov, x->useLens, x->useRoll);
    }
  }

  template <typename... A>
  void Log(const char* format, A... values) {
    Log(&calls, format, values...);
  }
  template <typename... A>
  static void Log(std::vector<std::string>* to, const char* format, A... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    to->emplace_back(line);
  }
  static FakeSceneBlends*& Current() {
    static FakeSceneBlends* current = nullptr;
    return current;
  }
};
