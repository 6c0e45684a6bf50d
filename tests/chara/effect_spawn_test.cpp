// The game's side of effect spawning: which data set serves an effect id, plain spawns and the
// attack block of attack effects, on a real effect manager with effect files written in code.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/effect_spawn.h"
#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "effect/effect_fixture.h"
#include "game/context_services.h"
#include "libmisc/filesystem.h"
#include "support/efh_writer.h"
#include "support/status_world.h"
#include "support/temp_dir.h"

namespace {

namespace ab = attack_block;

// Effect files holding the given effect ids.
std::vector<uint8_t> SetWith(std::initializer_list<int32_t> ids) {
  EfhWriter w(static_cast<uint32_t>(ids.size()));
  int32_t i = 0;
  for (int32_t id : ids) {
    EfhMain m;
    m.id = id;
    m.life = 10.0f;
    w.Main(i++, m);
  }
  return w.Bytes();
}

// A running manager with three sets: a character's own (ids 1, 2), the boot list's system set
// (ids 2, 3) and a wave-defence battle's (ids 3, 4); a context with a party and a leader.
class Spawns : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    root_ = std::make_unique<TempDir>("effect_spawn");
    root_->Write("own.efh", SetWith({1, 2}));
    root_->Write("sys.efh", SetWith({2, 3}));
    root_->Write("battle.efh", SetWith({3, 4}));
    ResetEffectArea();
    EffectInstall();
    EffectSpawnInstall();
    PyrelSettings s = TestSettings(1);
    path_ = root_->path();
    s.effectRoot = path_.c_str();
    manager_ = std::make_unique<ScopedManager>(s);
    GetEffectArea().manager = manager_->get();
    own = EffectBridge::LoadEffectFile(m(), "own.efh");
    sys = EffectBridge::LoadEffectFile(m(), "sys.efh");
    battle = EffectBridge::LoadEffectFile(m(), "battle.efh");
    ASSERT_TRUE(own && sys && battle);
    boot_[0] = sys;
    world.context->bootEffects = boot_;
    world.context->bootEffectCount = 1;
    ContextHooks& h = GetContextHooks();
    saved_ = h;
    h.effectFileHolds = [](uint64_t handle, int32_t id) { return EffectDataHolds(GetEffectArea().manager, handle, id); };
  }
  // From here the effect API records what reaches it: the game's spawns are called directly and
  // their play requests are recorded (answered 77).
  void Record() {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = true;
    r.answer = [](const EffectRequest& q) -> uint64_t { return q.kind == kEffectRequestPlay ? 77 : 0; };
  }
  void TearDown() override {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = false;
    r.answer = nullptr;
    GetContextHooks() = saved_;
    world.context->bootEffects = nullptr;
    world.context->bootEffectCount = 0;
    manager_.reset();
    ResetEffectArea();
    root_.reset();
    FileSystemEnd();
  }
  CPyrelManager* m() { return manager_->get(); }
  // Only play requests reach the effect system; the look-ups and spawns are the game's.
  std::vector<EffectRequest> Plays() {
    std::vector<EffectRequest> out;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kEffectRequestPlay) out.push_back(q);
    return out;
  }

  statusworld::World world;
  EffectDataHandle own = 0, sys = 0, battle = 0;

 private:
  std::unique_ptr<TempDir> root_;
  std::string path_;
  std::unique_ptr<ScopedManager> manager_;
  uint64_t boot_[1] = {};
  ContextHooks saved_{};
};

