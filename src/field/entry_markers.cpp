#include "field/entry_markers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/map_query.h"
#include "field/field_map.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

// Entry record fields.
constexpr int32_t kRecordActive = 128;
constexpr int32_t kRecordCentre = 132;
constexpr int32_t kRecordHalf1 = 144;
constexpr int32_t kRecordHalf2 = 148;
constexpr int32_t kRecordHeight = 152;
constexpr int32_t kRecordAngle = 156;
constexpr int32_t kRecordNameBytes = 128;
constexpr float kRangeSq = 256.0f;  // 16 units
constexpr float kFadeRate = 0.15f;

struct MarkerLine {
  float ax, ay, bx, by, z;
  float angle;
  bool slope;  // "#R": the marker follows the ground's slope
};

MarkerLine LineOf(const uint8_t* rec) {
  const float cx = ReadLeF32(rec + kRecordCentre), cy = ReadLeF32(rec + kRecordCentre + 4);
  const float e1 = ReadLeF32(rec + kRecordHalf1), e2 = ReadLeF32(rec + kRecordHalf2);
  const float r = ReadLeF32(rec + kRecordAngle);
  // The inverse of the box test's turn: local (lx, ly) lies at the offset below.
  const float c = std::cos(r), s = std::sin(r);
  const auto world = [&](float lx, float ly, float* x, float* y) {
    *x = cx + lx * c + ly * s;
    *y = cy - lx * s + ly * c;
  };
  MarkerLine l{};
  world(-e1, -e2, &l.ax, &l.ay);
  world(e1, -e2, &l.bx, &l.by);
  l.z = ReadLeF32(rec + kRecordCentre + 8);
  l.angle = r;
  char name[kRecordNameBytes + 1] = {};
  std::memcpy(name, rec, kRecordNameBytes);
  l.slope = std::strstr(name, "#R") != nullptr;
  return l;
}

float SegmentDistanceSq(const MarkerLine& l, float px, float py) {
  const float dx = l.bx - l.ax, dy = l.by - l.ay;
  const float len = dx * dx + dy * dy;
  float t = len > 0.0f ? ((px - l.ax) * dx + (py - l.ay) * dy) / len : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float qx = l.ax + dx * t - px, qy = l.ay + dy * t - py;
  return qx * qx + qy * qy;
}

int32_t RoundAway(float v) { return static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f); }

void FillSlot(EntryMarkerSlot& s, const MarkerLine& l, float px, float py) {
  const float dx = l.bx - l.ax, dy = l.by - l.ay;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float ux = length > 0.0f ? dx / length : 1.0f, uy = length > 0.0f ? dy / length : 0.0f;
  const int32_t t = RoundAway((px - l.ax) * ux + (py - l.ay) * uy);
  s.point = Vec4{l.ax + ux * t, l.ay + uy * t, l.z, 1.0f};
  s.midpoint = Vec4{(l.ax + l.bx) * 0.5f, (l.ay + l.by) * 0.5f, l.z, 1.0f};
  s.centre = 2 * t;
  const int32_t n = RoundAway(2.0f * length);
  int32_t lo = n / 2, hi = n / 2;
  if (n - 3 >= 3) {
    lo = 3;
    hi = n - 3;
  }
  s.low = std::clamp(s.centre - 10, lo, hi);
  s.high = std::clamp(s.centre + 10, lo, hi);
  s.angle = l.angle;
}

// Level 0 below, 1 at, 2 above the bead's middle.
int32_t HeightLevel(float h) { return h < -0.00001f ? 0 : h <= 0.00001f ? 1 : 2; }

uint32_t LevelColour(int32_t level, bool dim) {
  static constexpr uint8_t kBright[3][3] = {{0xFF, 0x7F, 0x1F}, {0xFF, 0xAF, 0x3F}, {0xFF, 0xFF, 0x7F}};
  static constexpr uint8_t kDim[3][3] = {{0x7F, 0x1F, 0x07}, {0xCF, 0x3F, 0x1F}, {0xFF, 0xAF, 0x7F}};
  const uint8_t* c = dim ? kDim[level] : kBright[level];
  // The vertex's colour bytes in memory order; the alpha byte is the bead's.
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
}

}  // namespace

