#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "platform/settings.h"
#include "support/chara_world.h"

namespace {

struct Drops {
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> lastItem{-1};
  std::atomic<uint32_t> lastFlags{0};
};
Drops* g_drops = nullptr;  // test-only
std::atomic<int32_t> g_repels{0};
int32_t g_repelAnswer = 1;

GroupObjSetup ContactSetup(int16_t kind, int16_t item) {
  GroupObjSetup s{};
  std::strncpy(s.models[0], "bush", sizeof s.models[0] - 1);
  s.cellWidthX = s.cellWidthY = 1.0f;
  s.kind = kind;
  s.requiredItem = item;
  s.breakEffect = s.hitEffect = -1;
  s.breakSound = s.hitSound = -1;
  s.damagePercent = -1.0f;
  s.hittable = 1;
  s.cellCount = 1;
  return s;
}

class GroupContact : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    scene_ = std::make_unique<GameScene>();
    scene_->context = world_.game;
    world_.game->scene = scene_.get();
    GetCharaArea().bindHooks.spawnDropItem = [](GameScene*, int32_t item, const Vec4*, float, uint32_t flags, float) {
      g_drops->count.fetch_add(1);
      g_drops->lastItem.store(item);
      g_drops->lastFlags.store(flags);
    };
    GetFieldArea().groupHooks.playRepelMotion = [](CCharMgr*, const char* name) {
      EXPECT_STREQ(name, "ANI_HAJIKARE");
      g_repels.fetch_add(1);
      return g_repelAnswer;
    };
    g_drops = &drops_;
    g_repels = 0;
    g_repelAnswer = 1;
    hal::CrtSrand(7);
    leader_.m_kind = 1;
    leader_.m_radius = 0.5f;
    world_.game->objects->leader = &leader_;
  }
  void TearDown() override {
    world_.game->objects->leader = nullptr;
    ReleaseGroupObjects();
    ResetFieldArea();
    world_.game->scene = nullptr;
    g_drops = nullptr;
  }
  // A group of one cell around the origin with n instances on a line along x.
  CGroupObj* Group(int16_t kind, int16_t item, int32_t n, int16_t hits = 1, int32_t flag = 0, float spacing = 0.1f) {
    CGroupObj* g = CreateGroupObj(world_.game);
    g->Setup(ContactSetup(kind, item), 0);
    g->AddCell(0, Vec4{-2, -2, -2, 0}, Vec4{2, 2, 2, 0}, n, flag, 1, 1, 5, 1000, -1, 0, hits);
    for (int32_t i = 0; i < n; ++i)
      g->PlaceInstance(0, i, Vec4{static_cast<float>(i) * spacing, 0, 0, 1}, 0, false, 1, 1, nullptr);
    return g;
  }
  GroupEffectHit Strike(CCharMgr* owner, uint32_t bits = 1) const {
    return GroupEffectHit{owner, bits, true, Vec4{0, 0, 0, 1}, 1.0f};
  }
  int32_t Alive(const CGroupObj* g) const {
    int32_t n = 0;
    for (int32_t i = 0; i < g->cells[0].instanceCount; ++i) n += g->cells[0].instances[i].state != 0;
    return n;
  }

  CharaWorld world_;
  std::unique_ptr<GameScene> scene_;
  CCharMgr leader_;
  Drops drops_;
};

TEST_F(GroupContact, TheKindDecidesTouchBlockAndCut) {
  struct Case {
    int16_t kind, item;  // item 3 is not owned
    bool touchBreaks, blocks, cut;
  };
  const Case cases[] = {
      {0, -1, true, false, false}, {0, 3, false, true, false}, {1, -1, false, true, true},
      {2, -1, true, false, true},  {2, 3, false, true, false}, {-1, -1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " item " << c.item);
    CGroupObj* g = Group(c.kind, c.item, 1);
    if (c.kind == -1) g->damagePercent = 0.0f;  // a negative percent ignores the group for touches
    const Vec4 at{0, 0, 0, 1};
    EXPECT_EQ(HitTestGroupObjs(&leader_, &at), c.blocks ? 1 : 0);
    HitGroupObjsByEffect(Strike(&leader_));
    EXPECT_EQ(Alive(g), c.cut ? 0 : 1);
    g->cells[0].instances[0].state = 1;
    leader_.m_pos = at;
    EXPECT_EQ(TouchGroupObjs(&leader_), 1);
    EXPECT_EQ(Alive(g), c.touchBreaks ? 0 : 1);
    // A percent of 0 hurts (by nothing) and starts the wait; the negative ones hurt nobody.
    EXPECT_EQ(leader_.m_contactDamageWait, c.kind == -1 ? 10 : 0);
    leader_.m_contactDamageWait = 0;
    ReleaseGroupObjects();
  }
  // A kind -1 group with a negative percent is not touched at all.
  Group(-1, -1, 1);
  EXPECT_EQ(TouchGroupObjs(&leader_), 0);
}

