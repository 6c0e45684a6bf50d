// The demo data folder read back through the engine's own readers: the font and its
// dictionaries, every picture of the recipe, the literal texts, the compiled table, the archive
// and the settings defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/cp932.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/pictures.h"
#include "common/sheet.h"
#include "hal/image.h"
#include "libmisc/asset.h"
#include "libmisc/csvtable.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "platform/settings.h"
#include "render/tex_fixture.h"
#include "render/text/font_renderer.h"
#include "render/text/font_renderer_internal.h"
#include "render/text/text_codec.h"
#include "support/file_api.h"

namespace {

const std::string kDemo = VELMARCH_DEMO_DIR;
const std::string kDemoFilesSource = VELMARCH_SOURCE_DIR;

std::string Demo(const std::string& name) { return kDemo + "/" + name; }

std::string Slurp(const std::string& path) {
  std::string text;
  EXPECT_TRUE(tools::ReadFile(path, &text)) << path;
  return text;
}

// The two fonts itpmake draws the pictures with, from their sources.
struct DemoFonts {
  bdf::Font label, small;
  void Load() {
    std::string error;
    ASSERT_TRUE(bdf::Load(kDemoFilesSource + "/demo/font/9x18-ISO8859-1.bdf", &label, &error)) << error;
    ASSERT_TRUE(bdf::Load(kDemoFilesSource + "/demo/font/4x6-ISO8859-1.bdf", &small, &error)) << error;
  }
  pictures::Fonts Fonts() const { return {&label, &small}; }
};

std::vector<pictures::Spec> Recipe() {
  std::vector<pictures::Spec> specs;
  std::string error;
  EXPECT_TRUE(pictures::ParseRecipe(Slurp(kDemoFilesSource + "/demo/pictures.txt"), &specs, &error)) << error;
  return specs;
}

// The demo folder as the boot sees it: the data and base folder at the demo folder, and
// subast99.xai mounted with that folder as its prefix.
class DemoFolder : public TexFixture {
 protected:
  void SetUp() override {
    AssetManagerInstall();
    TexFixture::SetUp();
    SetFolders(kDemo, kDemo);
    archive_ = AssetMount(Demo("subast99.xai").c_str(), kDemo.c_str(), true, true);
    ASSERT_NE(archive_, 0);
  }
  void TearDown() override {
    if (archive_) AssetUnmount(archive_, true);
    TexFixture::TearDown();
    SetAssetHooks(nullptr);
  }

  int32_t archive_ = 0;
};

TEST_F(DemoFolder, FontLoadsWithItsDictionaries) {
  FontRenderer renderer;
  EXPECT_TRUE(InitFontRenderer(&renderer, kernel(), Demo("system/fontdat/sjisutf8.dat").c_str(),
                               Demo("system/fontdat/utf8sjis.dat").c_str()));
  const int32_t font = LoadFont(&renderer, Demo("system/fontdat/font.itf").c_str());
  ASSERT_GE(font, 0);
  const FontEntry& entry = renderer.fonts[font];
  ASSERT_NE(entry.data, nullptr);
  EXPECT_GE(entry.header[0] | entry.header[1] << 8, 0x0101);
  EXPECT_EQ(entry.header[2] | entry.header[3] << 8, 18);  // the BDF's pixel size
  const int32_t count = static_cast<int32_t>(entry.header[8] | entry.header[9] << 8 | entry.header[10] << 16);
  // Each code is found as itself, not through the fallback.
  // The save list's wide characters come from the second source font: 保, 關, ？.
  for (uint32_t code : {0x20u, 0x41u, 0x7Au, 0x7Eu, 0xE9u, kFontFallbackCode, 0x4FDDu, 0x95DCu, 0xFF1Fu}) {
    const int32_t k = FindGlyph(entry.directory, count, code);
    const uint8_t* e = entry.directory + k * 8;
    EXPECT_EQ(static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24), code) << std::hex << code;
  }
  renderer.currentFont = font;
  EXPECT_GT(MeasureTextWidth(&renderer, "Velmarch", 18.0f, 1.0f), 0.0f);
  // A wide character takes the width of two narrow ones.
  EXPECT_FLOAT_EQ(MeasureTextWidth(&renderer, "\xE6\x98\xAF", 18.0f, 1.0f),
                  MeasureTextWidth(&renderer, "Ab", 18.0f, 1.0f));
  ReleaseFontRenderer(&renderer);
}

