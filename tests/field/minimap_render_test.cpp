// The minimap pass and the explored-area shade: shade lattices from tiny exploration bitmaps
// (alphas, the odd-row shift, strip order, bits outside the array) and the pass recorded on the
// reference device (its stops, the field minimap and the map view).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_scene_rig.h"
#include "field/minimap_render.h"
#include "field/render_targets.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/recording_frame_hooks.h"

namespace {

static_assert(static_cast<int32_t>(BalanceRowId::MINIMAP_RANGE) == 121);

constexpr float kCell = 6.25f;  // the lattice spacing at scale 1 and spacing factor 1

// A scene with a field map whose grid is W x H cells from the origin (0, 0).
class ShadeWorld : public testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    field_ = std::make_unique<FieldScene>();
    FieldSceneInit(field_.get(), context_.get());
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->field = field_.get();
    Grid(8, 8);
  }
  void TearDown() override { FieldSceneFree(field_.get()); }

  void Grid(int32_t width, int32_t height) {
    float* s = field_->map.menuSize;
    s[0] = static_cast<float>(width) * kCell;
    s[1] = static_cast<float>(height) * kCell;
    s[2] = s[3] = 0.0f;
  }
  // Cell (column, row) of map 0 on an 8-column grid (one byte per row).
  void Explore(int32_t column, int32_t row) {
    const int32_t bit = 256 + row * 8 + column;
    scene_->save.exploration[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }

  struct Shade {
    std::vector<ShadeVertex> v;
    // The alpha byte of lattice vertex (i, j); -1 when the strip does not hold it.
    int32_t Alpha(int32_t i, int32_t j) const {
      const float px = (j % 2 != 0 ? static_cast<float>(i) - 0.5f : static_cast<float>(i)) * kCell;
      const float py = static_cast<float>(j) * kCell;
      for (const ShadeVertex& s : v)
        if (s.x == px && s.y == py) return static_cast<int32_t>(s.color >> 24);
      return -1;
    }
  };
  Shade Build(float x1, float y1, int32_t mapId = 0, float scale = 1.0f) {
    int32_t count = -1;
    ShadeVertex* out =
        BuildExploredShade(scene_.get(), 0.0f, 0.0f, x1, y1, 3.0f, 1.0f, scale, 0.05f, -1, mapId, 0, &count);
    Shade shade;
    if (out) shade.v.assign(out, out + count);
    MemFree(out);
    return shade;
  }

  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
};

