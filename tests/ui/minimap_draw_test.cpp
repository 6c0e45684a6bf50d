// The minimap overlay drawn from a hand-built scene onto a recording canvas: the projection and
// its turn, the goal inside and pinned to the border, the trail, the marker and object filters,
// the three views' frames and texts, the fade; and two whole frames against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "field/frame_draw2d.h"
#include "game/game_scene.h"
#include "game/map_tables.h"
#include "party/hud_sheets.h"
#include "render/draw2d/prim_batch.h"
#include "support/golden_file.h"
#include "support/recording_canvas2d.h"
#include "ui/hud/event_overlays.h"
#include "ui/hud/minimap_draw.h"

namespace minimap_draw_test {

using Op = RecordingCanvas2D::Op;

enum Sheet : int32_t { kBattle = 11, kWindow, kSystem, kPlates, kMapIcons, kCone, kWhite, kMapTarget };

constexpr float kX = 100.0f, kY = 200.0f;  // the radar's layout place (anchor mode 9 keeps it)
constexpr int32_t kRaw = 9;
// The radar picture's middle and its pixels per world unit (252 / 40 / 0.706 at zoom 1).
constexpr float kMidX = kX + 10.0f + 126.0f, kMidY = kY + 10.0f + 126.0f;
constexpr float kScale = 252.0f / 40.0f / 0.706f;
constexpr float kPi = 3.14159265f;

class MinimapDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetHudSheets();
    HudSheets& h = GetHudSheets();
    h.battle = kBattle, h.window = kWindow, h.system = kSystem, h.plates = kPlates, h.mapIcons = kMapIcons;
    h.cameraCone = kCone, h.white = kWhite;
    rec_.Size(kBattle, 1024, 1024);
    rec_.Size(kWindow, 512, 1024);
    rec_.Size(kSystem, 512, 1024);
    rec_.Size(kPlates, 1024, 256);
    rec_.Size(kMapIcons, 256, 256);
    rec_.Size(kCone, 128, 128);
    rec_.Size(kWhite, 32, 32);
    s_.fade = &fade_;
    s_.radius = 128.0f;
    s_.range[0] = 40.0f, s_.range[1] = 60.0f, s_.range[2] = 80.0f, s_.range[3] = 200.0f;
    s_.centre[0] = 10.0f, s_.centre[1] = 20.0f, s_.centre[2] = 0.0f;
    s_.mapTexture = kMapTarget;
    s_.mapTextureSize[0] = s_.mapTextureSize[1] = 512.0f;
    s_.mapName = "Harbour";
  }
  void TearDown() override { GetHudSheets() = saved_; }

  int32_t Draw() { return MinimapDrawScene(s_, kX, kY, kRaw, kRaw); }
  // The map icons of the last draw in order: turned ones are sprites, the others corner pairs of
  // one primitive list (texels, alpha as a byte), read back as sprites.
  std::vector<Op> Icons() const {
    std::vector<Op> out;
    for (const Op& op : rec_.ops) {
      if (op.texture != kMapIcons) continue;
      if (op.kind == 's' || op.kind == 'S') out.push_back(op);
      if (op.kind != 'p' || op.type != 2) continue;
      for (size_t i = 0; i + 1 < op.vertices.size(); i += 2) {
        const TexturedVertex2D& a = op.vertices[i];
        const TexturedVertex2D& b = op.vertices[i + 1];
        Op q;
        q.kind = 's';
        q.texture = kMapIcons;
        q.rect[0] = a.x, q.rect[1] = a.y, q.rect[2] = b.x, q.rect[3] = b.y;
        q.uv[0] = a.u / 256.0f, q.uv[1] = a.v / 256.0f, q.uv[2] = b.u / 256.0f, q.uv[3] = b.v / 256.0f;
        q.alpha = static_cast<float>(a.a) / 255.0f;
        out.push_back(q);
      }
    }
    return out;
  }
  static IconUV Cell(int32_t icon) { return IconCellUVFor(icon, 256.0f, 256.0f); }
  static bool IsIcon(const Op& op, int32_t icon) {
    const IconUV uv = Cell(icon);
    return std::fabs(op.uv[0] - uv.u0) < 1e-5f && std::fabs(op.uv[1] - uv.v0) < 1e-5f;
  }
  static float MidX(const Op& op) { return (op.rect[0] + op.rect[2]) * 0.5f; }
  static float MidY(const Op& op) { return (op.rect[1] + op.rect[3]) * 0.5f; }
  void Marker(int32_t i, int16_t kind, float x, float y, int16_t subKind = 0, int32_t id = 0) {
    markers_[i] = SceneMapMarker{};
    markers_[i].kind = kind;
    markers_[i].subKind = subKind;
    markers_[i].world[0] = x, markers_[i].world[1] = y;
    markers_[i].id = id;
    s_.markers = markers_;
    s_.markerCount = static_cast<int32_t>(std::size(markers_));
  }

  std::string BusyFrames();

  RecordingCanvas2D rec_;
  HudSheets saved_;
  float fade_ = 1.0f;
  MinimapScene s_;
  SceneMapMarker markers_[8] = {};
};

