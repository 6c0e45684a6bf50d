// Harvest points with scripted draws: the count roll (a maximum below the minimum included),
// the first visit and its flag word, the revisit states, the killing hit that leaves 0.5, the
// drop with its rare rolls, the extra item, the rare chance with its bonuses, the regrowth of a
// point without a flag word, and the marker kinds.
#include "fieldobj/harvest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "support/gimmick_world.h"
#include "support/leader_sight.h"
#include "support/recording_voices.h"
#include "support/recording_drops.h"
#include "table/item_tables.h"

namespace harvest_test {
namespace {

// The draws rand() answers, in order; 0 once they run out.
struct Draws {
  std::vector<int> values;
  size_t next = 0;
  explicit Draws(std::vector<int> v) : values(std::move(v)) {
    hal::CrtRandOverride([](void* c) {
      auto* d = static_cast<Draws*>(c);
      return d->next < d->values.size() ? d->values[d->next++] : 0;
    }, this);
  }
  ~Draws() { hal::CrtRandOverride(nullptr, nullptr); }
  Draws(const Draws&) = delete;
  Draws& operator=(const Draws&) = delete;
};

TEST(Harvest, CountRoll) {
  struct Case {
    uint8_t lo, hi;
    int draw;
    int32_t count;
  } const cases[] = {
      {2, 5, 0, 2}, {2, 5, 3, 5}, {2, 5, 4, 2}, {2, 5, 6, 4},
      {3, 2, 12345, 3},  // maximum = minimum - 1: no division by zero
      {3, 1, 7, 3},      // a smaller maximum: no negative modulus
      {0, 0, 99, 0},     {0, 255, 300, 44},
  };
  for (const Case& c : cases) {
    Draws d({c.draw});
    HarvestRow row;
    row.minCount = c.lo;
    row.maxCount = c.hi;
    EXPECT_EQ(HarvestRollCount(row), c.count) << int(c.lo) << ".." << int(c.hi) << " draw " << c.draw;
  }
}

TEST(Harvest, RareChanceAndMarkerKinds) {
  struct Case {
    int32_t chance, bonus, balance, result;
  } const cases[] = {
      {60, 10, 0, 64},   // 60 + min(12, 4)
      {60, 10, 1, 82},   // then + min((100 - 64) / 2, 128)
      {60, 10, 2, 64},   {10, 0, 1, 30},  // 10 + min(45, 20)
      {150, 0, 0, 100},  {100, 50, 0, 100}, {5, 0, 0, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HarvestRareChance(c.chance, c.bonus, c.balance), c.result) << c.chance << " " << c.bonus << " " << c.balance;
  const int32_t kinds[][2] = {{141, 6}, {151, 6}, {142, 3}, {152, 3}, {144, 16}, {145, 5}, {154, 5},
                              {143, 0}, {153, 0}, {1, 0}};
  for (const auto& k : kinds) EXPECT_EQ(HarvestMarkerKind(k[0]), k[1]) << k[0];
}

// A point that shows the motion last played by name.
struct TestPoint : CHagitoriObj_BreakVer {
  std::string shown;
  std::vector<std::string> played;
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    shown = name;
    played.emplace_back(name);
    return 1;
  }
  const char* ShownMotion() override { return shown.c_str(); }
};

constexpr int32_t kFlag = 700;
constexpr int16_t kBase = 20, kRare1 = 30, kRare2 = 40;

struct Rig {
  gimmickworld::World g;
  RecordingDrops drops;
  ItemPointEntry rows[2]{};
  ItemPointTable table{rows, 2};
  ItemPointTable saved{};
  TestPoint point;
  Rig(int32_t flagIndex = kFlag, uint8_t lo = 2, uint8_t hi = 5, int8_t rare1 = 0, int8_t rare2 = 0) {
    ItemPointEntry& e = rows[1];
    e.value = static_cast<uint32_t>(flagIndex);
    e.amount = 90.5f;
    e.item1 = kBase;
    e.item2 = kRare1;
    e.item3 = kRare2;
    e.byte2 = static_cast<int8_t>(lo);
    e.byte3 = static_cast<int8_t>(hi);
    e.flag2 = rare1;
    e.flag3 = rare2;
    saved = *g.context()->itemPoints;
    *g.context()->itemPoints = table;
    point.m_objectId = 1;
    point.m_baseMaxHp = 3.0f;
    point.m_flags |= 0x2u;  // already on its ground
    point.m_frameFactor = 1.0f;
    g.leader->m_kind = 1;
  }
  ~Rig() { *g.context()->itemPoints = saved; }
  // The killing hit by the leader.
  void Kill() {
    point.m_lastAttacker = g.leader;
    point.m_baseHp = 1.0f;
    point.AddHP(-7.0f, 0);
  }
};

TEST(Harvest, FirstVisitRollsAndStoresTheCount) {
  Rig r;
  Draws d({1});
  r.point.Update(0, 0, 0);
  EXPECT_EQ(r.g.Flag(kFlag), 3 | (91 << 8)) << "count 3, the regrow time 90.5 taken up to 91";
  EXPECT_EQ(r.point.m_remainingCount, 3);
  EXPECT_EQ(r.point.m_baseHp, 3.0f);
  EXPECT_EQ(r.point.played.back(), "ANI_RESURRECT");
}

TEST(Harvest, RevisitStates) {
  {
    Rig r;
    r.g.Flag(kFlag) = 2 | (91 << 8);
    r.point.Update(0, 0, 0);
    EXPECT_EQ(r.point.m_remainingCount, 2);
    EXPECT_EQ(r.point.m_baseHp, 3.0f);
    EXPECT_EQ(r.g.Flag(kFlag), 2 | (91 << 8)) << "nothing rolled again";
  }
  {
    Rig r;
    r.g.Flag(kFlag) = 91 << 8;  // harvested earlier
    r.point.Update(0, 0, 0);
    EXPECT_EQ(r.point.m_baseHp, 0.0f);
    EXPECT_EQ(r.point.played.back(), "ANI_DEAD2");
    EXPECT_EQ(r.point.m_dyingTime, 1.0f);
    EXPECT_EQ(r.g.Flag(kFlag), 91 << 8) << "the stored regrow time is never counted down";
  }
}

TEST(Harvest, KillingHitLeavesHalfAndDropsWithRareRolls) {
  Rig r(kFlag, 2, 5, 60, 0);
  r.g.Flag(kFlag) = 2 | (91 << 8);
  r.point.Update(0, 0, 0);
  r.point.m_baseHp = 2.0f;
  r.point.m_lastAttacker = r.g.leader;
  r.point.AddHP(-40.0f, 0);
  EXPECT_EQ(r.point.m_baseHp, 1.0f) << "a hit takes one point";
  EXPECT_EQ(r.point.played.back(), "ANI_DAMAGE");
  EXPECT_TRUE(r.drops.TakeItems().empty());
  // The extra-item roll (999: no), then the rare roll of each item: 10 < 60 rare, 99 not.
  Draws d({999, 10, 99});
  r.point.AddHP(-1.0f, 0);
  EXPECT_EQ(r.point.m_baseHp, 0.5f) << "never below 0.5";
  EXPECT_EQ(r.point.played.back(), "ANI_DEAD");
  const std::vector<RecordedDrop> drops = r.drops.TakeDrops();
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[0].item, kRare1);
  EXPECT_EQ(drops[1].item, kBase);
  EXPECT_FLOAT_EQ(drops[0].spread, 0.4f);
  EXPECT_EQ(drops[0].flags, 0x10000u);
  EXPECT_EQ(r.drops.TakeFound(), (std::vector<int32_t>{kRare1, kBase}));
  EXPECT_EQ(r.g.Flag(kFlag), 91 << 8) << "no items left, the upper part kept";
  // A heal of the harvested point needs force.
  r.point.AddHP(5.0f, 0);
  EXPECT_EQ(r.point.m_baseHp, 0.5f);
  r.point.AddHP(5.0f, 1);
  EXPECT_EQ(r.point.m_baseHp, 3.0f) << "held at the maximum";
}

TEST(Harvest, OnlyThePlayerHarvestsAndHitsWaitWhileSuspended) {
  {
    Rig r;
    r.g.Flag(kFlag) = 2 | (91 << 8);
    r.point.Update(0, 0, 0);
    r.g.leader->m_kind = 4;
    r.Kill();
    EXPECT_EQ(r.point.m_baseHp, 0.5f);
    EXPECT_TRUE(r.drops.TakeItems().empty());
    EXPECT_EQ(r.g.Flag(kFlag), 2 | (91 << 8));
  }
  {
    Rig r;
    r.g.scene()->hitSuspend = 1;
    r.point.m_baseHp = 3.0f;
    r.point.AddHP(-1.0f, 0);
    EXPECT_EQ(r.point.m_baseHp, 3.0f);
    EXPECT_TRUE(r.point.played.empty());
  }
}

TEST(Harvest, ExtraItemPercentOfHundredAlwaysAddsOne) {
  Rig r;
  r.g.Flag(kFlag) = 2 | (91 << 8);
  r.point.Update(0, 0, 0);
  GetHarvestHooks().extraItemPercent = [](CCharMgr*) { return 100; };
  Draws d({999, 0, 0, 0});
  r.Kill();
  GetHarvestHooks().extraItemPercent = nullptr;
  EXPECT_EQ(r.drops.TakeItems(), (std::vector<int32_t>{kBase, kBase, kBase}));
}

TEST(Harvest, PointWithoutFlagWordRegrowsAfterItsTime) {
  Rig r(-1, 2, 2);
  r.rows[1].amount = 10.0f;
  r.point.Update(0, 0, 0);
  EXPECT_FALSE(r.point.NeedsMapMarker()) << "a point that is not remembered shows no marker";
  EXPECT_EQ(r.point.m_currentCount, 2);
  EXPECT_EQ(r.point.played.back(), "ANI_RESURRECT");
  EXPECT_EQ(r.point.m_regrowTimer, 10.0f);
  r.Kill();
  EXPECT_EQ(r.drops.TakeItems().size(), 2u);
  EXPECT_EQ(r.point.m_currentCount, 0);
  r.point.played.clear();
  for (int32_t i = 0; i < 9; ++i) r.point.Update(0, 0, 0);
  EXPECT_EQ(r.point.m_currentCount, 0);
  r.point.Update(0, 0, 0);
  EXPECT_EQ(r.point.m_currentCount, 2);
  EXPECT_EQ(r.point.m_baseHp, 3.0f);
  EXPECT_EQ(r.point.played, std::vector<std::string>{"ANI_RESURRECT"});
}

TEST(Harvest, UnlistedItemKindRegistersNoMarkerButStopsAsking) {
  Rig r;
  r.g.Flag(kFlag) = 2 | (91 << 8);
  r.point.Update(0, 0, 0);
  ASSERT_TRUE(r.point.NeedsMapMarker());
  r.g.context()->items->entries[kBase].type = 7;
  r.point.RegisterMapMarker();
  EXPECT_FALSE(r.point.NeedsMapMarker());
}

TEST(Harvest, FirstSightingVoiceByItemKind) {
  struct Case {
    uint8_t kind;
    float hp;
    Vec4 at;
    int32_t situation;  // -1 none
    const char* what;
  } const cases[] = {
      {144, 3.0f, {3.0f, 0.0f, 0.0f, 0.0f}, 25, "kind 144"},
      {141, 3.0f, {3.0f, 0.0f, 0.0f, 0.0f}, 27, "another kind"},
      {141, 3.0f, {40.0f, 0.0f, 0.0f, 0.0f}, -1, "out of the leader's sight"},
  };
  for (const Case& c : cases) {
    Rig r;
    LeaderSight sight;
    RecordingVoices voices;
    r.g.Flag(kFlag) = 2 | (91 << 8);
    r.g.context()->items->entries[kBase].type = c.kind;
    r.point.m_pos = c.at;
    r.point.Update(0, 0, 0);
    r.point.Update(0, 0, 0);
    const auto lines = voices.Take();
    ASSERT_EQ(lines.size(), c.situation < 0 ? 0u : 1u) << c.what;
    if (c.situation >= 0) { EXPECT_EQ(lines[0].second, c.situation) << c.what; }
  }
  // Harvested before it was seen: the sighting is spent without a voice.
  Rig r;
  LeaderSight sight;
  RecordingVoices voices;
  r.g.Flag(kFlag) = 91 << 8;
  r.point.m_pos = Vec4{3.0f, 0.0f, 0.0f, 0.0f};
  r.point.Update(0, 0, 0);
  EXPECT_EQ(r.point.m_voiceDone, 1);
  EXPECT_TRUE(voices.Take().empty());
}

}  // namespace
}  // namespace harvest_test
