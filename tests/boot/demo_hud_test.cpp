// The demo field shows the battle HUD: the leader's status frame with the two members' bars
// under it, the skill palette, the money panel and the radar, each region compared with a
// reference screenshot under tests/data/hud/ (VELMARCH_WRITE_PICTURES=1 writes it anew from this
// run); after the leader switch the frame shows the new leader's level (the demo's members are
// levels 1, 3 and 5).
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "hal/image.h"
#include "support/picture_parity.h"

namespace demo_hud_test {
namespace {

constexpr int32_t kFrames = 80;
const std::string kReference = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/hud/demo_field.png";

// The HUD's regions on the 1920 x 1080 layout, as the demo's layout rows place them.
struct Region {
  const char* name;
  float x0, y0, x1, y1;
};
constexpr Region kRegions[] = {
    {"leader frame and member bars", 96, 54, 472, 240},
    {"skill palette", 1552, 754, 1824, 1026},
    {"money panel", 0, 977, 476, 1041},
    {"radar", 1552, 54, 1824, 326},
};

class HudRun : public BootRun {
 protected:
  hal::image::Picture Shot(const std::string& name, int32_t frames, const std::string& script);
};

hal::image::Picture HudRun::Shot(const std::string& name, int32_t frames, const std::string& script) {
  UseSmallPicture();
  PixelsFrom(frames - 2);
  SetBootFrameHook(bootfix::StepPixels);
  const std::string shot = Path(name.c_str());
  std::vector<std::string> args = {"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                                   "--screenshot", shot};
  if (!script.empty()) {
    const std::string path = Path((name + ".txt").c_str());
    std::ofstream(path) << script;
    args.push_back("--input-script");
    args.push_back(path);
  }
  const std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run(args), 0); });
  SetBootFrameHook(nullptr);
  hal::image::Picture picture;
  EXPECT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  return picture;
}

std::vector<uint32_t> Crop(const hal::image::Picture& p, const Region& r, int32_t* w, int32_t* h) {
  const float s = static_cast<float>(p.width) / 1920.0f;
  const int32_t x0 = static_cast<int32_t>(r.x0 * s), y0 = static_cast<int32_t>(r.y0 * s);
  const int32_t x1 = std::min(static_cast<int32_t>(r.x1 * s), p.width);
  const int32_t y1 = std::min(static_cast<int32_t>(r.y1 * s), p.height);
  *w = x1 - x0, *h = y1 - y0;
  std::vector<uint32_t> out;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) out.push_back(p.argb[static_cast<size_t>(y) * p.width + x]);
  return out;
}

TEST_F(HudRun, DemoFieldShowsTheHudAgainstItsReferencePicture) {
  const hal::image::Picture got = Shot("hud.png", kFrames, "37 b 1\n38 b 0\n40 b 1\n41 b 0\n");
  ASSERT_GT(got.width, 0);
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    std::vector<uint8_t> rgba;
    for (uint32_t p : got.argb)
      for (int32_t shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(p >> shift));
    ASSERT_EQ(hal::image::WritePngFile(kReference.c_str(), rgba.data(), got.width, got.height, got.width * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture want;
  ASSERT_EQ(hal::image::DecodePngFile(kReference.c_str(), 4096, &want), hal::image::Status::kOk) << kReference;
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  for (const Region& r : kRegions) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> a = Crop(got, r, &w, &h), b = Crop(want, r, &w, &h);
    const parity::Report report = parity::Compare(a, b, w, h, 3);
    EXPECT_TRUE(report.Holds()) << r.name << ": " << parity::Describe(report);
    // The piece is there: the region is not one flat colour.
    int32_t differing = 0;
    for (uint32_t p : a) differing += (p & 0xFFFFFFu) != (a[0] & 0xFFFFFFu);
    EXPECT_GT(differing, w * h / 10) << r.name;
  }
}

TEST_F(HudRun, AfterTheLeaderSwitchTheFrameShowsTheNewLeader) {
  // The greeting closed, then the D-pad's down hands the control to the second member.
  const std::string script = "37 b 1\n38 b 0\n40 b 1\n41 b 0\n120 down 1\n121 down 0\n";
  const hal::image::Picture before = Shot("before.png", 118, script);
  const hal::image::Picture after = Shot("after.png", 140, script);
  ASSERT_GT(before.width, 0);
  ASSERT_GT(after.width, 0);
  // The level at the frame's right differs between the two leaders.
  const Region mark{"level", 420, 78, 472, 104};
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> a = Crop(before, mark, &w, &h), b = Crop(after, mark, &w, &h);
  int32_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
  EXPECT_GT(changed, 3) << changed << " of " << w * h << " pixels";
}

}  // namespace
}  // namespace demo_hud_test
