#include "game/portrait_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/portraits.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/button_glyphs.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"
#include "support/script_command_args.h"
#include "support/temp_dir.h"
#include "writers/itp_writer.h"

namespace {

using script_args::Arg;

constexpr uint16_t kLoad = 0x8044, kUnload = 0x8045, kCreate = 0x8046, kClose = 0x8047, kAnime = 0x8048,
                   kChange = 0x80E5, kScreenshot = 0x816B, kSetKoma = 0x80DD, kVibrate = 0x80E2,
                   kCreateKoma = 0x80DB, kCloseKoma = 0x80DC, kKomaInfo = 0x80DE, kKomaColor = 0x80DF,
                   kMoveKoma = 0x80E0, kMoveKomaEx = 0x80E1, kVibrateKoma = 0x80E3;

class PortraitCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    ResetButtonGlyphs();
    scene_->context = context_.get();
    context_->scene = scene_.get();
    context_->releaseNow = 1;
    SetSceneRequestContext(context_.get());
    FillScriptHandlers(table_);
    InstallPortraitCommands(table_);
  }
  void TearDown() override {
    PortraitRelease(context_.get(), set(), -1);
    GetSceneHooks().services[kSvcPortraitRelease] = nullptr;
    SetSceneRequestContext(nullptr);
    ResetButtonGlyphs();
    ResetGameArea();
  }

  // Runs one command; it must finish at once and let the thread go on; what it logged.
  std::string Run(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    return CaptureStdout([&] {
      EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
      EXPECT_EQ(done, 1);
      EXPECT_EQ(run.cont, 1);
    });
  }
  // A shown portrait at (0, 0), opaque white.
  void Show(int32_t n) { Run(kCreate, {n, 0.0, 0.0, 0.0, 0.0, 64.0, 64.0, 1.0, 0xFFFFFF, 0}); }
  void Frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      PortraitUpdate(context_.get(), set(), 1.0f);
      KomaUpdate(&scene_->komas, 1.0f);
    }
  }
  PortraitSet* set() { return context_->portraits.get(); }
  Portrait& portrait(int32_t n) { return set()->portraits[n]; }
  KomaPanel& panel(int32_t number) { return scene_->komas.panels[number - 1]; }
  void MakePanel(int32_t number) {
    Run(kCreateKoma, {number, 0.0, 0.0, 100.0, 0.0, 100.0, 100.0, 0.0, 100.0, 10, 0, 0, 0.0, 0.0});
  }

  ScriptHandler table_[kScriptCommandCount] = {};
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

// The eased share of the way after half (or a quarter) of the frames, per kind and exponent.
TEST_F(PortraitCommandTest, AnimationKindsEaseThePositionByTheirCurves) {
  const float sine = static_cast<float>(std::pow(1.0 - std::sin(0.25 * 3.141593), 2.0) * 0.5);
  const struct {
    int32_t kind;
    float exponent;
    int32_t elapsed;  // of 20 frames
    float share;
  } cases[] = {
      {1, 0.0f, 10, 0.5f},                 // linear
      {6, 0.5f, 10, 1.0f - 0.0625f},       // starts fast: 1 - (1 - p)^4
      {6, 2.0f, 10, 0.0625f},              // starts slowly: p^4
      {6, 1.0f, 10, 0.25f},                // p^2
      {6, 0.0f, 10, 0.5f},                 // no exponent: linear, not a jump to infinity
      {6, -1.0f, 10, 0.5f},
      {7, 2.0f, 5, sine},                  // the sine curve below the middle
      {7, 2.0f, 15, 1.0f - sine},          // and its mirror above
      {7, 2.0f, 10, 0.5f},
  };
  for (const auto& c : cases) {
    std::memset(set()->animes, 0, sizeof set()->animes);
    Show(0);
    Run(kAnime, {0, c.kind, 200.0, 100.0, static_cast<double>(c.exponent), 0.0, 20});
    Frames(c.elapsed);
    EXPECT_NEAR(portrait(0).x, 200.0f * c.share, 0.01f) << c.kind << " " << c.exponent << " " << c.elapsed;
    EXPECT_NEAR(portrait(0).y, 100.0f * c.share, 0.01f) << c.kind << " " << c.exponent << " " << c.elapsed;
    Frames(20 - c.elapsed);
    EXPECT_FLOAT_EQ(portrait(0).x, 200.0f);
    EXPECT_EQ(set()->animes[0].kind, 0) << "the slot is freed at the end";
  }
}

