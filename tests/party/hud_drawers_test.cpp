// The shared 2D drawers on a recording canvas: sheet numbers and sprite digits, the time-attack
// display, item, skill and condition icons, the gauge bar, button glyphs and the small widgets,
// read back as rectangles, texels and colours.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_services.h"
#include "game/time_attack.h"
#include "libmisc/maths.h"
#include "party/glyph_draw.h"
#include "party/hud_sheets.h"
#include "party/hud_widgets.h"
#include "party/sprite_digits.h"
#include "party/sys_icon.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/capture.h"
#include "support/recording_canvas2d.h"

namespace {

using Op = RecordingCanvas2D::Op;

enum Sheet : int32_t {
  kBattle = 11, kWindow, kSystem, kDigits, kConditions, kPlates, kItems1, kItems2, kSkills1, kSkills2, kKeys, kPads
};

class HudDrawers : public testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    context_->scene = scene_.get();
    scene_->context = context_.get();
    saved_ = GetHudSheets();
    HudSheets& s = GetHudSheets();
    s.battle = kBattle, s.window = kWindow, s.system = kSystem, s.digits = kDigits, s.conditions = kConditions;
    s.plates = kPlates;
    rec_.Size(kBattle, 1024, 1024);
    rec_.Size(kWindow, 512, 1024);
    rec_.Size(kSystem, 512, 256);
    rec_.Size(kDigits, 1024, 256);
    rec_.Size(kConditions, 128, 128);
    rec_.Size(kPlates, 1024, 256);
    rec_.Size(kItems1, 512, 512);
    rec_.Size(kItems2, 512, 512);
    rec_.Size(kSkills1, 256, 256);
    rec_.Size(kSkills2, 256, 256);
    rec_.Size(kKeys, 1024, 512);
    rec_.Size(kPads, 512, 1024);
    SetSysIconSheets(kItems1, kItems2);
    GetMapServices().itemIconSheets[0] = kSkills1;
    GetMapServices().itemIconSheets[1] = kSkills2;
    SetGlyphSheets(kKeys, kPads);
  }
  void TearDown() override {
    GetHudSheets() = saved_;
    SetSysIconSheets(-1, -1);
    GetMapServices().itemIconSheets[0] = GetMapServices().itemIconSheets[1] = -1;
    SetGlyphSheets(-1, -1);
    SetGamePadBindings(nullptr);
    ResetButtonGlyphs();
  }
  void Flag(int32_t n, int32_t v) { context_->gameFlags[n] = v; }
  // The glyph rectangles of the textured-vertex draws in order, as (x0, y0, u0, v0).
  static std::vector<std::vector<float>> Corners(const Op& op) {
    std::vector<std::vector<float>> out;
    for (size_t i = 0; i + 1 < op.vertices.size(); i += 2) {
      const TexturedVertex2D& a = op.vertices[i];
      const TexturedVertex2D& b = op.vertices[i + 1];
      out.push_back({a.x, a.y, b.x, b.y, a.u, a.v, b.u, b.v});
    }
    return out;
  }

  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  RecordingCanvas2D rec_;
  HudSheets saved_;
};

// ---- Sheet numbers and sprite digits -------------------------------------------------------

TEST_F(HudDrawers, SheetNumbersAreClampedAndAligned) {
  struct Case {
    int32_t value, align;
    const char* digits;
    float left;
  };
  // Cells 20 wide, 16 apart: n digits span 16 (n - 1) + 20.
  const Case cases[] = {
      {123456789, 0, "99999999", 100.0f}, {-5, 0, "0", 100.0f}, {42, 1, "42", 100.0f - 18.0f},
      {42, 2, "42", 100.0f - 36.0f},      {7, 3, "7", 100.0f},
  };
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawSheetNumber(context_.get(), kDigits, c.value, 100.0f, 50.0f, 20.0f, 30.0f, 16.0f, 8.0f, 48.0f, 24.0f, c.align,
                    0x80FF4020u);
    ASSERT_EQ(rec_.ops.size(), 1u) << c.value;
    const Op& op = rec_.ops[0];
    EXPECT_EQ(op.texture, kDigits);
    EXPECT_EQ(op.type, 2);
    const std::string digits = c.digits;
    ASSERT_EQ(op.count, static_cast<int32_t>(digits.size())) << c.value;
    const auto corners = Corners(op);
    for (size_t k = 0; k < digits.size(); ++k) {
      const float d = static_cast<float>(digits[k] - '0');
      const float x = c.left + 16.0f * static_cast<float>(k);
      EXPECT_EQ(corners[k], (std::vector<float>{x, 50.0f, x + 20.0f, 80.0f, 8.0f + 24.0f * d, 48.0f,
                                                8.0f + 24.0f * (d + 1.0f), 96.0f}))
          << c.value << " digit " << k;
    }
    const TexturedVertex2D& v = op.vertices[0];
    EXPECT_EQ((std::vector<int32_t>{v.a, v.r, v.g, v.b}), (std::vector<int32_t>{0x80, 0xFF, 0x40, 0x20}));
  }
}

