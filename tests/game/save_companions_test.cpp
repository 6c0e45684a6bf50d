// The message log's packed form, the button glyph table, the story chapter, the new-game carry
// and the system values of expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/context_services.h"
#include "game/save_image.h"
#include "game/system_values.h"
#include "libmisc/heap.h"
#include "scene_fixture.h"
#include "support/capture.h"

namespace {

int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

class SaveCompanionsTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    scene_ = Start(kStartNewGame, 0);
    ASSERT_NE(scene_, nullptr);
    block_ = std::make_unique<uint8_t[]>(kMessageLogBlockBytes);
  }
  MessageLogEntry& Entry(int32_t i) { return scene_->messageLog.entries[i]; }
  void Set(int32_t i, int32_t kind, const char* name, const char* text) {
    MessageLogEntry& e = Entry(i);
    e.kind = kind;
    e.voice = 100 + i;
    std::strncpy(e.speaker, name, sizeof e.speaker - 1);
    std::strncpy(e.text, text, sizeof e.text - 1);
    e.shown = 1;
    e.chatterType = i % 3;
    e.textLength = static_cast<int32_t>(std::strlen(text));
  }
  void ClearLog() { BacklogClear(&scene_->messageLog); }

  GameScene* scene_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;
};

TEST_F(SaveCompanionsTest, MessageLogRoundTrips) {
  ClearLog();
  Set(0, 0, "Rina", "Hello there.");
  Set(1, 1, "", "A text without a speaker.");
  Set(2, 4, "Face", "");
  CreateMessageLogSaveBuffer(scene_, block_.get());
  EXPECT_EQ(Le32(block_.get()), 0x1000);
  EXPECT_EQ(Le32(block_.get() + 4), 3);
  EXPECT_EQ(Le32(block_.get() + 8 + 28 + 20), 0);  // no name: offset 0
  ClearLog();
  RestoreMessageLog(scene_, block_.get());
  EXPECT_STREQ(Entry(0).speaker, "Rina");
  EXPECT_STREQ(Entry(0).text, "Hello there.");
  EXPECT_EQ(Entry(0).voice, 100);
  EXPECT_EQ(Entry(1).speaker[0], '\0');
  EXPECT_STREQ(Entry(1).text, "A text without a speaker.");
  EXPECT_EQ(Entry(1).chatterType, 1);
  EXPECT_STREQ(Entry(2).speaker, "Face");
  EXPECT_EQ(Entry(2).kind, 4);
  EXPECT_EQ(Entry(3).kind, kBacklogEmptyKind);
}

TEST_F(SaveCompanionsTest, EmptyLogPacksToAHeaderAndOneZeroByte) {
  ClearLog();
  std::memset(block_.get(), 0xCC, kMessageLogBlockBytes);
  CreateMessageLogSaveBuffer(scene_, block_.get());
  EXPECT_EQ(Le32(block_.get()), 0x1000);
  EXPECT_EQ(Le32(block_.get() + 4), 0);
  for (int32_t i = 8; i < kMessageLogBlockBytes; ++i) ASSERT_EQ(block_[i], 0) << i;
}

TEST_F(SaveCompanionsTest, RestoredTextPositionNeverPassesTheText) {
  ClearLog();
  Set(0, 0, "A", "twenty bytes of text");
  Entry(0).textLength = 500;
  CreateMessageLogSaveBuffer(scene_, block_.get());
  ASSERT_EQ(Le32(block_.get() + 8 + 16), 500);
  RestoreMessageLog(scene_, block_.get());
  EXPECT_EQ(Entry(0).textLength, 20);
}

