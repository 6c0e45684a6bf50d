// The battle HUD drawn from hand-built scenes onto a recording canvas: the frame's order and
// bands, each piece's rectangles, vertices and colours at the cases that show its rules, the
// percent gauge's operations and steps, and one whole HUD frame against a golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/event_area.h"
#include "defence/intercept_battle.h"
#include "game/game_checks.h"
#include "game/ombrix_gauge.h"
#include "game/side_modes.h"
#include "libmisc/asyncload.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "libmisc/tcmemmgr.h"
#include "party/hud_sheets.h"
#include "party/member_face.h"
#include "platform/settings.h"
#include "support/golden_file.h"
#include "support/recording_canvas2d.h"
#include "support/status_world.h"
#include "table/skill_equip.h"
#include "ui/hud/hud_draw.h"
#include "ui/popups/enemy_gauges.h"

namespace hud_draw_test {

using Op = RecordingCanvas2D::Op;
using statusworld::TestChr;

enum Sheet : int32_t { kBattle = 11, kWindow, kFace, kWhite, kDigits, kFood, kSystem, kCond };

// A drawn rectangle in texels of its sheet, from corner pairs and sprites alike.
struct Box {
  int32_t texture;
  float x0, y0, x1, y1, u0, v0, u1, v1;
  int32_t alpha;  // the vertex alpha byte, or the sprite's alpha x 255
  uint32_t rgb;
};

// A defence mode answering one view, for the boss-phase and panel rules.
class FixedDefence : public DefenceSideMode {
 public:
  DefenceView view;
  DefenceView View(const GameScene*) const override { return view; }
};

class HudTest : public testing::Test {
 protected:
  void SetUp() override {
    savedSheets_ = GetHudSheets();
    HudSheets& h = GetHudSheets();
    h.battle = kBattle, h.window = kWindow, h.miniFace = kFace, h.white = kWhite, h.digits = kDigits, h.food = kFood;
    h.system = kSystem, h.conditions = kCond;
    for (int32_t s : {kBattle, kFace, kWhite, kDigits, kFood, kSystem, kCond}) rec_.Size(s, 1024, 1024);
    rec_.Size(kWindow, 512, 1024);
    savedSettings_ = GetSettings();
    Wide(false);
    scene()->status.hudOpacity = 1.0f;
    scene()->status.gameSpeed = 1.0f;
    scene()->participants.fixedControlIndex = -1;
    CRWLock::Init(&scene()->markerLock);
    savedDefence_ = GetGameArea().defenceMode;
  }
  void TearDown() override {
    GetHudSheets() = savedSheets_;
    GetSettings() = savedSettings_;
    GetGameArea().defenceMode = savedDefence_;
  }

  GameScene* scene() { return world_.scene; }
  GameContext* context() { return world_.context; }
  void Wide(bool wide) {
    GetSettings().areaWidth = wide ? 2560 : 1920;
    GetSettings().areaHeight = 1080;
  }
  TestChr* Leader(float hp, float maxHp) { return world_.AddMember(0, 0, hp, maxHp); }

  std::vector<Box> Boxes(int32_t texture = -1) const {
    std::vector<Box> out;
    for (const Op& op : rec_.ops) {
      if (texture >= 0 && op.texture != texture) continue;
      if (op.kind == 'p' && op.type == 2) {
        for (size_t i = 0; i + 1 < op.vertices.size(); i += 2) {
          const TexturedVertex2D& a = op.vertices[i];
          const TexturedVertex2D& b = op.vertices[i + 1];
          out.push_back(Box{op.texture, a.x, a.y, b.x, b.y, a.u, a.v, b.u, b.v, a.a,
                            static_cast<uint32_t>(a.r) << 16 | static_cast<uint32_t>(a.g) << 8 | a.b});
        }
      } else if (op.kind == 's' || op.kind == 'S' || op.kind == 'r') {
        const float w = op.texture == kWindow ? 512.0f : 1024.0f;
        out.push_back(Box{op.texture, op.rect[0], op.rect[1], op.rect[2], op.rect[3], op.uv[0] * w, op.uv[1] * 1024.0f,
                          op.uv[2] * w, op.uv[3] * 1024.0f, static_cast<int32_t>(op.alpha * 255.0f + 0.5f),
                          op.colour & 0xFFFFFFu});
      }
    }
    return out;
  }
  // The box drawn from the texel corner (u0, v0); fails the test without one.
  Box At(float u0, float v0, int32_t nth = 0) const {
    for (const Box& b : Boxes())
      if (std::fabs(b.u0 - u0) < 0.01f && std::fabs(b.v0 - v0) < 0.01f && nth-- == 0) return b;
    ADD_FAILURE() << "no box from texel " << u0 << ", " << v0;
    return Box{};
  }
  bool Has(float u0, float v0) const {
    for (const Box& b : Boxes())
      if (std::fabs(b.u0 - u0) < 0.01f && std::fabs(b.v0 - v0) < 0.01f) return true;
    return false;
  }
  std::vector<Op> Texts() const { return rec_.Of('t'); }
  std::vector<int32_t> Regions() const {
    std::vector<int32_t> out;
    for (const Op& op : rec_.ops)
      if (op.kind == 'v') out.push_back(op.type);
    return out;
  }