// Kind 10 fades the tint's alpha along the power curve of its second value: t^4 for 2,
// 1 - (1 - t)^4 for 0.5.
TEST_F(PortraitCommandTest, AlphaFadeFollowsItsExponent) {
  const struct {
    double exponent;
    float share;  // after 10 of 20 frames
  } cases[] = {{2.0, 0.0625f}, {0.5, 1.0f - 0.0625f}};
  for (const auto& c : cases) {
    std::memset(set()->animes, 0, sizeof set()->animes);
    Show(0);
    Run(kAnime, {0, 10, 0.0, c.exponent, 0.0, 0.0, 0});
    ASSERT_EQ(portrait(0).colour >> 24, 0u);
    Run(kAnime, {0, 10, 1.0, c.exponent, 0.0, 0.0, 20});
    Frames(10);
    EXPECT_NEAR(static_cast<float>(portrait(0).colour >> 24), 255.0f * c.share, 1.0f) << c.exponent;
    EXPECT_EQ(portrait(0).colour & 0xFFFFFFu, 0xFFFFFFu) << "the tint's colour stays";
    Frames(10);
    EXPECT_EQ(portrait(0).colour >> 24, 255u);
  }
}

// A blur amount above 0 asks the UI for the portrait's blurred copy once; a new texture drops it.
TEST_F(PortraitCommandTest, BlurAmountAsksForTheBlurredCopyOnce) {
  static int32_t made = 0, released = 0;
  made = released = 0;
  GetPortraitHooks().makeBlur = [](PortraitSet* s, int32_t n) {
    ++made;
    s->portraits[n].hasBlur = 1;
  };
  GetPortraitHooks().releaseBlur = [](PortraitSet*, int32_t) { ++released; };
  Show(4);
  Frames(1);
  EXPECT_EQ(made, 0);
  Run(kAnime, {4, 11, 2.0, 0.0, 0.0, 0.0, 0});
  EXPECT_EQ(made, 1);
  Frames(3);
  EXPECT_EQ(made, 1);
  Run(kLoad, {4, "face/missing.png"});
  EXPECT_EQ(released, 1);
  EXPECT_EQ(portrait(4).hasBlur, 0);
  Frames(1);
  EXPECT_EQ(made, 2) << "the update makes it again for the new texture";
  PortraitRelease(context_.get(), set(), 4);
  EXPECT_EQ(released, 2);
}

// With no frames the property is set at once; the slides then do nothing.
TEST_F(PortraitCommandTest, AnimationWithoutFramesSetsThePropertyAtOnce) {
  Show(2);
  Run(kAnime, {2, 1, 30.0, 40.0, 0.0, 0.0, 0});
  EXPECT_EQ(portrait(2).x, 30.0f);
  EXPECT_EQ(portrait(2).y, 40.0f);
  Run(kAnime, {2, 8, 500.0, 500.0, 2.0, 100.0, 0});
  Run(kAnime, {2, 9, 0.0, 0.0, 2.0, 100.0, 0});
  EXPECT_EQ(portrait(2).x, 30.0f);
  EXPECT_EQ(portrait(2).y, 40.0f);
  // Colour from four 0..1 values; kind 10 then replaces only the alpha byte.
  Run(kAnime, {2, 3, 1.0, 0.5, 0.0, 1.0, 0});
  EXPECT_EQ(portrait(2).colour, 0xFFFF7F00u);
  Run(kAnime, {2, 10, 0.5, 0.0, 0.0, 0.0, 0});
  EXPECT_EQ(portrait(2).colour, 0x7FFF7F00u);
  Run(kAnime, {2, 11, 3.0, 0.0, 0.0, 0.0, 0});
  EXPECT_EQ(portrait(2).blur, 3.0f);
  EXPECT_EQ(set()->animes[0].kind, 0);
  EXPECT_NE(Run(kAnime, {32, 1, 1.0, 1.0, 0.0, 0.0, 0}).find("Portrait SetAnime no okashi"), std::string::npos);
}

