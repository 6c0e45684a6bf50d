// The map menu's frame: the area view in perspective, the world view, the trail, the cursor
// guides and the screen's frame (bands, filter carousel, title, boxes, panel, prompts, legend).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/map_regions.h"
#include "game/map_rules.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/scene_records.h"
#include "game/tail_window.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_list.h"
#include "field/map_layers.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/syslock.h"
#include "menus/map_menu.h"
#include "menus/menus_area.h"
#include "party/canvas2d.h"
#include "party/glyph_draw.h"
#include "party/hud_sheets.h"
#include "party/hud_widgets.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/text/text_renderer.h"
#include "table/game_flag_count.h"
#include "ui/hud/minimap_draw.h"

namespace {

constexpr float kDrawPi = 3.14159265358979f;
constexpr int32_t kTrailRing = 64;
constexpr int32_t kTrailMaxVertices = 384;
// Render states the views set and restore (their meaning belongs to the renderer).
constexpr int32_t kMapStateBlend = 0;
constexpr int32_t kStateSampler = 1;
constexpr int32_t kStateBands = 2;
constexpr int32_t kStateIconA = 5;
constexpr int32_t kStateFog = 6;
constexpr int32_t kStateIconB = 7;
constexpr int32_t kStateIconC = 9;

const char* DrawLiteral(int32_t n) {
  const char* t = GetMapMenuHooks().literal ? GetMapMenuHooks().literal(n) : nullptr;
  return t ? t : "";
}

void DrawState(int32_t id, int32_t a, int32_t b = 0) { CanvasState(id, a, b); }

void MapText(const char* text, float x, float y, float size, float alpha, float scale, uint32_t colour,
          int32_t align = 0) {
  if (!text || !*text) return;
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, alpha, scale, colour, align);
}

void DrawMesh(int32_t texture, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
          const MapFogVertex* vertices, int32_t count, int32_t type, const float* colour = nullptr) {
  if (count <= 0) return;
  if (texture < 0) {
    ErrorLog("TexID 変");
    return;
  }
  if (auto draw = GetCanvas2D().worldMesh3D) draw(texture, world, view, projection, vertices, count, type, colour);
}

// A four-vertex strip over (x0, y0)..(x1, y1): top-left (x0, y1), (x0, y0), (x1, y1), (x1, y0).
void DrawQuad(int32_t texture, const Matrix44* world, const Matrix44* view, const Matrix44* projection, float x0,
          float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint8_t alpha) {
  MapFogVertex q[4] = {
      {u0, v1, {255, 255, 255, alpha}, x0, y1, 0}, {u0, v0, {255, 255, 255, alpha}, x0, y0, 0},
      {u1, v1, {255, 255, 255, alpha}, x1, y1, 0}, {u1, v0, {255, 255, 255, alpha}, x1, y0, 0}};
  DrawMesh(texture, world, view, projection, q, 4, kPrimTriangleStrip);
}

// The icons of one pass in one triangle list on the icon sheet: one draw for the whole pass.
// The kinds' cells and the pass's alpha byte are worked out once, the list is sized for the
// pass up front and each icon's six vertices go straight into it in 16-byte stores.
struct IconBatch {
  const MapMenuState* state;
  std::vector<MapFogVertex>& vertices;
  MapFogVertex* out = nullptr;
  MapFogVertex* limit = nullptr;
  uint8_t alpha;
  uint32_t white;  // the colour bytes of a white icon
  float sheetWidth = 0, sheetHeight = 0;
  float cells[58][8];
  // Room for every marker and icon-list entry: the pass never grows the list.
  IconBatch(const MapMenuState* s, float passAlpha) : state(s), vertices(Buffer()), alpha(MapIconAlphaByte(passAlpha)) {
    CanvasTextureSize(s->iconSheet, &sheetWidth, &sheetHeight);
    for (int32_t k = 0; k < 58; ++k) CellPairs(k, sheetWidth, sheetHeight, cells[k]);
    white = ColourBytes(0xFFFFFFFFu, alpha);
    int32_t markerCount = 0;
    EventMarkerRecords(&markerCount);
    const size_t expected = static_cast<size_t>(kMapIconListSize) + static_cast<size_t>(std::max(markerCount, 0));
    if (vertices.size() < 6 * expected) vertices.resize(6 * expected);
    out = vertices.data();
    limit = out + vertices.size();
  }
  static std::vector<MapFogVertex>& Buffer() {
    static std::vector<MapFogVertex> buffer;  // frame thread only; kept to spare the allocation
    return buffer;
  }
  // A vertex's colour bytes (r g b a) as one word.
  static uint32_t ColourBytes(uint32_t colour, uint8_t alpha) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour), alpha};
    uint32_t rgba;
    std::memcpy(&rgba, bytes, 4);
    return rgba;
  }
  // A kind's texture corners as the (u, v) pairs the vertices take: (uL, vB), (uL, vT), (uR, vB), (uR, vT).
  static void CellPairs(int32_t kind, float sheetWidth, float sheetHeight, float to[8]) {
    float uL, vT, uR, vB;
    MapIconCellUV(kind, sheetWidth, sheetHeight, &uL, &vT, &uR, &vB);
    const float pairs[8] = {uL, vB, uL, vT, uR, vB, uR, vT};
    std::memcpy(to, pairs, sizeof pairs);
  }
  // The six vertices of one icon: v0 (uL vB x0 low z), v1 (uL vT x0 high lean), v2 (uR vB x1 low z),
  // v2 and v1 again, then (uR vT x1 high lean); each has the colour after its (u, v).
  static void PutIcon(MapFogVertex* out, const float uv[8], uint32_t rgba, float x0, float x1, float low, float high,
                      float z, float lean) {
#if defined(__SSE2__)
    // Nine 16-byte stores, each two of the pairs (colour x), (y z) and (u v).
    const __m128 x = _mm_unpacklo_ps(_mm_set1_ps(x0), _mm_set1_ps(x1));                  // x0 x1
    const __m128 yz = _mm_unpacklo_ps(_mm_unpacklo_ps(_mm_set1_ps(low), _mm_set1_ps(high)),
                                      _mm_unpacklo_ps(_mm_set1_ps(z), _mm_set1_ps(lean)));  // low z high lean
    const __m128 cx = _mm_unpacklo_ps(_mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(rgba))), x);
    const __m128 a = cx, b = _mm_movehl_ps(cx, cx);    // colour x0, colour x1
    const __m128 l = yz, h = _mm_movehl_ps(yz, yz);    // low z, high lean
    const __m128 p0 = _mm_loadu_ps(uv), p2 = _mm_loadu_ps(uv + 4);  // uL vB uL vT, uR vB uR vT
    const __m128 p1 = _mm_movehl_ps(p0, p0), p3 = _mm_movehl_ps(p2, p2);
    float* f = reinterpret_cast<float*>(out);
    _mm_storeu_ps(f + 0, _mm_movelh_ps(p0, a));
    _mm_storeu_ps(f + 4, _mm_movelh_ps(l, p1));
    _mm_storeu_ps(f + 8, _mm_movelh_ps(a, h));
    _mm_storeu_ps(f + 12, _mm_movelh_ps(p2, b));
    _mm_storeu_ps(f + 16, _mm_movelh_ps(l, p2));
    _mm_storeu_ps(f + 20, _mm_movelh_ps(b, l));
    _mm_storeu_ps(f + 24, _mm_movelh_ps(p1, a));
    _mm_storeu_ps(f + 28, _mm_movelh_ps(h, p3));
    _mm_storeu_ps(f + 32, _mm_movelh_ps(b, h));