TEST_F(HudDrawers, SpriteDigitsSkipCharactersWithoutAGlyph) {
  // 61 s padded: two spaces (pen + 32 each, no glyph), then "1:01:000".
  EXPECT_EQ(DrawSpriteDigits(scene_.get(), 100.0f, 10.0f, 1.0f, 61000, true, false, false), 1);
  ASSERT_EQ(rec_.ops.size(), 1u);
  const Op& op = rec_.ops[0];
  EXPECT_EQ(op.texture, kSystem);
  const auto corners = Corners(op);
  ASSERT_EQ(corners.size(), 8u);
  const char* glyphs = "1:01:000";
  const float columns[] = {192, 128, 160, 192, 128, 160, 160, 160};
  for (int32_t k = 0; k < 8; ++k) {
    const float x = 164.0f + 20.0f * static_cast<float>(k);
    EXPECT_EQ(corners[k], (std::vector<float>{x, 10, x + 32, 42, columns[k], 64, columns[k] + 32, 96})) << glyphs[k];
  }
  // The slash and the hyphens of a time that is not set.
  rec_.ops.clear();
  DrawSpriteDigits(scene_.get(), 0.0f, 0.0f, 1.0f, -1, false, true, true);
  const auto none = Corners(rec_.ops.at(0));
  ASSERT_EQ(none.size(), 11u);  // "/---:--:---"
  EXPECT_EQ(none[0][4], 96.0f);
  EXPECT_EQ(none[1][4], 64.0f);
  EXPECT_EQ(none[4][4], 128.0f);
}

TEST_F(HudDrawers, SpriteDigitRowsFollowTheScale) {
  const std::pair<float, float> rows[] = {{0.8f, 96}, {1.0f, 64}, {0.72f, 160}, {0.9f, 128}, {0.809f, 96},
                                          {0.5f, 64}, {0.715f, 160}, {0.88f, 64}};
  for (const auto& [scale, top] : rows) {
    rec_.ops.clear();
    DrawSpriteDigits(scene_.get(), 0.0f, 0.0f, scale, 1000, false, false, true);  // "0:01:000"
    const auto corners = Corners(rec_.ops.at(0));
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0][5], top) << scale;
    EXPECT_FLOAT_EQ(corners[1][0], 20.0f * scale) << scale;
  }
}

// ---- The time-attack display ----------------------------------------------------------------

TEST_F(HudDrawers, TimeAttackBadgesByFlags) {
  struct Case {
    bool f768, f588;
    int32_t f504;
    TexelCorner badge;
  };
  const Case cases[] = {
      {true, true, 4, {0, 192}},     {true, true, 2, {128, 224}},    {true, true, 1, {256, 192}},
      {true, true, 0, {128, 192}},   {false, true, 2, {0, 224}},     {false, true, 1, {256, 192}},
      {false, false, 2, {384, 192}}, {false, false, 0, {128, 192}},  {true, false, 2, {384, 192}},
      {true, true, 6, {0, 192}},     {false, true, 6, {0, 192}},     {false, false, 6, {0, 192}},
  };
  for (const Case& c : cases) {
    const TexelCorner got = TimeAttackBadge(c.f768, c.f588, c.f504);
    EXPECT_EQ(got.u, c.badge.u) << c.f768 << c.f588 << " " << c.f504;
    EXPECT_EQ(got.v, c.badge.v) << c.f768 << c.f588 << " " << c.f504;
  }
}

class TimeAttackDisplay : public HudDrawers {
 protected:
  void SetUp() override {
    HudDrawers::SetUp();
    // One record, for stage 3; its rank 1, mode 0 reference lives in flag 800.
    records_.resize(1);
    records_[0].timeFlag[1][0] = 800;
    TimeAttackTable* t = context_->timeAttack.get();
    t->records = records_.data();
    t->count = 1;
    for (int32_t& r : t->idMap) r = -1;
    t->idMap[3] = 0;
    t->run.stage = 3;
    scene_->saveBlocks.timeAttackState = 1;
    Flag(9505, 700);
    Flag(700, 61000);  // the reference: "/1:01:000"
    Flag(557, 0);      // no time yet: "---:--:---"
    Flag(800, 5000);
  }
  void TearDown() override {
    context_->timeAttack->records = nullptr;
    context_->timeAttack->count = 0;
    HudDrawers::TearDown();
  }
  std::vector<TimeAttackRecord> records_;
};

