// The menus' vertex builders vertex by vertex, the quad submission's cut and refusals, and the
// small pieces drawn from the system sheet on the recording canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_node.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "render/draw2d_fixture.h"
#include "support/capture.h"
#include "support/bare_menu9_system.h"
#include "support/recording_menu9_canvas.h"

namespace {

// One quad's corners and texture rectangle as its first and fourth vertices give them.
struct Cell {
  float left, top, right, bottom;
  float u0, v0, u1, v1;
};
std::vector<Cell> Cells(const Menu9Vertex* v, int32_t count) {
  std::vector<Cell> out;
  for (int32_t i = 0; i + 5 < count; i += 6) out.push_back({v[i].x, v[i].y, v[i + 3].x, v[i + 3].y, v[i].u, v[i].v,
                                                            v[i + 3].u, v[i + 3].v});
  return out;
}
// A texel rectangle of the 512 x 1024 system sheet as fractions.
Cell SheetCell(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
  return {left, top, right, bottom, u0 / 512.0f, v0 / 1024.0f, u1 / 512.0f, v1 / 1024.0f};
}
void ExpectCells(const std::vector<Cell>& got, const std::vector<Cell>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const Cell& g = got[i];
    const Cell& w = want[i];
    const float a[8] = {g.left, g.top, g.right, g.bottom, g.u0, g.v0, g.u1, g.v1};
    const float b[8] = {w.left, w.top, w.right, w.bottom, w.u0, w.v0, w.u1, w.v1};
    for (int32_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(a[k], b[k]) << what << " cell " << i << " value " << k;
  }
}

class Menu9Draw : public testing::Test {
 protected:
  void SetUp() override {
    ResetMenu9Area();
    canvas_ = std::make_unique<RecordingMenu9Canvas>();
    system_ = std::make_unique<BareMenu9System>();
    system_->SetSheet(kSheet);
  }
  void TearDown() override {
    system_.reset();
    canvas_.reset();
    ResetMenu9Area();
  }
  static constexpr int32_t kSheet = 7;
  std::unique_ptr<RecordingMenu9Canvas> canvas_;
  std::unique_ptr<BareMenu9System> system_;
};

TEST(Menu9Colour, FloatChannelsBecomeTruncatedClampedBytes) {
  const struct {
    float in;
    uint8_t out;
  } cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.999f, 254}, {0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(Menu9ColorByte(c.in), c.out) << c.in;
  uint8_t white[4];
  Menu9ColorBytes(nullptr, white);
  EXPECT_EQ(std::vector<uint8_t>(white, white + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(Menu9Quad, CornersInOrderAndTurnedAboutTheCentre) {
  Menu9Vertex v[6];
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_EQ(Menu9BuildQuad(v, 0, 0, 100, 50, 0.25f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, colour), 6);
  // Top-left, top-right, bottom-left, bottom-right, bottom-left, top-right.
  const float xy[6][4] = {{0, 0, 0.1f, 0.2f},   {100, 0, 0.3f, 0.2f},  {0, 50, 0.1f, 0.4f},
                          {100, 50, 0.3f, 0.4f}, {0, 50, 0.1f, 0.4f}, {100, 0, 0.3f, 0.2f}};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xy[i][0]) << i;
    EXPECT_EQ(v[i].y, xy[i][1]) << i;
    EXPECT_EQ(v[i].u, xy[i][2]) << i;
    EXPECT_EQ(v[i].v, xy[i][3]) << i;
    EXPECT_EQ(v[i].z, 0.25f);
    EXPECT_EQ(v[i].r, 255);
    EXPECT_EQ(v[i].g, 127);
    EXPECT_EQ(v[i].b, 0);
  }
  // A quarter turn about (50, 25).
  Menu9BuildQuad(v, 0, 0, 100, 50, 0.0f, kHalfPi, 0, 0, 1, 1, nullptr);
  const float turned[4][2] = {{75, -25}, {75, 75}, {25, -25}, {25, 75}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, turned[i][0], 1e-3f) << i;
    EXPECT_NEAR(v[i].y, turned[i][1], 1e-3f) << i;
  }
  EXPECT_EQ(Menu9BuildQuad(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, nullptr), 6);
}

TEST(Menu9Quad, FourCornerColoursRepeatInTheSecondTriangle) {
  const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1}, c[4] = {0, 0, 1, 1}, d[4] = {1, 1, 1, 0};
  Menu9Vertex v[6];
  Menu9BuildQuad4(v, 0, 0, 10, 10, 0, 0, 1, 1, a, b, c, d);
  const char* order = "abcdcb";
  for (int32_t i = 0; i < 6; ++i) {
    const float* want = order[i] == 'a' ? a : order[i] == 'b' ? b : order[i] == 'c' ? c : d;
    EXPECT_EQ(v[i].r, Menu9ColorByte(want[0])) << i;
    EXPECT_EQ(v[i].g, Menu9ColorByte(want[1])) << i;
    EXPECT_EQ(v[i].b, Menu9ColorByte(want[2])) << i;
    EXPECT_EQ(v[i].a, Menu9ColorByte(want[3])) << i;
  }
}

