// A stand-in for the scene-blend pool behind the field's hooks: it keeps the blends it created
// (all on one model the test builds, with an end frame it chooses), finds the oldest of a name,
// records creations and releases, and steps the blends the way the pool does: frames advance by
// the stop, bounce and wrap rules, attachments count their blend time, and character attachments move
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
      blend->owner = creator;
      blend->model = f.model;
      blend->speed = 1.0f;
      blend->frameCount = f.endFrame;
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
          SceneBlendFreeAttachments(blend);
          f.blends.erase(f.blends.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    };
  }
  ~FakeSceneBlends() {
    for (auto& b : blends) SceneBlendFreeAttachments(b.get());
    GetSceneBlendHooks() = SceneBlendHooks{};
    Current() = nullptr;
  }
  FakeSceneBlends(const FakeSceneBlends&) = delete;
  FakeSceneBlends& operator=(const FakeSceneBlends&) = delete;

  // One frame step of every blend, as the pool's step does it; each attachment it applies is logged
  // ("chr <name> <node>", "pose <name> <node>", "camera <eye> <target> <roll> <fov or ->
  // <fov> <lens> <roll>").
  void Step(float frameStep) {
    for (auto& owned : blends) {
      SceneBlend& b = *owned;
      if (b.playing) Advance(&b, frameStep);
      for (int32_t i = 0; i < b.attachmentCount; ++i) Apply(&b.attachments[i]);
    }
  }

  std::vector<std::unique_ptr<SceneBlend>> blends;
  std::vector<std::string> calls;
  std::vector<std::string> applied;
  std::map<const CNode*, Place> places;
  CNode* model = nullptr;
  int32_t endFrame = 100;
  int32_t capacity = 64;

 private:
  static void Advance(SceneBlend* b, float frameStep) {
    const float end = static_cast<float>(b->frameCount);
    if (!b->loop && ((!b->reverse && !b->pingPong && b->time >= end) || (b->reverse && b->time <= 0.0f))) {
      b->playing = 0;
      return;
    }
    const float step = frameStep * b->speed;
    if (b->reverse) {
      b->time -= step;
      if (b->time < 0.0f) {
        if (b->pingPong && b->loop) {
          b->time = -b->time;
          b->reverse = 0;
        } else {
          b->time = b->loop ? b->time + end : 0.0f;
        }
      }
    } else {
      b->time += step;
      if (b->time > end) {
        if (b->pingPong) {
          b->time = 2.0f * end - b->time;
          b->reverse = 1;
        } else {
          b->time = b->loop ? b->time - end : end;
        }
      }
    }
  }

  static const char* NameOf(const CNode* n) { return n ? n->m_name : "-"; }

  void Apply(SceneBlendAttachment* x) {
    if (!x->active) return;
    if (x->elapsed < x->blendFrames) x->elapsed = std::fmin(x->elapsed + 1.0f, x->blendFrames);
    x->computed = 1;
    if (x->kind == kSceneBlendCharacter && x->chr) {
      const Place target = places[x->node];
      const float t = SceneBlendFactor(*x);
      const Vec4 p = *x->chr->GetPos();
      x->chr->SetPos(p.x + (target.position.x - p.x) * t, p.y + (target.position.y - p.y) * t,
                     p.z + (target.position.z - p.z) * t);
      x->chr->m_yaw += (target.facing - x->chr->m_yaw) * t;
      Log(&applied, "chr %s %s", x->chr->m_name, NameOf(x->node));
    } else if (x->kind == kSceneBlendMotion && x->chr) {
      Log(&applied, "pose %s %s", x->chr->m_name, NameOf(x->node));
    } else if (x->kind == kSceneBlendCamera) {
      Log(&applied, "camera %s %s %s %s %d %d %d", NameOf(x->node), NameOf(x->lookAtNode), NameOf(x->upNode),
          NameOf(x->fovNode), x->useFov, x->useClip, x->useRoll);
    }
  }

  template <typename... A>
  void Log(const char* format, A... values) {
    Log(&calls, format, values...);
  }
  template <typename... A>
  static void Log(std::vector<std::string>* to, const char* format, A... values) {
    char line[320];  // room for four 63-character names and the rest
    std::snprintf(line, sizeof line, format, values...);
    to->emplace_back(line);
  }
  static FakeSceneBlends*& Current() {
    static FakeSceneBlends* current = nullptr;
    return current;
  }
};
