// The one-line help strip, the balloons and the idle tips panel (on the harness's step of one
// unit a frame and read jobs the test runs).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/tips.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "menu9/help_balloons.h"
#include "menu9/menu9_area.h"
#include "menu9/tips_panel.h"
#include "menu9/windows.h"
#include "support/capture.h"
#include "support/menu9_harness.h"

namespace help_tips_test {
namespace {

CMenu9OneLineHelpRootObj* HelpRoot(Menu9Harness& h) {
  auto* root = new CMenu9OneLineHelpRootObj();
  Menu9AppendChild(h.system()->layers[1], root);
  root->OpenTree(true, true, false, 0);
  return root;
}

void SetTexts(CMenu9OneLineHelpRootObj* root, const std::vector<const char*>& texts) {
  root->textCount = static_cast<int32_t>(texts.size());
  for (size_t i = 0; i < texts.size() && i < kMenu9HelpItems; ++i)
    SafeFormat(root->texts[i], sizeof root->texts[i], "%s", texts[i]);
}

}  // namespace

// Removing the first text: it fades out while the others glide left by its width over three
// units, and the strip shrinks with them; reordering glides without fading.
TEST(OneLineHelp, ItemsFadeAndGlideWhenTheTextsChange) {
  Menu9Harness h;
  CMenu9OneLineHelpRootObj* root = HelpRoot(h);
  h.Frame();  // the root has its scale once updated
  SetTexts(root, {"AB", "CDE", "F"});  // 16 a character and 32 more: 64, 80, 48 wide
  EXPECT_EQ(Menu9RefreshOneLineHelp(root), 3);
  h.Frames(8);
  CMenu9OneLineHelpObj* ab = root->items[0];
  CMenu9OneLineHelpObj* cde = root->items[1];
  CMenu9OneLineHelpObj* f = root->items[2];
  ASSERT_TRUE(ab && cde && f);
  EXPECT_FLOAT_EQ(cde->x, 64.0f);
  EXPECT_FLOAT_EQ(f->x, 144.0f);
  EXPECT_FLOAT_EQ(root->finalWidth, 192.0f);
  SetTexts(root, {"CDE", "F"});
  Menu9RefreshOneLineHelp(root);
  EXPECT_EQ(ab->state, kMenu9Closing);
  EXPECT_EQ(root->items[0], nullptr);
  h.Frame();
  EXPECT_GT(cde->x, 0.0f);  // gliding, not jumping
  EXPECT_LT(cde->x, 64.0f);
  h.Frames(3);
  EXPECT_FLOAT_EQ(cde->x, 0.0f);
  EXPECT_FLOAT_EQ(f->x, 80.0f);
  EXPECT_FLOAT_EQ(root->finalWidth, 128.0f);
  SetTexts(root, {"F", "CDE"});
  Menu9RefreshOneLineHelp(root);
  EXPECT_EQ(cde->state, kMenu9Open);
  EXPECT_EQ(f->state, kMenu9Open);
  h.Frames(4);
  EXPECT_FLOAT_EQ(f->x, 0.0f);
  EXPECT_FLOAT_EQ(cde->x, 48.0f);
}

// Eight items at most: a count past eight is taken as eight.
TEST(OneLineHelp, ANinthTextGetsNoItem) {
  Menu9Harness h;
  CMenu9OneLineHelpRootObj* root = HelpRoot(h);
  SetTexts(root, {"1", "2", "3", "4", "5", "6", "7", "8"});
  root->textCount = 9;
  EXPECT_EQ(Menu9RefreshOneLineHelp(root), 8);
  EXPECT_EQ(Menu9OneLineHelpFreeSlot(root), -1);
}

// Balloons: a rise in green with the rise format, a fall in pink with the fall format of its
// size, zero in white; a data format that does not take the number is shown as it stands with
// its log line; closing by index reaches the named ones only.
TEST(Balloons, NumbersTheirColoursAndFormats) {
  Menu9Harness h;
  const char** literal = GetLibmiscArea().literalTexts;
  literal[kMenu9TextPositiveNumber] = "+%d";
  literal[kMenu9TextNegativeNumber] = "-%d";
  CMenu9BaseNode* parent = h.system()->layers[1];
  CMenu9BalloonMessageObj* fall = Menu9ShowBalloon(parent, 0, 10.0f, 20.0f, 1.0f, -12);
  ASSERT_NE(fall, nullptr);
  EXPECT_STREQ(fall->text, "-12");
  EXPECT_STREQ(fall->name, "BalloonSt0");
  EXPECT_FLOAT_EQ(fall->textColour[0], 1.0f);
  EXPECT_FLOAT_EQ(fall->textColour[1], 0.533f);
  EXPECT_FLOAT_EQ(fall->slideDelay, 1.0f);
  // "-12" at 22: 33 wide and 22 high inside margins of 12 and 3.
  EXPECT_FLOAT_EQ(fall->width, 12.0f + 33.0f + 12.0f);
  EXPECT_FLOAT_EQ(fall->height, 3.0f + 22.0f + 3.0f);
  CMenu9BalloonMessageObj* rise = Menu9ShowBalloon(parent, 1, 0.0f, 0.0f, 0.0f, 7);
  EXPECT_STREQ(rise->text, "+7");
  EXPECT_FLOAT_EQ(rise->textColour[1], 1.0f);
  CMenu9BalloonMessageObj* none = Menu9ShowBalloon(parent, 2, 0.0f, 0.0f, 0.0f, 0);
  EXPECT_STREQ(none->text, "0");
  EXPECT_FLOAT_EQ(none->textColour[2], 1.0f);
  literal[kMenu9TextNegativeNumber] = "down %s";
  CMenu9BalloonMessageObj* bad = nullptr;
  const std::string log = CaptureStdout([&] { bad = Menu9ShowBalloon(parent, 3, 0.0f, 0.0f, 0.0f, -5); });
  ASSERT_NE(bad, nullptr);
  EXPECT_STREQ(bad->text, "down %s");
  EXPECT_NE(log.find("!Err! "), std::string::npos) << log;
  h.Frames(5);
  Menu9CloseBalloons(parent, 0);
  EXPECT_EQ(fall->state, kMenu9Closing);
  EXPECT_EQ(rise->state, kMenu9Open);
  Menu9CloseBalloons(parent, 3);
  EXPECT_EQ(rise->state, kMenu9Closing);
  EXPECT_EQ(bad->state, kMenu9Closing);
}

// ---- The tips panel ---------------------------------------------------------------------------

namespace {

// Read jobs wait until the test runs them.
struct HeldReads {
  HeldReads() {
    Current() = this;
    GetMenu9Area().asyncReader.submit = [](void (*job)(void*), void* argument) {
      Current()->jobs.emplace_back(job, argument);
      return 0;
    };
  }
  ~HeldReads() { Current() = nullptr; }
  void RunAll() {
    auto pending = std::move(jobs);
    jobs.clear();
    for (auto& [job, argument] : pending) job(argument);
  }
  static HeldReads*& Current() {
    static HeldReads* current = nullptr;
    return current;
  }
  std::vector<std::pair<void (*)(void*), void*>> jobs;
};

struct TipsFixture {
  explicit TipsFixture(const char* picture = "pic") {
    Menu9RegisterTipsScreen();
    Menu9InitAsyncTextures(&GetMenu9Area().asyncTextures, h.game());
    TipsTable* table = h.game()->tips.get();
    TipsTableInit(table, h.game());
    const std::string pool = std::string(1, '\0') + picture + std::string(1, '\0');
    table->block = static_cast<uint8_t*>(MemAlloc(sizeof(TipRecord) + pool.size()));
    std::memset(table->block, 0, sizeof(TipRecord));
    table->records = reinterpret_cast<TipRecord*>(table->block);
    table->records[0].id = 5;
    table->records[0].picture = 1;
    table->records[0].category = 13;
    std::memcpy(table->block + sizeof(TipRecord), pool.data(), pool.size());
    table->pool = reinterpret_cast<const char*>(table->block + sizeof(TipRecord));
    table->poolSize = static_cast<uint32_t>(pool.size());
    table->count = 1;
    table->idMap = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * kTipIds));
    for (int32_t i = 0; i < kTipIds; ++i) table->idMap[i] = -1;
    table->idMap[5] = 0;
    h.textures().Declare(300, "pic.itp", 1024, 512);
    EXPECT_TRUE(Menu9OpenTipsPanel());
    root = static_cast<CMenu9TipsRootNull*>(h.system()->layers[0]->firstChild);
  }
  ~TipsFixture() {
    Menu9CloseAllLayers(h.system());
    FreeTipsTable(h.game()->tips.get());
  }
  // Frames of one unit; the picture cache steps after each (the harness has no frame serial).
  void Idle(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      h.Frame();
      Menu9PumpAsyncTextures(&GetMenu9Area().asyncTextures, true);
    }
  }
  Menu9Harness h;
  HeldReads reads;
  CMenu9TipsRootNull* root = nullptr;
};

