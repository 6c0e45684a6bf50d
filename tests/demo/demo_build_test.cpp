// The demo folder as the build makes it: the same bytes on every run, made only from text
// sources, and the tools' readers refusing malformed sources with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/pictures.h"
#include "game/hud_anchor.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = VELMARCH_SOURCE_DIR;

// Relative path -> bytes of every file below the folder.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string bytes;
    EXPECT_TRUE(tools::ReadFile(e.path().string(), &bytes));
    out[fs::relative(e.path(), folder).generic_string()] = bytes;
  }
  return out;
}

int MakeDemo(const std::string& out) {
  const std::string command = std::string("\"") + VELMARCH_CMAKE + "\" -DTOOLS=\"" + VELMARCH_DEMO_TOOLS +
                              "\" -DSOURCE=\"" + kSource + "\" -DOUT=\"" + out + "\" -DSETTINGS_HOME=\"" + out +
                              "/settings_home\" -P \"" + kSource + "/tools/make_demo.cmake\"";
  return std::system(command.c_str());
}

// The build made the demo folder once; a second run of the same tools writes the same bytes.
TEST(DemoBuild, ASecondRunWritesTheSameBytesAsTheBuild) {
  TempDir dir("DemoBuild");
  ASSERT_EQ(MakeDemo(dir.Join("a")), 0);
  const auto a = Contents(dir.Join("a"));
  ASSERT_GE(a.size(), 12u);
  for (const auto& [name, bytes] : a) {
    // Tests may save settings in the build's settings home.
    if (name.rfind("settings_home/", 0) == 0) continue;
    std::string built;
    const std::string path = std::string(VELMARCH_DEMO_DIR) + "/" + name;
    EXPECT_TRUE(tools::ReadFile(path, &built)) << path;
    EXPECT_TRUE(built == bytes) << name;
  }
  EXPECT_EQ(a.count("demo_stage/system/pspbtn.itp"), 0u);  // the staging folder is gone
}

// Generated formats are made by the build; the repository keeps only their text sources.
TEST(DemoBuild, NoGeneratedFormatIsKeptUnderDemoOrTools) {
  TempDir dir("DemoFiles");
  const std::string list = dir.Join("files.txt");
  const std::string command = "git -C \"" + kSource +
                              "\" ls-files --cached --others --exclude-standard -- demo tools > \"" + list +
                              "\" 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "not a git work tree";
  std::string text;
  ASSERT_TRUE(tools::ReadFile(list, &text));
  EXPECT_NE(text.find("demo/pictures.txt"), std::string::npos);
  const char* kGenerated[] = {".itf", ".dat", ".itp", ".iti", ".zov", ".png", ".tbb", ".xai", ".it3", ".shd", ".ssf"};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    start = end + 1;
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* ext : kGenerated) {
      const std::string e = ext;
      EXPECT_FALSE(name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
          << name << " is a generated format: make it from a text source in the build";
    }
  }
}