#else
    const auto put = [rgba](MapFogVertex* o, const float* pair, float x, float y, float vz) {
      o->u = pair[0];
      o->v = pair[1];
      std::memcpy(o->rgba, &rgba, 4);
      o->x = x;
      o->y = y;
      o->z = vz;
    };
    put(out + 0, uv + 0, x0, low, z);
    put(out + 1, uv + 2, x0, high, lean);
    put(out + 2, uv + 4, x1, low, z);
    put(out + 3, uv + 4, x1, low, z);
    put(out + 4, uv + 2, x0, high, lean);
    put(out + 5, uv + 6, x1, high, lean);
#endif
  }
  // The two triangles of `BuildMapIconQuad`'s strip (0 1 2, 2 1 3), written straight into the list.
  [[gnu::always_inline]] void Add(int32_t kind, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    if (limit - out < 6) {
      const size_t used = static_cast<size_t>(out - vertices.data());
      vertices.resize(std::max<size_t>(used + 6, 2 * vertices.size()));
      out = vertices.data() + used;
      limit = vertices.data() + vertices.size();
    }
    float outside[8];
    const float* c = outside;
    if (kind >= 0 && kind < 58)
      c = cells[kind];
    else
      CellPairs(kind, sheetWidth, sheetHeight, outside);
    const float h = y1 - y0;
    const float cy = (y0 + y1) * 0.5f;
    const float low = cy + 0.35355f * h, high = cy - 0.35355f * h, lean = z - 0.7071f * h;
    PutIcon(out, c, colour == 0xFFFFFFFFu ? white : ColourBytes(colour, alpha), x0, x1, low, high, z, lean);
    out += 6;
  }
  void Draw(const Matrix44* world, const Matrix44* view, const Matrix44* projection) {
    DrawMesh(state->iconSheet, world, view, projection, vertices.data(), static_cast<int32_t>(out - vertices.data()),
             kPrimTriangleList);
    out = vertices.data();
  }
};

// One icon on its own (the pin, the party marker).
void DrawIcon(const MapMenuState* state, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
              int32_t kind, float x0, float y0, float x1, float y1, float z, float alpha, uint32_t colour) {
  float w = 0, h = 0, uL, vT, uR, vB;
  CanvasTextureSize(state->iconSheet, &w, &h);
  MapIconCellUV(kind, w, h, &uL, &vT, &uR, &vB);
  MapFogVertex q[4];
  BuildMapIconQuad(x0, y0, x1, y1, z, uL, vT, uR, vB, alpha, colour, q);
  DrawMesh(state->iconSheet, world, view, projection, q, 4, kPrimTriangleStrip);
}

float DrawAspect() {
  const UiLayout* layout = GetUiLayout();
  if (layout && layout->viewport[3] > 0) return static_cast<float>(layout->viewport[2]) / layout->viewport[3];
  return 1920.0f / 1080.0f;
}

void DrawCamera(float tx, float ty, float distance, float pitch, Matrix44* view, Matrix44* projection) {
  const Vec4 eye{tx, ty + distance * std::cos(pitch), -distance * std::sin(pitch), 1.0f};
  if (std::isnan(tx) || std::isnan(eye.y) || std::isnan(eye.z)) ErrorLog("nan");
  Vec4 target{tx, ty, 0.0f, 1.0f};
  const Vec4 up{0.0f, -std::cos(pitch), -std::sin(pitch), 0.0f};
  MatrixLookAt(view, &eye, &target, &up, 0.0f);
  MatrixPerspective(projection, 0.7854f, DrawAspect(), 10.0f, 3000.0f);
}

// A world point on the 1920 x 1080 screen.
void DrawProject(float x, float y, const Matrix44* view, const Matrix44* projection, float* sx, float* sy) {
  const Vec4 p{x, y, 0.0f, 1.0f};
  const ScreenRect rect{0.0f, 0.0f, 1920.0f, 1080.0f};
  Vec4 out{};
  WorldToScreen(&out, &p, &rect, projection, view, nullptr, 0);
  *sx = out.x;
  *sy = out.y;
}

bool DrawPageShowsFloor(const MapMenuState* state, int32_t floor) {
  return IsSixFloorMap(state) || floor == state->page[0].floor;
}

int32_t DrawFloorKey(const MapMenuState* state) { return IsSixFloorMap(state) ? 0 : state->page[0].floor; }

const MapMenuRecord* DrawMenuRecord(int32_t index) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  return records && index >= 0 && index < count ? &records[index] : nullptr;
}

const MapMenuRecord* DrawAreaRecord(int32_t mapId) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].mapId == mapId && records[i].floor == 0) return &records[i];
  return nullptr;
}

int32_t DrawAreaNameId(const MapMenuRecord& r) {
  return static_cast<int32_t>(r.altNameFlag >= 1 && MapFlag(r.altNameFlag) != 0 ? r.altName : r.name);
}

const char* DrawMapName(int32_t nameId, int32_t which) {
  const char* t = GetMapMenuHooks().mapName ? GetMapMenuHooks().mapName(nameId, which) : nullptr;
  return t ? t : "";
}

// An icon's colour: grey when what it leads to is blocked. The key is the warp-point id of kinds
// 13 and 20, the location id of kind 14 and, for event markers of kinds 18, 19 and 36, the area's
// map id (a marker's parameter); every other icon is white without a look-up.
inline uint32_t DrawIconColour(GameScene* scene, int32_t type, int32_t key, bool marker) {
  constexpr uint64_t kWarpKinds = (uint64_t{1} << 13) | (uint64_t{1} << 14) | (uint64_t{1} << 20);
  constexpr uint64_t kAreaKinds = (uint64_t{1} << 18) | (uint64_t{1} << 19) | (uint64_t{1} << 36);
  if (type < 0 || type >= 64) return 0xFFFFFFFFu;
  if (!(kWarpKinds >> type & 1u) && !(marker && (kAreaKinds >> type & 1u))) return 0xFFFFFFFFu;
  return MapWarpColour(scene, type, key);
}

// Each shown icon of the page or the world, markers first, then the icon list.
template <typename Visit>
void DrawForEachIcon(GameScene* scene, const MapMenuState* state, bool world, Visit visit) {
  const MapIconFilterPass filter = MapIconFilterBegin(state);
  const MapWorldPosPass places = world ? MapIconWorldPosBegin() : MapWorldPosPass{};
  int32_t markerCount = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  const MapPage& page = state->page[0];
  for (int32_t i = 0; markers && i < markerCount; ++i) {
    const EventMarkerRecord& m = markers[i];
    if (m.hidden || m.type < 1 || m.type > 57) continue;
    float x, y;
    if (world) {
      if (m.onWorldMap && MapIconWorldPos(scene, places, &m.icon, &x, &y) && CheckFlagCondition(&m) &&
          MapIconFilter(filter, m.type, &m.icon, &m))
        visit(m.type, x, y, DrawIconColour(scene, m.type, m.param, true));
    } else if (m.onAreaMap && m.mapId == page.mapId && (m.floor == -1 || m.floor == DrawFloorKey(state)) &&
               CheckFlagCondition(&m) && ((m.type != 19 && m.type != 36) || IsSealRegionVisited(m.param)) &&
               MapIconFilter(filter, m.type, &m.icon, &m)) {
      MapWorldToPage(page, m.areaX, m.areaY, &x, &y);
      visit(m.type, x, y, DrawIconColour(scene, m.type, m.param, true));
    }
  }
  MapIconEntry* list = GetMapMenuHooks().iconList ? GetMapMenuHooks().iconList(scene) : nullptr;
  if (!list) return;
  if (scene) CRWLock::ReadLock(&scene->markerLock);
  const int32_t floorKey = DrawFloorKey(state);
  // The page's placement in locals: the visit's vertex stores could alias the page's fields,
  // which would have them loaded again for every icon.
  const int32_t mapId = page.mapId;
  const float offsetX = page.offsetX, scaleX = page.scaleX, topY = page.topY, scaleY = page.scaleY;
  for (int32_t i = 0; i < kMapIconListSize; ++i) {
    const MapIconEntry& e = list[i];
    if (e.type < 1 || e.type > 57) continue;
    // The area view shows only the page's own icons: the others need no filtering.
    // The world view shows only icons with a world position, which is the cheaper test.
    float x, y;
    if (world) {
      if (MapIconWorldPos(scene, places, &e, &x, &y) && MapIconFilter(filter, e.type, &e, nullptr))
        visit(e.type, x, y, DrawIconColour(scene, e.type, e.iconId, false));
    } else if (e.mapId == mapId && e.floor == floorKey && MapIconFilter(filter, e.type, &e, nullptr)) {
      // As MapWorldToPage.
      visit(e.type, (e.areaX + offsetX) * scaleX, (topY - e.areaY) * scaleY,
            DrawIconColour(scene, e.type, e.iconId, false));
    }
  }
  if (scene) CRWLock::ReadUnlock(&scene->markerLock);
}