// Every fixed text the screens draw in the demo font has its own glyph there: the backlog's
// labels and the save list's.
TEST_F(DemoFolder, FixedTextsHaveTheirGlyphs) {
  FontRenderer renderer;
  ASSERT_TRUE(InitFontRenderer(&renderer, kernel(), Demo("system/fontdat/sjisutf8.dat").c_str(),
                               Demo("system/fontdat/utf8sjis.dat").c_str()));
  const int32_t font = LoadFont(&renderer, Demo("system/fontdat/font.itf").c_str());
  ASSERT_GE(font, 0);
  const FontEntry& entry = renderer.fonts[font];
  const int32_t count = static_cast<int32_t>(entry.header[8] | entry.header[9] << 8 | entry.header[10] << 16);
  const char* const texts[] = {
      // The backlog screen.
      "訊息履歷", ":選擇履歷", ":換頁", ":播放語音", "　訊息　", "主動語音", "系統訊息",
      // The save list.
      "載入", "選擇", "關閉選單", "顯示存檔詳情", "刪除存檔", "詳情", "存檔日", "是否刪除存檔？", "是否載入存檔？",
      "是否覆蓋存檔？", "是否保存存檔？", "文件已損壞。", "無法保存存檔。", "是", "否"};
  for (const char* text : texts) {
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; t[i];) {
      const int n = t[i] < 0x80 ? 1 : t[i] < 0xE0 ? 2 : t[i] < 0xF0 ? 3 : 4;
      uint32_t code = n == 1 ? t[i] : t[i] & (0x3Fu >> (n - 1));
      for (int k = 1; k < n; ++k) code = code << 6 | (t[i + k] & 0x3Fu);
      i += static_cast<size_t>(n);
      const int32_t k = FindGlyph(entry.directory, count, code);
      const uint8_t* e = entry.directory + k * 8;
      EXPECT_EQ(static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24), code)
          << text << " U+" << std::hex << code;
    }
  }
  ReleaseFontRenderer(&renderer);
}

// Every double-byte code of the dictionary, and every character it gives, convert as iconv
// does; unconvertible codes give U+25A0 and unknown characters the white square 0x81A1.
TEST_F(DemoFolder, DictionariesConvertAsIconvDoes) {
  const cp932::Converter cp;
  ASSERT_TRUE(cp.ok());
  const std::string forward = Slurp(Demo("system/fontdat/sjisutf8.dat"));
  const std::string backward = Slurp(Demo("system/fontdat/utf8sjis.dat"));
  const TextDictionary toUtf8{reinterpret_cast<const uint8_t*>(forward.data()), static_cast<int64_t>(forward.size())};
  const TextDictionary toSjis{reinterpret_cast<const uint8_t*>(backward.data()), static_cast<int64_t>(backward.size())};
  auto sjisToUtf8 = [&](const std::string& sjis) {
    char out[5] = {};
    EXPECT_EQ(SjisCharToUtf8(sjis.c_str(), &toUtf8, out), static_cast<int32_t>(sjis.size())) << sjis;
    return std::string(out);
  };
  auto utf8ToSjis = [&](const std::string& utf8) {
    char out[256] = {};
    Utf8ToSjis(out, utf8.c_str(), &toSjis);
    return std::string(out);
  };
  struct Pair {
    const char* what;
    std::string sjis;
    std::string utf8;
  };
  const Pair pairs[] = {
      {"ASCII", "A", "A"},
      {"half-width kana", "\xB1", "\xEF\xBD\xB1"},
      {"kanji", "\x8A\xBF", "\xE6\xBC\xA2"},
      {"white square", "\x81\xA1", "\xE2\x96\xA0"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.what);
    std::string expected;
    ASSERT_TRUE(cp.ToUtf8(p.sjis, &expected));
    EXPECT_EQ(expected, p.utf8);
    EXPECT_EQ(sjisToUtf8(p.sjis), p.utf8);
    EXPECT_EQ(utf8ToSjis(p.utf8), p.sjis);
  }
  // An unassigned code, and a character CP932 lacks.
  std::string ignored;
  ASSERT_FALSE(cp.ToUtf8("\x85\x40", &ignored));
  EXPECT_EQ(sjisToUtf8("\x85\x40"), "\xE2\x96\xA0");
  ASSERT_FALSE(cp.ToSjis("\xC4\x80", &ignored));  // U+0100
  EXPECT_EQ(utf8ToSjis("\xC4\x80"), "\x81\xA1");

  int mapped = 0;
  for (int lead : {0x81, 0x9F, 0xE0, 0xEE, 0x88, 0x93, 0x87, 0xED, 0xEE})
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      std::string utf8;
      if (!cp.ToUtf8(sjis, &utf8)) {
        EXPECT_EQ(sjisToUtf8(sjis), "\xE2\x96\xA0") << std::hex << lead << ' ' << trail;
        continue;
      }
      ++mapped;
      EXPECT_EQ(sjisToUtf8(sjis), utf8) << std::hex << lead << ' ' << trail;
      // Codes that share a character (0x8790 and 0x81E0) go back to the one iconv gives.
      std::string back;
      ASSERT_TRUE(cp.ToSjis(utf8, &back));
      EXPECT_EQ(utf8ToSjis(utf8), back) << std::hex << lead << ' ' << trail;
    }
  EXPECT_GT(mapped, 1000);
}