TEST_F(TimeAttackDisplay, FirstLineBandsTimesAndPlate) {
  DrawGameModeTimes(scene_.get());
  // (1792, 118) from the anchor; the reference (9 characters) starts at 1792 - 13 - 144.
  const float a = 1635.0f, b = 149.0f;
  const auto bands = rec_.Of('f');
  ASSERT_EQ(bands.size(), 3u);
  const float rows[3][2] = {{b - 5, b - 4}, {b - 4, b + 36}, {b + 36, b + 37}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bands[i].type, 5);
    EXPECT_EQ((std::vector<float>(bands[i].rect, bands[i].rect + 4)),
              (std::vector<float>{a - 96.0f, rows[i][0], 1824.0f, rows[i][1]}));
    EXPECT_EQ(bands[i].uv[0], 96.0f);
    EXPECT_EQ(bands[i].colour, i == 1 ? 0x393D4Cu : 0x57616Bu);
    EXPECT_FLOAT_EQ(bands[i].alpha, i == 1 ? 0.8f : 1.0f);
  }
  const auto prims = rec_.Of('p');
  ASSERT_EQ(prims.size(), 3u);  // the reference, the run's time, the plate with its badge
  const auto reference = Corners(prims[0]);
  ASSERT_EQ(reference.size(), 9u);
  EXPECT_EQ(reference[0], (std::vector<float>{a, b, a + 32, b + 32, 96, 96, 128, 128}));  // "/" at 0.8
  // The run's time, padded, of 10 characters: 24 + 200 left of the reference.
  const float a2 = a - 224.0f;
  EXPECT_EQ(Corners(prims[1])[0], (std::vector<float>{a2, b, a2 + 32, b + 32, 64, 64, 96, 96}));
  const auto plate = Corners(prims[2]);
  ASSERT_EQ(plate.size(), 2u);
  const float h = a2 + 64.0f, top = 114.0f;
  EXPECT_EQ(plate[0], (std::vector<float>{h, top, h + 192, top + 32, 320, 224, 512, 256}));
  EXPECT_EQ(plate[1], (std::vector<float>{h + 32, top - 8, h + 160, top + 24, 128, 192, 256, 224}));
}

TEST_F(TimeAttackDisplay, SecondLineFallsBackOnAnInvalidRankAndMode) {
  Flag(654, 1);
  Flag(9506, 7);
  Flag(9509, 5);
  const std::string log = CaptureStdout([&] { DrawGameModeTimes(scene_.get()); });
  EXPECT_NE(log.find("Invalid game rank\n"), std::string::npos);
  EXPECT_NE(log.find("Invalid game mode\n"), std::string::npos);
  const auto prims = rec_.Of('p');
  ASSERT_EQ(prims.size(), 5u);
  // Rank 1, mode 0: flag 800's 5 s in the three-digit form, at X - 171.4 and scale 0.72.
  const auto second = Corners(prims[2]);
  ASSERT_EQ(second.size(), 11u);  // "/000:05:000"
  EXPECT_FLOAT_EQ(second[0][0], 1792.0f - 171.4f);
  EXPECT_EQ(second[0][1], 188.0f);
  EXPECT_EQ(second[0][5], 160.0f);
  EXPECT_EQ(second[6][4], 160.0f + 32.0f * 5.0f);  // the 5 of ":05"
  // Flag 655 unset: ten hyphen-form characters at 18 each and 26 more to the left, scale 0.9.
  const auto time2 = Corners(prims[3]);
  EXPECT_FLOAT_EQ(time2[0][0], 1792.0f - 171.4f - 180.0f - 26.0f);
  EXPECT_EQ(time2[0][5], 128.0f);
  EXPECT_EQ(rec_.Of('f').size(), 6u);
}

