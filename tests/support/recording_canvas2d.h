// A recorder in place of the shared 2D drawers' canvas (party/canvas2d.h): every draw is kept
// in order with its texture, rectangle, texture cell, colour and vertices, as a table a test
// reads or as text for a golden file. Texture sizes come from a texture manager whose slots the
// test sizes (it also sizes the sheets the map rules' icon cells read). Text is measured as
// half its size per character, one line per '\n'. One instance at a time; the canvas goes back
// to the renderer's when it goes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/map_services.h"
#include "party/canvas2d.h"
#include "render/texture/tex_mgr.h"

// A texture manager whose slots are only names and sizes.
class SizedTextures : public CTexMgr {
 public:
  void Set(int32_t slot, int32_t width, int32_t height) {
    std::snprintf(names[slot], sizeof names[slot], "sheet%d", slot);
    records[slot].width = width;
    records[slot].height = height;
    states[slot].store(kTexSlotReady);
  }
};

class RecordingCanvas2D {
 public:
  struct Op {
    char kind = 0;  // 's' sprite, 'S' snapped sprite, 'r' texture rectangle, 'p' textured
                    // vertices, 'l' coloured vertices, 'n' sliced shape, 'f' soft rectangle,
                    // 'm' 3D mesh, 'w' world mesh, 't' text, 'g' render state, 'v' viewport
                    // region
    int32_t texture = -1;
    float rect[4] = {};
    float uv[4] = {};
    float alpha = 0.0f, angle = 0.0f;
    uint32_t colour = 0, add = 0;
    int32_t type = 0, count = 0;
    std::vector<TexturedVertex2D> vertices;
    std::vector<ColorVertex2D> points;
    SliceShape shape;
    std::string text;
    float size = 0.0f, xScale = 1.0f;
    int32_t align = 0;
    int32_t state[3] = {};
    Matrix44 world{};                 // 'w' world meshes: the placement,
    std::vector<uint8_t> mesh;        // the caller's 24-byte vertices
    float colourScale[4] = {};        // and the colour
  };

