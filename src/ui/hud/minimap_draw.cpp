#include "ui/hud/minimap_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "field/frame_draw2d.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "party/canvas2d.h"
#include "party/glyph_draw.h"
#include "party/hud_sheets.h"
#include "party/hud_widgets.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_state.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;
constexpr float kTenthDegree = 0.00174533f;
constexpr float kParked = -20000.0f;
constexpr float kPictureAlpha = 165.75f;  // 0.65 x 255
constexpr float kRadarTexSpan = 0.706f;   // keeps the turned square inside the texture
constexpr uint32_t kTrailColour = 0xFFFFEA01u;
constexpr uint32_t kRadarNameColour = 0xFFE4E1B8u;
constexpr uint32_t kMapNameColour = 0xFFF2E0B4u;
constexpr int32_t kActionMapHint = 120;

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// Small sets of icon and kind numbers (all below 64) as bit masks: one test per lookup.
constexpr uint64_t SetOf(std::initializer_list<int32_t> set) {
  uint64_t mask = 0;
  for (int32_t v : set) mask |= uint64_t{1} << v;
  return mask;
}
bool OneOf(int32_t v, uint64_t mask) { return v >= 0 && v < 64 && ((mask >> v) & 1u); }
constexpr uint64_t kQuestSpotIcons = SetOf({4, 11, 39});
constexpr uint64_t kTableSpotIcons = SetOf({4, 11, 32, 39});
constexpr uint64_t kAnySubAreaKinds = SetOf({4, 9, 10, 11, 28, 32});
constexpr uint64_t kEventOnlyKinds = SetOf({4, 9, 12, 13, 16, 28});
constexpr uint64_t kFlag766Kinds = SetOf({4, 18, 30, 31, 36});
constexpr uint64_t kFlag766Icons = SetOf({4, 30, 31});

uint8_t Byte(float v) { return static_cast<uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f); }

void Rotate(float* x, float* y, float angle) {
  Vec4 v{*x, *y, 0.0f, 0.0f};
  Vec2Rotate(&v, angle);
  *x = v.x, *y = v.y;
}

// The map icons without a turn, collected into one corner-pair list per run and drawn in one
// primitive call (texel coordinates of the map icon sheet).
struct IconBatch {
  static constexpr int32_t kQuads = 256;
  // Room past a full list for a block of eight icons written at once.
  static constexpr int32_t kSlack = 8;
  TexturedVertex2D v[2 * (kQuads + kSlack)];
  int32_t quads = 0;
  int32_t sheet = -1;
  void Flush() {
    if (quads > 0)
      if (auto prims = GetCanvas2D().colorPrims) prims(sheet, v, quads, kPrimSpriteQuads, 0xFFFFFFFFu);
    quads = 0;
  }
  // After a block ran past a full list: the full list is drawn and what followed it moves to the
  // front, so the calls are those of flushing the moment the list filled.
  void FlushFull() {
    if (quads < kQuads) return;
    const int32_t rest = quads - kQuads;
    quads = kQuads;
    Flush();
    std::memcpy(v, v + 2 * kQuads, sizeof(TexturedVertex2D) * 2 * static_cast<size_t>(rest));
    quads = rest;
  }
};

// A vertex in four stores rather than one per field: the byte fields are written as one word.
struct PackedVertex {
  float u, v;
  uint32_t rgba;  // bytes r, g, b, a in memory order
  float x, y;
  uint32_t mark;
};
static_assert(sizeof(PackedVertex) == sizeof(TexturedVertex2D) && offsetof(TexturedVertex2D, r) == 8 &&
              offsetof(TexturedVertex2D, x) == 12 && offsetof(TexturedVertex2D, mark) == 20);
inline uint32_t RgbaWord(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}
inline void StoreVertex(TexturedVertex2D* out, float u, float v, uint32_t rgba, float x, float y) {
  auto* p = reinterpret_cast<unsigned char*>(out);
  const float uv[2] = {u, v}, xy[2] = {x, y};
  const uint32_t mark = 0xFFFFu;
  std::memcpy(p + offsetof(PackedVertex, u), uv, sizeof uv);
  std::memcpy(p + offsetof(PackedVertex, rgba), &rgba, sizeof rgba);
  std::memcpy(p + offsetof(PackedVertex, x), xy, sizeof xy);
  std::memcpy(p + offsetof(PackedVertex, mark), &mark, sizeof mark);
}

// Where one draw lays things out: the view, the picture, the clip rectangle and the projection.
struct Layout {
  MinimapView view;
  bool dark;
  float x, y;               // the anchored position
  float alpha;              // A
  float theta;
  float cosT, sinT;         // of theta, for the projection
  float W, H, cx, cy;
  float clip[4];            // x, y, w, h
  float h;                  // icon half-size
  float Ri, Re;
  float sx, sy;
  float centre[3];
  float scroll[2];
  int32_t shownFloor;
  bool heightArrows;
  uint32_t tint;
  int32_t sheet;
  float cell[2];            // the map icon sheet's size
  const IconUV* cells;      // icons -7..56: their cells as fractions of the sheet
  const float (*texels)[4];  // the same cells in texels of the sheet (left, top, right, bottom)
  float edgeRatio;          // Re / Ri of the fade
  IconBatch* batch;
};

constexpr int32_t kFirstIcon = -7, kLastIcon = 56;

// The cells of icons -7..56 on a sheet of one size, worked out when the size changes.
struct IconCells {
  float width = -1.0f, height = -1.0f;
  IconUV cells[64];
  float texels[64][4];
};
const IconCells& IconCellsFor(float width, float height) {
  thread_local IconCells known;
  if (!(known.width == width && known.height == height)) {
    for (int32_t n = kFirstIcon; n <= kLastIcon; ++n) {
      const IconUV uv = IconCellUVFor(n, width, height);
      known.cells[n - kFirstIcon] = uv;
      float* t = known.texels[n - kFirstIcon];
      t[0] = uv.u0 * width, t[1] = uv.v0 * height, t[2] = uv.u1 * width, t[3] = uv.v1 * height;
    }
    known.width = width, known.height = height;
  }
  return known;
}

struct Placed {
  float px, py;             // screen point
  float vx, vy;             // offset from the picture's middle
  float f;                  // fade
};

void Project(const Layout& l, float wx, float wy, bool scrolled, float* vx, float* vy) {
  const float ox = l.centre[0] + (scrolled ? l.scroll[0] : 0.0f);
  const float oy = l.centre[1] + (scrolled ? l.scroll[1] : 0.0f);
  const float x = (wx - ox) * l.sx, y = -(wy - oy) * l.sy;
  *vx = x * l.cosT - y * l.sinT;
  *vy = x * l.sinT + y * l.cosT;
}

float ScreenX(const Layout& l, float vx) { return l.cx + l.W * 0.5f + vx; }
float ScreenY(const Layout& l, float vy) { return l.cy + l.H * 0.5f + vy; }

bool InClip(const Layout& l, float px, float py, float grow) {
  return px >= l.clip[0] - grow && px <= l.clip[0] + l.clip[2] + grow && py >= l.clip[1] - grow &&
         py <= l.clip[1] + l.clip[3] + grow;
}

// The icon tests of one pass worked out once: the projection's origin, the in-view band, the fade
// and the grown clip rectangle. Every value is computed as the per-icon test computed it, so the
// placed points are the same to the bit. Strict asks the fade to be above 0 rather than not below.
struct PlaceRule {
  float ox, oy;             // the projection's origin (the centre, scrolled or not)
  float baseX, baseY;       // the picture's middle on screen
  float shift;
  bool viewBand;            // the lit side panel: |vx| must stay inside band
  float band;
  int32_t fade;             // 0 full map (1), 1 square radar test, 2 the fade function
  float fadeWidth, fadeHalf;
  float clipLo[2], clipHi[2];
  bool strict;
  bool square() const { return fade == 1; }
};

PlaceRule Rule(const Layout& l, bool scrolled, float margin, float fadeWidth, float grow, bool strict, float shift) {
  PlaceRule r;
  r.ox = l.centre[0] + (scrolled ? l.scroll[0] : 0.0f);
  r.oy = l.centre[1] + (scrolled ? l.scroll[1] : 0.0f);
  r.baseX = l.cx + l.W * 0.5f, r.baseY = l.cy + l.H * 0.5f;
  r.shift = shift;
  r.viewBand = l.view == MinimapView::kPanel && !l.dark;
  r.band = l.W * 0.5f + 100.0f + margin;
  r.fade = l.view == MinimapView::kFullMap ? 0 : l.view == MinimapView::kRadar && 1.0f - l.edgeRatio <= 0.0001f ? 1 : 2;
  r.fadeWidth = fadeWidth, r.fadeHalf = fadeWidth * 0.5f;
  r.clipLo[0] = l.clip[0] - grow, r.clipHi[0] = l.clip[0] + l.clip[2] + grow;
  r.clipLo[1] = l.clip[1] - grow, r.clipHi[1] = l.clip[1] + l.clip[3] + grow;
  r.strict = strict;
  return r;
}

// The tests of one point under a rule; false skips the icon.
inline bool Place(const Layout& l, const PlaceRule& r, float wx, float wy, Placed* out) {
  const float x = (wx - r.ox) * l.sx, y = -(wy - r.oy) * l.sy;
  out->vx = x * l.cosT - y * l.sinT;
  out->vy = x * l.sinT + y * l.cosT;
  out->px = r.baseX + out->vx - r.shift;
  out->py = r.baseY + out->vy - r.shift;
  if (r.viewBand && !(std::fabs(out->vx) < r.band)) return false;
  if (r.fade == 0)
    out->f = 1.0f;
  else if (r.fade == 1)
    out->f = std::fabs(out->vx) > r.fadeHalf || std::fabs(out->vy) > r.fadeHalf ? 0.0f : 1.0f;
  else
    out->f = MinimapIconFade(l.view, l.dark, out->vx, out->vy, l.Ri, l.Re, r.fadeWidth);
  if (r.strict ? !(out->f > 0.0f) : out->f < 0.0f) return false;
  return out->px >= r.clipLo[0] && out->px <= r.clipHi[0] && out->py >= r.clipLo[1] && out->py <= r.clipHi[1];
}

// The rule of the things drawn with the default tests: an icon of half-size half.
PlaceRule ThingRule(const Layout& l, bool scrolled, float half) {
  return Rule(l, scrolled, 2.0f * half, l.W - half, 2.0f * half, false, 0.0f);
}

// One map icon into the batch: the cell in texels, the colour's bytes with alpha a.
inline void PushIcon(IconBatch& b, const float* t, float px, float py, float half, float a, uint32_t colour) {
  if (b.quads == IconBatch::kQuads) b.Flush();
  const uint32_t rgba = RgbaWord(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                 static_cast<uint8_t>(colour), Byte(a * 255.0f));
  TexturedVertex2D* v = b.v + 2 * b.quads;
  StoreVertex(v, t[0], t[1], rgba, px - half, py - half);
  StoreVertex(v + 1, t[2], t[3], rgba, px + half, py + half);
  ++b.quads;
}

