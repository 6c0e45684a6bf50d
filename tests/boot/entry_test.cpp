#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/entry.h"
#include "hal/image.h"
#include "platform/settings.h"
#include "support/capture.h"
#include "support/user_folders.h"

namespace {

int RunVelmarch(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return VelmarchMain(static_cast<int>(argv.size()), argv.data());
}

// Red, green and blue of a pixel of the decoded picture.
uint32_t Rgb(const hal::image::Picture& p, int x, int y) {
  return p.argb[static_cast<size_t>(y) * p.width + x] & 0x00FFFFFFu;
}

}  // namespace

TEST(Entry, PrintsTheBannerAndEnds) {
  std::string out = CaptureStdout([] { EXPECT_EQ(RunVelmarch({"velmarch"}), 0); });
  EXPECT_EQ(out,
            "//----------------------------------------------//\n"
            "//                                              //\n"
            "// VelmarchCoreSystem Init                      //\n");
}

TEST(Entry, RefusesUnknownOptions) {
  std::string out;
  out = CaptureStdout([] { EXPECT_EQ(RunVelmarch({"velmarch", "--frobnicate"}), 2); });
  EXPECT_NE(out.find("!Err! unknown option --frobnicate"), std::string::npos);
  out = CaptureStdout([] { EXPECT_EQ(RunVelmarch({"velmarch", "--screenshot"}), 2); });
  EXPECT_NE(out.find("--screenshot needs a file name"), std::string::npos);
}

TEST(Entry, ScreenshotWritesTheTestCard) {
  ScopedUserFolders folders;
  ReleaseSettings();
  const std::string path = folders.dir().Join("card.png");
  CaptureStdout([&] { EXPECT_EQ(RunVelmarch({"velmarch", "--screenshot", path, "--headless"}), 0); });
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(path.c_str(), 4096, &picture), hal::image::Status::kOk);
  ASSERT_EQ(picture.width, 1920);
  ASSERT_EQ(picture.height, 1080);
  struct Point {
    int x, y;
    uint32_t rgb;  // 0xRRGGBB
  } points[] = {
      {120, 100, 0xFFFFFF},   // first colour bar
      {1320, 100, 0xFF0000},  // sixth bar
      {1800, 100, 0x000000},  // last bar
      {960, 900, 0x202040},   // the cleared background
      {104, 304, 0xFF0000},   // the checker's first cell, red
      {1650, 250, 0x202040},  // inside the ring gauge's hole
  };
  for (const Point& p : points) EXPECT_EQ(Rgb(picture, p.x, p.y), p.rgb) << p.x << "," << p.y;
  // The ring itself is drawn: a pixel on its right side is neither background nor black.
  const uint32_t ring = Rgb(picture, 1650 + 140, 450);
  EXPECT_NE(ring, 0x202040u);
  EXPECT_NE(ring, 0u);
  ReleaseSettings();
}

TEST(Entry, ScreenshotToAnUnwritablePlaceFails) {
  ScopedUserFolders folders;
  ReleaseSettings();
  const std::string path = folders.dir().Join("no/such/folder/card.png");
  std::string out = CaptureStdout([&] { EXPECT_EQ(RunVelmarch({"velmarch", "--screenshot", path}), 1); });
  EXPECT_NE(out.find("screenshot: cannot write"), std::string::npos);
  ReleaseSettings();
}