TEST_F(MinimapDrawTest, ProjectionTurnsWithTheCamera) {
  struct Case {
    float dx, dy, yaw;
    float sx, sy;  // expected screen offset from the picture's middle, in world units x scale
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 1.0f, 0.0f},        // east is right
      {0.0f, 1.0f, 0.0f, 0.0f, -1.0f},       // north is up
      {1.0f, 0.0f, kPi / 2.0f, 0.0f, 1.0f},  // a quarter turn counter-clockwise
      {2.0f, -3.0f, kPi, -2.0f, -3.0f},      // half a turn
  };
  for (const Case& c : cases) {
    rec_.ops.clear();
    s_.cameraYaw = c.yaw;
    Marker(0, 5, s_.centre[0] + c.dx, s_.centre[1] + c.dy);
    ASSERT_EQ(Draw(), 1);
    const std::vector<Op> icons = Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(IsIcon(icons[0], 5));
    EXPECT_NEAR(MidX(icons[0]), kMidX + c.sx * kScale, 1e-3f) << c.dx << " " << c.dy << " " << c.yaw;
    EXPECT_NEAR(MidY(icons[0]), kMidY + c.sy * kScale, 1e-3f) << c.dx << " " << c.dy << " " << c.yaw;
    EXPECT_FLOAT_EQ(icons[0].rect[2] - icons[0].rect[0], 36.0f);
  }
  // The fixed-north option turns by the map's north angle instead; the map-view scroll of
  // flags 642 and 643 moves the markers' centre.
  rec_.ops.clear();
  s_.orientation = 1, s_.northAngle = kPi / 2.0f, s_.cameraYaw = 1.0f;
  s_.flag642 = 1;
  Marker(0, 5, s_.centre[0] + 2.0f, s_.centre[1]);
  Draw();
  ASSERT_EQ(Icons().size(), 1u);
  EXPECT_NEAR(MidX(Icons()[0]), kMidX, 1e-3f);
  EXPECT_NEAR(MidY(Icons()[0]), kMidY + kScale, 1e-3f);
}

TEST_F(MinimapDrawTest, GoalInsideAndPinnedToTheRadarBorder) {
  s_.goal.present = true;
  // 0.85 R = 108.8 pixels from the middle.
  s_.goal.x = s_.centre[0] + 108.0f / kScale, s_.goal.y = s_.centre[1];
  Draw();
  std::vector<Op> icons = Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_TRUE(IsIcon(icons[0], 55));
  EXPECT_NEAR(MidX(icons[0]), kMidX + 108.0f, 1e-3f);
  EXPECT_FLOAT_EQ(icons[0].rect[2] - icons[0].rect[0], 54.0f);  // 3h

  struct Case {
    float dx, dy;
    float px, py, angle;
  };
  const Case beyond[] = {{110.0f, 0.0f, 94.0f, 0.0f, kPi / 2.0f},
                         {0.0f, 500.0f, 0.0f, -94.0f, 0.0f},
                         {-300.0f, -300.0f, -94.0f / std::sqrt(2.0f), 94.0f / std::sqrt(2.0f), -3.0f * kPi / 4.0f}};
  for (const Case& c : beyond) {
    rec_.ops.clear();
    s_.goal.x = s_.centre[0] + c.dx / kScale, s_.goal.y = s_.centre[1] + c.dy / kScale;
    Draw();
    icons = Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(IsIcon(icons[0], 54));
    EXPECT_NEAR(MidX(icons[0]), kMidX + c.px, 1e-3f) << c.dx << " " << c.dy;
    EXPECT_NEAR(MidY(icons[0]), kMidY + c.py, 1e-3f) << c.dx << " " << c.dy;
    EXPECT_NEAR(icons[0].angle, c.angle, 1e-4f) << c.dx << " " << c.dy;
  }
  // No goal with game flag 519, nor one parked out of play.
  rec_.ops.clear();
  s_.flag519 = 1;
  Draw();
  EXPECT_TRUE(Icons().empty());
  s_.flag519 = 0;
  s_.goal.x = -30000.0f;
  Draw();
  EXPECT_TRUE(Icons().empty());
}

// The trail's triangle list: its segment count and the alpha of each segment's far end.
struct Trail {
  int32_t segments = 0;
  std::vector<int32_t> alphas;
};
Trail TrailOf(const RecordingCanvas2D& rec) {
  Trail t;
  for (const Op& op : rec.ops) {
    if (op.kind != 'p' || op.texture != kWhite) continue;
    t.segments = static_cast<int32_t>(op.vertices.size()) / 6;
    for (size_t i = 0; i + 5 < op.vertices.size(); i += 6) t.alphas.push_back(op.vertices[i + 2].a);
    EXPECT_EQ(op.type, 0);
    EXPECT_EQ(op.colour, 0xFFFFEA01u);
  }
  return t;
}

TEST_F(MinimapDrawTest, TrailBreaksAtAWarpAndKeepsSixtyThreeSegments) {
  float crumbs[kMinimapCrumbs][2];
  int32_t floors[kMinimapCrumbs] = {};
  for (auto& c : crumbs) c[0] = -40000.0f, c[1] = 0.0f;
  // Ten points half a unit apart going west from the leader, the newest in slot 9.
  for (int32_t k = 0; k < 10; ++k) crumbs[9 - k][0] = s_.centre[0] - 0.5f * static_cast<float>(k), crumbs[9 - k][1] = s_.centre[1];
  s_.crumbs = crumbs, s_.crumbFloors = floors, s_.crumbIndex = 10;
  s_.crumbDistance = 1.0f, s_.crumbDrawNum = 10;
  s_.party.push_back(MinimapMember{s_.centre[0], s_.centre[1], 0.0f, 0.0f, 10.0f, -1, true, false, true});
  Draw();
  Trail t = TrailOf(rec_);
  EXPECT_EQ(t.segments, 10);  // the leader to the newest point, then nine joins
  ASSERT_EQ(t.alphas.size(), 10u);
  EXPECT_EQ(t.alphas[0], 255);
  EXPECT_EQ(t.alphas[5], 127);  // 1 - 5/10

  // A jump of three units (more than twice the crumb distance) starts a new line.
  for (int32_t k = 5; k < 10; ++k) crumbs[9 - k][0] -= 3.0f;
  rec_.ops.clear();
  Draw();
  EXPECT_EQ(TrailOf(rec_).segments, 9);

  // A full ring of points: at most 63 segments.
  for (int32_t k = 0; k < kMinimapCrumbs; ++k)
    crumbs[(kMinimapCrumbs + 9 - k) % kMinimapCrumbs][0] = s_.centre[0] - 0.1f * static_cast<float>(k),
    crumbs[(kMinimapCrumbs + 9 - k) % kMinimapCrumbs][1] = s_.centre[1];
  s_.crumbDrawNum = 64;
  rec_.ops.clear();
  Draw();
  EXPECT_EQ(TrailOf(rec_).segments, kMinimapMaxTrailSegments);

  // No trail while a wave-defence battle exists or with a draw count of 0.
  s_.waveBattle = true;
  rec_.ops.clear();
  Draw();
  EXPECT_EQ(TrailOf(rec_).segments, 0);
  s_.waveBattle = false;
  s_.crumbDrawNum = 0;
  rec_.ops.clear();
  Draw();
  EXPECT_EQ(TrailOf(rec_).segments, 0);
}