// Each picture of the recipe, loaded by name through the texture manager (the system pictures
// from the archive), holds the recipe's pixels as its stored form keeps them.
TEST_F(DemoFolder, EveryPictureHoldsTheRecipesPixels) {
  DemoFonts demoFonts;
  ASSERT_NO_FATAL_FAILURE(demoFonts.Load());
  const pictures::Fonts fonts = demoFonts.Fonts();
  const std::vector<pictures::Spec> specs = Recipe();
  ASSERT_GE(specs.size(), 24u);
  for (const pictures::Spec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const bool png = spec.form == pictures::Form::Png;
    // PNGs are found in the base folder by their key, as the screen-shot code keeps them.
    SetFolders(png ? Demo("savefile") : kDemo, kDemo);
    const int32_t slot = mgr()->LoadTexFile(spec.name.c_str(), 0, 0);
    ASSERT_GE(slot, 0);
    const hal::gpu::Texture2D* texture = Texture(slot);
    ASSERT_NE(texture, nullptr);
    const pictures::Bytes expected = pictures::AsLoaded(spec, pictures::DrawPicture(spec, fonts));
    int32_t wrong = 0;
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x) {
        const uint8_t* e =
            &expected[(static_cast<size_t>(y) * static_cast<size_t>(spec.width) + static_cast<size_t>(x)) * 4];
        const uint32_t want = static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16) | static_cast<uint32_t>(e[3]) << 24;
        const uint32_t got = KernelHarness::Pixel(texture, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (got != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
      }
    EXPECT_EQ(wrong, 0);
    // The system pictures come from the archive only.
    AssetFound found{};
    EXPECT_EQ(AssetFindEntry(Demo(spec.name).c_str(), &found), !png);
    EXPECT_EQ(std::filesystem::exists(Demo(spec.name)), png);
  }
}