TEST_F(SaveCompanionsTest, HostileLogBlocksRestoreSafely) {
  struct Case {
    const char* name;
    int32_t count;
    int32_t nameOffset;
    int32_t textOffset;
  };
  for (const Case& c : {Case{"count 5000", 5000, 1, 1}, Case{"offset past the block", 1, 1, 200000},
                        Case{"negative offset", 1, -5, 1}}) {
    std::memset(block_.get(), 'x', kMessageLogBlockBytes);  // no terminator anywhere
    uint8_t* b = block_.get();
    auto put = [](uint8_t* p, int32_t v) {
      for (int32_t k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    };
    put(b, 0x1000);
    put(b + 4, c.count);
    for (int32_t i = 0; i < 1000; ++i) {
      put(b + 8 + 28 * i, 0);
      put(b + 8 + 28 * i + 16, 9999);
      put(b + 8 + 28 * i + 20, c.nameOffset);
      put(b + 8 + 28 * i + 24, c.textOffset);
    }
    RestoreMessageLog(scene_, b);
    EXPECT_LT(std::strlen(Entry(0).speaker), static_cast<size_t>(kBacklogNameBytes)) << c.name;
    EXPECT_LE(Entry(0).textLength, static_cast<int32_t>(std::strlen(Entry(0).text))) << c.name;
  }
}

TEST_F(SaveCompanionsTest, OverflowDropsTheOldestEntriesQuietly) {
  ClearLog();
  std::string text(700, 't');
  for (int32_t i = 0; i < kBacklogEntries; ++i) Set(i, 0, "Speaker", text.c_str());
  const std::string log = CaptureStdout([&] { CreateMessageLogSaveBuffer(scene_, block_.get()); });
  const int32_t n = Le32(block_.get() + 4);
  EXPECT_GT(n, 100);
  EXPECT_LT(n, kBacklogEntries);
  EXPECT_EQ(log.find("size hen"), std::string::npos);
  ClearLog();
  RestoreMessageLog(scene_, block_.get());
  // The newest entry is kept, as the last restored one.
  EXPECT_EQ(Entry(n - 1).voice, 100 + kBacklogEntries - 1);
}

TEST_F(SaveCompanionsTest, GlyphTableChoosesTheBindingSet) {
  // Entry 0 shows action 0; the set whose code is used decides the glyph found for it.
  struct Case {
    int32_t set0, set1, set2;
    int32_t glyph;  // B of the first entry whose action code equals the chosen code
  };
  // Code 7 is action A[10] -> B 10; code 9 is A[6] -> B 6.
  for (const Case& c : {Case{-1, 7, 9, 10}, Case{5, -1, 9, 6}, Case{-1, -1, -1, -1}}) {
    PadBindings& b = *context()->padBindings;
    b.rows[0][0] = c.set0;
    b.rows[1][0] = c.set1;
    b.rows[2][0] = c.set2;
    int32_t out[kButtonGlyphCount];
    BuildButtonGlyphTable(context(), out);
    EXPECT_EQ(out[0], c.glyph) << c.set0 << " " << c.set1 << " " << c.set2;
    EXPECT_EQ(out[12], 12);  // no action: the default glyph
    EXPECT_EQ(out[64], out[0]);  // entry 64 shows action 0 as well
  }
}

TEST_F(SaveCompanionsTest, StoryChapterFromTheHighestFlag) {
  EXPECT_EQ(GetStoryChapter(scene_), 0);
  SetFlag(context(), 1008, 1);
  EXPECT_EQ(GetStoryChapter(scene_), 1);
  SetFlag(context(), 1459, 1);
  EXPECT_EQ(GetStoryChapter(scene_), 5);
  SetFlag(context(), 1958, 1);
  EXPECT_EQ(GetStoryChapter(scene_), 10);
}

TEST_F(SaveCompanionsTest, NewGamePlusCarriesTheChosenParts) {
  EXPECT_EQ(NewGamePlusCarry(scene_, 2), 0);  // nothing carried
  // The finished game.
  scene_->save.money = 5000;
  scene_->save.markers[0].kind = 27;
  scene_->save.markers[1].kind = 9;
  scene_->save.exploration[10] = 1;
  scene_->save.levelStatus[3].level = 40;
  for (int32_t n : {630, 9850, 9859, 6000, 9908, 777}) SetFlag(context(), n, n);
  SaveImageWrite(scene_, 0);
  context()->carryOver = context()->savePending;
  context()->savePending = nullptr;
  // The new game's choices.
  std::memset(context()->gameFlags, 0, sizeof context()->gameFlags);
  for (int32_t n : {566, 571, 596}) SetFlag(context(), n, 5);
  SetFlag(context(), 504, 2);
  int32_t r = 0;
  CaptureStdout([&] { r = NewGamePlusCarry(scene_, 2); });
  ASSERT_EQ(r, 1);
  EXPECT_EQ(context()->carryOver, nullptr);
  EXPECT_EQ(GetFlag(context(), 566), 1);
  EXPECT_EQ(GetFlag(context(), 574), 0);
  EXPECT_EQ(GetFlag(context(), 504), 2);
  EXPECT_EQ(GetFlag(context(), 658), 1);
  EXPECT_EQ(GetFlag(context(), 630), 630);
  EXPECT_EQ(GetFlag(context(), 9850), 9850);
  EXPECT_EQ(GetFlag(context(), 9908), 9908);
  EXPECT_EQ(GetFlag(context(), 777), 0);
  EXPECT_EQ(GetFlag(context(), 6050), 1);
  EXPECT_EQ(GetFlag(context(), 551), 100);
  EXPECT_EQ(scene_->save.money, 0u);
  EXPECT_EQ(scene_->save.markers[0].kind, 1);
  EXPECT_EQ(scene_->save.markers[1].kind, 0);
  EXPECT_EQ(scene_->save.exploration[10], 1);
  EXPECT_EQ(scene_->save.levelStatus[3].level, 40);
  EXPECT_EQ(scene_->save.partyOrder.member[0], 0);
  EXPECT_EQ(scene_->save.costumes.slot[4][1], -1);
}

// One code table: the flag each code reads and the answer for a given flag value.
TEST_F(SaveCompanionsTest, SystemValuesByCode) {
  SetFlag(context(), 504, 0);
  SetFlag(context(), 9850, static_cast<int32_t>(0x9ABC'DE5Fu));  // nibbles 0..7: F 5 E D C B A 9
  SetFlag(context(), 9851, 0x0123'4567);                          // nibbles 0..7: 7 6 5 4 3 2 1 0
  for (int32_t i = 0; i < 6; ++i) SetFlag(context(), 9908 + i, 100 + i);
  struct Case {
    int32_t code;
    int32_t answer;
  };
  const Case cases[] = {
      {10, 2},  {47, 6},  {48, 0xD}, {49, 0xD}, {51, 0xA}, {52, 0xA}, {54, 3},    {55, 3},
      {57, 6},  {58, 6},  {80, 100}, {81, 102}, {82, 101}, {83, 105}, {84, 104}, {85, 103},
      {32, 1},  {33, 0},  {71, 0},   {64, -1},
  };
  for (const Case& c : cases) {
    ScriptValue v{0.0f, -77, 1};
    SystemValueGet(context(), &v, c.code);
    EXPECT_EQ(v.i, c.answer) << "code " << c.code;
    EXPECT_EQ(v.isFloat, 0) << "code " << c.code;
  }
  for (const auto& [bits, answer] : {std::pair{1, 3}, std::pair{2, 4}, std::pair{3, 4}, std::pair{4, 1}, std::pair{6, 1}}) {
    SetFlag(context(), 504, bits);
    ScriptValue v{};
    SystemValueGet(context(), &v, 10);
    EXPECT_EQ(v.i, answer) << "flag 504 = " << bits;
  }
  // Unknown codes leave the value; without a scene, 0 (2 for code 10, -1 for 37-40).
  for (int32_t code : {-1, 14, 50, 56, 69, 86}) {
    ScriptValue v{0.0f, code, 0};
    SystemValueGet(context(), &v, code);
    EXPECT_EQ(v.i, code);
  }
  GameScene* running = context()->scene;
  context()->scene = nullptr;
  for (const auto& [code, answer] : {std::pair{0, 0}, std::pair{10, 2}, std::pair{38, -1}, std::pair{80, 0}}) {
    ScriptValue v{0.0f, 55, 0};
    SystemValueGet(context(), &v, code);
    EXPECT_EQ(v.i, answer) << "no scene, code " << code;
  }
  context()->scene = running;
}

}  // namespace