TEST(MinimapMarkerKinds, FiltersAndCustomKinds) {
  struct Case {
    int32_t kind, flag578, flag766, want;
  };
  auto content = [](int32_t kind) { return kind == 60 ? 12 : kind == 61 ? 57 : 0; };
  const Case cases[] = {
      {5, 0, 0, 5},    {0, 0, 0, 0},   {57, 0, 0, 0},  {56, 0, 0, 56}, {60, 0, 0, 12}, {61, 0, 0, 0},
      {62, 0, 0, 0},   {9, 1, 0, 9},   {5, 1, 0, 0},   {28, 1, 0, 28}, {18, 0, 1, 18}, {9, 0, 1, 0},
      {4, 1, 1, 4},    {36, 0, 1, 36}, {60, 1, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MinimapMarkerKind(c.kind, c.flag578, c.flag766, content), c.want)
        << c.kind << " " << c.flag578 << " " << c.flag766;
}

TEST_F(MinimapDrawTest, MarkersOfOtherMapsAndSubAreas) {
  s_.mapId = 7, s_.subArea = 2;
  s_.linkedType = [](int32_t id) { return id == 100 ? 2 : id == 101 ? 11 : -1; };
  Marker(0, 13, s_.centre[0] + 1.0f, s_.centre[1], 0, 100);
  Marker(1, 13, s_.centre[0] - 1.0f, s_.centre[1], 0, 101);
  Marker(2, 5, s_.centre[0], s_.centre[1] + 1.0f, 3);   // another sub-area: hidden
  Marker(3, 9, s_.centre[0], s_.centre[1] - 1.0f, 3);   // kind 9 shows on every sub-area
  Marker(4, 5, s_.centre[0] + 2.0f, s_.centre[1], 0);
  markers_[4].mapNumber = 8;                             // another map
  for (int32_t i = 0; i < 4; ++i) markers_[i].mapNumber = 7;
  Draw();
  std::vector<Op> icons = Icons();
  ASSERT_EQ(icons.size(), 3u);
  EXPECT_TRUE(IsIcon(icons[0], 17));
  EXPECT_TRUE(IsIcon(icons[1], 18));
  EXPECT_TRUE(IsIcon(icons[2], 9));
  // With flag 533 every sub-area shows, the others at 0.65 of the alpha.
  s_.flag533 = 1;
  rec_.ops.clear();
  Draw();
  icons = Icons();
  ASSERT_EQ(icons.size(), 4u);
  EXPECT_TRUE(IsIcon(icons[2], 5));
  EXPECT_NEAR(icons[2].alpha, 0.65f * icons[3].alpha, 1.0f / 255.0f);
}

TEST(MinimapObjectIcons, ChoiceByClassQuestAndFilter) {
  auto object = [](uint32_t bits) {
    MinimapObject o{};
    o.classBits = bits;
    o.life = 10.0f;
    o.named = true;
    return o;
  };
  int32_t known = 2, unknown = -1;
  uint8_t explored = 0;
  struct Case {
    const char* what;
    MinimapObject o;
    bool wave, hideEnemies, flag766;
    int32_t want;
  };
  MinimapObject quest = object(2);
  quest.questKind = 2;
  MinimapObject dash = object(2);
  dash.dashName = true;
  MinimapObject person = object(8);
  MinimapObject special = object(8);
  special.specialBits = 1;
  MinimapObject nameless = object(8);
  nameless.named = false;
  MinimapObject enemy = object(4);
  enemy.floorCache = &unknown;
  MinimapObject hiddenEnemy = object(4);
  hiddenEnemy.floorCache = &known, hiddenEnemy.exploredCache = &explored;
  MinimapObject downFighter = object(2);
  downFighter.fighter = true, downFighter.life = 0.0f;
  MinimapObject guard = object(2);
  guard.typeId = 280;
  MinimapObject plain = object(1);
  const Case cases[] = {
      {"other object", object(2), false, false, false, 30},
      {"quest kind 2", quest, false, false, false, 11},
      {"quest kind ignored in battle", quest, true, false, false, 30},
      {"dash name", dash, false, false, false, 0},
      {"person", person, false, false, false, 31},
      {"special person", special, false, false, false, 28},
      {"nameless person", nameless, false, false, false, 0},
      {"enemy on an unknown floor", enemy, false, false, false, 29},
      {"enemy in an unexplored spot", hiddenEnemy, false, false, false, 0},
      {"enemies hidden", enemy, false, true, false, 0},
      {"a down fighter", downFighter, false, false, false, 0},
      {"guarded object in battle", guard, true, false, false, -3},
      {"flag 766 keeps 31", person, false, false, true, 31},
      {"flag 766 drops 29", enemy, false, false, true, 0},
      {"no class bit", plain, false, false, false, 0},
  };
  for (const Case& c : cases) {
    float half = 0.0f;
    EXPECT_EQ(MinimapObjectIcon(c.o, c.wave, c.hideEnemies, c.flag766, false, 18.0f, &half), c.want) << c.what;
  }
  float half = 0.0f;
  MinimapObjectIcon(guard, true, false, false, false, 18.0f, &half);
  EXPECT_FLOAT_EQ(half, 15.0f);
  MinimapObjectIcon(guard, true, false, false, false, 24.0f, &half);
  EXPECT_FLOAT_EQ(half, 21.0f);
}

TEST_F(MinimapDrawTest, ObjectsTakeTheirFloorOnceAndDimOffTheShownFloor) {
  int32_t floor = -1;
  uint8_t explored = 0;
  MinimapObject o{};
  o.classBits = 2, o.life = 1.0f, o.named = true;
  o.x = s_.centre[0] + 1.0f, o.y = s_.centre[1];
  o.floorCache = &floor, o.exploredCache = &explored;
  o.questKind = 1;
  s_.objects.push_back(o);
  static int32_t calls = 0;
  calls = 0;
  s_.floorLayer = [](void*, float, float, float) { return ++calls, 1; };
  s_.explore = [](void*, float, float, float, int32_t) { return true; };
  s_.shownFloor = 0;
  s_.heightArrows = true;
  std::vector<MinimapQuestSpot> spots;
  MinimapDrawScene(s_, kX, kY, kRaw, kRaw, &spots);
  MinimapDrawScene(s_, kX, kY, kRaw, kRaw, &spots);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(floor, 1);
  EXPECT_EQ(explored, 1);
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].icon, 4);
  const std::vector<Op> icons = Icons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_NEAR(icons[0].alpha, 0.15f * fade_ * s_.floorFade * 0.2f, 1.0f / 255.0f);
  // One floor lower than shown: height (0 - 1) x 5 = -5, the downward arrow of the system sheet.
  bool arrow = false;
  for (const Op& op : rec_.ops)
    if (op.kind == 's' && op.texture == kBattle && std::fabs(op.rect[2] - op.rect[0] - 16.0f) < 1e-3f) arrow = std::fabs(op.uv[1] - 960.0f / 1024.0f) < 1e-6f;
  EXPECT_TRUE(arrow);
}