  statusworld::World world_;
  RecordingCanvas2D rec_;
  HudSheets savedSheets_;
  Settings savedSettings_;
  DefenceSideMode* savedDefence_ = nullptr;
};

// ---- The frame ----

TEST_F(HudTest, TheFrameMovesTheViewportOnlyOnAWiderWindowInItsOrder) {
  Leader(500, 1000);
  world_.Balance(BalanceRowId::BTLIF_HPFRAME, {0, 0, 0, 0, 0});
  world_.Balance(BalanceRowId::BTLIF_SKILLFRAME, {-272, -272, 1, 1, 0});
  world_.Balance(BalanceRowId::BTLIF_MINIMAP, {-272, 0, 1, 0, 0});
  world_.Balance(BalanceRowId::BTLIF_BOSSHPFRAME, {0, 40, 6, 0, 0});
  world_.Balance(BalanceRowId::BTLIF_AVPOPUP, {0, 0, 4, 0, 0});
  HudDraw(scene());
  EXPECT_TRUE(Regions().empty());
  EXPECT_TRUE(Has(648, 0));  // the status plate
  rec_.ops.clear();
  Wide(true);
  HudDraw(scene());
  // Flash gauge (0), frame (0), palette (1: right), food (0), power-ups (right), second food
  // (0), fishing (0), restore; minimap (1) with the money panel's two, restore; helpers:
  // boss (6: centre), notice (0), task (0), place (0); restore; voice (4: whole); times (right),
  // restore.
  const std::vector<int32_t> expected = {0, 0, 2, 0, 2, 0, 0, -1, 2, 2, 2, -1, 1, 0, 0, 0, -1, -1, 2, -1};
  EXPECT_EQ(Regions(), expected);
}

TEST_F(HudTest, TheGaugePhaseFlagAndTheOpacityGate) {
  Leader(500, 1000);
  scene()->ui.gaugeVisibility = 1.0f;
  const struct {
    int32_t flag;
    bool drawn;
  } cases[] = {{0, true}, {4, false}, {5, true}, {17, true}, {18, false}, {-1, false}};
  for (const auto& c : cases) {
    rec_.ops.clear();
    context()->gameFlags[743] = c.flag;
    HudDraw(scene());
    EXPECT_EQ(Has(100, 624), c.drawn) << c.flag;  // the moon disc
  }
  // At an opacity of 0.01 the main HUD stays away; the gauge does not.
  context()->gameFlags[743] = 5;
  scene()->status.hudOpacity = 0.01f;
  rec_.ops.clear();
  HudDraw(scene());
  EXPECT_FALSE(Has(648, 0));
  EXPECT_TRUE(Has(100, 624));
  scene()->status.hudOpacity = 0.02f;
  rec_.ops.clear();
  HudDraw(scene());
  EXPECT_TRUE(Has(648, 0));
}

// ---- Flash gauges ----

TEST_F(HudTest, FlashGaugeBarsBracketsAndTitlePlates) {
  Leader(500, 1000);
  scene()->flashPanelOpacity = 1.0f;
  const struct {
    float f, bar, bracket;
  } sizes[] = {{1.0f, 400.0f, 40.0f}, {0.125f, 50.0f, 179.9f}};
  for (const auto& s : sizes) {
    rec_.ops.clear();
    scene()->player.flashGuardTime = 90.0f * s.f;
    scene()->status.flashMoveTime = 0.0f;
    DrawFlashGauges(scene(), 0, 0, 9, 9);
    const Box bar = At(480.0f - 240.0f * s.f, 432);
    EXPECT_NEAR(bar.x1 - bar.x0, s.bar, 0.01f);
    EXPECT_NEAR(bar.x0 + (bar.x1 - bar.x0) / 2.0f, 0.0f, 0.01f);  // shrinks toward its centre
    const Box bracket = At(512, 896);
    EXPECT_NEAR(bracket.y1 - bracket.y0, s.bracket, 0.1f) << s.f;
    EXPECT_NEAR((bracket.y0 + bracket.y1) / 2.0f, 32.0f, 0.01f);
  }
  // The guard plate moves by a signed square, the move plate by a cube.
  const struct {
    float title, guard, move;
  } plates[] = {{45, -16, -8}, {15, 16, 8}, {30, 0, 0}};
  for (const auto& p : plates) {
    rec_.ops.clear();
    scene()->player.flashGuardTime = scene()->status.flashMoveTime = 90.0f;
    scene()->status.flashGuardTitle = scene()->status.flashMoveTitle = p.title;
    DrawFlashGauges(scene(), 0, 0, 9, 9);
    EXPECT_NEAR(At(200, 624).x0, -108.0f + p.guard, 0.01f) << p.title;
    EXPECT_NEAR(At(200, 664).x0, -108.0f + p.move, 0.01f) << p.title;
  }
  // Both times out: nothing, the panel still fades.
  rec_.ops.clear();
  scene()->player.flashGuardTime = scene()->status.flashMoveTime = 0.0f;
  context()->sceneState = 0x400;
  DrawFlashGauges(scene(), 0, 0, 9, 9);
  EXPECT_TRUE(rec_.ops.empty());
  EXPECT_NEAR(scene()->flashPanelOpacity, 0.8f, 1e-6f);
}

// ---- Leader frame and member bars ----

TEST_F(HudTest, TheLeaderFrameFillAndNumberFollowTheHp) {
  const struct {
    float hp, max, width;
    bool atMost;
    const char* number;
    uint32_t colour;
  } cases[] = {
      {1, 9999, 1, false, "1", 0xFFFF3F3Fu},
      {9999, 9999, 298, false, "9999", 0xFFFFFF00u},
      {9998, 9999, 297, true, "9998", 0xFFFFFFFFu},
      {0.5f, 100, 0, false, "0", 0xFFFF3F3Fu},
  };
  TestChr* leader = Leader(1, 1);
  for (const auto& c : cases) {
    rec_.ops.clear();
    leader->SetHp(c.hp, c.max);
    DrawLeaderStatus(scene(), 0, 0, 9, 9);
    const Box fill = At(148, 724);
    if (c.atMost)
      EXPECT_LE(fill.x1 - fill.x0, c.width) << c.hp;
    else
      EXPECT_NEAR(fill.x1 - fill.x0, c.width, 0.001f) << c.hp;
    bool found = false;
    for (const Op& t : Texts())
      if (t.text == c.number) {
        found = true;
        EXPECT_EQ(t.colour, c.colour) << c.hp;
      }
    EXPECT_TRUE(found) << c.hp;
  }
  // Full: the pulse adds grey over the filled part; low: red over the empty part.
  rec_.ops.clear();
  scene()->status.tickCounter = 5.0f;
  leader->SetHp(9999, 9999);
  DrawLeaderStatus(scene(), 0, 0, 9, 9);
  const std::vector<Op> pulses = rec_.Of('r');
  ASSERT_EQ(pulses.size(), 1u);
  const uint32_t p = static_cast<uint32_t>((std::sin(0.5f) + 1.0f) * 63.75f);
  EXPECT_EQ(pulses[0].add, p << 16 | p << 8 | p);
  EXPECT_FLOAT_EQ(pulses[0].rect[2], 65.0f + 298.0f);
}

TEST_F(HudTest, MemberBarsListTheLivingFirstAndTheExactCostumeFaceWins) {
  Leader(100, 100);
  TestChr* down = world_.AddMember(1, 1, 0.5f, 100);
  TestChr* up = world_.AddMember(2, 2, 50, 100);
  TestChr* third = world_.AddMember(3, 3, 80, 100);
  for (int32_t m : {1, 2, 3}) scene()->save.memberState[m] = 1;
  (void)down, (void)up, (void)third;
  int32_t shown[2] = {-1, -1};
  ASSERT_EQ(ShownMemberBars(scene(), shown), 2);
  EXPECT_EQ(shown[0], 2);
  EXPECT_EQ(shown[1], 3);
  // A member below 1 HP comes after the living ones, tinted.
  scene()->save.memberState[3] = 0;
  ASSERT_EQ(ShownMemberBars(scene(), shown), 2);
  EXPECT_EQ(shown[1], 1);
  DrawPartyMemberBars(scene(), 0, 0, 1.0f);
  EXPECT_EQ(At(416, 624, 1).rgb, 0x9F3F3Fu);
  EXPECT_NEAR(At(196, 724, 0).x1 - At(196, 724, 0).x0, 50.0f, 0.001f);
  // Face records: member 2 wears costume 7; its exact record wins over the any-costume one,
  // whichever comes first.
  EquipEntry entries[3] = {};
  entries[0] = EquipEntry{-1, 3, kEquipUiBtlFace, 0, 0, {}, 0, 4};
  entries[1] = EquipEntry{7, 3, kEquipUiBtlFace, 0, 0, {}, 0, 9};
  entries[2] = EquipEntry{-1, 2, kEquipUiBtlFace, 0, 0, {}, 0, 1};
  char texts[1] = {0};
  EquipTable* table = context()->equip.get();
  const EquipTable saved = *table;
  table->entries = entries, table->count = 3, table->texts = texts, table->textSize = 1;
  for (int16_t& s : scene()->save.costumes.slot[2]) s = -1;
  EXPECT_EQ(MemberMiniFaceIndex(scene(), 2), 4);
  scene()->save.costumes.slot[2][0] = 7;
  EXPECT_EQ(MemberMiniFaceIndex(scene(), 2), 9);
  std::swap(entries[0], entries[1]);
  EXPECT_EQ(MemberMiniFaceIndex(scene(), 2), 9);
  EXPECT_EQ(MemberMiniFaceIndex(scene(), 1), 1);
  EXPECT_EQ(MemberMiniFaceIndex(scene(), 7), -1);
  *table = saved;
}

// ---- Skill palette ----

// The strip draws of the palette's glow, each as its primitive count.
std::vector<int32_t> GlowCounts(const RecordingCanvas2D& rec) {
  std::vector<int32_t> out;
  bool first = true;
  for (const Op& op : rec.ops)
    if (op.kind == 'p' && op.type == 1) {
      if (!first) out.push_back(op.count);
      first = false;
    }
  return out;
}

TEST_F(HudTest, SkillPaletteRingsClampAndPulse) {
  Leader(100, 100);
  context()->gameFlags[551] = 200;
  // The SP ring's sectors: n - 2 primitives for n vertices, from the point at b back to 0.
  const struct {
    int32_t sp, prims;
  } rings[] = {{0, 2}, {5000, 10}, {10000, 18}};
  for (const auto& r : rings) {
    rec_.ops.clear();
    scene()->save.skillPoints = r.sp;
    scene()->status.spFlash = 5.0f;
    DrawSkillPalette(scene(), 0, 0, 9, 9);
    const std::vector<int32_t> glows = GlowCounts(rec_);
    ASSERT_FALSE(glows.empty());
    EXPECT_EQ(glows[0], r.prims) << r.sp;
    const Op* glow = nullptr;
    int32_t seen = 0;
    for (const Op& op : rec_.ops)
      if (op.kind == 'p' && op.type == 1 && seen++ == 1) glow = &op;
    ASSERT_NE(glow, nullptr);
    // The ring's first point is at b, the second the centre, the last two at angle 0.
    const float b = static_cast<float>(r.sp) * 3.14159265f / 10000.0f;
    EXPECT_NEAR(glow->vertices[0].x, 136.0f - 128.0f * std::sin(b), 0.01f);
    EXPECT_NEAR(glow->vertices[1].x, 136.0f, 0.01f);
    EXPECT_NEAR(glow->vertices.back().y, 136.0f + 128.0f, 0.01f);
  }
  scene()->status.spFlash = 0.0f;
  scene()->save.skillPoints = 0;
  for (const auto& [word, held] : std::vector<std::pair<int32_t, int32_t>>{{50, 100}, {250, 200}, {150, 150}}) {
    context()->gameFlags[551] = word;
    DrawSkillPalette(scene(), 0, 0, 9, 9);
    EXPECT_EQ(context()->gameFlags[551], held);
  }
  // The EX ring pulses nearest angle 0 from half full, whole when full.
  const struct {
    int32_t ex;
    std::vector<int32_t> glows;
  } pulses[] = {{4999999, {}}, {5000000, {16}}, {10000000, {16, 16}}};
  for (const auto& p : pulses) {
    rec_.ops.clear();
    context()->gameFlags[545] = p.ex;
    scene()->status.tickCounter = 10.0f;
    DrawSkillPalette(scene(), 0, 0, 9, 9);
    EXPECT_EQ(GlowCounts(rec_), p.glows) << p.ex;
  }
}

// ---- Boss gauge and boss phase ----

TEST_F(HudTest, BossPhaseTruthTable) {
  FixedDefence defence;
  GetGameArea().defenceMode = &defence;
  TestChr* boss = world_.Add(4, 100, 100);
  int32_t battle = 0;
  const struct {
    bool boss, stage;
    int32_t state, wave;
    bool active, phase;
  } cases[] = {
      {false, false, 0, -1, false, false}, {true, false, 0, -1, false, true},
      {true, true, 2, 9, true, true},      {true, true, 2, 1, true, false},
      {true, true, 2, 1, false, true},     {true, true, 9, 4, true, true},
      {true, true, 9, 1, false, false},    {true, true, 9, -1, true, false},
  };
  for (const auto& c : cases) {
    context()->registeredBoss = c.boss ? boss : nullptr;
    scene()->interceptBattle = c.stage ? &battle : nullptr;
    defence.view = DefenceView{};
    defence.view.exists = c.stage;
    defence.view.state = c.state;
    defence.view.waveState = c.wave;
    defence.view.activeInWave = c.active;
    EXPECT_EQ(IsBossPhase(scene()), c.phase) << c.boss << c.stage << c.state << c.wave << c.active;
  }
  scene()->interceptBattle = nullptr;
  context()->registeredBoss = nullptr;
}

TEST_F(HudTest, BossGaugeFrameByItsSizeClassAndTheSqueezedName) {
  Leader(100, 100);
  TestChr* boss = world_.Add(4, 1, 100000);
  std::strcpy(boss->m_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  context()->registeredBoss = boss;
  scene()->enemyGaugeList.slots[0].character = boss;
  scene()->enemyGaugeList.slots[0].state = 1;
  for (const auto& [size, width] : std::vector<std::pair<int32_t, float>>{{0, 480}, {1, 930}, {2, 1380}, {7, 1380}}) {
    rec_.ops.clear();
    boss->m_gaugeSizeClass = size;
    DrawBossGauge(scene(), 960, 100, 9, 9);
    EXPECT_NEAR(At(840, 160).x1 - At(456, 160).x0, width, 0.01f) << size;
    if (size == 0) {
      EXPECT_NEAR(At(496, 160).x1 - At(496, 160).x0, 40.0f, 0.01f);
    }
  }
  EXPECT_NEAR(At(464, 224).x1 - At(464, 224).x0, 1.0f, 0.001f);  // 1 HP of 100000
  bool squeezed = false;
  for (const Op& t : Texts())
    if (t.text == boss->m_name) {
      squeezed = true;
      EXPECT_FLOAT_EQ(t.xScale, 208.0f / (26.0f * 9.0f));
      EXPECT_FLOAT_EQ(t.rect[0], 960.0f - 84.0f);
    }
  EXPECT_TRUE(squeezed);
  // Below 1 HP no fill; outside a boss phase nothing.
  rec_.ops.clear();
  boss->SetHp(0.4f, 100000);
  DrawBossGauge(scene(), 960, 100, 9, 9);
  EXPECT_FALSE(Has(464, 224));
  context()->registeredBoss = nullptr;
  rec_.ops.clear();
  DrawBossGauge(scene(), 960, 100, 9, 9);
  EXPECT_TRUE(rec_.ops.empty());
}

// ---- Side panels ----

TEST_F(HudTest, FoodPipsPowerUpFillsAndThePercentBarTimer) {
  const struct {
    float time;
    int32_t whole;
    float partial;
  } foods[] = {{4500, 2, 4.0f}, {9000, 5, 0}, {12000, 5, 0}};
  for (const auto& f : foods) {
    rec_.ops.clear();
    DrawFoodPips(scene(), 0, 0, f.time / 1800.0f, 1.0f, 0xFFFFFFFFu);
    int32_t whole = 0;
    float partial = 0;
    for (const Box& b : Boxes(kFood))
      if (b.u0 == 480 && b.v0 == 448) (b.x1 - b.x0 == 8.0f ? ++whole : (partial = b.x1 - b.x0, 0));
    EXPECT_EQ(whole, f.whole) << f.time;
    EXPECT_FLOAT_EQ(partial, f.partial) << f.time;
  }
  world_.Balance(BalanceRowId::POWERUPITEM_MAXTIME, {1800});
  const struct {
    float time, fill;
  } powers[] = {{1800, 160}, {900, 80}, {9, 6}};
  for (const auto& p : powers) {
    rec_.ops.clear();
    scene()->party.powerUps[0].time = p.time;
    DrawPowerUpTimers(scene());
    const Box fill = At(320, 816);
    EXPECT_FLOAT_EQ(fill.x1 - fill.x0, p.fill) << p.time;
  }
  EXPECT_EQ(At(308, 864).alpha, static_cast<int32_t>(0.1f * 255.0f));  // 0.5 % fades to a tenth
  // The percent bar: drained holds 90; filling counts up and fades in; full holds, then fades.
  Leader(100, 100);
  const struct {
    int32_t gauge;
    float before, after;
  } bars[] = {{-1, 10, 90}, {9900000, 10, 11}, {9900000, 29.5f, 90}, {10000000, 90, 89}, {10000000, 0.5f, 0}};
  for (const auto& b : bars) {
    context()->gameFlags[636] = b.gauge;
    scene()->percentBarTimer = b.before;
    DrawLeaderPercentBar(scene());
    EXPECT_FLOAT_EQ(scene()->percentBarTimer, b.after) << b.gauge << " " << b.before;
  }
}

TEST_F(HudTest, MoneyPanelPrintsWithinItsBufferAndHidesInABossPhase) {
  Leader(100, 100);
  for (const auto& [money, text] : std::vector<std::pair<uint32_t, std::string>>{
           {9999999u, "9999999"}, {10000000u, "1000000"}, {0xFFFFFFFFu, "-1"}}) {
    rec_.ops.clear();
    scene()->save.money = money;
    DrawMoneyPanel(scene());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts()[0].text, text);
    EXPECT_FLOAT_EQ(Texts()[0].rect[0] + 0.5f * 36.0f * static_cast<float>(text.size()), -4.0f + 335.0f);
  }
  context()->registeredBoss = world_.Add(4, 10, 10);
  rec_.ops.clear();
  DrawMoneyPanel(scene());
  EXPECT_TRUE(rec_.ops.empty());
  context()->registeredBoss = nullptr;
}

// ---- Overhead gauges ----

TEST_F(HudTest, APartHandsItsConditionsToItsOwnerAndTheOptionsGateTheBars) {
  Leader(100, 100);
  world_.Balance(BalanceRowId::STATUS_POISON, {0, 600});
  TestChr* owner = world_.Add(4, 100, 100);
  TestChr* part = world_.Add(4, 100, 100);
  part->subPart = 1;
  part->m_owner = owner;
  part->m_conditions.condTime[0] = 300;
  part->m_timers.overhead = 10;
  DrawCharacterOverhead(scene(), part, true, false);
  EXPECT_EQ(part->m_conditions.condTime[0], 0.0f);
  EXPECT_EQ(owner->m_conditions.condTime[0], 300.0f);
  // The owner on screen (the identity camera puts the origin at the middle): its HP bar.
  owner->m_pos = Vec4{0, 0, -2, 1};
  scene()->sceneCamera.view = IdentityMatrix;
  scene()->sceneCamera.projection = IdentityMatrix;
  owner->m_timers.overhead = 10;
  // Option 1: no HP bar; option 2: the condition icons above it.
  const struct {
    uint8_t option;
    size_t bars;
    bool icons;
  } options[] = {{0, 1, false}, {1, 0, false}, {2, 1, true}};
  for (const auto& o : options) {
    rec_.ops.clear();
    context()->hudOverheadOption = o.option;
    DrawCharacterOverhead(scene(), owner, true, false);
    EXPECT_EQ(rec_.Of('l').size(), o.bars) << int{o.option};
    EXPECT_EQ(!Boxes(kCond).empty(), o.icons) << int{o.option};
  }
  context()->hudOverheadOption = 0;
}

TEST_F(HudTest, ARunningBattleShowsItsDefendedObjectsButNotSlotsFiftyToFiftySeven) {
  Leader(100, 100);
  InterceptBattle* battle = world_.Battle(10);
  TestChr* kept = world_.Add(8, 50, 100);
  TestChr* skipped = world_.Add(8, 50, 100);
  TestChr* broken = world_.Add(8, 0.5f, 100);
  battle->objects[3] = kept, battle->objects[52] = skipped, battle->objects[4] = broken;
  DrawOverheadGauges(scene());
  EXPECT_EQ(kept->m_timers.overhead, 10.0f);
  EXPECT_EQ(skipped->m_timers.overhead, 0.0f);
  EXPECT_EQ(broken->m_timers.overhead, 0.0f);
  for (int32_t i : {3, 52, 4}) battle->objects[i] = nullptr;
}

// The object pool holds event areas beside the characters: they are no characters and get no
// gauge (read as one, an area's fields would be read past its end).
TEST_F(HudTest, EventAreasInTheObjectPoolArePassedOver) {
  Leader(100, 100);
  TCMemMgr* pool = &GamePool(kPoolArgBs);
  auto* area = new CEventChrMgr(0x100);
  ASSERT_EQ(TCMemMgr::Add(pool, area), area);
  rec_.ops.clear();
  DrawOverheadGauges(scene());
  EXPECT_TRUE(rec_.Of('l').empty());
  ASSERT_TRUE(TCMemMgr::Unlink(pool, area));
  delete area;
}

TEST_F(HudTest, TheCountdownBlinksFromTwoHundredAndForty) {
  TestChr* leader = Leader(100, 100);
  leader->m_pos = Vec4{0, 0, -2, 1};
  scene()->sceneCamera.view = IdentityMatrix;
  scene()->sceneCamera.projection = IdentityMatrix;
  scene()->player.partyShowTimer = 240.0f;
  const struct {
    uint32_t frame;
    int32_t alpha;
  } blinks[] = {{0, 0}, {8, 127}, {4, 63}, {12, 63}};
  for (const auto& b : blinks) {
    rec_.ops.clear();
    context()->frameCounter = b.frame;
    DrawCharacterOverhead(scene(), leader, true, false);
    const std::vector<Op> lists = rec_.Of('l');
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists[0].points[6].a, b.alpha) << b.frame;
    EXPECT_EQ(lists[0].points[6].r, 255);
  }
}