TEST(Menu9Window, StylesBelowAndAboveTheirBorders) {
  // Vertices at 10 x 10 (below every border pair but style 0's width and style 1's height)
  // and at 600 x 300 (above all of them).
  const struct {
    int32_t style;
    int32_t below, above;
  } cases[] = {{0, 12, 18},  {1, 12, 18},  {2, 24, 54},  {3, 24, 54},  {4, 24, 54},  {5, 24, 54},  {6, 24, 54},
               {7, 24, 54},  {8, 24, 54},  {9, 24, 54},  {10, 24, 54}, {11, 24, 54}, {12, 48, 108}, {13, 48, 108}};
  Menu9Vertex v[216];
  for (const auto& c : cases) {
    Menu9WindowStyle style;
    Menu9GetWindowStyle(&style, c.style);
    EXPECT_STREQ(style.texture, "system/ui_win.itp");
    EXPECT_EQ(Menu9BuildWindow(v, &style, 0, 0, 10, 10, nullptr), c.below) << c.style;
    EXPECT_EQ(Menu9BuildWindow(v, &style, 0, 0, 600, 300, nullptr), c.above) << c.style;
    EXPECT_EQ(Menu9BuildWindow(nullptr, &style, 0, 0, 600, 300, nullptr), c.style >= 12 ? 216 : 108);
  }
  // The border widths follow the edges: style 2 has a wider right column, style 11 flat rows.
  Menu9WindowStyle s;
  Menu9GetWindowStyle(&s, 2);
  EXPECT_EQ(std::vector<float>({s.borderLeft, s.borderTop, s.borderRight, s.borderBottom}),
            std::vector<float>({16, 16, 20, 16}));
  Menu9GetWindowStyle(&s, 11);
  EXPECT_EQ(std::vector<float>({s.borderLeft, s.borderTop, s.borderRight, s.borderBottom}),
            std::vector<float>({20, 14, 20, 14}));
  // Past the table: no texture, no edges, white.
  Menu9GetWindowStyle(&s, 14);
  EXPECT_EQ(s.texture, nullptr);
  EXPECT_EQ(s.style, 14);
  EXPECT_EQ(s.borderLeft + s.borderTop + s.borderRight + s.borderBottom, 0.0f);
  EXPECT_EQ(s.colour[3], 1.0f);
  // Its one cell covers the rectangle without dividing by its zero sheet size.
  ExpectCells(Cells(v, Menu9BuildWindow(v, &s, 0, 0, 100, 100, nullptr)), {{0, 0, 100, 100, 0, 0, 0, 0}}, "style 14");
}

