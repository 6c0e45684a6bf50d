#include "game/event_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/posted_events.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "render/kernel/atode.h"

namespace {

TEST(PostedEvents, NumbersPostedInAFramePublishAsSortedGroupsForOneFrame) {
  auto queue = std::make_unique<PostedEventQueue>();
  for (int32_t n : {7, 3, 7, -1, -5}) EXPECT_TRUE(queue->Post(n));
  // Nothing is visible before the frame's publish.
  EXPECT_EQ(queue->Find(7), nullptr);
  EXPECT_EQ(queue->Publish(), 5);
  const struct {
    int32_t number;
    int32_t count;
  } cases[] = {{3, 1}, {7, 2}, {-5, 1}, {-1, 0}, {4, 0}};
  for (const auto& c : cases) {
    const PostedEventGroup* g = queue->Find(c.number);
    if (c.count == 0) {
      EXPECT_EQ(g, nullptr) << c.number;
      continue;
    }
    ASSERT_NE(g, nullptr) << c.number;
    EXPECT_EQ(g->count, c.count) << c.number;
    for (int32_t i = 0; i < g->count; ++i) EXPECT_EQ(g->entries[i].number, c.number);
  }
  // Unsigned order: 3, 7, then -5; -1 gets no group.
  ASSERT_EQ(queue->groupCount, 3);
  EXPECT_EQ(queue->groups[2].number, -5);
  // The next frame's table holds only what was posted meanwhile.
  queue->Post(9);
  EXPECT_EQ(queue->Publish(), 1);
  EXPECT_EQ(queue->Find(7), nullptr);
  EXPECT_NE(queue->Find(9), nullptr);
  EXPECT_EQ(queue->Publish(), 0);
  EXPECT_EQ(queue->Find(9), nullptr);
}

TEST(PostedEvents, AFullFrameDropsFurtherNumbers) {
  auto queue = std::make_unique<PostedEventQueue>();
  for (int32_t i = 0; i < kPostedEventCapacity; ++i) ASSERT_TRUE(queue->Post(i));
  EXPECT_FALSE(queue->Post(1));
  EXPECT_EQ(queue->Publish(), kPostedEventCapacity);
  EXPECT_TRUE(queue->Post(1));
}

class EventCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    record_ = std::make_unique<AtodeRecord>();
    AtodeInit(record_.get(), nullptr, nullptr);
    SetAtodeRecord(record_.get());
    record_->handler = SceneRequestHandler;
    ObjectChannelInit(context_->objects.get());
    scene_->context = context_.get();
    context_->scene = scene_.get();
    SetSceneRequestContext(context_.get());
    GetSceneRequestHooks().areaChange = [](GameScene*, const char* path, bool reload) {
      Changes().push_back(std::string(path) + (reload ? " reload" : ""));
    };
    Changes().clear();
    InstallEventCommands(table_);
  }
  void TearDown() override {
    SetAtodeRecord(nullptr);
    SetSceneRequestContext(nullptr);
    ObjectChannelDestroy(context_->objects.get());
    ResetGameArea();
  }
  static std::vector<std::string>& Changes() {
    static std::vector<std::string> changes;  // test-only: the area changes the pass made
    return changes;
  }
  // Runs the command of that opcode with a text or an integer argument; the done flag.
  int32_t Run(uint16_t opcode, const std::string& text, int32_t value = 0) {
    ScriptArg args[kScriptArgCount] = {};
    std::snprintf(args[0].text, sizeof args[0].text, "%s", text.c_str());
    args[0].value.i = value;
    run_ = ScriptRunState{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run_, nullptr, args, nullptr), next);
    return done;
  }

  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  std::unique_ptr<AtodeRecord> record_;
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

constexpr uint16_t kLoadArg = 0x8001, kEventCue = 0x8054, kSetSkipScript = 0x8156, kPostEvent = 0x81A5;

TEST_F(EventCommandTest, PostEventQueuesTheNumberForTheNextFrame) {
  EXPECT_EQ(Run(kPostEvent, "", 12), 1);
  EXPECT_EQ(run_.cont, 1);
  EXPECT_EQ(context_->postedEvents->Find(12), nullptr);
  context_->postedEvents->Publish();
  EXPECT_NE(context_->postedEvents->Find(12), nullptr);
}

// The cue goes into the event ring outside the modes that take no events; object keywords need
// an object.
TEST_F(EventCommandTest, EventCueQueuesTheFunctionAsTheNextEvent) {
  const struct {
    const char* text;
    int32_t mode;
    bool queued;
  } cases[] = {{"ev:next", 0, true}, {"ev:next", 1, false}, {"ev:next", 101, false}, {"TBOX", 0, false}};
  for (const auto& c : cases) {
    ObjectEventRing& ring = context_->objects->ring;
    ring.read = ring.write = ring.count = 0;
    context_->gameFlags[kGameModeFlag] = c.mode;
    EXPECT_EQ(Run(kEventCue, c.text), 1);
    EXPECT_EQ(run_.cont, 1);
    ASSERT_EQ(ring.count, c.queued ? 1 : 0) << c.text << " " << c.mode;
    if (c.queued) {
      EXPECT_STREQ(ring.texts[ring.read], c.text);
      EXPECT_EQ(ring.objects[ring.read], nullptr);
    }
  }
}

TEST_F(EventCommandTest, SetSkipScriptKeepsAtMost255CharactersAndEmptyClears) {
  char* label = context_->objects->pendingEventLabel;
  context_->gameFlags[31] = 1;
  EXPECT_EQ(Run(kSetSkipScript, "ev:skipped"), 1);
  EXPECT_STREQ(label, "ev:skipped");
  EXPECT_EQ(context_->gameFlags[31], 0);
  const std::string longText = "ev:" + std::string(252, 'a') + "cut";
  Run(kSetSkipScript, longText);
  EXPECT_EQ(std::string(label), longText.substr(0, 255));
  context_->gameFlags[31] = 1;
  Run(kSetSkipScript, "");
  EXPECT_STREQ(label, "");
  EXPECT_EQ(context_->gameFlags[31], 1);
}

// The change waits for the release pass, reloads even the map already loaded, and the script
// goes on next frame.
TEST_F(EventCommandTest, LoadArgQueuesAForcedChangeToTheArrangementFile) {
  context_->randomDungeonNumber = 5;
  EXPECT_EQ(Run(kLoadArg, "map/m01/m01.arb"), 1);
  EXPECT_EQ(run_.cont, 0);
  EXPECT_EQ(context_->randomDungeonNumber, 0);
  EXPECT_TRUE(Changes().empty());
  CalcAtode(record_.get(), 0, 1);
  ASSERT_EQ(Changes().size(), 1u);
  const std::string& change = Changes()[0];
  EXPECT_EQ(change.substr(change.size() - 23), "/map/m01/m01.arb reload");
}

}  // namespace