// ---- Percent gauge ----

TEST_F(HudTest, PercentGaugeStocksCountUpAndTheAchievement) {
  OmbrixGauge& g = scene()->ui.gauge;
  GaugeReset(&g, 250.0f, 0.0f, 3);
  EXPECT_EQ(g.stocks, 2);
  EXPECT_EQ(g.percentShown, 100.0f);
  // Using a stock: a slot and 100 points go, the stocks wait for the next change.
  GaugeAddStock(scene(), &g, -1);
  EXPECT_EQ(g.stockMax, 2);
  EXPECT_EQ(g.points, 150.0f);
  EXPECT_EQ(g.stocks, 0);
  EXPECT_EQ(g.delay, 30.0f);
  EXPECT_EQ(g.animLength, 100.0f);
  GaugeAddPoints(scene(), &g, 0.0f, 0.0f);
  EXPECT_EQ(g.stocks, 1);
  GaugeReset(&g, 200.0f, 0.0f, 3);
  GaugeAddStock(scene(), &g, 2);
  EXPECT_EQ(g.stocks, 4);
  // The gains count toward achievement 14, queued once.
  for (int32_t& a : context()->achievements) a = -1;
  context()->gameFlags[754] = 0;
  GaugeAddPoints(scene(), &g, 1999.0f, 0.0f);
  EXPECT_EQ(context()->achievements[0], -1);
  GaugeAddPoints(scene(), &g, 1.0f, 0.0f);
  GaugeAddPoints(scene(), &g, 5.0f, 0.0f);
  EXPECT_EQ(context()->achievements[0], 14);
  EXPECT_EQ(context()->achievements[1], -1);
  EXPECT_EQ(context()->gameFlags[754], 2005);
  // An unlocked achievement is not queued again.
  for (int32_t& a : context()->achievements) a = -1;
  context()->unlocked[14] = 1;
  GaugeAddPoints(scene(), &g, 1.0f, 0.0f);
  EXPECT_EQ(context()->achievements[0], -1);
  context()->unlocked[14] = 0;
}

