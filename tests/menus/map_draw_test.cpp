// The map menu's whole-screen draw over the fixture world: what the HUD-hide words take away,
// the mission line, the hints, the event-marker balloon, the floor plate, the world-area model's
// glow passes, and draw-list goldens of the two views and of the panel kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/hud_anchor.h"
#include "game/map_regions.h"
#include "libmisc/heap.h"
#include "menus/map_menu.h"
#include "model/node.h"
#include "party/hud_sheets.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/text/text_renderer.h"
#include "support/capture.h"
#include "support/golden_file.h"
#include "support/map_menu_world.h"
#include "support/recording_canvas2d.h"

namespace {

constexpr int32_t kIconSheet = 40, kMenuSheet = 41, kWindowSheet = 42, kSetA = 43, kSetB = 44;

std::string Golden(const char* name) { return std::string(VELMARCH_MAP_MENU_GOLDEN) + "/" + name + ".txt"; }

struct MapDrawTest : ::testing::Test {
  MapMenuWorld world;
  RecordingCanvas2D canvas;
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  MapMenuState* state = nullptr;
  std::string missionPool;
  std::vector<MissionTextRecord> missions;

  void SetUp() override {
    world.scene->context = context.get();
    context->scene = world.scene.get();
    canvas.Size(kIconSheet, 512, 512);
    canvas.Size(kMenuSheet, 2048, 2048);
    canvas.Size(kWindowSheet, 1024, 512);
    canvas.Size(kSetA, 64, 64);
    canvas.Size(kSetB, 64, 64);
    state = static_cast<MapMenuState*>(MemCalloc(1, sizeof(MapMenuState)));
    state->iconSheet = kIconSheet;
    state->menuSheet = kMenuSheet;
    state->windowSheet = kWindowSheet;
    state->setPictureA = kSetA;
    state->setPictureB = kSetB;
    state->helpLarge = state->helpSmall = -1;
    state->worldPicture = -1;
    state->hoverId = -1;
    state->worldSelection = state->secondSelection = -1;
    state->shownTitle = -1;
    state->pitch = 0.7854f;
    state->panel.picture = -1;
    state->panel.loadSerial = 3;
    state->filterPosition = 2.5f;
    MapPage& page = state->page[0];
    page.mapId = 100;
    page.record = 0;
    page.zoom = 3.0f;
    page.pageScale = 1.0f;
    page.fadeTimer = 6.0f;
    page.widthPx = 160;
    page.heightPx = 80;
    page.scaleX = page.scaleY = 0.16f;
    page.topY = 500.0f;
    page.scrollX = page.cursorX = 80.0f;
    page.scrollY = page.cursorY = 40.0f;
  }
  void TearDown() override {
    WorldMapRelease(state);
    MapInfoPanelClear(&state->panel);
    MemFree(state);
    world.scene->context = nullptr;
  }
  void Mission(int32_t id, const char* text, int32_t icon) {
    if (missionPool.empty()) missionPool.push_back('\0');
    missions.push_back({id, static_cast<uint32_t>(missionPool.size()), icon});
    missionPool += text;
    missionPool.push_back('\0');
    MapMenuWorld::Install(MapTableKind::kMission, missions.data(), missions.size(), missionPool.data(),
                          missionPool.size());
  }
  std::vector<RecordingCanvas2D::Op> DrawAndKeep() {
    canvas.ops.clear();
    DrawMapMenu(world.scene.get(), state);
    return canvas.ops;
  }
  // Sprites on a sheet whose screen rectangle starts at (x, y).
  static int32_t SpritesAt(const std::vector<RecordingCanvas2D::Op>& ops, int32_t sheet, float x, float y,
                           uint32_t* rgb = nullptr) {
    int32_t n = 0;
    for (const auto& op : ops)
      if (op.kind == 's' && op.texture == sheet && std::fabs(op.rect[0] - x) < 0.01f &&
          std::fabs(op.rect[1] - y) < 0.01f) {
        ++n;
        if (rgb) *rgb = op.colour;
      }
    return n;
  }
  static bool HasText(const std::vector<RecordingCanvas2D::Op>& ops, float x, float y) {
    for (const auto& op : ops)
      if (op.kind == 't' && std::fabs(op.rect[0] - x) < 0.01f && std::fabs(op.rect[1] - y) < 0.01f) return true;
    return false;
  }
  static int32_t Guides(const std::vector<RecordingCanvas2D::Op>& ops) {
    int32_t n = 0;
    for (const auto& op : ops) n += op.kind == 'p' && op.count == 24;
    return n;
  }
  static int32_t CarouselPlates(const std::vector<RecordingCanvas2D::Op>& ops) {
    int32_t n = 0;
    for (const auto& op : ops)
      n += op.kind == 's' && op.texture == kMenuSheet && std::fabs(op.rect[1] + op.rect[3] - 236.0f) < 0.01f;
    return n;
  }
};

void GoldenTextsForSpacing() {
  GetMapMenuHooks().literal = [](int32_t) -> const char* { return "Label"; };
}

// Each hide condition takes away what its word hides; the rest of the frame stays.
TEST_F(MapDrawTest, HudHideWordsTakeAwayTheCarouselOrTheLowerLeft) {
  Mission(7, "Find the gate", 0);
  world.flags[644] = 7;
  struct Case {
    const char* what;
    uint32_t uiHide;
    int32_t overlay;
    uint8_t sceneByte, lock0, lock1;
    bool carousel, lowerLeft;
  } const cases[] = {
      {"nothing hidden", 0, 0, 0, 0, 0, true, true},
      {"an event's 0x400", 0x400, 0, 0, 0, 0, false, false},
      {"0x1", 0x1, 0, 0, 0, 0, false, false},
      {"0x200000 hides only the carousel", 0x200000, 0, 0, 0, 0, false, true},
      {"the second hide word", 0, 1, 0, 0, 0, false, true},
      {"a busy scene", 0, 0, 0x20, 0, 0, false, true},
      {"the first event lock", 0, 0, 0, 1, 0, false, true},
      {"the second event lock", 0, 0, 0, 0, 1, false, true},
  };
  for (const Case& c : cases) {
    context->sceneState.store(c.uiHide);
    context->overlayWord = c.overlay;
    world.scene->byteFlags = c.sceneByte;
    world.scene->eventLock[0] = c.lock0;
    world.scene->eventLock[1] = c.lock1;
    const auto ops = DrawAndKeep();
    EXPECT_EQ(CarouselPlates(ops) > 0, c.carousel) << c.what;
    EXPECT_EQ(HasText(ops, 1305.0f, 991.0f), c.lowerLeft) << c.what << ": mission line";
    EXPECT_EQ(SpritesAt(ops, kMenuSheet, 110, 830) == 1, c.lowerLeft) << c.what << ": second hint";
    EXPECT_EQ(Guides(ops), c.lowerLeft ? 1 : 0) << c.what << ": cursor guides";
    EXPECT_EQ(SpritesAt(ops, kMenuSheet, 67, 10), 1) << c.what << ": the title plate always";
  }
}

TEST_F(MapDrawTest, MissionLineOfTheCurrentMission) {
  Mission(3, "short", 0);
  Mission(4, std::string(120, 'w').c_str(), 11);  // 120 x 17.5 = 2100 wide
  Mission(5, "", 2);
  struct Case {
    int32_t mission;
    bool shown;
    float scale;
  } const cases[] = {{3, true, 1.0f}, {4, true, 1305.0f / 2100.0f}, {5, false, 0}, {9, false, 0}};
  for (const Case& c : cases) {
    world.flags[644] = c.mission;
    const auto ops = DrawAndKeep();
    const RecordingCanvas2D::Op* band = nullptr;
    const RecordingCanvas2D::Op* text = nullptr;
    for (const auto& op : ops) {
      if (op.kind == 'f' && op.type == 2) band = &op;
      if (op.kind == 't' && op.rect[0] == 1305.0f) text = &op;
    }
    ASSERT_EQ(band != nullptr, c.shown) << c.mission;
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(band->rect[0], 1385.0f);
    EXPECT_FLOAT_EQ(band->uv[0], 348.0f) << "soft edge toward the left";
    EXPECT_FLOAT_EQ(band->alpha, 0.8f);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->colour, 0xFFCA560Bu);
    EXPECT_NEAR(text->xScale, c.scale, 1e-5f) << c.mission;
    EXPECT_EQ(SpritesAt(ops, kIconSheet, 1265, 989), 1) << "the record's icon cell";
  }
}

