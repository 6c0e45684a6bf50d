#include "game/attack_marker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "game/game_area_reset.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"

namespace {

constexpr float kEye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kAhead[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // looking along +x; z is up
constexpr float kFov = 1.0f;

class AttackMarkerTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    MarkerInit(3);
  }
  void TearDown() override {
    MarkerShutdown();
    ResetGameArea();
  }
  void Set(int32_t key, float x, float y, float z, int32_t kind = 0) {
    const float p[4] = {x, y, z, 1.0f};
    MarkerSet(key, p, kind);
  }
  void Frame() {
    MarkerProject(kEye, kAhead, kFov);
    MarkerPurge();
  }
};

TEST_F(AttackMarkerTest, ProjectionPlacesTheMarkerRoundTheScreenCentre) {
  const float pi = 3.14159265f;
  const struct {
    const char* what;
    float x, y, z;
    int32_t life;  // after one projection: 1 outside, 0 inside
    float angle;
  } cases[] = {
      {"ahead", 10.0f, 0.0f, 0.0f, 0, 0.0f},
      {"at the eye", 0.0f, 0.0f, 0.0f, 1, 0.0f},  // a zero direction counts as outside
      {"behind and above", -10.0f, 0.0f, 5.0f, 1, pi},
      {"right", 0.0f, -10.0f, 0.0f, 1, pi / 2},
      {"left", 0.0f, 10.0f, 0.0f, 1, -pi / 2},
      {"above", 1.0f, 0.0f, 10.0f, 1, 0.0f},
      {"far right, in view edge", 10.0f, -1.0f, 0.0f, 0, pi / 2},
  };
  for (const auto& c : cases) {
    MarkerClearAll();
    Set(1, c.x, c.y, c.z);
    MarkerProject(kEye, kAhead, kFov);
    const CAtkWarn* m = MarkerAt(0);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->life, c.life) << c.what;
    EXPECT_NEAR(m->angle, c.angle, 1e-5f) << c.what;
    const float cx = 960.0f + 386.78f * std::sin(m->angle), cy = 540.0f - 386.78f * std::cos(m->angle);
    EXPECT_NEAR(m->box[0], cx - 32.0f, 1e-3f) << c.what;
    EXPECT_NEAR(m->box[3], cy + 32.0f, 1e-3f) << c.what;
  }
  // Behind and above lands on the lower half of the circle.
  MarkerClearAll();
  Set(1, -10.0f, 0.0f, 5.0f);
  MarkerProject(kEye, kAhead, kFov);
  EXPECT_GT(MarkerAt(0)->box[1], 540.0f);
}

TEST_F(AttackMarkerTest, AMarkerSetOnceLivesFadesAndIsPurged) {
  Set(7, -10.0f, 0.0f, 0.0f);
  Frame();
  EXPECT_EQ(MarkerAt(0)->life, 1);
  Frame();  // not refreshed: falls
  EXPECT_EQ(MarkerAt(0)->life, 0);
  Frame();
  EXPECT_EQ(MarkerCount(), 0);
  // Refreshed every frame outside the view: rises to 10 and holds; inside: down to 0 and kept.
  for (int32_t i = 0; i < 14; ++i) {
    Set(7, -10.0f, 0.0f, 0.0f);
    Frame();
  }
  EXPECT_EQ(MarkerAt(0)->life, 10);
  for (int32_t i = 0; i < 14; ++i) {
    Set(7, 10.0f, 0.0f, 0.0f);
    Frame();
  }
  ASSERT_EQ(MarkerCount(), 1);
  EXPECT_EQ(MarkerAt(0)->life, 0);
}

TEST_F(AttackMarkerTest, KeysAreUniqueAndTheSixtyFifthIsIgnored) {
  Set(1, 1.0f, 0.0f, 0.0f, 0);
  Set(1, 2.0f, 0.0f, 0.0f, 5);  // same key, same frame: one marker, the last values
  ASSERT_EQ(MarkerCount(), 1);
  EXPECT_EQ(MarkerAt(0)->position[0], 2.0f);
  EXPECT_EQ(MarkerAt(0)->kind, 5);
  for (int32_t key = 2; key <= 64; ++key) Set(key, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(MarkerCount(), kMarkerMax);
  Set(100, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(MarkerCount(), kMarkerMax);
  for (int32_t i = 0; i < kMarkerMax; ++i) EXPECT_NE(MarkerAt(i)->key, 100);
  // Once one is purged the new key gets in, at the end of the list.
  for (int32_t frame = 0; frame < 2; ++frame) {
    for (int32_t key = 2; key <= 64; ++key) Set(key, 1.0f, 0.0f, 0.0f);
    Frame();  // key 1 is refreshed only before the first: inside at 0, then -1
  }
  EXPECT_EQ(MarkerCount(), kMarkerMax - 1);
  Set(100, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(MarkerAt(kMarkerMax - 1)->key, 100);
}

// Owners refresh their markers from several threads while the scene update projects and
// purges: the recursive lock keeps the list whole (run under ThreadSanitizer).
TEST_F(AttackMarkerTest, MarkersAreSetFromSeveralThreadsWhileTheSceneProjects) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> owners;
  for (int32_t t = 0; t < 4; ++t) {
    owners.emplace_back([&, t] {
      for (int32_t round = 0; round < 300; ++round) {
        for (int32_t k = 0; k < 20; ++k) {
          const float p[4] = {-5.0f, static_cast<float>(k - t), 1.0f, 1.0f};
          MarkerSet(t * 20 + k, p, k & 1);
        }
      }
    });
  }
  std::thread scene([&] {
    while (!stop.load()) {
      Frame();
      const int32_t n = MarkerCount();
      EXPECT_LE(n, kMarkerMax);
    }
  });
  for (std::thread& t : owners) t.join();
  stop.store(true);
  scene.join();
  EXPECT_LE(MarkerCount(), kMarkerMax);
  for (int32_t i = 0; i < MarkerCount(); ++i) EXPECT_LT(MarkerAt(i)->key, 80);
  MarkerClearAll();
  EXPECT_EQ(MarkerCount(), 0);
}

}  // namespace
