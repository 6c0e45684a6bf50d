// A recorder in place of the HUD sub-objects' canvas and digit effects: every 2D primitive is
// kept in order with its texture, rectangle, texture cell and alpha, and every digit effect is
// a handle that lives until the test ends it. One instance at a time; the fields go back to
// empty when it goes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hud_objects.h"

class RecordingHudCanvas {
 public:
  struct Op {
    char kind = 0;  // 'r' texture rectangle, 't' triangles, 'c' colour rectangle, 'f' frame box, 'x' text, 'b' blend
    int32_t texture = -1;
    float rect[4] = {};
    float uv[4] = {};
    float alpha = 0.0f;
    float angle = 0.0f;
    uint32_t colour = 0;
    int32_t count = 0;  // triangles; the blend mode
    std::vector<TexturedVertex2D> vertices;
    std::string text;
    float size = 0.0f, scale = 1.0f;
  };
  struct Digit {
    int32_t effect;
    Vec4 offset;
    float size;
    EffectHandle handle;
  };

  RecordingHudCanvas() {
    Current() = this;
    HudCanvas& c = GetHudCanvas();
    c = HudCanvas{};
    c.texRect = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t argb) {
      Op op;
      op.kind = 'r';
      op.texture = texture;
      std::memcpy(op.rect, r, sizeof op.rect);
      std::memcpy(op.uv, uv, sizeof op.uv);
      op.alpha = alpha, op.angle = angle, op.colour = argb;
      Current()->ops.push_back(op);
    };
    c.triangles = [](int32_t texture, TexturedVertex2D* v, int32_t count) {
      Op op;
      op.kind = 't';
      op.texture = texture;
      op.count = count;
      op.vertices.assign(v, v + 3 * count);
      Current()->ops.push_back(op);
    };
    c.colorRect = [](const float r[4], uint32_t rgb, float alpha) {
      Op op;
      op.kind = 'c';
      std::memcpy(op.rect, r, sizeof op.rect);
      op.colour = rgb, op.alpha = alpha;
      Current()->ops.push_back(op);
    };
    c.frameBox = [](const float r[4], float alpha) {
      Op op;
      op.kind = 'f';
      std::memcpy(op.rect, r, sizeof op.rect);
      op.alpha = alpha;
      Current()->ops.push_back(op);
    };
    c.text = [](const char* s, float x, float y, float size, float scale, float alpha) {
      Op op;
      op.kind = 'x';
      op.text = s;
      op.rect[0] = x, op.rect[1] = y;
      op.size = size, op.scale = scale, op.alpha = alpha;
      Current()->ops.push_back(op);
    };
    // Every character is half the size wide.
    c.measure = [](const char* s, float size) { return static_cast<float>(std::strlen(s)) * size * 0.5f; };
    c.blend = [](int32_t mode) {
      Op op;
      op.kind = 'b';
      op.count = mode;
      Current()->ops.push_back(op);
    };
    c.textureSize = [](int32_t, float* w, float* h) { *w = *h = 1024.0f; };
    DigitEffectHooks& d = GetFieldObjArea().hud.digits;
    d.spawn = [](int32_t effect, const Vec4* offset, const Matrix44*, float size, void*) {
      RecordingHudCanvas* self = Current();
      const EffectHandle h = ++self->nextHandle_;
      self->digits.push_back(Digit{effect, *offset, size, h});
      self->alive.push_back(h);
      return h;
    };
    d.state = [](EffectHandle h) {
      for (EffectHandle a : Current()->alive)
        if (a == h) return 1;
      return 0;
    };
    d.stopNow = [](EffectHandle h) {
      Current()->stopped.push_back(h);
      Current()->End(h);
    };
    d.detach = [](void* record) { Current()->detached.push_back(record); };
  }
  ~RecordingHudCanvas() {
    GetHudCanvas() = HudCanvas{};
    GetFieldObjArea().hud.digits = DigitEffectHooks{};
    Current() = nullptr;
  }
  RecordingHudCanvas(const RecordingHudCanvas&) = delete;
  RecordingHudCanvas& operator=(const RecordingHudCanvas&) = delete;

  void End(EffectHandle h) {
    for (size_t i = 0; i < alive.size(); ++i)
      if (alive[i] == h) {
        alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void EndAll() { alive.clear(); }
  std::vector<Op> Of(char kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }

  std::vector<Op> ops;
  std::vector<Digit> digits;
  std::vector<EffectHandle> alive, stopped;
  std::vector<void*> detached;

 private:
  static RecordingHudCanvas*& Current() {
    static RecordingHudCanvas* current = nullptr;
    return current;
  }
  EffectHandle nextHandle_ = 0;
};