TEST_F(TimeAttackDisplay, NothingOutsideTheModeAndTheFlag) {
  scene_->saveBlocks.timeAttackState = 0;
  DrawGameModeTimes(scene_.get());
  EXPECT_TRUE(rec_.ops.empty());
  Flag(556, 1);
  DrawGameModeTimes(scene_.get());
  EXPECT_FALSE(rec_.ops.empty());
  // Without a record the second line reads flag 0; a reference flag number out of range reads 0.
  rec_.ops.clear();
  context_->timeAttack->run.stage = 5;
  Flag(0, 2000);
  Flag(654, 1);
  Flag(9505, 20000);
  const std::string log = CaptureStdout([&] { DrawGameModeTimes(scene_.get()); });
  EXPECT_NE(log.find("GetFlag flag_no over\n"), std::string::npos);
  const auto prims = rec_.Of('p');
  ASSERT_EQ(prims.size(), 5u);
  EXPECT_EQ(Corners(prims[0])[1][4], 64.0f);    // "/---": a hyphen after the slash
  EXPECT_EQ(Corners(prims[2])[6][4], 224.0f);   // "/000:02:000": the 2
}

// ---- Icons ----------------------------------------------------------------------------------

TEST_F(HudDrawers, ItemIconsComeFromTheirSheetHalfATexelIn) {
  DrawSysIcon(256, 10.0f, 20.0f, 1.0f, 2.0f, 0xFFFFFFFFu, 0x00102030u);
  DrawSysIcon(17, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0);
  DrawSysIcon(512, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0);
  DrawSysIcon(-1, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0);
  ASSERT_EQ(rec_.ops.size(), 2u);
  const Op& first = rec_.ops[0];
  EXPECT_EQ(first.kind, 'r');
  EXPECT_EQ(first.texture, kItems2);
  EXPECT_EQ((std::vector<float>(first.rect, first.rect + 4)), (std::vector<float>{10, 20, 42, 52}));
  EXPECT_EQ((std::vector<float>(first.uv, first.uv + 4)),
            (std::vector<float>{0.5f / 512, 0.5f / 512, 31.5f / 512, 31.5f / 512}));
  EXPECT_EQ(first.add, 0x00102030u);
  EXPECT_EQ(first.alpha, 1.0f);
  // Icon 17: column 1, row 1 of the first sheet.
  const Op& second = rec_.ops[1];
  EXPECT_EQ(second.texture, kItems1);
  EXPECT_EQ(second.uv[0], 32.5f / 512);
  EXPECT_EQ(second.uv[1], 32.5f / 512);
}

TEST_F(HudDrawers, ItemIconAlphaAndsTheColoursAlpha) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t drawn;
  };
  const Case cases[] = {{0x80FFFFFFu, 1.0f, 0x80FFFFFFu}, {0x80FFFFFFu, 0.5f, 0x00FFFFFFu},
                        {0xFF102030u, 0.5f, 0x7F102030u}, {0xFFFFFFFFu, 2.0f, 0xFFFFFFFFu},
                        {0xFFFFFFFFu, -1.0f, 0x00FFFFFFu}};
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawSysIcon(3, 0.0f, 0.0f, c.alpha, 1.0f, c.colour, 0);
    ASSERT_EQ(rec_.ops.size(), 1u);
    EXPECT_EQ(rec_.ops[0].colour, c.drawn) << std::hex << c.colour << " " << c.alpha;
  }
}