TEST(Menu9Window, SmallWindowKeepsItsCornersAndStyleZeroItsCentreColumn) {
  Menu9Vertex v[108];
  Menu9WindowStyle s;
  Menu9GetWindowStyle(&s, 4);
  // 20 x 20 is smaller than the 16 + 16 borders: no centre column, no middle row.
  int32_t n = Menu9BuildWindow(v, &s, 100, 200, 20, 20, nullptr);
  EXPECT_EQ(n, 24);
  ExpectCells(Cells(v, n),
              {SheetCell(100, 200, 116, 216, 112, 512, 128, 528), SheetCell(116, 200, 132, 216, 208, 512, 224, 528),
               SheetCell(100, 216, 116, 232, 112, 608, 128, 624), SheetCell(116, 216, 132, 232, 208, 608, 224, 624)},
              "style 4");
  // Style 0's side columns are empty: only the centre column, three rows.
  Menu9GetWindowStyle(&s, 0);
  n = Menu9BuildWindow(v, &s, 0, 0, 50, 40, nullptr);
  ExpectCells(Cells(v, n),
              {SheetCell(0, 0, 50, 8, 489, 88, 503, 96), SheetCell(0, 8, 50, 32, 489, 96, 503, 208),
               SheetCell(0, 32, 50, 40, 489, 208, 503, 216)},
              "style 0");
  // Style 2 at full size: the last cell is the bottom-right corner, 20 wide.
  Menu9GetWindowStyle(&s, 2);
  n = Menu9BuildWindow(v, &s, 10, 20, 600, 300, nullptr);
  ExpectCells({Cells(v, n).back()}, {SheetCell(590, 304, 610, 320, 228, 72, 248, 88)}, "style 2");
}

TEST(Menu9Window, LayeredStylesDrawTheFrameThenStyleThreeOverIt) {
  Menu9Vertex v[216];
  Menu9WindowStyle s, four, three;
  Menu9GetWindowStyle(&s, 13);
  Menu9GetWindowStyle(&four, 5);
  Menu9GetWindowStyle(&three, 3);
  const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const int32_t n = Menu9BuildWindow(v, &s, 0, 0, 200, 150, colour);
  ASSERT_EQ(n, 108);
  Menu9Vertex a[108], b[108];
  const int32_t na = Menu9BuildWindow(a, &four, 0, 0, 200, 150, colour);
  Menu9BuildWindow(b, &three, 0, 0, 200, 150, colour);
  for (int32_t i = 0; i < n; ++i) {
    const Menu9Vertex& want = i < na ? a[i] : b[i - na];
    EXPECT_EQ(std::memcmp(&v[i], &want, sizeof want), 0) << i;
  }
}

TEST(Menu9Slices, VerticalSliceSkipsAnEmptyMiddle) {
  const Menu9VerticalSlice slice{10, 20, {0, 8, 8, 24, 24, 32}, 64, 64, 8, 8, 12};
  Menu9Vertex v[18];
  ExpectCells(Cells(v, Menu9BuildVerticalSlice(v, &slice, 5, 100, 40, nullptr)),
              {{5, 100, 17, 108, 10 / 64.0f, 0, 20 / 64.0f, 8 / 64.0f},
               {5, 108, 17, 132, 10 / 64.0f, 8 / 64.0f, 20 / 64.0f, 24 / 64.0f},
               {5, 132, 17, 140, 10 / 64.0f, 24 / 64.0f, 20 / 64.0f, 32 / 64.0f}},
              "40 high");
  EXPECT_EQ(Menu9BuildVerticalSlice(v, &slice, 5, 100, 10, nullptr), 12);
  EXPECT_EQ(Menu9BuildVerticalSlice(nullptr, &slice, 0, 0, 10, nullptr), 18);
}

TEST(Menu9Slices, FadedLineRunsFromTheEndColourToTheCentreColour) {
  const float mid[4] = {1, 1, 1, 1}, end[4] = {1, 1, 1, 0};
  Menu9Vertex v[18];
  int32_t n = Menu9BuildFadedLine(v, 0, 100, 10, 20, 50, 4, mid, end);
  // Thickness 4 centred on 50: rows 49 to 53.
  ExpectCells(Cells(v, n), {{0, 49, 10, 53, 0, 0, 0, 0}, {10, 49, 80, 53, 0, 0, 0, 0}, {80, 49, 100, 53, 0, 0, 0, 0}},
              "fades");
  const uint8_t alphas[3][2] = {{0, 255}, {255, 255}, {255, 0}};  // left and right edges of each quad
  for (int32_t q = 0; q < 3; ++q) {
    EXPECT_EQ(v[q * 6 + 0].a, alphas[q][0]) << q;
    EXPECT_EQ(v[q * 6 + 1].a, alphas[q][1]) << q;
    EXPECT_EQ(v[q * 6 + 2].a, alphas[q][0]) << q;
    EXPECT_EQ(v[q * 6 + 3].a, alphas[q][1]) << q;
  }
  // Without fades only the middle is left; thickness 1 sits on the centre row.
  n = Menu9BuildFadedLine(v, 0, 100, 0, 0, 50, 1, mid, end);
  ExpectCells(Cells(v, n), {{0, 50, 100, 51, 0, 0, 0, 0}}, "no fades");
}