TEST_F(MinimapDrawTest, FadesOutWithoutMapDataAndHonoursTheRadarOffOption) {
  s_.hasMapData = false;
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(Draw(), 0);
  EXPECT_NEAR(fade_, 0.0f, 1e-6f);
  EXPECT_TRUE(rec_.Draws().empty());
  // Back with data the fade rises by 0.01 below 0.05, then by 0.1.
  s_.hasMapData = true;
  std::vector<float> seen;
  for (int32_t i = 0; i < 7; ++i) Draw(), seen.push_back(fade_);
  EXPECT_NEAR(seen[0], 0.01f, 1e-6f);
  EXPECT_NEAR(seen[1], 0.02f, 1e-6f);
  EXPECT_NEAR(seen[6] - seen[5], 0.1f, 1e-6f);
  // Radar off (orientation 2): nothing and no fade step; the side panel still draws.
  s_.orientation = 2;
  const float before = fade_;
  rec_.ops.clear();
  EXPECT_EQ(Draw(), 0);
  EXPECT_EQ(fade_, before);
  EXPECT_TRUE(rec_.ops.empty());
  s_.mode = 1;
  EXPECT_EQ(Draw(), 1);
  // A boss phase outside a wave fades it out too; state bit 0x10 keeps the map view off
  // without a fade step.
  s_.orientation = 0, s_.mode = 0, fade_ = 1.0f;
  s_.bossPhase = true;
  EXPECT_EQ(Draw(), 0);
  EXPECT_NEAR(fade_, 0.9f, 1e-6f);
  s_.bossPhase = false;
  s_.viewKind = 2, s_.stateBits = 0x10;
  EXPECT_EQ(Draw(), 0);
  EXPECT_NEAR(fade_, 0.9f, 1e-6f);
}

TEST_F(MinimapDrawTest, RadarFrameNamePlateAndCompass) {
  s_.northAngle = 0.5f, s_.cameraYaw = 0.25f;
  Draw();
  const std::vector<Op> shapes = rec_.Of('n');
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].texture, kBattle);
  EXPECT_FLOAT_EQ(shapes[0].alpha, 1.0f);
  const std::vector<Op> text = rec_.Of('t');
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].text, "Harbour");
  EXPECT_FLOAT_EQ(text[0].rect[0], kX + 124.0f);
  EXPECT_FLOAT_EQ(text[0].rect[1], kY + 264.0f);
  EXPECT_EQ(text[0].colour, 0xFFE4E1B8u);
  std::vector<Op> battle;
  for (const Op& op : rec_.Of('s'))
    if (op.texture == kBattle) battle.push_back(op);
  ASSERT_EQ(battle.size(), 2u);
  EXPECT_FLOAT_EQ(battle[0].rect[1], kY + 254.0f);
  EXPECT_FLOAT_EQ(battle[0].uv[0], 620.0f / 1024.0f);
  EXPECT_FLOAT_EQ(battle[1].rect[0], kX + 222.0f);
  EXPECT_FLOAT_EQ(battle[1].uv[1], 852.0f / 1024.0f);
  EXPECT_FLOAT_EQ(battle[1].angle, 0.25f - 0.5f);
  // The other plate with flag 510; a long name is squeezed to 224 pixels; no name, no plate.
  rec_.ops.clear();
  s_.flag510 = 1;
  s_.mapName = "A rather long harbour name";
  Draw();
  EXPECT_FLOAT_EQ(rec_.Of('s')[0].uv[1], 932.0f / 1024.0f);
  EXPECT_NEAR(rec_.Of('t')[0].xScale, 224.0f / (26.0f * 12.0f), 1e-5f);
  rec_.ops.clear();
  s_.mapName = "";
  Draw();
  EXPECT_TRUE(rec_.Of('t').empty());
}