// The item icon billboard of the world pass: the icon's cell of its sheet moved into the fixed
// quad, a world matrix that undoes the view's turn (the quad stays upright on screen, standing
// on the point), render state 2 around the draw; nothing for icons off the sheets, and a logged
// refusal for a sheet that is not loaded.
TEST_F(HudDrawers, IconBillboardFacesTheCameraFromTheIconsCell) {
  Vec4 eye{4.0f, -6.0f, 5.0f, 1.0f}, target{1.0f, 2.0f, 0.5f, 1.0f};
  const Vec4 up{0.0f, 0.0f, 1.0f, 0.0f};
  MatrixLookAt(&scene_->sceneCamera.view, &eye, &target, &up, 0.0f);
  rec_.presetStates[2][0] = 0, rec_.presetStates[2][1] = 55;
  const Vec4 at{1.0f, 2.0f, 0.5f, 1.0f};
  DrawIconBillboard(scene_.get(), 300, &at, 0.25f);
  ASSERT_EQ(rec_.ops.size(), 3u);
  EXPECT_EQ(rec_.LineOf(rec_.ops[0]), "g 2 1 127");
  EXPECT_EQ(rec_.LineOf(rec_.ops[2]), "g 2 1 55");
  const Op& w = rec_.ops[1];
  EXPECT_EQ(rec_.LineOf(w), "w tex 18 type 1 n 4 at 1.000 2.000 0.500 c 1.000 1.000 1.000 0.250");
  EXPECT_EQ(kItems2, 18);
  ASSERT_EQ(w.mesh.size(), 4 * sizeof(IconBillboardVertex));
  IconBillboardVertex quad[4];
  std::memcpy(quad, w.mesh.data(), sizeof quad);
  // Icon 300 is cell 44 of the second sheet: column 12, row 2 of 16.
  const float corners[4][4] = {{0.7539f, 0.1836f, -0.25f, 0.0f}, {0.7539f, 0.1289f, -0.25f, 0.5f},
                               {0.8086f, 0.1836f, 0.25f, 0.0f}, {0.8086f, 0.1289f, 0.25f, 0.5f}};
  Vec4 base;
  Vec3TransformPoint(&base, &at, &scene_->sceneCamera.view);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(quad[i].u, corners[i][0], 1e-4f) << i;
    EXPECT_NEAR(quad[i].v, corners[i][1], 1e-4f) << i;
    EXPECT_EQ(quad[i].rgba[0] & quad[i].rgba[1] & quad[i].rgba[2] & quad[i].rgba[3], 255) << i;
    // Placed by the world matrix, then seen by the camera: the corner's own offset, upright.
    const Vec4 local{quad[i].x, quad[i].y, quad[i].z, 1.0f};
    Vec4 placed, seen;
    Vec3TransformPoint(&placed, &local, &w.world);
    Vec3TransformPoint(&seen, &placed, &scene_->sceneCamera.view);
    EXPECT_NEAR(seen.x - base.x, corners[i][2], 1e-4f) << i;
    EXPECT_NEAR(seen.y - base.y, corners[i][3], 1e-4f) << i;
    EXPECT_NEAR(seen.z - base.z, 0.0f, 1e-4f) << i;
  }
  // Off the two sheets: nothing at all.
  rec_.ops.clear();
  DrawIconBillboard(scene_.get(), 512, &at);
  DrawIconBillboard(scene_.get(), -1, &at);
  EXPECT_TRUE(rec_.ops.empty());
  // The first sheet not loaded: the refusal is logged and the state still comes back.
  SetSysIconSheets(-1, kItems2);
  testing::internal::CaptureStderr();
  DrawIconBillboard(scene_.get(), 5, &at);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("TexID \xe5\xa4\x89"), std::string::npos);
  ASSERT_EQ(rec_.ops.size(), 2u);
  EXPECT_EQ(rec_.LineOf(rec_.ops[1]), "g 2 1 55");
}

TEST_F(HudDrawers, SkillIconsOutOfRangeDrawIconZero) {
  struct Case {
    int32_t icon, sheet;
    float u, v;
  };
  const Case cases[] = {{64, kSkills2, 0, 0}, {-1, kSkills1, 0, 0}, {80, kSkills1, 0, 0}, {9, kSkills1, 32, 32},
                        {79, kSkills2, 224, 32}};
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawSkillIcon(scene_.get(), c.icon, 5.0f, 6.0f, 0.5f, 1.5f, 0xFFFFFFu);
    ASSERT_EQ(rec_.ops.size(), 1u) << c.icon;
    const Op& op = rec_.ops[0];
    EXPECT_EQ(op.kind, 's');
    EXPECT_EQ(op.texture, c.sheet) << c.icon;
    EXPECT_EQ((std::vector<float>(op.uv, op.uv + 4)),
              (std::vector<float>{c.u / 256, c.v / 256, (c.u + 32) / 256, (c.v + 32) / 256}))
        << c.icon;
    EXPECT_EQ((std::vector<float>(op.rect, op.rect + 4)), (std::vector<float>{5, 6, 53, 54}));
    EXPECT_EQ(op.alpha, 0.5f);
  }
}

TEST_F(HudDrawers, ConditionIconCells) {
  DrawCondIcon(scene_.get(), 6, 1.0f, 2.0f, 0.25f, 2.0f, 0xFF00FF00u, 0x10u);
  ASSERT_EQ(rec_.ops.size(), 1u);
  const Op& op = rec_.ops[0];
  EXPECT_EQ(op.texture, kConditions);
  EXPECT_EQ((std::vector<float>(op.uv, op.uv + 4)), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.5f}));
  EXPECT_EQ((std::vector<float>(op.rect, op.rect + 4)), (std::vector<float>{1, 2, 33, 34}));
  EXPECT_EQ(op.alpha, 0.25f);
  EXPECT_EQ(op.colour, 0xFF00FF00u);
  EXPECT_EQ(op.add, 0x10u);
}