// Slides move along the direction code over the distance; the slide out starts where the
// portrait stands.
TEST_F(PortraitCommandTest, SlidesRunAlongTheirDirection) {
  Show(1);
  Run(kAnime, {1, 1, 50.0, 60.0, 0.0, 0.0, 0});
  Run(kAnime, {1, 9, 0.0, 0.0, 2.0, 100.0, 10});  // right
  Frames(10);
  EXPECT_FLOAT_EQ(portrait(1).x, 150.0f);
  EXPECT_FLOAT_EQ(portrait(1).y, 60.0f);
  Run(kAnime, {1, 8, 10.0, 20.0, 4.0, 100.0, 10});  // in from below
  Frames(1);
  EXPECT_NEAR(portrait(1).y, 20.0f + (1.0f - std::pow(0.1f, 0.65f)) * 100.0f, 0.01f);
  EXPECT_FLOAT_EQ(portrait(1).x, 10.0f);
  Frames(9);
  EXPECT_FLOAT_EQ(portrait(1).y, 20.0f);
}

TEST_F(PortraitCommandTest, CloseStopsThePortraitsAnimationsAndAFullTableDropsTheRest) {
  Show(3);
  Show(4);
  Run(kAnime, {3, 1, 100.0, 0.0, 0.0, 0.0, 10});
  Run(kAnime, {4, 1, 100.0, 0.0, 0.0, 0.0, 10});
  Run(kClose, {3});
  Frames(5);
  EXPECT_EQ(portrait(3).shown, 0);
  EXPECT_EQ(portrait(3).x, 0.0f);
  EXPECT_FLOAT_EQ(portrait(4).x, 50.0f);
  // A negative number closes every shown portrait.
  Run(kClose, {-1});
  EXPECT_EQ(portrait(4).shown, 0);
  for (PortraitAnime& a : set()->animes) EXPECT_EQ(a.kind, 0);
  Show(5);
  for (int32_t i = 0; i < kPortraitAnimeSlots; ++i) Run(kAnime, {5, 2, 2.0, 2.0, 0.0, 0.0, 10});
  Run(kAnime, {5, 1, 100.0, 0.0, 0.0, 0.0, 10});
  Frames(10);
  EXPECT_EQ(portrait(5).x, 0.0f);
  EXPECT_FLOAT_EQ(portrait(5).scaleX, 2.0f);
}

TEST_F(PortraitCommandTest, CreateSetsThePortraitUpAndRefusesNumbersOutOfRange) {
  Run(kAnime, {6, 2, 3.0, 3.0, 0.0, 0.0, 0});
  portrait(6).panel = 5;
  portrait(6).blur = 2.0f;
  EXPECT_EQ(Run(kCreate, {6, 10.0, 20.0, 1.0, 2.0, 3.0, 4.0, 0.5, 0x123456, 0xABCDEF}), "");
  const Portrait& p = portrait(6);
  EXPECT_EQ(p.shown, 1);
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.source[3], 4.0f);
  EXPECT_EQ(p.scaleX, 1.0f);
  EXPECT_EQ(p.panel, kPortraitNoPanel);
  EXPECT_EQ(p.blur, 0.0f);
  EXPECT_EQ(p.colour, 0x7F123456u);
  EXPECT_EQ(p.colour2, 0xFFABCDEFu);
  // Alpha is clamped; a shown portrait is set up again with a word in the log.
  EXPECT_NE(Run(kCreate, {6, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.5, 0, 0}).find("Portrait Create mou aru"),
            std::string::npos);
  EXPECT_EQ(p.colour >> 24, 255u);
  Run(kCreate, {6, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, -1.0, 0, 0});
  EXPECT_EQ(p.colour >> 24, 0u);
  for (int32_t n : {32, -1})
    EXPECT_NE(Run(kCreate, {n, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, 0}).find("Portrait Create no okashi"),
              std::string::npos);
  for (const Portrait& q : set()->portraits) {
    if (&q != &p) {
      EXPECT_EQ(q.shown, 0);
    }
  }
}