const MapNavPin& DrawCurrentPin() { return GetMenusArea().mapPins[MapFlag(716) != 0 ? 1 : 0]; }

uint32_t DrawUiHideWord(GameScene* scene) {
  return scene && scene->context ? scene->context->sceneState.load() : 0u;
}

// Game flag 535 (the floor the floor plate names) while a plate is drawn: in the map services'
// flags and in the game's, where the plate reads it.
struct FloorFlagScope {
  int32_t* flags[2] = {nullptr, nullptr};
  int32_t saved[2] = {0, 0};
  FloorFlagScope(GameScene* scene, int32_t floor) {
    flags[0] = GetMapServices().flags;
    flags[1] = scene && scene->context ? scene->context->gameFlags : nullptr;
    if (flags[1] == flags[0]) flags[1] = nullptr;
    for (int32_t i = 0; i < 2; ++i)
      if (flags[i]) {
        saved[i] = flags[i][535];
        flags[i][535] = floor;
      }
  }
  ~FloorFlagScope() {
    for (int32_t i = 1; i >= 0; --i)
      if (flags[i]) flags[i][535] = saved[i];
  }
};

// The map-list name of a map (the area-name row), or the placeholder until its seal region is
// visited.
const char* DrawSixFloorName(GameScene* scene, int32_t mapId, char* out, int32_t size) {
  out[0] = '\0';
  int32_t seal = 0;
  char name[64] = "";
  if (IsSealRegionVisited(mapId) && scene && scene->context && FindAreaName(scene->context, mapId, name, &seal) &&
      name[0])
    SafeFormat(out, static_cast<size_t>(size), "%s", name);
  else
    SafeFormat(out, static_cast<size_t>(size), "%s", DrawLiteral(kMapTextPlaceholder));
  return out;
}

// While a map view draws, the scene's light belongs to no character and the field's fog is
// off: the map's plane, icons and area model are lit and coloured as authored. Both come back,
// and the draw-side light copy with them, when the view is done.
struct MapViewLightScope {
  GameScene* scene;
  uint32_t savedLight = 0;
  RenderContext* kernel = GetRenderContext();
  int32_t savedFog = 0;
  explicit MapViewLightScope(GameScene* s) : scene(s) {
    if (scene) {
      savedLight = scene->lightSelection;
      scene->lightSelection = 0xFFFFFFFFu;
      Relight();
    }
    if (kernel) {
      savedFog = kernel->settings.fogSwitch;
      kernel->settings.fogSwitch = 0;
    }
  }
  ~MapViewLightScope() {
    if (scene) {
      scene->lightSelection = savedLight;
      Relight();
    }
    if (kernel) kernel->settings.fogSwitch = savedFog;
  }
  void Relight() const {
    FieldScene* field = SceneField(scene);
    if (field && field->context) SceneLightToDraw(field);
  }
};

// Every font's spacing as a percent of its glyph size (0 proportional again).
void MapFontSpacing(int32_t percent) {
  const TextRenderer* t = GetCanvas2D().textRenderer;
  FontRenderer* font = t ? t->font : nullptr;
  for (int32_t i = 0; font && i < font->fontCount; ++i) SetFontSpacing(font, i, percent);
}

// Page 0's hovered sub-area: an index in the sub-area table, -1 none.
const SubAreaRecord* DrawHoveredSubArea(const MapMenuState* state) {
  const SubAreaTable& table = GetSubAreaTable();
  const int32_t i = state->hoveredSubArea;
  return table.records && i >= 0 && i < table.count ? &table.records[i] : nullptr;
}

const SubAreaRecord* DrawSubAreaOf(int32_t mapId, int32_t subAreaId) {
  const SubAreaTable& table = GetSubAreaTable();
  for (int32_t i = 0; table.records && i < table.count; ++i)
    if (table.records[i].mapId == mapId && table.records[i].subAreaId == subAreaId) return &table.records[i];
  return nullptr;
}

// A sub-area list's flag; a number past the flag table logs and counts as unset.
int32_t SubAreaFlag(int32_t n) {
  if (n >= kGameFlagCount) {
    ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  return MapFlag(n);
}

// The balloon's frame pieces on "system/if_win.itp": one-texel edges so they stretch cleanly.
constexpr TexelRect kBalloonSlices[9] = {
    {0, 512, 56, 568},   {56, 512, 56, 568}, {56, 512, 112, 568}, {0, 568, 56, 568},   {56, 568, 56, 568},
    {56, 568, 112, 568}, {0, 568, 56, 624},  {56, 568, 56, 624},  {56, 568, 112, 624},
};
constexpr TexelRect kBalloonTail = {234.5f, 522.5f, 325.5f, 613.5f};
constexpr TexelRect kBalloonTailB = {122.5f, 522.5f, 213.5f, 613.5f};

// The balloon window with its tail below, pointing at tailX; alpha 0..1 is its pop-in.
void DrawBalloonWindow(int32_t sheet, float left, float top, float width, float height, float tailX, float alpha) {
  TailWindow t{};
  for (int32_t i = 0; i < 9; ++i) t.slices[i] = kBalloonSlices[i];
  t.tails[0] = t.tails[2] = kBalloonTail;
  t.tails[1] = t.tails[3] = kBalloonTailB;
  // Past 0.5 the pop-in is whole: alpha 1 gives the full box.
  t.openTime = 0.5f * std::pow(std::clamp(alpha, 0.0f, 1.0f), 1.0f / 0.75f);
  t.sideWidth = t.topHeight = t.bottomHeight = 28.0f;
  t.tailWidth = t.tailHeight = 91.0f;
  t.tailOverlap = 18.0f;
  t.targetX = tailX;
  t.boxX = left;
  t.boxY = top;
  t.boxWidth = width;
  t.boxHeight = height;
  t.texture = sheet;
  DialogQuad quads[kTailWindowMaxQuads];
  int32_t texture = sheet;
  const int32_t n = BuildTailWindow(t, quads, &texture);
  if (texture < 0) texture = GetHudSheets().window;
  TexturedVertex2D v[2 * kTailWindowMaxQuads];
  for (int32_t i = 0; i < n; ++i) {
    const DialogQuad& q = quads[i];
    const uint8_t a = static_cast<uint8_t>(q.colour >> 24);
    SetTexturedVertex2D(&v[2 * i], q.x0, q.y0, 255, 255, 255, a, q.u0, q.v0);
    SetTexturedVertex2D(&v[2 * i + 1], q.x1, q.y1, 255, 255, 255, a, q.u1, q.v1);
  }
  if (auto draw = GetCanvas2D().colorPrims; draw && n > 0) draw(texture, v, n, kPrimSpriteQuads, 0xFFFFFFFFu);
}

}  // namespace