// The rest of MapIcon: icons outside the sheet table, turned icons and the height arrows.
[[gnu::noinline]] void MapIconSlow(const Layout& l, int32_t icon, float px, float py, float half, float alpha,
                                   float height, float angle, uint32_t colour) {
  const float a = alpha * static_cast<float>(colour >> 24) * (1.0f / 255.0f);
  if (icon != 0) {
    const bool inTable = icon >= kFirstIcon && icon <= kLastIcon;
    if (angle == 0.0f) {
      if (inTable) {
        PushIcon(*l.batch, l.texels[icon - kFirstIcon], px, py, half, a, colour);
      } else {
        const IconUV uv = IconCellUVFor(icon, l.cell[0], l.cell[1]);
        const float t[4] = {uv.u0 * l.cell[0], uv.v0 * l.cell[1], uv.u1 * l.cell[0], uv.v1 * l.cell[1]};
        PushIcon(*l.batch, t, px, py, half, a, colour);
      }
    } else {
      const IconUV uv = inTable ? l.cells[icon - kFirstIcon] : IconCellUVFor(icon, l.cell[0], l.cell[1]);
      l.batch->Flush();
      const float rect[4] = {px - half, py - half, px + half, py + half};
      const float tex[4] = {uv.u0, uv.v0, uv.u1, uv.v1};
      if (auto sprite = GetCanvas2D().sprite) sprite(l.sheet, rect, tex, a, angle, colour & 0xFFFFFFu, false);
    }
  }
  if (!l.heightArrows || !(height > 4.0f || height < -4.0f)) return;
  l.batch->Flush();
  const float ax = px + 4.0f, ay = py - 8.0f;
  const float top = height > 4.0f ? 944.0f : 960.0f;
  CanvasSheetSprite(GetHudSheets().battle, ax, ay, ax + 16.0f, ay + 16.0f, 464.0f, top, 480.0f, top + 16.0f, alpha);
}

// One map icon as a square of 2 x half centred on (px, py): the cell of the map icon sheet and,
// with the height arrows on, the small arrow of a thing more than 4 units above or below. The
// common case (an upright icon of the sheet table, no arrow) goes straight into the batch.
inline void MapIcon(const Layout& l, int32_t icon, float px, float py, float half, float alpha, float height,
                    float angle, uint32_t colour) {
  if (icon != 0 && angle == 0.0f && icon >= kFirstIcon && icon <= kLastIcon && !l.heightArrows) {
    const float a = alpha * static_cast<float>(colour >> 24) * (1.0f / 255.0f);
    PushIcon(*l.batch, l.texels[icon - kFirstIcon], px, py, half, a, colour);
    return;
  }
  MapIconSlow(l, icon, px, py, half, alpha, height, angle, colour);
}

// The floor factor and the height value of a thing on a floor layer (-1 not known).
void FloorOf(const Layout& l, int32_t floor, float z, float offFloor, float* g, float* height) {
  const bool same = floor < 0 || floor == l.shownFloor;
  *g = same ? 1.0f : offFloor;
  *height = same ? z - l.centre[2] : static_cast<float>(l.shownFloor - floor) * 5.0f;
}

// Draws one thing under its pass's rule with the icon drawer; true when it was drawn.
inline bool DrawThing(const Layout& l, const PlaceRule& rule, int32_t icon, float wx, float wy, float wz,
                      int32_t floor, float offFloor, float half, float alphaScale, uint32_t colour) {
  Placed p;
  if (!Place(l, rule, wx, wy, &p)) return false;
  float g = 1.0f, height = 0.0f;
  FloorOf(l, floor, wz, offFloor, &g, &height);
  MapIcon(l, icon, p.px, p.py, half, l.alpha * p.f * g * alphaScale, height, 0.0f, colour);
  return true;
}

// The placed call of a pass that keeps nothing of what it draws.
struct NonePlaced {
  void operator()(int32_t, int32_t) const {}
};

// The busy icon passes (markers and objects: thousands of icons) in the common layouts: the
// square radar test or the full map, no view band, no height arrows. The things are taken in
// chunks: first every point is projected and tested in one straight loop over plain arrays (no
// branch, no call, no store into the batch in between), then every icon is written at the
// batch's end and counted when it passed. Only cells of the sheet table take this way. The
// arithmetic is DrawThing's, step for step, so the
// vertices are the same to the bit.
class QuickIcons {
 public:
  static constexpr int32_t kChunk = 256;
  struct Chunk {
    float wx[kChunk], wy[kChunk];
    float factor[kChunk];     // the floor factor times the alpha scale
    int32_t icon[kChunk];
    int32_t tag[kChunk];      // the caller's index of the thing
    int32_t count = 0;
  };

  QuickIcons(const Layout& l, const PlaceRule& r, float half)
      : l_(l), batch_(*l.batch), half_(half), ox_(r.ox), oy_(r.oy), sx_(l.sx), sy_(l.sy), cos_(l.cosT),
        sin_(l.sinT), bx_(r.baseX), by_(r.baseY), shift_(r.shift),
        fadeHalf_(r.square() ? r.fadeHalf : std::numeric_limits<float>::infinity()), lo0_(r.clipLo[0]),
        hi0_(r.clipHi[0]), lo1_(r.clipLo[1]), hi1_(r.clipHi[1]), alpha_(l.alpha) {
    usable = r.fade != 2 && !r.viewBand && !r.strict && !l.heightArrows;
  }
  QuickIcons(const QuickIcons&) = delete;
  QuickIcons& operator=(const QuickIcons&) = delete;

  // Draws the chunk's things in order with one colour; every icon must be an upright cell of the
  // sheet table (none is 0). placed(tag, icon) is called for each thing placed, and the chunk is
  // emptied. The batch is flushed as soon as it is full: nothing is drawn between that and the
  // next push, so the calls are the same as flushing on the next push.
  // Always inlined, so that it is compiled for the pass's instruction set.
  template <typename Placed>
  [[gnu::always_inline]] void Draw(Chunk& c, uint32_t colour, Placed&& placed) {
    const int32_t n = c.count;
    c.count = 0;
    Prepared p;
    Prepare(c, n, colour, p);
    int32_t quads = batch_.quads;
    if (quads == IconBatch::kQuads) {
      batch_.Flush();
      quads = 0;
    }
    unsigned char* const out = reinterpret_cast<unsigned char*>(batch_.v);
    const uint32_t mark = 0xFFFFu;
    const float(*const texels)[4] = l_.texels - kFirstIcon;
    for (int32_t i = 0; i < n; ++i) {
      const float* t = texels[c.icon[i]];
      unsigned char* v = out + 2 * sizeof(TexturedVertex2D) * static_cast<size_t>(quads);
      for (int32_t k = 0; k < 2; ++k, v += sizeof(TexturedVertex2D)) {
        std::memcpy(v + offsetof(PackedVertex, u), t + 2 * k, 8);
        std::memcpy(v + offsetof(PackedVertex, rgba), &p.rgba[i], 4);
        std::memcpy(v + offsetof(PackedVertex, x), p.corners[i] + 2 * k, 8);
        std::memcpy(v + offsetof(PackedVertex, mark), &mark, 4);
      }
      if (p.keep[i]) placed(c.tag[i], c.icon[i]);
      quads += static_cast<int32_t>(p.keep[i]);
      if (quads == IconBatch::kQuads) {
        batch_.quads = quads;
        batch_.Flush();
        quads = 0;
      }
    }
    batch_.quads = quads;
  }

  bool usable = false;

 private:
  struct Prepared {
    float corners[kChunk][4];  // left, top, right, bottom
    uint32_t rgba[kChunk], keep[kChunk];
  };

  // Every point's tests, corners and colour word in one straight loop the compiler turns into
  // vector code: no branch, no call, no store into the batch.
  [[gnu::always_inline]] void Prepare(const Chunk& c, int32_t n, uint32_t colour, Prepared& p) const {
    float (&corners)[kChunk][4] = p.corners;
    uint32_t (&rgba)[kChunk] = p.rgba;
    uint32_t (&keep)[kChunk] = p.keep;
    const float alphaByte = static_cast<float>(colour >> 24);
    const uint32_t rgb = RgbaWord(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                  static_cast<uint8_t>(colour), 0);
    // The rule's values in locals: the loop then reads nothing but the chunk.
    const float ox = ox_, oy = oy_, sx = sx_, sy = sy_, cs = cos_, sn = sin_, bx = bx_, by = by_, shift = shift_;
    const float fadeHalf = fadeHalf_, lo0 = lo0_, hi0 = hi0_, lo1 = lo1_, hi1 = hi1_, scale = alpha_, half = half_;
    for (int32_t i = 0; i < n; ++i) {
      const float x = (c.wx[i] - ox) * sx, y = -(c.wy[i] - oy) * sy;
      const float vx = x * cs - y * sn, vy = x * sn + y * cs;
      const float px = bx + vx - shift, py = by + vy - shift;
      // The tests as selects and & rather than || and && so that the loop has no branch. The full
      // map has no fade: its limit is beyond any offset.
      const float fx = std::fabs(vx) > fadeHalf ? 0.0f : 1.0f;
      const float f = std::fabs(vy) > fadeHalf ? 0.0f : fx;
      keep[i] = (px >= lo0) & (px <= hi0) & (py >= lo1) & (py <= hi1);
      const float alpha = scale * f * c.factor[i];
      // The byte as Byte() gives it: the clamp first, then the whole part.
      const float b = alpha * alphaByte * (1.0f / 255.0f) * 255.0f;
      const float high = b < 255.0f ? b : 255.0f;
      const float clamped = b > 0.0f ? high : 0.0f;
      rgba[i] = rgb | static_cast<uint32_t>(static_cast<int32_t>(clamped)) << 24;
      corners[i][0] = px - half, corners[i][1] = py - half;
      corners[i][2] = px + half, corners[i][3] = py + half;
    }
  }

  const Layout& l_;
  IconBatch& batch_;
  const float half_, ox_, oy_, sx_, sy_, cos_, sin_, bx_, by_, shift_, fadeHalf_, lo0_, hi0_, lo1_, hi1_, alpha_;
};

#if defined(__x86_64__)
// The wide writer's methods are compiled for AVX2; the passes that use them are inlined into
// AVX2 builds of the passes, where these are inlined in turn.
#define MINIMAP_WIDE gnu::target("avx2"), gnu::always_inline
static_assert(offsetof(MinimapObject, classBits) == 12 && offsetof(MinimapObject, hidden) == 20 &&
              offsetof(MinimapObject, life) == 24 && offsetof(MinimapObject, fighter) == 28 &&
              offsetof(MinimapObject, present) == 29 && offsetof(MinimapObject, otherState) == 30 &&
              offsetof(MinimapObject, excluded) == 31 && offsetof(MinimapObject, named) == 32 &&
              offsetof(MinimapObject, dashName) == 33 && offsetof(MinimapObject, noMapIcon) == 34 &&
              offsetof(MinimapObject, revealOnly) == 35 && offsetof(MinimapObject, specialBits) == 36 &&
              offsetof(MinimapObject, questKind) == 40 && sizeof(bool) == 1);
static_assert(offsetof(SceneMapMarker, kind) == 0 && offsetof(SceneMapMarker, subKind) == 2 &&
              offsetof(SceneMapMarker, mapNumber) == 12 && offsetof(SceneMapMarker, world) == 20 &&
              sizeof(SceneMapMarker) == 48);

// QuickIcons eight lanes at a time with AVX2: the same tests and arithmetic, operation for
// operation (no fused multiply-adds), so the vertices are the same to the bit. Each icon's two
// vertices are put together in registers and written as three 16-byte stores; a block of eight
// is written whole and the list advances past those placed.
class WideIcons {
 public:
  using Chunk = QuickIcons::Chunk;

  WideIcons(const Layout& l, const PlaceRule& r, float half)
      : batch_(*l.batch), texels_(l.texels - kFirstIcon), half_(Lane::Of(half)), ox_(Lane::Of(r.ox)),
        oy_(Lane::Of(r.oy)), sx_(Lane::Of(l.sx)), sy_(Lane::Of(l.sy)), cos_(Lane::Of(l.cosT)), sin_(Lane::Of(l.sinT)),
        bx_(Lane::Of(r.baseX)), by_(Lane::Of(r.baseY)), shift_(Lane::Of(r.shift)),
        fadeHalf_(Lane::Of(r.square() ? r.fadeHalf : std::numeric_limits<float>::infinity())),
        lo0_(Lane::Of(r.clipLo[0])), hi0_(Lane::Of(r.clipHi[0])), lo1_(Lane::Of(r.clipLo[1])),
        hi1_(Lane::Of(r.clipHi[1])), alpha_(Lane::Of(l.alpha)) {
    usable = r.fade != 2 && !r.viewBand && !r.strict && !l.heightArrows;
  }
  WideIcons(const WideIcons&) = delete;
  WideIcons& operator=(const WideIcons&) = delete;

