// Level-of-detail models: level files found by name, the deferral template, bounds and
// thresholds, the level choice table, and deferred levels streamed on real job workers with a
// fake loader (this binary also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "model/lod_model.h"
#include "model/model_area.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// The fake loader names the root after its file, so a test can tell the levels apart.
int32_t FakeLoad(CNode* root, const char* path, const char*) {
  char name[260];
  PathBaseName(name, path, sizeof(name));
  std::snprintf(root->m_name, sizeof(root->m_name), "%.63s", name);
  return 1;
}

std::string NameOf(const CNode* node) { return node ? node->m_name : "-"; }

class LodFiles : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    SetLodLoaders(LodLoaders{FakeLoad});
  }
  void TearDown() override {
    ReleaseLodModels(&lod, nullptr);
    ResetModelArea();
    FileSystemEnd();
  }
  std::string File(const std::string& name, bool empty = false) {
    return dir.Write(name, empty ? std::string() : std::string("model"));
  }
  std::string Views() {
    std::string out;
    for (CNode* v : lod.views) out += NameOf(v) + " ";
    return out;
  }

  TempDir dir{"lod"};
  LodModel lod{};
};

TEST_F(LodFiles, LevelFilesByName) {
  InitLodModel(&lod, nullptr);
  File("tree_lv2.it3");
  LoadLodModel(&lod, dir.Join("tree.it3").c_str(), nullptr, nullptr, "");
  EXPECT_EQ(Views(), "- - tree_lv2 tree_lv2 tree_lv2 ");
  EXPECT_EQ(lod.baseName, nullptr);  // named after level 0 only

  // Asked for by a level's own name: the base is found and every level searched.
  File("tree_lv4.it3");
  LoadLodModel(&lod, dir.Join("tree_lv2.it3").c_str(), nullptr, nullptr, "");
  EXPECT_EQ(Views(), "- - tree_lv2 tree_lv2 tree_lv4 ");

  // A file without "_lv" that exists is the model at every distance.
  File("rock.it3");
  LoadLodModel(&lod, dir.Join("rock.it3").c_str(), nullptr, nullptr, "");
  EXPECT_EQ(Views(), "rock rock rock rock rock ");
  EXPECT_STREQ(lod.baseName, "rock");

  // An empty level file has a slot but no model.
  File("bush_lv0.it3");
  File("bush_lv1.it3", true);
  LoadLodModel(&lod, dir.Join("bush.it3").c_str(), nullptr, nullptr, "");
  EXPECT_EQ(Views(), "bush_lv0 - - - - ");
  EXPECT_STREQ(lod.baseName, "bush");

  const std::string out = CaptureStdout([&] { LoadLodModel(&lod, "none.it3", nullptr, nullptr, ""); });
  EXPECT_NE(out.find("it3 File not found \"none.it3\""), std::string::npos);
  EXPECT_EQ(lod.slotCount, 0);
}

TEST_F(LodFiles, EveryLevelDeferredStillLoadsTheCoarsest) {
  File("tree_lv0.it3");
  File("tree_lv2.it3");
  File("tree_lv3.it3");
  LodModel deferAll{};
  InitLodModel(&deferAll, nullptr);
  std::memset(deferAll.deferred, 1, sizeof(deferAll.deferred));
  InitLodModel(&lod, nullptr);
  LoadLodModel(&lod, dir.Join("tree.it3").c_str(), nullptr, &deferAll, "");
  // The coarsest existing level is loaded; the finer ones borrow it until streamed.
  EXPECT_EQ(Views(), "tree_lv3 tree_lv3 tree_lv3 tree_lv3 tree_lv3 ");
  EXPECT_EQ(lod.deferred[0], 1);
  EXPECT_EQ(lod.deferred[2], 1);
  EXPECT_EQ(lod.deferred[3], 0);
  EXPECT_EQ(deferAll.deferred[3], 0);
  EXPECT_EQ(lod.slotCount, 3);
}

TEST(LodModel, BoundsWithoutModelAndThresholds) {
  LodModel lod{};
  InitLodModel(&lod, nullptr);
  const float t3 = ComputeLodBounds(&lod);
  EXPECT_FLOAT_EQ(lod.radius, 0.5f);  // 0.1 raised to the lower limit
  const float h = 10.0f * std::pow(0.5f, 0.75f);
  EXPECT_FLOAT_EQ(t3, 8.0f * h);
  EXPECT_FLOAT_EQ(lod.thresholds[0], h);
  EXPECT_FLOAT_EQ(lod.thresholds[4], 11.18034f * h);
  EXPECT_FLOAT_EQ(lod.boundsMax.x, 0.05774f);
}

