#include "game/pad_vibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "hal/pad.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/temp_dir.h"
#include "support/vib_table_writer.h"

namespace pad_vibration_test {
namespace {

using vib_table::Pattern;

// A motor speed no test pattern sends: set on the pad before a mix, it shows that nothing went out.
constexpr uint16_t kUnsent = 12345;
float g_leader[3];
bool g_hasLeader = false;

constexpr int32_t kSteady = 10;    // attack 0, hold 100, release 0: full strength at once
constexpr int32_t kPoint7 = 11;    // 0.7 on both motors
constexpr int32_t kRamp = 12;      // attack 4
constexpr int32_t kNan = 13;       // a NaN left strength

class PadVibrationTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    ResetGameArea();
    PathStateClear(paths_.get());
    std::strncpy(paths_->rootFolder, dir_.path().c_str(), kPathSize - 1);
    InstallPathState(paths_.get());
    g_hasLeader = false;
    hal::headless::ScriptPad(0, hal::PadGamepad{});
    GetVibrationHooks().leaderPosition = [](float* xyz) {
      std::memcpy(xyz, g_leader, sizeof g_leader);
      return g_hasLeader;
    };
  }
  void TearDown() override {
    DestroyPadVibration();
    hal::headless::ResetPads();
    InstallPathState(nullptr);
    ResetGameArea();
  }
  void Start(const std::vector<uint8_t>& file) {
    dir_.Write("text/vib.tbb", file);
    InitPadVibration(&game_, &record_);
  }
  void StartDefault() {
    Start(vib_table::Table({{kSteady, 1.0f, 0.5f, 0.0f, 100.0f, 0.0f},
                            {kPoint7, 0.7f, 0.7f, 0.0f, 100.0f, 0.0f},
                            {kRamp, 1.0f, 1.0f, 4.0f, 0.0f, 0.0f},
                            {kNan, std::nanf(""), 1.0f, 0.0f, 100.0f, 0.0f},
                            {kVibrationPulseKey, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
                           1, std::nullopt, 8));
    ASSERT_TRUE(VibrationReady(record_));
  }
  // One mix; the motor speeds sent, or none.
  std::vector<std::pair<uint16_t, uint16_t>> Mix(float step = 1.0f) {
    hal::PadSetVibration(0, kUnsent, kUnsent);
    MixPadVibration(step);
    return LastSent();
  }
  // What the pad's motors were set to since kUnsent, or none.
  static std::vector<std::pair<uint16_t, uint16_t>> LastSent() {
    uint16_t left = 0, right = 0;
    hal::headless::PadVibration(0, &left, &right);
    if (left == kUnsent && right == kUnsent) return {};
    return {{left, right}};
  }
  using Sent = std::vector<std::pair<uint16_t, uint16_t>>;

  TempDir dir_{"vib"};
  std::unique_ptr<PathState> paths_ = std::make_unique<PathState>();
  GameContext game_{};
  VibrationRecord record_{};
  int owners_[40] = {};
};

// A file that is missing, of another version, shorter than its header promises, or whose header
// sizes are negative or overflow, leaves vibration off: every call answers at once.
TEST_F(PadVibrationTest, ABadPatternFileLeavesVibrationOffForTheRun) {
  const Pattern one{kSteady, 1.0f, 1.0f, 0.0f, 10.0f, 0.0f};
  const std::vector<uint8_t> full = vib_table::Table({one, one});
  std::vector<uint8_t> truncated = full;
  truncated.resize(full.size() - 1);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool write;
  } cases[] = {
      {"missing", {}, false},
      {"version 2", vib_table::Table({one}, 2), true},
      {"truncated", truncated, true},
      {"header only", std::vector<uint8_t>(full.begin(), full.begin() + 20), true},
      {"negative extra", vib_table::Table({one}, 1, std::nullopt, 0, -28), true},
      {"negative count", vib_table::Table({one}, 1, -1), true},
      {"count overflowing", vib_table::Table({one}, 1, 0x7FFFFFFF), true},
      {"extra beyond the file", vib_table::Table({one}, 1, std::nullopt, 4, 0x7FFFFFF0), true},
  };
  for (const auto& c : cases) {
    std::remove(dir_.Join("text/vib.tbb").c_str());
    if (c.write) dir_.Write("text/vib.tbb", c.bytes);
    InitPadVibration(&game_, &record_);
    EXPECT_FALSE(VibrationReady(record_)) << c.what;
    EXPECT_FALSE(PlayVibration(kSteady, 0.0f, &owners_[0], nullptr, 0.0f)) << c.what;
    EXPECT_EQ(FindVibrationPattern(kSteady), -1) << c.what;
    EXPECT_EQ(SetVibrationScale(0.5f), 1.0f) << c.what;
    EXPECT_TRUE(Mix().empty()) << c.what;
    DestroyPadVibration();
  }
  // The same file whole loads, with a version-1 header and extra bytes after the patterns.
  Start(vib_table::Table({one, one}, 1, std::nullopt, 3));
  EXPECT_TRUE(VibrationReady(record_));
  EXPECT_EQ(FindVibrationPattern(kSteady), 0);
  DestroyPadVibration();
  // Bytes behind what the header accounts for are not read, however many (a sparse tail).
  dir_.Write("text/vib.tbb", vib_table::Table({one, one}, 1, std::nullopt, 3));
  std::filesystem::resize_file(dir_.Join("text/vib.tbb"), 3000000000ull);
  InitPadVibration(&game_, &record_);
  EXPECT_TRUE(VibrationReady(record_));
  EXPECT_EQ(FindVibrationPattern(kSteady), 0);
}

TEST_F(PadVibrationTest, EnvelopesMixIntoTheMotorsFrameByFrame) {
  StartDefault();
  // Attack 0: full strength on the first mix; the motors take trunc(value x 65535).
  ASSERT_TRUE(PlayVibration(kSteady, 0.0f, &owners_[0], nullptr, 0.0f));
  EXPECT_EQ(Mix(), (Sent{{65535, 32767}}));
  StopAllVibration(0.0f);
  EXPECT_EQ(record_.lastLeft, 0.0f);

  // An attack of 4 rises a quarter per step.
  ASSERT_TRUE(PlayVibration(kRamp, 0.0f, &owners_[0], nullptr, 0.0f));
  EXPECT_EQ(Mix(), Sent{});  // t = 0: level 0, as last sent: nothing goes out
  EXPECT_EQ(Mix(), (Sent{{16383, 16383}}));
  StopAllVibration(0.0f);

  // Two sources at 0.7 sum to 1.4 and are clamped to 1 before the scale.
  ASSERT_TRUE(PlayVibration(kPoint7, 0.0f, &owners_[1], nullptr, 0.0f));
  ASSERT_TRUE(PlayVibration(kPoint7, 0.0f, &owners_[2], nullptr, 0.0f));
  EXPECT_EQ(Mix(), (Sent{{65535, 65535}}));
  SetVibrationScale(0.5f);
  EXPECT_EQ(Mix(), (Sent{{32767, 32767}}));
}

TEST_F(PadVibrationTest, ThePulseGivesOneMixAtFullThenTheMotorsRestOnce) {
  StartDefault();
  ASSERT_TRUE(PlayVibration(kVibrationPulseKey, 0.0f, nullptr, nullptr, 0.0f));
  EXPECT_EQ(Mix(), (Sent{{65535, 65535}}));
  EXPECT_EQ(Mix(), (Sent{{0, 0}}));  // motors at rest are sent 0 once
  EXPECT_EQ(Mix(), Sent{});
  EXPECT_EQ(Mix(), Sent{});
  EXPECT_FALSE(record_.sources[0].active);
}

TEST_F(PadVibrationTest, ANaNStrengthRestsItsMotor) {
  StartDefault();
  ASSERT_TRUE(PlayVibration(kNan, 0.0f, &owners_[0], nullptr, 0.0f));
  EXPECT_EQ(Mix(), (Sent{{0, 65535}}));
}

TEST_F(PadVibrationTest, ARadiusWeakensWithTheLeadersDistance) {
  StartDefault();
  const float at[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  g_hasLeader = true;
  g_leader[0] = 3.0f;
  g_leader[1] = 4.0f;  // distance 5
  g_leader[2] = 0.0f;
  ASSERT_TRUE(PlayVibration(kSteady, 0.0f, &owners_[0], at, 10.0f));
  EXPECT_EQ(Mix(), (Sent{{32767, 16383}}));
  g_leader[0] = 10.0f;  // beyond the radius: silent but running
  g_leader[1] = 0.0f;
  EXPECT_EQ(Mix(), (Sent{{0, 0}}));
  EXPECT_TRUE(record_.sources[0].active);
}

TEST_F(PadVibrationTest, SourcesAreReusedByOwnerAndTheThirtyThirdIsRefused) {
  StartDefault();
  for (int32_t i = 0; i < kVibrationSources; ++i)
    ASSERT_TRUE(PlayVibration(kSteady, 0.0f, &owners_[i], nullptr, 0.0f)) << i;
  EXPECT_FALSE(PlayVibration(kSteady, 0.0f, &owners_[32], nullptr, 0.0f));
  // The same owner restarts its own source with the new pattern.
  ASSERT_TRUE(PlayVibration(kPoint7, 0.0f, &owners_[5], nullptr, 0.0f));
  EXPECT_EQ(record_.sources[5].current.pattern->key, kPoint7);
  EXPECT_EQ(record_.sources[5].previous.pattern->key, kSteady);
  int32_t active = 0;
  for (const VibrationSource& s : record_.sources) active += s.active;
  EXPECT_EQ(active, kVibrationSources);
}

TEST_F(PadVibrationTest, StoppingByOwnerFadesOutAndDisablingSilencesTheMotors) {
  StartDefault();
  ASSERT_TRUE(PlayVibration(kSteady, 0.0f, &owners_[0], nullptr, 0.0f));
  ASSERT_TRUE(PlayVibration(kSteady, 0.0f, &owners_[1], nullptr, 0.0f));
  EXPECT_TRUE(StopVibrationByOwner(&owners_[0], 2.0f));
  EXPECT_FALSE(StopVibrationByOwner(&owners_[9], 2.0f));
  EXPECT_EQ(Mix(), (Sent{{65535, 65535}}));  // the fade starts at 1: both sums clamp
  EXPECT_EQ(Mix(), (Sent{{65535, 49151}}));  // half way: 0.5 + 0.25
  EXPECT_EQ(Mix(), (Sent{{65535, 32767}}));  // ended once its fade time reached the length
  EXPECT_FALSE(record_.sources[0].active);
  SetPadVibrationEnabled(false);
  EXPECT_EQ(LastSent(), (Sent{{0, 0}}));
  EXPECT_EQ(Mix(), Sent{});  // at rest while disabled; the envelopes do not advance
  SetPadVibrationEnabled(true);
  EXPECT_EQ(Mix(), (Sent{{65535, 32767}}));
}

}  // namespace
}  // namespace pad_vibration_test