bool MapHudHidden(GameScene* scene) {
  if (!scene) return false;
  if (DrawUiHideWord(scene) & 0x200401u) return true;
  if (scene->context && scene->context->overlayWord != 0) return true;
  return (scene->byteFlags & 0x68u) != 0 || scene->eventLock[0] != 0 || scene->eventLock[1] != 0;
}

bool MapHudHideBits(GameScene* scene) { return (DrawUiHideWord(scene) & 0x401u) != 0; }

void FormatMapCompletion(int32_t value, char* out, int32_t size) {
  SafeFormat(out, static_cast<size_t>(size), "%3d.%03d%%", value / 1000, value % 1000);
}

void FormatMapRatio(float ratio, char* out, int32_t size) {
  const int32_t c = static_cast<int32_t>(std::lround(ratio * 10000.0f));
  SafeFormat(out, static_cast<size_t>(size), "%d.%d%%", c / 100, c % 100 / 10);
}

int32_t BuildCursorGuides(float ax, float ay, uint8_t alpha, float bx, float by, float e, TexturedVertex2D out[48]) {
  float cx = ax, cy = ay, gx = ax, gy = ay;
  if (e > 10.0f) {
    cx = bx;
    cy = by;
    gx = std::clamp(ax, bx - e + 3.0f, bx + e - 3.0f);
    gy = std::clamp(ay, by - e + 3.0f, by + e - 3.0f);
  } else {
    e = 10.0f;
  }
  int32_t n = 0;
  auto rect = [&](float x0, float y0, float x1, float y1, bool white) {
    const uint8_t c = white ? 255 : 0;
    SetTexturedVertex2D(&out[n++], x0, y0, c, c, c, alpha, 0.0f, 0.0f);
    SetTexturedVertex2D(&out[n++], x1, y1, c, c, c, alpha, 1.0f, 1.0f);
  };
  const float l = cx - e - 3.0f, t = cy - e - 3.0f, r = cx + e + 3.0f, b = cy + e + 3.0f;
  for (int32_t s = 0; s < 3; ++s) {
    const float o = 2.0f * s;
    const bool white = s != 1;
    rect(l, t + o, r, t + o + 2.0f, white);   // top, outermost first
    rect(l, b - o - 2.0f, r, b - o, white);   // bottom
    rect(l + o, t, l + o + 2.0f, b, white);   // left
    rect(r - o - 2.0f, t, r - o, b, white);   // right
  }
  for (int32_t s = 0; s < 3; ++s) {
    const float o = -3.0f + 2.0f * s;
    const bool white = s != 1;
    const float reach = white ? 0.0f : 2.0f;
    rect(0.0f, gy + o, l + reach, gy + o + 2.0f, white);
    rect(r - reach, gy + o, 1920.0f, gy + o + 2.0f, white);
    rect(gx + o, 0.0f, gx + o + 2.0f, t + reach, white);
    rect(gx + o, b - reach, gx + o + 2.0f, 1080.0f, white);
  }
  return n;
}

void DrawCursorGuides(float ax, float ay, uint8_t alpha, float bx, float by, float e) {
  TexturedVertex2D v[48];
  const int32_t n = BuildCursorGuides(ax, ay, alpha, bx, by, e, v);
  // Corner pairs: the count is of rectangles.
  if (auto draw = GetCanvas2D().colorPrims) draw(-1, v, n / 2, kPrimSpriteQuads, 0xFFFFFFFFu);
}

int32_t BuildPlayerTrail(const MapMenuState* state, const float* xy, const int32_t* floors, int32_t next,
                         int32_t length, float spacing, MapFogVertex* out, int32_t capacity) {
  const MapPage& page = state->page[0];
  capacity = std::min({capacity, 6 * std::max(length, 0), kTrailMaxVertices});
  const bool six = IsSixFloorMap(state);
  const float half = 0.1f / (page.pageScale > 0 ? page.pageScale : 1.0f);
  int32_t made = 0, c = 0;
  bool havePrev = false;
  float prevX = 0, prevY = 0, prevRawX = 0, prevRawY = 0;
  int32_t index = ((next % kTrailRing) + kTrailRing) % kTrailRing;
  for (int32_t k = 0; k < length && k < kTrailRing; ++k) {
    index = (index + kTrailRing - 1) % kTrailRing;
    const float x = xy[2 * index], y = xy[2 * index + 1];
    float f = 1.0f - static_cast<float>(k) / length;
    if (!six) {
      if (floors[index] != page.floor)
        c = k == 0 ? 3 : std::min(c + 1, 3);
      else
        c = std::max(c - 1, 0);
      if (c >= 1) {
        f *= 1.0f - 0.335f * c;
        if (f < 0.0f) continue;
      }
    }
    if (x < -32767.0f || f <= 0.0f) break;
    const float dx = x - prevRawX, dy = y - prevRawY;
    const bool broken = havePrev && dx * dx + dy * dy > 4.0f * spacing * spacing;
    float px, py;
    MapWorldToPage(page, x, y, &px, &py);
    if (havePrev && !broken && made + 6 <= capacity) {
      float nx = -(py - prevY), ny = px - prevX;
      const float len = std::sqrt(nx * nx + ny * ny);
      if (len > 0) {
        nx = nx / len * half;
        ny = ny / len * half;
      }
      const uint8_t a = static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f);
      // Field by field: whole vertices built on the stack and copied stall on the colour bytes.
      const auto put = [&](float u, float v, float vx, float vy) {
        MapFogVertex& o = out[made++];
        o.u = u;
        o.v = v;
        o.rgba[0] = o.rgba[1] = o.rgba[2] = 255;
        o.rgba[3] = a;
        o.x = vx;
        o.y = vy;
        o.z = 0;
      };
      put(0, 0, prevX + nx, prevY + ny);
      put(0, 1, prevX - nx, prevY - ny);
      put(1, 0, px + nx, py + ny);
      put(1, 0, px + nx, py + ny);
      put(0, 1, prevX - nx, prevY - ny);
      put(1, 1, px - nx, py - ny);
    }
    havePrev = true;
    prevX = px;
    prevY = py;
    prevRawX = x;
    prevRawY = y;
  }
  return made;
}

void DrawPlayerTrail(GameScene* scene, MapMenuState* state, float alpha) {
  const float* xy = nullptr;
  const int32_t* floors = nullptr;
  int32_t next = 0;
  if (!GetMapMenuHooks().trail || !GetMapMenuHooks().trail(scene, &xy, &floors, &next) || !xy || !floors) return;
  const BalanceRow lengthRow = GetBalanceRow(120), spacingRow = GetBalanceRow(119);
  const float lengthValue = lengthRow.count > 0 && lengthRow.values ? lengthRow.values[0] : 0.0f;
  const float spacing = spacingRow.count > 0 && spacingRow.values ? spacingRow.values[0] : 0.0f;
  const int32_t length = 2 * static_cast<int32_t>(std::lround(lengthValue));
  MapFogVertex v[kTrailMaxVertices];
  const int32_t n = BuildPlayerTrail(state, xy, floors, next, length, spacing, v, kTrailMaxVertices);
  if (n <= 0) return;
  const float colour[4] = {1.0f, 0.9215f, 0.003f, alpha};
  DrawState(kStateFog, 1);
  DrawMesh(state->iconSheet, &state->areaModel, &state->areaView, &state->areaProjection, v, n, kPrimTriangleList,
       colour);
  DrawState(kStateFog, 0);
}

