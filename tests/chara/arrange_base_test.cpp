#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/kernel_harness.h"
#include "render/kernel/render_context.h"
#include "support/watchdog.h"
#include "game/game_scene.h"
#include "game/object_refs.h"

namespace {

CArrangeBase* Place(CArrangeBase* o) { return AddArrangeObject(o); }

}  // namespace

TEST(ArrangeBase, AFreshObjectIsUnnamedWithCornersNotComputed) {
  CharaWorld world;
  CArrangeBase* o = Place(new CArrangeBase());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->m_objectId, -99999);
  EXPECT_EQ(o->m_registered, 0);
  EXPECT_GE(o->m_serial, 0);
  EXPECT_LT(o->m_serial, kArrangeSerials);
  for (const Vec4& c : o->m_corners) {
    EXPECT_EQ(c.x, -100000.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 0.0f);
  }
  EXPECT_EQ(o->m_frameFactor, 1.0f);
  EXPECT_EQ(o->m_spinLock.load(), 0);
  EXPECT_EQ(o->m_lockOwner.load(), -1);
  EXPECT_EQ(o->m_name[0], '\0');
}

// Serials stay in 0..1007 and unique; once all 1008 are live a new object still gets through
// Reset (no serial, one log line) and a freed serial is handed out again.
TEST(ArrangeBase, SerialsCycleAndRunningOutDoesNotHang) {
  CharaWorld world;
  Watchdog dog(60, "serial search");
  std::set<int32_t> serials;
  std::vector<CArrangeBase*> objects;
  for (int32_t i = 0; i < kArrangeSerials; ++i) {
    objects.push_back(Place(new CArrangeBase()));
    ASSERT_NE(objects.back(), nullptr);
    serials.insert(objects.back()->m_serial);
  }
  EXPECT_EQ(static_cast<int32_t>(serials.size()), kArrangeSerials);
  EXPECT_EQ(*serials.begin(), 0);
  EXPECT_EQ(*serials.rbegin(), kArrangeSerials - 1);

  CArrangeBase* late = nullptr;
  const std::string first = CaptureStdout([&] { late = Place(new CArrangeBase()); });
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->m_serial, kArrangeNoSerial);
  EXPECT_EQ(late->QueryId(), -1);
  EXPECT_NE(first.find("!Err! "), std::string::npos);
  const std::string second = CaptureStdout([&] { EXPECT_EQ(late->Reset(), 1); });
  EXPECT_EQ(second, "");  // reported once

  const int32_t freed = objects[500]->m_serial;
  DeleteArrangeObject(objects[500]);
  EXPECT_EQ(late->Reset(), 1);
  EXPECT_EQ(late->m_serial, freed);
}

TEST(ArrangeBase, SetCharNameCutsTextsAndGivesUniqueIds) {
  CharaWorld world;
  CArrangeBase* a = Place(new CArrangeBase());
  CArrangeBase* b = Place(new CArrangeBase());
  const std::string forty(40, 'n');
  SetCharName(a, forty.c_str(), nullptr, 4);
  EXPECT_EQ(std::string(a->m_name), forty.substr(0, 31));
  EXPECT_EQ(a->m_text[0], '\0');
  EXPECT_EQ(a->m_kind, 4);
  EXPECT_EQ(a->m_registered, 1);
  // A counter that points at a live id skips it.
  world.game->objects->objectIdCounter = a->m_objectId;
  SetCharName(b, "b", std::string(70, 't').c_str(), 2);
  EXPECT_NE(b->m_objectId, a->m_objectId);
  EXPECT_EQ(std::strlen(b->m_text), 63u);
}

// The renderer's answer for an object's query in the buffer QueryVisible reads.
void SetAnswer(RenderContext* kernel, const CArrangeBase* o, int32_t issued, int32_t samples) {
  SysLockGuard hold(&kernel->occlusion.queryLock);
  const int32_t b = (kernel->occlusion.queryGroup + 1) % kQueryGroups;
  kernel->occlusion.queryIssued[b][o->QueryId()] = static_cast<uint8_t>(issued);
  kernel->occlusion.queryResults[b][o->QueryId()] = samples;
}