TEST(Menu9Slices, FadeBandClipsAndFadesRowsAtTheEdgesOfAScrollingArea) {
  const Menu9TexelRect texels{0, 100, 64, 200, 64, 400};
  const float white[4] = {1, 1, 1, 1};
  Menu9Vertex v[18];
  // A row half into the fade-in window 50..150: clipped at 50, alpha 0 there and 0.5 at its end.
  int32_t n = Menu9BuildFadeBand(v, {0, 0, 10, 100}, {50, 150, 900, 1000}, texels, white);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[0].y, 50.0f);
  EXPECT_EQ(v[3].y, 100.0f);
  EXPECT_EQ(v[0].a, 0);
  EXPECT_EQ(v[3].a, 127);
  EXPECT_FLOAT_EQ(v[0].v, 150.0f / 400.0f);  // halfway down its rows
  EXPECT_FLOAT_EQ(v[3].v, 200.0f / 400.0f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
  // Across both windows: in, plain, out.
  n = Menu9BuildFadeBand(v, {0, 0, 10, 1100}, {0, 100, 1000, 1100}, texels, white);
  ASSERT_EQ(n, 18);
  const float ys[4] = {0, 100, 1000, 1100};
  const uint8_t as[4] = {0, 255, 255, 0};
  for (int32_t q = 0; q < 3; ++q) {
    EXPECT_EQ(v[q * 6].y, ys[q]) << q;
    EXPECT_EQ(v[q * 6 + 3].y, ys[q + 1]) << q;
    EXPECT_EQ(v[q * 6].a, as[q]) << q;
    EXPECT_EQ(v[q * 6 + 3].a, as[q + 1]) << q;
  }
  // Windows shorter than 1/1024 fade nothing; a row outside the clip draws nothing.
  n = Menu9BuildFadeBand(v, {0, 10, 10, 20}, {0, 0, 2000, 2000}, texels, white);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[0].a, 255);
  EXPECT_EQ(Menu9BuildFadeBand(v, {0, 10, 10, 20}, {30, 40, 900, 1000}, texels, white), 0);
}

TEST(Menu9Plate, ExtensionsAboveThreeHundredAndTwentyAndANarrowMiddleBelow) {
  Menu9Vertex v[30];
  float middle = 0;
  // 400 wide, 60 high: 40-pixel extensions, the plate's 32 rows centred from y + 14.
  int32_t n = Menu9BuildPlate(v, 0, 0, 400, 60, &middle);
  EXPECT_EQ(middle, 208.0f);
  ExpectCells(Cells(v, n),
              {SheetCell(0, 14, 40, 46, 0, 112, 64, 144), SheetCell(40, 14, 96, 46, 64, 112, 120, 144),
               SheetCell(96, 14, 304, 46, 120, 112, 328, 144), SheetCell(304, 14, 360, 46, 328, 112, 384, 144),
               SheetCell(360, 14, 400, 46, 384, 112, 448, 144)},
              "400");
  n = Menu9BuildPlate(v, 10, 0, 200, 32, &middle);
  EXPECT_EQ(middle, 88.0f);
  ExpectCells(Cells(v, n),
              {SheetCell(10, 0, 66, 32, 64, 112, 120, 144), SheetCell(66, 0, 154, 32, 120, 112, 328, 144),
               SheetCell(154, 0, 210, 32, 328, 112, 384, 144)},
              "200");
  // Exactly 320: no extensions, full middle.
  EXPECT_EQ(Menu9BuildPlate(v, 0, 0, 320, 32, &middle), 18);
  EXPECT_EQ(middle, 208.0f);
  EXPECT_EQ(Menu9BuildPlate(nullptr, 0, 0, 50, 32, &middle), 30);
  EXPECT_EQ(middle, 0.0f);
}

