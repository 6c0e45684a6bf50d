#include "game/scene_jobs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/context_services.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"

namespace {

// Placed objects as the job lists see them: plain records behind the view hooks.
struct JobObject {
  bool registered = true;
  bool character = true;
  JobObject* carrier = nullptr;
  bool parked = false;
  bool subPart = false;
  bool model = true;
};

class SceneJobsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    ArrangeObjectView& v = GetSceneHooks().arrange;
    v.registered = [](void* o) { return static_cast<JobObject*>(o)->registered; };
    v.carrier = [](void* o) -> void* { return static_cast<JobObject*>(o)->carrier; };
    v.character = [](void* o) {
      return static_cast<JobObject*>(o)->character ? reinterpret_cast<SceneObject*>(o) : nullptr;
    };
    v.parked = [](void* o) { return static_cast<JobObject*>(o)->parked; };
    v.subPart = [](void* o) { return static_cast<JobObject*>(o)->subPart; };
    v.hasModel = [](void* o) { return static_cast<JobObject*>(o)->model; };
    groups_ = CharJobGroupsAlloc(64);
    ASSERT_NE(groups_, nullptr);
  }
  void TearDown() override {
    CharJobGroupsFree(groups_);
    ResetGameArea();
  }
  std::vector<void*> Pointers() {
    std::vector<void*> out;
    for (JobObject& o : objects_) out.push_back(&o);
    return out;
  }
  // Group and position of an object in the lists; {-1, -1} when not listed.
  std::pair<int32_t, int32_t> Where(const JobObject* o) const {
    for (int32_t g = 0; g < kCharJobGroups; ++g)
      for (int32_t i = 0; i < groups_->count[g]; ++i)
        if (groups_->entries[g][i].object == o) return {g, i};
    return {-1, -1};
  }
  int32_t Listed() const {
    int32_t n = 0;
    for (int32_t g = 0; g < kCharJobGroups; ++g) n += groups_->count[g];
    return n;
  }

  std::vector<JobObject> objects_ = std::vector<JobObject>(30);
  CharJobGroups* groups_ = nullptr;
};

// A carried character stands after its carrier in the carrier's list, also when the carrier
// comes later in the pool; both builders.
TEST_F(SceneJobsTest, ACarriedCharacterFollowsItsCarrierInItsGroup) {
  objects_[2].carrier = &objects_[20];   // carried by a later object
  objects_[21].carrier = &objects_[5];   // carried by an earlier one
  objects_[22].carrier = &objects_[2];   // a chain
  for (int32_t builder = 0; builder < 2; ++builder) {
    const std::vector<void*> p = Pointers();
    if (builder == 0)
      BuildUpdateGroups(p.data(), static_cast<int32_t>(p.size()), groups_);
    else
      BuildStepGroups(p.data(), static_cast<int32_t>(p.size()), 7, groups_);
    EXPECT_EQ(Listed(), 30) << builder;
    for (const auto& [carried, carrier] : {std::pair{2, 20}, {21, 5}, {22, 2}}) {
      const auto c = Where(&objects_[carried]), k = Where(&objects_[carrier]);
      EXPECT_EQ(c.first, k.first) << builder << " " << carried;
      EXPECT_GT(c.second, k.second) << builder << " " << carried;
    }
  }
}

// The update lists spread the objects evenly over the 24 groups.
TEST_F(SceneJobsTest, UpdateListsSpreadTheObjects) {
  std::vector<JobObject> many(48);
  std::vector<void*> p;
  for (JobObject& o : many) p.push_back(&o);
  BuildUpdateGroups(p.data(), 48, groups_);
  for (int32_t g = 0; g < kCharJobGroups; ++g) EXPECT_EQ(groups_->count[g], 2) << g;
}

// Step lists: unregistered objects, parked characters with a model (not sub-parts), characters
// whose carrier is unregistered or skipped, and parked characters on parked carriers are left
// out; non-characters carry no character pointer.
TEST_F(SceneJobsTest, StepListsLeaveOutWhatMustNotStep) {
  objects_[0].registered = false;
  objects_[1].parked = true;                               // parked with a model
  objects_[2].parked = true;
  objects_[2].subPart = true;                              // a parked sub-part steps
  objects_[3].parked = true;
  objects_[3].model = false;                               // no model: steps
  objects_[4].carrier = &objects_[0];                      // carrier unregistered
  objects_[5].carrier = &objects_[1];                      // carrier skipped
  objects_[6].carrier = &objects_[7];
  objects_[6].parked = objects_[7].parked = true;          // both parked
  objects_[7].subPart = true;
  objects_[8].character = false;
  objects_[8].parked = true;                               // not a character: steps
  const std::vector<void*> p = Pointers();
  BuildStepGroups(p.data(), static_cast<int32_t>(p.size()), 0, groups_);
  for (int32_t i : {0, 1, 4, 5, 6}) EXPECT_EQ(Where(&objects_[i]).first, -1) << i;
  for (int32_t i : {2, 3, 7, 8, 9}) EXPECT_NE(Where(&objects_[i]).first, -1) << i;
  const auto e = Where(&objects_[8]);
  EXPECT_EQ(groups_->entries[e.first][e.second].character, nullptr);
  // The quarter-frame flag: (frame counter xor pool index) and 3 equal 0.
  BuildStepGroups(p.data(), static_cast<int32_t>(p.size()), 6, groups_);
  for (int32_t i : {9, 10, 11, 12}) {
    const auto w = Where(&objects_[i]);
    EXPECT_EQ(groups_->entries[w.first][w.second].quarterFrame, ((6 ^ i) & 3) == 0 ? 1 : 0) << i;
  }
}