// The warp hint needs an active kind-18 marker and greys while warping is blocked or the floor
// list is open; the second hint greys by its view's own rule.
TEST_F(MapDrawTest, WarpHintAndSecondHintColours) {
  struct Case {
    const char* what;
    int32_t flag512, flag637;
    uint8_t floorList;
    int32_t mode, worldSelection;
    uint32_t warp, second;
  } const cases[] = {
      {"area view", 0, 0, 0, 0, -1, 0xFFFFFF, 0xFFFFFF},
      {"flag 512", 1, 0, 0, 0, -1, 0x7F7F7F, 0xFFFFFF},
      {"flag 637", 0, 1, 0, 0, -1, 0x7F7F7F, 0xFFFFFF},
      {"floor list open", 0, 0, 1, 0, -1, 0x7F7F7F, 0x7F7F7F},
      {"world view, nothing selected", 0, 0, 0, 1, -1, 0xFFFFFF, 0x7F7F7F},
      {"world view, an area selected", 0, 0, 0, 1, 0, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    world.flags[512] = c.flag512;
    world.flags[637] = c.flag637;
    state->floorListOpen = c.floorList;
    state->mode = c.mode;
    state->worldSelection = c.worldSelection;
    uint32_t warp = 0, second = 0;
    const auto ops = DrawAndKeep();
    ASSERT_EQ(SpritesAt(ops, kMenuSheet, 110, 693, &warp), 1) << c.what;
    ASSERT_EQ(SpritesAt(ops, kMenuSheet, 110, 830, &second), 1) << c.what;
    EXPECT_EQ(warp, c.warp) << c.what;
    EXPECT_EQ(second, c.second) << c.what;
  }
  // Without an active kind-18 marker there is no warp hint.
  world.markers[3].hidden = 0;
  world.markers[3].type = 17;
  world.LinkMarkers();
  MapMenuWorld::Install(MapTableKind::kEventMarker, world.markers.data(), world.markers.size(), nullptr, 0);
  EXPECT_EQ(SpritesAt(DrawAndKeep(), kMenuSheet, 110, 693), 0);
}

// The balloon is a tail window on the window sheet: 13 frame pieces and the tail under the
// marker, growing in with the panel's slide.
TEST_F(MapDrawTest, EventMarkerBalloonIsATailWindowOverTheMarker) {
  MapInfoPanel& panel = state->panel;
  panel.kind = 6;
  panel.icon = &world.markers[2].icon;  // kind 4: the first marker label
  panel.name = "Old well";
  panel.slide = 6.0f;
  GetMapMenuHooks().literal = [](int32_t n) -> const char* { return n == kMapTextMarkerFirst ? "Well" : ""; };
  DrawAndKeep();
  const RecordingCanvas2D::Op* balloon = nullptr;
  for (const auto& op : canvas.ops)
    if (op.kind == 'p' && op.texture == kWindowSheet) balloon = &op;
  ASSERT_NE(balloon, nullptr) << canvas.Text();
  EXPECT_EQ(balloon->count, 14) << "13 frame pieces and the tail";
  ASSERT_EQ(balloon->vertices.size(), 28u);
  // Box width max(192, 8 x 16 + 102) = 230; the text of the label and name follow it.
  const float left = balloon->vertices[0].x, top = balloon->vertices[0].y;
  const float right = balloon->vertices[2 * 12 + 1].x, bottom = balloon->vertices[2 * 12 + 1].y;
  EXPECT_NEAR(right - left, 230.0f, 1e-3f);
  EXPECT_NEAR(bottom - top, 78.0f, 1e-3f);
  const TexturedVertex2D& tail = balloon->vertices[2 * 13];
  EXPECT_NEAR((tail.x + balloon->vertices[2 * 13 + 1].x) / 2.0f, left + 115.0f, 1e-3f) << "under the marker";
  EXPECT_NEAR(tail.y, bottom - 18.0f, 1e-3f) << "the tail hangs from the bottom edge";
  EXPECT_EQ(tail.a, 255);
  EXPECT_TRUE(HasText(canvas.ops, left + 40.0f, top + 40.0f)) << "the type label";
  EXPECT_TRUE(HasText(canvas.ops, left + 51.0f, top + 32.0f)) << "the name";

  // Half-way in, the frame pops in smaller and fainter around the tail.
  panel.slide = 3.0f;
  DrawAndKeep();
  for (const auto& op : canvas.ops)
    if (op.kind == 'p' && op.texture == kWindowSheet) balloon = &op;
  EXPECT_LT(balloon->vertices[0].a, 255);
  EXPECT_LT(balloon->vertices[2 * 12 + 1].x - balloon->vertices[0].x, 230.0f);
}

// The plate names the page's floor on maps of floors; on the six-floor maps it names the area,
// or the placeholder until its seal region is visited.
TEST_F(MapDrawTest, FloorPlateOfTheSixFloorMapsNamesThePlaceholderUntilVisited) {
  GetHudSheets().plates = 45;
  GetMapMenuHooks().mapName = [](int32_t, int32_t) -> const char* { return "Tower"; };
  GetMapMenuHooks().literal = [](int32_t n) -> const char* { return n == kMapTextPlaceholder ? "???" : ""; };
  state->page[0].mapId = 210;
  state->page[0].floor = 0;
  state->page[0].record = 2;
  state->shownTitle = 210;
  world.flags[535] = 4;
  DrawAreaInfoBoxes(world.scene.get(), state, 1.0f);
  EXPECT_EQ(SpritesAt(canvas.ops, 45, 70, 375), 1) << canvas.Text();
  EXPECT_TRUE(HasText(canvas.ops, 70 + 360.0f, 375 + 44.0f));
  bool placeholder = false;
  for (const auto& op : canvas.ops) placeholder = placeholder || (op.kind == 't' && op.text == "???");
  EXPECT_TRUE(placeholder);
  EXPECT_EQ(world.flags[535], 4) << "the party's floor is put back";

  // Map 100 has two floors but no map list in this world: no plate.
  canvas.ops.clear();
  state->page[0].mapId = 100;
  state->shownTitle = 100;
  DrawAreaInfoBoxes(world.scene.get(), state, 1.0f);
  EXPECT_EQ(SpritesAt(canvas.ops, 45, 70, 375), 0);
  GetHudSheets().plates = -1;
}

// The areas glow first with the sub-areas left out, then the sub-areas alone, brighter; every
// node's flags are back afterwards.
TEST_F(MapDrawTest, WorldAreaModelGlowsInTwoPasses) {
  CNode* root = new CNode();
  root->Init();
  CNode* area = root->AddChild("area");
  CNode* cave = area->AddChild("cave");
  CNode* other = root->AddChild("other");
  other->m_flags = 0x20;
  state->worldModel = root;
  state->worldModelLoaded = 1;
  state->worldAreaCount = 0;
  state->secondCount = 1;
  state->secondNodes[0] = cave;
  state->clock = 83.0f / 4.0f;  // s = 1
  struct Pass {
    float colour[4];
    uint32_t root, area, cave, other;
  };
  static std::vector<Pass> passes;
  passes.clear();
  GetMapMenuHooks().drawModel = [](CNode* model, const Matrix44*, const Matrix44*, const float colour[4]) {
    Pass p{{colour[0], colour[1], colour[2], colour[3]}, model->m_flags & 0x20, 0, 0, 0};
    p.area = model->m_children[0]->m_flags & 0x20;
    p.cave = model->m_children[0]->m_children[0]->m_flags & 0x20;
    p.other = model->m_children[1]->m_flags & 0x20;
    passes.push_back(p);
  };
  DrawWorldAreaModel(state);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_FLOAT_EQ(passes[0].colour[2], 0.75f);
  EXPECT_NEAR(passes[0].colour[3], 0.8f, 1e-5f);
  EXPECT_EQ(passes[0].area, 0u);
  EXPECT_EQ(passes[0].cave, 0x20u) << "the sub-area waits for its own pass";
  EXPECT_EQ(passes[0].other, 0x20u);
  EXPECT_FLOAT_EQ(passes[1].colour[0], 0.7f);
  EXPECT_NEAR(passes[1].colour[3], 0.95f, 1e-5f);
  EXPECT_EQ(passes[1].root, 0x20u);
  EXPECT_EQ(passes[1].area, 0x20u);
  EXPECT_EQ(passes[1].cave, 0u);
  EXPECT_EQ(root->m_flags & 0x20u, 0u);
  EXPECT_EQ(area->m_flags & 0x20u, 0u);
  EXPECT_EQ(cave->m_flags & 0x20u, 0u);
  EXPECT_EQ(other->m_flags, 0x20u);

  // Without sub-areas there is one pass.
  passes.clear();
  state->secondCount = 0;
  DrawWorldAreaModel(state);
  EXPECT_EQ(passes.size(), 1u);
}

// The sub-area box counts its record's two flag lists (the first by the 0x300000 bits, the
// second by any value) and the graffiti pair of the script; the script's flags 19 and 20 are
// put back for the warp-disable script still queued.
TEST_F(MapDrawTest, SubAreaBoxCountsItsListsAndTheGraffiti) {
  const int32_t listA[4] = {10, 11, 12, 25000};  // the last is past the flag table
  const int32_t listB[2] = {13, 14};
  SubAreaRecord records[2] = {{100, 5, "", 4, 2, listA, listB}, {100, 6, "", 0, 0, nullptr, nullptr}};
  SubAreaTable& table = GetSubAreaTable();
  const SubAreaTable saved = table;
  table.count = 2;
  table.records = records;
  world.flags[10] = 0x100000;
  world.flags[11] = 0x200000;
  world.flags[12] = 0x1;
  world.flags[13] = 5;
  world.flags[19] = 501;  // a blocked warp's id, for the queued warp-disable script
  world.flags[20] = 9;
  static int32_t* flags;
  static int32_t argument;
  flags = world.flags.data();
  argument = -1;
  GetMapMenuHooks().callScript = [](GameScene*, const char* label, int32_t m) {
    if (std::string(label) != "system:GetGraffitiRate") return false;
    argument = m;
    flags[19] = 7;
    flags[20] = 3;
    return true;
  };
  auto value = [&](float y) {
    for (const auto& op : canvas.ops)
      if (op.kind == 't' && op.rect[0] == 414.0f && op.rect[1] == y) return op.text;
    return std::string("none");
  };
  struct Case {
    const char* what;
    int32_t mode, hovered;
    float worldTimer;
    const char* first;
    const char* second;
    const char* graffiti;
  } const cases[] = {
      {"area view", 0, 0, 0.0f, "2/4", "1/2", "3/7"},
      {"a sub-area without lists", 0, 1, 0.0f, "0/0", "0/0", "3/7"},
      {"nothing hovered", 0, -1, 0.0f, "none", "none", "none"},
      {"world view still opening", 1, 0, 0.5f, "2/4", "1/2", "3/7"},
      {"world view open", 1, 0, 6.0f, "none", "none", "none"},
  };
  for (const Case& c : cases) {
    canvas.ops.clear();
    state->mode = c.mode;
    state->worldTimer = c.worldTimer;
    state->hoveredSubArea = c.hovered;
    const std::string log = CaptureStdout([&] { DrawAreaInfoBoxes(world.scene.get(), state, 1.0f); });
    EXPECT_EQ(value(432.0f), c.first) << c.what;
    EXPECT_EQ(value(480.0f), c.second) << c.what;
    EXPECT_EQ(value(528.0f), c.graffiti) << c.what;
    if (c.first == std::string("2/4")) {
      EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos) << c.what;
      EXPECT_EQ(argument, 5) << c.what << ": the script is asked about the sub-area";
    }
    EXPECT_EQ(world.flags[19], 501) << c.what;
    EXPECT_EQ(world.flags[20], 9) << c.what;
  }
  table = saved;
}

