// The demo's fishing data as the game reads it: the pond's carp names its model and picture,
// which the catch's loaders find under "fishing/obj" and "fishing/tex"; and the figure's motion
// set holds every fishing motion, each playing its own range
// and, when it is a one-shot, handing over to the motion the fishing mode goes on with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fishing/fishing_area.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_system.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "models/demo_models.h"
#include "render/tex_fixture.h"
#include "support/capture.h"
#include "support/motion_player.h"

namespace demo_fishing_files_test {
namespace {

const std::string kDemo = VELMARCH_DEMO_DIR;

class DemoFishingFiles : public TexFixture {
 protected:
  void SetUp() override {
    MemInit();
    TexFixture::SetUp();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    SetFolders(kDemo, kDemo);
    PathStateSetAllFolders(GetPathState(), kDemo.c_str());
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    context_->scene = scene_.get();
    scene_->context = context_.get();
    FishingFieldInstall();
    log_ = CaptureStdout([&] { started_ = FishingSystemInit(&system_, context_.get()); });
  }
  void TearDown() override {
    // The game queues the held model's release for the frame's end; this test has no frames.
    if (CNode* model = system_.rod.model) {
      system_.rod.model = nullptr;
      model->Release(0);
      delete model;
    }
    if (started_) CaptureStdout([&] { FishingSystemRelease(&system_); });
    GetFishingWorldHooks() = FishingWorldHooks{};
    TexFixture::TearDown();
  }

  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  FishingSystem system_{};
  bool started_ = false;
  std::string log_;
};

TEST_F(DemoFishingFiles, TheCarpsModelAndPictureAreFoundWhereTheCatchLooksForThem) {
  ASSERT_TRUE(started_) << log_;
  FishInfo carp;
  ASSERT_TRUE(FishLookup(&system_, &carp, 1));
  EXPECT_STREQ(carp.texts[1], "Pond Carp");
  ASSERT_NE(carp.texts[3], nullptr);
  EXPECT_EQ(std::string("fishing/obj/") + carp.texts[3] + ".it3", demo_models::kFishModel);
  EXPECT_EQ(std::string("fishing/tex/") + carp.texts[3] + ".itp", demo_models::kFishPicture);

  // The model through the catch's own loader: no fallback, the folder put back.
  const std::string before = CurrentPath(GetPathState(), "");
  bool loaded = false;
  const std::string log = CaptureStdout([&] { loaded = FishingLoadObj(&system_, FishingObjRequest{1, carp.texts[3], 0}); });
  EXPECT_TRUE(loaded) << log;
  EXPECT_EQ(log.find("cannot loadobj"), std::string::npos) << log;
  ASSERT_NE(system_.rod.model, nullptr);
  int32_t counter = 0;
  EXPECT_NE(system_.rod.model->FindNode("body", &counter), nullptr);
  EXPECT_EQ(CurrentPath(GetPathState(), ""), before);

  // The picture as the result board names it: gold in the body, clear round it.
  const std::string picture = kDemo + "/fishing/tex/" + carp.texts[3] + ".itp";
  const int32_t slot = mgr()->LoadTexFile(picture.c_str(), 0, 0);
  ASSERT_GE(slot, 0);
  const hal::gpu::Texture2D* texture = Texture(slot);
  ASSERT_NE(texture, nullptr);
  const uint32_t body = KernelHarness::Pixel(texture, 54, 36), corner = KernelHarness::Pixel(texture, 1, 1);
  EXPECT_EQ(body >> 24, 255u) << std::hex << body;
  EXPECT_GT(body & 0xFF, (body >> 16) & 0xFF) << std::hex << body;  // more red than blue
  EXPECT_EQ(corner >> 24, 0u) << std::hex << corner;
}

// Every fishing motion the mode asks for by name.
TEST(DemoFishingMotions, TheFigurePlaysEveryFishingMotion) {
  MotionPlayer p{kDemo};
  int32_t row = -1;
  const std::string log = CaptureStdout([&] { row = p.Load(kDemo + "/chr/pc_demo/pc_demo.mtd", "pc_demo"); });
  ASSERT_GE(row, 0) << log;
  // Each range of the motion set is the model's own.
  const ObjectSetRow* set = p.Row();
  for (const demo_models::FrameRange& r : demo_models::kRanges) {
    bool matched = false;
    for (int32_t i = 0; i < set->motionSetCount; ++i)
      matched = matched || (std::strcmp(set->motionSets[i].name, r.name) == 0 && set->motionSets[i].start == r.first &&
                            set->motionSets[i].end == r.last);
    EXPECT_TRUE(matched) << r.name;
  }
  struct Motion {
    const char* name;
    const char* range;
    const char* next;  // the motion after a one-shot; null for a loop
  } motions[] = {
      {"ANI_FISH_CAST", "fcast", "ANI_FISH_WAIT"},     {"ANI_FISH_WAIT", "fwait", nullptr},
      {"ANI_FISH_ROT_L", "fturn", nullptr},            {"ANI_FISH_ROT_R", "fturn", nullptr},
      {"ANI_FISH_STRIKE", "fstrike", "ANI_FISH_WAIT"}, {"ANI_FISH_FAILED", "ffail", "ANI_FISH_WAIT"},
      {"ANI_FISH_HIT", "fhit", "ANI_FISH_PULL_OFF"},   {"ANI_FISH_PULL_OFF", "fpull", nullptr},
      {"ANI_FISH_PULL_BRACE", "fbrace", nullptr},      {"ANI_FISH_LAND", "fland", "ANI_FISH_WAIT"},
      {"ANI_FISH_RESULT", "fshow", nullptr},           {"ANI_FISH_END", "fend", "ANI_WAIT"},
  };
  for (const Motion& m : motions) {
    SCOPED_TRACE(m.name);
    ASSERT_GE(p.Motion(m.name), 0);
    ASSERT_TRUE(p.Character()->SetMainMotionByName(m.name, 0, 1));
    p.Step(1.0f);
    const AnimSlot& s = p.Character()->m_anim[0];
    ASSERT_GE(s.rangeIndex, 0);
    EXPECT_STREQ(set->motionSets[s.rangeIndex].name, m.range);
    // Well past the longest range: a one-shot has handed over, a loop still plays.
    for (int32_t f = 0; f < 120; ++f) p.Step(1.0f);
    EXPECT_EQ(s.currentMotion, p.Motion(m.next ? m.next : m.name));
  }
}

}  // namespace
}  // namespace demo_fishing_files_test