TEST_F(HudTest, TheCounterRollsItsLowerWheelsToZeroAsTheHundredsRollUp) {
  OmbrixGauge& g = scene()->ui.gauge;
  GaugeReset(&g, 99.0f, 0.0f, 0);
  // Each wheel rolls one step a frame, and a lower wheel starts again while a higher one rolls.
  for (int32_t k = 0; k < 20; ++k) GaugeDraw(scene(), &g, 0, 0, 9, 9, 1.0f);
  EXPECT_EQ(g.wheel[0], 9);
  EXPECT_EQ(g.wheel[1], 9);
  g.pointsShown = 100.0f;
  GaugeDraw(scene(), &g, 0, 0, 9, 9, 1.0f);
  EXPECT_EQ(g.wheel[2], 1);
  EXPECT_EQ(g.wheelDir[2], 2);
  EXPECT_EQ(g.wheel[1], 0);
  EXPECT_EQ(g.wheel[0], 0);
  // 250 points with three slots: the draw clamps nothing it need not and fills two slots.
  GaugeReset(&g, 250.0f, 0.0f, 3);
  rec_.ops.clear();
  GaugeDraw(scene(), &g, 0, 0, 9, 9, 1.0f);
  int32_t filled = 0;
  for (const Box& b : Boxes(kBattle)) filled += b.u0 == 32 && b.v0 == 724;
  EXPECT_EQ(filled, 2);
}

