// Deferred scene requests through a real release queue: the handler by kind, the purge of
// duplicates, the kinds that need a scene, the switch of the controlled character.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "support/capture.h"

namespace {

struct Recorder {
  std::vector<std::string> log;
  static Recorder*& Current() {
    static Recorder* current = nullptr;  // test-only: the installed recorder
    return current;
  }
};

void Log(const std::string& line) { Recorder::Current()->log.push_back(line); }

class SceneRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    Recorder::Current() = &recorder_;
    record_ = std::make_unique<AtodeRecord>();
    AtodeInit(record_.get(), nullptr, nullptr);
    SetAtodeRecord(record_.get());
    record_->handler = SceneRequestHandler;
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    scene_->context = context_.get();
    context_->scene = scene_.get();
    for (int32_t& m : scene_->save.partyOrder.member) m = -1;
    SetSceneRequestContext(context_.get());
    SceneRequestHooks& h = GetSceneRequestHooks();
    h.kinds[23] = [](GameScene*, void* ripple) { Log("RemoveRipple " + std::to_string(reinterpret_cast<intptr_t>(ripple))); };
    h.kinds[32] = [](GameScene*, void*) { Log("StopAllEffects"); };
    h.areaChange = [](GameScene*, const char* path, bool back) { Log(std::string("AreaChange ") + path + (back ? " back" : "")); };
    h.loadPartyEffectFiles = [](GameScene*, int32_t slot) { Log("LoadPartyEffectFiles " + std::to_string(slot)); };
    h.refreshPartyModel = [](GameScene*, int32_t slot) { Log("RefreshPartyModel " + std::to_string(slot)); };
    h.leaderSlot = [](GameScene*) { return 0; };
    h.member = [](GameScene*, int32_t slot, SwitchMember* out) {
      out->exists = true;
      out->alive = slot != 2;  // slot 2 is down
      return true;
    };
    h.selectControlChr = [](GameScene*, int32_t slot, bool) { Log("SelectControlChr " + std::to_string(slot)); };
  }
  void TearDown() override {
    SetAtodeRecord(nullptr);
    SetSceneRequestContext(nullptr);
    ResetGameArea();
    Recorder::Current() = nullptr;
  }
  void Queue(uint32_t kind, intptr_t argument) { SetAtode(record_.get(), kind, reinterpret_cast<void*>(argument), 0); }
  void Drain() { CalcAtode(record_.get(), 0, 1); }

  Recorder recorder_;
  std::unique_ptr<AtodeRecord> record_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
};

TEST_F(SceneRequestTest, TwoReleasesOfOneRippleRemoveItOnceAndOthersStay) {
  Queue(23, 0x100);
  Queue(23, 0x100);
  Queue(23, 0x200);
  Drain();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"RemoveRipple 256", "RemoveRipple 512"}));
}

TEST_F(SceneRequestTest, KindsWithoutRowsOrWithoutTheirSceneDoNothing) {
  static const char kMap[] = "map/m01.map";
  Queue(12, reinterpret_cast<intptr_t>(kMap));
  Queue(44, 1);
  Queue(13, 1);
  Queue(60, 1);
  Drain();
  ASSERT_EQ(recorder_.log.size(), 1u);
  EXPECT_EQ(recorder_.log[0].rfind("AreaChange ", 0), 0u);
  EXPECT_NE(recorder_.log[0].find("/map/m01.map"), std::string::npos);
  // Without a scene the area change is not asked for, and the purge still runs.
  recorder_.log.clear();
  context_->scene = nullptr;
  Queue(12, reinterpret_cast<intptr_t>(kMap));
  Queue(12, reinterpret_cast<intptr_t>(kMap));
  Drain();
  EXPECT_TRUE(recorder_.log.empty());
  // Kind 32 takes no argument and runs.
  Queue(32, 0);
  Drain();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"StopAllEffects"}));
}

TEST_F(SceneRequestTest, PartyRefreshWithoutASlotOnlyReloadsTheEffectFiles) {
  Queue(31, -1);
  Queue(31, 3);
  Drain();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"LoadPartyEffectFiles -1", "RefreshPartyModel 3"}));
}

TEST_F(SceneRequestTest, SwitchingTheControlledCharacterSkipsTheDownAndKeepsALoneLeader) {
  // Places 0, 1, 2 hold slots 0, 2, 1; slot 2 is down.
  scene_->save.partyOrder.member[0] = 0;
  scene_->save.partyOrder.member[1] = 2;
  scene_->save.partyOrder.member[2] = 1;
  Queue(33, 0);  // next: slot 2 is down, the other direction gives slot 1
  Drain();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"SelectControlChr 1"}));
  // Only the leader and a down member: nothing changes.
  recorder_.log.clear();
  scene_->save.partyOrder.member[2] = -1;
  Queue(33, 1);
  Queue(33, 0);
  Drain();
  EXPECT_TRUE(recorder_.log.empty());
}

TEST(SwitchPlace, NeighboursWrapAndTheOtherDirectionIsTried) {
  const int32_t slots[3] = {0, 1, 2};
  struct Case {
    int32_t leader;
    bool previous;
    bool q[3];
    int32_t expected;
  } cases[] = {
      {0, false, {true, true, true}, 1},  {0, true, {true, true, true}, 2},   {2, false, {true, true, true}, 0},
      {0, false, {true, false, true}, 2}, {0, false, {true, false, false}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSwitchPlace(slots, 3, c.leader, c.previous, c.q), c.expected) << c.leader << c.previous;
  const bool all[3] = {true, true, true};
  EXPECT_EQ(ChooseSwitchPlace(slots, 1, 0, false, all), -1);
}

}  // namespace

// The game's own releases when no area has a hook in the kind's place: model trees (kinds 14
// and 40) and plain blocks (27) are freed once (the sanitizer build finds a leak or a double
// free), and a null argument only purges.
TEST_F(SceneRequestTest, ModelTreesAndBlocksAreFreedByTheGameItself) {
  Queue(14, reinterpret_cast<intptr_t>(new CNode()));
  SceneNodeRelease record{new CNode(), 1};
  Queue(40, reinterpret_cast<intptr_t>(&record));
  void* block = MemAlloc(64);
  Queue(27, reinterpret_cast<intptr_t>(block));
  Queue(14, 0);
  Queue(37, -1);  // no kernel: nothing to release
  Drain();
  EXPECT_EQ(record.node, nullptr);
  EXPECT_TRUE(recorder_.log.empty());
  // An area's hook takes the kind's place.
  GetSceneRequestHooks().kinds[27] = [](GameScene*, void* b) {
    Log("hook");
    MemFree(b);
  };
  Queue(27, reinterpret_cast<intptr_t>(MemAlloc(8)));
  Drain();
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"hook"}));
}