  // As QuickIcons::Draw.
  template <typename Placed>
  [[gnu::target("avx2")]] void Draw(Chunk& c, uint32_t colour, Placed&& placed) {
    const int32_t n = c.count;
    c.count = 0;
    // The last block's unused lanes read harmless values.
    for (int32_t k = n; k < ((n + 7) & ~7); ++k) c.wx[k] = c.wy[k] = c.factor[k] = 0.0f, c.icon[k] = 0;
    for (int32_t i = 0; i < n; i += 8) {
      const uint32_t live = n - i >= 8 ? 0xFFu : (1u << (n - i)) - 1u;
      uint32_t keep = Emit(_mm256_loadu_ps(c.wx + i), _mm256_loadu_ps(c.wy + i), _mm256_loadu_ps(c.factor + i),
                           ChunkIcons{c.icon + i}, live, colour);
      if constexpr (!std::is_same_v<std::decay_t<Placed>, NonePlaced>) {
        // Only the lanes whose icon is one of those the caller keeps.
        const __m256i icon = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.icon + i));
        keep &= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(InSet(icon, Placed::kIcons))));
        for (; keep; keep &= keep - 1) {
          const int32_t k = i + __builtin_ctz(keep);
          placed(c.tag[k], c.icon[k]);
        }
      }
    }
  }

  // Eight map markers straight from their records, when each is either a usual marker (this
  // map, no sub-area, a kind of plainKinds) or one passed over at once (kind 0 or another map):
  // what the chunk holds is drawn first, then the usual ones not parked. False when any of the
  // eight needs the general way; nothing is drawn then.
  [[MINIMAP_WIDE]] bool Markers(const SceneMapMarker* m, int32_t mapId, uint64_t plainKinds, Chunk& pending) {
    // Bytes 0-15 (kind, sub-area, x, y, map) and 16-31 (key, world x, y, z) of each record,
    // markers k and k + 4 in the two halves, turned into one lane per marker.
    const __m256 a0 = Pair(m, 0, 0), a1 = Pair(m, 1, 0), a2 = Pair(m, 2, 0), a3 = Pair(m, 3, 0);
    const __m256 b0 = Pair(m, 0, 16), b1 = Pair(m, 1, 16), b2 = Pair(m, 2, 16), b3 = Pair(m, 3, 16);
    const __m256i head = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_unpacklo_ps(a0, a1), _mm256_unpacklo_ps(a2, a3), _MM_SHUFFLE(1, 0, 1, 0)));
    const __m256i map = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_unpackhi_ps(a0, a1), _mm256_unpackhi_ps(a2, a3), _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 wx = _mm256_shuffle_ps(_mm256_unpacklo_ps(b0, b1), _mm256_unpacklo_ps(b2, b3), _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 wy = _mm256_shuffle_ps(_mm256_unpackhi_ps(b0, b1), _mm256_unpackhi_ps(b2, b3), _MM_SHUFFLE(1, 0, 1, 0));
    const __m256i kind = _mm256_srai_epi32(_mm256_slli_epi32(head, 16), 16);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i onMap = _mm256_cmpeq_epi32(map, _mm256_set1_epi32(mapId));
    const __m256i noSubArea = _mm256_cmpeq_epi32(_mm256_srai_epi32(head, 16), zero);
    const __m256i listed = InSet(kind, plainKinds);
    const __m256i plain = _mm256_and_si256(_mm256_and_si256(listed, noSubArea), onMap);
    const __m256i passed = _mm256_or_si256(_mm256_cmpeq_epi32(kind, zero), _mm256_xor_si256(onMap, _mm256_set1_epi32(-1)));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(plain, passed))) != 0xFF) return false;
    const __m256i parked = _mm256_castps_si256(_mm256_cmp_ps(wx, _mm256_set1_ps(kParked), _CMP_LT_OQ));
    const __m256i drawn = _mm256_andnot_si256(parked, plain);
    if (pending.count > 0) Draw(pending, 0xFFFFFFFFu, NonePlaced{});
    Emit(wx, wy, _mm256_set1_ps(1.0f), MarkerKinds{m}, static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(drawn))),
         0xFFFFFFFFu);
    return true;
  }

  // Markers from begin on, eight at a time while each block is one Markers takes; returns where
  // it stopped (a block that needs the general way, or fewer than eight left). One call for the
  // whole run keeps the rule's values in registers across the blocks.
  [[gnu::target("avx2")]] int32_t MarkerRun(const SceneMapMarker* markers, int32_t begin, int32_t count,
                                            int32_t mapId, uint64_t plainKinds, Chunk& pending) {
    int32_t i = begin;
    while (i + 8 <= count && Markers(markers + i, mapId, plainKinds, pending)) i += 8;
    return i;
  }

  // The icons of eight placed objects outside the wave battle (0: none), as ObjectIcon chooses
  // them, but for an enemy's explored test: that reads the object's floor caches, which an
  // earlier object's first draw may fill, so it is left to the caller in order (lanes in
  // *enemies). Returns the lanes with an icon.
  [[MINIMAP_WIDE]] static uint32_t ObjectIcons(const MinimapObject* o, bool hideEnemies, bool flag766, bool revealOn,
                                               int32_t icons[8], uint32_t* enemies) {
    // Sixteen bytes of each object, objects k and k + 4 in the two halves; four such rows turned
    // so that column c holds dword c of each object, one lane per object.
    const __m256i a0 = ObjectPair(o, 0, 0), a1 = ObjectPair(o, 1, 0), a2 = ObjectPair(o, 2, 0), a3 = ObjectPair(o, 3, 0);
    const __m256i b0 = ObjectPair(o, 0, 16), b1 = ObjectPair(o, 1, 16), b2 = ObjectPair(o, 2, 16), b3 = ObjectPair(o, 3, 16);
    const __m256i c0 = ObjectPair(o, 0, 32), c1 = ObjectPair(o, 1, 32), c2 = ObjectPair(o, 2, 32), c3 = ObjectPair(o, 3, 32);
    const __m256i classBits = Odd(High(a0, a1), High(a2, a3));
    const __m256i hidden = Odd(Low(b0, b1), Low(b2, b3));
    const __m256 life = _mm256_castsi256_ps(Even(High(b0, b1), High(b2, b3)));
    const __m256i answers = Odd(High(b0, b1), High(b2, b3));  // fighter, present, otherState, excluded
    const __m256i names = Even(Low(c0, c1), Low(c2, c3));   // named, dashName, noMapIcon, revealOnly
    const __m256i special = Odd(Low(c0, c1), Low(c2, c3));
    const __m256i quest = Even(High(c0, c1), High(c2, c3));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i person = _mm256_xor_si256(NoneOf(classBits, 8), All(-1));
    const __m256i enemy = _mm256_xor_si256(NoneOf(classBits, 4), All(-1));
    const __m256i other = _mm256_xor_si256(NoneOf(classBits, 2), All(-1));
    __m256i fail = _mm256_or_si256(NoneOf(classBits, 14), _mm256_xor_si256(NoneOf(hidden, 0xFF), All(-1)));
    if (hideEnemies) fail = _mm256_or_si256(fail, enemy);
    const __m256i down = _mm256_castps_si256(_mm256_cmp_ps(life, _mm256_set1_ps(1.0f), _CMP_LT_OQ));
    fail = _mm256_or_si256(fail, _mm256_andnot_si256(NoneOf(answers, 0xFF), _mm256_and_si256(other, down)));
    // A person: present, in another state, nameless, without a map icon, or shown only to the
    // reveal state when that is off.
    __m256i personFail = _mm256_or_si256(_mm256_xor_si256(NoneOf(answers, 0xFFFF00), All(-1)), NoneOf(names, 0xFF));
    personFail = _mm256_or_si256(personFail, _mm256_xor_si256(NoneOf(names, 0xFF0000), All(-1)));
    if (!revealOn) personFail = _mm256_or_si256(personFail, _mm256_xor_si256(NoneOf(names, static_cast<int32_t>(0xFF000000u)), All(-1)));
    // Another object: excluded, a fallen enemy, or a plain one with a dash name.
    const __m256i questless = _mm256_cmpeq_epi32(quest, zero);
    __m256i otherFail = _mm256_xor_si256(NoneOf(answers, static_cast<int32_t>(0xFF000000u)), All(-1));
    const __m256i standing = _mm256_castps_si256(_mm256_cmp_ps(life, _mm256_set1_ps(1.0f), _CMP_GE_OQ));
    otherFail = _mm256_or_si256(otherFail, _mm256_andnot_si256(standing, enemy));
    otherFail = _mm256_or_si256(otherFail, _mm256_andnot_si256(enemy, _mm256_andnot_si256(NoneOf(names, 0xFF00), questless)));
    fail = _mm256_or_si256(fail, _mm256_blendv_epi8(otherFail, personFail, person));
    __m256i questIcon = All(30);
    questIcon = _mm256_blendv_epi8(questIcon, All(4), _mm256_cmpeq_epi32(quest, All(1)));
    questIcon = _mm256_blendv_epi8(questIcon, All(11), _mm256_cmpeq_epi32(quest, All(2)));
    questIcon = _mm256_blendv_epi8(questIcon, All(39), _mm256_cmpeq_epi32(quest, All(3)));
    const __m256i otherIcon = _mm256_blendv_epi8(questIcon, All(29), enemy);
    const __m256i personIcon = _mm256_blendv_epi8(All(28), All(31), NoneOf(special, 1));
    __m256i icon = _mm256_blendv_epi8(otherIcon, personIcon, person);
    if (flag766) fail = _mm256_or_si256(fail, _mm256_xor_si256(InSet(icon, kFlag766Icons), All(-1)));
    icon = _mm256_andnot_si256(fail, icon);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(icons), icon);
    *enemies = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(person, enemy))));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(fail, All(-1)))));
  }

  bool usable = false;

 private:
  // The icon of lane k of a block: from the chunk, or the kind of a marker's record (any number
  // for a lane not drawn).
  struct ChunkIcons {
    const int32_t* icons;
    int32_t operator()(int32_t k) const { return icons[k]; }
  };
  struct MarkerKinds {
    const SceneMapMarker* m;
    int32_t operator()(int32_t k) const { return m[k].kind; }
  };

  // Lanes whose value (0-63) is in set: all ones, else 0. A shift by 32 or more gives 0.
  [[MINIMAP_WIDE]] static __m256i InSet(__m256i v, uint64_t set) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i low = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int32_t>(set)), v);
    const __m256i high = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int32_t>(set >> 32)),
                                           _mm256_sub_epi32(v, _mm256_set1_epi32(32)));
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(low, high), one), one);
  }

  // Sixteen bytes at offset of objects k and k + 4, in the two halves.
  [[MINIMAP_WIDE]] static __m256i ObjectPair(const MinimapObject* o, int32_t k, int32_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(o + k) + offset;
    return _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * sizeof(MinimapObject))), 1);
  }
  // Of four rows a, b, c, d in each half: Even(Low(a, b), Low(c, d)) is their column 0, Odd of
  // the same column 1, and with High columns 2 and 3.
  [[MINIMAP_WIDE]] static __m256 Low(__m256i a, __m256i b) { return _mm256_castsi256_ps(_mm256_unpacklo_epi32(a, b)); }
  [[MINIMAP_WIDE]] static __m256 High(__m256i a, __m256i b) { return _mm256_castsi256_ps(_mm256_unpackhi_epi32(a, b)); }
  [[MINIMAP_WIDE]] static __m256i Even(__m256 a, __m256 b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)));
  }
  [[MINIMAP_WIDE]] static __m256i Odd(__m256 a, __m256 b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
  }
  [[MINIMAP_WIDE]] static __m256i All(int32_t v) { return _mm256_set1_epi32(v); }
  // All ones in the lanes where none of mask's bits is set.
  [[MINIMAP_WIDE]] static __m256i NoneOf(__m256i v, int32_t mask) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(v, _mm256_set1_epi32(mask)), _mm256_setzero_si256());
  }

  // Sixteen bytes at offset of markers k and k + 4, in the two halves.
  [[MINIMAP_WIDE]] static __m256 Pair(const SceneMapMarker* m, int32_t k, int32_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(m) + offset;
    return _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(p + sizeof(SceneMapMarker) * k))),
        _mm_loadu_ps(reinterpret_cast<const float*>(p + sizeof(SceneMapMarker) * (k + 4))), 1);
  }

  // The tests, colours and corners of eight things (lanes outside live are not drawn), their
  // vertices written at the list's end; returns the lanes placed.
  template <typename IconOf>
  [[MINIMAP_WIDE]] uint32_t Emit(__m256 wx, __m256 wy, __m256 factor, IconOf icon, uint32_t live, uint32_t colour) {
    if (batch_.quads == IconBatch::kQuads) batch_.Flush();
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(std::numeric_limits<int32_t>::min()));
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(std::numeric_limits<int32_t>::max()));
    const __m256 cs = _mm256_load_ps(cos_.v), sn = _mm256_load_ps(sin_.v), shift = _mm256_load_ps(shift_.v);
    const __m256 x = _mm256_mul_ps(_mm256_sub_ps(wx, _mm256_load_ps(ox_.v)), _mm256_load_ps(sx_.v));
    const __m256 y = _mm256_mul_ps(_mm256_xor_ps(_mm256_sub_ps(wy, _mm256_load_ps(oy_.v)), sign), _mm256_load_ps(sy_.v));
    const __m256 vx = _mm256_sub_ps(_mm256_mul_ps(x, cs), _mm256_mul_ps(y, sn));
    const __m256 vy = _mm256_add_ps(_mm256_mul_ps(x, sn), _mm256_mul_ps(y, cs));
    const __m256 px = _mm256_sub_ps(_mm256_add_ps(_mm256_load_ps(bx_.v), vx), shift);
    const __m256 py = _mm256_sub_ps(_mm256_add_ps(_mm256_load_ps(by_.v), vy), shift);
    const __m256 fadeHalf = _mm256_load_ps(fadeHalf_.v);
    const __m256 fx = _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(vx, magnitude), fadeHalf, _CMP_GT_OQ), _mm256_set1_ps(1.0f));
    const __m256 f = _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(vy, magnitude), fadeHalf, _CMP_GT_OQ), fx);
    const __m256 inX = _mm256_and_ps(_mm256_cmp_ps(px, _mm256_load_ps(lo0_.v), _CMP_GE_OQ),
                                     _mm256_cmp_ps(px, _mm256_load_ps(hi0_.v), _CMP_LE_OQ));
    const __m256 inY = _mm256_and_ps(_mm256_cmp_ps(py, _mm256_load_ps(lo1_.v), _CMP_GE_OQ),
                                     _mm256_cmp_ps(py, _mm256_load_ps(hi1_.v), _CMP_LE_OQ));
    const uint32_t keep = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_and_ps(inX, inY))) & live;
    // The colour word: the alpha byte as Byte() gives it, the clamp first, then the whole part.
    const __m256 alpha = _mm256_mul_ps(_mm256_mul_ps(_mm256_load_ps(alpha_.v), f), factor);
    const __m256 b = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(alpha, _mm256_set1_ps(static_cast<float>(colour >> 24))),
                                                 _mm256_set1_ps(1.0f / 255.0f)),
                                   _mm256_set1_ps(255.0f));
    const __m256 clamped = _mm256_and_ps(_mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_GT_OQ),
                                         _mm256_min_ps(b, _mm256_set1_ps(255.0f)));
    const uint32_t rgb = RgbaWord(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                  static_cast<uint8_t>(colour), 0);
    const __m256 rgba = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_set1_epi32(static_cast<int32_t>(rgb)), _mm256_slli_epi32(_mm256_cvttps_epi32(clamped), 24)));
    const __m256 half = _mm256_load_ps(half_.v);
    const __m256 x0 = _mm256_sub_ps(px, half), y0 = _mm256_sub_ps(py, half);
    const __m256 x1 = _mm256_add_ps(px, half), y1 = _mm256_add_ps(py, half);
    const __m256 mark = _mm256_castsi256_ps(_mm256_set1_epi32(0xFFFF));
    // Per icon (things k and k + 4 in the halves): w = (y0, mark, rgba, x0), c = (rgba, x1, y1,
    // mark). With the cell t = (u0, v0, u1, v1) the two vertices are the 48 bytes
    // (u0, v0, rgba, x0), (y0, mark, u1, v1), (rgba, x1, y1, mark).
    const __m256 w01 = _mm256_unpacklo_ps(y0, mark), w23 = _mm256_unpacklo_ps(rgba, x0);
    const __m256 w45 = _mm256_unpackhi_ps(y0, mark), w67 = _mm256_unpackhi_ps(rgba, x0);
    const __m256 c01 = _mm256_unpacklo_ps(rgba, x1), c23 = _mm256_unpacklo_ps(y1, mark);
    const __m256 c45 = _mm256_unpackhi_ps(rgba, x1), c67 = _mm256_unpackhi_ps(y1, mark);
    const __m256 w[4] = {_mm256_shuffle_ps(w01, w23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(w01, w23, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(w45, w67, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(w45, w67, _MM_SHUFFLE(3, 2, 3, 2))};
    const __m256 c[4] = {_mm256_shuffle_ps(c01, c23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(c01, c23, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(c45, c67, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(c45, c67, _MM_SHUFFLE(3, 2, 3, 2))};
    // The cells' byte offsets in the sheet table; a lane not drawn may hold any number, which
    // still reads a row of the table.
    // Taken one by one from where the caller keeps them (a vector stored and read back in
    // pieces would wait for the store to reach the cache).
    const float (*const table)[4] = texels_ + kFirstIcon;
    __m256 first[4], second[4];
    for (int32_t k = 0; k < 4; ++k) {
      const __m256 t = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table[(icon(k) - kFirstIcon) & 63])),
                                            _mm_loadu_ps(table[(icon(k + 4) - kFirstIcon) & 63]), 1);
      first[k] = _mm256_blend_ps(t, w[k], 0xCC);
      second[k] = _mm256_blend_ps(t, w[k], 0x33);
    }
    // Every lane is written in order at the list's end; only those placed move it on.
    float* const out = reinterpret_cast<float*>(batch_.v);
    int32_t quads = batch_.quads;
    if (keep == 0xFFu) {
      // Icons k and k + 1 are 96 bytes in a row: three 32-byte stores from the low halves, three
      // from the high halves for icons k + 4 and k + 5.
      float* const p = out + 12 * quads;
      for (int32_t k = 0; k < 4; k += 2) {
        _mm256_storeu_ps(p + 12 * k, _mm256_permute2f128_ps(first[k], second[k], 0x20));
        _mm256_storeu_ps(p + 12 * k + 8, _mm256_permute2f128_ps(c[k], first[k + 1], 0x20));
        _mm256_storeu_ps(p + 12 * k + 16, _mm256_permute2f128_ps(second[k + 1], c[k + 1], 0x20));
        _mm256_storeu_ps(p + 12 * k + 48, _mm256_permute2f128_ps(first[k], second[k], 0x31));
        _mm256_storeu_ps(p + 12 * k + 56, _mm256_permute2f128_ps(c[k], first[k + 1], 0x31));
        _mm256_storeu_ps(p + 12 * k + 64, _mm256_permute2f128_ps(second[k + 1], c[k + 1], 0x31));
      }
      batch_.quads = quads + 8;
      batch_.FlushFull();
      return keep;
    }
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t k = i & 3;
      float* const p = out + 12 * quads;
      if (i < 4) {
        _mm_storeu_ps(p, _mm256_castps256_ps128(first[k]));
        _mm_storeu_ps(p + 4, _mm256_castps256_ps128(second[k]));
        _mm_storeu_ps(p + 8, _mm256_castps256_ps128(c[k]));
      } else {
        _mm_storeu_ps(p, _mm256_extractf128_ps(first[k], 1));
        _mm_storeu_ps(p + 4, _mm256_extractf128_ps(second[k], 1));
        _mm_storeu_ps(p + 8, _mm256_extractf128_ps(c[k], 1));
      }
      quads += static_cast<int32_t>((keep >> i) & 1u);
    }
    batch_.quads = quads;
    batch_.FlushFull();
    return keep;
  }

  // A rule value in all eight lanes, kept in memory: the arithmetic reads it as an operand, with
  // no broadcast of its own.
  struct alignas(32) Lane {
    float v[8];
    static Lane Of(float x) {
      Lane lane;
      std::fill(lane.v, lane.v + 8, x);
      return lane;
    }
  };
  IconBatch& batch_;
  const float (*texels_)[4];
  const Lane half_, ox_, oy_, sx_, sy_, cos_, sin_, bx_, by_, shift_, fadeHalf_, lo0_, hi0_, lo1_, hi1_, alpha_;
};
#endif