TEST_F(HudDrawers, GaugeBarLevels) {
  // Each case: the level bands after the three frame pieces as (u of the band, right edge).
  struct Band {
    float u, right;
  };
  struct Case {
    int32_t icon;
    float remaining, unit, value;
    std::vector<Band> bands;
    float iconAlpha;
  };
  // size 48 at x 100: bands run from 104, full to 144.
  const std::vector<Case> cases = {
      {2, 2.5f, 1.0f, 0.0f, {{916, 144}, {860, 144}, {804, 124}}, 1.0f},
      {2, 1.0f, 1.0f, 0.0f, {{916, 144}, {860, 104}}, 1.0f},
      {2, 7.0f, 1.0f, 0.0f, {{916, 144}, {860, 144}, {804, 144}}, 1.0f},
      {2, 0.5f, 1.0f, 0.0f, {{916, 124}}, 1.0f},
      {6, 0.0f, 1.0f, 400.0f, {{916, 120}}, 0.65f},
      {6, 3.0f, 1.0f, 0.0f, {{916, 144}}, 1.0f},
      {2, 0.0f, 1.0f, 5.0f, {{916, 104}}, 0.65f},  // a value without time: level 0, empty
      {2, 2.0f, 0.0f, 0.0f, {{916, 104}}, 1.0f},   // no unit: level 0, empty
  };
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawGaugeBar(scene_.get(), c.icon, 100.0f, 200.0f, c.remaining, c.unit, c.value, 48.0f, 0x80FFFFFFu, 0.5f);
    ASSERT_EQ(rec_.ops.size(), 2u) << c.remaining;
    const Op& icon = rec_.ops[0];
    EXPECT_EQ(icon.texture, kConditions);
    EXPECT_FLOAT_EQ(icon.alpha, 0.5f * c.iconAlpha) << c.remaining;
    EXPECT_EQ(icon.colour, 0x40FFFFFFu);
    EXPECT_EQ((std::vector<float>(icon.rect, icon.rect + 4)), (std::vector<float>{100, 200, 148, 248}));
    const Op& bar = rec_.ops[1];
    EXPECT_EQ(bar.texture, kBattle);
    EXPECT_EQ(bar.type, 2);
    EXPECT_EQ(bar.colour, 0xFFFFFFFFu);
    const auto pieces = Corners(bar);
    ASSERT_EQ(pieces.size(), 3 + c.bands.size()) << c.remaining;
    EXPECT_EQ(pieces[0], (std::vector<float>{100, 236, 104, 252, 968, 102, 972, 118}));
    EXPECT_EQ(pieces[1], (std::vector<float>{104, 236, 144, 252, 972, 102, 1020, 118}));
    EXPECT_EQ(pieces[2], (std::vector<float>{144, 236, 148, 252, 1020, 102, 1024, 118}));
    for (size_t i = 0; i < c.bands.size(); ++i) {
      EXPECT_EQ(pieces[3 + i][4], c.bands[i].u) << c.remaining << " band " << i;
      EXPECT_FLOAT_EQ(pieces[3 + i][2], c.bands[i].right) << c.remaining << " band " << i;
    }
    EXPECT_EQ(bar.vertices[0].a, 0x40);
  }
  // Neither time nor value: the dimmed icon alone.
  rec_.ops.clear();
  DrawGaugeBar(scene_.get(), 2, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 48.0f, 0xFFFFFFFFu, 1.0f);
  ASSERT_EQ(rec_.ops.size(), 1u);
  EXPECT_FLOAT_EQ(rec_.ops[0].alpha, 0.65f);
}

// ---- Button glyphs --------------------------------------------------------------------------

void UseDevice(int32_t device) {
  GetSettings().buttonPrompts = 0;
  GetSettings().autoPrompts = 1;
  GetInputDeviceState()->lastDevice = device;
}

