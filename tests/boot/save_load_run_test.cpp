// A game saved from the camp menu and loaded again from the title's Continue, on the demo data:
// the save keeps a picture of the field, and the loaded field is drawn, not left black behind
// the greeting's talk window.
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "boot_fixture.h"
#include "run_trace.h"

namespace {

std::string Script(const char* name) { return std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/" + name; }

// The first savedata.dat of a slot "data0001" under the user's data folder, empty when none.
std::string SavedSlot(const std::string& dataHome) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataHome, ec))
    if (entry.path().filename() == "savedata.dat" && entry.path().parent_path().filename() == "data0001")
      return entry.path().string();
  return {};
}

TEST_F(BootRun, AGameSavedFromTheCampAndContinuedFromTheTitleShowsItsField) {
  UseSmallPicture();
  StateOnly();
  // The field is drawn only around the camp menu's opening (frame 80), when its background
  // copies the screen.
  SetBootFrameHook([](int32_t frame) { hal::gpu::headless::SetDrawPixels(frame >= 70 && frame < 90); });
  const std::string saveOut = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "600", "--input-script",
                            Script("save_game.txt")}),
              0);
  });
  SetBootFrameHook(nullptr);
  const std::string saved = SavedSlot(folders_.DataHome());
  ASSERT_NE(saved, "") << saveOut;
  // The slot's picture is the field as the camp menu opened over it, 228 x 128: the sky across
  // its top (blue over red), not the placeholder icon or a black copy.
  hal::image::Picture icon;
  const std::string iconPath = std::filesystem::path(saved).parent_path().append("icon0.png").string();
  ASSERT_EQ(hal::image::DecodePngFile(iconPath.c_str(), 4096, &icon), hal::image::Status::kOk) << iconPath;
  ASSERT_EQ(icon.width, 228);
  ASSERT_EQ(icon.height, 128);
  int32_t skyBlue = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 60; x < 170; ++x) {
      const uint32_t p = icon.argb[static_cast<size_t>(y) * 228 + static_cast<size_t>(x)];
      if (static_cast<int32_t>(p & 0xFF) - static_cast<int32_t>(p >> 16 & 0xFF) >= 20) ++skyBlue;
    }
  EXPECT_GE(skyBlue, 20 * 110 * 9 / 10);

  // The second run starts at the logo and the title, as a player coming back would; only its
  // last frames draw.
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  PlayTheLogo();
  constexpr int32_t kFrames = 600;
  PixelsFrom(kFrames - 4);
  const std::string png = Path("continued.png"), trace = Path("continued.trace");
  SetBootFrameHook(bootfix::StepPixels);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kFrames), "--input-script",
                            Script("save_continue.txt"), "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // The load changed into the saved area after the last press, and the leader stands in it
  // at the end.
  const std::vector<int32_t> areas = runtrace::EventFrames(trace, "area demo01");
  ASSERT_EQ(areas.size(), 1u) << out;
  std::ifstream in(trace);
  std::string line, lastLeader;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != 'E' && line[0] != 'S') lastLeader = line;
  const int32_t areaFrame = areas[0];
  EXPECT_GT(areaFrame, 420);
  EXPECT_EQ(lastLeader.rfind(std::to_string(kFrames - 1) + " ", 0), 0u) << lastLeader;

  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  const int w = picture.width, h = picture.height;
  auto rgb = [&](int x, int y, int shift) {
    return static_cast<int>((picture.argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >>
                             shift) & 0xFF);
  };
  // The sky across the top between the HUD's status frame and its radar (blue over red), and
  // the checker's light squares at the bottom left, outside the talk window: a black picture
  // has neither.
  int sky = 0, skyPixels = 0;
  for (int y = h / 20; y < h / 8; ++y)
    for (int x = w * 3 / 10; x < w * 7 / 10; ++x, ++skyPixels)
      if (rgb(x, y, 0) - rgb(x, y, 16) >= 30) ++sky;
  EXPECT_GE(sky * 100, skyPixels * 95) << sky << " of " << skyPixels;
  int light = 0;
  for (int y = h * 3 / 4; y < h * 9 / 10; ++y)
    for (int x = w / 30; x < w * 2 / 5; ++x)
      if (rgb(x, y, 8) > 120) ++light;
  EXPECT_GT(light, (h / 10) * (w / 3) / 10) << light;
}

// The party lines of a trace that start with `word` ("saved" or "loaded"): the text after the
// word of each, in the order written.
std::vector<std::string> PartyLines(const std::string& trace, const std::string& word) {
  std::ifstream in(trace);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("E ", 0) != 0) continue;
    const size_t at = line.find(' ', 2);
    if (at != std::string::npos && line.compare(at + 1, word.size() + 1, word + " ") == 0)
      lines.push_back(line.substr(at + 2 + word.size()));
  }
  return lines;
}

// A game saved in the field after a walk and a potion offered comes back from Continue as it was saved:
// each member's level, HP, attack, defence, experience, equipment, skills, shortcuts and
// conditions, and the party's order, money, items, flags, area and place, the leader facing the
// way it faced and the camera looking the way it looked (the walk turned both from the start's).
TEST_F(BootRun, AContinuedGameHoldsThePartyAsItWasSaved) {
  StateOnly();
  const std::string saveTrace = Path("saved.trace");
  const std::string saveOut = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "900", "--input-script",
                            Script("save_field.txt"), "--trace", saveTrace}),
              0);
  });
  ASSERT_NE(SavedSlot(folders_.DataHome()), "") << saveOut;
  const std::vector<std::string> saved = PartyLines(saveTrace, "saved");

  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  PlayTheLogo();
  const std::string loadTrace = Path("loaded.trace");
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "600", "--input-script",
                            Script("save_continue.txt"), "--trace", loadTrace}),
              0);
  });
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  const std::vector<std::string> loaded = PartyLines(loadTrace, "loaded");

  // The three members who have joined and the party's line, once each: the slot was written
  // once and loaded once.
  ASSERT_EQ(saved.size(), 4u) << saveOut;
  ASSERT_EQ(loaded.size(), saved.size()) << out;
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(loaded[i], saved[i]);
  // The members as a new game makes them, not raised by the load, and the walk and the bag are
  // in the save.
  for (int32_t m = 0; m < 3; ++m)
    EXPECT_EQ(loaded[static_cast<size_t>(m)].rfind("member " + std::to_string(m) + " level 1 hp 100.00/100.00 ", 0), 0u)
        << loaded[static_cast<size_t>(m)];
  // The leader has an attack of his own too (the camp's panels showed him at 0).
  EXPECT_NE(loaded[0].find(" attack 7.00 defence 4.00 "), std::string::npos) << loaded[0];
  EXPECT_NE(loaded[1].find(" attack 6.00 defence 5.00 "), std::string::npos) << loaded[1];
  EXPECT_NE(loaded[2].find(" attack 5.00 defence 7.00 "), std::string::npos) << loaded[2];
  const std::string& party = loaded[3];
  EXPECT_EQ(party.rfind("party order 0,1,2,-1 money ", 0), 0u) << party;
  // The potion offered to a member at full life was refused: all three are still in the bag.
  EXPECT_NE(party.find(" items 10:3,"), std::string::npos) << party;
  EXPECT_NE(party.find(" area map/demo01/demo01.arg at "), std::string::npos) << party;
  EXPECT_EQ(party.find(" at 0.000 0.000 "), std::string::npos) << party;
  EXPECT_NE(party.find(" facing "), std::string::npos) << party;
  EXPECT_EQ(party.find(" camera 0"), std::string::npos) << party;
}

}  // namespace
