#include "fieldobj/char_factory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/status_records.h"
#include "support/capture.h"
#include "table/status_table.h"
#include "support/chara_world.h"

namespace {

// A test class that records which class built it and how often it was destroyed.
struct Tally {
  int destroyed = 0;
};
Tally g_tally;  // test-only: the constructors are plain function pointers

class TestChar : public CCharMgr {
 public:
  explicit TestChar(const char* cls) : cls_(cls) {}
  ~TestChar() override { g_tally.destroyed += 1; }
  const char* cls_;
  int32_t variant = 0;
};

template <const char* Name>
CArrangeBase* Make() { return new TestChar(Name); }

constexpr char kBrenn[] = "CBrenn";
constexpr char kTalvi[] = "CTalvi";
constexpr char kHagi[] = "CHagitoriObj_BreakVer";
constexpr char kPlayer[] = "CPlayer";
constexpr char kMonsSAI[] = "CMonsSAI";
constexpr char kB004[] = "CMonsB004";

const char* ClassOfBuilt(CArrangeBase* o) {
  auto* t = dynamic_cast<TestChar*>(o);
  return t ? t->cls_ : "CCharMgr";
}

struct FactoryTest : testing::Test {
  CharaWorld world;
  FactoryTest() {
    ResetFieldObjArea();
    g_tally = {};
  }
  ~FactoryTest() override { ResetFieldObjArea(); }
};

}  // namespace

// Ids to classes, variant flags and fall-backs as the table gives them.
TEST_F(FactoryTest, IdTableClassesAndFallbacks) {
  struct Case {
    int32_t id;
    const char* cls;  // null: no class of its own
    bool variant;
    const char* fallback;
  };
  const Case cases[] = {
      {1, "CBrenn", false, "CPlayer"},        {7, "CBrenn", false, "CPlayer"},
      {10, "CBrenn", false, "CPlayer"},       {11, "CBrenn", false, "CPlayer"},
      {6, "CTalvi", false, "CPlayer"},        {8, "CTalvi", false, "CPlayer"},
      {9, "CTalvi", false, "CPlayer"},        {16, "CTalvi", false, "CPlayer"},
      {0x10006, "CPlayer", false, "CPlayer"}, {17, nullptr, false, "CCharMgr"},
      {268, nullptr, false, "CCharMgr"},      {287, nullptr, false, "CCharMgr"},
      {0, nullptr, false, "CCharMgr"},        {0x100000, nullptr, false, "CCharMgr"},
      {0x100100, nullptr, false, "CCharMgr"}, {0x1000FF, nullptr, false, "CMonsSAI"},
      {260, "CHagitoriObj_BreakVer", false, "CCharMgr"}, {263, "CHagitoriObj_BreakVer", true, "CCharMgr"},
      {265, "CHagitoriObj_BreakVer", true, "CCharMgr"},  {312, "CObjTBox", false, "CCharMgr"},
      {0x10088, "CSoldier", false, "CCharMgr"},          {0x1000E7, "CMonsB000", false, "CMonsSAI"},
      {0x10009D, "CMonsM4910", false, "CMonsSAI"},       {0x10007A, "CMonsB030", false, "CMonsSAI"},
  };
  for (const Case& c : cases) {
    bool variant = !c.variant;
    const char* cls = CharClassOf(c.id, &variant);
    if (c.cls) EXPECT_STREQ(cls, c.cls) << c.id;
    else EXPECT_EQ(cls, nullptr) << c.id;
    EXPECT_EQ(variant, c.variant) << c.id;
    EXPECT_STREQ(CharFallbackOf(c.id), c.fallback) << c.id;
  }
}