  RecordingCanvas2D() : textures_(std::make_unique<SizedTextures>()) {
    Current() = this;
    saved_ = GetCanvas2D();
    savedMapTextures_ = GetMapServices().textures;
    GetMapServices().textures = textures_.get();
    Canvas2D& c = GetCanvas2D();
    c = Canvas2D{};
    c.sprite = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t rgb,
                  bool snapped) {
      Op op = Rect(snapped ? 'S' : 's', texture, r, uv);
      op.alpha = alpha, op.angle = angle, op.colour = rgb;
      Current()->ops.push_back(op);
    };
    c.texRect = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t argb,
                   uint32_t add) {
      Op op = Rect('r', texture, r, uv);
      op.alpha = alpha, op.angle = angle, op.colour = argb, op.add = add;
      Current()->ops.push_back(op);
    };
    c.colorPrims = [](int32_t texture, TexturedVertex2D* v, int32_t count, int32_t type, uint32_t argb) {
      Op op;
      op.kind = 'p';
      op.texture = texture, op.count = count, op.type = type, op.colour = argb;
      op.vertices.assign(v, v + SourceCount(type, count));
      Current()->ops.push_back(op);
    };
    c.primList = [](ColorVertex2D* v, int32_t count, int32_t type, uint32_t argb) {
      Op op;
      op.kind = 'l';
      op.count = count, op.type = type, op.colour = argb;
      op.points.assign(v, v + SourceCount(type, count));
      Current()->ops.push_back(op);
    };
    c.shape = [](int32_t texture, const SliceShape* shape, float alpha) {
      Op op;
      op.kind = 'n';
      op.texture = texture, op.shape = *shape, op.alpha = alpha;
      Current()->ops.push_back(op);
    };
    c.softRect = [](int32_t kind, const float r[4], float fx, float fy, uint32_t rgb, float alpha) {
      Op op;
      op.kind = 'f';
      op.type = kind;
      std::memcpy(op.rect, r, sizeof op.rect);
      op.uv[0] = fx, op.uv[1] = fy;
      op.colour = rgb, op.alpha = alpha;
      Current()->ops.push_back(op);
    };
    c.mesh3D = [](int32_t texture, const Matrix44*, const Matrix44*, const void*, int32_t count, int32_t type,
                  const float*, const float*) {
      Op op;
      op.kind = 'm';
      op.texture = texture, op.count = count, op.type = type;
      Current()->ops.push_back(op);
    };
    c.worldMesh3D = [](int32_t texture, const Matrix44* world, const Matrix44*, const Matrix44*, const void* v,
                       int32_t count, int32_t type, const float* scale) {
      Op op;
      op.kind = 'w';
      op.texture = texture, op.count = count, op.type = type;
      op.world = *world;
      const auto* bytes = static_cast<const uint8_t*>(v);
      op.mesh.assign(bytes, bytes + 24 * static_cast<size_t>(count > 0 ? count : 0));
      if (scale) std::memcpy(op.colourScale, scale, sizeof op.colourScale);
      Current()->ops.push_back(op);
    };
    c.text = [](const char* s, float x, float y, float size, float alpha, float xScale, uint32_t colour,
                int32_t align) {
      Op op;
      op.kind = 't';
      op.text = s ? s : "";
      op.rect[0] = x, op.rect[1] = y;
      op.size = size, op.alpha = alpha, op.xScale = xScale, op.colour = colour, op.align = align;
      Current()->ops.push_back(op);
    };
    c.measure = [](const char* s, float size, int32_t line, int32_t* lines, float* lineHeight) {
      std::vector<std::string> parts(1);
      for (const char* p = s ? s : ""; *p; ++p) {
        if (*p == '\n')
          parts.emplace_back();
        else
          parts.back() += *p;
      }
      if (lines) *lines = static_cast<int32_t>(parts.size());
      if (lineHeight) *lineHeight = size;
      size_t widest = 0;
      if (line >= 1) {
        if (static_cast<size_t>(line) <= parts.size()) widest = parts[static_cast<size_t>(line) - 1].size();
      } else {
        for (const std::string& part : parts) widest = part.size() > widest ? part.size() : widest;
      }
      return static_cast<float>(widest) * size * 0.5f;
    };
    c.state = [](int32_t id, int32_t a, int32_t b) {
      Op op;
      op.kind = 'g';
      op.state[0] = id, op.state[1] = a, op.state[2] = b;
      Current()->ops.push_back(op);
    };
    c.getState = [](int32_t id, int32_t* a, int32_t* b) {
      const bool known = id >= 0 && id < kPresetStates;
      *a = known ? Current()->presetStates[id][0] : 0;
      *b = known ? Current()->presetStates[id][1] : 0;
    };
    c.region = [](int32_t type) {
      Op op;
      op.kind = 'v';
      op.type = type;
      Current()->ops.push_back(op);
    };
    c.textureSize = [](int32_t texture, float* w, float* h) {
      CTexMgr* m = Current()->textures_.get();
      *w = static_cast<float>(TexWidth(m, texture));
      *h = static_cast<float>(TexHeight(m, texture));
    };
  }
  ~RecordingCanvas2D() {
    GetCanvas2D() = saved_;
    GetMapServices().textures = savedMapTextures_;
    Current() = nullptr;
  }
  RecordingCanvas2D(const RecordingCanvas2D&) = delete;
  RecordingCanvas2D& operator=(const RecordingCanvas2D&) = delete;

  // Gives texture slot `slot` a size (slots 0..3071).
  void Size(int32_t slot, int32_t width, int32_t height) { textures_->Set(slot, width, height); }

  std::vector<Op> Of(char kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  // The draws without the render states and viewport changes.
  std::vector<Op> Draws() const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind != 'g' && op.kind != 'v') out.push_back(op);
    return out;
  }

  // One line per recorded call, numbers rounded to 3 decimals.
  std::string Text() const {
    std::string out;
    for (const Op& op : ops) out += Line(op) + "\n";
    return out;
  }
  // One call's line of the text.
  static std::string LineOf(const Op& op) { return Line(op); }

  std::vector<Op> ops;
  // What the canvas answers when a drawer asks for a render state (its sets are not kept).
  static constexpr int32_t kPresetStates = 32;
  int32_t presetStates[kPresetStates][2] = {};

 private:
  static Op Rect(char kind, int32_t texture, const float r[4], const float uv[4]) {
    Op op;
    op.kind = kind;
    op.texture = texture;
    std::memcpy(op.rect, r, sizeof op.rect);
    std::memcpy(op.uv, uv, sizeof op.uv);
    return op;
  }
  static size_t SourceCount(int32_t type, int32_t count) {
    if (count <= 0) return 0;
    switch (type) {
      case 0: return static_cast<size_t>(3 * count);
      case 1: case 3: return static_cast<size_t>(count + 2);
      case 2: return static_cast<size_t>(2 * count);
      default: return 0;
    }
  }
  static std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    std::string s = b;
    if (s == "-0.000") s = "0.000";
    return s;
  }
  static std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
  }
  static std::string Four(const float* v) { return F(v[0]) + " " + F(v[1]) + " " + F(v[2]) + " " + F(v[3]); }
  static std::string Line(const Op& op) {
    const std::string t = std::to_string(op.texture);
    switch (op.kind) {
      case 's':
      case 'S':
      case 'r':
        return std::string(1, op.kind) + " tex " + t + " rect " + Four(op.rect) + " uv " + Four(op.uv) + " a " +
               F(op.alpha) + " ang " + F(op.angle) + " c " + Hex(op.colour) + (op.kind == 'r' ? " add " + Hex(op.add) : "");
      case 'p': {
        std::string s = "p tex " + t + " type " + std::to_string(op.type) + " n " + std::to_string(op.count) + " c " +
                        Hex(op.colour);
        for (const TexturedVertex2D& v : op.vertices) {
          const uint32_t c = static_cast<uint32_t>(v.a) << 24 | static_cast<uint32_t>(v.r) << 16 |
                             static_cast<uint32_t>(v.g) << 8 | v.b;
          s += "\n  " + F(v.x) + " " + F(v.y) + " uv " + F(v.u) + " " + F(v.v) + " " + Hex(c);
        }
        return s;
      }
      case 'l': {
        std::string s = "l type " + std::to_string(op.type) + " n " + std::to_string(op.count) + " c " + Hex(op.colour);
        for (const ColorVertex2D& v : op.points) {
          const uint32_t c = static_cast<uint32_t>(v.a) << 24 | static_cast<uint32_t>(v.r) << 16 |
                             static_cast<uint32_t>(v.g) << 8 | v.b;
          s += "\n  " + F(v.x) + " " + F(v.y) + " " + Hex(c);
        }
        return s;
      }
      case 'n': {
        std::string s = "n tex " + t + " kind " + std::to_string(op.shape.kind) + " a " + F(op.alpha) + " v";
        for (float v : op.shape.values) s += " " + F(v);
        return s;
      }
      case 'f':
        return "f kind " + std::to_string(op.type) + " rect " + Four(op.rect) + " feather " + F(op.uv[0]) + " " +
               F(op.uv[1]) + " rgb " + Hex(op.colour) + " a " + F(op.alpha);
      case 'm':
        return "m tex " + t + " type " + std::to_string(op.type) + " n " + std::to_string(op.count);
      case 'w':
        return "w tex " + t + " type " + std::to_string(op.type) + " n " + std::to_string(op.count) + " at " +
               F(op.world.m[12]) + " " + F(op.world.m[13]) + " " + F(op.world.m[14]) + " c " + Four(op.colourScale);
      case 't':
        return "t \"" + op.text + "\" at " + F(op.rect[0]) + " " + F(op.rect[1]) + " size " + F(op.size) + " a " +
               F(op.alpha) + " xs " + F(op.xScale) + " c " + Hex(op.colour) + " align " + std::to_string(op.align);
      case 'g':
        return "g " + std::to_string(op.state[0]) + " " + std::to_string(op.state[1]) + " " +
               std::to_string(op.state[2]);
      case 'v':
        return "v " + std::to_string(op.type);
      default:
        return "?";
    }
  }

  static RecordingCanvas2D*& Current() {
    static RecordingCanvas2D* current = nullptr;
    return current;
  }
  std::unique_ptr<SizedTextures> textures_;
  Canvas2D saved_;
  CTexMgr* savedMapTextures_ = nullptr;
};
