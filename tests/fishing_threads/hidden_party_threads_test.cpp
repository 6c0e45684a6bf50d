// The faded-out party list of fishing mode against the parallel character jobs: two jobs add
// members that find no room behind the leader while a third reads the list and the state word.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "fishing/fishing_companion.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_system.h"
#include "game/scene_object.h"

namespace {

class Member : public SceneObject {
 public:
  std::atomic<uint8_t> fadeOut{0};
};

class HiddenParty : public testing::Test {
 protected:
  HiddenParty() : system_(std::make_unique<FishingSystem>()) {
    FishingLineReset(system_.get());
    system_->fishingState.store(2);
    // A wall right behind the leader in every direction: nobody finds room.
    FishingWorldHooks& h = GetFishingWorldHooks();
    h = FishingWorldHooks{};
    h.rayTest = [](GameScene*, const Vec4* start, const Vec4*, uint32_t, Vec4* hit, Vec4*) {
      *hit = *start;
      return true;
    };
    FishingLineServices& line = GetFishingLineServices();
    line = FishingLineServices{};
    FishingCompanionServices& s = GetFishingCompanionServices();
    s = FishingCompanionServices{};
    s.leaderPosition = [](SceneObject*, Vec4* out) {
      *out = Vec4{};
      return true;
    };
    s.companion = [](FishingSystem*, SceneObject*, FishingCompanionView* out) {
      *out = FishingCompanionView{Vec4{1.0f, 2.0f, 0.0f, 0.0f}, 0.5f, 0, false};
      return true;
    };
    s.fadeOut = [](SceneObject* c) { return static_cast<Member*>(c)->fadeOut.load(); };
    s.setFadeOut = [](SceneObject* c, uint8_t v) { static_cast<Member*>(c)->fadeOut.store(v); };
  }
  ~HiddenParty() override {
    GetFishingWorldHooks() = FishingWorldHooks{};
    ResetFishingLineServices();
    ResetFishingCompanionServices();
  }
  std::unique_ptr<FishingSystem> system_;
  Member leader_;
};

TEST_F(HiddenParty, ParallelAdditionsNeverShareAnEntry) {
  for (int32_t round = 0; round < 200; ++round) {
    system_->hiddenPartyCount.store(0);
    for (SceneObject*& m : system_->hiddenParty) m = nullptr;
    std::vector<std::unique_ptr<Member>> members;
    for (int32_t i = 0; i < 6; ++i) members.push_back(std::make_unique<Member>());
    std::atomic<int32_t> ready{0};
    std::atomic<bool> done{false};
    auto start = [&] {
      ready.fetch_add(1);
      while (ready.load() < 3) std::this_thread::yield();
    };
    // Each job walks all six members from its own first one, as the jobs of one tick would.
    auto job = [&](int32_t first) {
      start();
      for (int32_t i = 0; i < 6; ++i) {
        Member* m = members[static_cast<size_t>((first + i) % 6)].get();
        if (FishingPartyHidden(system_.get(), m)) continue;
        Vec4 out{};
        FishingCompanionSpot(system_.get(), &out, &leader_, m);
        EXPECT_EQ(out.x, 1.0f) << "stays where it stands";
      }
    };
    auto reader = [&] {
      start();
      while (!done.load()) {
        EXPECT_LE(system_->hiddenPartyCount.load(), 4);
        EXPECT_NE(system_->fishingState.load(), 0);
        for (const auto& m : members) FishingPartyHidden(system_.get(), m.get());
      }
    };
    std::thread a(job, 0), b(job, 3), r(reader);
    a.join();
    b.join();
    done.store(true);
    r.join();
    ASSERT_EQ(system_->hiddenPartyCount.load(), 4);
    const std::set<SceneObject*> distinct(system_->hiddenParty, system_->hiddenParty + 4);
    ASSERT_EQ(distinct.size(), 4u);
    ASSERT_EQ(distinct.count(nullptr), 0u);
    int32_t faded = 0;
    for (const auto& m : members) faded += m->fadeOut.load();
    EXPECT_EQ(faded, 4);
  }
}

}  // namespace

namespace {

// The driver fades the party out on the main thread while a character job fades the members it
// finds no room for, and another job reads the state words the driver changes.
TEST_F(HiddenParty, TheDriverAndAJobShareTheListAndTheStateWordsStayWhole) {
  static std::vector<std::unique_ptr<Member>>* party = nullptr;
  FishingDriverServices& d = GetFishingDriverServices();
  d = FishingDriverServices{};
  d.partyMember = [](FishingSystem*, int32_t i, SceneObject*) -> SceneObject* {
    return i < 4 ? (*party)[static_cast<size_t>(i)].get() : nullptr;
  };
  for (int32_t round = 0; round < 200; ++round) {
    system_->hiddenPartyCount.store(0);
    for (SceneObject*& m : system_->hiddenParty) m = nullptr;
    std::vector<std::unique_ptr<Member>> members;
    for (int32_t i = 0; i < 6; ++i) members.push_back(std::make_unique<Member>());
    party = &members;
    std::atomic<int32_t> ready{0};
    std::atomic<bool> done{false};
    auto start = [&] {
      ready.fetch_add(1);
      while (ready.load() < 3) std::this_thread::yield();
    };
    auto job = [&] {
      start();
      for (int32_t i = 5; i >= 0; --i) {
        Member* m = members[static_cast<size_t>(i)].get();
        if (FishingPartyHidden(system_.get(), m)) continue;
        Vec4 out{};
        FishingCompanionSpot(system_.get(), &out, &leader_, m);
      }
    };
    auto reader = [&] {
      start();
      while (!done.load()) {
        const int32_t state = system_->fishingState.load();
        EXPECT_TRUE(state == 2 || state == 8) << state;
        const int32_t step = system_->stateStep.load();
        EXPECT_TRUE(step == 0 || step == -1) << step;
        EXPECT_LE(system_->hiddenPartyCount.load(), 4);
      }
    };
    std::thread j(job), r(reader);
    start();
    FishingHideParty(system_.get(), &leader_);
    for (int32_t i = 0; i < 50; ++i) FishingSetState(system_.get(), i % 2 ? 8 : 2, i % 2 ? 0 : -1);
    j.join();
    done.store(true);
    r.join();
    ASSERT_EQ(system_->hiddenPartyCount.load(), 4);
    const std::set<SceneObject*> distinct(system_->hiddenParty, system_->hiddenParty + 4);
    ASSERT_EQ(distinct.size(), 4u);
    int32_t faded = 0;
    for (const auto& m : members) faded += m->fadeOut.load();
    EXPECT_EQ(faded, 4);
    system_->fishingState.store(2);
  }
  party = nullptr;
  ResetFishingDriverServices();
}

}  // namespace