// The 2D pass culls back faces unless a drawer turns culling off (the trail does), so a picture
// strip whose triangles wind the other way is not seen at all.
TEST_F(MinimapDrawTest, PictureStripsFaceTheScreen) {
  struct Case {
    const char* name;
    int32_t mode, flag534;
    float yaw;
  };
  const Case cases[] = {{"radar", 0, 0, 0.0f}, {"turned radar", 0, 0, 2.5f}, {"side panel", 1, 0, 0.7f},
                        {"dark side panel", 2, 1, 0.0f}};
  for (const Case& c : cases) {
    rec_.ops.clear();
    s_.mode = c.mode, s_.flag534 = c.flag534, s_.cameraYaw = c.yaw;
    Draw();
    int32_t faced = 0;
    for (const Op& op : rec_.Of('p')) {
      if (op.texture != kMapTarget) continue;
      ASSERT_EQ(op.type, kPrimTriangleStrip) << c.name;
      const std::vector<TexturedVertex2D>& v = op.vertices;
      for (size_t k = 0; k + 2 < v.size(); ++k) {
        // Every other triangle of a strip takes its first two corners swapped.
        const TexturedVertex2D& a = v[k % 2 ? k + 1 : k];
        const TexturedVertex2D& b = v[k % 2 ? k : k + 1];
        const TexturedVertex2D& d = v[k + 2];
        const float area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
        if (std::fabs(area) < 1e-3f) continue;  // the joins' repeated corners
        EXPECT_GT(area, 0.0f) << c.name << ", triangle " << k;
        ++faced;
      }
    }
    EXPECT_GT(faced, 0) << c.name;
  }
}

TEST_F(MinimapDrawTest, SidePanelAndFullMapViews) {
  // The side panel: the picture strip fading out over 100 pixels to the right, no frame.
  s_.mode = 1;
  Draw();
  std::vector<Op> strips;
  for (const Op& op : rec_.Of('p'))
    if (op.texture == kMapTarget) strips.push_back(op);
  ASSERT_EQ(strips.size(), 1u);
  ASSERT_EQ(strips[0].vertices.size(), 6u);
  EXPECT_FLOAT_EQ(strips[0].vertices[4].x, 96.0f + 660.0f);
  EXPECT_EQ(strips[0].vertices[4].a, 0);
  EXPECT_EQ(strips[0].vertices[0].a, 165);
  EXPECT_TRUE(rec_.Of('n').empty());

  // The full-map view: bands, the name, the compass, the legend and the window bands.
  rec_.ops.clear();
  s_.viewKind = 2;
  s_.flags13 = 900;  // 90 degrees more turn
  s_.northAngle = 0.0f;
  Draw();
  const std::vector<Op> soft = rec_.Of('f');
  ASSERT_EQ(soft.size(), 2u);
  EXPECT_EQ(soft[0].type, 4);
  EXPECT_FLOAT_EQ(soft[1].rect[1], 1026.0f);
  EXPECT_FLOAT_EQ(soft[0].alpha, 0.7f);
  const std::vector<Op> text = rec_.Of('t');
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].text, "Harbour");
  EXPECT_FLOAT_EQ(text[0].rect[0], 360.0f);
  EXPECT_EQ(text[0].colour, 0xFFF2E0B4u);
  EXPECT_FLOAT_EQ(text[1].rect[1], 990.0f);
  EXPECT_EQ(text[1].colour, 0xFFFFFFFFu);
  bool compass = false;
  for (const Op& op : rec_.Of('s'))
    if (op.texture == kBattle && op.rect[0] == 1621.0f) compass = std::fabs(op.angle - 900 * 0.00174533f) < 1e-5f;
  EXPECT_TRUE(compass);
  // While the floor list fades the legend greys toward 90.
  rec_.ops.clear();
  s_.floorListFade = 1.0f;
  Draw();
  EXPECT_EQ(rec_.Of('t')[1].colour, 0xFF5A5A5Au);
}

TEST_F(MinimapDrawTest, GoldenRadarAndFullMapFrames) {
  float crumbs[kMinimapCrumbs][2];
  int32_t floors[kMinimapCrumbs] = {};
  for (auto& c : crumbs) c[0] = -40000.0f, c[1] = 0.0f;
  for (int32_t k = 0; k < 4; ++k) crumbs[3 - k][0] = s_.centre[0] - static_cast<float>(k), crumbs[3 - k][1] = s_.centre[1];
  s_.crumbs = crumbs, s_.crumbFloors = floors, s_.crumbIndex = 4;
  s_.crumbDistance = 1.0f, s_.crumbDrawNum = 4;
  s_.cameraYaw = 0.3f;
  s_.party.push_back(MinimapMember{s_.centre[0] + 2.0f, s_.centre[1], 0.0f, 0.0f, 10.0f, -1, true, false, false});
  s_.party.push_back(MinimapMember{s_.centre[0], s_.centre[1], 0.0f, 1.0f, 10.0f, -1, true, false, true});
  Marker(0, 4, s_.centre[0] + 3.0f, s_.centre[1] + 3.0f);
  s_.goal.present = true, s_.goal.x = s_.centre[0] - 100.0f, s_.goal.y = s_.centre[1];
  Draw();
  EXPECT_TRUE(MatchesGolden(std::string(VELMARCH_MINIMAP_GOLDEN) + "/radar.txt", rec_.Text()));
  rec_.ops.clear();
  s_.viewKind = 2;
  Draw();
  EXPECT_TRUE(MatchesGolden(std::string(VELMARCH_MINIMAP_GOLDEN) + "/full_map.txt", rec_.Text()));
}

