#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "libmisc/scriptvalue.h"
#include "script_test_support.h"
#include "support/capture.h"
#include "support/fake_calc_queries.h"
#include "table/script_symbols.h"

namespace {

// The fixture symbol files under script/ of the data folder, and a text that includes them.
struct Symbols : ScriptTexts {
  Symbols() {
    for (const char* name : {"inccc.scp", "inccc3.scp", "voicedef.scp"}) {
      dir.Write(std::string("script/") + name, ReadWholeFile(FixturePath(name)));
    }
  }
  int32_t Including(const std::string& name, const std::vector<std::string>& includes) const {
    std::vector<std::string> lines;
    for (const std::string& path : includes) lines.push_back("#include \"" + path + "\"");
    lines.push_back("BODY = 1");
    return Load(name, Crlf(lines), Normal());
  }
};

struct IntCase {
  const char* text;
  int32_t value;
  int32_t status;
};

struct FloatCase {
  const char* text;
  float value;
};

}  // namespace

TEST(ScriptSymbols, NestedIncludesResolveDefinesEnumsAndHex) {
  Symbols s;
  const int32_t key = s.Including("user.txt", {"script/inccc.scp"});
  const int32_t direct = s.Including("direct.txt", {"script/inccc3.scp"});
  ASSERT_GT(key, 0);
  const IntCase ints[] = {
      {"FLAG_OPENING", 100, 0}, {"WALK_SPEED", 1, 0}, {"RUN_SPEED", 1, 0}, {"LOW_MASK", 15, 0},
      {"LIMIT_TWICE", 10, 0},   // through inccc3, which inccc.scp includes
      {"CHR_NONE", 0, 0},       {"CHR_HERO", 5, 0},   {"CHR_MAGE", 6, 0},
      {"ITEM_HERB", 0, -1},     // a symbol of the nested file is not the including text's
      {"UNKNOWN", 0, -1},       {"_FLAG", 0, -1},     {"flag_opening", 0, -1},
      {"-12", -12, 0},          {"0x1F", 31, 0},      {"-0x1F", 0, 0},      {"0x", 0, 0},
      {"0xZZ", 0, -1},          {"12abc", 12, 0},     {"", 0, -1},
  };
  for (const IntCase& c : ints) {
    ScrValueStatus = 5;
    EXPECT_EQ(s.manager->GetValueInt(key, c.text, nullptr, nullptr), c.value) << c.text;
    EXPECT_EQ(ScrValueStatus, c.status) << c.text;
  }
  EXPECT_EQ(s.manager->GetValueInt(direct, "ITEM_HERB", nullptr, nullptr), 32);
  EXPECT_EQ(s.manager->GetValueInt(direct, "ITEM_TONIC", nullptr, nullptr), 33);
  // Without a text, only numbers convert.
  EXPECT_EQ(s.manager->GetValueInt(-1, "FLAG_OPENING", nullptr, nullptr), 0);
  EXPECT_EQ(s.manager->GetValueInt(-1, "0x1F", nullptr, nullptr), 31);

  const FloatCase floats[] = {{"WALK_SPEED", 1.5f}, {"RUN_SPEED", 1.5f}, {"LOW_MASK", 15.0f},
                              {"CHR_HERO", 5.0f},   {"-.5", -0.5f},     {"2.25", 2.25f},
                              {"UNKNOWN", 0.0f},    {"#x", 0.0f}};
  for (const FloatCase& c : floats) EXPECT_FLOAT_EQ(s.manager->GetValueFloat(key, c.text, nullptr, nullptr), c.value) << c.text;
  EXPECT_FLOAT_EQ(s.manager->GetValueFloat(-1, "1.25", nullptr, nullptr), 1.25f);

  // Stored as ready decimal texts.
  const CSOC_Def* table = s.manager->FindSlot(key)->symbols;
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, 1);
  EXPECT_STREQ(table->subs[0]->entries[1].value, "1.500000");
  EXPECT_STREQ(table->subs[0]->entries[2].value, "1.500000");
}

TEST(ScriptSymbols, DefineAndEnumFormsWithTheirMessages) {
  Symbols s;
  const std::string longName(40, 'L');
  s.dir.Write("edge.scp", Crlf({"#define A 1.5", "#define B A", "#define H 0x10", "#define E (1+2)",
                                "#define U NOTHING", "#define BIG 1e30", "#define " + longName + " 7",
                                "enum FIRST SECOND {", "P, Q = 5, R ;", "}", "#define AFTER R"}));
  std::string log;
  int32_t key = -1;
  log = CaptureStdout([&] { key = s.Including("edge_user.txt", {"edge.scp"}); });
  EXPECT_NE(log.find("enum hen\n\nedge.scp: SECOND"), std::string::npos);
  EXPECT_NE(log.find("enum hen - phase5\n\nedge.scp: ;"), std::string::npos);
  const std::string cutName(31, 'L');
  const IntCase ints[] = {{"A", 1, 0}, {"B", 1, 0}, {"H", 16, 0}, {"E", 0, 0}, {"U", 0, 0},
                          {"P", 0, 0}, {"Q", 5, 0}, {"R", 6, 0}, {"AFTER", 6, 0},
                          {cutName.c_str(), 7, 0}};
  for (const IntCase& c : ints) EXPECT_EQ(s.manager->GetValueInt(key, c.text, nullptr, nullptr), c.value) << c.text;
  EXPECT_FLOAT_EQ(s.manager->GetValueFloat(key, "B", nullptr, nullptr), 1.5f);
  EXPECT_FLOAT_EQ(s.manager->GetValueFloat(key, "H", nullptr, nullptr), 16.0f);
  // A float too wide for "%f" in the value field is kept in a form that reads back.
  EXPECT_FLOAT_EQ(s.manager->GetValueFloat(key, "BIG", nullptr, nullptr), 1e30f);
}

