#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hal/window.h"
#include "platform/display_modes.h"

namespace {

class DisplayModesTest : public testing::Test {
 protected:
  void SetUp() override { hal::headless::Reset(); }
  void TearDown() override { hal::headless::Reset(); }

  std::vector<std::string> Build(std::vector<hal::DisplayModeInfo> system, size_t maxCount) {
    hal::headless::SetDisplayModes(system.data(), static_cast<int32_t>(system.size()));
    DisplayModeList list;
    BuildDisplayModeList(list, maxCount);
    std::vector<std::string> labels;
    for (const DisplayMode& m : list.modes) labels.push_back(m.label);
    return labels;
  }
};

TEST_F(DisplayModesTest, OnlyWideModesOfAtLeast720LinesAbove58HzAreOffered) {
  const auto labels = Build({{1366, 768, 60, 32},
                             {1280, 1024, 60, 32},
                             {1024, 768, 60, 32},
                             {1280, 720, 50, 32},
                             {1280, 720, 60, 32},
                             {1280, 719, 60, 32},
                             {1366, 768, 60, 16},  // same mode at another depth: once
                             {0, 0, 60, 32}},
                            21);
  EXPECT_EQ(labels, (std::vector<std::string>{"1280x720@60", "1366x768@60"}));
}

TEST_F(DisplayModesTest, FiftyNineHertzFoldsIntoSixtyWhereBothExist) {
  EXPECT_EQ(Build({{1920, 1080, 59, 32}, {1920, 1080, 60, 32}, {1280, 720, 60, 32}}, 21),
            (std::vector<std::string>{"1280x720@60", "1920x1080@60"}));
  const hal::DisplayModeInfo pair[] = {{1920, 1080, 60, 32}, {1920, 1080, 59, 32}};
  hal::headless::SetDisplayModes(pair, 2);
  DisplayModeList list;
  BuildDisplayModeList(list, 21);
  ASSERT_EQ(list.found.size(), 1u);
  EXPECT_STREQ(list.found.begin()->label, "1920x1080@60");
  // Without its 60 Hz twin it stays; the lowest mode gives way to the default 720p.
  EXPECT_EQ(Build({{1920, 1080, 59, 32}, {2560, 1440, 60, 32}}, 21),
            (std::vector<std::string>{"1280x720@60", "2560x1440@60"}));
  EXPECT_EQ(Build({{1920, 1080, 59, 32}, {2560, 1440, 60, 32}, {1280, 720, 60, 32}}, 21),
            (std::vector<std::string>{"1280x720@60", "1920x1080@59", "2560x1440@60"}));
}

TEST_F(DisplayModesTest, TheHighestModesAreKeptAndTheDefaultIsAlwaysOffered) {
  std::vector<hal::DisplayModeInfo> system;
  for (uint32_t i = 0; i < 30; ++i) system.push_back({1600 + 64 * i, 900, 60, 32});
  hal::headless::SetDisplayModes(system.data(), 30);
  DisplayModeList list;
  BuildDisplayModeList(list, 21);
  ASSERT_EQ(list.modes.size(), 21u);
  EXPECT_EQ(list.found.size(), 30u);
  EXPECT_STREQ(list.modes.front().label, "1280x720@60");
  EXPECT_EQ(list.modes[1].width, 1600u + 64 * 10);
  EXPECT_EQ(list.modes.back().width, 1600u + 64 * 29);
  for (size_t i = 2; i < list.modes.size(); ++i) EXPECT_LT(list.modes[i - 1], list.modes[i]);

  // Nothing usable: the default alone.
  EXPECT_EQ(Build({{1024, 768, 60, 32}}, 21), (std::vector<std::string>{"1280x720@60"}));
  EXPECT_EQ(Build({}, 21), (std::vector<std::string>{"1280x720@60"}));
}

TEST_F(DisplayModesTest, TheListIsBuiltOnceAndRebuiltOnRequest) {
  const hal::DisplayModeInfo modes[] = {{1920, 1080, 60, 32}, {2560, 1440, 144, 32}, {1280, 720, 60, 32}};
  hal::headless::SetDisplayModes(modes, 3);
  // Other callers read what is there and keep only the highest mode.
  DisplayModeList& first = GetDisplayModeList(1, true);
  EXPECT_EQ(&GetDisplayModeList(21, false), &first);
  ASSERT_EQ(first.modes.size(), 1u);
  EXPECT_STREQ(first.modes[0].label, "1280x720@60");

  DisplayModeList& rebuilt = GetDisplayModeList(21, true);
  EXPECT_EQ(&rebuilt, &first);
  ASSERT_EQ(rebuilt.modes.size(), 3u);
  EXPECT_EQ(FindDisplayMode(1920, 1080, 60), 1);
  EXPECT_EQ(FindDisplayMode(2560, 1440, 144), 2);
  EXPECT_EQ(FindDisplayMode(1920, 1080, 59), -1);
  EXPECT_EQ(FindDisplayMode(800, 600, 60), -1);

  DisplayMode mode{1920, 1080, 60, {}};
  DisplayModeLabel(mode);
  EXPECT_STREQ(mode.label, "1920x1080@60");
}

}  // namespace
