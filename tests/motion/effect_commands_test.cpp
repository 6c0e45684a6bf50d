#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <thread>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "motion/effect_commands.h"
#include "motion/motion_install.h"
#include "support/capture.h"
#include "support/contact_world.h"
#include "support/recording_present.h"

namespace {

struct Arg {
  ScriptValue v;
  const char* text;
};
Arg F(float f) { return Arg{ScriptValue{f, 0, 1}, ""}; }
Arg I(int32_t i) { return Arg{ScriptValue{0.0f, i, 0}, ""}; }
Arg S(const char* t) { return Arg{ScriptValue{}, t}; }

int32_t RunCommand(CCharMgr* c, uint32_t op, const std::vector<Arg>& args, int32_t slotIndex = 0, int32_t paired = -1) {
  ScriptArg a[kScriptArgSlots]{};
  int32_t i = 0;
  for (const Arg& x : args) {
    a[i].value = x.v;
    std::snprintf(a[i].text, sizeof a[i].text, "%s", x.text);
    ++i;
  }
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, slotIndex, paired, 0, 0, 1.0f, 1.0f, 0, &next};
  return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

struct Fixture {
  contact::World w;
  RecordingPresent rec;
  Fixture() { MotionInstall(); }
};

constexpr float kQuarterTurn = 1.5707963f;

// Thirteen Effect arguments: id 7, offset (1, 2, 3), yaw 90, mode 2, hit flags 0x11, kind 5,
// values a 1.5 and b 2.5, flags 0x40, scale and speed.
std::vector<Arg> EffectArgs(float scale = 2.0f, float speed = 3.0f) {
  return {I(7), F(1), F(2), F(3), F(90), I(2), I(0x11), I(5), F(1.5f), F(2.5f), I(0x40), F(scale), F(speed)};
}

}  // namespace