// The two completion numbers are drawn with every font at 93 percent spacing; the labels and
// everything after them are proportional.
TEST_F(MapDrawTest, CompletionNumbersUseFixedSpacing) {
  uint8_t header[kFontHeaderBytes] = {};
  header[2] = 40;  // glyph size
  FontEntry fonts[2] = {};
  for (FontEntry& f : fonts) {
    f.data = header;
    f.header = header;
    f.size = sizeof header;
  }
  FontRenderer font;
  font.fonts = fonts;
  font.fontCount = 2;
  TextRenderer text;
  text.font = &font;
  GetCanvas2D().textRenderer = &text;
  struct Seen {
    std::string text;
    int32_t spacing[2];
  };
  static std::vector<Seen> seen;
  static FontEntry* entries;
  static void (*record)(const char*, float, float, float, float, float, uint32_t, int32_t);
  seen.clear();
  entries = fonts;
  record = GetCanvas2D().text;
  GetCanvas2D().text = [](const char* t, float x, float y, float size, float alpha, float xs, uint32_t c, int32_t a) {
    seen.push_back({t, {entries[0].spacingPercent, entries[1].spacingPercent}});
    record(t, x, y, size, alpha, xs, c, a);
  };
  GoldenTextsForSpacing();
  state->mode = 1;
  state->worldTimer = 6.0f;
  state->page[0].fadeTimer = 0.0f;
  state->doneA = 1;
  state->totalA = 2;
  DrawMapMenu(world.scene.get(), state);
  GetCanvas2D().text = record;
  GetCanvas2D().textRenderer = nullptr;
  int32_t numbers = 0;
  for (const Seen& s : seen) {
    const bool number = s.text == "  0.000%" || s.text == " 50%";
    numbers += number;
    EXPECT_EQ(s.spacing[0], number ? 93 : 0) << s.text;
    EXPECT_EQ(s.spacing[1], number ? 93 : 0) << s.text;
  }
  EXPECT_EQ(numbers, 2);
  EXPECT_EQ(fonts[0].spacingPercent, 0);
  EXPECT_EQ(fonts[1].spacing, 0) << "proportional again";
}