void AddSpot(std::vector<MinimapQuestSpot>& spots, float x, float y, float z, int32_t icon) {
  if (static_cast<int32_t>(spots.size()) >= kMinimapMaxQuestSpots) return;
  // One allocation for the most a draw keeps, not one per doubling.
  if (spots.size() == spots.capacity()) spots.reserve(kMinimapMaxQuestSpots);
  spots.push_back({x, y, z, icon});
}

bool NearSpot(const std::vector<MinimapQuestSpot>& spots, float x, float y, float z) {
  for (const MinimapQuestSpot& s : spots) {
    const float dx = s.x - x, dy = s.y - y, dz = s.z - z;
    if (dx * dx + dy * dy + dz * dz <= 0.001f * 0.001f) return true;
  }
  return false;
}

void DrawPicture(const MinimapScene& s, const Layout& l) {
  const uint8_t a = Byte(l.alpha * kPictureAlpha);
  const float tw = s.mapTextureSize[0], th = s.mapTextureSize[1];
  auto prims = GetCanvas2D().colorPrims;
  if (!prims) return;
  if (l.view == MinimapView::kRadar) {
    // Strip order wound as sprites are: the 2D pass culls the other winding.
    static constexpr float kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    TexturedVertex2D v[4];
    for (int32_t i = 0; i < 4; ++i) {
      float u = kCorners[i][0], w = kCorners[i][1];
      Rotate(&u, &w, -l.theta);
      v[i] = TexturedVertex2D{(u * 0.5f * kRadarTexSpan + 0.5f) * tw, (w * 0.5f * kRadarTexSpan + 0.5f) * th, 255, 255,
                              255, a, l.cx + (kCorners[i][0] + 1.0f) * 0.5f * l.W,
                              l.cy + (kCorners[i][1] + 1.0f) * 0.5f * l.H, 0xFFFF};
    }
    prims(s.mapTexture, v, 2, kPrimTriangleStrip, l.tint);
    return;
  }
  if (l.view == MinimapView::kPanel) {
    const float mx = l.x + 280.0f;
    const float k = 1.0f / std::sqrt(330.0f * 330.0f + 540.0f * 540.0f);
    const float xs[6] = {0.0f, 0.0f, l.x + 560.0f, l.x + 560.0f, l.x + 660.0f, l.x + 660.0f};
    const float ys[6] = {1080.0f, 0.0f, 1080.0f, 0.0f, 1080.0f, 0.0f};
    if (!l.dark) {
      TexturedVertex2D v[6];
      for (int32_t i = 0; i < 6; ++i) {
        float u = (xs[i] - mx) * k * 0.5f, w = (ys[i] > 0.0f ? 270.0f : -270.0f) * k;
        Rotate(&u, &w, -l.theta);
        v[i] = TexturedVertex2D{(u + 0.5f) * tw, (w + 0.5f) * th, 255, 255, 255, i >= 4 ? uint8_t{0} : a, xs[i], ys[i],
                                0xFFFF};
      }
      prims(s.mapTexture, v, 4, kPrimTriangleStrip, l.tint);
      return;
    }
    // A dark area: a backdrop over the panel and a disc of the picture around its middle.
    const uint32_t back = s.darkTint ? 0xFF3F1F1Fu : 0xFF1F1F3Fu;
    ColorVertex2D b[6];
    for (int32_t i = 0; i < 6; ++i)
      b[i] = ColorVertex2D{static_cast<uint8_t>(back >> 16), static_cast<uint8_t>(back >> 8), static_cast<uint8_t>(back),
                           i >= 4 ? uint8_t{0} : Byte(l.alpha * 114.75f), xs[i], ys[i], 0xFFFF};
    if (auto list = GetCanvas2D().primList) list(b, 4, kPrimTriangleStrip, l.tint);
    const float my = 540.0f;
    TexturedVertex2D disc[17 * 4];
    int32_t n = 0;
    const float R = l.Re + 2.0f;
    // Middle to inner ring, then inner ring to rim, as one strip joined by repeated vertices.
    auto point = [&](float r, float angle, uint8_t alpha) {
      const float ox = r * std::cos(angle), oy = r * std::sin(angle);
      float u = ox * k * 0.5f, w = oy * 270.0f * k / 540.0f;
      Rotate(&u, &w, -l.theta);
      disc[n++] = TexturedVertex2D{(u + 0.5f) * tw, (w + 0.5f) * th, 255, 255, 255, alpha, mx + ox, my + oy, 0xFFFF};
    };
    for (int32_t i = 0; i <= 16; ++i) {
      point(0.0f, 0.0f, a);
      point(l.Ri, static_cast<float>(i) * kHalfTurn / 8.0f, static_cast<uint8_t>(a / 4));
    }
    for (int32_t i = 0; i <= 16; ++i) {
      point(l.Ri, static_cast<float>(i) * kHalfTurn / 8.0f, static_cast<uint8_t>(a / 4));
      point(R, static_cast<float>(i) * kHalfTurn / 8.0f, 0);
    }
    prims(s.mapTexture, disc, n - 2, kPrimTriangleStrip, l.tint);
    return;
  }
  // The explored-area picture (none with game flag 641) and the map's pop-ups.
  if (s.fullMapPicture) {
    const float zoom = s.waveRunning && s.waveStage4 ? 1.35f : (s.cameraZoom > 0.001f ? s.cameraZoom : 1.0f);
    s.fullMapPicture(s.user, s.flag641 ? 0.0f : s.range[3] * s.mapZoom * zoom * 1.0666667f);
  }
}

