// The demo's village store in velmarch: the leader runs up to the villager and talks to him; his
// talk asks what the player wants; the choice opens the store, a potion is bought (the money goes down, the bag
// holds it, the purchase is heard) and the player leaves. The store's screen stands over the
// field in the picture.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "run_trace.h"
#include "boot/root_record.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/image.h"

namespace demo_shop_test {
namespace {

using Shot = bootfix::ScriptShot;

void PlayShopScript(const std::string& png, const std::string& trace, int32_t frames, Shot* shot) {
  bootfix::PlayScriptShot("shop_buy.txt", png, trace, frames, shot);
}

// The frame of the first event line starting with `what`, -1 without one.
int32_t FrameOf(const std::string& trace, const std::string& what) {
  const std::vector<int32_t> frames = runtrace::EventFramesIn(trace, what, true);
  return frames.empty() ? -1 : frames[0];
}

// The demo sheets' colours of the list panel, the cursor row and the information bar.
bool ListPanel(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 0x90 && g > 0x90 && b < 0x60 && std::abs(r - g) < 0x10;
}
bool CursorRow(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return g > 0xA0 && g > r + 0x30 && g > b + 0x20;
}
bool InfoBar(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 0x90 && r > g + 0x50 && r > b + 0x50;
}

// The colour at a point of the 640 x 360 layout.
uint32_t At(const Shot& s, int32_t x, int32_t y) {
  return s.picture.argb[static_cast<size_t>(y * s.picture.height / 360) * s.picture.width + x * s.picture.width / 640];
}

TEST_F(BootRun, DemoStoreSellsAPotionAndTheMoneyGoesDown) {
  UseSmallPicture();
  PixelsFrom(303);
  Shot open;
  PlayShopScript(Path("shop.png"), Path("shop.txt"), 305, &open);
  const int32_t asked = FrameOf(open.trace, "shop enter open 60");
  const int32_t chose = FrameOf(open.trace, "shop enter choice 1");
  const int32_t opened = FrameOf(open.trace, "shop open 60");
  const int32_t bought = FrameOf(open.trace, "shop buy 10 1 money 1450");
  // Nothing but the villager's talk opens it: the press beside him.
  ASSERT_EQ(asked, 190) << open.trace;
  EXPECT_EQ(FrameOf(open.trace, "script ShopEnterMenuReset"), 190);
  EXPECT_GT(chose, asked);
  EXPECT_GE(opened, chose);
  ASSERT_GT(bought, opened) << open.trace;
  EXPECT_NE(FrameOf(open.trace, "sound 1039"), -1);
  EXPECT_EQ(FrameOf(open.trace, "shop close"), -1);

  // The store over the field: its item list's panel, the potion's row under the cursor, the
  // information bar along the bottom.
  for (const auto& [x, y] : {std::pair{330, 250}, std::pair{300, 200}}) EXPECT_TRUE(ListPanel(At(open, x, y))) << x << "," << y;
  EXPECT_TRUE(CursorRow(At(open, 330, 113))) << std::hex << At(open, 330, 113);
  EXPECT_TRUE(InfoBar(At(open, 300, 320))) << std::hex << At(open, 300, 320);

  // Before the purchase the possession panel showed the new game's 1500: its money line differs, its labels not.
  hal::headless::Reset();
  ResetInputDevices();
  ReleaseSettings();
  UseSmallPicture();
  PixelsFrom(243);
  Shot before;
  PlayShopScript(Path("before.png"), Path("before.txt"), 245, &before);
  EXPECT_NE(FrameOf(before.trace, "shop open 60"), -1);
  EXPECT_EQ(FrameOf(before.trace, "shop buy"), -1);
  int32_t moneyChanged = 0, labelsChanged = 0;
  for (int32_t y = 324; y < 335; ++y)
    for (int32_t x = 150; x < 180; ++x) moneyChanged += At(before, x, y) != At(open, x, y);
  for (int32_t y = 324; y < 335; ++y)
    for (int32_t x = 92; x < 115; ++x) labelsChanged += At(before, x, y) != At(open, x, y);
  EXPECT_GT(moneyChanged, 0);
  EXPECT_EQ(labelsChanged, 0);
}

// The quantity dial asked before the purchase shows its digits: "x 01" is lit beside the
// potion's row, the dial's cursor over the last digit leaving it to be read.
TEST_F(BootRun, DemoStoreQuantityDialShowsItsDigits) {
  UseSmallPicture();
  PixelsFrom(253);
  Shot dial;
  PlayShopScript(Path("dial.png"), Path("dial.txt"), 255, &dial);
  // The two digits lie at (461-473, 108-118) of the 640 x 360 layout; each shows lit pixels.
  for (const auto& [x0, x1] : {std::pair{461, 467}, std::pair{467, 473}}) {
    int32_t lit = 0;
    for (int32_t y = 108; y < 119; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const uint32_t c = At(dial, x, y);
        lit += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0;
      }
    EXPECT_GT(lit, 1) << x0;
  }
}

// Cancel on the list leaves the store after the purchase: the close code says a deal was made,
// and the field is back where the list stood.
TEST_F(BootRun, DemoStoreIsLeftByCancel) {
  UseSmallPicture();
  PixelsFrom(343);
  Shot left;
  PlayShopScript(Path("left.png"), Path("left.txt"), 345, &left);
  const int32_t closed = FrameOf(left.trace, "shop close 5006");
  ASSERT_NE(closed, -1) << left.trace;
  EXPECT_GT(closed, FrameOf(left.trace, "shop buy 10 1"));
  EXPECT_NE(FrameOf(left.trace, "sound 1000"), -1);
  // The decides pressed beside the villager while his store was open are the store's: leaving
  // it does not start his talk again.
  EXPECT_EQ(runtrace::EventFramesIn(left.trace, "shop enter open 60"), std::vector<int32_t>{190}) << left.trace;
  EXPECT_FALSE(ListPanel(At(left, 330, 250)));
  EXPECT_FALSE(ListPanel(At(left, 300, 200)));
}

// Talking to the villager again changes nothing in the purse: only the purchase took from the new
// game's 1500, and the second visit to the store finds what it left.
int32_t g_money = -1;  // the money as the run's last frame left it
void WatchMoney(int32_t frame) {
  bootfix::StepPixels(frame);
  if (RootRecord* root = GetRootRecord(); root && root->game && root->game->scene) g_money = root->game->scene->save.money;
}

TEST_F(BootRun, DemoStoreTalkedToTwiceKeepsTheMoneyThePurchaseLeft) {
  UseSmallPicture();
  StateOnly();
  g_money = -1;
  const std::string trace = Path("twice.txt");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/shop_buy.txt";
  SetBootFrameHook(WatchMoney);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "445", "--input-script", script,
                            "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(runtrace::EventFramesIn(text, "shop enter open 60").size(), 2u) << text;
  EXPECT_EQ(runtrace::EventFramesIn(text, "shop open 60").size(), 2u) << text;
  EXPECT_EQ(runtrace::EventFramesIn(text, "shop buy 10 1 money 1450").size(), 1u) << text;
  EXPECT_EQ(runtrace::EventFramesIn(text, "shop close", true).size(), 2u) << text;
  EXPECT_EQ(g_money, 1450);
}

}  // namespace
}  // namespace demo_shop_test