// The archive's entries read through the file API as the bytes itpmake writes, and nothing
// else is in it.
TEST_F(DemoFolder, ArchiveEntriesReadThroughTheFileApi) {
  DemoFonts demoFonts;
  ASSERT_NO_FATAL_FAILURE(demoFonts.Load());
  const pictures::Fonts fonts = demoFonts.Fonts();
  int entries = 0;
  for (const pictures::Spec& spec : Recipe()) {
    if (spec.form == pictures::Form::Png) continue;
    SCOPED_TRACE(spec.name);
    ++entries;
    const pictures::Bytes bytes = pictures::Encode(spec, pictures::DrawPicture(spec, fonts));
    int32_t source = 0;
    EXPECT_EQ(ReadThroughFileApi(Demo(spec.name), &source), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(source, SourceArchiveRange);
  }
  const std::string archive = Slurp(Demo("subast99.xai"));
  ASSERT_GE(archive.size(), 16u);
  const uint32_t count = static_cast<uint8_t>(archive[12]) | static_cast<uint8_t>(archive[13]) << 8;
  EXPECT_EQ(count, static_cast<uint32_t>(entries));
}

TEST_F(DemoFolder, LiteralTextsSitAtTheirIndices) {
  struct Set {
    const char* source;
    const char* header;
    const char* texts;
    int32_t size;
  };
  const Set sets[] = {{"literal_rl.csv", "inc/enum_rl.h", "system/lit_rtxt.csv", kLiteralTextCount},
                      {"literal_al.csv", "inc/enum_al.h", "system/lit_atxt.csv", kAltLiteralTextCount}};
  for (const Set& set : sets) {
    SCOPED_TRACE(set.source);
    std::vector<const char*> array(static_cast<size_t>(set.size), "<unset>");
    LiteralTextTable kept{};
    ASSERT_TRUE(FillLiteralTexts(Demo(set.header).c_str(), Demo(set.texts).c_str(), array.data(), set.size, &kept));
    csv::Rows rows;
    std::string error;
    ASSERT_TRUE(csv::Parse(Slurp(kDemoFilesSource + "/demo/text/" + set.source), &rows, &error)) << error;
    int placed = 0;
    for (const auto& row : rows) {
      if (row.size() != 3 || row[0].rfind('#', 0) == 0) continue;
      const int index = std::atoi(row[1].c_str());
      ASSERT_LT(index, set.size);
      EXPECT_STREQ(array[static_cast<size_t>(index)], row[2].c_str()) << row[0];
      ++placed;
    }
    EXPECT_GE(placed, 2);
    LiteralTextTableFree(&kept);
  }
  // The system-save descriptions, with the quotes of the source kept.
  std::vector<const char*> rl(kLiteralTextCount, "");
  LiteralTextTable kept{};
  ASSERT_TRUE(FillLiteralTexts(Demo("inc/enum_rl.h").c_str(), Demo("system/lit_rtxt.csv").c_str(), rl.data(),
                               kLiteralTextCount, &kept));
  EXPECT_STREQ(rl[534], "Velmarch System Data");
  EXPECT_STREQ(rl[535], "Velmarch's shared settings and records");
  EXPECT_NE(std::string(rl[536]).find("\"system\""), std::string::npos);
  // The field's talk and examine prompts (an empty one drew as a bare square under the leader).
  EXPECT_STREQ(rl[0], "#76B Talk to %s");
  EXPECT_STREQ(rl[1], "#76B Examine");
  // The skill and equipment lists read their plates, headings and level words from 688-697.
  for (int32_t i = 688; i <= 697; ++i) EXPECT_STRNE(rl[i], "") << i;
  // The camp's Choose and Back name the decide and cancel buttons (prompts 0 and 1).
  EXPECT_STREQ(rl[1180], "#%dD#0B Choose  #%dD#1B Back");
  LiteralTextTableFree(&kept);
}

// The key configuration's headings, labels and help lines own the numbers 1085-1166 and
// 1320-1325: no other screen's text may sit there (the HUD's plates once did, and the key rows
// showed the HUD's words).
TEST_F(DemoFolder, KeyConfigurationTextsOwnTheirNumbers) {
  csv::Rows rows;
  std::string error;
  ASSERT_TRUE(csv::Parse(Slurp(kDemoFilesSource + "/demo/text/literal_rl.csv"), &rows, &error)) << error;
  std::vector<bool> seen(kLiteralTextCount, false);
  for (const auto& row : rows) {
    if (row.size() != 3 || row[0].rfind('#', 0) == 0) continue;
    const int index = std::atoi(row[1].c_str());
    if (index < 0 || index >= kLiteralTextCount) continue;
    seen[static_cast<size_t>(index)] = true;
    if ((index >= 1085 && index <= 1166) || (index >= 1320 && index <= 1325)) {
      EXPECT_EQ(row[0].rfind("LT_KEY_", 0), 0u) << row[0] << " at " << index;
    }
  }
  for (int index = 1085; index <= 1166; ++index) EXPECT_TRUE(seen[static_cast<size_t>(index)]) << index;
}

TEST_F(DemoFolder, BalanceTableReadsThroughReadCCSV) {
  const std::string tbb = Slurp(Demo("text/balance.tbb"));
  EXPECT_EQ(tbb.substr(0, 8), "CCSVFILE");
  CsvTextReader table{};
  ASSERT_TRUE(ReadCCSV(&table, Demo("text/balance.tbb").c_str()));
  csv::Rows rows;
  std::string error;
  ASSERT_TRUE(csv::Parse(Slurp(kDemoFilesSource + "/demo/text/balance.csv"), &rows, &error)) << error;
  ASSERT_EQ(table.rows, static_cast<int32_t>(rows.size()));
  size_t widest = 0;
  for (const auto& row : rows) widest = std::max(widest, row.size());
  ASSERT_EQ(table.columns, static_cast<int32_t>(widest));
  EXPECT_STREQ(table.Cell(0, 0), rows[0][0].c_str());
  EXPECT_EQ(rows[0][0].rfind("//", 0), 0u);
  MemFree(table.text);
  MemFree(table.cells);
}

// A wading player character's ripples are the demo's ripple effect at an interval: a row the
// table lacks reads effect 0 (the fountain's emitter) every tick, which floods the effect pool.
TEST_F(DemoFolder, TheWadingRipplesNameTheRippleEffectAtAnInterval) {
  csv::Rows rows;
  std::string error;
  ASSERT_TRUE(csv::Parse(Slurp(kDemoFilesSource + "/demo/text/balance.csv"), &rows, &error)) << error;
  for (const char* name : {"SYSEFX_RIPPLE_WAIT", "SYSEFX_RIPPLE_MOVE"}) {
    SCOPED_TRACE(name);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return !r.empty() && r[0] == name; });
    ASSERT_NE(row, rows.end());
    ASSERT_GE(row->size(), 3u);
    EXPECT_EQ((*row)[1], "41");
    EXPECT_GT(std::stoi((*row)[2]), 0);
  }
}