void DrawAreaMapView(GameScene* scene, MapMenuState* state) {
  MapPage& page = state->page[0];
  if (state->worldTimer > 0.0f || page.zoom <= 0.0f) return;
  const MapMenuRecord* record = DrawMenuRecord(page.record);
  const float ou = record ? record->uv[0] : 0.0f, ov = record ? record->uv[1] : 0.0f;
  const float su = record ? record->uv[2] : 1.0f, sv = record ? record->uv[3] : 1.0f;
  const float R = std::clamp(page.fadeTimer / 6.0f, 0.0f, 1.0f);
  const uint8_t A = static_cast<uint8_t>(R * 255.0f);
  const float tx = page.scrollX, ty = page.scrollY;
  DrawCamera(tx, ty, 300.0f / page.zoom, state->pitch, &state->areaView, &state->areaProjection);

  // The plane shrinks about the camera target while the page fades in.
  const float k = page.switching ? 1.0f : 0.35f + 0.65f * R;
  Matrix44 plane = IdentityMatrix;
  plane.m[0] = plane.m[5] = k;
  plane.m[12] = tx - k * tx;
  plane.m[13] = ty - k * ty;
  state->areaModel = plane;
  state->areaIconWorld = plane;
  const Matrix44* world = &state->areaModel;
  const Matrix44* view = &state->areaView;
  const Matrix44* proj = &state->areaProjection;
  const float W = static_cast<float>(page.widthPx), H = static_cast<float>(page.heightPx);
  const MapViewLightScope light(scene);

  DrawQuad(state->setPictureA, world, view, proj, -1000.0f, -1000.0f, W + 1000.0f, H + 1000.0f, -62.5f, -62.5f,
       (W + 1000.0f) / 16.0f, (H + 1000.0f) / 16.0f, 255);

  if (page.inUse && page.fogReady && page.picture >= 0) {
    float spanU = su < 0.001f ? 1.0f : 1.0f / su, spanV = su < 0.001f ? 1.0f : 0.0f;
    bool drawn = true;
    if (su >= 0.001f) {
      if (sv == 0.0f) {
        // A v scale of 0 would stretch the picture without end: the plane is left out.
        if (!state->loggedVScale) ErrorLog("map page %d: picture v scale 0\n", page.mapId);
        state->loggedVScale = 1;
        drawn = false;
      } else {
        spanV = 1.0f / sv;
      }
    }
    if (drawn) {
      DrawState(kStateSampler, 2, 2);
      DrawQuad(page.picture, world, view, proj, 0.0f, 0.0f, W, H, ou, ov, ou + spanU, ov + spanV, A);
      DrawState(kStateSampler, 1, 1);
    }
  }
  if ((!record || record->masking != 0) && state->setPictureA >= 0 && page.fogMesh) {
    DrawState(kStateFog, 1);
    DrawMesh(state->setPictureA, world, view, proj, page.fogMesh, page.fogCount, kPrimTriangleStrip);
    DrawState(kStateFog, 0);
  }
  if (state->setPictureB >= 0)
    DrawQuad(state->setPictureB, world, view, proj, -1000.0f, -1000.0f, W + 1000.0f, H + 1000.0f, -62.5f, -62.5f,
         (W + 1000.0f) / 16.0f, (H + 1000.0f) / 16.0f, static_cast<uint8_t>(A / 4 + A / 2));

  if (!(state->openFlags & kMapOpenNoIcons)) {
    const float s = 1.0f / (page.pageScale > 0 ? page.pageScale : 1.0f);
    const int32_t partyMap = GetMapMenuHooks().currentMap ? GetMapMenuHooks().currentMap(scene) : -1;
    const bool trail = partyMap == page.mapId && DrawPageShowsFloor(state, MapFlag(535));
    if (trail) DrawPlayerTrail(scene, state, R);
    DrawState(kStateIconB, 1);
    DrawState(kStateIconC, 1);
    DrawState(kStateIconA, 1);
    IconBatch icons(state, R);
    // Inlined into the pass's loop: as a call, its floats would go through the stack for every icon.
    const auto add = [&](int32_t type, float x, float y, uint32_t colour) __attribute__((always_inline)) {
      icons.Add(type, x - 2 * s, y - 2 * s + 1.5f * s, x + 2 * s, y + 2 * s + 1.5f * s, 0.0f, colour);
    };
    DrawForEachIcon(scene, state, false, add);
    icons.Draw(&state->areaIconWorld, view, proj);
    DrawState(kStateIconC, 0);
    const MapNavPin& pin = DrawCurrentPin();
    if (pin.id != -2 && pin.mapId == page.mapId && (pin.floor < 0 || pin.floor == page.floor))
      DrawIcon(state, &state->areaIconWorld, view, proj, 54, pin.pageX - 4 * s, pin.pageY - 4 * s + 1.3f * s,
           pin.pageX + 4 * s, pin.pageY + 4 * s + 1.3f * s, 1.6f, R, 0xFFFFFFFFu);
    float mx = 0, my = 0;
    bool marker = false;
    if (page.linkMarker) {
      MapWorldToPage(page, page.linkMarker->areaX, page.linkMarker->areaY, &mx, &my);
      marker = true;
    } else if (trail && GetMapMenuHooks().playerPosition && GetMapMenuHooks().playerPosition(scene, &mx, &my)) {
      MapWorldToPage(page, mx, my, &mx, &my);
      marker = true;
    }
    if (marker)
      DrawIcon(state, &state->areaIconWorld, view, proj, MapFlag(763) != 0 ? 2 : 1, mx - 1.75f * s,
           my - 1.75f * s + 1.05f * s, mx + 1.75f * s, my + 1.75f * s + 1.05f * s, 0.0f, R, 0xFFFFFFFFu);
  }

  if (MapHudHideBits(scene)) return;
  float cx, cy, bx = 0, by = 0;
  DrawProject(page.cursorX, page.cursorY, view, proj, &cx, &cy);
  if (state->hoverId >= 0) DrawProject(state->snapX, state->snapY, view, proj, &bx, &by);
  const float s = 1.0f / (page.pageScale > 0 ? page.pageScale : 1.0f);
  DrawCursorGuides(cx, cy, A, bx, by, state->hoverId >= 0 ? state->snapRing * s : 0.0f);
}