// Both views draw with the scene's light taken from the characters and the field's fog off,
// and hand both back.
TEST_F(MapDrawTest, ViewsDrawWithoutCharacterLightOrFog) {
  auto kernel = std::make_unique<RenderContext>();
  RenderContext* savedKernel = GetRenderContext();
  SetRenderContext(kernel.get());
  kernel->settings.fogSwitch = 1;
  world.scene->lightSelection = 0x1003u;
  static GameScene* scene;
  static RenderContext* k;
  static std::vector<std::pair<uint32_t, int32_t>> during;
  scene = world.scene.get();
  k = kernel.get();
  during.clear();
  auto record = GetCanvas2D().worldMesh3D;
  GetCanvas2D().worldMesh3D = [](int32_t, const Matrix44*, const Matrix44*, const Matrix44*, const void*, int32_t,
                                 int32_t, const float*) { during.push_back({scene->lightSelection, k->settings.fogSwitch}); };
  for (int32_t mode = 0; mode < 2; ++mode) {
    during.clear();
    state->mode = mode;
    state->worldTimer = mode == 1 ? 6.0f : 0.0f;
    state->worldZoom = 3.0f;
    DrawMapMenu(world.scene.get(), state);
    ASSERT_FALSE(during.empty()) << mode;
    for (const auto& [light, fog] : during) {
      EXPECT_EQ(light, 0xFFFFFFFFu) << mode;
      EXPECT_EQ(fog, 0) << mode;
    }
    EXPECT_EQ(world.scene->lightSelection, 0x1003u) << mode;
    EXPECT_EQ(kernel->settings.fogSwitch, 1) << mode;
  }
  GetCanvas2D().worldMesh3D = record;
  SetRenderContext(savedKernel);
}