TEST_F(Spawns, ResolveEffectSetFindsTheSetByNameAndOwner) {
  statusworld::TestChr* member = world.AddMember(2, 0, 100, 100);
  statusworld::TestChr* monster = world.Add(4, 100, 100);
  monster->m_effectSet = own;
  member->m_effectSet = sys;
  world.context->objects->partySlots[2].effectSet = own;  // the slot's set comes first
  struct Case {
    const char* what;
    const char* name;
    int32_t id;
    void* object;
    EffectDataHandle want;
  } cases[] = {
      {"null name", nullptr, 1, monster, 0},
      {"empty name", "", 1, monster, 0},
      {"THIS: the own set holds it", "THIS", 1, monster, own},
      {"this in lower case is THIS", "this", 1, monster, own},
      {"THIS: a system set holds what the own set lacks", "THIS", 3, monster, sys},
      {"THIS: nothing holds it, the own set answers", "THIS", 9, monster, own},
      {"THIS without an object and nothing holding it", "THIS", 9, nullptr, 0},
      {"THIS: the party slot's set before the character's", "THIS", 2, member, own},
      {"THIS: a slot set without the id, the character's own", "THIS", 3, member, sys},
      {"SYSTEM", "SYSTEM", 2, nullptr, sys},
      {"SYSTEM ignores the object's own set", "SYSTEM", 1, monster, 0},
      {"system in lower case is a file name", "system", 2, nullptr, 0},
      {"a file name, whatever the id", "battle", 99, nullptr, battle},
      {".THIS alone is a file name", ".THIS", 1, monster, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(GameResolveEffectSet(k.name, k.id, k.object), k.want);
  }
}

TEST_F(Spawns, SystemSetsFollowTheBattleFileThenTheBootList) {
  GetContextHooks().battleEffectFile = [](GameContext*) -> uint64_t {
    return EffectBridge::FindEffectFile(GetEffectArea().manager, "battle");
  };
  EXPECT_EQ(GameResolveEffectSet("SYSTEM", 3, nullptr), battle);  // both hold 3: the battle's first
  EXPECT_EQ(GameResolveEffectSet("SYSTEM", 2, nullptr), sys);
  EXPECT_EQ(GameResolveEffectSet("SYSTEM", 4, nullptr), battle);
  // Through the effect API as every caller asks.
  EXPECT_EQ(ResolveEffectSet("SYSTEM", 4, nullptr), battle);
}

TEST_F(Spawns, SpawnEffectAtTakesTheLastAngleAboveTheThreshold) {
  const Vec4 at{1, 2, 3, 1}, angles{0.5f, 0.00005f, 1.5707964f, 0}, scale{2, 1, 1, 0};
  Record();
  ASSERT_EQ(GameSpawnEffectAt(0, sys, 2, &at, &angles, &scale, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, 1.0f, 1.0f),
            77u);
  const std::vector<EffectRequest> plays = Plays();
  ASSERT_EQ(plays.size(), 1u);
  const Matrix44& w = plays[0].play.world;
  // A quarter turn about z alone (x's 0.5 is replaced), its first row scaled by 2.
  EXPECT_NEAR(w.m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w.m[1], 2.0f, 1e-6f);
  EXPECT_NEAR(w.m[4], -1.0f, 1e-6f);
  EXPECT_NEAR(w.m[10], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(w.m[12], 1.0f);
  EXPECT_FLOAT_EQ(w.m[14], 3.0f);
  EXPECT_EQ(plays[0].play.timeSource, nullptr);  // the manager's own source
}

TEST_F(Spawns, APartyOwnerScalesItsEffectsAndTheLeaderMarksThem) {
  statusworld::TestChr* leader = world.AddMember(0, 0, 100, 100);
  GetCharaArea().playerSizeFactor = 1.5f;
  Record();
  GameSpawnEffectAt(0, sys, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, leader, nullptr, leader,
                2.0f, 1.0f);
  GetCharaArea().playerSizeFactor = 1.0f;
  const std::vector<EffectRequest> plays = Plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_FLOAT_EQ(plays[0].play.world.m[0], 3.0f);
  EXPECT_EQ(plays[0].play.secondFlag, 1);
  EXPECT_EQ(plays[0].play.timeSource, nullptr);  // no cell inside the owner: it may go first
  EXPECT_EQ(ab::Get<void*>(plays[0].play.params, ab::kOwner), static_cast<void*>(leader));
}

TEST(AttackBlock, ReactionsAndSidesByDescription) {
  statusworld::World world;
  statusworld::TestChr* member = world.AddMember(1, 1, 100, 100);
  statusworld::TestChr* leader = world.AddMember(0, 0, 100, 100);
  statusworld::TestChr* monster = world.Add(4, 100, 100);
  struct Case {
    const char* what;
    CCharMgr* owner;
    uint8_t side;
    uint32_t reaction, flags;
    uint8_t kind, code1, code2;
    float a, b;
    uint8_t sideOut;
    uint32_t blockSwitch;
  } cases[] = {
      {"0x1 and 0x2", leader, 3, 0x3, 0, 1, 8, 3, 125, 100, 3, 0},
      {"no reaction bits: A 100", leader, 3, 0, 0, 0, 0, 0, 100, 0, 3, 0},
      {"clear all", leader, 3, 0x10001, 0, 0, 0, 0, 100, 0, 3, 0},
      {"0x8 without 0x2", leader, 3, 0x8, 0, 0, 5, 10, 25, 0, 3, 0},
      {"0x100 alone", leader, 3, 0x100, 0, 0, 5, 254, 0, 0, 3, 0},
      {"0x100 with 0x2", leader, 3, 0x102, 0, 0, 8, 254, 125, 25, 3, 0},
      {"0x4", leader, 3, 0x4, 0, 0, 0, 255, 160, 150, 3, 0},
      {"0x800 turns kind 2 into 5", leader, 3, 0x820, 0, 5, 0, 253, 200, 200, 3, 0},
      {"side from the owner: party", leader, 0, 0x100000, 0, 0, 0, 0, 0, 0, 3, 0},
      {"side from the owner: monster", monster, 0, 0x100000, 0, 0, 0, 0, 0, 0, 6, 0},
      {"flag 0x8 clears the owner's own kind", monster, 7, 0, 0x8, 0, 0, 0, 100, 0, 3, 0},
      {"flag 0x10000000 hits every side", monster, 1, 0, 0x10000000, 0, 0, 0, 100, 0, 7, 0},
      {"a monster's 0x200 hits monsters and blocks", monster, 1, 0, 0x200, 0, 0, 0, 100, 0, 5, 1},
      // Another member than the leader: the reaction bits lose 0x108FF and gain 0x100.
      {"a member's reactions", member, 3, 0x3, 0, 0, 5, 254, 0, 0, 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackEffectDesc d{};
    d.owner = k.owner;
    d.side = k.side;
    d.reactionBits = k.reaction;
    d.attackFlags = k.flags;
    d.sizeOverride = -1.0f;
    d.orientationMode = 2;
    uint8_t block[kEffectParamBytes];
    Matrix44 w;
    const Matrix44* a = nullptr;
    ASSERT_TRUE(BuildAttackEffect(&d, nullptr, 1.0f, block, &w, &a));
    EXPECT_EQ(block[ab::kReactionKind], k.kind);
    EXPECT_EQ(block[ab::kCode1], k.code1);
    EXPECT_EQ(block[ab::kCode2], k.code2);
    EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kStrengthA), k.a);
    EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kStrengthB), k.b);
    EXPECT_EQ(block[ab::kSide], k.sideOut);
    EXPECT_EQ(ab::Get<uint32_t>(block, ab::kBlockSwitch), k.blockSwitch);
    EXPECT_EQ(ab::Get<void*>(block, ab::kOwner), static_cast<void*>(k.owner));
    EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kValueD), 1.0f);
    EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kSize), 1.0f);
  }
}