// The icon of a placed object (0 none), inlined into the object pass.
[[gnu::always_inline]] inline int32_t ObjectIcon(const MinimapObject& o, bool waveBattle, bool hideEnemies, bool flag766,
                                                bool revealOn, float h, float* halfSize) {
  if (halfSize) *halfSize = h;
  if (!(o.classBits & (2u | 4u | 8u)) || o.hidden) return 0;
  if ((o.classBits & 4u) && hideEnemies) return 0;
  const bool fights = (o.classBits & 2u) || ((o.classBits & 8u) && waveBattle);
  if (fights && o.fighter && o.life < 1.0f) return 0;
  bool smaller = false;
  if (fights && waveBattle &&
      (InRange(o.typeId, 278, 286) || InRange(o.typeId, 288, 295) || InRange(o.typeId, 301, 305))) {
    smaller = true;
    const int32_t hi = static_cast<int32_t>(h);
    if (halfSize) *halfSize = static_cast<float>(hi / 4 + hi / 8 + hi / 2);
  }
  const int32_t quest = waveBattle ? 0 : o.questKind;
  int32_t icon = 0;
  if (o.classBits & 8u) {
    if (o.present) return 0;
    if (!smaller && (o.otherState || !o.named || o.noMapIcon || (o.revealOnly && !revealOn))) return 0;
    icon = waveBattle && InRange(o.typeId, 301, 305) ? -1 : 31;
    if (o.specialBits & 1u)
      icon = 28;
    else if (o.specialBits & 2u)
      icon = 31;
  } else {
    if (o.excluded) return 0;
    if (o.classBits & 4u) {
      const bool known = o.floorCache && *o.floorCache >= 0;
      const bool explored = o.exploredCache && *o.exploredCache;
      if (!(o.life >= 1.0f) || !(explored || !known)) return 0;
      icon = 29;
    } else if (quest != 0) {
      icon = quest == 1 ? 4 : quest == 2 ? 11 : quest == 3 ? 39 : 30;
    } else {
      if (o.dashName && !smaller) return 0;
      icon = 30;
      if (waveBattle && InRange(o.typeId, 278, 286)) icon = -3;
      if (waveBattle && InRange(o.typeId, 288, 295)) icon = -2;
    }
  }
  if (flag766 && !OneOf(icon, kFlag766Icons)) return 0;
  return icon;
}

// Keeps the quest spots of the objects placed; a writer may leave out the calls of other icons.
struct QuestSpotPlaced {
  static constexpr uint64_t kIcons = kQuestSpotIcons;
  const MinimapScene& s;
  std::vector<MinimapQuestSpot>& spots;
  void operator()(int32_t index, int32_t icon) const {
    if (!OneOf(icon, kQuestSpotIcons)) return;
    const MinimapObject& o = s.objects[static_cast<size_t>(index)];
    AddSpot(spots, o.x, o.y, o.z, icon);
  }
};

// The objects held in the quick pass's chunk, with the quest spots of those placed.
template <typename Quick>
[[gnu::always_inline]] inline void DrawQuickObjects(const MinimapScene& s, Quick& quick, QuickIcons::Chunk& chunk,
                                                    uint32_t tint, std::vector<MinimapQuestSpot>& spots) {
  if (chunk.count == 0) return;
  quick.Draw(chunk, tint, QuestSpotPlaced{s, spots});
}

// An object's first draw: its floor layer and whether its spot is explored, kept in the object.
[[gnu::noinline]] void TakeObjectFloor(const MinimapScene& s, const MinimapObject& o) {
  const int32_t layer = s.floorLayer ? s.floorLayer(s.user, o.x, o.y, o.z) : 0;
  *o.floorCache = layer > 0 ? layer : 0;
  if (o.exploredCache) *o.exploredCache = s.explore && s.explore(s.user, o.x, o.y, o.z, *o.floorCache) ? 1 : 0;
}

// An object the quick writer does not take (the wave battle's smaller guarded objects, or any
// object when the layout is not the writer's): what the chunk holds is drawn first, so the order
// stays. Kept out of the pass's loop, which then needs none of the rule's values.
template <typename Quick>
[[gnu::noinline]] void DrawObjectApart(const MinimapScene& s, const Layout& l, Quick& quick, QuickIcons::Chunk& chunk,
                                       std::vector<MinimapQuestSpot>& spots, const MinimapObject& o, int32_t icon,
                                       float half, int32_t floor) {
  DrawQuickObjects(s, quick, chunk, l.tint, spots);
  const PlaceRule rule = ThingRule(l, false, half);
  if (DrawThing(l, rule, icon, o.x, o.y, o.z, floor, 0.15f, half, 1.0f, l.tint) && OneOf(icon, kQuestSpotIcons))
    AddSpot(spots, o.x, o.y, o.z, icon);
}

// One object of the quick writer's way into the chunk (held of it so far), its floor taken on its
// first draw; a full chunk is drawn.
template <typename Quick>
[[gnu::always_inline]] inline void HoldObject(const MinimapScene& s, Quick& quick, QuickIcons::Chunk& chunk, uint32_t tint,
                                              std::vector<MinimapQuestSpot>& spots, const MinimapObject* first,
                                              const MinimapObject& o, int32_t icon, int32_t shownFloor, int32_t& held) {
  if (o.floorCache && *o.floorCache < 0) TakeObjectFloor(s, o);
  const int32_t floor = o.floorCache ? *o.floorCache : -1;
  const int32_t k = held++;
  chunk.wx[k] = o.x, chunk.wy[k] = o.y;
  chunk.factor[k] = floor < 0 || floor == shownFloor ? 1.0f : 0.15f;
  chunk.icon[k] = icon;
  chunk.tag[k] = static_cast<int32_t>(&o - first);
  if (held == QuickIcons::kChunk) {
    chunk.count = held;
    DrawQuickObjects(s, quick, chunk, tint, spots);
    held = 0;
  }
}

// The narrow writer chooses every object's icon one by one.
[[gnu::always_inline]] inline const MinimapObject* ObjectRun(const MinimapScene&, QuickIcons&, QuickIcons::Chunk&,
                                                             std::vector<MinimapQuestSpot>&, uint32_t, bool,
                                                             const MinimapObject* first, const MinimapObject*,
                                                             int32_t&) {
  return first;
}
#if defined(__x86_64__)
// Objects outside the wave battle, eight at a time: their icons chosen in lanes, then each one
// with an icon held in order, as the one-by-one loop holds it. Returns where it stopped (fewer
// than eight left).
[[gnu::target("avx2")]] const MinimapObject* ObjectRun(const MinimapScene& s, WideIcons& quick, QuickIcons::Chunk& chunk,
                                                       std::vector<MinimapQuestSpot>& spots, uint32_t tint,
                                                       bool revealOn, const MinimapObject* first,
                                                       const MinimapObject* last, int32_t& held) {
  const bool hideEnemies = s.hideEnemies, flag766 = s.flag766 != 0;
  const int32_t shownFloor = s.shownFloor;
  const MinimapObject* it = first;
  alignas(32) int32_t icons[8];
  for (; last - it >= 8; it += 8) {
    uint32_t enemies = 0;
    for (uint32_t lanes = WideIcons::ObjectIcons(it, hideEnemies, flag766, revealOn, icons, &enemies); lanes;
         lanes &= lanes - 1) {
      const int32_t k = __builtin_ctz(lanes);
      const MinimapObject& o = it[k];
      if ((enemies >> k) & 1u) {
        const bool known = o.floorCache && *o.floorCache >= 0;
        const bool explored = o.exploredCache && *o.exploredCache;
        if (!(explored || !known)) continue;
      }
      HoldObject(s, quick, chunk, tint, spots, first, o, icons[k], shownFloor, held);
    }
  }
  return it;
}
#endif

template <typename Quick>
[[gnu::always_inline]] inline void DrawObjectsIn(const MinimapScene& s, const Layout& l,
                                                std::vector<MinimapQuestSpot>& spots, bool revealOn) {
  spots.clear();
  Quick quick(l, ThingRule(l, false, l.h), l.h);
  QuickIcons::Chunk chunk;
  // The scene's and layout's values in locals: the loop's calls draw, they change neither.
  const bool waveBattle = s.waveBattle, hideEnemies = s.hideEnemies, flag766 = s.flag766 != 0, quickWay = quick.usable;
  const float h = l.h;
  const int32_t shownFloor = l.shownFloor;
  const MinimapObject* const first = s.objects.data();
  const MinimapObject* const last = first + s.objects.size();
  // The chunk's count in a register: kept in the chunk it would be read back after every store.
  int32_t held = 0;
  // Outside the wave battle every object with an icon takes the quick writer's way.
  const MinimapObject* rest = first;
  if (quickWay && !waveBattle) rest = ObjectRun(s, quick, chunk, spots, l.tint, revealOn, first, last, held);
  for (const MinimapObject* it = rest; it != last; ++it) {
    const MinimapObject& o = *it;
    float half = h;
    const int32_t icon = ObjectIcon(o, waveBattle, hideEnemies, flag766, revealOn, h, &half);
    if (icon == 0) continue;
    if (o.floorCache && *o.floorCache < 0) TakeObjectFloor(s, o);
    const int32_t floor = o.floorCache ? *o.floorCache : -1;
    if (quickWay && half == h && icon >= kFirstIcon && icon <= kLastIcon) {
      HoldObject(s, quick, chunk, l.tint, spots, first, o, icon, shownFloor, held);
      continue;
    }
    chunk.count = held;
    DrawObjectApart(s, l, quick, chunk, spots, o, icon, half, floor);
    held = 0;
  }
  chunk.count = held;
  DrawQuickObjects(s, quick, chunk, l.tint, spots);
}