void DrawWorldMapView(GameScene* scene, MapMenuState* state) {
  if (state->worldTimer <= 0.0f) return;
  const float a = std::clamp(state->worldTimer / 6.0f, 0.0f, 1.0f);
  const uint8_t A = static_cast<uint8_t>(a * 255.0f);
  const MapViewLightScope light(scene);
  DrawCamera(state->worldScroll[0], state->worldScroll[1], 600.0f / std::max(state->worldZoom, 0.01f), state->pitch,
         &state->worldView, &state->worldProjection);
  const Matrix44* view = &state->worldView;
  const Matrix44* proj = &state->worldProjection;
  const Matrix44* world = &IdentityMatrix;

  DrawQuad(state->setPictureA, world, view, proj, -1000.0f, -1000.0f, 1400.0f, 1400.0f, -12.499999f, -12.499999f,
       17.499998f, 17.499998f, 255);
  if (state->worldReady) {
    if (state->worldPicture >= 0)
      DrawQuad(state->worldPicture, world, view, proj, 0.0f, 0.0f, 400.0f, 400.0f, 0.0f, 0.0f, 1.0f, 1.0f, A);
    DrawWorldAreaModel(state);
    if (state->setPictureA >= 0 && state->worldFog) {
      DrawState(kStateFog, 1);
      DrawMesh(state->setPictureA, world, view, proj, state->worldFog, state->worldFogCount, kPrimTriangleStrip);
      DrawState(kStateFog, 0);
    }
  }
  if (state->setPictureB >= 0) {
    DrawState(kMapStateBlend, 2);
    DrawQuad(state->setPictureB, world, view, proj, -1000.0f, -1000.0f, 1400.0f, 1400.0f, -12.499999f, -12.499999f,
         17.499998f, 17.499998f, static_cast<uint8_t>(A / 4 + A / 2));
    DrawState(kMapStateBlend, 0);
  }
  if (!(state->openFlags & kMapOpenNoIcons)) {
    DrawState(kStateIconA, 1);
    DrawState(kStateIconB, 1);
    DrawState(kStateIconC, 1);
    IconBatch icons(state, a);
    DrawForEachIcon(scene, state, true, [&](int32_t type, float x, float y, uint32_t colour) {
      icons.Add(type, x - 3.3f, y - 0.65f, x + 3.3f, y + 5.95f, 0.0f, colour);
    });
    icons.Draw(world, view, proj);
    DrawState(kStateIconA, 0);
    DrawState(kStateIconB, 0);
    DrawState(kStateIconC, 0);
    const MapNavPin& pin = DrawCurrentPin();
    if (pin.id != -2)
      DrawIcon(state, world, view, proj, 54, pin.worldX - 6.0f, pin.worldY - 3.6f, pin.worldX + 6.0f, pin.worldY + 8.4f,
           2.4f, 1.0f, 0xFFFFFFFFu);
    const float x = state->worldStart[0], y = state->worldStart[1];
    DrawIcon(state, world, view, proj, MapFlag(763) != 0 ? 2 : 1, x - 3.3f, y - 0.65f, x + 3.3f, y + 5.95f, 0.0f, 1.0f,
         0xFFFFFFFFu);
  }
  if (MapHudHideBits(scene)) return;
  float cx, cy, bx = 0, by = 0;
  DrawProject(state->worldCursor[0], state->worldCursor[1], view, proj, &cx, &cy);
  if (state->hoverId >= 0) DrawProject(state->snapX, state->snapY, view, proj, &bx, &by);
  if (state->hoverId >= 0)
    DrawCursorGuides(cx, cy, A, bx, by, state->snapRing);
  else
    DrawCursorGuides(cx, cy, A, cx, cy, 10.0f);
}

void DrawAreaInfoBoxes(GameScene* scene, MapMenuState* state, float step) {
  const int32_t a = state->shownTitle;
  const float f1 = std::clamp(state->titleFade, 0.0f, 8.0f);
  const MapMenuRecord* area = a >= 1 ? DrawAreaRecord(a) : nullptr;
  const char* title = area ? DrawMapName(DrawAreaNameId(*area), 1) : nullptr;
  const int32_t c = a >= 1 ? static_cast<int32_t>(std::lround(GetSealRegionRatio(a) * 10000.0f)) : 0;

  // The second box's object: the world view's selected second-list area, else page 0's hovered
  // sub-area (the world view only while it is still opening).
  int32_t o = -1, m = -1;
  const SubAreaRecord* sub = nullptr;
  const SubAreaRecord* hovered = DrawHoveredSubArea(state);
  bool rising = false;
  if (state->mode == 1) {
    const MapMenuRecord* second =
        state->secondSelection >= 0 && state->secondSelection < state->secondCount
            ? DrawMenuRecord(state->secondRecords[state->secondSelection])
            : nullptr;
    if (second) {
      o = second->mapId;
      m = DrawAreaNameId(*second);
      sub = DrawSubAreaOf(second->mapId, second->floor);
      rising = true;
    } else if (state->worldTimer < 1.0f && hovered) {
      o = hovered->mapId;
      m = hovered->subAreaId;
      sub = hovered;
    }
  } else if (hovered) {
    o = hovered->mapId;
    m = hovered->subAreaId;
    sub = hovered;
    rising = true;
  }
  const bool hasObject = o >= 0 && m >= 0;
  rising = rising && hasObject;
  state->subAreaFade =
      rising ? std::min(8.0f, state->subAreaFade + step) : std::max(0.0f, state->subAreaFade - step);
  const float f2 = state->subAreaFade;
  const float v = 1.0f - 1.2f * (1.0f - f1 / 8.0f) * (1.0f - f1 / 8.0f);
  const float w = v * f2 / 8.0f;
  char buffer[64];
  if (title && *title) {
    DrawFrameBox(scene, 194.0f, 210.0f, 353.0f, 174.0f + 186.0f * f2 / 8.0f, v);
    CanvasSheetSprite(state->menuSheet, 220, 238, 542, 270, 63, 114, 385, 146, v);
    const float tw = CanvasTextWidth(title, 28.0f);
    MapText(title, 382.5f, 240.0f, 28.0f, v, tw > 203.0f ? 203.0f / tw : 1.0f, 0xFFDAD0A0u, 1);
    MapText(DrawLiteral(kMapTextBoxRatio), 274.0f, 288.0f, 28.0f, v, 1.0f, 0xFFFFFFFFu);
    SafeFormat(buffer, sizeof buffer, "%d.%d%%", c / 100, c % 100 / 10);
    MapText(buffer, 416.0f, 290.0f, 28.0f, v, 1.0f, 0xFF000000u);
    MapText(buffer, 414.0f, 288.0f, 28.0f, v, 1.0f, 0xFFFFFFFFu);
    int32_t marks = 0, total = 0;
    if (MapIconEntry* list = GetMapMenuHooks().iconList ? GetMapMenuHooks().iconList(scene) : nullptr) {
      if (scene) CRWLock::ReadLock(&scene->markerLock);
      for (int32_t i = 0; i < kMapIconListSize; ++i)
        if (list[i].mapId == a && list[i].type == 27) ++marks;
      if (scene) CRWLock::ReadUnlock(&scene->markerLock);
    }
    int32_t infoCount = 0;
    const AreaInfoRecord* infos = AreaInfoRecords(&infoCount);
    bool known = false;
    for (int32_t i = 0; infos && i < infoCount; ++i)
      if (infos[i].mapId == a) {
        total = infos[i].firstTotal;
        known = true;
        break;
      }
    if (!known) marks = 0;
    MapText(DrawLiteral(kMapTextBoxMarks), 274.0f, 336.0f, 28.0f, v, 1.0f, 0xFFFFFFFFu);
    SafeFormat(buffer, sizeof buffer, "%d/%d", marks, total);
    MapText(buffer, 416.0f, 338.0f, 28.0f, v, 1.0f, 0xFF000000u);
    MapText(buffer, 414.0f, 336.0f, 28.0f, v, 1.0f, 0xFFFFFFFFu);
  }
  if (hasObject) {
    CanvasSheetSprite(state->menuSheet, 220, 382, 542, 414, 63, 114, 385, 146, w);
    MapText(DrawMapName(m, 0), 382.5f, 384.0f, 28.0f, w, 1.0f, 0xFFDAD0A0u, 1);
    // The graffiti count script writes flags 19 and 20, which a queued warp-disable script
    // still reads: both are put back after the counts are taken.
    int32_t* flags = GetMapServices().flags;
    int32_t found = 0, total = 0;
    if (flags) {
      const int32_t saved19 = flags[19], saved20 = flags[20];
      flags[19] = flags[20] = 0;
      if (GetMapMenuHooks().callScript && GetMapMenuHooks().callScript(scene, "system:GetGraffitiRate", m)) {
        total = flags[19];
        found = flags[20];
      }
      flags[19] = saved19;
      flags[20] = saved20;
    }
    int32_t first = 0, secondDone = 0;
    const int32_t firstCount = sub && sub->listA ? std::max(sub->countA, 0) : 0;
    const int32_t secondCount = sub && sub->listB ? std::max(sub->countB, 0) : 0;
    for (int32_t i = 0; i < firstCount; ++i) first += (static_cast<uint32_t>(SubAreaFlag(sub->listA[i])) & 0x300000u) != 0;
    for (int32_t i = 0; i < secondCount; ++i) secondDone += SubAreaFlag(sub->listB[i]) != 0;
    const int32_t lines[3][2] = {{first, firstCount}, {secondDone, secondCount}, {found, total}};
    const int32_t labels[3] = {kMapTextSubFirst, kMapTextSubSecond, kMapTextSubGraffiti};
    for (int32_t i = 0; i < 3; ++i) {
      const float y = 432.0f + 48.0f * i;
      MapText(DrawLiteral(labels[i]), 274.0f, y, 28.0f, w, 1.0f, 0xFFFFFFFFu);
      SafeFormat(buffer, sizeof buffer, "%d/%d", lines[i][0], lines[i][1]);
      MapText(buffer, 416.0f, y + 2.0f, 28.0f, w, 1.0f, 0xFF000000u);
      MapText(buffer, 414.0f, y, 28.0f, w, 1.0f, 0xFFFFFFFFu);
    }
  }
  if (area && state->page[0].fadeTimer > 0.0f) {
    const float alpha = state->page[0].fadeTimer / 6.0f;
    const FloorFlagScope floor(scene, state->page[0].floor);
    if (IsSixFloorMap(state)) {
      char name[128];
      DrawNamePlate(scene, DrawSixFloorName(scene, a, name, sizeof name), 70.0f, 375.0f, alpha,
                    LiteralText(kLiteralFloorLabel));
    } else if (scene && scene->context) {
      MapListRow row{};
      const int32_t index = FindMapListRow(scene->context, a, &row);
      if (index >= 0) DrawFloorNamePlate(scene, DrawAreaNameId(*area), index, 70.0f, 375.0f, alpha);
    }
  }
}