// Portrait -1 shakes the shown portraits the selector picks: -3 all, -2 those in any panel,
// n those in panel n.
TEST_F(PortraitCommandTest, VibrateSelectorsPickTheirPortraits) {
  const int32_t panels[] = {kPortraitNoPanel, 5, 6, 5, 0};
  const struct {
    int32_t selector;
    std::vector<int32_t> shaken;
  } cases[] = {{-3, {0, 1, 2, 4}}, {-2, {1, 2}}, {5, {1}}, {6, {2}}, {7, {}}};
  for (const auto& c : cases) {
    for (int32_t n = 0; n < 5; ++n) {
      portrait(n) = Portrait{};
      Show(n);
      Run(kSetKoma, {n, panels[n]});
    }
    portrait(3).shown = 0;
    Run(kVibrate, {-1, c.selector, 3, 2, 2, 5, 0, 0, 30});
    for (int32_t n = 0; n < 5; ++n) {
      const bool expected = std::find(c.shaken.begin(), c.shaken.end(), n) != c.shaken.end();
      EXPECT_EQ(portrait(n).shake.count, expected ? 30 : 0) << c.selector << " " << n;
      if (!expected) continue;
      // Amplitude in tenths of a pixel; step = amplitude x speed / 5.
      EXPECT_EQ(portrait(n).shake.amplitude[0], 30);
      EXPECT_EQ(portrait(n).shake.amplitude[1], 20);
      EXPECT_EQ(portrait(n).shake.step[0], 12);
      EXPECT_EQ(portrait(n).shake.step[1], 20);
    }
  }
  EXPECT_NE(Run(kVibrate, {40, 0, 3, 3, 1, 1, 0, 0, 10}).find("Portrait Vibrate portrait_no okashi"),
            std::string::npos);
  EXPECT_NE(Run(kVibrate, {3, 0, 3, 3, 1, 1, 0, 0, 10}).find("Portrait Vibrate not create portrait"),
            std::string::npos);
  EXPECT_EQ(portrait(3).shake.count, 0);
}

// The offset bounces within the amplitude while the count runs, then settles to 0; random
// amplitudes stay between three quarters and all of the amplitude.
TEST_F(PortraitCommandTest, AShakeBouncesWithinItsAmplitudeAndSettles) {
  Show(0);
  Run(kVibrate, {0, 0, 2, 0, 5, 0, 0, 0, 6});
  const int8_t expected[] = {20, 0, -20, 0, 20, 0};
  for (int8_t offset : expected) {
    Frames(1);
    EXPECT_EQ(portrait(0).shake.offset[0], offset);
  }
  Run(kVibrate, {0, 0, 2, 0, 1, 0, 0, 0, 3});
  Frames(3);
  EXPECT_NE(portrait(0).shake.offset[0], 0);
  Frames(10);
  EXPECT_EQ(portrait(0).shake.offset[0], 0);
  for (int32_t i = 0; i < 20; ++i) {
    Run(kVibrate, {0, 0, 4, 4, 2, 2, 1, 1, 3});
    EXPECT_GE(portrait(0).shake.amplitude[0], 30);
    EXPECT_LT(portrait(0).shake.amplitude[0], 40);
    EXPECT_GE(portrait(0).shake.step[0], 8);
    EXPECT_LT(portrait(0).shake.step[0], 8 + 12);
  }
}

