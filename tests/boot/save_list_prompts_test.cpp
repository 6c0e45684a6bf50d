// The save list's prompts and its time: a pad run opens the camp menu's save list and asks to
// save into the first slot. The rows' cursor pulses with the list's own ticks, so two runs of
// one script give the same picture; the hint panel and the question's two boxes show the
// buttons that answer them.
#include <filesystem>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "hal/window.h"
#include "hal/image.h"
#include "platform/settings.h"

namespace save_list_prompts_test {
namespace {

// The greeting closed, the camp menu's system page, Save, and (at frame 280) the first slot.
constexpr const char* kScript =
    "37 b 1\n38 b 0\n40 b 1\n41 b 0\n80 start 1\n82 start 0\n100 up 1\n102 up 0\n120 b 1\n122 b 0\n"
    "150 b 1\n152 b 0\n280 b 1\n282 b 0\n";

class SaveListPrompts : public BootRun {
 protected:
  // The last picture of a run of `frames` frames.
  hal::image::Picture Shot(int32_t frames, const char* name) {
    // Each run starts as a new user's, with the devices and settings of a fresh start.
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    std::filesystem::remove_all(folders_.DataHome());
    std::filesystem::create_directories(folders_.DataHome());
    const std::string script = Path("prompts.txt");
    std::ofstream(script) << kScript;
    const std::string png = Path(name);
    PixelsFrom(frames - 3);
    SetBootFrameHook(bootfix::StepPixels);
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script, "--screenshot", png}),
                0);
    });
    SetBootFrameHook(nullptr);
    hal::image::Picture picture;
    EXPECT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
    return picture;
  }
  // Whether a rectangle of the 1920 x 1080 layout holds a light pixel.
  static bool Light(const hal::image::Picture& p, float x0, float y0, float x1, float y1) {
    const float scale = static_cast<float>(p.width) / 1920.0f;
    for (int32_t y = static_cast<int32_t>(y0 * scale); y < static_cast<int32_t>(y1 * scale); ++y)
      for (int32_t x = static_cast<int32_t>(x0 * scale); x < static_cast<int32_t>(x1 * scale); ++x) {
        const uint32_t c = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
        if (((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0) return true;
      }
    return false;
  }
  void TearDown() override {
    SetBootFrameHook(nullptr);
    BootRun::TearDown();
  }
};

TEST_F(SaveListPrompts, TheRowsCursorPulsesWithTheListsTicksBesideTheHintsButtons) {
  const hal::image::Picture first = Shot(233, "first.png");
  const hal::image::Picture second = Shot(233, "second.png");
  ASSERT_EQ(first.width, second.width);
  ASSERT_FALSE(first.argb.empty());
  size_t differing = 0;
  for (size_t i = 0; i < first.argb.size() && i < second.argb.size(); ++i) differing += first.argb[i] != second.argb[i];
  EXPECT_EQ(differing, 0u);
  // The four hints' glyphs at x 50, 36 pixels square, left of their labels at x 90.
  for (float y : {450.0f, 500.0f, 550.0f, 600.0f}) EXPECT_TRUE(Light(first, 52, y + 2, 84, y + 34)) << y;
}

TEST_F(SaveListPrompts, TheQuestionsBoxesShowTheirButtons) {
  const hal::image::Picture p = Shot(300, "question.png");
  ASSERT_FALSE(p.argb.empty());
  // "No" (cancel) and "Yes" (confirm): a glyph 96 pixels before each label, which is 64
  // pixels wide and centred over the 640 pixels from its box's left edge.
  const float label = (640.0f - 64.0f) * 0.5f;
  EXPECT_TRUE(Light(p, 200 + label - 94, 862, 200 + label - 34, 918));
  EXPECT_TRUE(Light(p, 1040 + label - 94, 862, 1040 + label - 34, 918));
}

}  // namespace
}  // namespace save_list_prompts_test