// The floor list sits at (50, 465) of the safe area: 4 and 4 scale the point into it.
TEST_F(MapDrawTest, FloorListIsAnchoredInTheSafeArea) {
  auto field = std::make_unique<FieldScene>();
  field->context = nullptr;
  world.scene->field = field.get();
  FieldHooks& hooks = GetFieldArea().hooks;
  const FieldHooks saved = hooks;
  static std::vector<std::pair<float, float>> panels;
  panels.clear();
  hooks.drawPanel = [](int32_t, float left, float top, float, float, uint32_t) { panels.push_back({left, top}); };
  state->page[0].mapId = 210;  // a six-floor map: its six maps are the floors
  state->page[0].record = 2;
  state->floorListBlend = 1.0f;
  DrawMapMenu(world.scene.get(), state);
  hooks = saved;
  world.scene->field = nullptr;
  ASSERT_EQ(panels.size(), 6u);
  const float x = kSafeLowX + 50.0f / 1920.0f * (kSafeHighX - kSafeLowX);
  const float y = kSafeLowY + 465.0f / 1080.0f * (kSafeHighY - kSafeLowY);
  EXPECT_FLOAT_EQ(panels[0].first, x + 128.0f) << "the rows start 128 right of the anchor";
  EXPECT_FLOAT_EQ(panels[0].second, y);
}