TEST_F(PortraitCommandTest, PanelsAreCreatedClosedAndRemoved) {
  MakePanel(20);
  const KomaPanel& k = panel(20);
  EXPECT_EQ(k.length, 10);
  EXPECT_EQ(k.colour, 0xFF000000u);
  EXPECT_EQ(k.colour2, 0xFFFFFFFFu);
  EXPECT_EQ(k.style, 7);
  EXPECT_EQ(k.corners[4], 100.0f);
  Run(kKomaColor, {20, 0x1FF, 2, 3, 4, 5, 0x106});
  EXPECT_EQ(k.colour, 0xFFFF0203u);
  EXPECT_EQ(k.colour2, 0xFF040506u);
  EXPECT_NE(Run(kCreateKoma, {20, 1.0, 1.0, 2.0, 1.0, 2.0, 2.0, 1.0, 2.0, 4, 1, 2, 0.5, 0.25})
                .find("koma already existed : CKomaWindow::Create"),
            std::string::npos);
  EXPECT_EQ(k.colour, 0xFF000000u);
  EXPECT_EQ(k.length, 4);
  EXPECT_EQ(k.openStyle[1], 2);
  Frames(6);
  EXPECT_EQ(k.timer, 4);
  Run(kCloseKoma, {20, 3, 0, 0, 0.0, 0.0});
  EXPECT_EQ(k.closing, 1);
  Frames(2);
  EXPECT_EQ(k.length, 3);
  Frames(1);
  EXPECT_EQ(k.length, 0);
  // Closing a panel that does not exist does not bring it into being.
  Run(kCloseKoma, {3, 5, 0, 0, 0.0, 0.0});
  EXPECT_EQ(panel(3).length, 0);
  Run(kCreateKoma, {21, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0, 10, 0, 0, 0.0, 0.0});
  for (int32_t n = 1; n <= kKomaCount; ++n) EXPECT_EQ(panel(n).length, 0) << n;
}

TEST_F(PortraitCommandTest, KomaInfoStyleFollowsTheShowFlagAndStyle) {
  MakePanel(1);
  const struct {
    int32_t show, style, flags;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {1, 2, 3}, {0, 2, 2}, {1, 1, 7}, {0, 5, 6}};
  for (const auto& c : cases) {
    Run(kKomaInfo, {1, c.show, c.style});
    EXPECT_EQ(panel(1).style, c.flags) << c.show << " " << c.style;
  }
}

// Modes 1, 6 and 7 without frames move at once, other modes without frames stay; with frames
// the corners run to the target, eased for modes 6 and 7.
TEST_F(PortraitCommandTest, PanelMovesByModeAndFrames) {
  const struct {
    int32_t mode;
    float easing;
    int32_t frames;
    int32_t elapsed;
    float share;  // of the move after `elapsed` frames
  } cases[] = {{2, 0.0f, 0, 0, 0.0f},  {1, 0.0f, 0, 0, 1.0f},  {6, 0.0f, 0, 0, 1.0f},   {7, 2.0f, 0, 0, 1.0f},
               {2, 0.0f, 10, 5, 0.5f}, {6, 2.0f, 10, 5, 0.0625f}, {6, 0.5f, 10, 5, 0.9375f}, {3, 0.0f, 10, 10, 1.0f}};
  for (const auto& c : cases) {
    std::memset(&scene_->komas, 0, sizeof scene_->komas);
    MakePanel(4);
    Run(kMoveKoma, {4, c.mode, 40.0, -20.0, static_cast<double>(c.easing), c.frames});
    Frames(c.elapsed);
    EXPECT_NEAR(panel(4).corners[0], 40.0f * c.share, 0.01f) << c.mode << " " << c.frames;
    EXPECT_NEAR(panel(4).corners[5], 100.0f - 20.0f * c.share, 0.01f) << c.mode << " " << c.frames;
  }
  // The explicit corners; a ninth move while eight run is dropped.
  std::memset(&scene_->komas, 0, sizeof scene_->komas);
  MakePanel(4);
  MakePanel(5);
  for (int32_t i = 0; i < kKomaMoveSlots; ++i)
    Run(kMoveKomaEx, {4, 2, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.0, 10});
  Run(kMoveKomaEx, {5, 2, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.0, 10});
  Frames(10);
  EXPECT_EQ(panel(4).corners[7], 8.0f);
  EXPECT_EQ(panel(5).corners[0], 0.0f);
}

