// The running game's object factory builds the field-monster classes: a new game starts from
// the title on the demo data, headless, and in its first game frame builds monsters by type id.
#include <string>
#include <vector>

#include "boot/wire_game.h"
#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "fieldobj/char_factory.h"
#include "game/game_context.h"
#include "game/title_screen.h"
#include "hal/input.h"
#include "monster/boss_b003.h"  // boss B003
#include "monster/boss_b111.h"  // bosses B105 and B111
#include "monster/boss_b112.h"  // boss B112
#include "monster/boss_b012.h"  // family Z
#include "monster/family_z_field.h"  // family Z field monsters
#include "monster/boss_b010.h"  // boss B010
#include "monster/boss_b110.h"  // boss B110
#include "monster/boss_b005.h"  // boss B005, three bodies
#include "monster/boss_b104.h"  // boss B104
#include "monster/m4500.h"  // field monster M4500
#include "monster/boss_b150.h"  // boss B150
#include "monster/field_monsters.h"
#include "monster/mons_b000.h"
#include "monster/mons_b001.h"
#include "monster/m4401.h"  // family M: M4401
#include "monster/m4503.h"  // M4503 and M4910
#include "monster/m4910.h"
#include "monster/boss_b011.h"  // boss B011 and its minions

namespace monster_classes_wiring_test {
namespace {

struct Built {
  int32_t typeId;
  bool plain, ceiling, reviver;
};

struct Drive {
  uint16_t heldKey = 0;
  int32_t releaseAt = -1, nextAt = 0;
  bool done = false;
  std::vector<Built> built;
  std::vector<bool> bosses;  // B000 (both ids), B001
  bool talkingBoss = false;  // family Z
  bool crystalBoss = false;  // boss B003
  bool b105b111 = false;  // bosses B105 and B111
  bool zFieldMonsters = false;  // family Z field monsters and route followers
  bool m4401 = false;  // family M: M4401
  bool patrolAndSummoner = false;  // M4503 and M4910, by all their ids
  bool burrower = false;  // boss B112
  bool b010 = false;  // boss B010
  bool m4500 = false;  // field monster M4500
  bool b150 = false;  // boss B150, by both ids
  bool b110 = false;  // boss B110
  bool b011 = false;  // boss B011, M7010 and M7011
  bool multiBody = false;  // bosses B005 (all three bodies) and B104
};

Drive& D() {
  static Drive drive;  // test-only: what the frame hook built and pressed
  return drive;
}

void Press(uint16_t key, int32_t frame) {
  hal::headless::PushKey(key, true);
  D().heldKey = key;
  D().releaseAt = frame + 2;
  D().nextAt = frame + 6;
}

void OnFrame(int32_t frame) {
  Drive& d = D();
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || d.done) return;
  if (d.heldKey && frame >= d.releaseAt) {
    hal::headless::PushKey(d.heldKey, false);
    d.heldKey = 0;
  }
  if (game->scene && game->titleState == kTitleStateGame) {
    // A monster id without a class, one whose class is not built yet, a hanger, the reviver.
    for (int32_t id : {0x100010, 0x10007A, 0x10003E, 0x1000E6}) {
      CArrangeBase* object = CreateCharacterByType(id);
      CCharMgr* c = AsCharMgr(object);
      d.built.push_back(Built{id, dynamic_cast<CMonsSAI*>(c) != nullptr, dynamic_cast<CMonsM4200*>(c) != nullptr,
                              dynamic_cast<CMonsM4304*>(c) != nullptr});
      delete object;
    }
    // Bosses B000 and B001.
    for (int32_t id : {0x100002, 0x1000E7, 0x100003}) {
      CArrangeBase* object = CreateCharacterByType(id);
      CCharMgr* c = AsCharMgr(object);
      d.bosses.push_back(id == 0x100003 ? dynamic_cast<CMonsB001*>(c) != nullptr : dynamic_cast<CMonsB000*>(c) != nullptr);
      delete object;
    }
    // Family Z: the talking boss.
    {
      CArrangeBase* object = CreateCharacterByType(kMonsB012TypeId);
      d.talkingBoss = dynamic_cast<BOSS_B012::CMonsB012*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // Boss B003.
    {
      CArrangeBase* object = CreateCharacterByType(kMonsB003TypeId);
      d.crystalBoss = dynamic_cast<CMonsB003*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // Bosses B105 and B111.
    {
      CArrangeBase* b105 = CreateCharacterByType(kMonsB105TypeId);
      CArrangeBase* b111 = CreateCharacterByType(kMonsB111TypeId);
      d.b105b111 = dynamic_cast<CMonsB105*>(AsCharMgr(b105)) && dynamic_cast<CMonsB111*>(AsCharMgr(b111));
      delete b105;
      delete b111;
    }
    // Family Z field monsters: a rock back and a route follower.
    {
      CArrangeBase* rock = CreateCharacterByType(0x1000E0);
      CArrangeBase* route = CreateCharacterByType(0x100056);
      d.zFieldMonsters = dynamic_cast<CMonsM4202*>(AsCharMgr(rock)) && dynamic_cast<CMonsM4652*>(AsCharMgr(route));
      delete rock;
      delete route;
    }
    // Family M: M4401.
    {
      CArrangeBase* object = CreateCharacterByType(0x100049);
      d.m4401 = dynamic_cast<CMonsM4401*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // M4503 and M4910.
    d.patrolAndSummoner = true;
    for (int32_t id : {0x10004F, 0x1000E9, 0x100016, 0x10007C, 0x10009B, 0x10009E, 0x1000B8, 0x1000B9}) {
      CArrangeBase* object = CreateCharacterByType(id);
      CCharMgr* c = AsCharMgr(object);
      const bool patrol = id == 0x10004F || id == 0x1000E9;
      if (patrol ? !dynamic_cast<CMonsM4503*>(c) : !dynamic_cast<CMonsM4910*>(c)) d.patrolAndSummoner = false;
      delete object;
    }
    // Boss B112.
    {
      CArrangeBase* object = CreateCharacterByType(kMonsB112TypeId);
      d.burrower = dynamic_cast<CMonsB112*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // Boss B010.
    {
      CArrangeBase* object = CreateCharacterByType(CMonsB010::kTypeId);
      d.b010 = dynamic_cast<CMonsB010*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // Field monster M4500.
    {
      CArrangeBase* m = CreateCharacterByType(0x10004C);
      d.m4500 = dynamic_cast<CMonsM4500*>(AsCharMgr(m)) != nullptr;
      delete m;
    }
    // Boss B150, by both ids.
    d.b150 = true;
    for (int32_t id : {kMonsB150TypeId, kMonsB150AltTypeId}) {
      CArrangeBase* object = CreateCharacterByType(id);
      if (!dynamic_cast<CMonsB150*>(AsCharMgr(object))) d.b150 = false;
      delete object;
    }
    // Boss B110.
    {
      CArrangeBase* object = CreateCharacterByType(kMonsB110TypeId);
      d.b110 = dynamic_cast<CMonsB110*>(AsCharMgr(object)) != nullptr;
      delete object;
    }
    // Boss B011 and its two minion kinds.
    {
      CArrangeBase* boss = CreateCharacterByType(kB011TypeId);
      CArrangeBase* m7010 = CreateCharacterByType(kM7010TypeId);
      CArrangeBase* m7011 = CreateCharacterByType(kM7011TypeId);
      d.b011 = dynamic_cast<CMonsB011*>(AsCharMgr(boss)) && dynamic_cast<CMonsM7010*>(AsCharMgr(m7010)) &&
               dynamic_cast<CMonsM7011*>(AsCharMgr(m7011));
      delete boss;
      delete m7010;
      delete m7011;
    }
    // Bosses B005 (main body, front and back head) and B104.
    {
      CArrangeBase* body = CreateCharacterByType(kMonsB005TypeId);
      CArrangeBase* front = CreateCharacterByType(kMonsB005ATypeId);
      CArrangeBase* back = CreateCharacterByType(kMonsB005BTypeId);
      CArrangeBase* b104 = CreateCharacterByType(kMonsB104TypeId);
      d.multiBody = dynamic_cast<CMonsB005*>(AsCharMgr(body)) && dynamic_cast<CMonsB005A*>(AsCharMgr(front)) &&
                    dynamic_cast<CMonsB005B*>(AsCharMgr(back)) && dynamic_cast<CMonsB104*>(AsCharMgr(b104));
      for (CArrangeBase* o : {body, front, back, b104}) delete o;
    }
    d.done = true;
    root->kernel.frame.stopRequest = 1;
    return;
  }
  if (!game->title || frame < d.nextAt || d.heldKey) return;
  switch (game->titleState) {
    case kTitleStateMenu:
      if (game->title->introTime <= 5.0f) break;
      Press(game->title->cursor != 0 ? 'W' : 13, frame);
      break;
    case kTitleStateIntro:
    case kTitleStateDifficultyList:
    case kTitleStateOptionA:
    case kTitleStateOptionB:
    case 27:
      Press(13, frame);
      break;
    default:
      break;
  }
}

TEST_F(BootRun, TheFactoryBuildsFieldMonsterClassesInTheRunningGame) {
  D() = Drive{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(OnFrame);
  std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "3000"}), 0); });
  SetBootFrameHook(nullptr);
  ASSERT_TRUE(D().done) << out;
  ASSERT_EQ(D().built.size(), 4u);
  for (const Built& b : D().built) EXPECT_TRUE(b.plain) << std::hex << b.typeId;
  EXPECT_FALSE(D().built[0].ceiling);
  EXPECT_TRUE(D().built[2].ceiling);
  EXPECT_TRUE(D().built[3].reviver);
  EXPECT_EQ(D().bosses, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(D().talkingBoss);  // family Z
  EXPECT_TRUE(D().crystalBoss);  // boss B003
  EXPECT_TRUE(D().b105b111);  // bosses B105 and B111
  EXPECT_TRUE(D().zFieldMonsters);  // family Z field monsters
  EXPECT_TRUE(D().m4401);  // family M: M4401
  EXPECT_TRUE(D().patrolAndSummoner);  // M4503 and M4910
  EXPECT_TRUE(D().burrower);  // boss B112
  EXPECT_TRUE(D().b010);  // boss B010
  EXPECT_TRUE(D().m4500);  // field monster M4500
  EXPECT_TRUE(D().b150);  // boss B150
  EXPECT_TRUE(D().b110);  // boss B110
  EXPECT_TRUE(D().b011);  // boss B011, M7010 and M7011
  EXPECT_TRUE(D().multiBody);  // bosses B005 and B104
}

}  // namespace
}  // namespace monster_classes_wiring_test