// Each effect command's request: owner, effect, side, placement, list and the script's values.
TEST(EffectCommands, RequestPerCommand) {
  Fixture f;
  CCharMgr* player = f.w.Add(1, 0, 0);
  CCharMgr* monster = f.w.Add(4, 4, 0);
  std::snprintf(monster->m_name, sizeof monster->m_name, "OGRE");
  monster->m_registered = 1;  // named characters are found among the registered objects
  player->m_anim[0].set.hitStopTime = 4;
  player->m_anim[0].set.hitSlowTime = 6;
  player->m_anim[0].set.effectValues[5] = 0.25f;

  ASSERT_EQ(RunCommand(player, 0xC046, EffectArgs()), kMotionGoOn);  // Effect
  ASSERT_EQ(f.rec.effects.size(), 1u);
  const auto& e = f.rec.effects[0];
  EXPECT_EQ(e.desc.owner, player);
  EXPECT_EQ(e.desc.dataHandle, 0x5E700000u + 7);
  EXPECT_EQ(e.desc.effectId, 7);
  EXPECT_EQ(e.desc.side, 14);
  EXPECT_EQ(e.desc.orientationMode, 2);
  EXPECT_EQ(e.desc.reactionBits, 0x11u);
  EXPECT_EQ(e.desc.reactionExtra, 5u);
  EXPECT_FLOAT_EQ(e.desc.copied[2], 1.5f);
  EXPECT_FLOAT_EQ(e.desc.copied[1], 2.5f);
  EXPECT_EQ(e.desc.attackFlags, 0x40u);
  EXPECT_NEAR(e.desc.yaw, kQuarterTurn, 1e-5f);
  EXPECT_EQ(e.offset[0], 1.0f);
  EXPECT_EQ(e.offset[2], 3.0f);
  EXPECT_EQ(e.offset[3], 0.0f);
  EXPECT_EQ(e.desc.subIds[0], 4);
  EXPECT_EQ(e.desc.subIds[1], 6);
  EXPECT_EQ(e.desc.copiedVectors[1].y, 0.25f);
  EXPECT_EQ(e.desc.sizeOverride, -1.0f);
  EXPECT_EQ(e.list, 0);
  EXPECT_EQ(e.scale, 2.0f);
  EXPECT_EQ(e.speed, 3.0f);

  RunCommand(monster, 0xC049, EffectArgs(0.0f, 0.005f));  // SystemEffect by a monster
  ASSERT_EQ(f.rec.effects.size(), 2u);
  EXPECT_EQ(f.rec.effects[1].desc.side, 3);
  EXPECT_EQ(f.rec.effects[1].list, 1);
  EXPECT_EQ(f.rec.effects[1].scale, 1.0f);
  EXPECT_EQ(f.rec.effects[1].speed, 1.0f);

  // ChrEffect: the named character owns it, the runner's kind picks the side.
  RunCommand(player, 0xC044, {S("OGRE"), I(9), F(0), F(0), F(0), F(0), I(1), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
  ASSERT_EQ(f.rec.effects.size(), 3u);
  EXPECT_EQ(f.rec.effects[2].desc.owner, monster);
  EXPECT_EQ(f.rec.effects[2].desc.side, 14);
  RunCommand(player, 0xC044, {S("NOBODY"), I(9)});
  EXPECT_EQ(f.rec.effects.size(), 3u);

  // Effect2: both nodes of the owner, mode 1, no offset.
  RunCommand(player, 0xC047, {I(3), S("body"), S("@bo"), F(0), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
  ASSERT_EQ(f.rec.effects.size(), 4u);
  const auto& n = f.rec.effects[3];
  EXPECT_EQ(n.desc.orientationMode, 1);
  EXPECT_FALSE(n.hasOffset);
  EXPECT_EQ(n.desc.followMatrix, player->GetNodeMatrix("body"));
  EXPECT_EQ(n.desc.secondMatrix, player->GetNodeMatrix("body"));
  EXPECT_EQ(n.desc.targets[0], player);
  EXPECT_EQ(n.desc.targets[1], player);
}

// Effect3 turns its offset with the opposite sense to EffectX (and PlaySE): facing 90 degrees,
// offset (1, 0, 0) lands on +y for an attached Effect3 and on -y for a placed EffectX.
TEST(EffectCommands, Effect3AndEffectXPlacementSense) {
  Fixture f;
  CCharMgr* c = f.w.Add(1, 10, 20);
  c->m_yaw = kQuarterTurn;
  c->m_model->m_worldmatrix.m[12] = 11.0f;
  c->m_model->m_worldmatrix.m[13] = 20.0f;
  c->m_model->m_worldmatrix.m[14] = 1.0f;
  CNode* body = c->m_model->FindNode("body", nullptr);
  ASSERT_NE(body, nullptr);
  body->m_worldmatrix = c->m_model->m_worldmatrix;

  RunCommand(c, 0xC048, {I(1), S("body"), F(1), F(0), F(0.5f), F(0), I(1), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
  RunCommand(c, 0xC048, {I(1), S("body"), F(1), F(0), F(0.5f), F(0), I(0), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
  RunCommand(c, 0xC064, {I(2), F(1), F(0), F(0), F(0), F(0), I(1), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
  ASSERT_EQ(f.rec.effects.size(), 3u);
  const auto& attached = f.rec.effects[0];
  EXPECT_NEAR(attached.offset[0], 0.0f, 1e-5f);
  EXPECT_NEAR(attached.offset[1], 1.0f, 1e-5f);
  EXPECT_EQ(attached.desc.orientationMode, 3);
  EXPECT_EQ(attached.desc.followMatrix, &body->m_worldmatrix);
  EXPECT_EQ(attached.desc.targets[0], c);
  EXPECT_FALSE(attached.hasExtra);
  const auto& free = f.rec.effects[1];
  EXPECT_EQ(free.offset[0], 1.0f);
  EXPECT_EQ(free.offset[1], 0.0f);
  ASSERT_TRUE(free.hasExtra);
  EXPECT_FLOAT_EQ(free.extraOffset[0], 1.0f);
  EXPECT_FLOAT_EQ(free.extraOffset[1], 0.0f);
  EXPECT_FLOAT_EQ(free.extraOffset[2], 1.0f);
  EXPECT_EQ(free.desc.followMatrix, nullptr);
  const auto& x = f.rec.effects[2];
  EXPECT_NEAR(x.offset[0], 0.0f, 1e-5f);
  EXPECT_NEAR(x.offset[1], -1.0f, 1e-5f);
  EXPECT_EQ(x.desc.followMatrix, &c->m_model->m_worldmatrix);
}

// The float and smash powers the owner's two main slots give an attack.
TEST(EffectCommands, TwoSlotPowerRule) {
  const struct {
    float a, b, expect;
  } cases[] = {{1, 1, 1}, {1, 2.5f, 2.5f}, {2, 3, 3}, {0.5f, 1, 0.5f}, {1, 1.5f, 1.5f}, {0.5f, 2, 2}};
  for (const auto& k : cases) {
    Fixture f;
    CCharMgr* c = f.w.Add(4, 0, 0);
    c->m_anim[0].set.floatPower = k.a;
    c->m_anim[1].set.floatPower = k.b;
    c->m_anim[0].set.smashPower = k.b;
    c->m_anim[1].set.smashPower = k.a;
    RunCommand(c, 0xC046, EffectArgs());
    RunCommand(c, 0xC064, {I(2), F(0), F(0), F(0), F(0), F(0), I(0), I(0), I(0), F(1), F(1), I(0), F(1), F(1)});
    ASSERT_EQ(f.rec.effects.size(), 2u);
    for (const auto& e : f.rec.effects) {
      EXPECT_EQ(std::bit_cast<float>(e.desc.copied4), k.expect) << k.a << " " << k.b;
      EXPECT_EQ(e.desc.copied5, k.expect) << k.a << " " << k.b;
    }
  }
}

// Who may spawn: the member record's no-effects word (unless the global switch is on), the active
// mark, IsActivePlayerChr; SystemEffect only asks the last.
TEST(EffectCommands, Guards) {
  const struct {
    const char* what;
    int32_t kind;
    bool noEffects, globalOn, inactiveMark, notActiveMember;
    uint32_t op;
    bool spawns;
  } cases[] = {
      {"plain player", 1, false, false, false, false, 0xC046, true},
      {"no-effects word", 1, true, false, false, false, 0xC046, false},
      {"no-effects word, global switch on", 1, true, true, false, false, 0xC046, true},
      {"no-effects word on a monster", 4, true, false, false, false, 0xC046, true},
      {"inactive mark", 4, false, false, true, false, 0xC046, false},
      {"member may not act", 1, false, false, false, true, 0xC046, false},
      {"system effect ignores the word", 1, true, false, true, false, 0xC049, true},
      {"system effect of a member that may not act", 1, false, false, false, true, 0xC049, false},
  };
  // A party follower, not the controlled one and faded out, while game flag 615 hides the
  // followers.
  struct Follower : contact::Body {
    Follower() { m_drawAlpha = 0.0f; }
    int32_t IsPlayerClass() override { return 1; }
  };
  GameScene* const savedPartyScene = GetGameArea().partyScene;
  for (const auto& k : cases) {
    Fixture f;
    CCharMgr* c = k.notActiveMember ? f.w.Add<Follower>(k.kind, 0, 0) : f.w.Add(k.kind, 0, 0);
    GetGameArea().partyScene = f.w.scene;
    f.w.chara.game->gameFlags[615] = k.notActiveMember ? 1 : 0;
    if (k.noEffects) f.rec.noEffects.insert(c);
    if (k.globalOn) f.w.chara.game->sceneState |= 0x1000000u;
    if (k.inactiveMark) c->m_active = 0;
    EXPECT_EQ(RunCommand(c, k.op, EffectArgs()), kMotionGoOn);
    EXPECT_EQ(f.rec.effects.size(), k.spawns ? 1u : 0u) << k.what;
    f.w.chara.game->sceneState &= ~0x1000000u;
    GetGameArea().partyScene = savedPartyScene;
  }
}

// ---- Hit tuning and shared hit ids ------------------------------------------------------------

TEST(EffectCommands, HitTuning) {
  Fixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  RunCommand(c, 0xC068, {I(-1), I(-5)});
  EXPECT_EQ(c->m_anim[0].set.hitSlowTime, 0);
  RunCommand(c, 0xC068, {I(-1), I(12)});
  EXPECT_EQ(c->m_anim[0].set.hitSlowTime, 12);
  RunCommand(c, 0xC0BA, {I(-1), I(7), F(3.5f)});
  RunCommand(c, 0xC0BA, {I(-1), I(8), F(9.0f)});
  RunCommand(c, 0xC0BA, {I(1), I(0), F(9.0f)});  // another slot's
  EXPECT_EQ(c->m_anim[0].set.effectValues[7], 3.5f);
  EXPECT_EQ(c->m_anim[0].set.effectValues[0], 0.0f);
  // Layered motion: a filter naming the other slot does nothing.
  static CNode layer;
  c->m_anim[1].subMotionNode = &layer;
  const float before = c->m_anim[0].set.floatPower;
  RunCommand(c, 0xC069, {I(1), F(4.0f)});
  EXPECT_EQ(c->m_anim[0].set.floatPower, before);
  RunCommand(c, 0xC0A7, {I(0), F(4.0f)});
  EXPECT_EQ(c->m_anim[0].set.smashPower, 4.0f);
  c->m_anim[1].subMotionNode = nullptr;

  RunCommand(c, 0xC094, {});
  const uint64_t first = c->m_sameEfxUid.load();
  RunCommand(c, 0xC094, {});
  EXPECT_NE(c->m_sameEfxUid.load(), first);
  EXPECT_EQ(first >> 47, 0x1FFFFu);
  RunCommand(c, 0xC094, {}, 1);  // slot 1: nothing
  RunCommand(c, 0xC095, {}, 1);
  EXPECT_NE(c->m_sameEfxUid.load(), 0u);
  RunCommand(c, 0xC095, {});
  EXPECT_EQ(c->m_sameEfxUid.load(), 0u);
}

TEST(EffectCommands, SameEfxUidUniqueAcrossThreads) {
  constexpr int32_t kPer = 2000;
  std::vector<uint64_t> ids[4];
  std::vector<std::thread> threads;
  for (auto& v : ids)
    threads.emplace_back([&v] {
      for (int32_t i = 0; i < kPer; ++i) v.push_back(NextSameEfxUid());
    });
  for (auto& t : threads) t.join();
  std::set<uint64_t> all;
  for (const auto& v : ids)
    for (uint64_t id : v) {
      EXPECT_EQ(id >> 47, 0x1FFFFu);
      all.insert(id);
    }
  EXPECT_EQ(all.size(), 4u * kPer);
}