TEST_F(PortraitCommandTest, VibrateKomaShakesExistingPanels) {
  MakePanel(2);
  MakePanel(9);
  Run(kVibrateKoma, {-3, 1, 1, 5, 5, 0, 0, 12});
  EXPECT_EQ(panel(2).shake.count, 12);
  EXPECT_EQ(panel(9).shake.count, 12);
  EXPECT_EQ(panel(3).shake.count, 0);
  EXPECT_EQ(panel(2).shake.amplitude[0], 10);
  EXPECT_NE(Run(kVibrateKoma, {21, 1, 1, 1, 1, 0, 0, 5}).find("Koma Vibrate koma_no okashi"), std::string::npos);
  EXPECT_NE(Run(kVibrateKoma, {3, 1, 1, 1, 1, 0, 0, 5}).find("Koma Vibrate not create koma"), std::string::npos);
  EXPECT_EQ(panel(3).shake.count, 0);
}

TEST_F(PortraitCommandTest, ThreeDimensionalPortraitCommandsOnlyFinish) {
  Show(0);
  const Portrait before = portrait(0);
  for (uint16_t op = 0x8049; op <= 0x804D; ++op) EXPECT_EQ(Run(op, {0, 1, 2.0, 3.0}), "");
  EXPECT_EQ(std::memcmp(&before, &portrait(0), sizeof before), 0);
}

// Pictures need a device: the texture manager of a reference kernel.
class PortraitPictureTest : public PortraitCommandTest {
 protected:
  void SetUp() override {
    PortraitCommandTest::SetUp();
    ASSERT_EQ(harness_.Start(), 1);
    context_->textures = &textures_;
    context_->kernel = harness_.kernel();
  }
  void TearDown() override {
    PortraitCommandTest::TearDown();
    harness_.Stop();
  }
  CTexMgr_Y textures_;
  KernelHarness harness_{KernelHarness::WithTexMgr(&textures_)};
};

// A screenshot portrait shares the "PRSS" texture: empty until the next capture puts the last
// drawn frame in it.
TEST_F(PortraitPictureTest, ScreenshotPortraitShowsTheLastDrawnFrame) {
  RenderContext* k = harness_.kernel();
  ASSERT_EQ(harness_.Frame(0xFF204080u), 1);
  Run(kScreenshot, {0});
  const int32_t slot = portrait(0).texture;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(FindTexByName(&textures_, "PRSS", 0), slot);
  ASSERT_NE(portrait(0).screenshot, nullptr);
  EXPECT_EQ(portrait(0).screenshotPending, 1);
  EXPECT_EQ(KernelHarness::Pixel(textures_.records[slot].texture, 3, 3) & 0xFFFFFFu, 0u);  // zeros
  // A second screenshot portrait takes a reference; it holds no block of its own.
  Run(kScreenshot, {1});
  EXPECT_EQ(portrait(1).texture, slot);
  EXPECT_EQ(portrait(1).screenshot, nullptr);
  EXPECT_EQ(TexSlotRefCount(&textures_, slot), 2);

  SetState(k, SS_DMA_SET, 0, 0);
  PortraitCaptureScreens(k, set());
  SetState(k, SS_DMA_START, 0, 0);
  FlushDrawCommands(k);
  EXPECT_EQ(portrait(0).screenshotPending, 0);
  EXPECT_EQ(KernelHarness::Pixel(textures_.records[slot].texture, 3, 3), 0xFF804020u);
  EXPECT_EQ(KernelHarness::Pixel(textures_.records[slot].texture, 319, 179), 0xFF804020u);

  Run(kUnload, {0});
  EXPECT_EQ(portrait(0).texture, -1);
  EXPECT_EQ(portrait(0).screenshot, nullptr);
  EXPECT_EQ(TexSlotRefCount(&textures_, slot), 1);
  Run(kUnload, {-1});
  EXPECT_EQ(FindTexByName(&textures_, "PRSS", 0), -1);
  EXPECT_NE(Run(kScreenshot, {32}).find("Portrait LoadTex no okashi"), std::string::npos);
}

