#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/motion_player.h"
#include "support/temp_dir.h"
#include "table/balance.h"

namespace {

// The leader's inputs and the voices, as the hooks below answer and record them.
struct Inputs {
  bool leader = false;
  std::vector<int32_t> pressed;  // actions newly pressed
  std::vector<int32_t> held;     // actions held
  std::vector<int32_t> pads;     // pad actions newly pressed
  std::vector<std::pair<int32_t, int32_t>> voices;
  static Inputs*& Current() {
    static Inputs* current = nullptr;  // test-only: the installed inputs
    return current;
  }
  static bool Has(const std::vector<int32_t>& v, int32_t x) {
    for (int32_t e : v)
      if (e == x) return true;
    return false;
  }
};

// A played motion set with a game scene, the leader and input hooks, and a balance table whose
// EX-cost rows are set.
struct Stage {
  TempDir dir{"slotctl"};
  MotionPlayer p{VELMARCH_DEMO_SOURCE};
  int32_t row = -1;
  Inputs in;
  GameScene* scene = nullptr;
  std::vector<BalanceRowHeader> headers;
  float costA[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float costB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  BalanceTable balance{};

  explicit Stage(const std::vector<std::string>& animations) {
    std::string text = "[MOTIONSET]\r\nNAME \"hero\"\r\nSET (walk, 10, 40)\r\nSET (run, 0, 30)\r\nSET (pose, 5, 5)\r\n";
    for (const std::string& a : animations) text += a + "\r\n";
    text += "[MOTIONSET_END]\r\n";
    CaptureStdout([&] { row = p.Load(dir.Write("hero.mtd", text), "hero"); });
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    scene->context = p.Game();
    p.Game()->scene = scene;
    headers.resize(kBalanceRowCount);
    headers[138].columns = 4;
    headers[138].values = costA;
    headers[139].columns = 4;
    headers[139].values = costB;
    balance.block = headers.data();
    PublishBalanceTable(&balance);
    Inputs::Current() = &in;
    MotionRuntime& rt = GetCharaArea().motion;
    rt.isLeader = [](CCharMgr*) { return Inputs::Current()->leader; };
    rt.actionPressed = [](int32_t a) { return Inputs::Has(Inputs::Current()->pressed, a); };
    rt.actionInput = [](int32_t a, int32_t mode) {
      return Inputs::Has(mode == 0 ? Inputs::Current()->held : Inputs::Current()->pressed, a) ? 1 : 0;
    };
    rt.padActionInput = [](int32_t a) { return Inputs::Has(Inputs::Current()->pads, a); };
    GetCharaArea().statusHooks.voice = [](GameScene*, int32_t member, int32_t situation) {
      Inputs::Current()->voices.emplace_back(member, situation);
      return true;
    };
  }
  ~Stage() {
    MotionRuntime& rt = GetCharaArea().motion;
    rt.isLeader = nullptr;
    rt.actionPressed = nullptr;
    rt.actionInput = nullptr;
    rt.padActionInput = nullptr;
    GetCharaArea().statusHooks.voice = nullptr;
    PublishBalanceTable(nullptr);
    p.Game()->scene = nullptr;
    MemFree(scene);
    Inputs::Current() = nullptr;
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  CCharMgr* C() { return p.Character(); }
  AnimSlot& S(int i = 0) { return C()->m_anim[i]; }
  int32_t M(const char* name) { return p.Motion(name); }
  std::string Step(int frames = 1) {
    return CaptureStdout([&] {
      for (int i = 0; i < frames; ++i) p.Step(1.0f);
    });
  }
  std::string Start(const char* name) {
    return CaptureStdout([&] { C()->SetMainMotionByName(name, 0, 1); });
  }
};

size_t MotionSlotControlCount(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

// ---- Change entries ---------------------------------------------------------------------------

TEST(MotionChanges, EntriesByKind) {
  Stage st({"ANIMATION a 1 { Wait(100); }", "ANIMATION t 1 { Process(7); Wait(100); }"});
  ASSERT_GE(st.row, 0);
  using Setup = std::function<void(Stage&)>;
  auto none = [](Stage&) {};
  // A seed whose first roll is below 650 and one whose first roll is not.
  uint32_t low = 0, high = 0;
  for (uint32_t seed = 1; seed < 200 && (!low || !high); ++seed) {
    hal::CrtSrand(seed);
    (hal::CrtRand() % 1000 < 650 ? low : high) = seed;
  }
  ASSERT_TRUE(low && high);
  const struct {
    const char* what;
    bool leader;
    int32_t kind;
    Setup setup;
    bool taken;
  } cases[] = {
      {"leader 1: action 132 pressed", true, 1, [](Stage& s) { s.in.pressed = {132}; }, true},
      {"leader 1: EX cost on, gauge empty", true, 1,
       [](Stage& s) {
         s.in.pressed = {132};
         s.scene->exCostSwitch = 1;
       },
       false},
      {"leader 1: nothing pressed", true, 1, none, false},
      {"leader 2: action 133", true, 2, [](Stage& s) { s.in.pressed = {133}; }, true},
      {"leader 3: pad 23", true, 3, [](Stage& s) { s.in.pads = {23}; }, true},
      {"leader 3: pad 23 without control", true, 3,
       [](Stage& s) {
         s.in.pads = {23};
         s.scene->flags[616] = 2;
       },
       false},
      {"leader 4: action 104", true, 4, [](Stage& s) { s.in.pressed = {104}; }, true},
      {"leader 5: pad 5", true, 5, [](Stage& s) { s.in.pads = {5}; }, true},
      {"leader 6: pad 24", true, 6, [](Stage& s) { s.in.pads = {24}; }, true},
      {"leader 7: pad 6", true, 7, [](Stage& s) { s.in.pads = {6}; }, true},
      {"leader 8: pad 7, pad 6 pressed instead", true, 8, [](Stage& s) { s.in.pads = {6}; }, false},
      {"leader 8: pad 7", true, 8, [](Stage& s) { s.in.pads = {7}; }, true},
      {"leader 10: left the ground", true, 10,
       [](Stage& s) {
         s.C()->m_onGround = 0;
         s.C()->m_wasOnGround = 1;
       },
       true},
      {"leader 10: landed", true, 10,
       [](Stage& s) {
         s.C()->m_onGround = 1;
         s.C()->m_wasOnGround = 0;
       },
       false},
      {"leader 11: falling", true, 11,
       [](Stage& s) {
         s.C()->m_onGround = 0;
         s.C()->m_vSpeed = -0.5f;
       },
       true},
      {"leader 16: action 104 held", true, 16, [](Stage& s) { s.in.held = {104}; }, false},
      {"leader 16: action 104 not held", true, 16, none, true},
      {"leader 9 never fires", true, 9, [](Stage& s) { s.C()->m_onGround = 1; }, false},
      {"leader 12 never fires", true, 12, [](Stage& s) { s.C()->m_flags = kCharFlagInWater; }, false},
      {"leader 13: the float above 0.2", true, 13, [](Stage& s) { s.C()->m_changeFloat = 0.3f; }, true},
      {"leader 14: the change trigger", true, 14, [](Stage& s) { s.C()->m_changeTrigger = 1; }, true},
      {"leader 15: act flag 0x1", true, 15,
       [](Stage& s) { SetActFlagBits(s.C(), s.C()->m_anim, 2, 0, kActHitLight); }, true},
      {"leader 17: no act flag 0x2", true, 17, none, false},
      {"leader: scene holds control", true, 1,
       [](Stage& s) {
         s.in.pressed = {132};
         s.scene->byteFlags = 0x08;
       },
       false},
      {"other 1: no control, a target", false, 1, [](Stage& s) {
         s.scene->flags[616] = 2;
         s.C()->m_target = s.C();
       }, true},
      {"other 1: control free", false, 1, [](Stage& s) { s.C()->m_target = s.C(); }, false},
      {"other 1: held active party member", false, 1,
       [](Stage& s) {
         s.scene->flags[616] = 2;
         s.p.Game()->partyHold = 1;
         s.C()->m_target = s.C();
         GetCharaArea().motion.isActivePartyMember = [](CCharMgr*) { return true; };
       },
       false},
      {"other 2: step byte 1", false, 2, [](Stage& s) { s.C()->m_stepByte = 1; }, false},
      {"other 2: step byte 0", false, 2, none, true},
      {"other 3: roll below 650", false, 3, [low](Stage&) { hal::CrtSrand(low); }, true},
      {"other 5: roll of 650 or more", false, 5, [high](Stage&) { hal::CrtSrand(high); }, false},
      {"other 7: frame word not a multiple of 4", false, 7,
       [low](Stage& s) {
         hal::CrtSrand(low);
         s.p.Game()->frameCounter = 2;
       },
       false},
      {"other 4: party kind without control", false, 4,
       [](Stage& s) {
         s.C()->m_kind = 1;
         s.scene->flags[616] = 2;
       },
       true},
      {"other 4: not a party kind", false, 4, [](Stage& s) { s.scene->flags[616] = 2; }, false},
      {"other 10 never fires", false, 10, [](Stage& s) { s.C()->m_wasOnGround = 1; }, false},
      {"other 16: not a party member", false, 16, [](Stage& s) { s.in.held = {104}; }, true},
      {"other 13: the float above 0.2", false, 13, [](Stage& s) { s.C()->m_changeFloat = 0.3f; }, true},
  };
  for (const auto& c : cases) {
    // A clean state: motion a, nothing pressed, on the ground, control free.
    st.in = Inputs{};
    st.in.leader = c.leader;
    Inputs::Current() = &st.in;
    CCharMgr* ch = st.C();
    ch->m_onGround = ch->m_wasOnGround = 1;
    ch->m_vSpeed = 0.0f;
    ch->m_kind = 2;
    ch->m_flags = 0;
    ch->m_target = nullptr;
    ch->m_changeFloat = 0.0f;
    ch->m_stepByte = 0;
    st.scene->exCostSwitch = 0;
    st.scene->byteFlags = 0;
    st.scene->flags[616] = 0;
    st.p.Game()->partyHold = 0;
    st.p.Game()->frameCounter = 4;
    GetCharaArea().motion.isActivePartyMember = nullptr;
    st.Start("a");
    AnimSlot& s = st.S(1);  // entries armed by the second main slot restart both
    s.set.changeKind[0] = 0xFF;  // a negative kind: an empty entry
    s.set.changeTarget[0] = static_cast<int16_t>(st.M("a"));
    s.set.changeKind[1] = static_cast<uint8_t>(c.kind);
    s.set.changeTarget[1] = static_cast<int16_t>(st.M("t"));
    c.setup(st);
    CaptureStdout([&] { ch->CheckSlotChanges(ch->m_anim, 1, 2); });
    const int32_t want = c.taken ? st.M("t") : st.M("a");
    EXPECT_EQ(st.S(0).currentMotion, want) << c.what;
    EXPECT_EQ(st.S(1).currentMotion, want) << c.what;
    // The new motion's first statement ran through the settling before any frame step.
    EXPECT_EQ(st.S(0).script.processNo, c.taken ? 7 : -1) << c.what;
    EXPECT_EQ(ch->m_changeTrigger, 0) << c.what;
  }
  GetCharaArea().motion.isActivePartyMember = nullptr;
}

TEST(MotionChanges, Kind15ClearsTheActFlagInEverySlot) {
  Stage st({"ANIMATION a 1 { Wait(100); }", "ANIMATION t 1 { Wait(100); }"});
  st.Start("a");
  st.S(1).actFlags.fetch_or(kActHitLight);
  RefreshMotionAggregates(st.C());
  st.S(0).set.changeKind[0] = 15;
  st.S(0).set.changeTarget[0] = static_cast<int16_t>(st.M("t"));
  st.S(0).set.changeKeep[0] = 1;  // no reset: the started motion's record keeps its flags
  st.C()->CheckSlotChanges(st.C()->m_anim, 0, 2);
  EXPECT_EQ(st.S(0).script.scriptBase, st.p.Row()->animations[st.M("t")].stream);
  EXPECT_EQ(st.S(1).actFlags.load() & kActHitLight, 0u);
  EXPECT_FALSE(st.C()->HasSlotChangeKind(st.C()->m_anim, 2, 15));
}

// The EX-charged chain pays its cost from the gauge; crossing a quarter gives one party line.
TEST(MotionChanges, ExChargeCrossingAQuarterSpeaksOnce) {
  Stage st({"ANIMATION a 1 { Wait(100); }", "ANIMATION t 1 { Wait(100); }"});
  st.in.leader = true;
  st.in.pressed = {132};
  st.scene->exCostSwitch = 1;
  st.C()->m_partyIndex = 3;
  // Difficulty none: column 1; cost 0.5 x 1 x 100000 = 50000, i.e. 0.005 of the gauge.
  st.p.Game()->tensionGauge().store(2520000);
  const int32_t expected[] = {2470000, 2420000};
  for (int32_t after : expected) {
    st.Start("a");
    st.S(0).set.changeKind[0] = 1;
    st.S(0).set.changeTarget[0] = static_cast<int16_t>(st.M("t"));
    CaptureStdout([&] { st.C()->CheckSlotChanges(st.C()->m_anim, 0, 2); });
    EXPECT_EQ(st.p.Game()->tensionGauge().load(), after);
  }
  ASSERT_EQ(st.in.voices.size(), 1u);
  EXPECT_EQ(st.in.voices[0], std::make_pair(2, 31));
  // A timed bonus of value 1: r = -0.5, the cost times 1.5.
  st.scene->exBonusTime = 10.0f;
  st.scene->exBonusValue = 1.0f;
  st.Start("a");
  st.S(0).set.changeKind[0] = 1;
  st.S(0).set.changeTarget[0] = static_cast<int16_t>(st.M("t"));
  CaptureStdout([&] { st.C()->CheckSlotChanges(st.C()->m_anim, 0, 2); });
  EXPECT_EQ(st.p.Game()->tensionGauge().load(), 2420000 - 75000);
}

// Two motions that arm a change back to each other, taken at once every time: the changes taken
// while the first one settles do not settle again, so the frame ends.
TEST(MotionChanges, ChangesTakenWhileSettlingDoNotRecurse) {
  Stage st({"ANIMATION a 1 { Process(1); SetEventChangeAnime(-1, 2, t); Wait(100); }",
            "ANIMATION t 1 { Process(2); SetEventChangeAnime(-1, 2, a); Wait(100); }"});
  st.Start("a");
  st.Step(2);
  const int32_t m = st.S(0).currentMotion;
  EXPECT_TRUE(m == st.M("a") || m == st.M("t"));
  EXPECT_EQ(st.C()->m_changeSettling, 0);
}

// ---- State commands ---------------------------------------------------------------------------

TEST(MotionState, SetEventChangeAnime) {
  const struct {
    const char* what;
    std::string script;
    bool landed;
    const char* motion;  // after one frame
    int32_t kind0;
    int32_t keep0;
  } cases[] = {
      {"kind 9 landed: at once, the new script in the same frame",
       "SetEventChangeAnime(-1, 9, t); Wait(100);", true, "t", 0, 0},
      {"kind 9 in the air: armed", "SetEventChangeAnime(-1, 9, t); Wait(100);", false, "a", 9, 0},
      {"kind 11 falling: at once", "SetEventChangeAnime(-1, 11, t); Wait(100);", false, "t", 0, 0},
      {"next anime: armed without reset", "SetEventNextAnime(-1, 5, t); Wait(100);", true, "a", 5, 1},
      {"kind 0 clears the entries", "SetEventChangeAnime(-1, 5, t); SetEventChangeAnime(-1, 0, x); Wait(100);",
       true, "a", 0, 0},
      {"unknown motion arms nothing", "SetEventChangeAnime(-1, 5, nowhere); Wait(100);", true, "a", 0, 0},
  };
  for (const auto& c : cases) {
    Stage st({"ANIMATION a 1 { " + c.script + " }", "ANIMATION t 1 { Process(7); Wait(100); }"});
    st.C()->m_onGround = c.landed ? 1 : 0;
    st.C()->m_vSpeed = c.landed ? 0.0f : -1.0f;
    st.Start("a");
    const std::string log = st.Step();
    EXPECT_EQ(st.S(0).currentMotion, st.M(c.motion)) << c.what;
    EXPECT_EQ(st.S(0).set.changeKind[0], c.kind0) << c.what;
    EXPECT_EQ(st.S(0).set.changeKeep[0], c.keep0) << c.what;
    if (std::strcmp(c.motion, "t") == 0) {
      EXPECT_EQ(st.S(0).script.processNo, 7) << c.what;
    }
    if (c.script.find("nowhere") != std::string::npos) {
      EXPECT_NE(log.find("Not Defined AnimationName in SetEventChangeAnime\n"), std::string::npos) << log;
    }
  }
}

// Kinds 9 and 12 armed on a character in the air never fire later, landed or not.
TEST(MotionState, ArmedKinds9And12NeverFire) {
  Stage st({"ANIMATION a 1 { SetEventChangeAnime(-1, 9, t); SetEventChangeAnime(-1, 12, t); Wait(100); }",
            "ANIMATION t 1 { Wait(100); }"});
  st.C()->m_onGround = 0;
  st.Start("a");
  st.Step();
  EXPECT_TRUE(st.C()->HasSlotChangeKind(st.C()->m_anim, 1, 9));
  EXPECT_TRUE(st.C()->HasSlotChangeKind(st.C()->m_anim, 1, 12));
  st.C()->m_onGround = 1;
  st.C()->m_flags = kCharFlagInWater;
  st.in.leader = true;
  st.Step(3);
  EXPECT_EQ(st.S(0).currentMotion, st.M("a"));
}

TEST(MotionState, InfoFlagFlagsWindowsAndChargeReset) {
  Stage st({"ANIMATION a 1 { SetInfoFlag(-1, 1, 0x10); SetInfoFlag(-1, 0, 0x1); Wait(100); }",
            "ANIMATION b 1 { Wait(100); }",
            "ANIMATION f 1 { SetFlag(20000, 5); SetFlag(-1, 5); SetFlag(19999, 6); Wait(100); }",
            "ANIMATION w 1 { InputJumpStart(1); InputStepStart(-1); Wait(100); }",
            "ANIMATION r 1 { TameReset(); Process(3); Wait(100); }"});
  // The option word changes for the motion and comes back at the next start, the parked bit kept.
  st.C()->m_flags = 0x3u;
  st.Start("a");
  st.Step();
  EXPECT_EQ(st.C()->m_flags, 0x12u);
  EXPECT_EQ(st.S(0).set.infoFlags, 0x3);
  st.C()->m_flags |= kCharFlagParked;
  st.Start("b");
  EXPECT_EQ(st.C()->m_flags, kCharFlagParked | 0x3u);
  // Game flags: out of range logged and left alone.
  st.Start("f");
  std::string log = st.Step();
  EXPECT_EQ(MotionSlotControlCount(log, "SetFlag flag_no okashii\n"), 2u) << log;
  EXPECT_EQ(st.p.Game()->gameFlags[19999], 6);
  // Input windows: a filter for the other slot of a layered motion still clears the latch.
  st.Start("w");
  st.S(0).jumpKeyAccepted = st.S(0).stepKeyAccepted = 1;
  st.S(1).subMotionNode = st.p.Model()->FindNode("n5", nullptr);
  st.Step();
  st.S(1).subMotionNode = nullptr;
  EXPECT_EQ(st.S(0).jumpKeyAccepted, 0);
  EXPECT_EQ(st.S(0).set.jumpInputOpen, 0);
  EXPECT_EQ(st.S(0).stepKeyAccepted, 0);
  EXPECT_EQ(st.S(0).set.stepInputOpen, 1);
  // The charge reset: a companion keeps the charge but its run ends for the frame.
  st.scene->chargeValue = 99;
  st.Start("r");
  st.Step();
  EXPECT_EQ(st.scene->chargeValue, 99);
  EXPECT_EQ(st.S(0).script.processNo, -1);
  st.Step();
  EXPECT_EQ(st.S(0).script.processNo, 3);
  st.in.leader = true;
  st.Start("r");
  st.Step();
  EXPECT_EQ(st.scene->chargeValue, 0);
}

// ---- Slot control -----------------------------------------------------------------------------

TEST(MotionSlotControl, ChangeCommands) {
  const struct {
    const char* what;
    std::string script;
    bool pairedSame;  // the second main slot plays a layered motion: the same one, or b
    const char* slot0;
    const char* slot1;
    int32_t process0;
    bool logged;
  } cases[] = {
      {"Change runs the new script in the same pass", "Change(t); Process(1);", true, "t", "a", 7, false},
      {"Change to an unknown motion goes on", "Change(nowhere); Process(1); Wait(100);", true, "a", "a", 1, true},
      {"Change2 changes the paired slot playing the same motion", "Change2(t);", true, "t", "t", 7, false},
      {"Change2 leaves a paired slot playing another motion", "Change2(t);", false, "t", "b", 7, false},
      {"CheckChange without a pending motion", "CheckChange(0); Process(1); Wait(100);", true, "a", "a", 1, false},
  };
  for (const auto& c : cases) {
    Stage st({"ANIMATION a 1 { " + c.script + " }", "ANIMATION b 1 { Wait(100); }",
              "ANIMATION t 1 { Process(7); Wait(100); }"});
    CNode* layer = st.p.Model()->FindNode("n5", nullptr);
    st.Start("a");
    st.S(1).subMotionNode = layer;
    CaptureStdout([&] { st.C()->SetMainMotionByName(c.pairedSame ? "a" : "b", 1, 1); });
    const std::string log = CaptureStdout([&] { st.C()->RunMotionScript(st.C()->m_anim, 2, 0, 1, 0, 0, 1, 1); });
    EXPECT_EQ(st.S(0).currentMotion, st.M(c.slot0)) << c.what;
    EXPECT_EQ(st.S(1).currentMotion, st.M(c.slot1)) << c.what;
    EXPECT_EQ(st.S(0).script.processNo, c.process0) << c.what;
    EXPECT_EQ(log.find("Not Defined AnimationName in Change\n") != std::string::npos, c.logged) << c.what << log;
    st.S(1).subMotionNode = nullptr;
  }
}

TEST(MotionSlotControl, LocksFiltersAndValues) {
  Stage st({"ANIMATION lock 1 { EnableChange(1, 0); Wait(100); }",
            "ANIMATION lock0 1 { EnableChange(0, 0); Wait(100); }",
            "ANIMATION sync 1 { Synchro(-1, t); Wait(100); }",
            "ANIMATION atk 1 { AttackFlag(3); Priority(4); InputStart(1); Wait(100); }",
            "ANIMATION t 1 { Wait(100); }"});
  CNode* layer = st.p.Model()->FindNode("n5", nullptr);
  const struct {
    const char* what;
    const char* motion;
    bool layered;
    std::function<void(Stage&)> check;
  } cases[] = {
      {"EnableChange for slot 1 in slot 0 of a layered motion", "lock", true,
       [](Stage& s) { EXPECT_EQ(s.S(0).changeLocked, 0); }},
      {"EnableChange for slot 1 without layering", "lock", false, [](Stage& s) { EXPECT_EQ(s.S(0).changeLocked, 1); }},
      {"EnableChange for slot 0 of a layered motion", "lock0", true,
       [](Stage& s) { EXPECT_EQ(s.S(0).changeLocked, 1); }},
      {"Synchro without a layered motion does nothing", "sync", false,
       [](Stage& s) { EXPECT_EQ(s.S(0).script.synchroMotion, -1); }},
      {"Synchro on a layered pair", "sync", true,
       [](Stage& s) { EXPECT_EQ(s.S(0).script.synchroMotion, s.M("t")); }},
      {"AttackFlag 3 beside 5, priority, input window filtered", "atk", true,
       [](Stage& s) {
         EXPECT_EQ(s.C()->m_attackLevel, 5);
         EXPECT_EQ(s.S(0).priority, 4);
         EXPECT_EQ(s.S(0).keyAccepted, 0);
         EXPECT_EQ(s.S(0).set.inputOpen, 0);
       }},
  };
  for (const auto& c : cases) {
    st.Start(c.motion);
    st.S(0).subMotionNode = st.p.Model();
    st.S(1).subMotionNode = c.layered ? layer : nullptr;
    st.S(1).set.attackFlag = 5;
    st.S(0).keyAccepted = 1;
    CaptureStdout([&] { st.C()->RunMotionScript(st.C()->m_anim, 2, 0, 1, 0, 0, 1, 1); });
    c.check(st);
    st.S(1).subMotionNode = nullptr;
  }
}

// ---- Animation, sub slots and nodes -------------------------------------------------------------

TEST(MotionSlotControl, AnimationLoopKeepsThePhase) {
  const struct {
    const char* what;
    float speed;  // the running base speed
    const char* direction;
    float expected;
  } cases[] = {
      {"forward keeps phase 25", 1.0f, "x", 25.0f},
      {"running backward: phase 5 from the end, a backward restart goes on at 25", -1.0f, "reverse", 25.0f},
      {"running backward, restarted forward: phase 5", -1.0f, "x", 5.0f},
  };
  for (const auto& c : cases) {
    Stage st({std::string("ANIMATION a 1 { AnimationLoop(run, ") + c.direction + ", 1, 0); Wait(100); }"});
    st.Start("a");
    AnimSlot& s = st.S(0);
    s.rangeIndex = 1;  // run, 0-30
    s.loop = 1;
    s.runFrame = 25.0f;
    s.baseSpeed = c.speed;
    CaptureStdout([&] { st.C()->RunMotionScript(st.C()->m_anim, 2, 0, 1, 0, 0, 1, 1); });
    EXPECT_FLOAT_EQ(s.runFrame, c.expected) << c.what;
    EXPECT_EQ(s.loop, 1) << c.what;
  }
  // Another range starts at its first frame; a zero-length range wraps to its start.
  Stage st({"ANIMATION a 1 { AnimationLoop(walk, x, 1, 0); Wait(100); }",
            "ANIMATION p 1 { AnimationLoop(pose, x, 1, 0); Wait(100); }"});
  st.Start("a");
  st.S(0).rangeIndex = 1;
  st.S(0).loop = 1;
  st.S(0).runFrame = 25.0f;
  st.Step();
  EXPECT_EQ(st.S(0).rangeIndex, 0);
  EXPECT_FLOAT_EQ(st.S(0).outputFrame, 10.0f);
  st.Start("p");
  st.S(0).rangeIndex = 2;
  st.S(0).loop = 1;
  st.S(0).runFrame = 1e9f;
  st.Step();
  EXPECT_TRUE(std::isfinite(st.S(0).runFrame));
  EXPECT_FLOAT_EQ(st.S(0).outputFrame, 5.0f);
}

TEST(MotionSlotControl, SkipAnimation) {
  const struct {
    const char* what;
    const char* direction;
    const char* args;
    float expected;
  } cases[] = {
      {"forward past the end stops at 40", "x", "100, 0", 40.0f},
      {"backward past the start stops at 10", "reverse", "100, 0", 10.0f},
      {"forward by 5 with blend 0.5 jumps", "x", "5, 0.5", 15.0f},
      {"backward by 5", "reverse", "5, 0", 35.0f},
  };
  for (const auto& c : cases) {
    Stage st({std::string("ANIMATION a 1 { Animation(walk, ") + c.direction + ", 1, 0); SkipAnimation(" + c.args +
              "); Wait(100); }"});
    st.Start("a");
    CaptureStdout([&] { st.C()->RunMotionScript(st.C()->m_anim, 2, 0, 1, 0, 0, 1, 1); });
    EXPECT_FLOAT_EQ(st.S(0).outputFrame, c.expected) << c.what;
    EXPECT_EQ(st.S(0).blendLeft, 0.0f) << c.what;
  }
}

// A sub slot's script runs only while its mode is set; a mode set on one slot leaves the others.
TEST(MotionSlotControl, SubSlotRunsWhileItsModeIsSet) {
  Stage st({"ANIMATION sub 1 { ChangeSub(1, t); ChangeSub(3, t); Wait(100); }",
            "ANIMATION t 1 { Animation(walk, x, 1, 0); Wait(100); }"});
  AnimSlot& s1 = st.S(kAnimMainSlots + 1);
  AnimSlot& s3 = st.S(kAnimMainSlots + 3);
  st.Start("sub");
  st.Step();
  ASSERT_EQ(s3.currentMotion, st.M("t"));
  EXPECT_EQ(s1.rangeIndex, -1);
  EXPECT_EQ(s3.rangeIndex, -1);
  st.C()->SetSubSlotMode(3, 1);
  st.Step(3);
  EXPECT_EQ(s3.rangeIndex, 0);  // walk
  EXPECT_FLOAT_EQ(s3.script.commandTime, 3.0f);
  EXPECT_FLOAT_EQ(s3.elapsed, 3.0f);
  EXPECT_EQ(s1.rangeIndex, -1);
  // Back at 0 the slot stands still; another slot's mode starts that one.
  st.C()->SetSubSlotMode(3, 0);
  st.C()->SetSubSlotMode(1, 1);
  st.Step(2);
  EXPECT_FLOAT_EQ(s3.script.commandTime, 3.0f);
  EXPECT_EQ(s1.rangeIndex, 0);
  EXPECT_FLOAT_EQ(s1.script.commandTime, 2.0f);
  // And set again, it goes on where it stood.
  st.C()->SetSubSlotMode(3, 1);
  st.Step();
  EXPECT_FLOAT_EQ(s3.script.commandTime, 4.0f);
}

// A main motion started with reset shows the skip nodes the last motion hid and frees their
// slots; without reset they stay.
TEST(MotionSlotControl, ResetStartClearsTheHideSlots) {
  Stage st({"ANIMATION skip 1 { SkipNode(n3, 1); SkipNode(n4, 1); Wait(100); }", "ANIMATION t 1 { Wait(100); }"});
  GetCharaArea().motion.clearNodeHideFlags = [](CCharMgr* c) { ClearNodeHideFlags(&c->m_nodeLists.skip); };
  constexpr uint32_t kHidden = 0x2000;  // the node state bit a hide sets
  CNode* n3 = st.p.Model()->FindNode("n3", nullptr);
  SkipNodeList& hides = st.C()->m_nodeLists.skip;
  st.Start("skip");
  st.Step();
  ASSERT_EQ(hides.hideNodes[0], n3);
  n3->SetState(kHidden);
  CaptureStdout([&] { st.C()->SetMainMotionByName("t", 0, 0); });
  EXPECT_EQ(hides.hideNodes[0], n3);
  st.Start("t");
  for (int32_t i = 0; i < kSkipHideSlots; ++i) EXPECT_EQ(hides.hideNodes[i], nullptr) << i;
  EXPECT_EQ(n3->m_state & kHidden, 0u);
  GetCharaArea().motion.clearNodeHideFlags = nullptr;
}

TEST(MotionSlotControl, SubSlotsAndNodes) {
  Stage st({"ANIMATION blend 1 { SetSubMotionBlend(2, 0.2, 4, 1); Wait(100); }",
            "ANIMATION bad 1 { SetSubMotionBlend(8, 1, 1, 1); SetSubMotionBlend(-1, 1, 1, 1); ChangeSub(-1, t); "
            "ChangeSub(8, t); SetSubMotionNode(-1, n3, 1); SetSubMotionNode(8, n3, 1); Wait(100); }",
            "ANIMATION sub 1 { ChangeSub(1, t); ChangeSub(2, nowhere); Wait(100); }",
            "ANIMATION skip 1 { SkipNode(n3, 1); SkipNode(n3, 0); SkipNode(n4, 1); Wait(100); }",
            "ANIMATION ik 1 { IKOn(-1, n2, 0); Wait(100); }",
            "ANIMATION ikon 1 { IKOn(-1, n2, 1); Wait(100); }",
            "ANIMATION t 1 { Wait(100); }"});
  // A blend half done (0 to 1 over 10, linear, 5 elapsed): the new one starts from 0.5.
  AnimSlot& sub2 = st.S(kAnimMainSlots + 2);
  st.Start("blend");
  sub2.blendRateFrom = 0.0f;
  sub2.blendRateTo = 1.0f;
  sub2.blendRateDuration = 10.0f;
  sub2.blendRateElapsed = 5.0f;
  sub2.blendRateCurve = 1;
  st.Step();
  EXPECT_FLOAT_EQ(sub2.blendRateFrom, 0.5f);
  EXPECT_FLOAT_EQ(sub2.blendRateTo, 0.2f);
  EXPECT_FLOAT_EQ(sub2.blendRateDuration, 4.0f);
  EXPECT_EQ(sub2.blendRateElapsed, 0.0f);
  // Sub-slot indices outside 0-7 are refused, each with a message.
  st.Start("bad");
  std::string log = st.Step();
  EXPECT_EQ(MotionSlotControlCount(log, "outside 0-7"), 6u) << log;
  // ChangeSub starts the motion on the sub slot; an unknown one is logged, pending -1.
  st.Start("sub");
  log = st.Step();
  EXPECT_EQ(st.S(kAnimMainSlots + 1).currentMotion, st.M("t"));
  EXPECT_EQ(st.S(kAnimMainSlots + 2).pendingMotion, -1);
  EXPECT_NE(log.find("Not Defined AnimationName in ChangeSub\n"), std::string::npos);
  // A held sub slot keeps its motion.
  st.C()->m_subSlotHold[1] = 1;
  st.S(kAnimMainSlots + 1).currentMotion = -1;
  st.Start("sub");
  st.Step();
  EXPECT_EQ(st.S(kAnimMainSlots + 1).currentMotion, -1);
  st.C()->m_subSlotHold[1] = 0;
  // SkipNode: the node already listed only changes state; a full list is logged.
  CNode* n3 = st.p.Model()->FindNode("n3", nullptr);
  CNode* n4 = st.p.Model()->FindNode("n4", nullptr);
  st.Start("skip");
  st.Step();
  SkipNodeList& hides = st.C()->m_nodeLists.skip;
  EXPECT_EQ(hides.hideNodes[0], n3);
  EXPECT_EQ(hides.hideStates[0], 0);
  EXPECT_EQ(hides.hideNodes[1], n4);
  for (int32_t i = 0; i < kSkipHideSlots; ++i)  // a full list of other nodes, compared only
    hides.hideNodes[i] = reinterpret_cast<CNode*>(static_cast<uintptr_t>(64 * (i + 1)));
  st.Start("skip");
  log = st.Step();
  EXPECT_NE(log.find("AddSkipNode tarin\n"), std::string::npos) << log;
  for (int32_t i = 0; i < kSkipHideSlots; ++i) hides.hideNodes[i] = nullptr, hides.hideStates[i] = 0;
  // IKOn: the bit in the node's flags and in its subtree's state.
  CNode* n2 = st.p.Model()->FindNode("n2", nullptr);
  st.Start("ik");
  st.Step();
  EXPECT_NE(n2->m_flags & 0x1000u, 0u);
  EXPECT_NE(n4->m_state & 0x1000u, 0u);
  st.Start("ikon");
  st.Step();
  EXPECT_EQ(n2->m_flags & 0x1000u, 0u);
  EXPECT_EQ(n4->m_state & 0x1000u, 0u);
}