// Strip order over a 5 x 3 lattice (columns -1..3, rows 0..2): even strips pair top q with
// bottom q + 1, odd strips top q with bottom q, joined by a repeated vertex on each side.
TEST_F(ShadeWorld, StripOrderWithDegenerateJoins) {
  const Shade shade = Build(2 * kCell, 2 * kCell);
  const int32_t want[][2] = {{-1, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 1},
                             {-1, 1}, {-1, 1}, {-1, 2}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2},
                             {3, 1}, {3, 2}};
  ASSERT_EQ(shade.v.size(), std::size(want));
  const float t = 0.05f;
  for (size_t e = 0; e < std::size(want); ++e) {
    SCOPED_TRACE(e);
    const int32_t i = want[e][0], j = want[e][1];
    const float px = (j % 2 != 0 ? static_cast<float>(i) - 0.5f : static_cast<float>(i)) * kCell;
    EXPECT_EQ(shade.v[e].x, px);
    EXPECT_EQ(shade.v[e].y, static_cast<float>(j) * kCell);
    EXPECT_EQ(shade.v[e].z, 3.0f);
    EXPECT_FLOAT_EQ(shade.v[e].u, px * t);
    EXPECT_FLOAT_EQ(shade.v[e].v, static_cast<float>(j) * kCell * t);
    EXPECT_EQ(shade.v[e].color & 0xFFFFFFu, 0xFFFFFFu);
  }
  // No strip at all: null and a count of 0.
  int32_t count = -1;
  EXPECT_EQ(BuildExploredShade(scene_.get(), 0, 0, 10, -20, 0, 1, 1, 0.05f, -1, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
}

// Vertex (i, j) looks at cell column i and row 8 - j; with m = 1 its window is 3 x 3 (columns
// i-1..i+1 on even rows, i-2..i on odd rows) and each explored cell takes 1/9 of its alpha.
TEST_F(ShadeWorld, AlphaFallsWithExploredCellsOfTheWindow) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> cells;  // (column, row)
    int32_t i, j;
    int32_t alpha;
  };
  std::vector<std::pair<int32_t, int32_t>> window;
  for (int32_t r = 5; r <= 7; ++r)
    for (int32_t c = 1; c <= 3; ++c) window.emplace_back(c, r);
  const Case cases[] = {
      {"nothing explored", {}, 2, 2, 255},
      {"one cell", {{2, 6}}, 2, 2, 226},
      {"two cells", {{1, 5}, {3, 7}}, 2, 2, 198},
      {"three cells", {{1, 5}, {2, 5}, {3, 5}}, 2, 2, 170},
      {"whole window", window, 2, 2, 0},
      {"beside the window", {{4, 6}, {2, 4}}, 2, 2, 255},
      // Odd rows look two columns left: column 0 counts, column 3 does not.
      {"odd row, left of the cell", {{0, 5}}, 2, 3, 226},
      {"odd row, right of the cell", {{3, 5}}, 2, 3, 255},
      // The grid's last column shades odd-row vertices up to two columns past the grid.
      {"odd row past the grid", {{7, 5}}, 9, 3, 226},
      {"odd row three past the grid", {{7, 5}}, 10, 3, 255},
      {"even row past the grid", {{7, 6}}, 8, 2, 226},
      {"even row two past the grid", {{7, 6}}, 9, 2, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(scene_->save.exploration, 0, sizeof scene_->save.exploration);
    for (const auto& [column, row] : c.cells) Explore(column, row);
    EXPECT_EQ(Build(10 * kCell, 10 * kCell).Alpha(c.i, c.j), c.alpha);
  }
}

TEST_F(ShadeWorld, NothingExploredCoversEverythingAndAllExploredNothingInside) {
  Shade shade = Build(10 * kCell, 10 * kCell);
  ASSERT_FALSE(shade.v.empty());
  for (const ShadeVertex& v : shade.v) EXPECT_EQ(v.color >> 24, 255u);
  std::memset(scene_->save.exploration, 0xFF, sizeof scene_->save.exploration);
  shade = Build(10 * kCell, 10 * kCell);
  // Windows wholly inside the 8 x 8 grid: even rows 2..6 of columns 1..6.
  for (int32_t j = 2; j <= 6; j += 2)
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(shade.Alpha(i, j), 0) << i << " " << j;
  // A window half outside the grid keeps the share of its outside cells.
  EXPECT_EQ(shade.Alpha(0, 2), 85);  // 6 of 9 inside: 1 - 6/9
}

// A larger scale widens the window: m = trunc(0.08 x 6.25 x K), and the step is 1 / (2m + 1)^2.
TEST_F(ShadeWorld, ScaleFourGivesAFiveByFiveWindow) {
  Grid(40, 40);  // 5 bytes a row
  const float spacing = 4.0f * kCell;
  const int32_t bit = 256 + (40 - 4 - 2) * 40 + 4;  // the cell of vertex (1, 2): column 4, row 34
  scene_->save.exploration[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  int32_t count = 0;
  ShadeVertex* out = BuildExploredShade(scene_.get(), 0, 0, 4 * spacing, 4 * spacing, 0, 1.0f, 4.0f, 0.05f, -1, 0, 0,
                                        &count);
  ASSERT_NE(out, nullptr);
  int32_t found = -1;
  for (int32_t e = 0; e < count; ++e)
    if (out[e].x == spacing && out[e].y == 2 * spacing) found = static_cast<int32_t>(out[e].color >> 24);
  MemFree(out);
  EXPECT_EQ(found, 244);  // 1 - 1/25
}

// Map id -1 starts its bits before the array and a grid taller than its 1,024 cells runs past
// it: such cells read as unexplored, whatever lies next to the array, while the cells whose bits
// are in the array still read.
TEST_F(ShadeWorld, BitsOutsideTheArrayReadAsUnexplored) {
  Grid(8, 200);
  std::memset(scene_->save.exploration, 0xFF, sizeof scene_->save.exploration);
  std::memset(scene_->save.markerValues, 0xFF, sizeof scene_->save.markerValues);
  std::memset(scene_->save.breadcrumbs, 0xFF, sizeof scene_->save.breadcrumbs);
  struct Case {
    int32_t mapId;
    int32_t j;  // vertex (4, j) reads rows 199 - j to 201 - j
    int32_t alpha;
  };
  // Map -1: row r's bits start at bit -768 + 8r, so rows from 96 on lie in the array.
  // Map 1599: its bits start 96 bytes before the end, so rows from 96 on lie past it.
  const Case cases[] = {{-1, 110, 255}, {-1, 50, 0}, {1599, 50, 255}, {1599, 110, 0}, {1599, 150, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mapId) + " row " + std::to_string(c.j));
    EXPECT_EQ(Build(8 * kCell, 200 * kCell, c.mapId).Alpha(4, c.j), c.alpha);
  }
  // A map number far past the array reads nothing, even at the top of a huge grid.
  Grid(8, 1 << 20);
  EXPECT_EQ(Build(8 * kCell, 40 * kCell, 1 << 30).Alpha(4, 20), 255);
}

