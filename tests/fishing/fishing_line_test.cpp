#include "fishing/fishing_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fishing/fishing_area.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_system.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "libmisc/le_bytes.h"
#include "render/draw2d_fixture.h"
#include "support/capture.h"

namespace fishing_line_test {
namespace {

class FakeChar : public SceneObject {
 public:
  FishingActorView view{};
};

// The fake world: a character, an optional surface (water plane at surfaceZ over everything),
// the camera yaw, the party index the fishing character has, and what the 3D pass drew.
struct LineWorld {
  int32_t partyIndex = 1;
  bool scene = true;
  bool surface = false;
  float surfaceZ = 0.0f;
  bool upperBody = true;
  Vec4 upperBodyAt{0.0f, 0.0f, 1.0f, 1.0f};
  float cameraYaw = 0.0f;
  std::vector<std::string> calls;
  std::vector<FishLineVertex> drawn;
  Vec4 nodeAt{5.0f, 6.0f, 7.0f, 1.0f};
  Vec4 modelColour{};
};
LineWorld* g_world = nullptr;

void InstallFakes(LineWorld* world) {
  g_world = world;
  FishingWorldHooks& h = GetFishingWorldHooks();
  h = FishingWorldHooks{};
  h.actor = [](SceneObject* object, FishingActorView* out) {
    *out = static_cast<FakeChar*>(object)->view;
    return true;
  };
  h.partyIndex = [](SceneObject*) { return g_world->partyIndex; };
  h.verticalRay = [](GameScene*, const Vec4*, float, uint32_t, Vec4*) { return false; };
  h.rayTest = [](GameScene*, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hit, Vec4* normal) {
    const float z0 = start->z, z1 = start->z + move->z;
    if (!g_world->surface || !(mask & 0x200000u) || std::fmin(z0, z1) > g_world->surfaceZ ||
        std::fmax(z0, z1) < g_world->surfaceZ)
      return false;
    *hit = Vec4{start->x, start->y, g_world->surfaceZ, 0.0f};
    *normal = Vec4{0.0f, 0.0f, 1.0f, 0.0f};
    return true;
  };
  FishingPresentServices& p = GetFishingPresentServices();
  p.hasScene = [](FishingSystem*) { return g_world->scene; };
  FishingLineServices& s = GetFishingLineServices();
  s = FishingLineServices{};
  s.upperBody = [](SceneObject*, Vec4* out) {
    *out = g_world->upperBodyAt;
    return g_world->upperBody;
  };
  s.cameraYaw = [](FishingSystem*) { return g_world->cameraYaw; };
  s.nodePosition = [](CNode*, Vec4* out) {
    *out = g_world->nodeAt;
    return true;
  };
  s.setState = [](FishingSystem*, int32_t state, int32_t value, int32_t arg) {
    g_world->calls.push_back(std::to_string(state) + "=" + std::to_string(value) +
                             (arg ? "/" + std::to_string(arg) : std::string()));
  };
  s.drawLine = [](FishingSystem*, int32_t texture, const FishLineVertex* v, int32_t count) {
    g_world->calls.push_back("line " + std::to_string(texture) + " " + std::to_string(count));
    g_world->drawn.assign(v, v + count);
  };
  s.drawModel = [](FishingSystem*, CNode*, const Vec4& colour) {
    g_world->calls.push_back("model");
    g_world->modelColour = colour;
  };
}

// A fishchar row: kind, enabled, and the cast power at offset 22.
std::vector<uint8_t> CharaRows(const std::vector<std::pair<int16_t, int16_t>>& rows) {
  std::vector<uint8_t> out(rows.size() * kFishCharaRecordSize, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    uint8_t* r = out.data() + i * kFishCharaRecordSize;
    WriteLeS16(r, rows[i].first);
    r[2] = 1;
    WriteLeS16(r + 22, rows[i].second);
  }
  return out;
}

class FishingLine : public testing::Test {
 protected:
  FishingLine() : system_(std::make_unique<FishingSystem>()) {
    InstallFakes(&world_);
    FishingLineReset(system_.get());
    system_->lineScale = 1.0f;
    system_->cameraSide = 1;
    system_->uiTexture = 3;
    SetPowers({{1, 100}});
  }
  ~FishingLine() override {
    GetFishingWorldHooks() = FishingWorldHooks{};
    ResetFishingPresentServices();
    ResetFishingLineServices();
    g_world = nullptr;
  }
  void SetPowers(const std::vector<std::pair<int16_t, int16_t>>& rows) {
    charaRows_ = CharaRows(rows);
    system_->charaTable = FishTableBlock{};
    system_->charaTable.records = charaRows_.data();
    system_->charaTable.count = static_cast<int32_t>(rows.size());
  }
  // Aims from a fisher at the origin; the buffer is the driver's in the game.
  void Preview(const Vec4& aim) {
    system_->lineBuffer = buffer_;
    system_->aimPoint = aim;
    FishingLinePreview(system_.get(), &fisher_);
  }
  static Vec4 DotCentre(const FishLineVertex* dot) {
    Vec4 c{};
    for (int32_t k = 0; k < 6; ++k) c.x += dot[k].x / 6, c.y += dot[k].y / 6, c.z += dot[k].z / 6;
    return c;
  }
  static float DotSize(const FishLineVertex* dot) {
    const float dx = dot[0].x - dot[2].x, dy = dot[0].y - dot[2].y, dz = dot[0].z - dot[2].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  LineWorld world_;
  std::unique_ptr<FishingSystem> system_;
  std::vector<uint8_t> charaRows_;
  FakeChar fisher_;
  FishLineVertex buffer_[kFishLineVertices]{};
};

// Flight time by cast power: 0.000625 D^2 + 125/p; a power of 0 or less, a missing row and a
// run without a scene (no party index) all count as 100.
TEST_F(FishingLine, FlightTimeByCastPower) {
  SetPowers({{1, 100}, {2, 200}, {3, 0}, {4, -5}, {5, 50}});
  struct Case {
    int32_t kind;
    bool scene;
    float distance, expected;
  } cases[] = {{1, true, 40.0f, 2.25f}, {1, true, 0.0f, 1.25f},  {2, true, 40.0f, 1.625f}, {5, true, 0.0f, 2.5f},
               {3, true, 40.0f, 2.25f}, {4, true, 40.0f, 2.25f}, {9, true, 40.0f, 2.25f},  {2, false, 40.0f, 2.25f}};
  for (const Case& c : cases) {
    world_.partyIndex = c.kind;
    world_.scene = c.scene;
    const float t = LureFlightTime(system_.get(), &fisher_, c.distance);
    EXPECT_NEAR(t, c.expected, 1e-5f) << "kind " << c.kind << " scene " << c.scene << " D " << c.distance;
    EXPECT_TRUE(std::isfinite(t));
  }
}

// The launch reaches the target's height at the flight time, by the closed form exactly and
// by the semi-implicit steps of a real cast (1/30 per tick) within a step's drop.
TEST_F(FishingLine, BothIntegratorsReachTheTargetAtTheFlightTime) {
  const Vec4 start{1.0f, 2.0f, 3.0f, 0.0f}, target{13.0f, -14.0f, -2.0f, 0.0f};
  LureFlightSetUp(system_.get(), &fisher_, start, target);
  const float t = system_->lureFlightTime;
  EXPECT_NEAR(t, LureFlightTime(system_.get(), &fisher_, 20.0f), 1e-5f);
  EXPECT_NEAR(system_->lureYaw, std::atan2(system_->lureVelocity.x, system_->lureVelocity.y) - 3.141593f, 1e-5f);
  EXPECT_FLOAT_EQ(LureFlightStep(system_.get(), t, true), t * 0.5f);
  EXPECT_NEAR(system_->lurePoint.x, target.x, 1e-4f);
  EXPECT_NEAR(system_->lurePoint.y, target.y, 1e-4f);
  EXPECT_NEAR(system_->lurePoint.z, target.z, 1e-4f);

  LureFlightSetUp(system_.get(), &fisher_, start, target);
  const float dt = t / 45.0f;
  float z = start.z;
  for (int32_t i = 0; i < 45; ++i) z = LureFlightStep(system_.get(), dt, false);
  EXPECT_NEAR(system_->lurePoint.x, target.x, 0.05f);
  EXPECT_NEAR(z, target.z, 9.8f * t * dt);
}

// Nearer than 0.01 the lure gets no velocity: every dot of the preview lies straight under the
// start (gravity still draws the arc down), and none falls 45 below the fisher.
TEST_F(FishingLine, AimAtTheStartKeepsEveryDotThere) {
  fisher_.view.position = Vec4{0.0f, 0.0f, -3.0f, 0.0f};
  world_.upperBodyAt = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Preview(Vec4{0.005f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(system_->lureVelocity.x, 0.0f);
  EXPECT_EQ(system_->lureVelocity.z, 0.0f);
  ASSERT_GT(system_->lineCount, 0);
  for (int32_t d = 0; d < system_->lineCount / 6; ++d) {
    const Vec4 c = DotCentre(buffer_ + 6 * d);
    EXPECT_NEAR(c.x, 0.0f, 1e-4f);
    EXPECT_NEAR(c.y, 0.0f, 1e-4f);
    EXPECT_LE(c.z, 0.0f);
    EXPECT_GT(c.z, -3.0f - 45.0f);
  }
}

// Along a long cast: no dot within 2 units of the fisher, dots between 2 and 4 units grow with
// the distance, full size farther out while above the fisher; the farthest dot comes first;
// full-size dots turn from yellow to (255, 64, 0) by their flight time, small ones whiten.
TEST_F(FishingLine, DotsFadeInNearTheFisherAndRedden) {
  Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  const int32_t n = system_->lineCount / 6;
  ASSERT_GT(n, 10);
  ASSERT_LT(n, kFishLineDots);  // the first sample sits within reach of the fisher
  const float vy = system_->lureVelocity.y;
  constexpr float kFullSize = 0.3f;  // corner to opposite corner
  float lastDistance = 1e9f;
  int32_t full = 0, red = 0;
  for (int32_t d = 0; d < n; ++d) {
    const FishLineVertex* dot = buffer_ + 6 * d;
    const Vec4 c = DotCentre(dot);
    const float distance = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_GT(distance, 2.0f);
    EXPECT_LT(distance, lastDistance) << "farthest first";
    lastDistance = distance;
    const float size = DotSize(dot);
    EXPECT_EQ(dot[0].r, 255);
    EXPECT_EQ(dot[0].a, 255);
    EXPECT_EQ(dot[0].u, 0.9375f);
    EXPECT_EQ(dot[2].u, 1.0f);
    if (distance < 3.9f) {
      EXPECT_LT(size, kFullSize * 0.98f) << d;
      EXPECT_GT(dot[0].b, 0) << "whitened " << d;
    }
    if (distance > 4.05f && c.z >= 0.0f) {
      ++full;
      EXPECT_NEAR(size, kFullSize, 1e-3f) << d;
      EXPECT_EQ(dot[0].b, 0);
      const float t = c.y / vy;
      const int32_t green = 255 - static_cast<int32_t>(std::fmin(t * 2.0f / 3.0f, 0.75f) * 255.0f);
      EXPECT_NEAR(dot[0].g, green, 1) << "t " << t;
      if (t > 1.13f) {
        EXPECT_EQ(dot[0].g, 64);
        ++red;
      }
    }
  }
  EXPECT_GT(full, 5);
  EXPECT_GT(red, 0);
}

// Dots on or under the water shrink, and from 0.35 below the surface they vanish.
TEST_F(FishingLine, DotsUnderTheSurfaceVanish) {
  auto lowest = [&] {
    float z = 1e9f;
    for (int32_t d = 0; d < system_->lineCount / 6; ++d) z = std::fmin(z, DotCentre(buffer_ + 6 * d).z);
    return z;
  };
  Preview(Vec4{0.0f, 30.0f, -10.0f, 0.0f});
  ASSERT_LT(lowest(), -0.35f) << "dry, the arc goes deep";
  world_.surface = true;
  world_.surfaceZ = 0.0f;
  Preview(Vec4{0.0f, 30.0f, -10.0f, 0.0f});
  ASSERT_GT(system_->lineCount, 0);
  EXPECT_GT(lowest(), -0.35f);
  for (int32_t d = 0; d < system_->lineCount / 6; ++d)
    if (DotCentre(buffer_ + 6 * d).z < 0.15f) {
      EXPECT_LT(DotSize(buffer_ + 6 * d), 0.3f * 0.99f) << d;
    }
  // Without a line scale nothing shows.
  system_->lineScale = 0.0f;
  Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  EXPECT_EQ(system_->lineCount, 0);
}

// The phase drifts by 0.006 a tick and jumps back past 0.1; a null buffer builds nothing.
TEST_F(FishingLine, PhaseDriftsAndWraps) {
  system_->frameDelta = 1.0f;
  for (int32_t i = 0; i < 16; ++i) Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  EXPECT_NEAR(system_->linePhase, 0.096f, 1e-5f);
  Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  EXPECT_NEAR(system_->linePhase, 0.002f, 1e-5f);
  system_->frameDelta = std::nanf("");
  Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  EXPECT_GE(system_->linePhase, 0.0f);
  system_->lineBuffer = nullptr;
  system_->lineCount = 7;
  FishingLinePreview(system_.get(), &fisher_);
  EXPECT_EQ(system_->lineCount, 0);
}

// The lure matrix by mode and state: the translation is always the lure point.
TEST_F(FishingLine, LureMatrixByModeAndState) {
  const float yaw = 0.5f;
  auto make = [&](int32_t state, int32_t mode, Vec4 velocity) {
    system_->lureState = state;
    system_->lureYaw = yaw;
    system_->lureVelocity = velocity;
    system_->lurePoint = Vec4{1.0f, 2.0f, 3.0f, 9.0f};
    Matrix44 m{};
    for (int32_t i = 0; i < 16; ++i) m.m[i] = 7.0f;
    FishingLureMatrix(system_.get(), &m, mode);
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    return m;
  };
  const Vec4 moving{1.0f, 1.0f, 0.0f, 0.0f};
  // Kept: mode 3, state 0 in modes 1 and 2, and a lure that does not move sideways.
  for (auto [state, mode, velocity] : {std::tuple{kLureFlying, 3, moving}, std::tuple{kLureNone, 1, moving},
                                        std::tuple{kLureShallows, 2, moving}, std::tuple{kLureFlying, 1, Vec4{}}}) {
    const Matrix44 m = make(state, mode, velocity);
    EXPECT_EQ(m.m[0], 7.0f) << state << " " << mode;
    EXPECT_EQ(m.m[10], 7.0f);
  }
  // Mode 0: the yaw alone.
  Matrix44 m = make(kLureNone, 0, Vec4{});
  EXPECT_FLOAT_EQ(m.m[0], std::cos(yaw));
  EXPECT_FLOAT_EQ(m.m[1], -std::sin(yaw));
  EXPECT_FLOAT_EQ(m.m[4], std::sin(yaw));
  EXPECT_EQ(m.m[10], 1.0f);
  // Flying, mode 1: the pitch clamps at 45 degrees when the lure climbs fast.
  m = make(kLureFlying, 1, Vec4{1.0f, 0.0f, 100.0f, 0.0f});
  EXPECT_NEAR(m.m[10], std::cos(0.7853985f), 1e-6f);
  EXPECT_NEAR(m.m[2], 0.0f, 1e-6f);
  // Mode 2: nose down with the speed, at most 60 degrees.
  m = make(kLureFlying, 2, Vec4{100.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(m.m[10], std::cos(-1.0471979f), 1e-6f);
  // Floating: at float time 0 the rocking is nothing, the yaw stays.
  system_->floatTime = 0.0f;
  m = make(kLureFloating, 1, Vec4{});
  EXPECT_FLOAT_EQ(m.m[0], std::cos(yaw));
  EXPECT_FLOAT_EQ(m.m[10], 1.0f);
  system_->floatTime = 15.707963f;  // sin(1.57) = 1: the first rocking at its 10 degrees
  m = make(kLureFloating, 1, Vec4{});
  EXPECT_LT(m.m[10], std::cos(0.17f));
}

// The 3D pass draws only in states 2 to 20: its states, the line's states around its draw,
// then the held catch with its colour's alpha times the holder's.
TEST_F(FishingLine, Draw3DRecordsTheLineAndTheCatch) {
  Preview(Vec4{0.0f, 30.0f, 0.0f, 0.0f});
  const int32_t count = system_->lineCount;
  for (int32_t state : {0, 1, 21, 22}) {
    system_->fishingState.store(state);
    FishingDraw3D(system_.get());
  }
  EXPECT_TRUE(world_.calls.empty());
  system_->fishingState.store(2);
  FishingDraw3D(system_.get());
  const std::vector<std::string> expected = {"0=0", "6=0", "9=1", "5=1", "8=0", "6=1", "2=1/128", "9=1", "5=1",
                                             "line 3 " + std::to_string(count), "2=1/16", "6=0", "0=0"};
  EXPECT_EQ(world_.calls, expected);
  EXPECT_EQ(world_.drawn.size(), static_cast<size_t>(count));
  EXPECT_EQ(std::memcmp(world_.drawn.data(), buffer_, sizeof(FishLineVertex) * count), 0);

  // No line without a scene; the held catch hangs from its node, turned with the lure.
  world_.calls.clear();
  world_.scene = false;
  system_->rod.gameContext = nullptr;
  system_->rod.matrixSource = &system_->catchMatrix;
  system_->catchAttach = reinterpret_cast<CNode*>(&world_);  // only handed to the fake
  system_->rod.model = reinterpret_cast<CNode*>(&world_);
  system_->rod.visible = 1;
  system_->rod.alpha = 0.5f;
  for (float& c : system_->rod.color) c = 0.8f;
  system_->lureYaw = 0.25f;
  system_->fishingState.store(20);
  FishingDraw3D(system_.get());
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"0=0", "6=0", "9=1", "5=1", "8=0", "model"}));
  EXPECT_FLOAT_EQ(world_.modelColour.w, 0.4f);
  EXPECT_FLOAT_EQ(world_.modelColour.x, 0.8f);
  EXPECT_EQ(system_->catchMatrix.m[12], 5.0f);
  EXPECT_EQ(system_->catchMatrix.m[14], 7.0f);
  EXPECT_FLOAT_EQ(system_->catchMatrix.m[0], std::cos(0.25f));
  EXPECT_FLOAT_EQ(system_->catchMatrix.m[1], -std::sin(0.25f));
  // Faded out: not drawn.
  world_.calls.clear();
  system_->rod.color[3] = 0.0f;
  FishingDraw3D(system_.get());
  EXPECT_EQ(world_.calls.back(), "8=0");
}

// Through the renderer: a bad picture slot and a draw list that is not ready are refused and
// logged, a ready one records the line as one triangle list of its vertices.
class FishingLineRender : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    ResetFishingLineServices();
    ResetFishingPresentServices();
    GetFishingWorldHooks() = FishingWorldHooks{};
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    context_->scene = scene_.get();
    scene_->context = context_.get();
    context_->kernel = kernel();
    context_->textures = mgr();
    system_ = std::make_unique<FishingSystem>();
    FishingLineReset(system_.get());
    system_->gameContext = context_.get();
    system_->rod.gameContext = context_.get();
    system_->fishingState.store(2);
    for (int32_t i = 0; i < 12; ++i)
      buffer_[i] = FishLineVertex{0.0f, 0.0f, 255, 255, 0, 255, static_cast<float>(i), 0.0f, 0.0f};
    system_->lineBuffer = buffer_;
    system_->lineCount = 12;
  }
  void TearDown() override {
    context_->kernel = nullptr;
    context_->textures = nullptr;
    context_->scene = nullptr;
    Draw2DFixture::TearDown();
  }
  std::string Draw() {
    return CaptureStdout([&] { FishingDraw3D(system_.get()); });
  }
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FishingSystem> system_;
  FishLineVertex buffer_[kFishLineVertices]{};
};

TEST_F(FishingLineRender, RefusalsAreLoggedAndAReadyListDraws) {
  system_->uiTexture = -1;
  EXPECT_NE(Draw().find("TexID 変"), std::string::npos);
  system_->uiTexture = MakeTexture("fishui", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  EXPECT_NE(Draw().find("lock shitenai\n"), std::string::npos);
  ASSERT_EQ(MessagePump(kernel()), 1);
  EXPECT_NE(Draw().find("set shitenai\n"), std::string::npos);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  EXPECT_NE(Draw().find("now drawing\n"), std::string::npos);
  SetState(kernel(), 34, 0, 0);
  EndFrame(kernel());

  Open();
  EXPECT_EQ(Draw(), "");
  const DrawPayload* draw = LastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->indexCount, 12);
  EXPECT_EQ(draw->primitive, 0);
  const std::vector<FishLineVertex> staged = Staged<FishLineVertex>();
  ASSERT_EQ(staged.size(), 12u);
  EXPECT_EQ(staged[11].x, 11.0f);
  EXPECT_EQ(staged[3].g, 255);
  Close();
}

}  // namespace
}  // namespace fishing_line_test
