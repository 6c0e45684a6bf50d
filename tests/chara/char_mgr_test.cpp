#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/target_search.h"
#include "defence/intercept_battle.h"
#include "effect/effect_area.h"
#include "game/game_scene.h"
#include "game/game_area.h"
#include "party/party_area.h"
#include "game/object_refs.h"
#include "party/party_hooks.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/side_modes.h"
#include "support/fake_script_machine.h"

namespace {

// What a later area holds of characters, as a fake: a camera target, which the camera's detach
// step clears when it names the character.
struct Holders {
  CCharMgr* camera = nullptr;
  static Holders*& Current() {
    static Holders* current = nullptr;  // test-only: the installed holders
    return current;
  }
  void Install() {
    Current() = this;
    GetCharaArea().detach.camera = [](CCharMgr* c) {
      if (Current()->camera == c) Current()->camera = nullptr;
    };
  }
};

CCharMgr* PlaceChar(int32_t kind, const char* name = "c") {
  auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
  SetCharName(c, name, nullptr, kind);
  return c;
}

}  // namespace

TEST(CharMgr, DefaultsAfterConstruction) {
  CharaWorld world;
  CCharMgr* c = PlaceChar(2);
  EXPECT_EQ(c->m_typeId, -1);
  EXPECT_EQ(c->m_baseHp, 1.0f);
  EXPECT_EQ(c->m_radius, 0.5f);
  EXPECT_EQ(c->m_height, 2.0f);
  EXPECT_EQ(c->m_jumpSpeed, 0.85f);
  EXPECT_EQ(c->m_unseenTime, 10.0f);
  EXPECT_EQ(c->m_lightSlot, -1);
  EXPECT_EQ(c->m_objSetSub, -1);
  EXPECT_EQ(c->m_scriptThreadMarks[2], kScriptThreadFree);
  EXPECT_EQ(c->m_anim[0].currentMotion, -1);
  EXPECT_EQ(c->m_anim[9].set.speedGain, 99999.0f);
  EXPECT_EQ(c->m_rotMatrix.m[0], 1.0f);
  EXPECT_EQ(c->m_look.pitchLimit, -0.34907f);
  EXPECT_EQ(c->m_look.factor[3], 0.5f);
  EXPECT_EQ(c->m_scriptA.scriptId, -1);
  EXPECT_EQ(c->m_scriptA.buffers[1], c->m_scriptA.storage[1]);
  EXPECT_EQ(c->m_scriptRunSet.count, kCharRunSetThreads);
  EXPECT_EQ(c->m_scriptA.threads.count, kCharScriptThreads);
  EXPECT_EQ(c->GetPos(), &c->m_pos);
}

// A character without a model releases only its own records: no script, no model.
TEST(CharMgr, WithoutAModelReleasesOnlyItsRecords) {
  CharaWorld world;
  FakeScriptMachine machine;
  machine.Install();
  CCharMgr* c = PlaceChar(2);
  EXPECT_EQ(c->ReleaseModel(), 1);
  EXPECT_EQ(c->m_model, nullptr);
  delete c;
  EXPECT_EQ(ArrangeCount(), 0);
  EXPECT_TRUE(machine.log.empty());
  machine.Uninstall();
}

TEST(CharMgr, DestroyedCharacterLeavesNoPointerBehind) {
  CharaWorld world;
  Holders holders;
  holders.Install();
  CCharMgr* gone = PlaceChar(4, "boss");
  CCharMgr* other = PlaceChar(1, "hero");
  holders.camera = gone;
  other->m_target = gone;
  other->m_owner = gone;
  other->m_look.lookTarget = gone;
  world.game->objects->leader = gone;
  world.game->registeredBoss = gone;
  // The scene's wave-defence battle holds it as a wave object; the scene's lock-on and a talk
  // window hold it too.
  auto scene = std::make_unique<GameScene>();
  auto battle = std::make_unique<InterceptBattle>();
  scene->interceptBattle = battle.get();
  InstallSideModes();
  scene->lockOnTarget = gone;
  scene->talkWindows[7].speaker = gone;
  world.game->scene = scene.get();
  battle->objects[0] = battle->objects[3] = gone;
  battle->objects[1] = other;
  delete gone;
  world.game->scene = nullptr;
  EXPECT_EQ(battle->objects[0], nullptr);
  EXPECT_EQ(battle->objects[3], nullptr);
  EXPECT_EQ(battle->objects[1], other);
  EXPECT_EQ(holders.camera, nullptr);
  EXPECT_EQ(scene->lockOnTarget, nullptr);
  EXPECT_EQ(world.game->registeredBoss, nullptr);
  EXPECT_EQ(scene->talkWindows[7].speaker, nullptr);
  EXPECT_EQ(other->m_target, nullptr);
  EXPECT_EQ(other->m_owner, nullptr);
  EXPECT_EQ(other->m_look.lookTarget, nullptr);
  EXPECT_EQ(world.game->objects->leader, nullptr);
  GetCharaArea().detach = CharDetachHooks{};
}