// A busy frame (the radar, then the full-map view): markers of every kind and placed objects of each class spread past the radar's
// edge (some clipped, some at the fade's border), more than one primitive batch of icons, custom
// and linked kinds, a sub-area, floors; in the radar and the full-map view. The frames were
// recorded before the icon passes were made fast and must stay the same.
std::string MinimapDrawTest::BusyFrames() {
  const MinimapScene before = s_;
  std::vector<SceneMapMarker> markers(300);
  for (size_t i = 0; i < markers.size(); ++i) {
    SceneMapMarker& m = markers[i];
    const float a = static_cast<float>(i) * 2.39996f, r = 17.0f * std::sqrt(static_cast<float>(i) / 300.0f);
    m.kind = static_cast<int16_t>(1 + i % 61);  // 58-61: custom kinds
    m.subKind = static_cast<int16_t>(i % 17 == 0 ? 3 : 0);
    m.id = static_cast<int32_t>(i % 4);
    m.world[0] = s_.centre[0] + r * std::cos(a), m.world[1] = s_.centre[1] + r * std::sin(a);
  }
  markers[7].world[0] = -30000.0f;  // parked
  markers[8].mapNumber = 5;         // another map's
  s_.markers = markers.data();
  s_.markerCount = static_cast<int32_t>(markers.size());
  s_.contentIcon = [](int32_t kind) { return kind == 61 ? 0 : kind - 40; };
  s_.linkedType = [](int32_t id) { return id == 1 ? 2 : id == 2 ? 11 : 5; };
  s_.flag533 = 1;
  std::vector<int32_t> floors(90, -1);
  std::vector<uint8_t> explored(90, 0);
  for (int32_t i = 0; i < 90; ++i) {
    MinimapObject o{};
    const float a = static_cast<float>(i) * 1.1f, r = 15.0f * std::sqrt(static_cast<float>(i) / 90.0f);
    o.x = s_.centre[0] + r * std::cos(a), o.y = s_.centre[1] + r * std::sin(a), o.z = static_cast<float>(i % 5);
    o.classBits = i % 3 == 0 ? 4u : i % 3 == 1 ? 8u : 2u;
    o.life = 10.0f;
    o.named = true;
    o.questKind = i % 4;
    o.floorCache = &floors[static_cast<size_t>(i)];
    o.exploredCache = &explored[static_cast<size_t>(i)];
    s_.objects.push_back(o);
  }
  s_.user = nullptr;
  s_.floorLayer = [](void*, float x, float, float) { return x > 12.0f ? 1 : 0; };
  s_.explore = [](void*, float, float y, float, int32_t) { return y > 18.0f; };
  s_.tint = 0xE0FFF0D0u;
  s_.cameraYaw = 0.7f;
  Draw();
  std::string text = rec_.Text();
  rec_.ops.clear();
  s_.viewKind = 2;
  Draw();
  text += rec_.Text();
  rec_.ops.clear();
  s_ = before;
  return text;
}


TEST_F(MinimapDrawTest, GoldenBusyRadarAndFullMapFrames) {
  EXPECT_TRUE(MatchesGolden(std::string(VELMARCH_MINIMAP_GOLDEN) + "/busy.txt", BusyFrames()));
}

// The busy passes run eight lanes wide where the processor allows; the four-lane build of the
// same passes must draw the same frames to the bit.
TEST_F(MinimapDrawTest, BusyFramesAreTheSameInEitherLaneWidth) {
  const std::string wide = BusyFrames();
  const bool before = MinimapAllowWidePasses(false);
  const std::string narrow = BusyFrames();
  MinimapAllowWidePasses(before);
  EXPECT_EQ(wide, narrow);
}

// Blocks of eight markers the wide passes take at once: usual ones beside parked ones, other
// maps' and empty records, a sub-area marker that needs the general way between them, icons
// past the clip and a primitive list that fills inside a block; objects with quest icons in an
// uneven count. Both lane widths must give the same calls, vertices to the bit and quest spots.
TEST_F(MinimapDrawTest, MarkerBlocksAndObjectsAreTheSameInEitherLaneWidth) {
  // The centre near the parked line, so that a parked marker would be in view.
  s_.centre[0] = -19990.0f;
  std::vector<SceneMapMarker> markers(613);
  for (size_t i = 0; i < markers.size(); ++i) {
    SceneMapMarker& m = markers[i];
    const float a = static_cast<float>(i) * 0.77f, r = 19.0f * std::sqrt(static_cast<float>(i) / 613.0f);
    m.kind = static_cast<int16_t>(1 + i % 56);
    m.world[0] = s_.centre[0] + r * std::cos(a), m.world[1] = s_.centre[1] + r * std::sin(a);
    if (i % 11 == 3) m.world[0] = -20000.5f;  // parked
    if (i % 13 == 5) m.mapNumber = 7;         // another map's
    if (i % 17 == 6) m.kind = 0;              // a free record
    if (i % 97 == 40) m.subKind = 2;          // a sub-area: the general way
    if (i == 300) m.kind = 13;                // linked: the general way
  }
  s_.markers = markers.data();
  s_.markerCount = static_cast<int32_t>(markers.size());
  s_.linkedType = [](int32_t) { return 2; };
  s_.flag533 = 1;
  std::vector<int32_t> floors(203, -1);
  std::vector<uint8_t> explored(203, 1);
  for (int32_t i = 0; i < 203; ++i) {
    MinimapObject o{};
    const float a = static_cast<float>(i) * 2.1f, r = 18.0f * std::sqrt(static_cast<float>(i) / 203.0f);
    o.x = s_.centre[0] + r * std::cos(a), o.y = s_.centre[1] + r * std::sin(a);
    o.classBits = i % 3 == 0 ? 4u : i % 3 == 1 ? 8u : 2u;
    o.life = 10.0f;
    o.named = true;
    o.questKind = i % 5;
    o.floorCache = &floors[static_cast<size_t>(i)];
    o.exploredCache = &explored[static_cast<size_t>(i)];
    s_.objects.push_back(o);
  }
  s_.floorLayer = [](void*, float x, float, float) { return x > -19986.0f ? 1 : 0; };
  s_.tint = 0xC0F0E0D0u;
  s_.cameraYaw = 1.1f;
  struct Frame {
    std::vector<RecordingCanvas2D::Op> ops;
    std::vector<MinimapQuestSpot> spots;
  };
  auto draw = [&](bool wide) {
    const bool before = MinimapAllowWidePasses(wide);
    std::fill(floors.begin(), floors.end(), -1);
    Frame f;
    rec_.ops.clear();
    EXPECT_EQ(MinimapDrawScene(s_, kX, kY, kRaw, kRaw, &f.spots), 1);
    f.ops = rec_.ops;
    MinimapAllowWidePasses(before);
    return f;
  };
  for (const int32_t view : {1, 2}) {
    s_.viewKind = view;
    const Frame wide = draw(true), narrow = draw(false);
    ASSERT_EQ(wide.ops.size(), narrow.ops.size());
    size_t iconVertices = 0;
    for (size_t i = 0; i < wide.ops.size(); ++i) {
      const RecordingCanvas2D::Op &a = wide.ops[i], &b = narrow.ops[i];
      EXPECT_EQ(RecordingCanvas2D::LineOf(a), RecordingCanvas2D::LineOf(b)) << "call " << i;
      ASSERT_EQ(a.vertices.size(), b.vertices.size()) << "call " << i;
      if (a.texture == kMapIcons) iconVertices += a.vertices.size();
      for (size_t k = 0; k < a.vertices.size(); ++k) {
        const TexturedVertex2D &p = a.vertices[k], &q = b.vertices[k];
        const bool same = std::memcmp(&p.u, &q.u, 8) == 0 && std::memcmp(&p.r, &q.r, 4) == 0 &&
                          std::memcmp(&p.x, &q.x, 8) == 0 && p.mark == q.mark;
        EXPECT_TRUE(same) << "call " << i << " vertex " << k;
      }
    }
    // More icons than one primitive list holds, so that a list filled inside a block.
    EXPECT_GT(iconVertices, 2u * 256u) << "view " << view;
    ASSERT_EQ(wide.spots.size(), narrow.spots.size());
    EXPECT_FALSE(wide.spots.empty());
    for (size_t i = 0; i < wide.spots.size(); ++i) {
      EXPECT_EQ(wide.spots[i].icon, narrow.spots[i].icon);
      EXPECT_EQ(std::memcmp(&wide.spots[i].x, &narrow.spots[i].x, 12), 0);
    }
  }
}