TEST(Menu9Gauge, FillWidthsByKind) {
  Menu9Vertex v[18];
  const struct {
    int32_t kind;
    float value;
    int32_t count;
    float fillWidth, fillTop;
  } cases[] = {
      {1, 0.001f, 18, 1.0f, 180}, {0, 0.001f, 18, 0.2f, 164}, {2, 0.5f, 18, 100.0f, 196},
      {0, 2.0f, 18, 200.0f, 164}, {1, 0.0f, 12, 0, 0},         {0, -1.0f, 12, 0, 0},
  };
  for (const auto& c : cases) {
    const int32_t n = Menu9DrawGauge(v, c.kind, 10, 20, 200, 8, c.value, nullptr);
    ASSERT_EQ(n, c.count) << c.kind << " " << c.value;
    const std::vector<Cell> cells = Cells(v, n);
    ExpectCells({cells[0], cells[1]},
                {SheetCell(12, 23, 212, 31, 333, 212, 339, 220), SheetCell(10, 20, 210, 28, 333, 196, 339, 204)},
                "shadow and frame");
    if (n == 18) ExpectCells({cells[2]}, {SheetCell(10, 20, 10 + c.fillWidth, 28, 333, c.fillTop, 339, c.fillTop + 8)},
                             "fill");
  }
  EXPECT_EQ(Menu9DrawGauge(nullptr, 0, 0, 0, 1, 1, 1, nullptr), 18);
}

TEST(Menu9FixedElements, BarsMarksAndUnderlineCells) {
  Menu9Vertex v[18];
  ExpectCells(Cells(v, Menu9BuildBar32(v, 0, 0, 100, nullptr)),
              {SheetCell(0, 0, 32, 32, 0, 752, 32, 784), SheetCell(32, 0, 68, 32, 32, 752, 96, 784),
               SheetCell(68, 0, 100, 32, 96, 752, 128, 784)},
              "bar 32");
  // Narrower than both caps: the middle is empty.
  ExpectCells(Cells(v, Menu9BuildBar16(v, 0, 0, 20, nullptr)),
              {SheetCell(0, 0, 16, 32, 448, 160, 464, 192), SheetCell(16, 0, 32, 32, 464, 160, 480, 192)}, "bar 16");
  // The panels' rules: clear at both ends, the colour over the middle; a quarter of the width,
  // at most 64 pixels, fades.
  const float gold[4] = {1.0f, 0.8f, 0.4f, 1.0f};
  const struct {
    int32_t (*build)(Menu9Vertex*, float, float, float, const float*);
    float width, top, bottom, fade;
  } rules[] = {{Menu9BuildDivider, 100, 10, 12, 25}, {Menu9BuildHeadingBand, 504, 10, 42, 64}};
  for (const auto& r : rules) {
    ASSERT_EQ(r.build(v, 8, 10, r.width, gold), 18);
    const std::vector<Cell> cells = Cells(v, 18);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].left, 8.0f);
    EXPECT_EQ(cells[0].right, 8.0f + r.fade);
    EXPECT_EQ(cells[2].right, 8.0f + r.width);
    EXPECT_EQ(cells[1].top, r.top);
    EXPECT_EQ(cells[1].bottom, r.bottom);
    EXPECT_EQ(v[0].a, 0) << "the left end is clear";
    EXPECT_EQ(v[1].a, 255);
    EXPECT_EQ(v[7].g, 204);
    EXPECT_EQ(v[13].a, 0) << "the right end is clear";
  }
  ExpectCells(Cells(v, Menu9BuildUnderline(v, 5, 6, 100, nullptr)), {SheetCell(5, 6, 105, 14, 384, 72, 512, 80)},
              "underline");
  const float clear[4] = {1, 1, 1, 0};
  EXPECT_EQ(Menu9BuildUnderline(v, 5, 6, 100, clear), 0);
  const struct {
    int32_t kind;
    float u, v;
  } marks64[] = {{0, 0, 320}, {1, 0, 352}, {2, 64, 320}, {3, 64, 352}, {4, 128, 320}, {5, 128, 352}, {9, 0, 320},
                 {-1, 0, 320}};
  for (const auto& m : marks64)
    ExpectCells(Cells(v, Menu9BuildMark64(v, m.kind, 0, 0)), {SheetCell(0, 0, 64, 32, m.u, m.v, m.u + 64, m.v + 32)},
                "mark64 " + std::to_string(m.kind));
  const struct {
    int32_t kind;
    float v;
  } marks40[] = {{1, 512}, {2, 552}, {3, 592}, {4, 632}, {5, 672}, {0, 712}, {6, 712}};
  for (const auto& m : marks40)
    ExpectCells(Cells(v, Menu9BuildMark40(v, m.kind, 0, 0, nullptr)), {SheetCell(0, 0, 40, 40, 472, m.v, 512, m.v + 40)},
                "mark40 " + std::to_string(m.kind));
}