TEST_F(HudTest, GaugeStepVisibilityAndTheLoopEffectInterval) {
  world_.Balance(BalanceRowId::SYSEFX_OMBRIX_FULLMOON_STARTEFX, {-1});
  world_.Balance(BalanceRowId::SYSEFX_OMBRIX_FULLMOON_LOOPEFX, {77, 30});
  context()->gameFlags[743] = 5;
  scene()->ui.gaugeEffectTimer = 29.5f;
  scene()->ui.gaugeVisibility = 1.0f;
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeEffectTimer, 30.5f);
  // Passing the next multiple plays it again, and a timer of twice the interval is lowered.
  scene()->ui.gaugeEffectTimer = 59.5f;
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeEffectTimer, 30.5f);
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeEffectTimer, 31.5f);
  // Mode 1 hides even while the hold runs; mode 9 shows during a boss phase.
  context()->gameFlags[743] = 1;
  scene()->ui.gaugeHold = 100.0f;
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeVisibility, 0.9f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeHold, 99.0f);
  context()->gameFlags[743] = 9;
  scene()->ui.gaugeHold = 0.0f;
  context()->registeredBoss = world_.Add(4, 10, 10);
  ASSERT_TRUE(IsBossPhase(scene()));
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeVisibility, 1.0f);
  context()->gameFlags[743] = 0;
  UpdateOmbrixGauge(scene(), 1.0f);
  EXPECT_FLOAT_EQ(scene()->ui.gaugeVisibility, 0.9f);
  context()->registeredBoss = nullptr;
  // A delayed gain counts up after its delay, and the shown points reach the stored ones.
  OmbrixGauge& g = scene()->ui.gauge;
  GaugeReset(&g, 0.0f, 0.0f, 0);
  GaugeAddPoints(scene(), &g, 10.0f, 2.0f);
  EXPECT_EQ(g.pointsShown, 0.0f);
  for (int32_t i = 0; i < 40; ++i) GaugeStep(scene(), &g, 1.0f, false, 0, 0, 9, 9);
  EXPECT_EQ(g.pointsShown, 10.0f);
  EXPECT_EQ(g.animLength, 0.0f);
}