// The tools stop with a message that names the fault, and write nothing.
TEST(DemoSources, ToolsRefuseBadSourcesWithAMessage) {
  TempDir dir("DemoTools");
  struct Case {
    const char* what;
    std::string tool;
    std::string source;  // written to the input file
    std::string arguments;
    const char* message;
  };
  const std::string in = dir.Join("in"), out = dir.Join("out");
  const Case cases[] = {
      {"font without ASCII", VELMARCH_ITFMAKE,
       "STARTFONT 2.1\nCHARSET_REGISTRY \"ISO10646\"\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDFONT\n",
       "\"" + in + "\" \"" + out + "\"", "no glyph for printable ASCII U+0020"},
      {"font that ends early", VELMARCH_ITFMAKE, "STARTFONT 2.1\nSTARTCHAR A\n", "\"" + in + "\" \"" + out + "\"",
       "line 2: file ends without ENDFONT"},
      {"index twice", VELMARCH_LITTXT, "A,1,x\nB,1,y\n", "\"" + in + "\" \"" + out + "\" \"" + out + "2\" E 10",
       "line 2: index given twice"},
      {"index out of range", VELMARCH_LITTXT, "A,10,x\n", "\"" + in + "\" \"" + out + "\" \"" + out + "2\" E 10",
       "index must be a number 0-9"},
      {"text with a line end", VELMARCH_LITTXT, "A,1,\"x\ny\"\n",
       "\"" + in + "\" \"" + out + "\" \"" + out + "2\" E 10", "text holds a line end"},
      {"unclosed quote", VELMARCH_TBBC, "a\n\"b,c\n", "\"" + in + "\" \"" + out + "\"",
       "line 2: quoted field is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("in", c.source);
    fs::remove(out);
    const std::string log = dir.Join("log");
    const std::string command = "\"" + c.tool + "\" " + c.arguments + " 2> \"" + log + "\"";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::string message;
    ASSERT_TRUE(tools::ReadFile(log, &message));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(DemoSources, MalformedSourcesGiveTheirLine) {
  const std::string font =
      "STARTFONT 2.1\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nPIXEL_SIZE 8\nFONT_ASCENT 7\n"
      "FONT_DESCENT 1\nCHARS 1\nSTARTCHAR A\nENCODING 65\nDWIDTH 8 0\nBBX 8 2 0 0\nBITMAP\n";
  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const Case fonts[] = {
      {"not a font", "hello\n", 1},
      {"row not hex", font + "FZ\n00\nENDCHAR\nENDFONT\n", 13},
      {"too few rows", font + "FF\nENDCHAR\nENDFONT\n", 14},
      {"too many rows", font + "FF\n00\n00\nENDCHAR\nENDFONT\n", 15},
      {"ends in a bitmap", font + "FF\n", 13},
      {"huge BBX", "STARTFONT 2.1\nSTARTCHAR A\nENCODING 65\nBBX 99999 2 0 0\n", 4},
      {"bitmap before BBX", "STARTFONT 2.1\nSTARTCHAR A\nENCODING 65\nBITMAP\n", 4},
      {"not Unicode", "STARTFONT 2.1\nCHARSET_REGISTRY \"KOI8\"\nPIXEL_SIZE 8\nENDFONT\n", 4},
      {"twice the same code",
       font + "FF\n00\nENDCHAR\nSTARTCHAR B\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n", 22},
  };
  for (const Case& c : fonts) {
    bdf::Font f;
    std::string error;
    EXPECT_FALSE(bdf::Parse(c.text, &f, &error)) << c.what;
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << c.what << ": " << error;
  }
  bdf::Font ok;
  std::string error;
  ASSERT_TRUE(bdf::Parse(font + "FF\n81\nENDCHAR\nENDFONT\n", &ok, &error)) << error;
  ASSERT_NE(ok.Find('A'), nullptr);
  EXPECT_EQ(ok.Find('A')->bits, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}));

  const Case recipes[] = {
      {"too few fields", "# c\nsystem/a.itp 64 64 5 0 0 0 label\n", 2},
      {"bad form", "system/a.itp 64 64 6 0 0 0 label 000000\n", 1},
      {"bad storage", "system/a.itp 64 64 5 5 0 0 label 000000\n", 1},
      {"tiles of an odd size", "system/a.itp 48 64 5 2 0 0 label 000000\n", 1},
      {"too many mips", "system/a.itp 4 4 5 0 0 3 label 000000\n", 1},
      {"too large for one bit-stream", "system/a.itp 1024 1024 5 0 1 0 label 000000\n", 1},
      {"sheet too small", "system/a.itp 64 64 5 0 0 0 pads 000000\n", 1},
      {"bad colour", "system/a.itp 64 64 5 0 0 0 label 12345\n", 1},
      {"iti with storage", "system/a.zov 64 64 iti 1 - - label 000000\n", 1},
      {"outside the folder", "../a.itp 64 64 5 0 0 0 label 000000\n", 1},
      {"twice", "system/a.itp 64 64 5 0 0 0 label 000000\nsystem/a.itp 64 64 5 0 0 0 label 000000\n", 2},
      {"empty", "# nothing\n", 1},
      {"a box with a word on it", "system/a.itp 64 64 5 0 0 0 cells 000000\n+ box 0 0 32 32 money\n", 2},
  };
  for (const Case& c : recipes) {
    std::vector<pictures::Spec> specs;
    EXPECT_FALSE(pictures::ParseRecipe(c.text, &specs, &error)) << c.what;
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << c.what << ": " << error;
  }

  csv::Rows rows;
  EXPECT_FALSE(csv::Parse("a,b\n\"open,\nc\n", &rows, &error));
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  EXPECT_FALSE(csv::Parse("\"a\"b,c\n", &rows, &error));
  ASSERT_TRUE(csv::Parse("a,\"b,\"\"c\"\"\"\r\nlast", &rows, &error)) << error;
  EXPECT_EQ(rows, (csv::Rows{{"a", "b,\"c\""}, {"last"}}));
}

}  // namespace

