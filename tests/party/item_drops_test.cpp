// Dropped coins and items: an amount split into coins for a coin target with the money bonus,
// the drops queued as deferred requests within their two limits, and the map noted in an item's
// found-list.
#include <gtest/gtest.h>

#include <vector>

#include "game/context_services.h"
#include "party/item_drops.h"
#include "support/party_fixture.h"
#include "support/recording_drops.h"

namespace {

std::vector<int32_t> Counts(const CoinSplit& s) { return std::vector<int32_t>(s.counts, s.counts + kCoinKinds); }

// Largest coins first; while the coins are no more than the target, a coin of the largest kind
// above 1 breaks into the next smaller kind. The money bonus (key 12 of the bonus items) adds
// its percentage first.
TEST(ItemDrops, AnAmountSplitsIntoCoinsForItsTarget) {
  const struct {
    int32_t amount, target, bonus;
    std::vector<int32_t> counts;  // 1, 5, 10, 50, 100, 500, 1000, 5000
  } cases[] = {
      {1234, 0, 0, {4, 0, 3, 0, 2, 0, 1, 0}},   // ten coins
      {5000, 10, 0, {0, 0, 0, 0, 0, 4, 3, 0}},  // 5000 -> 5 x 1000 -> ... -> 3 x 1000 + 4 x 500
      {5000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {95, 0, 10, {0, 1, 0, 0, 1, 0, 0, 0}},    // 95 + 10 % = 105
      {3, 10, 0, {3, 0, 0, 0, 0, 0, 0, 0}},     // single coins do not break
      {0, 5, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    PartyWorld w;
    if (c.bonus) {
      w.Equip(300, 135, 5, {{12, c.bonus}});
      w.scene->party.bonusItems[0] = 300;
    }
    EXPECT_EQ(Counts(SplitCoins(w.scene, c.amount, c.target)), c.counts) << c.amount << " for " << c.target;
  }
}

// The coins go out as queued drops of items 660-667 at the position, 0.1 higher.
TEST(ItemDrops, TheCoinsOfAnAmountAreQueuedAsDrops) {
  PartyWorld w;
  if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
  RecordingDrops drops(w.scene);
  EXPECT_EQ(DropMoneyCoins(16, 0, Vec4{1, 2, 3, 0}, 0.5f), 1);
  const std::vector<RecordedDrop> queued = drops.TakeDrops();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].item, kCoinItemFirst);      // 1
  EXPECT_EQ(queued[1].item, kCoinItemFirst + 1);  // 5
  EXPECT_EQ(queued[2].item, kCoinItemFirst + 2);  // 10
  for (const RecordedDrop& d : queued) {
    EXPECT_FLOAT_EQ(d.position.z, 3.1f);
    EXPECT_EQ(d.kind, kDropRequest2D);
    EXPECT_EQ(d.flags, 0x10000u);
  }
}

// At most 128 drops wait for their build, and none is queued while 1024 objects are placed; an
// item with a drop model is queued as a 3D piece.
TEST(ItemDrops, DropsStayWithinTheirTwoLimits) {
  PartyWorld w;
  if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
  RecordingDrops drops(w.scene);
  for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(SpawnDropItem(w.scene, 5, Vec4{}, 0.0f, 0x10000u, 1.0f, 0), 1) << i;
  EXPECT_EQ(SpawnDropItem(w.scene, 5, Vec4{}, 0.0f, 0x10000u, 1.0f, 0), 0);
  DropRequestDone(w.scene);
  EXPECT_EQ(SpawnDropItem(w.scene, 5, Vec4{}, 0.0f, 0x10000u, 1.0f, 0), 1);
  drops.TakeDrops();
  EXPECT_EQ(w.scene->drops.pending.load(), 0);

  TCMemMgr& placed = GamePool(kPoolArgBs);
  const int32_t saved = placed.count;
  placed.count = 1024;
  EXPECT_EQ(SpawnDropItem(w.scene, 5, Vec4{}, 0.0f, 0x10000u, 1.0f, 0), 0);
  placed.count = 1023;
  EXPECT_EQ(SpawnDropItem(w.scene, 5, Vec4{}, 0.0f, 0x10000u, 1.0f, 0), 1);
  placed.count = saved;

  w.context->itemDropModels[7] = &placed;  // any non-null model
  EXPECT_EQ(SpawnDropItem(w.scene, 7, Vec4{}, 0.0f, 0x10000u, 1.0f, 2), 1);
  const std::vector<RecordedDrop> queued = drops.TakeDrops();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].kind, kDropRequest2D);
  EXPECT_EQ(queued[1].kind, kDropRequest3D);
  EXPECT_EQ(queued[1].variant, 2);
  w.context->itemDropModels[7] = nullptr;
}

}  // namespace