// ---- Draw-list goldens ----

void GoldenTexts() {
  GetMapMenuHooks().mapName = [](int32_t, int32_t which) -> const char* { return which == 1 ? "Demo Field" : "Field"; };
  GetMapMenuHooks().literal = [](int32_t n) -> const char* {
    switch (n) {
      case kMapTextPromptFormat:
        return "%sLook";
      case kMapTextPinRelease:
        return "%sRelease";
      case kMapTextPromptPrefix:
        return "> ";
      default:
        return "Label";
    }
  };
}

TEST_F(MapDrawTest, GoldenAreaView) {
  GoldenTexts();
  state->mode = 0;
  state->hoverId = 7;
  state->hoverKind = 0;
  state->snapX = 32.0f;
  state->snapY = 40.0f;
  state->snapRing = 5.0f;
  state->page[0].inUse = state->page[0].fogReady = 1;
  state->page[0].picture = 46;
  state->titleFade = 8.0f;
  state->shownTitle = 100;
  state->legendFade = 4.0f;
  state->helpSmall = 47;
  Mission(2, "Reach the gate", 13);
  world.flags[644] = 2;
  DrawMapMenu(world.scene.get(), state);
  EXPECT_TRUE(MatchesGolden(Golden("area_view"), canvas.Text()));
}