TEST(Menu9FixedElements, PadGlyphsStopAboveThirty) {
  Menu9Vertex v[6];
  EXPECT_EQ(Menu9BuildPadGlyph(v, 31, 0, 0, 64, nullptr), 0);
  EXPECT_EQ(Menu9BuildPadGlyph(nullptr, 31, 0, 0, 64, nullptr), 0);
  ASSERT_EQ(Menu9BuildPadGlyph(v, 1, 10, 20, 48, nullptr), 6);
  // Glyph 1 is the cancel button's cell, 64 texels square on the 512 x 1024 sheet.
  const Cell c = Cells(v, 6)[0];
  EXPECT_EQ(c.right - c.left, 48.0f);
  EXPECT_FLOAT_EQ(c.u1 - c.u0, 64.0f / 512.0f);
  EXPECT_FLOAT_EQ(c.v1 - c.v0, 64.0f / 1024.0f);
}

TEST_F(Menu9Draw, SubmissionCutsToTheBufferAndSkipsWhatCannotShow) {
  Menu9Vertex v[6];
  Menu9BuildQuad(v, 960, 540, 970, 550, 0, 0, 0, 0, 1, 1, nullptr);
  const struct {
    int32_t slot, count;
    size_t bytes;
    float alpha;
    int32_t drawn;  // -1: nothing
  } cases[] = {{3, 6, 100, 1.0f, 4}, {3, 6, 0, 1.0f, 6},  {3, 6, 144, 1.0f, 6},  {3, 6, 1000, 1.0f, 6},
               {-1, 6, 0, 1.0f, -1}, {3, 0, 0, 1.0f, -1}, {3, 6, 0, 0.0f, -1},   {3, 6, 10, 1.0f, -1}};
  for (const auto& c : cases) {
    canvas_->Clear();
    const float multiply[4] = {1, 1, 1, c.alpha};
    Menu9DrawQuad(c.slot, v, c.count, c.bytes, multiply, nullptr);
    if (c.drawn < 0) {
      EXPECT_TRUE(canvas_->quads.empty()) << c.slot << " " << c.count << " " << c.bytes;
      continue;
    }
    ASSERT_EQ(canvas_->quads.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(canvas_->quads[0].vertices.size()), c.drawn) << c.bytes;
    EXPECT_EQ(std::vector<float>(canvas_->quads[0].add, canvas_->quads[0].add + 4), std::vector<float>(4, 0.0f));
  }
  // Virtual pixels to clip space: the screen's centre at the origin, its top-left corner at
  // (-1, 1).
  Menu9DrawQuad(3, v, 6, 0, nullptr, nullptr);
  ASSERT_FALSE(canvas_->quads.empty());
  const Matrix44& p = canvas_->quads.back().projection;
  auto clip = [&](float x, float y) {
    return std::pair<float, float>{x * p.m[0] + y * p.m[4] + p.m[12], x * p.m[1] + y * p.m[5] + p.m[13]};
  };
  EXPECT_EQ(clip(960, 540), (std::pair<float, float>{0.0f, 0.0f}));
  EXPECT_EQ(clip(0, 0), (std::pair<float, float>{-1.0f, 1.0f}));
  EXPECT_EQ(clip(1920, 1080), (std::pair<float, float>{1.0f, -1.0f}));
}