// The writer of the narrow build takes every marker one by one.
[[gnu::always_inline]] inline int32_t MarkerRun(QuickIcons&, const SceneMapMarker*, int32_t begin, int32_t, int32_t,
                                                uint64_t, QuickIcons::Chunk&) {
  return begin;
}
#if defined(__x86_64__)
inline int32_t MarkerRun(WideIcons& quick, const SceneMapMarker* m, int32_t begin, int32_t count, int32_t mapId,
                         uint64_t plainKinds, QuickIcons::Chunk& pending) {
  return quick.MarkerRun(m, begin, count, mapId, plainKinds, pending);
}
#endif

template <typename Quick>
[[gnu::always_inline]] inline void DrawMarkersIn(const MinimapScene& s, const Layout& l) {
  const PlaceRule rule = ThingRule(l, true, l.h);
  Quick quick(l, rule, l.h);
  QuickIcons::Chunk chunk;
  // The kind filters of the common kinds, worked out once per draw; the content kinds above 57
  // ask their hook, so they are worked out on first use.
  constexpr int8_t kUnknown = -1;
  int8_t kinds[64];
  kinds[0] = 0;
  for (int32_t k = 1; k < 64; ++k)
    kinds[k] = k <= 57 ? static_cast<int8_t>(MinimapMarkerKind(k, s.flag578, s.flag766, nullptr)) : kUnknown;
  // The scene's fields in locals: the hooks called in the loop draw, they do not change the scene.
  const int32_t mapId = s.mapId, subArea = s.subArea, flag578 = s.flag578, flag766 = s.flag766;
  const bool shrinkOtherAreas = s.flag533 == 1;
  int32_t (*const linkedType)(int32_t) = s.linkedType;
  int32_t (*const contentIcon)(int32_t) = s.contentIcon;
  const int32_t count = s.markerCount;
  const SceneMapMarker* const markers = s.markers;
  // The common kinds that stand for themselves, as bits: no table read on the way.
  uint64_t selfKinds = 0;
  for (int32_t k = 1; k <= 57; ++k)
    if (kinds[k] == k) selfKinds |= uint64_t{1} << k;
  // The usual marker (this map, no sub-area, a kind that stands for itself and asks no hook)
  // takes the short way: one mask test and it joins the chunk.
  const bool quickWay = quick.usable;
  const uint64_t plainKinds = linkedType ? selfKinds & ~(uint64_t{1} << 13) : selfKinds;
  for (int32_t block = 0; block < count; block += 8) {
    // Usual or passed-over markers eight at a time where the writer can.
    if (quickWay) {
      block = MarkerRun(quick, markers, block, count, mapId, plainKinds, chunk);
      if (block >= count) break;
    }
    const int32_t blockEnd = std::min(block + 8, count);
    for (int32_t i = block; i < blockEnd; ++i) {
      const SceneMapMarker& m = markers[i];
      const int32_t raw = m.kind;
      if (quickWay && m.mapNumber == mapId && static_cast<uint32_t>(raw) < 64u && ((plainKinds >> raw) & 1u) &&
          m.subKind == 0) {
        const float wx = m.world[0];
        if (wx < kParked) continue;
        const int32_t k = chunk.count++;
        chunk.wx[k] = wx, chunk.wy[k] = m.world[1];
        chunk.factor[k] = 1.0f;
        chunk.icon[k] = raw;
        chunk.tag[k] = i;
        if (chunk.count == QuickIcons::kChunk) quick.Draw(chunk, 0xFFFFFFFFu, NonePlaced{});
        continue;
      }
      if (raw == 0 || m.mapNumber != mapId) continue;
      int32_t kind = 0;
      if (OneOf(raw, selfKinds)) {
        kind = raw;
      } else if (raw > 0 && raw < 64) {
        int8_t& known = kinds[raw];
        if (known == kUnknown) known = static_cast<int8_t>(MinimapMarkerKind(raw, flag578, flag766, contentIcon));
        kind = known;
      } else {
        kind = MinimapMarkerKind(raw, flag578, flag766, contentIcon);
      }
      if (kind == 0) continue;
      float scale = 1.0f;
      if (m.subKind != 0 && m.subKind != subArea && !OneOf(kind, kAnySubAreaKinds)) {
        if (!shrinkOtherAreas) continue;
        scale = 0.65f;
      }
      const float wx = m.world[0];
      if (wx < kParked) continue;
      if (kind == 13 && linkedType) {
        const int32_t type = linkedType(m.id);
        if (type == 0 || type == 2 || type == 10) kind = 17;
        if (type == 11) kind = 18;
      }
      if (!quick.usable) {
        DrawThing(l, rule, kind, wx, m.world[1], m.world[2], -1, 0.15f, l.h, scale, 0xFFFFFFFFu);
        continue;
      }
      const int32_t k = chunk.count++;
      chunk.wx[k] = wx, chunk.wy[k] = m.world[1];
      chunk.factor[k] = scale;
      chunk.icon[k] = kind;
      chunk.tag[k] = i;
      if (chunk.count == QuickIcons::kChunk) quick.Draw(chunk, 0xFFFFFFFFu, NonePlaced{});
    }
  }
  // Every kind that reaches the chunk is a cell of the sheet table (1 to 56).
  quick.Draw(chunk, 0xFFFFFFFFu, NonePlaced{});
}

// The two busy passes have a portable build and, for processors with AVX2 and layouts the quick
// writer takes, an eight-lane one. Every lane does the same rounded operations (no fused
// multiply-adds), so both give the same vertices to the bit. Each is kept out of the scene draw
// so that its loops have the registers to themselves.
bool gNarrowPasses = false;
bool WidePasses(const Layout& l) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  // The quick writer's own test, on the rule both passes use.
  const PlaceRule r = ThingRule(l, false, l.h);
  return wide && !gNarrowPasses && r.fade != 2 && !r.viewBand && !l.heightArrows;
#else
  (void)l;
  return false;
#endif
}
[[gnu::noinline]] void DrawObjectsNarrow(const MinimapScene& s, const Layout& l, std::vector<MinimapQuestSpot>& spots,
                                         bool revealOn) {
  DrawObjectsIn<QuickIcons>(s, l, spots, revealOn);
}
[[gnu::noinline]] void DrawMarkersNarrow(const MinimapScene& s, const Layout& l) { DrawMarkersIn<QuickIcons>(s, l); }
#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2")]] void DrawObjectsWide(const MinimapScene& s, const Layout& l,
                                                            std::vector<MinimapQuestSpot>& spots, bool revealOn) {
  DrawObjectsIn<WideIcons>(s, l, spots, revealOn);
}
[[gnu::noinline, gnu::target("avx2")]] void DrawMarkersWide(const MinimapScene& s, const Layout& l) {
  DrawMarkersIn<WideIcons>(s, l);
}
#endif
void DrawObjects(const MinimapScene& s, const Layout& l, std::vector<MinimapQuestSpot>& spots, bool revealOn) {
#if defined(__x86_64__)
  if (WidePasses(l)) return DrawObjectsWide(s, l, spots, revealOn);
#endif
  DrawObjectsNarrow(s, l, spots, revealOn);
}
void DrawMarkers(const MinimapScene& s, const Layout& l) {
#if defined(__x86_64__)
  if (WidePasses(l)) return DrawMarkersWide(s, l);
#endif
  DrawMarkersNarrow(s, l);
}

void DrawTableIcons(const MinimapScene& s, const Layout& l, std::vector<MinimapQuestSpot>& spots) {
  const PlaceRule rule = ThingRule(l, true, l.h);
  for (const MinimapTableIcon& t : s.tableIcons) {
    if (t.removed) continue;
    const int32_t kind = MinimapMarkerKind(t.kind, s.flag578, s.flag766, s.contentIcon);
    if (kind == 0 || (kind == 19 && !t.linkActive) || t.x < kParked) continue;
    if (NearSpot(spots, t.x, t.y, t.z)) continue;
    if (DrawThing(l, rule, kind, t.x, t.y, t.z, t.floor, 0.5f, l.h, 1.0f, 0xFFFFFFFFu) && OneOf(kind, kTableSpotIcons))
      AddSpot(spots, t.x, t.y, t.z, kind);
  }
}

void DrawGoal(const MinimapScene& s, const Layout& l) {
  const MinimapGoal& g = s.goal;
  if (s.flag519 || s.waveRunning || !g.present || g.x < kParked) return;
  float vx = 0.0f, vy = 0.0f;
  bool outside = true;
  if (!g.otherMap) {
    Project(l, g.x, g.y, true, &vx, &vy);
    const float ex = ScreenX(l, vx) - 3.0f - l.clip[0] - (l.clip[2] - l.h) * 0.5f;
    const float ey = ScreenY(l, vy) - 10.0f - l.clip[1] - (l.clip[3] - l.h) * 0.5f;
    switch (l.view) {
      case MinimapView::kRadar: outside = std::sqrt(vx * vx + vy * vy) > 0.85f * (l.Re + 2.0f); break;
      case MinimapView::kFullMap:
        outside = std::fabs(ex) >= (l.clip[2] - 128.0f) * 0.45f || std::fabs(ey) >= (l.clip[3] - 128.0f) * 0.45f;
        break;
      case MinimapView::kPanel:
        outside = std::fabs(ex) >= (l.clip[2] - 64.0f) * 0.5f || std::fabs(ey) >= (l.clip[3] - 64.0f - l.y) * 0.45f;
        break;
    }
  } else {
    if (!g.markerShown) return;
    vx = g.toX - g.fromX, vy = -(g.toY - g.fromY);
    Rotate(&vx, &vy, l.theta);
  }
  if (!outside) {
    MapIcon(l, 55, ScreenX(l, vx), ScreenY(l, vy), 1.5f * l.h, l.alpha, 0.0f, 0.0f, l.tint);
    return;
  }
  const float len = std::sqrt(vx * vx + vy * vy);
  if (!(len > 0.0f)) return;
  float nx = vx / len, ny = vy / len, px = 0.0f, py = 0.0f;
  switch (l.view) {
    case MinimapView::kRadar:
      px = nx * (l.clip[2] - 64.0f) * 0.5f, py = ny * (l.clip[2] - 64.0f) * 0.5f;
      break;
    case MinimapView::kFullMap: {
      nx *= 9.0f, ny *= 16.0f;
      const float n = std::sqrt(nx * nx + ny * ny);
      nx /= n, ny /= n;
      px = (l.clip[2] - 128.0f) * 0.5f * 0.9f * nx, py = (l.clip[3] - 128.0f) * 0.5f * 0.9f * ny;
      break;
    }
    case MinimapView::kPanel: {
      nx *= 1080.0f - 2.0f * l.y, ny *= 560.0f;
      const float n = std::sqrt(nx * nx + ny * ny);
      nx /= n, ny /= n;
      px = (l.clip[2] - 64.0f) * 0.5f * nx, py = (l.clip[3] - 2.0f * l.y - 64.0f) * 0.45f * ny;
      break;
    }
  }
  MapIcon(l, 54, l.clip[0] + l.clip[2] * 0.5f + px, l.clip[1] + l.clip[3] * 0.5f + py, l.h, l.alpha, 0.0f,
          SafeAtan2(px, -py), l.tint);
}

const MinimapMember* Leader(const MinimapScene& s) {
  for (const MinimapMember& m : s.party)
    if (m.leader) return &m;
  return nullptr;
}

bool OnShownFloor(const Layout& l, int32_t floor) { return floor < 0 || floor == l.shownFloor; }