TEST_F(GroupContact, ThreeHitsShakeTwiceThenBreakAllInReach) {
  CGroupObj* g = Group(1, -1, 3, 3, 42);
  for (int32_t hit = 1; hit <= 2; ++hit) {
    HitGroupObjsByEffect(Strike(&leader_));
    EXPECT_EQ(Alive(g), 3) << hit;
    EXPECT_EQ(g->cells[0].shakeTimer, 20);
    HitGroupObjsByEffect(Strike(&leader_));  // the shaking cell is immune
    EXPECT_EQ(g->cells[0].hits, 3 - hit);
    g->cells[0].shakeTimer = 0;
  }
  HitGroupObjsByEffect(Strike(&leader_));
  EXPECT_EQ(Alive(g), 0);
  EXPECT_EQ(world_.game->gameFlags[42], 1);
  EXPECT_EQ(drops_.count.load(), 3);  // one roll each, item A at 1000 in 1000
  EXPECT_EQ(drops_.lastItem.load(), 5);
  EXPECT_EQ(drops_.lastFlags.load(), 0x10000u);
  // A reload keeps the broken cell empty.
  g->PlaceInstance(0, 0, Vec4{0, 0, 0, 1}, 0, false, 1, 1, nullptr);
  EXPECT_EQ(Alive(g), 0);
}

TEST_F(GroupContact, DropRollsAndAFlagBeyondTheGameFlags) {
  struct Case {
    int16_t min, max;
    int32_t rolls;
  };
  for (const Case& c : {Case{2, 2, 2}, Case{3, 1, 1}, Case{0, 0, 0}}) {
    CGroupObj* g = Group(0, -1, 1, 1, 25000);  // the flag number is logged and not written
    g->cells[0].dropsMin = c.min;
    g->cells[0].dropsMax = c.max;
    drops_.count = 0;
    leader_.m_pos = Vec4{0, 0, 0, 1};
    EXPECT_EQ(TouchGroupObjs(&leader_), 1);
    EXPECT_EQ(drops_.count.load(), c.rolls) << c.min << ".." << c.max;
    EXPECT_EQ(drops_.lastFlags.load(), c.rolls ? 0x40000u : 0u);
    drops_.lastFlags = 0;
    ReleaseGroupObjects();
  }
}

TEST_F(GroupContact, AStrikeWithoutTheAttributeRepelsThePartyOnly) {
  CGroupObj* g = Group(1, -1, 2);
  g->attackMask = 0x4;
  CCharMgr monster;
  monster.m_kind = 4;
  HitGroupObjsByEffect(Strike(&monster, 0x1));
  PlayQueuedRepels();
  EXPECT_EQ(g_repels.load(), 0);
  leader_.m_yaw = 0.0f;
  leader_.m_pos = Vec4{-1, 0, 0, 1};
  HitGroupObjsByEffect(Strike(&leader_, 0x1));
  EXPECT_EQ(g_repels.load(), 0);  // queued for the group step
  EXPECT_EQ(leader_.m_yaw, 0.0f);
  PlayQueuedRepels();
  EXPECT_EQ(g_repels.load(), 1);  // once for the group, not per instance
  EXPECT_NE(leader_.m_yaw, 0.0f);
  g_repelAnswer = 0;  // already playing: the facing stays
  leader_.m_yaw = 0.0f;
  HitGroupObjsByEffect(Strike(&leader_, 0x1));
  PlayQueuedRepels();
  EXPECT_EQ(leader_.m_yaw, 0.0f);
  EXPECT_EQ(Alive(g), 2);
  EXPECT_EQ(g->cells[0].hits, 1);
  // The attack bit 0x200 never repels; the right attribute cuts.
  HitGroupObjsByEffect(Strike(&leader_, 0x200));
  PlayQueuedRepels();
  EXPECT_EQ(g_repels.load(), 2);
  HitGroupObjsByEffect(Strike(&leader_, 0x4));
  EXPECT_EQ(Alive(g), 0);
}