// A positive result holds the object visible: 44 frames later still, 46 frames later not
// (a plain object; a character without a bounds node stays visible).
TEST(ArrangeBaseQuery, VisibleHoldCountsDownByTheFrameFactor) {
  CharaWorld world;
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  world.game->kernel = harness.kernel();
  CArrangeBase* o = Place(new CArrangeBase());
  auto* c = static_cast<CCharMgr*>(Place(new CCharMgr()));
  SetCharName(c, "c", nullptr, 2);
  for (const auto& [frames, visible] : std::vector<std::pair<int, bool>>{{44, true}, {46, false}}) {
    SetAnswer(harness.kernel(), o, 1, 3);
    EXPECT_EQ(o->QueryVisible(), 3);
    EXPECT_EQ(o->m_visibleHold, kArrangeVisibleHold);
    SetAnswer(harness.kernel(), o, 1, 0);
    for (int i = 0; i < frames; ++i) o->TickVisibleHold();
    EXPECT_EQ(o->QueryVisible() != 0, visible) << frames << " frames";
  }
  SetAnswer(harness.kernel(), c, 1, 0);
  EXPECT_EQ(c->QueryVisible(), 1);
  world.game->kernel = nullptr;
}

// Without results (no box drawn, nothing issued, or not ready) objects count as visible, so
// characters never fade out for lack of answers; frames on the reference device agree.
TEST(ArrangeBaseQuery, NoAnswerCountsAsVisible) {
  CharaWorld world;
  KernelHarness harness;
  ASSERT_EQ(harness.Start(), 1);
  world.game->kernel = harness.kernel();
  CArrangeBase* o = Place(new CArrangeBase());
  for (int frame = 0; frame < 5; ++frame) {
    o->IssueOcclusionQuery(nullptr, nullptr);
    harness.Frame(0xFF000000u);
    EXPECT_EQ(o->QueryVisible(), 1) << frame;
    o->TickVisibleHold();
  }
  SetAnswer(harness.kernel(), o, 1, -1);  // issued, not ready
  EXPECT_EQ(o->QueryVisible(), 1);
  world.game->kernel = nullptr;
}

TEST(ArrangeBase, ReleaseNonPartyObjectsKeepsTheCharactersInPartySlots) {
  CharaWorld world;
  ObjectChannel& ch = *world.game->objects;
  auto* member = static_cast<CCharMgr*>(Place(new CCharMgr()));
  auto* dropped = static_cast<CCharMgr*>(Place(new CCharMgr()));  // kind 1, no longer in a slot
  auto* monster = static_cast<CCharMgr*>(Place(new CCharMgr()));
  Place(new CArrangeBase());
  SetCharName(member, "m", nullptr, 1);
  SetCharName(dropped, "d", nullptr, 1);
  SetCharName(monster, "x", nullptr, 4);
  auto scene = std::make_unique<GameScene>();
  world.game->scene = scene.get();
  ch.partySlots[3].character = member;
  scene->save.memberState[3] = 4;
  EXPECT_EQ(ReleaseNonPartyObjects(), 1);
  ASSERT_EQ(ArrangeCount(), 1);
  EXPECT_EQ(ArrangeAt(0), member);
  EXPECT_EQ(scene->save.memberState[3], 5);
  world.game->scene = nullptr;
}

TEST(ArrangeBase, ReleaseAllClearsTheLeaderAndThePartySlots) {
  CharaWorld world;
  ObjectChannel& ch = *world.game->objects;
  auto* member = static_cast<CCharMgr*>(Place(new CCharMgr()));
  SetCharName(member, "m", nullptr, 1);
  Place(new CArrangeBase());
  ch.partySlots[0].character = member;
  ch.leader = member;
  ReleaseAllArrangeObjects();
  EXPECT_EQ(ArrangeCount(), 0);
  EXPECT_EQ(ch.leader, nullptr);
  EXPECT_EQ(ch.partySlots[0].character, nullptr);
}