// The wide object pass chooses eight icons at once: objects with every answer set at random
// (and pairs sharing their floor caches, so that one object's first draw fills the cache the
// next one's explored test reads) must get the same icons, vertices and quest spots in either
// lane width, under each of the scene's switches.
TEST_F(MinimapDrawTest, ObjectIconsAreTheSameInEitherLaneWidth) {
  uint32_t seed = 12345u;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  constexpr int32_t kObjects = 301;
  std::vector<int32_t> floors((kObjects + 1) / 2, -1);
  std::vector<uint8_t> explored((kObjects + 1) / 2, 0);
  for (int32_t i = 0; i < kObjects; ++i) {
    MinimapObject o{};
    const float a = static_cast<float>(i) * 2.3f, r = 12.0f * std::sqrt(static_cast<float>(i) / kObjects);
    o.x = s_.centre[0] + r * std::cos(a), o.y = s_.centre[1] + r * std::sin(a);
    o.classBits = next(16);
    o.hidden = next(8) == 0;
    o.life = next(6) == 0 ? 0.5f : 10.0f;
    o.fighter = next(2), o.present = next(6) == 0, o.otherState = next(6) == 0, o.excluded = next(6) == 0;
    o.named = next(5) != 0, o.dashName = next(4) == 0, o.noMapIcon = next(6) == 0, o.revealOnly = next(4) == 0;
    o.specialBits = static_cast<uint8_t>(next(4));
    o.questKind = static_cast<int32_t>(next(6));
    if (next(9) != 0) o.floorCache = &floors[static_cast<size_t>(i / 2)];
    if (next(9) != 0) o.exploredCache = &explored[static_cast<size_t>(i / 2)];
    s_.objects.push_back(o);
  }
  s_.floorLayer = [](void*, float x, float, float) { return x > 10.0f ? 1 : 0; };
  s_.explore = [](void*, float, float y, float, int32_t) { return y > 20.0f; };
  s_.cameraYaw = 0.4f;
  struct Switches {
    const char* what;
    bool hideEnemies, revealOn;
    int32_t flag766;
  };
  const Switches table[] = {{"plain", false, false, 0}, {"enemies hidden", true, false, 0},
                            {"reveal on", false, true, 0}, {"flag 766", false, false, 1}};
  auto draw = [&](bool wide, std::vector<MinimapQuestSpot>& spots) {
    const bool before = MinimapAllowWidePasses(wide);
    std::fill(floors.begin(), floors.end(), -1);
    std::fill(explored.begin(), explored.end(), uint8_t{0});
    rec_.ops.clear();
    MinimapDrawScene(s_, kX, kY, kRaw, kRaw, &spots);
    MinimapAllowWidePasses(before);
    return rec_.Text();
  };
  for (const Switches& sw : table) {
    s_.hideEnemies = sw.hideEnemies, s_.revealOn = sw.revealOn, s_.flag766 = sw.flag766;
    std::vector<MinimapQuestSpot> wideSpots, narrowSpots;
    const std::string wide = draw(true, wideSpots), narrow = draw(false, narrowSpots);
    EXPECT_EQ(wide, narrow) << sw.what;
    EXPECT_GT(Icons().size(), 20u) << sw.what;
    ASSERT_EQ(wideSpots.size(), narrowSpots.size()) << sw.what;
    for (size_t i = 0; i < wideSpots.size(); ++i) EXPECT_EQ(wideSpots[i].icon, narrowSpots[i].icon) << sw.what;
  }
}