void DrawCameraCone(const MinimapScene& s, const Layout& l) {
  const MinimapMember* leader = Leader(s);
  if (!s.cameraCone || !leader || !OnShownFloor(l, leader->floor)) return;
  float vx = 0.0f, vy = 0.0f;
  Project(l, leader->x, leader->y, false, &vx, &vy);
  const float px = ScreenX(l, vx) - 4.0f, py = ScreenY(l, vy) - 4.0f;
  if (!InClip(l, px, py, 0.0f)) return;
  const float half = l.view == MinimapView::kFullMap ? 192.0f : 128.0f;
  CanvasState(kStateAddressing, 2, 2);
  const int32_t sheet = GetHudSheets().cameraCone;
  CanvasSprite(sheet, px - half, py - half, px + half, py + half, 0.0f, 0.0f, 1.0f, 1.0f, l.alpha,
               l.theta - s.cameraYaw);
  CanvasState(kStateAddressing, 1, 1);
}

void DrawTrail(const MinimapScene& s, const Layout& l) {
  const int32_t n = s.crumbDrawNum;
  if (s.waveBattle || n <= 0 || !s.crumbs) return;
  TexturedVertex2D v[6 * kMinimapMaxTrailSegments];
  // Each segment's ends on screen and their colour words.
  struct Segments {
    float x0[kMinimapMaxTrailSegments], y0[kMinimapMaxTrailSegments];
    float x1[kMinimapMaxTrailSegments], y1[kMinimapMaxTrailSegments];
    uint32_t w0[kMinimapMaxTrailSegments], w1[kMinimapMaxTrailSegments];
  } segs;
  int32_t segments = 0;
  const float zoom = s.cameraZoom;
  const float d = s.crumbDistance * (zoom < 1.0f ? zoom : 1.0f);
  const float joinDistance = 4.0f * d * d;
  // The previous point of the line: its world and screen positions, and its alpha.
  bool havePrev = false;
  float prevW[2] = {}, prevS[2] = {}, prevA = 0.0f;
  if (const MinimapMember* leader = Leader(s); leader && OnShownFloor(l, leader->floor)) {
    float vx = 0.0f, vy = 0.0f;
    Project(l, leader->x, leader->y, false, &vx, &vy);
    havePrev = true;
    prevW[0] = leader->x, prevW[1] = leader->y;
    prevS[0] = ScreenX(l, vx) - 4.0f, prevS[1] = ScreenY(l, vy) - 4.0f;
    prevA = 255.0f;
  }
  int32_t index = s.crumbIndex - 1;
  if (index < 0 || index >= kMinimapCrumbs) index = kMinimapCrumbs - 1;
  int32_t counter = 0;
  const PlaceRule rule = Rule(l, false, 6.0f, l.W - 3.0f, 6.0f, false, 4.0f);
  for (int32_t k = 0; k < n && segments < kMinimapMaxTrailSegments; ++k) {
    if (k > 0 && index == s.crumbIndex) break;
    const float* p = s.crumbs[index];
    const int32_t floor = s.crumbFloors ? s.crumbFloors[index] : -1;
    index = index == 0 ? kMinimapCrumbs - 1 : index - 1;
    if (p[0] < -32767.0f) break;
    float weight = 1.0f - static_cast<float>(k) / static_cast<float>(n);
    if (!(weight > 0.0f)) break;
    const bool off = !OnShownFloor(l, floor);
    if (k == 0 && off)
      counter = 3;
    else if (off)
      counter = std::min(counter + 1, 3);
    else
      counter = std::max(counter - 1, 0);
    if (counter > 0) weight *= 1.0f - static_cast<float>(counter) * 0.335f;
    if (weight < 0.0f) continue;
    const float dx = p[0] - prevW[0], dy = p[1] - prevW[1];
    const bool joined = havePrev && dx * dx + dy * dy <= joinDistance;
    Placed q;
    const bool visible = Place(l, rule, p[0], p[1], &q);
    const float a = visible ? 255.0f * q.f * weight : 0.0f;
    if (visible && joined) {
      Segments& g = segs;
      g.x0[segments] = prevS[0], g.y0[segments] = prevS[1], g.x1[segments] = q.px, g.y1[segments] = q.py;
      g.w0[segments] = RgbaWord(255, 255, 255, Byte(prevA)), g.w1[segments] = RgbaWord(255, 255, 255, Byte(a));
      ++segments;
    }
    // A longer step (a warp) starts a new line here.
    havePrev = true;
    prevW[0] = p[0], prevW[1] = p[1];
    prevS[0] = q.px, prevS[1] = q.py;
    prevA = a;
  }
  if (segments == 0) return;
  // A ribbon one pixel to each side of each segment: the normals of all segments first, four at a
  // time where the processor has them (square roots and quotients are rounded alike either way).
  float nxs[kMinimapMaxTrailSegments + 3], nys[kMinimapMaxTrailSegments + 3];
  int32_t i = 0;
#if defined(__x86_64__)
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(std::numeric_limits<int32_t>::min()));
  for (; i + 4 <= segments; i += 4) {
    const __m128 ax = _mm_sub_ps(_mm_loadu_ps(segs.x1 + i), _mm_loadu_ps(segs.x0 + i));
    const __m128 ay = _mm_sub_ps(_mm_loadu_ps(segs.y1 + i), _mm_loadu_ps(segs.y0 + i));
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)));
    const __m128 some = _mm_cmpgt_ps(len, _mm_setzero_ps());
    _mm_storeu_ps(nxs + i, _mm_and_ps(some, _mm_div_ps(_mm_xor_ps(ay, sign), len)));
    _mm_storeu_ps(nys + i, _mm_and_ps(some, _mm_div_ps(ax, len)));
  }
#endif
  for (; i < segments; ++i) {
    const float ax = segs.x1[i] - segs.x0[i], ay = segs.y1[i] - segs.y0[i];
    const float len = std::sqrt(ax * ax + ay * ay);
    nxs[i] = len > 0.0f ? -ay / len : 0.0f, nys[i] = len > 0.0f ? ax / len : 0.0f;
  }
  for (int32_t k = 0; k < segments; ++k) {
    const float nx = nxs[k], ny = nys[k];
    const float x0 = segs.x0[k], y0 = segs.y0[k], x1 = segs.x1[k], y1 = segs.y1[k];
    const uint32_t w0 = segs.w0[k], w1 = segs.w1[k];
    TexturedVertex2D* t = v + 6 * k;
    StoreVertex(t, 0.0f, 0.0f, w0, x0 + nx, y0 + ny);
    StoreVertex(t + 1, 0.0f, 0.0f, w0, x0 - nx, y0 - ny);
    StoreVertex(t + 2, 0.0f, 0.0f, w1, x1 + nx, y1 + ny);
    StoreVertex(t + 3, 0.0f, 0.0f, w0, x0 - nx, y0 - ny);
    StoreVertex(t + 4, 0.0f, 0.0f, w1, x1 - nx, y1 - ny);
    StoreVertex(t + 5, 0.0f, 0.0f, w1, x1 + nx, y1 + ny);
  }
  CanvasState(kStateCull, 1, 0);
  const uint32_t colour = static_cast<uint32_t>(Byte(l.alpha * 255.0f)) << 24 | (kTrailColour & 0xFFFFFFu);
  if (auto prims = GetCanvas2D().colorPrims) prims(GetHudSheets().white, v, 2 * segments, kPrimTriangleList, colour);
  CanvasState(kStateCull, 0, 0);
}

void DrawParty(const MinimapScene& s, const Layout& l) {
  const float cellPixels = l.cell[0] / 8.0f;
  for (const MinimapMember& m : s.party) {
    if (!(m.life >= 1.0f) || !OnShownFloor(l, m.floor)) continue;
    const bool hidden = !(s.stateBits & 0x1000000u) && m.hideValue;
    if (m.playerClass && hidden) continue;
    Placed p;
    const bool self = m.leader;
    const float grow = self ? 0.0f : l.h;
    if (!Place(l, Rule(l, false, 18.0f, 9.0f * l.W, grow, true, 4.0f), m.x, m.y, &p)) continue;
    if (!self) {
      MapIcon(l, 38, p.px, p.py, l.view == MinimapView::kFullMap ? 14.0f : 9.0f, 1.0f, 0.0f, 0.0f, 0xFFFFFFFFu);
      continue;
    }
    l.batch->Flush();
    const IconUV uv = IconCellUVFor(37, l.cell[0], l.cell[1]);
    const float half = cellPixels * 0.25f;
    const float rect[4] = {p.px - half, p.py - half, p.px + half, p.py + half};
    const float tex[4] = {uv.u0, uv.v0, uv.u1, uv.v1};
    if (auto sprite = GetCanvas2D().sprite) sprite(l.sheet, rect, tex, l.alpha, m.facing + kHalfTurn + l.theta, 0xFFFFFF, true);
  }
}

void DrawRadarFrame(const MinimapScene& s, const Layout& l) {
  const int32_t sheet = GetHudSheets().battle;
  const float x = l.x, y = l.y;
  SliceShape shape;
  SetNineSlice(nullptr, &shape, x, x + 24.0f, x + 248.0f, x + 272.0f, y, y + 24.0f, y + 248.0f, y + 272.0f, 176.0f,
               788.0f, 240.0f, 852.0f);
  if (auto draw = GetCanvas2D().shape) draw(sheet, &shape, l.alpha);
  if (s.mapName && s.mapName[0]) {
    if (s.flag510)
      CanvasSheetSprite(sheet, x, y + 254.0f, x + 272.0f, y + 298.0f, 0.0f, 932.0f, 272.0f, 976.0f, l.alpha);
    else
      CanvasSheetSprite(sheet, x, y + 254.0f, x + 272.0f, y + 298.0f, 620.0f, 224.0f, 892.0f, 268.0f, l.alpha);
    const float width = CanvasTextWidth(s.mapName, 24.0f);
    if (auto text = GetCanvas2D().text)
      text(s.mapName, x + 12.0f + 112.0f, y + 264.0f, 24.0f, l.alpha, width > 224.0f ? 224.0f / width : 1.0f,
           kRadarNameColour, 1);
  }
  CanvasSheetSprite(sheet, x + 222.0f, y + 234.0f, x + 302.0f, y + 314.0f, 176.0f, 852.0f, 256.0f, 932.0f, l.alpha,
                    l.theta - s.northAngle);
}

void DrawFullMapFrame(const MinimapScene& s, const Layout& l, GameScene* scene) {
  const Canvas2D& canvas = GetCanvas2D();
  if (canvas.softRect) {
    const float top[4] = {0.0f, 0.0f, 1920.0f, 54.0f}, bottom[4] = {0.0f, 1026.0f, 1920.0f, 1080.0f};
    canvas.softRect(4, top, 0.0f, 80.0f, 0x000000u, 0.7f);
    canvas.softRect(3, bottom, 0.0f, 80.0f, 0x000000u, 0.7f);
  }
  if (s.mapName && s.mapName[0]) {
    DrawNamePlateFrame(scene, 116.0f, 113.0f, 503.0f);
    char name[260];
    std::snprintf(name, sizeof name, "%s", s.mapName);
    if (canvas.text) canvas.text(name, 360.0f, 85.0f, 44.0f, 1.0f, 1.0f, kMapNameColour, 1);
    DrawNamePlate(scene, FloorPlateName(s.floors, s.flag535, s.flag752, s.floorNames, s.floorNameCount), 69.0f,
                  134.0f, 1.0f, nullptr);
  }
  const bool fading = s.floorListOpen || s.floorListFade > 0.0f;
  if (fading && s.floorList) s.floorList(s.user, s.floorListFade);
  DrawMapCompass(scene, l.theta - s.northAngle);
  const uint8_t grey = fading ? Byte(Lerp(255.0f, 90.0f, s.floorListFade)) : 255;
  const uint32_t legend = 0xFF000000u | static_cast<uint32_t>(grey) << 16 | static_cast<uint32_t>(grey) << 8 | grey;
  if (canvas.text) canvas.text(LiteralText(kLiteralMapLegend), 104.0f, 990.0f, 32.0f, 1.0f, 1.0f, legend, 1);
  DrawMapViewBands(scene);
  if (s.fullMapHint) {
    CanvasSheetSprite(GetHudSheets().battle, 110.0f, 820.0f, 238.0f, 948.0f, 760.0f, 268.0f, 888.0f, 396.0f, 1.0f, 0.0f,
                      legend & 0xFFFFFFu);
    DrawActionGlyph(kActionMapHint, 190.0f, 842.0f, 1.0f, 2.25f, legend);
  }
}