MenuInputFrame Held() {
  MenuInputFrame f;
  f.held = {12};
  return f;
}

}  // namespace

// After 900 idle units the panel asks for a tip's picture and opens once it is ready; input
// fades it out over 6 units and holds again from 900.
TEST(TipsPanel, OpensAfterTheHoldOnceThePictureIsReadyAndInputFadesItOut) {
  TipsFixture f;
  ASSERT_NE(f.root, nullptr);
  EXPECT_EQ(f.root->classId, kMenu9ClassTips);
  f.Idle(899);
  EXPECT_EQ(f.root->tipIndex, -1);
  EXPECT_EQ(f.root->lastGate, kMenu9TipsHolding);
  f.Idle(2);
  EXPECT_EQ(f.root->tipIndex, 5);
  EXPECT_STREQ(f.root->pictureName, "visual/tips/pic.itp");
  EXPECT_EQ(f.root->textKind, 1);
  EXPECT_TRUE(f.h.game()->seenTips[0] & (1u << 5));
  f.Idle(5);  // still loading: no window
  EXPECT_EQ(f.root->window, nullptr);
  f.reads.RunAll();
  f.Idle(1);
  f.Idle(1);
  ASSERT_NE(f.root->window, nullptr);
  EXPECT_STREQ(f.root->window->name, "TipsWnd");
  ASSERT_NE(f.root->pictureNode, nullptr);
  EXPECT_EQ(f.root->pictureNode->picture, 300);
  EXPECT_FLOAT_EQ(f.root->tipCountdown, kMenu9TipsShowTime);
  CMenu9WindowObj1* window = f.root->window;
  f.h.Frame(Held());
  EXPECT_EQ(f.root->lastGate, kMenu9TipsHidden);
  EXPECT_EQ(window->state, kMenu9Closing);
  EXPECT_FLOAT_EQ(window->slideDuration, 6.0f);
  EXPECT_EQ(f.root->window, nullptr);
  EXPECT_FLOAT_EQ(f.root->holdTimer, kMenu9TipsHold);
  EXPECT_EQ(f.root->tipIndex, -1);
}

// A frame skip kills the window at once, without a fade.
TEST(TipsPanel, AFrameSkipKillsTheWindowAtOnce) {
  TipsFixture f;
  f.Idle(901);
  f.reads.RunAll();
  f.Idle(2);
  CMenu9WindowObj1* window = f.root->window;
  ASSERT_NE(window, nullptr);
  f.h.game()->frameCounter += 3;
  f.h.Frame();
  EXPECT_EQ(f.root->lastGate, kMenu9TipsSkipped);
  EXPECT_EQ(f.root->window, nullptr);
  EXPECT_FLOAT_EQ(f.root->holdTimer, kMenu9TipsHold);
}

// A picture that fails to load resets the panel: the hold starts again.
TEST(TipsPanel, AFailedPictureResetsThePanel) {
  TipsFixture f("missing");
  f.Idle(901);
  EXPECT_STREQ(f.root->pictureName, "visual/tips/missing.itp");
  const std::string log = CaptureStdout([&] {
    f.reads.RunAll();
    f.Idle(3);
  });
  EXPECT_EQ(f.root->window, nullptr);
  EXPECT_EQ(f.root->tipIndex, -1);
  EXPECT_GT(f.root->holdTimer, 890.0f);
}

}  // namespace help_tips_test