namespace {

// The demo's stand-in sheets carry no words: a plate, frame, bar or gauge the HUD prints its
// values over is drawn as a shape only, so the values ("HP 100", "1500 G") stand on a plain
// ground. Inside each of these plates, two texels in from its outline, every texel is the
// sheet's ground.
TEST(DemoPictures, TheHudPlatesCarryNoWords) {
  std::string text, error;
  ASSERT_TRUE(tools::ReadFile(kSource + "/demo/pictures.txt", &text));
  std::vector<pictures::Spec> specs;
  ASSERT_TRUE(pictures::ParseRecipe(text, &specs, &error)) << error;
  bdf::Font label, small;
  ASSERT_TRUE(bdf::Load(kSource + "/demo/font/9x18-ISO8859-1.bdf", &label, &error)) << error;
  ASSERT_TRUE(bdf::Load(kSource + "/demo/font/4x6-ISO8859-1.bdf", &small, &error)) << error;
  struct Plate {
    const char* sheet;
    const char* what;
    int32_t x, y, w, h;
  };
  const Plate plates[] = {
      {"system/ui_btl.itp", "status", 648, 0, 376, 72},   {"system/ui_btl.itp", "option", 796, 72, 114, 30},
      {"system/ui_btl.itp", "member", 416, 624, 144, 48}, {"system/ui_btl.itp", "gauge", 0, 240, 207, 127},
      {"system/ui_btl.itp", "points", 64, 724, 72, 32},   {"system/ui_btl.itp", "map name", 620, 224, 272, 44},
      {"system/ui_btl.itp", "mission", 0, 0, 644, 80},    {"system/ui_win.itp", "money", 320, 304, 128, 64},
      {"system/foodeff.itp", "placeholder", 0, 0, 128, 64},
  };
  for (const Plate& plate : plates) {
    const pictures::Spec* spec = nullptr;
    for (const pictures::Spec& s : specs)
      if (s.name == plate.sheet) spec = &s;
    ASSERT_NE(spec, nullptr) << plate.sheet;
    const pictures::Bytes rgba = pictures::DrawPicture(*spec, pictures::Fonts{&label, &small});
    const uint8_t ground[4] = {static_cast<uint8_t>(spec->background >> 24), static_cast<uint8_t>(spec->background >> 16),
                               static_cast<uint8_t>(spec->background >> 8), static_cast<uint8_t>(spec->background)};
    int32_t other = 0;
    for (int32_t y = plate.y + 3; y < plate.y + plate.h - 3; ++y)
      for (int32_t x = plate.x + 3; x < plate.x + plate.w - 3; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * spec->width + x) * 4];
        // A placeholder has a grey ring over its ground; its name was drawn in white.
        other += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
        if (std::string(plate.what) != "placeholder") other += p[0] != ground[0] || p[1] != ground[1] || p[2] != ground[2];
      }
    EXPECT_EQ(other, 0) << plate.what << " on " << plate.sheet;
  }
  // Words stay only where they are what the game shows (a menu row's name, a banner): no box
  // of the recipe has one.
  for (const pictures::Spec& s : specs)
    for (const pictures::Cell& c : s.cells)
      if (c.kind == pictures::Cell::Kind::Box) {
        EXPECT_EQ(c.text, "") << s.name;
      }
}

// The radar at its place at the top right, its name plate (272 x 44, 254 below its top) ends
// where the wave-defence battle's support queue (anchored 159 in from the right and 238 down
// from the top of the safe area) begins, so the supporters' cards do not sit on it.
TEST(DemoLayout, TheRadarsNamePlateEndsAboveTheSupportQueue) {
  std::string text;
  ASSERT_TRUE(tools::ReadFile(kSource + "/demo/text/balance.csv", &text));
  csv::Rows rows;
  std::string error;
  ASSERT_TRUE(csv::Parse(text, &rows, &error)) << error;
  const std::vector<std::string>* radar = nullptr;
  for (const std::vector<std::string>& r : rows)
    if (!r.empty() && r[0] == "BTLIF_MINIMAP") radar = &r;
  ASSERT_NE(radar, nullptr);
  ASSERT_GE(radar->size(), 5u);
  float x = 0, y = 0, qx = 0, qy = 0;
  HudAnchor(std::stof((*radar)[1]), std::stof((*radar)[2]), std::stoi((*radar)[3]), std::stoi((*radar)[4]), &x, &y);
  HudAnchor(-159, 238, 1, 0, &qx, &qy);
  EXPECT_LE(y + 254 + 44, qy) << y;
  // Still the top right: the radar's right edge on the safe area's.
  EXPECT_EQ(x + 272, 1824.0f);
}

}  // namespace