void DrawWaveMarks(const MinimapScene& s, const Layout& l) {
  if (!s.waveRunning) return;
  for (const MinimapAlert& m : s.alerts) {
    if (m.kind < 0) continue;
    float vx = 0.0f, vy = 0.0f;
    Project(l, m.x, m.y, true, &vx, &vy);
    if (m.kind <= 2) {
      const float f = MinimapIconFade(l.view, l.dark, vx, vy, l.Ri, l.Re, l.W);
      if (!(f > 0.0f)) continue;
      static constexpr uint32_t kRing[3] = {0xFFFFFFu, 0xFF0000u, 0xFFFF00u};
      const float outer = m.radius * l.sx, inner = 0.75f * outer;
      const uint8_t a = Byte(m.alpha * 255.0f);
      ColorVertex2D ring[34];
      for (int32_t i = 0; i <= 16; ++i) {
        const float c = std::cos(static_cast<float>(i) * kHalfTurn / 8.0f), sn = std::sin(static_cast<float>(i) * kHalfTurn / 8.0f);
        const uint32_t rgb = kRing[m.kind];
        const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
        ring[2 * i] = {r, g, b, 0, ScreenX(l, vx) + inner * c, ScreenY(l, vy) + inner * sn, 0xFFFF};
        ring[2 * i + 1] = {r, g, b, a, ScreenX(l, vx) + outer * c, ScreenY(l, vy) + outer * sn, 0xFFFF};
      }
      l.batch->Flush();
      if (auto list = GetCanvas2D().primList) list(ring, 32, kPrimTriangleStrip, 0xFFFFFFFFu);
      continue;
    }
    if (m.kind > 4) continue;
    const float R = l.Re + 2.0f;
    const float len = std::sqrt(vx * vx + vy * vy);
    if (l.view != MinimapView::kFullMap && len > R) vx *= R / len, vy *= R / len;
    MapIcon(l, m.kind == 3 ? 53 : 52, ScreenX(l, vx), ScreenY(l, vy), l.h, m.alpha, 0.0f, 0.0f, l.tint);
  }
  if (!s.waveObject) return;
  float vx = 0.0f, vy = 0.0f;
  Project(l, s.waveObjectAt[0], s.waveObjectAt[1], true, &vx, &vy);
  const float f = MinimapIconFade(l.view, l.dark, vx, vy, l.Ri, l.Re, l.W - l.h * 0.5f);
  const float a = f * (l.view == MinimapView::kFullMap ? 1.0f : (s.fade ? *s.fade : 0.0f) * s.visibility);
  if (f > 0.0f) MapIcon(l, 51, ScreenX(l, vx), ScreenY(l, vy), l.h, a, 0.0f, 0.0f, l.tint);
}

void FadeDown(float* fade) {
  if (fade) *fade = *fade > 0.0f ? std::max(*fade - 0.1f, 0.0f) : 0.0f;
}


}  // namespace

const char* FloorPlateName(int32_t floors, int32_t floor, int32_t flag752, const char* const* names, int32_t count) {
  if (floors < 2) return nullptr;
  if ((static_cast<uint32_t>(flag752) >> (static_cast<uint32_t>(floor) & 31u)) & 1u) return LiteralText(kLiteralHiddenFloor);
  if (floor < 0 || floor > 14 || floor >= count || !names) return nullptr;
  return names[floor];
}

bool MinimapIconInView(MinimapView view, bool dark, float vx, float margin, float width) {
  if (view == MinimapView::kPanel && !dark) return std::fabs(vx) < width * 0.5f + 100.0f + margin;
  return true;
}

float MinimapIconFade(MinimapView view, bool dark, float vx, float vy, float innerRadius, float edgeRadius,
                      float width) {
  if (view == MinimapView::kFullMap) return 1.0f;
  const float half = width * 0.5f;
  if (view == MinimapView::kPanel && !dark) {
    const float ax = std::fabs(vx);
    return ax < half ? 1.0f : 1.0f - (ax - half) * 0.01f;
  }
  const float nx = std::fabs(vx) / half, ny = std::fabs(vy) / half;
  const float e = innerRadius != 0.0f ? edgeRadius / innerRadius : 0.0f;
  if (1.0f - e > 0.0001f) return 1.0f - ((ny - e) / (1.0f - e)) * ((nx - e) / (1.0f - e));
  return nx > 1.0f || ny > 1.0f ? 0.0f : 1.0f;
}

bool MinimapAllowWidePasses(bool allow) {
  const bool before = !gNarrowPasses;
  gNarrowPasses = !allow;
  return before;
}

int32_t MinimapMarkerKind(int32_t kind, int32_t flag578, int32_t flag766, int32_t (*contentIcon)(int32_t)) {
  if (flag578 && !OneOf(kind, kEventOnlyKinds)) return 0;
  if (flag766 && !OneOf(kind, kFlag766Kinds)) return 0;
  if (kind > 57) kind = contentIcon ? contentIcon(kind) : 0;
  return InRange(kind, 1, 56) ? kind : 0;
}

int32_t MinimapObjectIcon(const MinimapObject& o, bool waveBattle, bool hideEnemies, bool flag766, bool revealOn,
                          float h, float* halfSize) {
  return ObjectIcon(o, waveBattle, hideEnemies, flag766, revealOn, h, halfSize);
}

int32_t MinimapDrawScene(MinimapScene& s, float x, float y, int32_t anchorX, int32_t anchorY,
                         std::vector<MinimapQuestSpot>* spotsOut, GameScene* scene) {
  if (s.orientation == 2 && s.viewKind != 2 && s.mode == 0) return 0;
  Layout l{};
  HudAnchor(x, y, anchorX, anchorY, &l.x, &l.y);
  const float fadeBefore = s.fade ? *s.fade : 0.0f;
  l.alpha = s.floorFade * 0.2f * fadeBefore * s.visibility;
  l.theta = s.orientation == 1 ? s.northAngle : s.cameraYaw;
  if (!s.hasMapData || s.eventByte || (s.bossPhase && !s.waveRunning) || s.viewKind == 4) {
    FadeDown(s.fade);
    return 0;
  }
  if (s.waveRunning && s.bossPhase) l.y -= 128.0f;
  if ((s.stateBits & 0x10u) && s.viewKind == 2) return 0;
  if (s.fade) {
    if (s.visibility > 0.0f)
      *s.fade = std::min(*s.fade + (*s.fade < 0.05f ? 0.01f : 0.1f), 1.0f);
    else
      FadeDown(s.fade);
  }
  CanvasRegion(s.viewKind == 2 ? 1 : 0);

  l.dark = s.flag534 != 0;
  float R = s.radius;
  l.Ri = 0.95f * R;
  if (l.dark) {
    l.Ri *= 0.25f;
    if (s.mode == 2 && s.range[2] != 0.0f) {
      R *= s.range[1] / s.range[2];
      l.Ri *= s.range[1] / s.range[2];
    }
  }
  l.Re = R - 2.0f;
  float span = 0.0f;
  if (s.viewKind == 2) {
    l.view = MinimapView::kFullMap;
    l.W = l.H = 1080.0f, l.cx = 416.0f, l.cy = 0.0f;
    l.clip[0] = 0.0f, l.clip[1] = 0.0f, l.clip[2] = 1920.0f, l.clip[3] = 1080.0f;
    l.h = 24.0f;
    l.theta += static_cast<float>(s.flags13) * kTenthDegree;
    l.alpha = s.floorFade * 0.2f * s.visibility;
    span = s.range[3] * s.mapZoom;
  } else if (s.mode == 0) {
    l.view = MinimapView::kRadar;
    l.W = l.H = 252.0f, l.cx = l.x + 10.0f, l.cy = l.y + 10.0f;
    l.clip[0] = l.cx, l.clip[1] = l.cy, l.clip[2] = l.W, l.clip[3] = l.H;
    l.h = 18.0f;
    span = s.range[0];
  } else {
    l.view = MinimapView::kPanel;
    HudAnchor(0.0f, 0.0f, 0, 0, &l.x, &l.y);
    l.W = 560.0f, l.H = 1080.0f - 2.0f * l.y, l.cx = l.x, l.cy = l.y;
    l.clip[0] = l.x, l.clip[1] = 0.0f, l.clip[2] = 560.0f, l.clip[3] = 1080.0f;
    l.h = 18.0f;
    span = s.range[s.mode == 1 ? 1 : 2];
  }
  const float zoom = (s.cameraZoom > 0.001f ? s.cameraZoom : 1.0f) * (l.view == MinimapView::kRadar ? kRadarTexSpan : 1.0f);
  const float inv = span != 0.0f ? 1.0f / span : 0.0f;
  l.sx = (l.view == MinimapView::kPanel ? 1242.0f : l.W) * inv / zoom;
  l.sy = (l.view == MinimapView::kPanel ? 1242.0f : l.H) * inv / zoom;
  l.cosT = std::cos(l.theta), l.sinT = std::sin(l.theta);
  std::copy(s.centre, s.centre + 3, l.centre);
  l.scroll[0] = static_cast<float>(s.flag642), l.scroll[1] = static_cast<float>(s.flag643);
  l.shownFloor = s.shownFloor;
  l.heightArrows = s.heightArrows;
  l.tint = s.tint;
  l.sheet = GetHudSheets().mapIcons;
  CanvasTextureSize(l.sheet, &l.cell[0], &l.cell[1]);
  const IconCells& cells = IconCellsFor(l.cell[0], l.cell[1]);
  l.cells = cells.cells, l.texels = cells.texels;
  l.edgeRatio = l.Ri != 0.0f ? l.Re / l.Ri : 0.0f;

  IconBatch batch;
  batch.sheet = l.sheet;
  l.batch = &batch;
  DrawPicture(s, l);
  std::vector<MinimapQuestSpot> local;
  std::vector<MinimapQuestSpot>& spots = spotsOut ? *spotsOut : local;
  const PlaceRule unscrolled = ThingRule(l, false, l.h);
  for (size_t i = 0; i + 2 < s.desperados.size(); i += 3)
    DrawThing(l, unscrolled, 29, s.desperados[i], s.desperados[i + 1], s.desperados[i + 2], -1, 0.15f, l.h, 1.0f,
              l.tint);
  DrawObjects(s, l, spots, s.revealOn);
  DrawMarkers(s, l);
  DrawTableIcons(s, l, spots);
  if (s.entryShown) {
    Placed p;
    if (Place(l, Rule(l, false, 2.0f * l.h, l.W - l.h, 2.0f * l.h, true, 0.0f), s.entry[0], s.entry[1], &p))
      MapIcon(l, -5, p.px, p.py, l.h, l.alpha * p.f, 0.0f, l.theta + s.entry[3] + kHalfTurn, l.tint);
  }
  DrawGoal(s, l);
  batch.Flush();
  DrawCameraCone(s, l);
  DrawTrail(s, l);
  DrawParty(s, l);
  batch.Flush();
  if (l.view == MinimapView::kRadar) DrawRadarFrame(s, l);
  if (l.view == MinimapView::kFullMap) DrawFullMapFrame(s, l, scene);
  DrawWaveMarks(s, l);
  batch.Flush();
  CanvasRegion(-1);
  return 1;
}

#if defined(MINIMAP_WIDE)
#undef MINIMAP_WIDE
#endif