TEST_F(Menu9Draw, SheetPiecesNeedTheSheetAndUseTheirCells) {
  const struct {
    int32_t kind;
    float left, top, right;
  } underlines[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}, {12, 0, 0, 0}, {13, 0, 0, 0}, {14, 0, 0, 0},
                    {2, 106, 203, 290}, {4, 100, 200, 300}};
  for (const auto& u : underlines) {
    canvas_->Clear();
    Menu9DrawUnderline(u.kind, 100, 200, 200, nullptr);
    if (u.right == 0) {
      EXPECT_TRUE(canvas_->quads.empty()) << u.kind;
      continue;
    }
    ASSERT_EQ(canvas_->quads.size(), 1u) << u.kind;
    EXPECT_EQ(canvas_->quads[0].slot, kSheet);
    ExpectCells(Cells(canvas_->quads[0].vertices.data(), 6), {SheetCell(u.left, u.top, u.right, u.top + 8, 384, 72, 512, 80)},
                "underline " + std::to_string(u.kind));
  }
  // Without the sheet nothing is drawn.
  canvas_->Clear();
  system_->SetSheet(-1);
  Menu9DrawUnderline(4, 0, 0, 100, nullptr);
  Menu9DrawMark64(0, 0, 0, nullptr);
  Menu9DrawCursorGlint(0, 0, nullptr);
  Menu9DrawBobArrow(0, 0, nullptr);
  Menu9DrawPlate(0, 0, 400, 32, "x", nullptr);
  EXPECT_TRUE(canvas_->calls.empty());
  system_->SetSheet(kSheet);
  // A mark's colour is the draw's multiply colour.
  const float tint[4] = {0.5f, 1, 1, 1};
  Menu9DrawMark64(3, 10, 20, tint);
  ASSERT_EQ(canvas_->quads.size(), 1u);
  EXPECT_EQ(canvas_->quads[0].multiply[0], 0.5f);
  EXPECT_EQ(canvas_->quads[0].vertices[0].r, 255);
}

TEST_F(Menu9Draw, GlintsPulseTogetherOnTheMenuClockOffsetByPlace) {
  auto glow = [&](double clock, float x, float y) {
    canvas_->Clear();
    GetMenu9Area().menuClock = clock;
    Menu9DrawCursorGlint(x, y, nullptr);
    EXPECT_EQ(canvas_->quads.size(), 1u);
    return canvas_->quads.empty() ? -1.0f : canvas_->quads[0].add[0];
  };
  // A quarter of the phase: sin = 1, s = 0.1, s^3 x 6.72 x 45.1583977.
  const double quarter = 0.25 * 30.0 / 0.33;
  EXPECT_NEAR(glow(quarter, 0, 0), 0.001f * 6.72f * 45.1583977f, 1e-4f);
  EXPECT_EQ(glow(0.0, 0, 0), 0.0f);
  EXPECT_EQ(glow(quarter * 3.0, 0, 0), 0.0f);
  // The same phase reached by place instead of time.
  EXPECT_NEAR(glow(0.0, 0, static_cast<float>(quarter / 0.015)), 0.001f * 6.72f * 45.1583977f, 1e-3f);
  const RecordingMenu9Canvas::Quad& q = canvas_->quads[0];
  EXPECT_EQ(q.add[3], 0.0f);
  ExpectCells(Cells(q.vertices.data(), 6),
              {SheetCell(0, static_cast<float>(quarter / 0.015), 64, static_cast<float>(quarter / 0.015) + 32, 192,
                         160, 256, 192)},
              "glint");
}

TEST_F(Menu9Draw, ArrowBobsDownWithTheClock) {
  const struct {
    double clock;
    float g;
  } cases[] = {{0.0, 1.0f}, {7.5, 2.0f}, {22.5, 0.0f}};
  for (const auto& c : cases) {
    canvas_->Clear();
    GetMenu9Area().menuClock = c.clock;
    Menu9DrawBobArrow(100, 200, nullptr);
    ASSERT_EQ(canvas_->quads.size(), 1u);
    EXPECT_NEAR(canvas_->quads[0].add[0], c.g * 0.25f, 1e-5f) << c.clock;
    EXPECT_NEAR(canvas_->quads[0].vertices[0].y, 200 + 6 * c.g, 1e-4f) << c.clock;
    EXPECT_FLOAT_EQ(canvas_->quads[0].vertices[0].u, 432.0f / 512.0f);
  }
}