TEST(FloorPlate, NameOfTheCurrentFloor) {
  const char* names[15] = {"Ground", "Upper", nullptr};
  EXPECT_EQ(FloorPlateName(1, 0, 0, names, 15), nullptr);  // a one-floor map has no plate
  EXPECT_STREQ(FloorPlateName(2, 1, 0, names, 15), "Upper");
  EXPECT_EQ(FloorPlateName(3, 2, 0, names, 15), nullptr);  // a floor without a name
  EXPECT_EQ(FloorPlateName(20, 15, 0, names, 15), nullptr);
  // The floor's bit of game flag 752 withholds the name (the literal text, not the name).
  const char* withheld = FloorPlateName(2, 1, 1 << 1, names, 15);
  EXPECT_NE(withheld, names[1]);
  EXPECT_NE(FloorPlateName(20, 15, 1 << 15, names, 15), nullptr);
}

// ---- Event band and mission caption --------------------------------------------------------

class EventOverlays : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetHudSheets();
    GetHudSheets().window = kWindow;
    GetHudSheets().battle = kBattle;
    rec_.Size(kWindow, 512, 1024);
    rec_.Size(kBattle, 1024, 1024);
    scene_ = std::make_unique<GameScene>();
  }
  void TearDown() override { GetHudSheets() = saved_; }
  std::string BusyFrames();

  RecordingCanvas2D rec_;
  HudSheets saved_;
  std::unique_ptr<GameScene> scene_;
};

TEST_F(EventOverlays, BandKindsCoverTheirRows) {
  struct Case {
    int32_t kind;
    float top, bottom;
  };
  for (const Case& c : {Case{2, 898.0f, 1044.0f}, Case{1, 856.0f, 1044.0f}, Case{7, 856.0f, 1044.0f}}) {
    rec_.ops.clear();
    scene_->status.eventBandKind = c.kind;
    scene_->status.eventBandOpacity = 0.5f;
    DrawEventOverlays(scene_.get());
    const std::vector<Op> sprites = rec_.Of('s');
    ASSERT_EQ(sprites.size(), 1u) << c.kind;
    EXPECT_FLOAT_EQ(sprites[0].rect[1], c.top);
    EXPECT_FLOAT_EQ(sprites[0].rect[3], c.bottom);
    EXPECT_FLOAT_EQ(sprites[0].rect[2], 1920.0f);
    EXPECT_FLOAT_EQ(sprites[0].uv[1], 784.0f / 1024.0f);
    EXPECT_FLOAT_EQ(sprites[0].alpha, 0.5f);
    // The centre band around it, then the whole window again.
    ASSERT_GE(rec_.Of('v').size(), 2u);
    EXPECT_EQ(rec_.Of('v')[0].type, 1);
    EXPECT_EQ(rec_.Of('v')[1].type, -1);
  }
  rec_.ops.clear();
  scene_->status.eventBandKind = 0;
  DrawEventOverlays(scene_.get());
  EXPECT_TRUE(rec_.Of('s').empty());
  DrawEventBand(898.0f, 0.0f, 146.0f);
  EXPECT_TRUE(rec_.Of('s').empty());
}

TEST_F(EventOverlays, MissingMissionClearsTheCaption) {
  scene_->checks.missionCaptionId = 12345;
  scene_->checks.missionCaptionTimer = 3.0f;
  DrawMissionCaption(scene_.get());
  EXPECT_EQ(scene_->checks.missionCaptionId, -1);
  EXPECT_EQ(scene_->checks.missionCaptionTimer, 0.0f);
  EXPECT_TRUE(rec_.Draws().empty());
}

TEST_F(EventOverlays, MissionCaptionPlateTextAndSqueeze) {
  static const char kPool[] = "Find the key\0Bring the lantern back to the keeper before nightfall, quietly";
  MissionTextRecord records[2] = {{3, 0, 0}, {4, 13, 0}};
  MapTable& table = GetMapTable(MapTableKind::kMission);
  const MapTable saved = table;
  table.count = 2, table.records = records, table.pool = kPool, table.poolSize = sizeof kPool;
  scene_->checks.missionCaptionId = 3;
  scene_->checks.missionCaptionTimer = 14.0f;
  DrawMissionCaption(scene_.get());
  std::vector<Op> sprites = rec_.Of('s'), text = rec_.Of('t');
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_FLOAT_EQ(sprites[0].rect[0], 960.0f - 322.0f);
  EXPECT_FLOAT_EQ(sprites[0].rect[1], 879.0f);
  EXPECT_FLOAT_EQ(sprites[0].alpha, 2.0f);  // a timer of 14: alpha 2, not clamped
  ASSERT_EQ(text.size(), 1u);
  // 12 characters of the recorder's half-size width: 180 pixels, one line of 30 (+ 1).
  EXPECT_FLOAT_EQ(text[0].rect[0], 960.0f - 90.0f);
  EXPECT_FLOAT_EQ(text[0].rect[1], 879.0f + 42.0f - 15.5f);
  EXPECT_FLOAT_EQ(text[0].xScale, 1.0f);
  EXPECT_EQ(text[0].colour, 0xFFFFF5D7u);
  // A text wider than 572 pixels is squeezed to it and centred on its 572.
  rec_.ops.clear();
  scene_->checks.missionCaptionId = 4;
  DrawMissionCaption(scene_.get());
  text = rec_.Of('t');
  ASSERT_EQ(text.size(), 1u);
  const float width = static_cast<float>(std::strlen(kPool + 13)) * 15.0f;
  EXPECT_FLOAT_EQ(text[0].xScale, 572.0f / width);
  EXPECT_FLOAT_EQ(text[0].rect[0], 960.0f - 286.0f);
  table = saved;
}

}  // namespace minimap_draw_test
