// A recorder in place of the menus' canvas: every vertex submission, text draw, spacing change,
// glyph, effect play and layer draw and viewport change is kept in call order. The render states
// live in a block that getState reads and setState writes, each write also a text line
// ("state ID A B") among the lines tests note themselves (Note, Log); the frame number is what
// frame holds. Text has fixed
// metrics: every character is half its size wide (times the horizontal scale), a formatted text
// measures its widest line and counts its line feeds, and the font is ready unless a test says
// otherwise. One instance at a time; the renderer's canvas comes back when it goes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "support/text_cat.h"

class RecordingMenu9Canvas {
 public:
  struct Quad {
    int32_t slot = -1;
    Matrix44 projection{};
    std::vector<Menu9Vertex> vertices;
    float multiply[4] = {};
    float add[4] = {};
  };
  struct Text {
    char kind = 0;  // 'f' formatted, 'l' a font line
    float x = 0, y = 0;
    std::string text;
    uint32_t argb = 0;
    float alpha = 0, size = 0, xScale = 0, option = 0;
    int32_t limit = 0, flag = 0;
    bool clipped = false;
  };
  struct Effect {
    int32_t group = 0;
    EffectDataHandle data = 0;
    uint32_t id = 0;
    Vec4 position{};
    bool transformed = false;
    Matrix44 transform{};
    bool follow = false;
    void* owner = nullptr;
  };
  struct Call {
    char kind = 0;  // 'q' quad, 't' text, 's' spacing, 'k' key glyph, 'p' pad glyph, 'e' effect, 'L' layer,
                    // 'o' output viewport, 'v' layout viewport, 'g' the keep-pad-glyphs switch (a 0 or 1),
                    // 'i' a status icon (a kind, b its time, scale its size)
    size_t index = 0;  // into quads, texts or effects
    int32_t a = 0, b = 0;  // spacing percent; glyph code; layer group and sub-layer
    float x = 0, y = 0, scale = 0;
    uint32_t argb = 0;
  };