// Effect workers strike at once: each party attacker is queued once, and the repel (its motion
// and facing) plays on the thread that runs the group step, after the workers are done.
TEST_F(GroupContact, RepelsStruckOnWorkersPlayOnTheMainThreadOncePerAttacker) {
  CGroupObj* g = Group(1, -1, 4);
  g->attackMask = 0x4;
  CCharMgr member;
  member.m_kind = 1;
  member.m_pos = Vec4{1, 1, 0, 1};
  leader_.m_pos = Vec4{-1, 0, 0, 1};
  static std::atomic<int32_t> offMain{0};
  static std::thread::id mainThread;
  offMain = 0;
  mainThread = std::this_thread::get_id();
  GetFieldArea().groupHooks.playRepelMotion = [](CCharMgr*, const char*) {
    if (std::this_thread::get_id() != mainThread) offMain.fetch_add(1);
    g_repels.fetch_add(1);
    return 1;
  };
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int32_t k = 0; k < 50; ++k) HitGroupObjsByEffect(Strike(t % 2 ? &member : &leader_, 0x1));
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(g_repels.load(), 0);
  PlayQueuedRepels();
  EXPECT_EQ(g_repels.load(), 2);
  EXPECT_EQ(offMain.load(), 0);
  EXPECT_NE(leader_.m_yaw, 0.0f);
  EXPECT_NE(member.m_yaw, 0.0f);
  PlayQueuedRepels();  // the queue was emptied
  EXPECT_EQ(g_repels.load(), 2);
  // An attacker that goes away before the step takes its queued repel with it.
  GetCharaArea().detach.groupRepels = ForgetQueuedRepels;
  auto* gone = new CCharMgr;
  gone->m_kind = 1;
  HitGroupObjsByEffect(Strike(gone, 0x1));
  HitGroupObjsByEffect(Strike(&leader_, 0x1));
  delete gone;
  PlayQueuedRepels();
  EXPECT_EQ(g_repels.load(), 3);
  EXPECT_EQ(Alive(g), 4);
}

TEST_F(GroupContact, DestroyNearBySquareAndByRadius) {
  struct Case {
    Vec4 q;
    bool square;
    int32_t left;
  };
  // Instances at x 0, 0.1, 0.2; cell width 1; radius 1.
  const Case cases[] = {
      {Vec4{1.05f, 0, 0, 1}, false, 1},  // 0.95 and 0.85 away are within the radius
      {Vec4{1.05f, 0, 0, 1}, true, 2},   // the square reaches 0.5 + 0.354: only x 0.2
      {Vec4{0.9f, 0, 0, 1}, true, 1},    // x 0.1 and 0.2
      {Vec4{0, 0, 3.5f, 1}, true, 3},    // above the cell's box grown by the radius
  };
  for (const Case& c : cases) {
    CGroupObj* g = Group(1, -1, 3);
    DestroyGroupObjsNear(scene_.get(), c.q, 1.0f, false, true, c.square, 0);
    EXPECT_EQ(Alive(g), c.left) << c.q.x << " " << c.square;
    // Restoring brings them back; the kind-1-only filter skips other kinds.
    DestroyGroupObjsNear(scene_.get(), c.q, 10.0f, false, true, false, 1);
    EXPECT_EQ(Alive(g), 3);
    g->kind = 2;
    DestroyGroupObjsNear(scene_.get(), c.q, 10.0f, false, true, false, 0);
    EXPECT_EQ(Alive(g), 3);
    ReleaseGroupObjects();
  }
}

}  // namespace