// demosheet's picture: each picture in its cell, and the ink of the text line where
// MeasureTextWidth puts it; a plain run logs no error.
TEST_F(DemoFolder, ContactSheetShowsEveryPictureAndTheTextLine) {
  TempDir dir("DemoSheet");
  const std::string png = dir.Join("demo-sheet.png");
  const std::string command = std::string("\"") + VELMARCH_DEMOSHEET + "\" \"" + kDemo + "\" \"" + kDemoFilesSource +
                              "/demo/pictures.txt\" \"" + png + "\" > \"" + dir.Join("log.txt") + "\" 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(dir.Join("log.txt"));
  // Everything it reads comes from the data folder (its shader list too): nothing is missed.
  const std::string log = Slurp(dir.Join("log.txt"));
  EXPECT_EQ(log.find("!Err!"), std::string::npos) << log;
  EXPECT_EQ(log.find("demosheet:"), std::string::npos) << log;
  hal::image::Picture sheetPicture;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &sheetPicture), hal::image::Status::kOk);
  ASSERT_EQ(sheetPicture.width, sheet::kWidth);
  ASSERT_EQ(sheetPicture.height, sheet::kHeight);
  // 0xRRGGBB
  auto at = [&](int32_t x, int32_t y) {
    return sheetPicture.argb[static_cast<size_t>(y * sheet::kWidth + x)] & 0xFFFFFFu;
  };

  DemoFonts demoFonts;
  ASSERT_NO_FATAL_FAILURE(demoFonts.Load());
  const pictures::Fonts fonts = demoFonts.Fonts();
  const std::vector<pictures::Spec> specs = Recipe();
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (const auto& spec : specs) sizes.emplace_back(spec.width, spec.height);
  const std::vector<sheet::Cell> cells = sheet::Layout(sizes);
  ASSERT_EQ(cells.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const pictures::Spec& spec = specs[i];
    SCOPED_TRACE(spec.name);
    const pictures::Bytes texels = pictures::AsLoaded(spec, pictures::DrawPicture(spec, fonts));
    auto rgb = [&](int32_t x, int32_t y) {
      const uint8_t* p =
          &texels[(static_cast<size_t>(y) * static_cast<size_t>(spec.width) + static_cast<size_t>(x)) * 4];
      return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    const sheet::Cell& c = cells[i];
    const float sx = static_cast<float>(spec.width) / (c.x1 - c.x0),
                sy = static_cast<float>(spec.height) / (c.y1 - c.y0);
    const int32_t rx = static_cast<int32_t>(sx) + 2, ry = static_cast<int32_t>(sy) + 2;
    // Points whose texel neighbourhood is of one colour show that colour whatever the sampling.
    int32_t checked = 0;
    for (int32_t gy = 1; gy < 10; ++gy)
      for (int32_t gx = 1; gx < 10; ++gx) {
        const int32_t px = static_cast<int32_t>(c.x0 + (c.x1 - c.x0) * static_cast<float>(gx) / 10.0f);
        const int32_t py = static_cast<int32_t>(c.y0 + (c.y1 - c.y0) * static_cast<float>(gy) / 10.0f);
        const int32_t tx = static_cast<int32_t>((static_cast<float>(px) + 0.5f - c.x0) * sx);
        const int32_t ty = static_cast<int32_t>((static_cast<float>(py) + 0.5f - c.y0) * sy);
        const uint32_t want = rgb(tx, ty);
        bool uniform = true;
        for (int32_t y = std::max(0, ty - ry); uniform && y <= std::min(spec.height - 1, ty + ry); ++y)
          for (int32_t x = std::max(0, tx - rx); uniform && x <= std::min(spec.width - 1, tx + rx); ++x)
            uniform = rgb(x, y) == want;
        if (!uniform) continue;
        ++checked;
        EXPECT_EQ(at(px, py), want) << "at " << px << "," << py;
      }
    // A sheet tiled with grid cells smaller than the sampling window has no one-coloured
    // neighbourhood to compare at the contact sheet's scale.
    bool fineGrid = false;
    for (const pictures::Cell& cell : spec.cells)
      fineGrid = fineGrid || (cell.kind == pictures::Cell::Kind::Grid &&
                              std::min(cell.width, cell.height) < 3 * (2 * std::max(rx, ry) + 1));
    if (!fineGrid) {
      EXPECT_GE(checked, 3);
    }
    // Just outside the picture's box the sheet's background shows.
    EXPECT_EQ(at(static_cast<int32_t>(c.x0) - 1, static_cast<int32_t>((c.y0 + c.y1) / 2)), sheet::kBackground);
  }

  // The text line: ink from its start to the measured width, none beyond.
  FontRenderer renderer;
  InitFontRenderer(&renderer, kernel(), nullptr, nullptr);
  renderer.currentFont = LoadFont(&renderer, Demo("system/fontdat/font.itf").c_str());
  ASSERT_GE(renderer.currentFont, 0);
  const float width = MeasureTextWidth(&renderer, sheet::kText, sheet::kTextSize, 1.0f);
  ReleaseFontRenderer(&renderer);
  ASSERT_GT(width, 200.0f);
  int32_t left = sheet::kWidth, right = -1, top = sheet::kHeight, bottom = -1;
  for (int32_t y = static_cast<int32_t>(sheet::kTextY) - 8; y < sheet::kHeight; ++y)
    for (int32_t x = 0; x < sheet::kWidth; ++x)
      if (at(x, y) != sheet::kBackground) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  const float cellPixel = sheet::kTextSize / 18.0f;  // one font pixel
  EXPECT_GE(static_cast<float>(left), sheet::kTextX - 1.0f);
  EXPECT_LE(static_cast<float>(left), sheet::kTextX + 2.0f * cellPixel);  // 'V' starts at its cell's edge
  EXPECT_LE(static_cast<float>(right), sheet::kTextX + width);
  EXPECT_GE(static_cast<float>(right), sheet::kTextX + width - 4.0f * cellPixel);  // '?' ends near its advance
  EXPECT_GE(static_cast<float>(top), sheet::kTextY);
  EXPECT_LT(static_cast<float>(bottom), sheet::kTextY + sheet::kTextSize);
}