TEST(LodModel, LevelChoice) {
  struct Case {
    const char* what;
    float cameraY;       // the camera on the y axis; the model at the origin
    float forwardY;      // +1 looks at the model from the negative side
    float drawDistance;
    float scale;
    int32_t cap;
    float farLimit;
    int32_t level;
    float distance;
  };
  const Case cases[] = {
      {"just inside T0", -9.9f, 1, 1, 1, -1, 0, 0, 9.9f},
      {"at T0", -10, 1, 1, 1, -1, 0, 1, 10},
      {"beyond T3", -89.5f, 1, 1, 1, -1, 0, 4, 89.5f},
      {"draw distance 2 halves the distance", -19.8f, 1, 2, 1, -1, 0, 0, 9.9f},
      {"draw distance 2 at T0", -20, 1, 2, 1, -1, 0, 1, 10},
      {"scale 2 doubles the thresholds", -19.8f, 1, 1, 2, -1, 0, 0, 19.8f},
      {"behind, inside the radius", 0.5f, 1, 1, 1, -1, 0, 0, 0},
      {"behind, outside the radius", 5, 1, 1, 1, -1, 0, 4, 999999},
      {"a cap of 2", -89.5f, 1, 1, 1, 2, 0, 2, 89.5f},
      {"beyond the far limit", -50, 1, 1, 1, -1, 40, 6, 50},
      {"inside the far limit", -30, 1, 1, 1, -1, 40, 2, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LodModel lod{};
    InitLodModel(&lod, nullptr);
    lod.centre = {0, 0, 0, 1};
    lod.radius = 1;
    for (int k = 0; k < kLodLevels; ++k) lod.thresholds[k] = 10.0f * std::pow(static_cast<float>(k + 1), 1.5f);
    lod.levelCap = c.cap;
    lod.farLimit = c.farLimit;
    Matrix44 world;
    MatrixIdentity(&world);
    for (int i : {0, 5, 10}) world.m[i] = c.scale;
    const Vec4 camera{0, c.cameraY, 0, 0}, forward{0, c.forwardY, 0, 0};
    SelectLodLevel(&lod, &world, &world, 0, &camera, &forward, c.drawDistance);
    EXPECT_EQ(lod.level, c.level);
    EXPECT_NEAR(lod.distance, c.distance, 1e-3f);
    EXPECT_FLOAT_EQ(lod.worldScale, c.scale);
  }
}

// Levels 0 and 2 deferred: the job workers load them when the camera comes close, and they
// are dropped again, two frame serials after their last draw, when it moves away.
TEST_F(LodFiles, DeferredLevelsStreamOnTheJobWorkers) {
  for (const char* f : {"tree_lv0.it3", "tree_lv2.it3", "tree_lv4.it3"}) File(f);
  CLib2JobMgr mgr;
  CLib2JobMgr::Init(&mgr, 2, 0xffffffffu);
  JobGroupEntry entries[4] = {};
  JobGroup group{entries, 4, &mgr};
  LodModel deferFine{};
  InitLodModel(&deferFine, nullptr);
  deferFine.deferred[0] = deferFine.deferred[2] = 1;
  InitLodModel(&lod, &group);
  LoadLodModel(&lod, dir.Join("tree.it3").c_str(), nullptr, &deferFine, "");
  ASSERT_EQ(Views(), "tree_lv4 tree_lv4 tree_lv4 tree_lv4 tree_lv4 ");

  auto streamUntil = [&](auto done, uint32_t serial) {
    for (int k = 0; k < 2000 && !done(); ++k) {
      StreamLodLevels(&lod, "", 1, serial);
      JobGroupPoll(&group);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  lod.level = 0;  // the camera is close
  ASSERT_TRUE(streamUntil([&] { return lod.streamedIn[0] && lod.streamedIn[2]; }, 10));
  EXPECT_EQ(Views(), "tree_lv0 tree_lv0 tree_lv2 tree_lv2 tree_lv4 ");
  for (const JobGroupEntry& e : entries) EXPECT_EQ(e.active, 0);

  // Far away: level 0, last drawn at serial 10, is kept at serial 11 and dropped at 12.
  lod.slotModels[lod.levelSlots[0]]->m_drawframe = 10;
  lod.level = 4;
  StreamLodLevels(&lod, "", 1, 11);
  EXPECT_EQ(lod.streamedIn[0], 1);
  EXPECT_FALSE(UnloadLodLevel(&lod, 0, 11));
  StreamLodLevels(&lod, "", 1, 12);
  EXPECT_EQ(lod.streamedIn[0], 0);
  EXPECT_EQ(lod.streamedIn[2], 0);
  EXPECT_EQ(Views(), "tree_lv4 tree_lv4 tree_lv4 tree_lv4 tree_lv4 ");

  // A request made and then left behind is cancelled; nothing leaks once the group is polled.
  lod.level = 0;
  StreamLodLevels(&lod, "", 1, 20);
  lod.level = 4;
  StreamLodLevels(&lod, "", 1, 20);
  ReleaseLodModels(&lod, &group);
  for (int k = 0; k < 2000; ++k) {
    JobGroupPoll(&group);
    bool busy = false;
    for (const JobGroupEntry& e : entries) busy |= e.active != 0;
    if (!busy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CLib2JobMgr::Shutdown(&mgr);
  for (const JobGroupEntry& e : entries) EXPECT_EQ(e.active, 0);
}

}  // namespace
