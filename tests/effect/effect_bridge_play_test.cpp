// The bridge's plays, stops, layer draws, hook forwarders and queries on a started manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/effect_bridge.h"
#include "effect/effect_hit_volume.h"
#include "effect_fixture.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"

namespace {

// A manager started through the bridge on small settings (no textures or shaders: the start
// answers false but workers, pools and ring run).
class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEffectArea();
    EffectInstall();
    m_ = EffectBridge::Create();
    ASSERT_NE(m_, nullptr);
    PyrelSettings s;
    FillGameSettings(&s, nullptr, nullptr);
    s.instanceCapacity = capacity_;
    s.workerCount = 2;
    s.cueCapacity = 64;
    s.trailCapacity = 64;
    s.drawPacketCapacity = 64;
    s.dataSetCapacity = 8;
    CaptureStdout([&] { EffectBridgeStart(m_, &s); });
    AddTestDataSet(m_);
  }
  void TearDown() override {
    EffectBridge::Shutdown(m_);
    EffectBridge::Destroy(m_);
    ResetEffectArea();
  }
  const PyrelCue& LastCue() const {
    const PyrelCueRing& ring = m_->ring;
    return ring.buffer[(ring.write + ring.capacity - 1) % ring.capacity];
  }
  uint32_t CuesWaiting() const { return (m_->ring.write + m_->ring.capacity - m_->ring.start) % m_->ring.capacity; }
  void Frame() {
    EffectBridge::Update(m_, -1, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 1, 0);
    EffectBridge::Sync(m_);
  }
  EffectHandle Play(int32_t mode, void* owner = nullptr) {
    return EffectBridge::PlayEffect(m_, mode, kTestDataHandle, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, owner, 0, 1.0f, 0, 1.0f);
  }

  uint32_t capacity_ = 64;
  CPyrelManager* m_ = nullptr;
};

void ExpectMatrix(const Matrix44& got, const float (&want)[16]) {
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want[i], 1e-5f) << "entry " << i;
}

}  // namespace

TEST_F(BridgeTest, ModesMapToGroups) {
  const struct {
    int32_t mode, group;
  } cases[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 0}, {7, 0}, {-2, 0}};
  for (const auto& c : cases) {
    const EffectHandle h = Play(c.mode);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(LastCue().group, c.group) << "mode " << c.mode;
    EffectState state;
    ASSERT_EQ(EffectBridge::GetEffectState(m_, h, &state), 2);
    EXPECT_EQ(state.group, c.group) << "mode " << c.mode;
  }
}

// The world matrix is diag(s) x (rotation moved by the position): the axes scale, the
// translation does not.
TEST_F(BridgeTest, PlayBuildsTheWorldMatrixAndTheRequest) {
  Matrix44 rotation = IdentityMatrix;
  rotation.m[0] = 0.0f, rotation.m[1] = 1.0f, rotation.m[4] = -1.0f, rotation.m[5] = 0.0f;
  rotation.m[12] = 1.0f;
  const Vec4 position{10.0f, 20.0f, 30.0f, 1.0f};
  const Matrix44 bound = IdentityMatrix;
  int owner = 0;
  const float clock = 2.0f;
  ASSERT_NE(EffectBridge::PlayEffect(m_, 0, kTestDataHandle, 0, &position, &bound, nullptr, &rotation, nullptr, &clock,
                                     &owner, 1, 2.0f, 77, 0.5f),
            0u);
  const PyrelPlayParams& p = LastCue().play;
  ExpectMatrix(p.world, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 11, 20, 30, 1});
  EXPECT_EQ(p.owner, &owner);
  EXPECT_EQ(p.matrixA, &bound);
  EXPECT_EQ(p.matrixB, nullptr);
  EXPECT_EQ(p.timeSource, &clock);
  EXPECT_EQ(p.userValue, 77u);
  EXPECT_EQ(p.timeScale, 0.5f);
  EXPECT_EQ(p.firstFlag, 0);
  EXPECT_EQ(p.secondFlag, 1);
  // Without a template the block is zero but floats 19, 22, 23 and 24.
  float block[40];
  std::memcpy(block, p.params, sizeof block);
  for (int32_t i = 0; i < 40; ++i)
    EXPECT_EQ(block[i], (i == 19 || i == 22 || i == 23 || i == 24) ? 1.0f : 0.0f) << "float " << i;
}