// Each record of the scene, the context and the effect system that may name a character lets
// go of it when the character is destroyed, and keeps what names another character.
TEST(CharMgr, DestroyedCharacterLeavesTheGameRecordsClear) {
  struct Case {
    const char* record;
    void (*hold)(GameContext* game, GameScene* scene, CCharMgr* c, int32_t slot);
    // Whether the record still names c (slot as in hold).
    bool (*names)(GameContext* game, GameScene* scene, CCharMgr* c, int32_t slot);
  };
  const Case cases[] = {
      {"lock-on target", [](GameContext*, GameScene* s, CCharMgr* c, int32_t) { s->lockOnTarget = c; },
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t) { return s->lockOnTarget == c; }},
      {"registered boss", [](GameContext* g, GameScene*, CCharMgr* c, int32_t) { g->registeredBoss = c; },
       [](GameContext* g, GameScene*, CCharMgr* c, int32_t) { return g->registeredBoss == c; }},
      {"talk partner",
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         TalkWindow& w = s->talkWindows[slot];
         w.speaker = c;
         w.active = 1;
         std::strcpy(w.text, "Wait for me!");
       },
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         const TalkWindow& w = s->talkWindows[slot];
         return w.speaker == c || w.active != 0;
       }},
      {"marker owner",
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         CharMarker& m = s->markers.entries[slot];
         m.kind = 8;
         m.owner = c;
         m.anchor = c->GetPos();
       },
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         const CharMarker& m = s->markers.entries[slot];
         return m.owner == c || m.anchor != nullptr;
       }},
      {"balloon icon owner",
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         CharIcon& icon = s->charIcons.slots[slot];
         icon.state = 2;
         icon.owner = c;
         icon.effectNumber = -1;
       },
       [](GameContext*, GameScene* s, CCharMgr* c, int32_t slot) {
         const CharIcon& icon = s->charIcons.slots[slot];
         return icon.state != 0 && icon.owner == c;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.record);
    CharaWorld world;
    auto scene = std::make_unique<GameScene>();
    world.game->scene = scene.get();
    CCharMgr* gone = PlaceChar(4, "gone");
    CCharMgr* kept = PlaceChar(2, "kept");
    const Vec4 at{10.0f, 20.0f, 30.0f, 1.0f};
    gone->SetPosV(&at);
    k.hold(world.game, scene.get(), gone, 3);
    delete gone;
    EXPECT_FALSE(k.names(world.game, scene.get(), gone, 3));
    k.hold(world.game, scene.get(), kept, 5);
    delete PlaceChar(4, "another");
    EXPECT_TRUE(k.names(world.game, scene.get(), kept, 5));
    world.game->scene = nullptr;
  }
}

// A marker that followed the character stays where it was drawn last; a closed talk window
// keeps its text.
TEST(CharMgr, DetachedMarkerKeepsItsLastWorldPosition) {
  CharaWorld world;
  auto scene = std::make_unique<GameScene>();
  world.game->scene = scene.get();
  CCharMgr* gone = PlaceChar(4, "gone");
  const Vec4 at{10.0f, 20.0f, 30.0f, 1.0f};
  gone->SetPosV(&at);
  CharMarker& m = scene->markers.entries[0];
  m.kind = 8;
  m.owner = gone;
  m.anchor = gone->GetPos();
  m.x = 1.0f;
  m.y = 2.0f;
  m.z = 3.0f;
  TalkWindow& w = scene->talkWindows[1];
  w.speaker = gone;
  w.active = 1;
  std::strcpy(w.text, "Wait for me!");
  delete gone;
  EXPECT_EQ(m.kind, 8);
  EXPECT_EQ(m.anchor, nullptr);
  EXPECT_FLOAT_EQ(m.x, 11.0f);
  EXPECT_FLOAT_EQ(m.y, 22.0f);
  EXPECT_FLOAT_EQ(m.z, 33.0f);
  EXPECT_STREQ(w.text, "Wait for me!");
  world.game->scene = nullptr;
}