TEST(ArrangeBase, ResetByIdFindsTheObjectAndRepointsItsParts) {
  CharaWorld world;
  auto* owner = static_cast<CCharMgr*>(Place(new CCharMgr()));
  auto* part = static_cast<CCharMgr*>(Place(new CCharMgr()));
  SetCharName(owner, "o", nullptr, 4);
  owner->m_subParts = static_cast<CCharMgr**>(MemCalloc(1, sizeof(CCharMgr*)));
  owner->m_subParts[0] = part;
  owner->m_subPartCount = 1;
  owner->m_pos.x = 5.0f;
  EXPECT_EQ(ResetArrangeById(owner->m_objectId), owner);
  EXPECT_EQ(part->m_owner, owner);
  EXPECT_EQ(owner->m_pos.x, 0.0f);
  EXPECT_EQ(owner->m_subPartCount, 1);  // kept across the reset
  EXPECT_EQ(ResetArrangeById(123456), nullptr);
  // The array was made by hand, without the part links the binding keeps: drop it before the
  // world deletes the part ahead of its owner.
  MemFree(owner->m_subParts);
  owner->m_subParts = nullptr;
  owner->m_subPartCount = 0;
}

// Eight threads fight over four objects; every increment made under a lock survives.
TEST(ArrangeBaseLock, ContentionLosesNothing) {
  CharaWorld world;
  Watchdog dog(60, "spin lock contention");
  CArrangeBase* objects[4];
  int64_t counters[4] = {};
  for (CArrangeBase*& o : objects) o = Place(new CArrangeBase());
  constexpr int kRounds = 4000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const int k = (i + t) % 4;
        ArrangeLockGuard hold(objects[k]);
        counters[k] += 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  int64_t total = 0;
  for (int k = 0; k < 4; ++k) {
    total += counters[k];
    EXPECT_EQ(objects[k]->m_spinLock.load(), 0);
    EXPECT_EQ(objects[k]->m_lockOwner.load(), -1);
  }
  EXPECT_EQ(total, 8 * kRounds);
}

TEST(ArrangeBaseLock, NestedLocksOfTwoObjectsRestoreTheirOwners) {
  CharaWorld world;
  CArrangeBase* a = Place(new CArrangeBase());
  CArrangeBase* b = Place(new CArrangeBase());
  const int32_t savedA = ArrangeLock(a);
  const int32_t me = a->m_lockOwner.load();
  EXPECT_EQ(savedA, -1);
  EXPECT_NE(me, -1);
  b->m_lockOwner.store(77);  // an owner value a caller left behind
  const int32_t savedB = ArrangeLock(b);
  EXPECT_EQ(savedB, 77);
  EXPECT_EQ(b->m_lockOwner.load(), me);
  ArrangeUnlock(b, savedB);
  EXPECT_EQ(b->m_lockOwner.load(), 77);
  EXPECT_EQ(a->m_lockOwner.load(), me);
  EXPECT_EQ(a->m_spinLock.load(), 1);
  ArrangeUnlock(a, savedA);
  EXPECT_EQ(a->m_lockOwner.load(), -1);
  EXPECT_EQ(a->m_spinLock.load(), 0);
}

// A holder on another thread keeps a second taker waiting until it lets go.
TEST(ArrangeBaseLock, ASecondTakerWaitsForTheHolder) {
  CharaWorld world;
  Watchdog dog(30, "spin lock wait");
  CArrangeBase* o = Place(new CArrangeBase());
  const int32_t saved = ArrangeLock(o);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    ArrangeLockGuard hold(o);
    taken.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(taken.load());
  ArrangeUnlock(o, saved);
  other.join();
  EXPECT_TRUE(taken.load());
}