TEST_F(BridgeTest, ATemplateGivesTheBlockAndTheOwnerWhenNoneIsGiven) {
  uint8_t templ[kEffectParamBytes] = {};
  int templateOwner = 0, given = 0;
  void* pointer = &templateOwner;
  std::memcpy(templ + 112, &pointer, sizeof pointer);
  templ[3] = 0x5A;
  const float clock = 1.0f;
  m_->defaultTimeSource = &clock;
  for (void* owner : {static_cast<void*>(nullptr), static_cast<void*>(&given)}) {
    ASSERT_NE(EffectBridge::PlayEffect(m_, 0, kTestDataHandle, 0, nullptr, nullptr, nullptr, nullptr, templ, nullptr,
                                       owner, 0, 1.0f, 0, 1.0f),
              0u);
    const PyrelPlayParams& p = LastCue().play;
    EXPECT_EQ(std::memcmp(p.params, templ, kEffectParamBytes), 0);
    EXPECT_EQ(p.owner, owner ? owner : &templateOwner);
    EXPECT_EQ(p.timeSource, &clock);  // the manager's default one
    ExpectMatrix(p.world, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
}

TEST_F(BridgeTest, ScreenEffectsArePlacedOnTheVirtualScreen) {
  const float h = static_cast<float>(M_PI / 2);
  const struct {
    float x, y, angle, scale, xScale;
    float world[16];
  } cases[] = {
      {960.0f, 0.0f, 0.0f, 0.0f, 1.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -540, 0, 1}},
      {0.0f, 1080.0f, 0.0f, 2.0f, 3.0f, {6, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -960, -1620, 0, 1}},
      {960.0f, 540.0f, h, 2.0f, 3.0f, {0, 6, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, -1080, 0, 1}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(EffectBridge::PlayEffect2D(m_, 5, kTestDataHandle, 0, c.x, c.y, c.angle, c.scale, 0.25f, c.xScale), 0u);
    const PyrelCue& cue = LastCue();
    SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
    ExpectMatrix(cue.play.world, c.world);
    EXPECT_EQ(cue.group, 0);
    EXPECT_EQ(cue.play.owner, m_);
    EXPECT_EQ(cue.play.matrixA, nullptr);
    EXPECT_EQ(cue.play.userValue, 0u);
    EXPECT_EQ(cue.play.secondFlag, 0);
    EXPECT_EQ(cue.play.timeScale, 0.25f);
  }
}

TEST_F(BridgeTest, StopsRestartAndDetachAreCuesOfTheirSelectors) {
  int owner = 0;
  const struct {
    const char* name;
    void (*call)(CPyrelManager*, void*);
    int32_t type, group, selector;
  } cases[] = {
      {"id", [](CPyrelManager* m, void*) { EffectBridge::StopEffectId(m, 1, kTestDataHandle, 3, true, nullptr); },
       kCueStop, 1, 2},
      {"id of an owner", [](CPyrelManager* m, void* o) { EffectBridge::StopEffectId(m, 9, kTestDataHandle, 3, false, o); },
       kCueStop, 0, 3},
      {"handle 0", [](CPyrelManager* m, void*) { EffectBridge::StopEffect(m, 0, true); }, kCueStop, -1, 4},
      {"owner", [](CPyrelManager* m, void* o) { EffectBridge::StopOwnerEffects(m, -1, o, true); }, kCueStop, -1, 5},
      {"restart", [](CPyrelManager* m, void*) { EffectBridge::RestartGroup0(m); }, kCueRestart, 0, 0},
  };
  for (const auto& c : cases) {
    const uint32_t before = CuesWaiting();
    c.call(m_, &owner);
    ASSERT_EQ(CuesWaiting(), before + 1) << c.name;
    const PyrelCue& cue = LastCue();
    EXPECT_EQ(cue.type, c.type) << c.name;
    EXPECT_EQ(cue.group, c.group) << c.name;
    if (c.type == kCueStop) { EXPECT_EQ(cue.stop.selector, c.selector) << c.name; }
  }
  EXPECT_EQ(LastCue().matrixA.m[5], 1.0f);
}

// The stops reach the instances they name and nothing else; a stop of handle 0 is a cue that
// stops nothing.
TEST_F(BridgeTest, StopsEndOnlyTheirInstances) {
  int owner = 0;
  const EffectHandle mine = Play(0, &owner), other = Play(0), third = Play(0);
  Frame();
  EffectBridge::StopEffect(m_, 0, true);
  Frame();
  for (EffectHandle h : {mine, other, third}) EXPECT_TRUE(EffectBridge::IsEffectAlive(m_, h));
  EffectBridge::StopOwnerEffects(m_, 3, &owner, true);
  EffectBridge::StopEffect(m_, other, true);
  Frame();
  Frame();
  EXPECT_FALSE(EffectBridge::IsEffectAlive(m_, mine));
  EXPECT_FALSE(EffectBridge::IsEffectAlive(m_, other));
  EXPECT_TRUE(EffectBridge::IsEffectAlive(m_, third));
}

TEST(EffectBridgeLayers, BindingsTakeTheUsedPartOrTheWholeRectangle) {
  const struct {
    int32_t texture, width, height;
    int32_t id;
    float rect[4];
  } cases[] = {
      {-1, 80, 45, -1, {0, 0, 1, 1}},
      {-7, 0, 0, -1, {0, 0, 1, 1}},
      {3, 80, 45, 3, {0, 0, 1, 1}},  // no texture manager: the size is not known
  };
  for (const auto& c : cases) {
    const EffectLayerBinding b = BindLayerTexture(nullptr, c.texture, c.width, c.height);
    EXPECT_EQ(b.texture, c.id);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b.rect[i], c.rect[i]) << c.texture << " " << i;
  }
}

TEST_F(BridgeTest, QueriesReadTheInstance) {
  EXPECT_EQ(EffectBridge::GetInstanceHandle(nullptr), 0u);
  EffectInstanceInfo info{};
  EXPECT_FALSE(EffectBridge::GetInstanceInfo(nullptr, &info));

  EffectElement element;
  EffectElement::SetDefaults(&element);
  element.id = 42;
  element.collisionValue = 2.5f;
  element.collisionFlags = 0x1Cu;
  EffectInstance inst{};
  inst.element = &element;
  inst.handle = 0x8000000000000123ull;
  inst.userValue = 99;
  inst.timeScale = 0.5f;
  inst.drawScale[0] = 1.0f, inst.drawScale[1] = 2.0f, inst.drawScale[2] = 3.0f;
  EXPECT_EQ(EffectBridge::GetInstanceHandle(&inst), inst.handle);
  ASSERT_TRUE(EffectBridge::GetInstanceInfo(&inst, &info));
  EXPECT_EQ(info.transform, &inst.world);
  EXPECT_EQ(info.timeScale, 0.5f);
  EXPECT_EQ(info.elementValue, 42);
  EXPECT_EQ(info.one, 1);

  const float at[4] = {1, 2, 3, 1}, shape[4] = {4, 5, 6, 7};
  const struct {
    int32_t kind, want;
    const Matrix44* a;
    const Matrix44* b;
  } kinds[] = {{0, 0, &inst.world, &inst.previousWorld}, {3, 3, &inst.world, &inst.previousWorld},
               {6, 6, &inst.matrixACopy, &inst.matrixBCopy}, {7, 0, &inst.world, &inst.previousWorld},
               {-1, 0, &inst.world, &inst.previousWorld}};
  for (const auto& k : kinds) {
    element.collisionKind = k.kind;
    EffectHitVolume v{};
    EffectBridge::GetHitVolume(&v, &inst, at, shape, 1.25f);
    EXPECT_EQ(v.kind, k.want) << k.kind;
    EXPECT_EQ(v.nodeA, k.a) << k.kind;
    EXPECT_EQ(v.nodeB, k.b) << k.kind;
    EXPECT_EQ(v.params[3], 7.0f);
    EXPECT_EQ(v.position.y, 2.0f);
    EXPECT_EQ(v.scale[2], 3.0f);
    EXPECT_EQ(v.sizeFactor, 1.25f);
    EXPECT_EQ(v.attackKey, 99u);
    EXPECT_EQ(v.interval, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(v.contactWanted + v.mapMeshes + v.movingObjects, 3);
  }

  element.eventCount = 4;
  const int32_t kinds9[4] = {9, 2, 9, 9};
  for (int32_t i = 0; i < 4; ++i) {
    element.events[i].kind = kinds9[i];
    for (int32_t j = 0; j < 5; ++j) element.events[i].values[j] = 100 * i + j;
  }
  int32_t a = -1, b = -1;
  EXPECT_EQ(EffectBridge::FindElementKind9(&element, 1, &a, &b), 200);
  EXPECT_EQ(a, 201);
  EXPECT_EQ(b, 202);
  EXPECT_EQ(EffectBridge::FindElementKind9(&element, 3, &a, &b), 0);
  EXPECT_EQ(EffectBridge::FindElementKind9(nullptr, 0, &a, &b), 0);
}

// A pool of 512 or fewer instances keeps no reserve, so plays still find instances.
class SmallPool : public BridgeTest {
 protected:
  SmallPool() { capacity_ = 256; }
};

TEST_F(SmallPool, ACapacityOf256StillPlays) {
  EXPECT_EQ(m_->instances.sharedReserve, 0u);
  const EffectHandle h = Play(0);
  ASSERT_NE(h, 0u);
  Frame();
  EffectState state;
  EXPECT_EQ(EffectBridge::GetEffectState(m_, h, &state), 1);
}

// When the start could set up nothing, every entry point answers its neutral value and
// touches no missing pool, ring or table.
TEST(EffectBridgeFailedStart, EntryPointsAnswerNeutrally) {
  ResetEffectArea();
  EffectInstall();
  GetEffectArea().allocHook = [](size_t, void*) -> void* { return nullptr; };
  CPyrelManager* m = EffectBridge::Create();
  ASSERT_NE(m, nullptr);
  PyrelSettings s;
  FillGameSettings(&s, nullptr, nullptr);
  s.workerCount = 2;
  CaptureStdout([&] { EffectBridgeStart(m, &s); });
  EXPECT_FALSE(EffectBridge::Update(m, 0, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 1, 1));
  EffectBridge::Sync(m);
  EXPECT_FALSE(EffectBridge::HasGroup0Cue(m));
  const Vec4 at{1, 2, 3, 1};
  EXPECT_EQ(EffectBridge::PlayEffect(m, 0, kTestDataHandle, 0, &at, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0, 1.0f, 0, 1.0f),
            0u);
  EXPECT_EQ(EffectBridge::PlayEffect2D(m, 0, kTestDataHandle, 0, 960.0f, 0.0f, 0.5f, 2.0f, 1.0f, 1.0f), 0u);
  EXPECT_FALSE(EffectBridge::DrawLayer2D(m, 0, 6, &IdentityMatrix, &IdentityMatrix, 0, 3, -1, 80, 45, 320, 180));
  EffectBridge::StopEffectId(m, 0, kTestDataHandle, 0, true, &s);
  EffectBridge::StopEffect(m, 0x8000000000000001ull, true);
  EffectBridge::StopOwnerEffects(m, 0, &s, true);
  EffectBridge::RestartGroup0(m);
  EffectBridge::DetachObject(m, &s);
  EXPECT_FALSE(EffectBridge::IsEffectAlive(m, 0x8000000000000001ull));
  EffectHitVolume v{};
  EffectBridge::GetHitVolume(&v, nullptr, nullptr, nullptr, 1.0f);
  EXPECT_EQ(v.nodeA, nullptr);
  EffectBridge::Shutdown(m);
  EffectBridge::Destroy(m);
  ResetEffectArea();
}