TEST(ScriptSymbols, CyclicIncludesEndAndFreeEverything) {
  Symbols s;
  s.dir.Write("a.scp", Crlf({"#include \"b.scp\"", "#define FROM_A 1", "#define A_SEES_B FROM_B"}));
  s.dir.Write("b.scp", Crlf({"#include \"a.scp\"", "#define FROM_B 2"}));
  const int32_t key = s.Including("cycle.txt", {"a.scp", "missing.scp", "b.scp"});
  ASSERT_GT(key, 0);
  EXPECT_EQ(s.manager->GetValueInt(key, "FROM_A", nullptr, nullptr), 1);
  EXPECT_EQ(s.manager->GetValueInt(key, "FROM_B", nullptr, nullptr), 2);
  // a.scp's own include of b.scp served while a.scp was parsed.
  EXPECT_EQ(s.manager->GetValueInt(key, "A_SEES_B", nullptr, nullptr), 2);
  EXPECT_EQ(s.manager->FindSlot(key)->symbols->count, 2);  // the missing file is skipped
  // Only the including text stays loaded; the symbol files are held by its table.
  int32_t loaded = 0;
  for (const ScrTextSlot& slot : s.manager->slots) loaded += slot.text != nullptr;
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(s.manager->defSubPool.count, 2);
  EXPECT_EQ(s.manager->ReleaseText(key, 0), 2);
  EXPECT_EQ(s.manager->defSubPool.count, 0);
  EXPECT_EQ(s.manager->defPool.count, 0);
}

TEST(ScriptSymbols, SharedSymbolFilesAreParsedOnceAndOutliveOneReader) {
  Symbols s;
  const int32_t one = s.Including("one.txt", {"script/inccc3.scp"});
  const int32_t two = s.Including("two.txt", {"script/inccc3.scp"});
  EXPECT_EQ(s.manager->defSubPool.count, 1);
  EXPECT_EQ(s.manager->FindSlot(one)->symbols->subs[0], s.manager->FindSlot(two)->symbols->subs[0]);
  s.manager->ReleaseText(one, 0);
  EXPECT_EQ(s.manager->GetValueInt(two, "LIMIT_TOP", nullptr, nullptr), 10);
}

TEST(ScriptSymbols, ChrWorkReferencesReadTheCharactersWork) {
  Symbols s;
  FakeCalcWorld world;
  FakeCharacter* hero = world.Add("PLAYER1", true);
  FakeCharacter* other = world.Add("NPC");
  hero->work[3] = ScriptValue{2.5f, 0, 1};
  hero->work[5] = ScriptValue{0.0f, 77, 0};
  other->work[3] = ScriptValue{-2.5f, 0, 1};
  other->work[15] = ScriptValue{0.0f, 9, 0};
  CalcSubject* self = FakeCalcWorld::Handle(other);
  const int32_t key = s.Including("chr.txt", {"script/inccc.scp"});
  const struct {
    const char* text;
    CalcSubject* character;
    int32_t value;
    float floatValue;
  } cases[] = {
      {"PLAYER1.CHRWORK[ 3 ]", nullptr, 3, 2.5f},    {"PLAYER1.CHRWORK[\t5]", self, 77, 77.0f},
      {"CHRWORK[3]", self, -3, -2.5f},               {"this.CHRWORK[3]", self, -3, -2.5f},
      {"CHRWORK[LOW_MASK]", self, 9, 9.0f},          {"CHRWORK[3", self, -3, -2.5f},
      {"NOBODY.CHRWORK[3]", self, 0, 0.0f},          {"CHRWORK[3]", nullptr, 0, 0.0f},
      // Only a '[' right after the word makes a reference; the text is then an unknown symbol.
      {"CHRWORK", self, 0, 0.0f},                    {"PLAYER1.CHRWORK", self, 0, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.manager->GetValueInt(key, c.text, c.character, nullptr), c.value) << c.text;
    EXPECT_FLOAT_EQ(s.manager->GetValueFloat(key, c.text, c.character, nullptr), c.floatValue) << c.text;
  }
  ScrValueStatus = 0;
  EXPECT_EQ(s.manager->GetValueInt(key, "CHRWORK[3]", nullptr, nullptr), 0);
  EXPECT_EQ(ScrValueStatus, -1);
  // A text without symbols reads no work value.
  const int32_t plain = s.Load("plain.txt", "x", s.Normal());
  EXPECT_EQ(s.manager->GetValueInt(plain, "CHRWORK[3]", self, nullptr), 0);
}

TEST(ScriptSymbols, TheStatusBelongsToTheConvertingThread) {
  ScrValueStatus = 0;
  int32_t other = 0;
  std::thread([&] {
    ScrNumberValue("name");
    other = ScrValueStatus;
  }).join();
  EXPECT_EQ(other, -1);
  EXPECT_EQ(ScrValueStatus, 0);
}