// The effect system is told to let go of the character itself.
TEST(CharMgr, DestroyedCharacterDetachesFromTheEffects) {
  CharaWorld world;
  CCharMgr* gone = PlaceChar(4, "gone");
  EffectRequestRecorder& log = GetEffectArea().requests;
  log.calls.clear();
  log.on = true;
  delete gone;
  log.on = false;
  bool detached = false;
  for (const EffectRequest& r : log.calls) detached |= r.kind == kEffectRequestDetach && r.owner == gone;
  log.calls.clear();
  EXPECT_TRUE(detached);
}

TEST(CharMgr, RandomScaleWithoutBoundsStaysNearOne) {
  for (int i = 0; i < 2000; ++i) {
    const float s = RandomScaleBetween(0.0f, 0.0f);
    ASSERT_GE(s, 0.9f);
    ASSERT_LE(s, 1.1f);
  }
}

TEST(CharMgr, YawReadsBackWhicheverFacingIsInUse) {
  CharaWorld world;
  CCharMgr* c = PlaceChar(2);
  for (uint8_t alt : {0, 1}) {
    c->m_useAltYaw = alt;
    c->SetYaw(1.25f + alt);
    EXPECT_EQ(c->GetYaw(), 1.25f + alt);
  }
  EXPECT_EQ(c->m_yaw, 1.25f);
  EXPECT_EQ(c->m_yawTarget, 2.25f);
}

TEST(CharMgr, ParkedAndExemptAnswers) {
  CharaWorld world;
  CCharMgr* carrier = PlaceChar(8);
  CCharMgr* c = PlaceChar(2);
  struct Case {
    const char* what;
    void (*set)(CCharMgr* c, CCharMgr* carrier);
    bool parked;
  };
  const Case cases[] = {
      {"plain", [](CCharMgr*, CCharMgr*) {}, false},
      {"parked flag", [](CCharMgr* c, CCharMgr*) { c->m_flags = kCharFlagParked; }, true},
      {"hidden byte", [](CCharMgr* c, CCharMgr*) { c->m_hidden = 1; }, true},
      {"far away", [](CCharMgr* c, CCharMgr*) { c->SetPos(-20001.0f, 0, 0); }, true},
      {"carrier parked", [](CCharMgr* c, CCharMgr* k) {
         c->m_owner = k;
         k->m_flags = kCharFlagParked;
       }, true},
  };
  for (const Case& k : cases) {
    c->m_flags = 0;
    c->m_hidden = 0;
    c->m_owner = nullptr;
    carrier->m_flags = 0;
    c->SetPos(0, 0, 0);
    k.set(c, carrier);
    EXPECT_EQ(c->IsParked(), k.parked) << k.what;
  }
  c->m_owner = nullptr;
  EXPECT_FALSE(c->IsExemptFromSlowdown());
  c->m_exempt = 1;
  EXPECT_TRUE(c->IsExemptFromSlowdown());
  c->m_exempt = 0;
  c->m_kind = 4;
  EXPECT_TRUE(c->IsExemptFromSlowdown());
}

TEST(CharMgr, SetPosKeepsNanButReportsIt) {
  CharaWorld world;
  CCharMgr* c = PlaceChar(2);
  const std::string out = CaptureStdout([&] { c->SetPos(NAN, 1.0f, 2.0f); });
  EXPECT_NE(out.find("nan_setpos"), std::string::npos);
  EXPECT_TRUE(std::isnan(c->m_pos.x));
  EXPECT_EQ(c->m_pos.z, 2.0f);
}