void InitEntryMarkers(EntryMarkers* markers) {
  for (EntryMarkerSlot& s : markers->slots) {
    s = EntryMarkerSlot{};
    s.record = -1;
  }
  StripVertex* v = nullptr;
  const Vec4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  const int32_t n = BuildSphereStrips(&v, 4, 2, &origin, 0.05f, 1.5f);
  markers->beadCount = v && n == kEntryMarkerTemplate ? n : 0;
  for (int32_t i = 0; i < markers->beadCount; ++i) {
    markers->bead[i] = v[i];
    markers->bead[i].colour = LevelColour(HeightLevel(v[i].z), false) | 0xFF000000u;
  }
  MemFree(v);
}

void UpdateEntryMarkers(FieldScene* scene) {
  GameContext* c = scene ? scene->context : nullptr;
  GameScene* game = c ? c->scene : nullptr;
  if (!game) return;
  EntryMarkers& m = scene->entryMarkers;
  // 1.
  const bool hold = (c->sceneState.load(std::memory_order_relaxed) & 0x401u) || GetFlag(c, 506) == 3;
  for (EntryMarkerSlot& s : m.slots)
    if (s.record >= 0) s.seen = 0;
  // 2.
  float px = -100000.0f, py = 0.0f;
  if (const SceneObject* leader = c->objects->leader)
    if (const float* p = leader->Position()) px = p[0], py = p[1];
  // 3.
  for (int32_t i = 0; i < scene->entries.count; ++i) {
    const uint8_t* rec = EntryTableAt(&scene->entries, i);
    if (!rec || ReadLeS32(rec + kRecordActive) == 0 || !(ReadLeF32(rec + kRecordHeight) >= 1.5f)) continue;
    const MarkerLine line = LineOf(rec);
    const float d2 = SegmentDistanceSq(line, px, py);
    if (!(d2 <= kRangeSq)) continue;
    EntryMarkerSlot* slot = nullptr;
    for (EntryMarkerSlot& s : m.slots)
      if (s.record == i) slot = &s;
    if (!slot)
      for (EntryMarkerSlot& s : m.slots)
        if (s.record < 0) slot = &s;
    if (!slot) continue;
    if (slot->record != i) slot->fade = 0.0f;
    slot->seen = 1;
    slot->distance = d2;
    slot->record = i;
    FillSlot(*slot, line, px, py);
  }
  // 4.
  const float step = game->baseStep * kFadeRate;
  const ScreenFade& fade = c->fade;
  const bool darkFade = (fade.kind == 2 || fade.kind == 3) && fade.frames > 0 && fade.level <= fade.frames;
  for (EntryMarkerSlot& s : m.slots) {
    if (s.record < 0) continue;
    if (!hold && s.seen) {
      s.fade = std::min(s.fade + step, 1.0f);
    } else {
      if (darkFade) s.fade = 0.0f;
      s.fade -= step;
      if (s.fade < 0.0f) {
        s.record = -1;
        continue;
      }
    }
    const uint8_t* rec = EntryTableAt(&scene->entries, s.record);
    const MarkerLine line = LineOf(rec);
    const Vec4 start{s.point.x, s.point.y, s.point.z + 1.5f, 1.0f};
    const Vec4 move{0.0f, 0.0f, -100.0f, 0.0f};
    Vec4 hit{}, normal{};
    s.slope = 0.0f;
    if (MapRayTest(game, nullptr, &start, &move, &hit, &normal, 0x1u, nullptr)) {
      s.point.z = hit.z;
      if (line.slope) {
        const float dx = line.bx - line.ax, dy = line.by - line.ay;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float along = len > 0.0f ? (normal.x * dx + normal.y * dy) / len : 0.0f;
        s.slope = std::asin(std::clamp(along, -1.0f, 1.0f));
        const float off = len > 0.0f ? ((s.point.x - s.midpoint.x) * dx + (s.point.y - s.midpoint.y) * dy) / len : 0.0f;
        s.point.z += std::sin(s.slope) * off;
      }
    }
  }
}