void DrawEventMarkerBalloon(GameScene* scene, MapMenuState* state) {
  const MapInfoPanel& panel = state->panel;
  const MapIconEntry* icon = panel.icon;
  if (!icon || !panel.name || !*panel.name) return;
  float x = 0, y = 0, sx = 0, sy = 0;
  if (state->mode == 1) {
    if (!MapIconWorldPos(scene, icon, &x, &y)) return;
    DrawProject(x, y, &state->worldView, &state->worldProjection, &sx, &sy);
  } else {
    MapWorldToPage(state->page[0], icon->areaX, icon->areaY, &x, &y);
    DrawProject(x, y, &state->areaView, &state->areaProjection, &sx, &sy);
  }
  const float h = panel.slide * (state->mode == 1 ? state->worldTimer : state->page[0].fadeTimer) / 36.0f;
  int32_t label = -1;
  if (icon->type == 4 || icon->type == 9 || icon->type == 28) label = kMapTextMarkerFirst;
  if (icon->type == 10 || icon->type == 11) label = kMapTextMarkerSecond;
  if (icon->type == 32) label = kMapTextMarkerThird;
  const float m = CanvasTextWidth(panel.name, 32.0f);
  const float o = std::max(192.0f, std::min(m, 768.0f) + 102.0f);
  const float left = sx - o / 2.0f, top = sy - 160.0f;
  DrawBalloonWindow(state->windowSheet, left, top, o, 78.0f, sx, h);
  if (label >= 0) MapText(DrawLiteral(label), left + 40.0f, top + 40.0f, 32.0f, h, 1.0f, 0xFFDAD0A0u);
  MapText(panel.name, left + 51.0f, top + 32.0f, 32.0f, h, m > 768.0f ? 768.0f / m : 1.0f, 0xFFFFFFFFu);
}

namespace {

// The mission line, the prompts and the two hints at the lower left.
void DrawMapMenuLowerLeft(GameScene* scene, MapMenuState* state) {
  int32_t missionCount = 0;
  const MissionTextRecord* missions = MissionTextRecords(&missionCount);
  for (int32_t i = 0; missions && i < missionCount; ++i) {
    if (missions[i].missionId != MapFlag(644)) continue;
    const char* text = MapTableText(GetMapTable(MapTableKind::kMission), missions[i].text);
    if (!text || !*text) break;
    if (auto soft = GetCanvas2D().softRect) {
      const float rect[4] = {1385.0f, 988.0f, 1920.0f, 1028.0f};
      soft(2, rect, 348.0f, 0.0f, 0xFFFFFFu, 0.8f);
    }
    float sw = 0, sh = 0, uL, vT, uR, vB;
    CanvasTextureSize(state->iconSheet, &sw, &sh);
    MapIconCellUV(missions[i].iconKind != 0 ? missions[i].iconKind : 4, sw, sh, &uL, &vT, &uR, &vB);
    CanvasSprite(state->iconSheet, 1265.0f, 989.0f, 1305.0f, 1029.0f, uL, vT, uR, vB, 1.0f);
    const float width = CanvasTextWidth(text, 35.0f);
    MapText(text, 1305.0f, 991.0f, 35.0f, 1.0f, width > 1305.0f ? 1305.0f / width : 1.0f, 0xFFCA560Bu);
    break;
  }

  const MapNavPin& pin = DrawCurrentPin();
  const bool onPin = state->hoverId >= 0 && pin.id == state->hoverId && pin.kind == state->hoverKind;
  const char* code = state->hoverId < 0 || state->floorListOpen ? "#444c" : "#0C";
  char prompt[512];
  char filled[256];
  SafeFormat(filled, sizeof filled, DrawLiteral(onPin ? kMapTextPinRelease : kMapTextPromptFormat), code);
  SafeFormat(prompt, sizeof prompt, "%s%s", DrawLiteral(kMapTextPromptPrefix), filled);
  MapText(prompt, 96.0f, 994.0f, 32.0f, 1.0f, 1.0f, state->floorListOpen ? 0xFF7F7F7Fu : 0xFFFFFFFFu);

  // The home-warp hint while a kind-18 marker is active.
  int32_t markerCount = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  bool warpMarker = false;
  for (int32_t i = 0; markers && i < markerCount && !warpMarker; ++i)
    warpMarker = markers[i].type == 18 && CheckFlagCondition(&markers[i]);
  if (warpMarker) {
    const uint32_t rgb = IsWarpBlocked(scene, 1) || state->floorListOpen ? 0x7F7F7Fu : 0xFFFFFFu;
    CanvasSheetSprite(state->menuSheet, 110, 693, 238, 821, 800, 1600, 928, 1728, 1.0f, 0.0f, rgb);
    DrawActionGlyph(122, 190.0f, 713.0f, 1.0f, 2.25f, 0xFF000000u | rgb);
  }
  const uint32_t second =
      (state->mode == 1 ? state->worldSelection < 0 : state->floorListOpen != 0) ? 0x7F7F7Fu : 0xFFFFFFu;
  CanvasSheetSprite(state->menuSheet, 110, 830, 238, 958, state->mode == 1 ? 1056 : 928, 1600,
                    state->mode == 1 ? 1184 : 1056, 1728, 1.0f, 0.0f, second);
  DrawActionGlyph(121, 190.0f, 850.0f, 1.0f, 2.25f, 0xFF000000u | second);
}

}  // namespace