TEST(CAsyncMgrPool, TheThirtyThirdRequestIsRefusedAndFreed) {
  CAsyncMgrCreate();
  std::vector<AsyncLoadRequest*> held;
  for (int32_t i = 0; i < 32; ++i) {
    auto* r = static_cast<AsyncLoadRequest*>(MemCalloc(1, sizeof(AsyncLoadRequest)));
    ASSERT_EQ(CAsyncMgrPoolAdd(r), r);
    held.push_back(r);
  }
  auto* extra = static_cast<AsyncLoadRequest*>(MemCalloc(1, sizeof(AsyncLoadRequest)));
  extra->buffer = MemAlloc(64);
  EXPECT_EQ(CAsyncMgrPoolAdd(extra), nullptr);  // freed with its buffer (the leak check sees it)
  EXPECT_EQ(CAsyncMgrPool()->count, 32);
  for (AsyncLoadRequest* r : held) CAsyncMgrPoolRemove(r);  // each freed with its removal
  CAsyncMgrRelease();
}

// ---- One whole frame ----

TEST_F(HudTest, OneWholeHudFrameMatchesItsGolden) {
  world_.Balance(BalanceRowId::BTLIF_HPFRAME, {0, 0, 0, 0, 0});
  world_.Balance(BalanceRowId::BTLIF_SKILLFRAME, {-272, -272, 1, 1, 0});
  world_.Balance(BalanceRowId::BTLIF_MINIMAP, {-272, 0, 1, 0, 0});
  world_.Balance(BalanceRowId::BTLIF_BOSSHPFRAME, {0, 40, 6, 0, 0});
  TestChr* leader = Leader(640, 1000);
  leader->m_typeId = 1;
  world_.AddMember(1, 1, 300, 800);
  world_.AddMember(2, 2, 0.0f, 700);
  for (int32_t m : {1, 2}) scene()->save.memberState[m] = 1;
  TestChr* boss = world_.Add(4, 40000, 60000);
  std::strcpy(boss->m_name, "Tidewarden");
  boss->m_gaugeSizeClass = 1;
  context()->registeredBoss = boss;
  scene()->enemyGaugeList.slots[0].character = boss;
  scene()->enemyGaugeList.slots[0].state = 1;
  scene()->save.money = 12345;
  scene()->save.skillPoints = 7500;
  context()->gameFlags[551] = 150;
  context()->gameFlags[545] = 2500000;
  scene()->status.tickCounter = 12.0f;
  HudDraw(scene());
  context()->registeredBoss = nullptr;
  EXPECT_TRUE(MatchesGolden(std::string(VELMARCH_HUD_GOLDEN) + "/hud_frame.txt", rec_.Text()));
}

}  // namespace hud_draw_test