TEST_F(MapDrawTest, GoldenWorldView) {
  GoldenTexts();
  state->mode = 1;
  state->worldTimer = 6.0f;
  state->shownTitle = 100;
  state->titleFade = 8.0f;
  state->worldZoom = 3.0f;
  state->worldCursor[0] = state->worldScroll[0] = 200.0f;
  state->worldCursor[1] = state->worldScroll[1] = 200.0f;
  state->worldStart[0] = 210.0f;
  state->worldStart[1] = 190.0f;
  state->page[0].fadeTimer = 0.0f;
  state->worldSelection = 0;
  state->doneA = 1;
  state->totalA = 3;
  state->worldPicture = 48;
  BuildWorldFogGrid(world.scene.get(), state);
  DrawMapMenu(world.scene.get(), state);
  const std::string text = canvas.Text();
  EXPECT_NE(text.find("10778"), std::string::npos) << "the fog strip in one draw";
  EXPECT_TRUE(MatchesGolden(Golden("world_view"), text));
}

// One panel of each kind, fully slid in.
TEST_F(MapDrawTest, GoldenPanelOfEachKind) {
  static const WarpRecord* const destinations[2] = {&world.warps[0], &world.warps[2]};
  struct Case {
    int32_t kind;
    const char* name;
    const char* text;
    int32_t picture, count, areaRecord;
  } const cases[] = {
      {2, "Gate", "The old gate.\nOpen at dawn.", 49, 0, -1},
      {3, "Cooperation", "Two parties meet here.", -1, 0, -1},
      {4, "Square", "", 49, 0, -1},
      {5, "Item point", "#5IHerb", -1, 0, -1},
      {6, "Marker", nullptr, -1, 0, -1},
      {7, "Demo Field", nullptr, 49, 2, 0},
  };
  GoldenTexts();
  std::string all;
  for (const Case& c : cases) {
    canvas.ops.clear();
    MapInfoPanel p{};
    p.kind = c.kind;
    p.name = c.name;
    p.text = c.text;
    p.picture = c.picture;
    p.pictureFade = 6.0f;
    p.slide = 6.0f;
    p.areaRecord = c.areaRecord;
    p.count = c.count;
    for (int32_t i = 0; i < c.count; ++i) p.destinations[i] = destinations[i];
    p.listFade = 7.0f;
    p.listState = c.count > 0 ? 2 : 0;
    MapInfoPanelDraw(world.scene.get(), &p);
    all += "kind " + std::to_string(c.kind) + "\n" + canvas.Text();
  }
  EXPECT_TRUE(MatchesGolden(Golden("panels"), all));
}

}  // namespace