  RecordingMenu9Canvas() {
    Current() = this;
    Menu9Canvas& c = GetMenu9Area().draw.canvas;
    c = Menu9Canvas{};
    c.frameNumber = [] { return Current()->frame; };
    c.getState = [](int32_t id, int32_t* a, int32_t* b) {
      RecordingMenu9Canvas* self = Current();
      if (id < 0 || id >= kStates) return -1;
      *a = self->states[id][0];
      *b = self->states[id][1];
      return *a;
    };
    c.setState = [](int32_t id, int32_t a, int32_t b) {
      RecordingMenu9Canvas* self = Current();
      if (id < 0 || id >= kStates) return;
      self->states[id][0] = a;
      self->states[id][1] = b;
      if (self->recordStates) self->Note(Cat("state ", id, " ", a, " ", b));
    };
    c.drawVertices = [](int32_t slot, const Matrix44& projection, const Menu9Vertex* v, int32_t count,
                        const float multiply[4], const float add[4]) {
      Quad q;
      q.slot = slot;
      q.projection = projection;
      q.vertices.assign(v, v + count);
      std::copy(multiply, multiply + 4, q.multiply);
      std::copy(add, add + 4, q.add);
      Current()->Push('q', Current()->quads, q);
    };
    c.fontReady = [] { return Current()->fontReady; };
    c.setFontSpacing = [](int32_t percent) {
      Call call;
      call.kind = 's';
      call.a = percent;
      Current()->calls.push_back(call);
    };
    c.measureLine = [](const char* text, float size, float xScale) { return Width(text, size) * xScale; };
    c.drawLine = [](float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale,
                    float option, const float* clip) {
      Text t;
      t.kind = 'l';
      t.x = x, t.y = y, t.text = text, t.argb = argb, t.alpha = alpha, t.size = size, t.xScale = xScale;
      t.option = option, t.clipped = clip != nullptr;
      Current()->Push('t', Current()->texts, t);
      return Width(text, size) * xScale;
    };
    c.measureFormatted = [](const char* text, float size, float* width, int32_t* lines) {
      float widest = 0.0f;
      int32_t n = 1;
      std::string line;
      for (const char* p = text;; ++p) {
        if (*p == '\n' || *p == '\0') {
          widest = std::max(widest, Width(line.c_str(), size));
          line.clear();
          if (*p == '\0') break;
          ++n;
        } else {
          line += *p;
        }
      }
      if (width) *width = widest;
      if (lines) *lines = n;
    };
    c.drawFormatted = [](float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                         uint32_t argb, int32_t flag, const float* clip) {
      Text t;
      t.kind = 'f';
      t.x = x, t.y = y, t.text = text, t.argb = argb, t.alpha = alpha, t.size = size, t.xScale = xScale;
      t.limit = limit, t.flag = flag, t.clipped = clip != nullptr;
      Current()->Push('t', Current()->texts, t);
    };
    c.statusIcon = [](int32_t kind, float x, float y, float time, float, float, float size, uint32_t argb, float) {
      Current()->calls.push_back(Call{'i', 0, kind, static_cast<int32_t>(time), x, y, size, argb});
    };
    c.keepPadGlyphs = [](bool on) { Current()->calls.push_back(Call{'g', 0, on ? 1 : 0, 0, 0, 0, 0, 0}); };
    c.keyGlyph = [](int32_t code, float x, float y, float, float scale, uint32_t argb) {
      Current()->calls.push_back(Call{'k', 0, code, 0, x, y, scale, argb});
    };
    c.padGlyph = [](int32_t code, float x, float y, float, float scale, uint32_t argb) {
      Current()->calls.push_back(Call{'p', 0, code, 0, x, y, scale, argb});
    };
    c.playEffect = [](int32_t group, EffectDataHandle data, uint32_t id, const Vec4& position,
                      const Matrix44* transform, bool follow, void* owner) -> EffectHandle {
      Effect e;
      e.group = group, e.data = data, e.id = id, e.position = position, e.follow = follow, e.owner = owner;
      e.transformed = transform != nullptr;
      if (transform) e.transform = *transform;
      Current()->Push('e', Current()->effects, e);
      return Current()->effectAnswer;
    };
    c.drawEffectLayer = [](int32_t group, int32_t subLayer) {
      Current()->calls.push_back(Call{'L', 0, group, subLayer, 0, 0, 0, 0});
    };
    c.defaultTexture = [] { return Current()->defaultTexture; };
    c.letterboxed = [] { return Current()->letterboxed; };
    c.outputViewport = [] { Current()->calls.push_back(Call{'o'}); };
    c.layoutViewport = [] { Current()->calls.push_back(Call{'v'}); };
  }
  ~RecordingMenu9Canvas() {
    GetMenu9Area().draw.canvas = RendererMenu9Canvas();
    Current() = nullptr;
  }
  RecordingMenu9Canvas(const RecordingMenu9Canvas&) = delete;
  RecordingMenu9Canvas& operator=(const RecordingMenu9Canvas&) = delete;

  // The fixed metrics: half the size per character (UTF-8 continuation bytes add nothing).
  static float Width(const char* text, float size) {
    int32_t n = 0;
    for (const char* p = text; p && *p; ++p) n += (static_cast<uint8_t>(*p) & 0xC0) != 0x80;
    return static_cast<float>(n) * size * 0.5f;
  }
  // The kinds of the calls in order, as a string ("qtt").
  std::string Kinds() const {
    std::string out;
    for (const Call& c : calls) out += c.kind;
    return out;
  }
  // A line of the test's own among the state lines (a test node's draw hook).
  void Note(const std::string& line) { lines.push_back(line); }
  // The lines, each ended by a line feed.
  std::string Log() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  void Clear() {
    lines.clear();
    quads.clear();
    texts.clear();
    effects.clear();
    calls.clear();
  }

  std::vector<Quad> quads;
  std::vector<Text> texts;
  std::vector<Effect> effects;
  std::vector<Call> calls;
  bool fontReady = true;
  bool letterboxed = false;
  int32_t defaultTexture = -1;
  EffectHandle effectAnswer = 1;
  static constexpr int32_t kStates = 48;
  std::vector<std::string> lines;
  bool recordStates = true;  // state lines are part of the lines
  int32_t frame = 0;         // what frameNumber answers
  int32_t states[kStates][2] = {};

  // The installed recorder, or null.
  static RecordingMenu9Canvas*& Current() {
    static RecordingMenu9Canvas* current = nullptr;
    return current;
  }

 private:
  template <typename T>
  void Push(char kind, std::vector<T>& list, const T& item) {
    Call call;
    call.kind = kind;
    call.index = list.size();
    list.push_back(item);
    calls.push_back(call);
  }
};