TEST_F(HudDrawers, PadConfirmAndCancelFollowTheAssignmentRows) {
  UseDevice(kDevicePad);
  PadBindings bindings{};
  SetGamePadBindings(&bindings);
  auto drawnCell = [&](int32_t slot) {
    rec_.ops.clear();
    DrawPadGlyph(slot, 0.0f, 0.0f, 1.0f, 1.0f, -1, 0);
    const Op& op = rec_.ops.at(0);
    return std::vector<int32_t>{static_cast<int32_t>(op.uv[1] * 1024.0f) / 64,
                                static_cast<int32_t>(op.uv[0] * 512.0f) / 64};
  };
  auto cellOf = [](int32_t slot) {
    const GlyphCell c = GetPadGlyphCell(slot);
    return std::vector<int32_t>{c.row + GetPadGlyphSet(), c.column};
  };
  struct Case {
    int32_t rows[3];
    int32_t drawn;
  };
  const Case cases[] = {{{5, -1, 7}, 7}, {{-1, 4, 9}, 4}, {{3, 4, 9}, 3}};
  for (const Case& c : cases) {
    for (int32_t r = 0; r < 3; ++r) bindings.rows[r][13] = c.rows[r];
    EXPECT_EQ(drawnCell(13), cellOf(c.drawn)) << c.rows[0] << " " << c.rows[1] << " " << c.rows[2];
  }
  // The cell sits half a texel inside, 63 texels across, 16 x scale on screen.
  rec_.ops.clear();
  DrawPadGlyph(0, 10.0f, 20.0f, 0.5f, 3.0f, -1, 0);
  const Op& op = rec_.ops.at(0);
  EXPECT_EQ(op.kind, 's');
  EXPECT_FLOAT_EQ((op.uv[2] - op.uv[0]) * 512.0f, 63.0f);
  EXPECT_EQ((std::vector<float>(op.rect, op.rect + 4)), (std::vector<float>{10, 20, 58, 68}));
  // A non-zero add colour draws a textured rectangle that adds it.
  rec_.ops.clear();
  DrawKeyGlyph('Q', 0.0f, 0.0f, 1.0f, 1.0f, -1, 0x00202020);
  EXPECT_EQ(rec_.ops.at(0).kind, 'r');
  EXPECT_EQ(rec_.ops.at(0).add, 0x00202020u);
}

TEST_F(HudDrawers, ActionGlyphsFollowTheDeviceAndFallBack) {
  auto drawn = [&](int32_t action) {
    rec_.ops.clear();
    DrawActionGlyph(action, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
    return rec_.ops.at(0);
  };
  auto keyCell = [](int32_t code) {
    const GlyphCell c = GetKeyGlyphCell(code);
    return std::vector<float>{(64.0f * c.column + 0.5f) / 1024.0f, (64.0f * c.row + 0.5f) / 512.0f};
  };
  UseDevice(kDeviceKeyboardMouse);
  ASSERT_EQ(GetControllerGlyphType(), 4);
  Op op = drawn(195);
  EXPECT_EQ(op.texture, kKeys);
  EXPECT_EQ((std::vector<float>{op.uv[0], op.uv[1]}), keyCell(-1));
  const ActionKeys keys = ActionBindingsAt(GetActionBindings(), 120);
  op = drawn(120);
  EXPECT_EQ((std::vector<float>{op.uv[0], op.uv[1]}), keyCell(keys.key1));
  UseDevice(kDevicePad);
  op = drawn(195);
  EXPECT_EQ(op.texture, kPads);
  const GlyphCell fallback = GetPadGlyphCell(-1);
  EXPECT_FLOAT_EQ(op.uv[1], (64.0f * static_cast<float>(fallback.row + GetPadGlyphSet()) + 0.5f) / 1024.0f);
}

// ---- Widgets --------------------------------------------------------------------------------

TEST_F(HudDrawers, DigitNumbersEndAtTheFieldsEnd) {
  struct Case {
    int32_t value, digits;
    std::vector<float> cells;
    float left;
  };
  // Scale 2: cells 32 wide, 16 apart; a field of 3 ends where its third cell starts + 32.
  const Case cases[] = {{-5, 3, {11, 5}, 116.0f}, {12345, 3, {1, 2, 3, 4, 5}, 68.0f}, {7, 3, {7}, 132.0f},
                        {123, 3, {1, 2, 3}, 100.0f}, {0, 0, {0}, 84.0f}};
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawDigitNumber(scene_.get(), 100.0f, 40.0f, c.value, c.digits, 0.5f, 0x80FF8040u, 2.0f);
    ASSERT_EQ(rec_.ops.size(), 1u) << c.value;
    const Op& op = rec_.ops[0];
    EXPECT_EQ(op.texture, kDigits);
    const auto corners = Corners(op);
    ASSERT_EQ(corners.size(), c.cells.size()) << c.value;
    for (size_t k = 0; k < corners.size(); ++k) {
      const float x = c.left + 16.0f * static_cast<float>(k), u = 480.0f + 32.0f * c.cells[k];
      EXPECT_EQ(corners[k], (std::vector<float>{x, 40, x + 32, 72, u, 160, u + 32, 192})) << c.value << " " << k;
    }
    EXPECT_EQ(op.vertices[0].a, 0x40);
    EXPECT_EQ(op.vertices[0].g, 0x80);
  }
}