// tbbc --plain: quoted commas and quotes stay in their cell, short rows get empty cells.
TEST_F(DemoFolder, PlainTableKeepsQuotedCellsAndPadsShortRows) {
  TempDir dir("Tbbc");
  const std::string source = dir.Write("t.csv", std::string("name,value,note\r\n\"a,b\",\"say \"\"hi\"\"\"\nlast\n"));
  const std::string out = dir.Join("t.tbb");
  const std::string command = std::string("\"") + VELMARCH_TBBC + "\" --plain \"" + source + "\" \"" + out + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(Slurp(out).substr(0, 8), "CCSVFILE");
  CsvTextReader table{};
  ASSERT_TRUE(ReadCCSV(&table, out.c_str()));
  ASSERT_EQ(table.rows, 3);
  ASSERT_EQ(table.columns, 3);
  const char* expected[3][3] = {{"name", "value", "note"}, {"a,b", "say \"hi\"", ""}, {"last", "", ""}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_STREQ(table.Cell(r, c), expected[r][c]) << r << "," << c;
  MemFree(table.text);
  MemFree(table.cells);
}

// settings.xml of the settings home is what the engine writes for its defaults.
TEST(DemoSettings, SettingsHomeHoldsTheDefaults) {
  ScopedUserFolders folders;  // an empty home: LoadSettings gives the defaults
  Settings defaults{};
  LoadSettings(defaults);
  ASSERT_TRUE(SaveSettings(defaults));
  const std::string written = Slurp(SettingsFilePath());
  EXPECT_EQ(Slurp(std::string(VELMARCH_SETTINGS_HOME) + "/velmarch/Ze9/settings.xml"), written);
}

}  // namespace