int32_t BuildEntryMarkerStrip(FieldScene* scene, float time) {
  EntryMarkers& m = scene->entryMarkers;
  int32_t active = 0;
  for (const EntryMarkerSlot& s : m.slots)
    if (s.record >= 0) ++active;
  const int32_t count = (m.beadCount + 2) * (kEntryMarkerBeads * active) - 2;
  if (count <= 0 || m.beadCount <= 0) return 0;
  float whole;
  const float scroll = std::modf(time * 0.05f, &whole);
  const bool dim = scene->context && GetFlag(scene->context, 541) != 0;
  StripVertex* out = m.strip;
  int32_t n = 0;
  int32_t segment = 0;
  const int32_t segments = kEntryMarkerBeads * active;
  for (const EntryMarkerSlot& s : m.slots) {
    if (s.record < 0) continue;
    // Along the line (the record's local x), lifted by the slope.
    const float ux = std::cos(s.angle), uy = -std::sin(s.angle);
    const bool tilted = std::fabs(s.slope) >= 0.001f;
    const float low = static_cast<float>(s.low - s.centre), high = static_cast<float>(s.high - s.centre);
    for (int32_t k = 0; k < kEntryMarkerBeads; ++k, ++segment) {
      const float w = static_cast<float>(k) + scroll - 10.0f;
      const float along = w * 0.5f;
      const float lift = tilted ? along * std::tan(s.slope) : 0.0f;
      const Vec4 at{s.point.x + ux * along, s.point.y + uy * along, s.point.z + lift, 1.0f};
      if (std::isnan(at.x) || std::isnan(at.y) || std::isnan(at.z)) ErrorLog("nan");
      float a = std::clamp((9.5f - std::fabs(w)) / 9.5f, 0.0f, 1.0f);
      if (w < low) a *= 1.0f - (low - w) * 0.25f;
      else if (w > high) a *= 1.0f - (w - high) * 0.25f;
      a = std::clamp(a, 0.0f, 1.0f) * s.fade * 255.0f;
      const uint32_t alpha = static_cast<uint32_t>(a) << 24;
      for (int32_t i = 0; i < m.beadCount; ++i) {
        StripVertex v = m.bead[i];
        v.colour = LevelColour(HeightLevel(v.z), dim) | alpha;
        v.x += at.x;
        v.y += at.y;
        v.z += at.z;
        // Beads are joined into one strip: the first vertex of each bead after the first and
        // the last of each bead before the last are repeated.
        if (i == 0 && segment > 0) out[n++] = v;
        out[n++] = v;
        if (i == m.beadCount - 1 && segment < segments - 1) out[n++] = v;
      }
    }
  }
  return std::min(n, count);
}

void DrawEntryMarkers(FieldScene* scene, const Matrix44* view, const Matrix44* projection) {
  GameContext* c = scene ? scene->context : nullptr;
  GameScene* game = c ? c->scene : nullptr;
  if (!game || !c->kernel) return;
  const int32_t n = BuildEntryMarkerStrip(scene, static_cast<float>(game->gameClock));
  if (n <= 0) return;
  RenderContext* kernel = c->kernel;
  SetState(kernel, kStateCull, 2, 0);
  DrawTex3D(c->textures, kernel->whiteTexture, &IdentityMatrix, view, projection, scene->entryMarkers.strip, n,
            kPrimTriangleStrip, nullptr, nullptr, nullptr, 0);
  SetState(kernel, kStateCull, 0, 0);
}