TEST_F(HudDrawers, AttackKindMarks) {
  struct Case {
    int32_t kind;
    float u0, v0;
  };
  const Case cases[] = {{1, 0.265625f, 0.8671875f}, {2, 0.328125f, 0.8671875f}, {4, 0.390625f, 0.8671875f},
                        {7, 0.46875f, 0.6875f}};
  for (const Case& c : cases) {
    rec_.ops.clear();
    DrawAttackKindIcon(scene_.get(), c.kind, 10.0f, 20.0f, 0.5f, 0.5f, 0xFF00FFu);
    ASSERT_EQ(rec_.ops.size(), 1u) << c.kind;
    const Op& op = rec_.ops[0];
    EXPECT_EQ(op.texture, kBattle);
    EXPECT_EQ((std::vector<float>(op.uv, op.uv + 4)), (std::vector<float>{c.u0, c.v0, c.u0 + 0.0625f, c.v0 + 0.0625f}));
    EXPECT_EQ((std::vector<float>(op.rect, op.rect + 4)), (std::vector<float>{10, 20, 42, 52}));
    EXPECT_EQ(op.colour, 0xFF00FFu);
  }
  rec_.ops.clear();
  for (int32_t kind : {0, 3, 5, 6, 8}) DrawAttackKindIcon(scene_.get(), kind, 0, 0, 1, 1, 0xFFFFFFu);
  EXPECT_TRUE(rec_.ops.empty());
}

TEST_F(HudDrawers, PlatesAndFrames) {
  // A plate frame narrower than its caps: the caps touch, the middle is empty.
  DrawNamePlateFrame(scene_.get(), 50.0f, 60.0f, 40.0f);
  ASSERT_EQ(rec_.ops.size(), 3u);
  EXPECT_EQ((std::vector<float>(rec_.ops[0].rect, rec_.ops[0].rect + 4)), (std::vector<float>{50, 60, 82, 92}));
  EXPECT_EQ(rec_.ops[1].rect[0], rec_.ops[1].rect[2]);
  EXPECT_EQ((std::vector<float>(rec_.ops[2].rect, rec_.ops[2].rect + 4)), (std::vector<float>{82, 60, 114, 92}));
  EXPECT_FLOAT_EQ(rec_.ops[2].uv[0], 96.0f / 512.0f);
  EXPECT_FLOAT_EQ(rec_.ops[2].uv[1], 752.0f / 1024.0f);
  // The frame box's nine slices and the name plate's label and name.
  rec_.ops.clear();
  DrawFrameBox(scene_.get(), 100.0f, 200.0f, 300.0f, 100.0f, 0.75f);
  ASSERT_EQ(rec_.ops.size(), 1u);
  const Op& box = rec_.ops[0];
  EXPECT_EQ(box.kind, 'n');
  EXPECT_EQ(box.texture, kWindow);
  EXPECT_EQ((std::vector<float>(box.shape.values, box.shape.values + 12)),
            (std::vector<float>{100, 124, 376, 424, 200, 224, 276, 324, 0, 252, 0, 96}));
  rec_.ops.clear();
  DrawNamePlate(scene_.get(), "", 0.0f, 0.0f, 1.0f, nullptr);
  DrawNamePlate(scene_.get(), nullptr, 0.0f, 0.0f, 1.0f, nullptr);
  EXPECT_TRUE(rec_.ops.empty());
  DrawNamePlate(scene_.get(), "2F", 10.0f, 20.0f, 0.5f, "Floor");
  ASSERT_EQ(rec_.ops.size(), 3u);
  EXPECT_EQ(rec_.ops[0].texture, kPlates);
  EXPECT_EQ((std::vector<float>(rec_.ops[0].uv, rec_.ops[0].uv + 4)),
            (std::vector<float>{0.0f, 136.0f / 256.0f, 584.0f / 1024.0f, 1.0f}));
  EXPECT_EQ(rec_.ops[1].text, "Floor");
  EXPECT_EQ(rec_.ops[1].align, 0);
  EXPECT_EQ(rec_.ops[2].text, "2F");
  EXPECT_EQ(rec_.ops[2].rect[0], 370.0f);
  EXPECT_EQ(rec_.ops[2].align, 1);
}

}  // namespace