// An offset volume moves to its "csp" companion; an off-centre cylinder box is centred and
// cylinders lose their offset.
TEST(CharMgr, PrepareModelNodesMovesOffsetVolumes) {
  CNode root;
  CNode* arm = root.AddChild("arm");
  CNode* csp = root.AddChild("armcsp");
  CNode* cyl = root.AddChild("cyl");
  arm->m_flags = 0x400u | 0x180u;
  arm->m_offset = Vec4{1.0f, 2.0f, 3.0f, 0.5f};
  arm->m_collattr = 7;
  csp->m_offset = Vec4{9.0f, 9.0f, 9.0f, 9.0f};
  cyl->m_flags = 0x800u;
  cyl->m_bboxmin = Vec4{1.0f, 1.0f, 0.0f, 0.0f};
  cyl->m_bboxmax = Vec4{3.0f, 5.0f, 2.0f, 0.0f};
  cyl->m_offset = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  PrepareModelNodes(nullptr, &root);
  EXPECT_EQ(arm->m_flags & 0x5a0u, 0x20u);
  EXPECT_EQ(csp->m_flags & 0x580u, 0x580u);
  EXPECT_EQ(csp->m_collattr, 7);
  EXPECT_EQ(csp->m_offset.x, 0.0f);
  EXPECT_EQ(csp->m_offset.w, 0.5f);
  EXPECT_EQ(csp->m_pos.y, 2.0f);
  EXPECT_EQ(cyl->m_bboxmin.x, -1.0f);
  EXPECT_EQ(cyl->m_bboxmax.y, 2.0f);
  EXPECT_EQ(cyl->m_bboxmax.z, 2.0f);
  EXPECT_EQ(cyl->m_offset.x, 0.0f);
  root.Release(0);
}

TEST(CharMgr, UpperBodyPointFromItsNodeElseTheOffset) {
  CharaWorld world;
  CCharMgr* c = PlaceChar(2);
  c->SetPos(1.0f, 2.0f, 3.0f);
  c->m_upperBodyOffset = Vec4{0.0f, 0.0f, 1.5f, 0.0f};
  Vec4 p{};
  c->GetUpperBodyPoint(&p);
  EXPECT_EQ(p.z, 4.5f);
  EXPECT_EQ(c->GetUpperBodyMatrix(), &c->m_world);
  c->m_model = new CNode();
  CNode* all = c->m_model->AddChild("Null_all");
  all->m_worldmatrix.m[14] = 7.0f;
  c->GetUpperBodyPoint(&p);
  EXPECT_EQ(p.z, 7.0f);
  CNode* upper = c->m_model->AddChild("Bone_upperbody");
  upper->m_worldmatrix.m[14] = 8.0f;
  c->GetUpperBodyPoint(&p);
  EXPECT_EQ(p.z, 8.0f);
  EXPECT_EQ(c->GetUpperBodyMatrix(), &upper->m_worldmatrix);
  // The model goes with the character (ReleaseModel).
}

// What the character area answers the game's party code, and its search for the wave-defence
// battle's live monsters.
TEST(CharaInstallTest, PartyAndBattleSeeTheCharacters) {
  CharaWorld world;
  CCharMgr* hero = PlaceChar(1, "hero");
  CCharMgr* wolf = PlaceChar(4, "wolf");
  CCharMgr* beaten = PlaceChar(4, "beaten");
  beaten->m_defeatClass = 2;
  world.game->objects->partySlots[3].character = hero;
  const MemberChrHooks& mc = GetGameArea().memberChrHooks;
  const PartyChrHooks& p = GetPartyArea().partyHooks.chr;
  EXPECT_EQ(mc.memberChr(world.game, 3), hero);
  EXPECT_EQ(mc.memberChr(world.game, 4), nullptr);
  EXPECT_EQ(mc.memberChr(world.game, 20), nullptr);
  world.game->objects->leader = hero;
  EXPECT_EQ(p.controlled(world.game), hero);
  EXPECT_EQ(static_cast<SceneObject*>(wolf)->Kind(), 4);
  hero->SetPos(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(static_cast<SceneObject*>(hero)->Position()[2], 3.0f);
  EXPECT_EQ(FindLiveMonster("wolf"), wolf);
  EXPECT_EQ(FindLiveMonster("beaten"), nullptr);
  EXPECT_EQ(FindLiveMonster("hero"), nullptr);
}
