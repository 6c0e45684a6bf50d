// The placed object characters: the factory builds them by type id, each class answers its
// own type query and no other, the pick-up item is taken by a leader inside its box and its
// areas, and the plain object starts its default motion once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_bind.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/door.h"
#include "fieldobj/field_gimmicks.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/obj_char.h"
#include "fieldobj/tbox.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/gimmick_world.h"

namespace field_objects_test {
namespace {

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

TEST(FieldObjects, FactoryBuildsTheClassesOfTheirIds) {
  CharaWorld world;
  ResetFieldObjArea();
  FieldGimmicksInstall();
  const std::string log = CaptureStdout([] {
    EXPECT_NE(dynamic_cast<CBasicObj*>(CreateCharacterByType(kTypeBasicObj)), nullptr);
    CArrangeBase* item = CreateCharacterByType(kTypeItemObj);
    EXPECT_NE(dynamic_cast<CItemObj*>(item), nullptr);
    EXPECT_EQ(static_cast<CCharMgr*>(item)->GetClassCode(), kObjCategory);
    EXPECT_NE(dynamic_cast<CObjTBox*>(CreateCharacterByType(kTypeTBox)), nullptr);
    EXPECT_NE(dynamic_cast<CObjTBox*>(CreateCharacterByType(kTypeTBoxB)), nullptr);
    EXPECT_NE(dynamic_cast<CObjDoor*>(CreateCharacterByType(kTypeDoor)), nullptr);
  });
  EXPECT_EQ(log.find("built as"), std::string::npos) << "no fall-back: " << log;
  ResetFieldObjArea();
}

// The rock field, the fishing sign and the wave-defence structures build their own classes.
TEST(FieldObjects, FactoryBuildsTheDefenceAndRockClasses) {
  CharaWorld world;
  ResetFieldObjArea();
  FieldObjInstall();
  const struct {
    int32_t first, last;
    const char* name;
  } rows[] = {{308, 308, "CGim_RockMgrObj"},   {307, 307, "CFishSignObj"},       {306, 306, "CItcObj_Base"},
              {278, 286, "CItcObj_BaseFence"}, {288, 295, "CItcObj_Decoy"},      {329, 332, "CItcObj_Crystal"},
              {296, 300, "CItcObj_Pentacle"},  {313, 317, "CItcObj_Musket"},     {301, 305, "CItcObj_Gong"},
              {328, 328, "CItcObj_CarryBomb"}};
  const std::string log = CaptureStdout([&] {
    for (const auto& r : rows)
      for (int32_t id = r.first; id <= r.last; ++id) {
        CArrangeBase* o = CreateCharacterByType(id);
        ASSERT_NE(o, nullptr) << id;
        EXPECT_NE(dynamic_cast<CCharMgr*>(o), nullptr) << id;
        EXPECT_STREQ(CharClassOf(id), r.name) << id;
      }
  });
  EXPECT_EQ(log.find("built as"), std::string::npos) << "no fall-back: " << log;
  ResetFieldObjArea();
}

TEST(FieldObjects, EachClassAnswersOnlyItsOwnTypeQuery) {
  using Query = std::function<int32_t(CCharMgr&)>;
  const std::vector<std::pair<const char*, Query>> queries = {
      {"IsHagitoriObj", [](CCharMgr& c) { return c.IsHagitoriObj(); }},
      {"IsSubPart", [](CCharMgr& c) { return c.IsSubPart(); }},
      {"IsWarpPoint", [](CCharMgr& c) { return c.IsWarpPoint(); }},
      {"IsTBox", [](CCharMgr& c) { return c.IsTBox(); }},
      {"IsDoor", [](CCharMgr& c) { return c.IsDoor(); }},
      {"IsItcDecoy", [](CCharMgr& c) { return c.IsItcDecoy(); }},
      {"IsItcPentacle", [](CCharMgr& c) { return c.IsItcPentacle(); }},
      {"IsItcMusket", [](CCharMgr& c) { return c.IsItcMusket(); }},
      {"IsItcGong", [](CCharMgr& c) { return c.IsItcGong(); }},
      {"IsFishSign", [](CCharMgr& c) { return c.IsFishSign(); }},
      {"IsTrap", [](CCharMgr& c) { return c.IsTrap(); }},
      {"IsItcCarryBomb", [](CCharMgr& c) { return c.IsItcCarryBomb(); }},
      {"IsItcCrystal", [](CCharMgr& c) { return c.IsItcCrystal(); }},
      {"IsTargetObject", [](CCharMgr& c) { return c.IsTargetObject(); }},
  };
  CBasicObj basic;
  CItemObj item;
  CObjTBox chest;
  CObjDoor door;
  CSubAtari body;
  const struct {
    const char* cls;
    CCharMgr* object;
    const char* answersTrue;  // null: none
  } classes[] = {{"CBasicObj", &basic, nullptr},
                 {"CItemObj", &item, nullptr},
                 {"CObjTBox", &chest, "IsTBox"},
                 {"CObjDoor", &door, "IsDoor"},
                 {"CSubAtari", &body, "IsSubPart"}};
  for (const auto& c : classes)
    for (const auto& [name, ask] : queries)
      EXPECT_EQ(ask(*c.object) != 0, c.answersTrue && std::strcmp(c.answersTrue, name) == 0) << c.cls << " " << name;
  // Colour classes: stored, else the class's own.
  EXPECT_EQ(basic.GetColorClass(), 5);
  EXPECT_EQ(chest.GetColorClass(), 2);
  EXPECT_EQ(door.GetColorClass(), 5);
  chest.m_work.tintClass = 3;
  EXPECT_EQ(chest.GetColorClass(), 3);
}

struct TestItem : CItemObj {
  float taken = 0.0f;
  int32_t AddHP(float amount, int32_t) override {
    taken += amount;
    return 0;
  }
};

TEST(FieldObjects, ItemPickUpByBoxAndAreaKeys) {
  const float r = 0.5f;
  struct Key {
    int32_t level;
    uint32_t code;
  };
  const struct {
    const char* what;
    Vec4 leaderAt;
    Key item, leader;
    bool picked;
  } cases[] = {
      {"inside", P(0.5f, -0.5f, 0), {-1, 0}, {-1, 0}, true},
      {"dz exactly 4r", P(0, 0, 2.0f), {-1, 0}, {-1, 0}, true},
      {"dz past 4r", P(0, 0, 2.0001f), {-1, 0}, {-1, 0}, false},
      {"dx past r", P(0.5001f, 0, 0), {-1, 0}, {-1, 0}, false},
      {"same area", P(0, 0, 0), {1, 0x13}, {0, 0x10}, true},      // the words agree above bit pair 1
      {"other area", P(0, 0, 0), {1, 0x13}, {0, 0x23}, false},
      {"negative level: distance alone", P(0, 0, 0), {-1, 0x13}, {0, 0x23}, true},
      {"negative leader level", P(0, 0, 0), {2, 0x13}, {-5, 0x99}, true},
      {"level past the word", P(0, 0, 0), {16, 0x1}, {0, 0x2}, true},
  };
  for (const auto& c : cases) {
    gimmickworld::World g;
    TestItem item;
    item.m_radius = r;
    item.SetPos(0, 0, 0);
    item.m_cellCodes[1] = CharCellCode{c.item.code, c.item.level};
    g.leader->m_cellCodes[1] = CharCellCode{c.leader.code, c.leader.level};
    g.leader->m_pos = c.leaderAt;
    item.Behave();
    EXPECT_EQ(item.taken, c.picked ? -99999.0f : 0.0f) << c.what;
  }
  gimmickworld::World g;
  TestItem alone;
  alone.m_radius = r;
  g.w.context()->objects->leader = nullptr;
  alone.Behave();
  EXPECT_EQ(alone.taken, 0.0f) << "no leader";
}

TEST(FieldObjects, DeadItemHoldsAtThirteen) {
  gimmickworld::World g;
  CItemObj item;
  item.m_baseHp = 0.0f;
  for (float t : {12.0f, 13.0f, 20.0f, 13.5f}) {
    item.m_dyingTime = t;
    item.m_deathFade = 0.7f;
    item.Die();
    if (t >= 13.0f) {
      EXPECT_EQ(item.m_dyingTime, 13.0f) << t;
      EXPECT_EQ(item.m_deathFade, 0.0f) << t;
    }
  }
  CBasicObj basic;
  basic.m_dyingTime = 5.0f;
  basic.Die();
  EXPECT_EQ(basic.m_deathFade, 1.0f) << "a plain object's remains stay";
}

struct TestBasic : CBasicObj {
  std::vector<int32_t> started;
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    started.push_back(motion);
    m_anim[0].currentMotion = motion;
    return 1;
  }
};

TEST(FieldObjects, PlainObjectStartsItsDefaultMotionOnce) {
  gimmickworld::World g;
  CNode model;
  model.Init();
  TestBasic a;
  a.m_model = &model;
  a.m_defaultMotion = 4;
  a.Update(0, 0, 1);
  a.Update(0, 0, 1);
  EXPECT_EQ(a.started, std::vector<int32_t>{4});
  EXPECT_EQ(a.m_started, 1);
  a.Reset();
  EXPECT_EQ(a.m_started, 0);
  // A motion already playing is kept.
  TestBasic b;
  b.m_model = &model;
  b.m_defaultMotion = 4;
  b.m_anim[0].currentMotion = 9;
  b.Update(0, 0, 1);
  EXPECT_TRUE(b.started.empty());
  a.m_model = b.m_model = nullptr;
}

}  // namespace
}  // namespace field_objects_test