TEST_F(ShadeWorld, BrokenInputsGiveNoShade) {
  int32_t count = -1;
  EXPECT_EQ(BuildExploredShade(scene_.get(), 0, 0, 10, 10, 0, 1.0f, 0.0f, 0.05f, -1, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
  // A rectangle no minimap shows is refused with a line, not allocated.
  std::string log = CaptureStdout([&] {
    EXPECT_EQ(BuildExploredShade(scene_.get(), -1e9f, 0, 1e9f, 10, 0, 1.0f, 1.0f, 0.05f, -1, 0, 0, &count), nullptr);
    EXPECT_EQ(BuildExploredShade(scene_.get(), 0, 0, NAN, 10, 0, 1.0f, 1.0f, 0.05f, -1, 0, 0, &count), nullptr);
  });
  EXPECT_NE(log.find("BuildExploredShade"), std::string::npos);
  EXPECT_EQ(count, 0);
}

// --- The pass on the reference device ---

class MinimapWorld : public testing::Test {
 public:
  MinimapWorld() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}

  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    layoutWidth_ = GetUiLayout()->baseWidth;
    ResetFieldArea();
    BuildLinkedFieldScene(kernel(), mgr_.get(), &context_, &scene_, &field_);
    CreateRenderTargets(context_.get());
    rec_ = std::make_unique<RecordingFrameHooks>(kernel());
    rec_->Install();
    rec_->Name(context_->minimapTarget, "_minimap");
    rec_->Name(context_->frameTargets[kFrameTargetFull], "_pc2d");
    rec_->NameSlot(kernel()->whiteTexture, "white");
    // An open frame and row, so the shade's 3D draw is recorded.
    ASSERT_EQ(MessagePump(kernel()), 1);
    SetState(kernel(), SS_DMA_SET, 0, 0);

    // The layer model: a part of this map and one of a neighbour.
    root_ = NewMapRootNode();
    own_ = root_->AddChild("mp1101_f1");
    neighbour_ = root_->AddChild("mp1102_f1");
    ASSERT_TRUE(own_ && neighbour_);
    field_->map.layerModel = root_;
    std::strcpy(field_->map.baseName, "mp1101");
    field_->frame.hudAlpha = 1.0f;
    // The balance row of the minimap radius, and a camera whose scale is 1.
    balance_.Set(121, {100.0f, 200.0f, 300.0f});
    scene_->sceneCamera.minimapZoom = 1.0f;
    rec_->Start();
  }
  void TearDown() override {
    field_->map.layerModel = nullptr;
    DeleteMapRootNode(root_);
    ReleaseRenderTargets(context_.get());
    FieldSceneFree(field_.get());
    rec_.reset();
    ResetFieldArea();
    harness_.Stop();
    CaptureStdout([] { FileSystemEnd(); });
    GetUiLayout()->baseWidth = layoutWidth_;
  }

  RenderContext* kernel() const { return harness_.kernel(); }
  void Flag(int32_t n, int32_t v) { context_->gameFlags[n] = v; }
  std::string Draw() {
    rec_->Start();
    log_ = CaptureStdout([&] { DrawMinimapMap(scene_.get()); });
    return rec_->Trace();
  }
  bool AllHidden() const {
    for (const CNode* n : {root_, own_, neighbour_})
      if (!(n->m_flags & kNodeHidden)) return false;
    return true;
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  std::unique_ptr<RecordingFrameHooks> rec_;
  ScopedBalanceRows balance_;
  CNode* root_ = nullptr;
  CNode* own_ = nullptr;
  CNode* neighbour_ = nullptr;
  std::string log_;
  uint32_t layoutWidth_ = 1920;
};

// Each stop records the pass's two markers alone and leaves the target, the layer model and the
// drawn mode as they were.
TEST_F(MinimapWorld, StopsRecordOnlyTheMarkers) {
  struct Case {
    const char* name;
    void (*set)(MinimapWorld* w);
  };
  const Case cases[] = {
      {"HUD alpha 0.01", [](MinimapWorld* w) { w->field_->frame.hudAlpha = 0.01f; }},
      {"no layer model", [](MinimapWorld* w) { w->field_->map.layerModel = nullptr; }},
      {"time attack", [](MinimapWorld* w) { w->scene_->saveBlocks.timeAttackState = 1; }},
      {"game flag 556", [](MinimapWorld* w) { w->Flag(556, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field_->frame.hudAlpha = 1.0f;
    field_->map.layerModel = root_;
    scene_->saveBlocks.timeAttackState = 0;
    Flag(556, 0);
    context_->minimapViewKind = 7;
    own_->m_flags &= ~kNodeHidden;
    c.set(this);
    EXPECT_EQ(Draw(), "begin DRAW_MINIMAP\nend\n");
    EXPECT_EQ(context_->minimapViewKind, 7);
    EXPECT_FALSE(own_->m_flags & kNodeHidden);
  }
}

// The field minimap: the minimap target cleared to grey, the layer model drawn from the
// minimap view (depth buffering on), then the shade with the background texture. States print
// as the device records them: depth buffering as a depth-write and compare pair, depth test as
// the compare, alpha test not at all.
TEST_F(MinimapWorld, FieldMinimapDrawsIntoItsTargetWithTheShade) {
  own_->m_flags &= ~kNodeHidden;
  const std::string layers =
      "begin DRAW_MINIMAP\n"
      "target 4 _minimap\n"
      "state 22 -12632257 0\n"
      "state 5 0 0\n"
      "state 8 0 0\n"
      "state 5 1 0\n"
      "state 8 0 0\n"
      "state 0 0 0\n"
      "CameraBuildView 1 0\n"
      "state 5 1 0\n"
      "state 8 0 0\n"
      "state 5 0 0\n"
      "state 8 4 0\n";
  // Without a background texture the shade is not drawn and the bad id is logged.
  EXPECT_EQ(Draw(), layers + "end\n");
  EXPECT_NE(log_.find("TexID"), std::string::npos);
  EXPECT_EQ(context_->minimapViewKind, 1);
  EXPECT_EQ(field_->frame.minimapPass, 0);
  EXPECT_EQ(GetFieldArea().drawLight.minimapPass, 0);
  EXPECT_EQ(GetFieldArea().colorPass, 1);
  EXPECT_TRUE(AllHidden());

  // With it, the strip is drawn with the identity world, the material colours and the texture;
  // the selection cache and the states now hold, so only the draw is new.
  context_->minimapBackTexture = kernel()->whiteTexture;
  const std::string shaded = Draw();
  EXPECT_EQ(shaded.find("target"), std::string::npos) << shaded;
  EXPECT_NE(shaded.find("CameraBuildView 1 0\n"), std::string::npos) << shaded;
  EXPECT_NE(shaded.find("constants 5 0: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "), std::string::npos) << shaded;
  EXPECT_NE(shaded.find("constants 5 1: 0.2 0.2 0.2 1 0.05 0.05 0.05 0.25\n"), std::string::npos) << shaded;
  const std::string drawn = "state 5 0 0\nstate 8 4 0\n";
  EXPECT_NE(shaded.find(drawn + "command 5\n"), std::string::npos) << shaded;
  EXPECT_EQ(shaded.substr(shaded.size() - 27), "bind 0 white\ncommand 0\nend\n") << shaded;
  EXPECT_EQ(log_, "");

  // Game flag 641 leaves the shade out.
  Flag(641, 1);
  const std::string plain = Draw();
  EXPECT_EQ(plain.substr(plain.size() - drawn.size() - 4), drawn + "end\n") << plain;
}

// The map view: no minimap target, a grey sprite and the backdrop's second blurred copy at a
// fifth of its strength under the layer model, the view turned by the map-list angle and game
// flag 13, and no shade.
TEST_F(MinimapWorld, MapViewDrawsOverGreyAndTheBackdrop) {
  struct Seen {
    static Seen& Get() {
      static Seen s;
      return s;
    }
    float yaw = -1.0f;
    int32_t builds = 0;
    int32_t list[3] = {};
  };
  Seen& seen = Seen::Get();
  seen = Seen{};
  seen.list[0] = kernel()->whiteTexture;
  seen.list[1] = kernel()->whiteTexture;
  seen.list[2] = kernel()->blackTexture;
  rec_->NameSlot(kernel()->blackTexture, "black");
  FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  hooks.cameraYaw = [](GameScene*) { return 9.0f; };
  hooks.cameraMinimapView = [](GameScene*, float yaw) { Seen::Get().yaw = yaw; };
  hooks.mapViewBackdrop = [](GameScene*, const int32_t** textures, int32_t* count) {
    ++Seen::Get().builds;
    *textures = Seen::Get().list;
    *count = 3;
    return true;
  };
  Flag(544, 1);
  Flag(13, 900);
  context_->minimapOrientation = 1;
  field_->map.mapListValue = 0.5f;
  // Grey (depth buffer on, depth test off) and the target's depth cleared to far, since the
  // sprite lays no depth and nothing else clears the full-screen target's: the layer model is
  // tested against it. Then depth test on; the backdrop with depth buffering off (entry 2, sized
  // by entry 0, 32 x 32 on a 320 x 180 screen); the layers.
  const std::string want =
      "begin DRAW_MINIMAP\n"
      "state 5 0 0\n"
      "state 8 0 0\n"
      "state 5 1 0\n"
      "state 8 4 0\n"
      "sprite tex white (0 0)-(1920 1080) uv (0 0)-(0 0) alpha 1\n"
      "state 23 65535 0\n"
      "state 5 1 0\n"
      "state 8 0 0\n"
      "state 8 0 0\n"
      "state 5 0 0\n"
      "state 8 4 0\n"
      "state 0 0 0\n"
      "sprite tex black (0 0)-(1920 1080) uv (0 0)-(10 5.625) alpha 0.2\n"
      "state 5 1 0\n"
      "state 8 0 0\n"
      "CameraBuildView 1 0\n"
      "state 5 1 0\n"
      "state 8 0 0\n"
      "state 5 0 0\n"
      "state 8 4 0\n"
      "end\n";
  EXPECT_EQ(Draw(), want);
  EXPECT_NEAR(seen.yaw, 0.5f + 900 * 0.00174533f, 1e-5f);
  EXPECT_EQ(seen.builds, 1);
  EXPECT_EQ(context_->minimapViewKind, 2);
  EXPECT_TRUE(AllHidden());

  // With the option at 0 the camera's yaw turns the view; an unbuilt backdrop draws no sprite.
  context_->minimapOrientation = 0;
  hooks.mapViewBackdrop = [](GameScene*, const int32_t**, int32_t*) { return false; };
  const std::string unbuilt = Draw();
  EXPECT_NEAR(seen.yaw, 9.0f + 900 * 0.00174533f, 1e-5f);
  EXPECT_EQ(unbuilt.find("sprite tex black"), std::string::npos) << unbuilt;
  // Depth buffering off and on again around the missing backdrop.
  EXPECT_NE(unbuilt.find("state 5 0 0\nstate 8 4 0\nstate 5 1 0\nstate 8 0 0\nCameraBuildView 1 0\n"),
            std::string::npos)
      << unbuilt;
}

}  // namespace