// Registered classes are built by their ids; the variant flag only for 263-265.
TEST_F(FactoryTest, RegisteredClassesAndVariantFlag) {
  ASSERT_TRUE(RegisterCharClass("CBrenn", Make<kBrenn>));
  ASSERT_TRUE(RegisterCharClass("CTalvi", Make<kTalvi>));
  ASSERT_TRUE(RegisterCharClass("CMonsB004", Make<kB004>));
  ASSERT_TRUE(RegisterCharClass("CHagitoriObj_BreakVer", Make<kHagi>,
                                [](CArrangeBase* o, int32_t f) { static_cast<TestChar*>(o)->variant = f; }));
  EXPECT_FALSE(RegisterCharClass("CNoSuchClass", Make<kBrenn>));
  for (int32_t id : {1, 7, 10, 11}) EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(id)), "CBrenn") << id;
  for (int32_t id : {6, 8, 9, 16}) EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(id)), "CTalvi") << id;
  EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(0x100006)), "CMonsB004");
  auto* v263 = dynamic_cast<TestChar*>(CreateCharacterByType(263));
  auto* v260 = dynamic_cast<TestChar*>(CreateCharacterByType(260));
  ASSERT_TRUE(v263 && v260);
  EXPECT_EQ(v263->variant, 1);
  EXPECT_EQ(v260->variant, 0);
  EXPECT_EQ(ArrangeCount(), 11);  // every object is in the live list
}

// Without registered classes: plain characters (monster ids marked as monsters), one log line per
// id; once the player and the plain monster register, their ranges build them.
TEST_F(FactoryTest, FallbacksLogOncePerIdAndFollowRegistration) {
  std::string out = CaptureStdout([] {
    for (int32_t i = 0; i < 3; ++i) EXPECT_NE(CreateCharacterByType(1), nullptr);
    CArrangeBase* m = CreateCharacterByType(0x100010);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_kind, 4);
    EXPECT_EQ(CreateCharacterByType(17)->m_kind, 0);
    EXPECT_EQ(CreateCharacterByType(268)->m_kind, 0);
  });
  size_t lines = 0;
  for (size_t p = out.find("!Err!"); p != std::string::npos; p = out.find("!Err!", p + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << out;  // id 1 and the monster id; 17 and 268 are plain by the table
  EXPECT_NE(out.find("type 1 (CBrenn) built as CCharMgr"), std::string::npos) << out;

  RegisterCharClass("CPlayer", Make<kPlayer>);
  RegisterCharClass("CMonsSAI", Make<kMonsSAI>);
  EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(3)), "CPlayer");
  EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(0x10006)), "CPlayer");
  EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(0x1000FF)), "CMonsSAI");
  EXPECT_STREQ(ClassOfBuilt(CreateCharacterByType(0x100100)), "CCharMgr");
}

// A full object list: null, the new object destroyed exactly once, no variant flag set.
TEST_F(FactoryTest, FullListDestroysTheNewObjectOnce) {
  RegisterCharClass("CHagitoriObj_BreakVer", Make<kHagi>,
                    [](CArrangeBase* o, int32_t f) { static_cast<TestChar*>(o)->variant = f; });
  for (int32_t i = 0; i < 1024; ++i) ASSERT_NE(AddArrangeObject(new CCharMgr()), nullptr) << i;
  std::string out = CaptureStdout([] { EXPECT_EQ(CreateCharacterByType(263), nullptr); });
  EXPECT_EQ(g_tally.destroyed, 1);
  EXPECT_NE(out.find("yabeeee! CPUNEW Add(T*) OverNum 1025."), std::string::npos) << out;
  EXPECT_EQ(ArrangeCount(), 1024);
}

// The field reaches the factory through the hook the install sets.
TEST_F(FactoryTest, InstallSetsTheFieldHook) {
  ResetFieldArea();
  FieldObjInstall();
  ASSERT_NE(GetFieldArea().place.createCharacterByType, nullptr);
  EXPECT_NE(GetFieldArea().place.createCharacterByType(5), nullptr);
  ResetFieldArea();
}

// The least parameter spawn: the status-table row's type id, nothing without a table or a row.
TEST_F(FactoryTest, ParameterSpawnUsesTheStatusRowType) {
  RegisterCharClass("CTalvi", Make<kTalvi>);
  EXPECT_EQ(SpawnCharacterFromParam("wolf"), nullptr);
  StatusEntry rows[2] = {};
  rows[0].typeId = 8;
  std::snprintf(rows[0].name, sizeof rows[0].name, "wolf");
  StatusTable table{rows, 1};
  GetFieldObjArea().statusTable = &table;
  EXPECT_STREQ(ClassOfBuilt(SpawnCharacterFromParam("WOLF")), "CTalvi");
  EXPECT_EQ(SpawnCharacterFromParam("bear"), nullptr);
}