int32_t DrawMapMenu(GameScene* scene, MapMenuState* state) {
  DrawAreaMapView(scene, state);
  DrawWorldMapView(scene, state);
  const bool letterbox = UiLayoutBandDiffers(GetUiLayout());
  if (letterbox) CanvasRegion(1);

  // The menu's effect layers with the shown view's camera.
  if (auto layer = GetMapMenuHooks().drawEffectLayer) {
    const Matrix44* view = &IdentityMatrix;
    const Matrix44* projection = &IdentityMatrix;
    if (state->mode == 0) {
      view = &state->areaView;
      projection = &state->areaProjection;
    } else if (state->mode == 1) {
      view = &state->worldView;
      projection = &state->worldProjection;
    }
    for (int32_t i = 0; i <= 6; ++i) layer(i, view, projection);
  }

  // Bands top and bottom.
  DrawState(kStateBands, 1);
  if (auto soft = GetCanvas2D().softRect) {
    const float bottom[4] = {0.0f, 1026.0f, 1920.0f, 1080.0f}, top[4] = {0.0f, -4.0f, 1920.0f, 54.0f};
    soft(3, bottom, 128.0f, 128.0f, 0x000000u, 1.0f);
    soft(4, top, 120.0f, 120.0f, 0x000000u, 1.0f);
  }
  DrawState(kStateBands, 0);

  // Filter carousel: the categories round the wheel, the chosen one in front, between the
  // glyphs of the two filter actions.
  static constexpr int32_t kCategoryCell[7] = {56, 4, 11, 42, 32, 17, 1};
  const bool hudHidden = MapHudHidden(scene);
  const float q = std::floor(state->filterPosition) - state->filterPosition;
  if (!hudHidden) {
    float k = std::fmod(state->clock * kDrawPi / 20.0f, 2.0f * kDrawPi);
    if (k > kDrawPi) k -= 2.0f * kDrawPi;
    if (k <= -kDrawPi) k += 2.0f * kDrawPi;
    DrawActionGlyph(9, 1450.0f + 8.0f * std::sin(k), 98.0f, 1.0f, 4.0f, 0xFFFFFFFFu);
    DrawActionGlyph(8, 1750.0f - 8.0f * std::sin(k), 98.0f, 1.0f, 4.0f, 0xFFFFFFFFu);
  }
  for (int32_t i = 1; i <= 4 && !hudHidden; ++i) {
    const float z = std::sin((i + q) * kDrawPi / 4.0f);
    if (z < 0.001f) continue;
    const int32_t category = ((static_cast<int32_t>(std::floor(i + state->filterPosition - 1.999f)) % 7) + 7) % 7;
    const float spread = 120.0f * (1.0f - z * z * z);
    const float x = i + q > 2.0f ? 1632.0f + spread : 1632.0f - spread;
    const float y = 118.0f;
    const float front = std::fabs(i + q - 2.0f) < 0.5f ? 816.0f : 920.0f;
    const float half = 52.0f * z;
    CanvasSheetSprite(state->menuSheet, x - half, y - half, x + half, y + half, front, 712, front + 104, 816, 0.8f * z);
    float sw = 0, sh = 0, uL, vT, uR, vB;
    CanvasTextureSize(state->iconSheet, &sw, &sh);
    MapIconCellUV(kCategoryCell[category], sw, sh, &uL, &vT, &uR, &vB);
    CanvasSprite(state->iconSheet, x - 32.0f * z, y - 32.0f * z, x + 32.0f * z, y + 32.0f * z, uL, vT, uR, vB,
                 std::min(1.0f, 1.6f * z));
  }

  // Title plate and the world view's completion bars.
  CanvasSheetSprite(state->menuSheet, 67, 10, 867, 418, 0, 1224, 800, 1632, 1.0f);
  CanvasSheetSprite(state->menuSheet, 123, 71, 187, 135, 1920, 384, 1984, 448, 1.0f);
  if (state->page[0].fadeTimer > 0.0f)
    CanvasSheetSprite(state->menuSheet, 202, 70, 417, 127, 0, 1689, 215, 1746, state->page[0].fadeTimer / 6.0f);
  else if (state->mode == 1)
    CanvasSheetSprite(state->menuSheet, 202, 70, 417, 127, 0, 1632, 215, 1689, state->worldTimer / 6.0f);
  int32_t setCount = 0;
  const MapDataSetRecord* sets = MapDataSetRecords(&setCount);
  int32_t filterMode = 0;
  for (int32_t i = 0; sets && i < setCount; ++i)
    if (sets[i].setId == MapFlag(595)) filterMode = sets[i].filterMode;
  if (state->mode == 1 && filterMode != 2 && !(state->openFlags & kMapOpenNoBoxes)) {
    const float alpha = state->worldTimer / 6.0f;
    auto bar = [&](float x0, float x1, float y0) {
      CanvasSheetSprite(state->menuSheet, x0, y0, x0 + 40, y0 + 40, 0, 1746, 40, 1786, alpha);
      CanvasSheetSprite(state->menuSheet, x0 + 40, y0, x1 - 40, y0 + 40, 40, 1746, 160, 1786, alpha);
      CanvasSheetSprite(state->menuSheet, x1 - 40, y0, x1, y0 + 40, 160, 1746, 200, 1786, alpha);
    };
    bar(215, 543, 138);
    bar(279, 479, 170);
    char number[32];
    const int32_t completion = scene ? GetMapCompletionRate(scene) : 0;
    FormatMapCompletion(completion, number, sizeof number);
    const float ratio = state->totalA > 0 ? static_cast<float>(state->doneA) / state->totalA * 100.0f : 0.0f;
    char explored[32];
    SafeFormat(explored, sizeof explored, "%3d%%", static_cast<int32_t>(std::lround(ratio)));
    MapText(DrawLiteral(kMapTextCompletion), 248.0f, 144.0f, 28.0f, alpha, 1.0f, 0xFFFFFFFFu);
    MapText(DrawLiteral(kMapTextExplored), 306.0f, 176.0f, 28.0f, alpha, 1.0f, 0xFFFFFFFFu);
    // Fixed-pitch digits keep the two numbers' columns steady while they count.
    MapFontSpacing(93);
    MapText(number, 392.0f, 144.0f, 28.0f, alpha, 1.0f, 0xFFFFFFFFu);
    MapText(explored, 386.0f, 176.0f, 28.0f, alpha, 1.0f, 0xFFFFFFFFu);
    MapFontSpacing(0);
  }

  if (!(state->openFlags & kMapOpenNoBoxes)) DrawAreaInfoBoxes(scene, state, 1.0f);
  MapInfoPanelDraw(scene, &state->panel);
  if (state->panel.kind == 6) DrawEventMarkerBalloon(scene, state);

  if (!MapHudHideBits(scene)) DrawMapMenuLowerLeft(scene, state);

  // The floor list (the six maps of the six-floor maps as floors), then the view's compass and
  // window bands.
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  if (state->mode == 0 && state->floorListBlend > 0.0f && field) {
    float fx = 50.0f, fy = 465.0f;
    HudAnchor(50.0f, 465.0f, 4, 4, &fx, &fy);
    const int32_t partyMap = GetMapMenuHooks().currentMap ? GetMapMenuHooks().currentMap(scene) : -1;
    if (IsSixFloorMap(state)) {
      char names[6][128];
      const char* list[6];
      int32_t party = -1;
      for (int32_t i = 0; i < 6; ++i) {
        list[i] = DrawSixFloorName(scene, kSixFloorMaps[i], names[i], sizeof names[i]);
        if (kSixFloorMaps[i] == partyMap) party = i;
      }
      DrawFloorList(field, list, std::min(GetMapFloorCount(state), 6), fx, fy, state->floorListBlend, party,
                    state->page[0].floor, state->clock);
    } else {
      DrawMapIconsOfArea(field, fx, fy, state->floorListBlend, scene->mapIndex,
                         partyMap == state->page[0].mapId ? MapFlag(535) : -1, state->page[0].floor, state->clock);
    }
  }
  if (scene) {
    DrawMapCompass(scene, 0.0f);
    DrawMapViewBands(scene);
  }

  // Legend.
  if (state->legendFade > 0.0f)
    CanvasSprite(state->mode == 1 ? state->helpLarge : state->helpSmall, 448, 28, 1472, 1052, 0, 0, 1, 1,
                 state->legendFade / 8.0f);
  if (letterbox) CanvasRegion(-1);
  return 0;
}