TEST(AttackBlock, TemplateValuesAndPlacement) {
  statusworld::World world;
  statusworld::TestChr* monster = world.Add(4, 100, 100);
  monster->m_pos = Vec4{10, 0, 0, 1};
  monster->m_yaw = 1.5707964f;
  monster->m_hit.reactionA = 7.0f;  // the owner's override of strength A
  uint8_t templ[kEffectParamBytes];
  for (int32_t i = 0; i < kEffectParamBytes; ++i) templ[i] = static_cast<uint8_t>(i);
  AttackEffectDesc d{};
  d.owner = monster;
  d.side = 1;
  d.copied[0] = 4.0f;
  d.copied[1] = 5.0f;
  d.copied[2] = 6.0f;
  d.sizeOverride = 2.5f;
  d.reactionExtra = 0x3005;
  d.orientationMode = 1;
  const float offset[3] = {1, 0, 0};
  d.offset = offset;
  uint8_t block[kEffectParamBytes];
  Matrix44 w;
  const Matrix44* a = nullptr;
  ASSERT_TRUE(BuildAttackEffect(&d, templ, 2.0f, block, &w, &a));
  EXPECT_EQ(block[48], 48);     // not written: from the template
  EXPECT_EQ(block[100], 100);
  EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kValue1), 4.0f);
  EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kValue2), 5.0f);
  EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kValue3), 6.0f);
  EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kSize), 2.5f);
  EXPECT_FLOAT_EQ(ab::Get<float>(block, ab::kStrengthA), 7.0f);
  EXPECT_EQ(ab::Get<uint16_t>(block, ab::kReactionExtra), 0x3000);  // bits from 12 up only
  // Mode 1 turns the offset by the owner's facing as the owner's own world matrix turns its x
  // axis (yaw pi/2 takes x to -y): one unit along -y, times the scale 2.
  EXPECT_NEAR(w.m[12], 10.0f, 1e-5f);
  EXPECT_NEAR(w.m[13], -2.0f, 1e-5f);
  EXPECT_NEAR(w.m[0], 0.0f, 1e-5f);
  EXPECT_NEAR(w.m[1], -2.0f, 1e-5f);
}

// An attack placed one unit ahead of its owner (local (0, -1), the characters' forward) lands
// ahead of it whichever way it faces, and its x axis is the owner's: the swing of a monster
// facing its target reaches the target, not the mirrored point beside it.
TEST(AttackBlock, AnAttackAheadOfItsOwnerLandsWhereTheOwnerFaces) {
  statusworld::World world;
  statusworld::TestChr* monster = world.Add(4, 100, 100);
  uint8_t templ[kEffectParamBytes] = {};
  const float offset[3] = {0, -1, 0};
  for (const float yaw : {0.0f, 0.5f, 1.5707964f, 2.72f, -2.0f}) {
    SCOPED_TRACE(yaw);
    monster->m_pos = Vec4{3, 4, 0, 1};
    monster->m_yaw = yaw;
    AttackEffectDesc d{};
    d.owner = monster;
    d.side = 1;
    d.orientationMode = 1;
    d.offset = offset;
    uint8_t block[kEffectParamBytes];
    Matrix44 w;
    const Matrix44* a = nullptr;
    ASSERT_TRUE(BuildAttackEffect(&d, templ, 1.0f, block, &w, &a));
    EXPECT_NEAR(w.m[12], 3.0f - std::sin(yaw), 1e-5f);
    EXPECT_NEAR(w.m[13], 4.0f - std::cos(yaw), 1e-5f);
    EXPECT_NEAR(w.m[0], std::cos(yaw), 1e-5f);
    EXPECT_NEAR(w.m[1], -std::sin(yaw), 1e-5f);
  }
}

}  // namespace