TEST_F(Menu9Draw, PlateAndTitleBandCaptions) {
  const float colour[4] = {1.0f, 0.5f, 1.0f, 0.8f};
  Menu9DrawPlate(100, 200, 400, 60, "PLATE", colour);
  ASSERT_EQ(canvas_->Kinds(), "qt");
  EXPECT_EQ(canvas_->quads[0].vertices.size(), 30u);
  EXPECT_EQ(canvas_->quads[0].multiply[1], 0.5f);
  const RecordingMenu9Canvas::Text& t = canvas_->texts[0];
  // Five letters at 28 are 70 wide, centred on the plate; the plate's rows start at 214.
  EXPECT_EQ(t.x, 100 + (400 - 70) / 2.0f);
  EXPECT_EQ(t.y, 216.0f);
  EXPECT_EQ(t.size, 28.0f);
  EXPECT_EQ(t.argb, Menu9PackArgb(std::vector<float>{0.694f, 0.678f * 0.5f, 0.58f, 0.8f}.data()));

  canvas_->Clear();
  Menu9DrawTitleBand(0, 100, 216, "TITLE", Menu9FadeWindow{0, 0, 2000, 2000}, nullptr);
  ASSERT_EQ(canvas_->Kinds(), "qt");
  ExpectCells(Cells(canvas_->quads[0].vertices.data(), 18),
              {SheetCell(0, 100, 8, 148, 392, 152, 400, 200), SheetCell(8, 100, 208, 148, 400, 152, 416, 200),
               SheetCell(208, 100, 216, 148, 416, 152, 424, 200)},
              "title band");
  EXPECT_EQ(canvas_->texts[0].x, 8 + (200 - 80) / 2.0f);
  EXPECT_EQ(canvas_->texts[0].y, 108.0f);
  EXPECT_EQ(canvas_->texts[0].size, 32.0f);
}

TEST(Menu9Anchor, ModesAgainstAParentAndTheScreen) {
  // A box 200 wide at x 10 in a parent at 100 that is 1000 wide.
  const struct {
    int32_t mode;
    bool real;
    float want;
  } cases[] = {{0, true, 110},   {1, true, 910},   {2, true, 510},  {3, true, 510},   {4, true, 870},
               {5, true, 450},   {6, true, 110},   {6, false, 106}, {7, false, 64},   {8, true, 910},
               {8, false, 1634}, {9, false, 836},  {10, false, 106}, {12, false, 1634}, {13, false, 836},
               {11, true, 110},  {14, true, 10},   {-1, true, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(Menu9Anchor(10, 200, c.mode, 100, 1000, c.real), c.want) << c.mode << " " << c.real;
  // Centred on whole pixels, or not.
  EXPECT_EQ(Menu9Anchor(0, 201, 2, 0, 1000, true), 399.0f);
  EXPECT_EQ(Menu9Anchor(0, 201, 3, 0, 1000, true), 399.5f);
}

// The submission on the renderer: refused with its reason in each state the draw list can be in
// but recording, and drawn with the renderer's vertex kind 0 when it records.
class Menu9Submission : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    ResetMenu9Area();
  }
  void TearDown() override {
    ResetMenu9Area();
    Draw2DFixture::TearDown();
  }
};

TEST_F(Menu9Submission, RefusedOutsideARecordingDrawList) {
  const int32_t slot = kernel()->whiteTexture;
  ASSERT_GE(slot, 0);
  Menu9Vertex v[6];
  Menu9BuildQuad(v, 0, 0, 100, 100, 0, 0, 0, 0, 1, 1, nullptr);
  auto draw = [&] { Menu9DrawQuad(slot, v, 6, sizeof v, nullptr, nullptr); };
  EXPECT_NE(CaptureStdout(draw).find("lock shitenai\n"), std::string::npos);
  ASSERT_EQ(MessagePump(kernel()), 1);
  EXPECT_NE(CaptureStdout(draw).find("set shitenai\n"), std::string::npos);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  EXPECT_NE(CaptureStdout(draw).find("now drawing\n"), std::string::npos);
  SetState(kernel(), 34, 0, 0);
  EndFrame(kernel());

  Open();
  draw();
  const DrawPayload* d = LastDraw();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->stride, 24);
  EXPECT_EQ(d->indexCount, 6);
  const std::vector<Menu9Vertex> staged = Staged<Menu9Vertex>();
  ASSERT_EQ(staged.size(), 6u);
  EXPECT_EQ(std::memcmp(staged.data(), v, sizeof v), 0);
  Close();
}

}  // namespace