// The old picture stays for the cross-fade's frames and is let go when the count runs out.
TEST_F(PortraitPictureTest, ChangeKeepsTheOldPictureForTheCrossFade) {
  const std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
  const int32_t old = CreateTex(&textures_, "oldface", 4, 4, pixels.data(), nullptr, 0);
  ASSERT_GE(old, 0);
  Show(7);
  portrait(7).texture = old;
  Run(kChange, {7, "face/missing.png", 30});
  EXPECT_EQ(portrait(7).previousTexture, old);
  EXPECT_EQ(portrait(7).texture, -1);
  EXPECT_EQ(portrait(7).fadeLength, 30);
  Frames(29);
  EXPECT_EQ(portrait(7).previousTexture, old);
  EXPECT_EQ(FindTexByName(&textures_, "oldface", 0), old);
  Frames(1);
  EXPECT_EQ(portrait(7).previousTexture, -1);
  EXPECT_EQ(FindTexByName(&textures_, "oldface", 0), -1);
  EXPECT_NE(Run(kChange, {40, "face/a.png", 30}).find("Portrait LoadTex no okashi"), std::string::npos);
}

// A load takes the picture from the data root, names it to the help overlay by its base name and
// keeps help pictures with a keyboard variant in the UI cache; the unload forgets both.
TEST_F(PortraitPictureTest, LoadRegistersThePictureAndUnloadForgetsIt) {
  TempDir dir("portraits");
  itp::Options options;
  options.width = options.height = 8;
  options.format = 5;
  options.layout = 5;
  itp::Bytes rgba;
  for (int32_t i = 0; i < 64; ++i) rgba.insert(rgba.end(), {200, 100, 50, 255});
  dir.Write("visual/help/hp_b03.itp", itp::Write(options, {rgba}));
  // The data root points at the fixture for this test only.
  struct DataRoot {
    PathState* paths = GetPathState();
    std::string saved = paths->dataFolder;
    ~DataRoot() { std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", saved.c_str()); }
  } root;
  PathState* paths = root.paths;
  std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", dir.path().c_str());
  std::snprintf(harness_.kernel()->paths.dataFolder, sizeof harness_.kernel()->paths.dataFolder, "%s",
                dir.path().c_str());
  Run(kLoad, {9, "visual/help/hp_b03.itp"});
  const int32_t slot = portrait(9).texture;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(TexWidth(&textures_, slot), 8);
  EXPECT_EQ(GetHelpGlyphOverlay(0).picturesInUse.at(9), "hp_b03");
  EXPECT_EQ(GetUiTextureCache().paths.count(9), 1u);
  // Loading again lets go of the first reference before taking the next.
  Run(kLoad, {9, "visual/help/hp_b03.itp"});
  const int32_t again = portrait(9).texture;
  ASSERT_GE(again, 0);
  EXPECT_EQ(TexSlotRefCount(&textures_, again), 1);
  Run(kUnload, {9});
  EXPECT_EQ(portrait(9).texture, -1);
  EXPECT_EQ(GetHelpGlyphOverlay(0).picturesInUse.count(9), 0u);
  EXPECT_EQ(GetUiTextureCache().paths.count(9), 0u);
  EXPECT_NE(Run(kLoad, {32, "visual/help/hp_b03.itp"}).find("Portrait LoadTex no okashi"), std::string::npos);
}

// The scene's teardown lets go of the portraits' pictures through the service the commands
// install.
TEST_F(PortraitPictureTest, SceneTeardownServiceReleasesEveryPortrait) {
  ASSERT_EQ(harness_.Frame(0xFF000000u), 1);
  Run(kScreenshot, {4});
  ASSERT_GE(portrait(4).texture, 0);
  SceneServiceCall(kSvcPortraitRelease, scene_.get());
  EXPECT_EQ(portrait(4).texture, -1);
  EXPECT_EQ(portrait(4).screenshot, nullptr);
  EXPECT_EQ(FindTexByName(&textures_, "PRSS", 0), -1);
}

}  // namespace