// Carriers that carry each other, from bad placement data, end the passes all the same.
TEST_F(SceneJobsTest, ACarrierCycleEndsThePasses) {
  objects_[3].carrier = &objects_[4];
  objects_[4].carrier = &objects_[3];
  objects_[5].carrier = &objects_[5];
  const std::vector<void*> p = Pointers();
  BuildUpdateGroups(p.data(), static_cast<int32_t>(p.size()), groups_);
  EXPECT_EQ(Listed(), 30);
  BuildStepGroups(p.data(), static_cast<int32_t>(p.size()), 0, groups_);
  EXPECT_EQ(Listed(), 30);
}

}  // namespace

namespace {

struct PassObject {
  uint32_t flags = 0;
  int32_t type = 0;
  bool box = false, leader = false, settle = false, locked = false, model = true, parked = false;
  bool registered = true, character = true;
  std::vector<std::string>* log = nullptr;
  const char* name = "";
};

// The sequential passes over the placed objects: which objects step while a menu is open,
// which settle their motions, and the frame hooks' motion locks.
class ScenePassTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameArea();
    CreateGamePool(kPoolArgBs);
    ArrangeObjectView& v = GetSceneHooks().arrange;
    v.registered = [](void* o) { return static_cast<PassObject*>(o)->registered; };
    v.character = [](void* o) {
      return static_cast<PassObject*>(o)->character ? reinterpret_cast<SceneObject*>(o) : nullptr;
    };
    v.flags = [](void* o) { return static_cast<PassObject*>(o)->flags; };
    v.typeId = [](void* o) { return static_cast<PassObject*>(o)->type; };
    v.treasureBox = [](void* o) { return static_cast<PassObject*>(o)->box; };
    v.leader = [](void* o) { return static_cast<PassObject*>(o)->leader; };
    v.settleFlag = [](void* o) { return static_cast<PassObject*>(o)->settle; };
    v.hasModel = [](void* o) { return static_cast<PassObject*>(o)->model; };
    v.parked = [](void* o) { return static_cast<PassObject*>(o)->parked; };
    v.motionLocked = [](void* o) { return static_cast<PassObject*>(o)->locked; };
    v.update = [](void* o) { Log(o, "update"); };
    v.advanceSlotMotion = [](void* o) { Log(o, "advance"); };
    v.settleMotionSlots = [](void* o) { Log(o, "settle"); };
    v.clearFrameFlags = [](void* o) { Log(o, "clear"); };
    scene_->context = context_.get();
  }
  void TearDown() override {
    GamePool(kPoolArgBs).count = 0;  // the objects are the test's
    ResetGameArea();
  }
  static void Log(void* o, const char* what) {
    PassObject* p = static_cast<PassObject*>(o);
    p->log->push_back(std::string(p->name) + " " + what);
  }
  void Place(std::vector<PassObject>& objects) {
    for (PassObject& o : objects) {
      o.log = &log_;
      TCMemMgr::Add(&GamePool(kPoolArgBs), &o);
    }
  }
  std::vector<std::string> log_;
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

TEST_F(ScenePassTest, WhileAMenuIsOpenOnlyTheListedObjectsStep) {
  std::vector<PassObject> objects(7);
  objects[0].name = "plain";
  objects[1].name = "kept";
  objects[1].flags = 0x8000;
  objects[2].name = "leader";
  objects[2].leader = true;
  objects[2].flags = 0x8000;
  objects[3].name = "box";
  objects[3].flags = 8;
  objects[3].box = true;
  objects[4].name = "parkedbox";
  objects[4].flags = 8;
  objects[4].box = true;
  objects[4].parked = true;
  objects[5].name = "t308";
  objects[5].flags = 8;
  objects[5].type = 308;
  objects[6].name = "gimmick";
  objects[6].flags = 8;
  Place(objects);
  StepCharsDuringMenu(scene_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"kept update", "leader update", "box update", "t308 update"}));
  // With state bit 0x200000 only the leader moves, by its animation.
  log_.clear();
  context_->sceneState = 0x200000;
  StepCharsDuringMenu(scene_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"leader advance", "box update", "t308 update"}));
}

TEST_F(ScenePassTest, SettlingAndFrameHooks) {
  std::vector<PassObject> objects(4);
  objects[0].name = "a";
  objects[0].settle = true;
  objects[1].name = "b";
  objects[1].settle = true;
  objects[1].registered = false;
  objects[2].name = "c";
  objects[2].settle = true;
  objects[2].character = false;
  objects[3].name = "d";
  objects[3].locked = true;
  Place(objects);
  SettleCharMotions(scene_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"a settle"}));
  log_.clear();
  scene_->hookState = 0;
  RunArrangeFrameHooks(scene_.get());
  EXPECT_EQ(log_, (std::vector<std::string>{"a clear", "b clear", "c clear", "d clear"}));
  EXPECT_EQ(scene_->hookState, 1);
}

TEST_F(ScenePassTest, SnapshotListsDealTheObjectsRoundSixGroups) {
  std::vector<PassObject> objects(14);
  std::vector<void*> p;
  for (PassObject& o : objects) p.push_back(&o);
  CharJobGroups* groups = CharJobGroupsAlloc(14);
  ASSERT_NE(groups, nullptr);
  BuildSnapshotGroups(p.data(), 14, groups);
  const int32_t expected[kCharJobGroups] = {3, 3, 2, 2, 2, 2};
  for (int32_t g = 0; g < kCharJobGroups; ++g) EXPECT_EQ(groups->count[g], expected[g]) << g;
  EXPECT_EQ(groups->entries[1][2].object, &objects[13]);
  CharJobGroupsFree(groups);
}

}  // namespace
