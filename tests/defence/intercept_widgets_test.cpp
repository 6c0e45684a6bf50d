// The result and HUD widgets: the formatters as tables, the supporter ranks and rank stamp
// cells, the boss gauge, and the rows that award their bonus once.
#include "defence/intercept_widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "defence/intercept_score.h"
#include "libmisc/format.h"
#include "support/intercept_hud_world.h"

namespace {

using World = InterceptHudWorld;

TEST(InterceptFormat, RatesGroupingAmountsAndTimes) {
  struct Rate {
    int32_t kills, missed;
    const char* text;
  } rates[] = {{0, 0, "0.0%"}, {1, 2, "33.3%"}, {5, 0, "100.0%"}, {975, 25, "97.5%"}, {-3, 1, "0.0%"}};
  char text[32];
  for (const Rate& r : rates) {
    FormatRate(text, sizeof text, DefeatRate(r.kills, r.missed));
    EXPECT_STREQ(text, r.text) << r.kills << " of " << r.kills + r.missed;
  }
  // Life rates from the mean maximum and the damage: only no damage at all reads 100.0%.
  struct Life {
    float meanMax, damage;
    int32_t rate;
  } lives[] = {{1000.0f, 0.0f, 1000}, {1000.0f, 0.4f, 999}, {2500.0f, 1.0f, 999}, {1000.0f, 2000.0f, 0},
               {1000.0f, 500.0f, 500}, {0.0f, 10.0f, 0}};
  for (const Life& l : lives) EXPECT_EQ(LifeRate(l.meanMax, l.damage), l.rate) << l.meanMax << " " << l.damage;
  struct Group {
    int32_t value;
    const char* grouped;
  } groups[] = {{0, "0"}, {5, "5"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"},
                {-1234, "-1,234"}, {INT32_MIN, "-2,147,483,648"}, {INT32_MAX, "2,147,483,647"}};
  InterceptHudWorld w;
  for (const Group& g : groups) {
    FormatGrouped(text, sizeof text, g.value);
    EXPECT_STREQ(text, g.grouped);
    FormatAmount(text, sizeof text, g.value);
    EXPECT_EQ(std::string(text), std::string("+") + g.grouped) << "through literal text 1310";
  }
  // A short buffer keeps what fits.
  char four[4];
  FormatGrouped(four, sizeof four, 12345);
  EXPECT_STREQ(four, "12,");
  // Texts around the number stay; a result longer than the field's 32 bytes is cut as the
  // checked formatter cuts it, and a width or a second conversion goes through it as well.
  GetLibmiscArea().literalTexts[1310] = "\xE5\xBE\x97 %s pt";
  FormatAmount(text, sizeof text, 1234);
  EXPECT_STREQ(text, "\xE5\xBE\x97 1,234 pt");
  const std::string wide = std::string(24, 'w') + "%s";
  GetLibmiscArea().literalTexts[1310] = wide.c_str();
  FormatAmount(text, sizeof text, 1234567);
  char want[64];
  CheckedFormat(want, 32, wide.c_str(), {"1,234,567"});
  EXPECT_STREQ(text, want);
  EXPECT_LT(std::strlen(text), 32u);
  GetLibmiscArea().literalTexts[1310] = "%8s|";
  FormatAmount(text, sizeof text, 5);
  CheckedFormat(want, 32, "%8s|", {"5"});
  EXPECT_STREQ(text, want);
  // A literal text that does not take one text is shown as it stands.
  GetLibmiscArea().literalTexts[1310] = "%d%d";
  FormatAmount(text, sizeof text, 5);
  EXPECT_STREQ(text, "%d%d");
  struct Time {
    int32_t seconds;
    const char* text;
  } times[] = {{0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {5999, "99:59"}, {6000, "99:59"}, {-5, "0:00"}};
  for (const Time& t : times) {
    FormatTime(text, sizeof text, t.seconds);
    EXPECT_STREQ(text, t.text) << t.seconds;
  }
}

TEST(InterceptWidgets, SupporterRanksShareTiesAndTheRankingLeavesOutTheFixedSupporters) {
  const TallySupporter list[4] = {{900, 0, 0}, {500, 2, 0}, {500, 3, 0}, {200, 4, 0}};
  const int32_t ranks[4] = {0, 1, 1, 3};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(SupporterRank(list, i), ranks[i]);
  InterceptHudWorld w;
  for (int32_t id : {0, 1, 2, 13, 18, 19}) w.Supporter(id, -1, 0);
  w.battle->supportPoints[0] = 10, w.battle->supportPoints[2] = 300, w.battle->supportPoints[19] = 0;
  w.battle->supportPoints[1] = 9999, w.battle->supportPoints[13] = 9999;
  TallySupporter ranking[kTallySupporters] = {};
  ASSERT_EQ(BuildSupporterRanking(w.battle.get(), ranking), 3);
  EXPECT_EQ(ranking[0].id, 2);
  EXPECT_EQ(ranking[1].id, 0);
  EXPECT_EQ(ranking[2].id, 19) << "a joined supporter with 0 points comes last";
}

TEST(InterceptWidgets, RankStampCellsPerTier) {
  struct Cell {
    int32_t tier;
    float u, v;
  } cells[] = {{0, 768, 0}, {1, 512, 0}, {2, 256, 0}, {3, 0, 0}, {7, 0, 0}, {-1, 768, 256}, {-5, 768, 256}};
  for (const Cell& c : cells) {
    float u = -1.0f, v = -1.0f;
    RankStampCell(c.tier, &u, &v);
    EXPECT_EQ(u, c.u) << c.tier;
    EXPECT_EQ(v, c.v) << c.tier;
  }
}

TEST(InterceptWidgets, TheRankStampComputesTheTierOnceAndDrawsItsCell) {
  InterceptHudWorld w;
  w.Stage().tiers[1].threshold = 100;
  w.Stage().tiers[2].threshold = 200;
  w.Stage().tiers[3].threshold = 300;
  AddInterceptEvent(&w.battle->events, 250, 1, 0);
  DrawRankStamp(w.battle.get(), 10.0f, 20.0f, 0.0f);
  EXPECT_EQ(w.battle->tally.rewardsComputed, 0) << "nothing at alpha 0";
  DrawRankStamp(w.battle.get(), 10.0f, 20.0f, 1.0f);
  EXPECT_EQ(w.battle->tally.rewardsComputed, 1);
  EXPECT_EQ(w.battle->tally.tallyRank, 2);
  ASSERT_EQ(w.From(256.0f, 0.0f, World::kBoard).size(), 1u);
  // Later points do not move a tier already computed.
  AddInterceptEvent(&w.battle->events, 500, 1, 0);
  DrawRankStamp(w.battle.get(), 10.0f, 20.0f, 1.0f);
  EXPECT_EQ(w.battle->tally.tallyRank, 2);
}

TEST(InterceptWidgets, TheBossGaugeKeepsOnePixelWhileTheBossLives) {
  InterceptHudWorld w;
  DrawBossLifeRow(w.battle.get(), 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(w.rec.ops.empty()) << "no boss: nothing";
  CCharMgr* boss = w.Add("IBoss", 4, 1.0f, 100000.0f);
  w.battle->objects[kInterceptBossSlot] = boss;
  struct Case {
    float life;
    float fill;
    uint32_t grey;
  } cases[] = {{1.0f, 1.0f, 0xFFFFFF}, {50000.0f, 36.0f, 0xFFFFFF}, {0.5f, 0.0f, 0x5F5F5F}, {0.0f, 0.0f, 0x5F5F5F}};
  for (const Case& c : cases) {
    w.rec.ops.clear();
    boss->m_baseHp = c.life;
    DrawBossLifeRow(w.battle.get(), 100.0f, 200.0f, 1.0f);
    const auto fill = w.From(608.0f, 896.0f, World::kBoard);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_FLOAT_EQ(fill[0].x1 - fill[0].x0, c.fill) << c.life;
    const auto portrait = w.From(544.0f, 928.0f, World::kBoard);
    ASSERT_EQ(portrait.size(), 1u);
    EXPECT_EQ(portrait[0].rgb, c.grey);
  }
}

// The bonus rows ask their check each time they are drawn; the check adds its event once.
TEST(InterceptWidgets, BonusRowsAwardOnceHoweverOftenTheyAreDrawn) {
  InterceptHudWorld w;
  w.balance.Set(static_cast<int32_t>(BalanceRowId::INTBTL_BNSW_NODAMAGE), {1234.0f});
  w.AddMember(0, 0, 100.0f, 100.0f);
  InterceptBattle* b = w.battle.get();
  for (int32_t frame = 0; frame < 3; ++frame) {
    DrawWaveBonusName(b, 5, 0.0f, 0.0f, 1.0f, true);
    DrawWaveBonusPoints(b, 5, 400.0f, 0.0f, 1.0f);
  }
  const auto events = w.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 5);
  char grouped[32];
  FormatAmount(grouped, sizeof grouped, events[0].points);
  EXPECT_EQ(events[0].points, 1234);
  const World::Op* amount = w.TextOf(grouped);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->colour, 0xFFFFAE00u);
  // An unlit name asks nothing and is light grey.
  w.rec.ops.clear();
  GetLibmiscArea().literalTexts[1292] = "Flash Move";
  DrawWaveBonusName(b, 1, 0.0f, 0.0f, 1.0f, false);
  ASSERT_NE(w.TextOf("Flash Move"), nullptr);
  EXPECT_EQ(w.TextOf("Flash Move")->colour, 0xFFCFCFCFu);
  EXPECT_EQ(w.Events().size(), 1u);
}

TEST(InterceptWidgets, TheSupporterListScrollsFromItsTopEdge) {
  InterceptHudWorld w;
  const TallySupporter list[4] = {{900, 0, 0}, {500, 2, 0}, {500, 3, 0}, {200, 4, 0}};
  DrawSupporterList(w.battle.get(), 500.0f, 100.0f, 1.0f, 1.5f, 0, 600.0f, 1.0f, list, 4);
  // Entry 1 first, 23 pixels above the top edge and half faded; the fourth shows its digit 4.
  const World::Op* first = w.TextOf("500");
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->rect[1], 100.0f + 144.0f - 23.0f);
  EXPECT_NEAR(first->alpha, 1.0f - 23.0f / 35.0f, 1e-5f);
  EXPECT_EQ(w.From(608.0f, 256.0f + 48.0f, World::kBoard).size(), 2u) << "the two second places share a medal";
  EXPECT_EQ(w.From(320.0f, 568.0f, World::kBoard).size(), 1u) << "the fourth's suffix";
  EXPECT_EQ(w.From(128.0f, 568.0f, World::kBoard).size(), 1u) << "and its digit 4";
  EXPECT_EQ(w.TextOf("900"), nullptr) << "entry 0 is scrolled past";
}

}  // namespace
