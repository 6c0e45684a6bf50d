#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "model/node.h"
#include "support/bench_scripts.h"
#include "support/capture.h"
#include "support/combat_bench.h"
#include "support/recording_present.h"

namespace combat_milestone_test {
namespace {

using combatbench::Bench;
using combatbench::Fighter;
using combatbench::kFighterMotions;

// A bench fighter that plays its motions through the real slots and compiled scripts; motion
// starts are still recorded.
class ScriptFighter : public Fighter {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t a, int32_t b) override {
    Note("set", motion);
    return CCharMgr::SetMainMotion(motion, a, b);
  }
  int32_t SetMainMotionByName(const char* name, int32_t a, int32_t b) override {
    return SetMainMotion(MotionOf(name), a, b);
  }
  int32_t RequestMainMotion(int32_t motion, int32_t a, int32_t b) override {
    Note("request", motion);
    return CCharMgr::RequestMainMotion(motion, a, b);
  }
  int32_t RequestMainMotionByName(const char* name, int32_t a, int32_t b) override {
    return RequestMainMotion(MotionOf(name), a, b);
  }
  int32_t AdvanceSlotMotion(float a, float b, int32_t c) override { return CCharMgr::AdvanceSlotMotion(a, b, c); }

 private:
  void Note(const char* how, int32_t motion) {
    std::lock_guard<std::mutex> hold(recordLock);
    started.push_back(std::string(how) + ":" + NameOf(motion));
  }
};

// Every reaction plays a few frames and returns to waiting; the attack plays its sound, spawns
// its attack effect, pushes the other away with a blast and returns to waiting.
std::string MotionSetText() {
  std::string t = "[MOTIONSET]\r\nNAME \"bench\"\r\nSET (pose, 0, 100)\r\n";
  for (const char* name : kFighterMotions) {
    const std::string n = name;
    std::string body;
    if (n == "ANI_WAIT" || n.rfind("ANI_DEAD", 0) == 0)
      body = "Animation(pose, x, 1, 0); Wait(1000);";
    else if (n == "ANI_ATTACK")
      body =
          "Animation(pose, x, 1, 0); Wait(2); PlaySE(0, 120, 0.0, 0.0, 1.0, 1.0, 100, 0, 0, 0, 0, 1.0, 0); "
          "Effect(900, 0.0, 1.5, 1.0, 0.0, 0, 0, 0, 1.0, 1.0, 0, 1.0, 1.0); Wait(1); "
          "Blast(0, 8.0, 1, 100, 0, 0); Wait(3); Next(ANI_WAIT);";
    else
      body = "Animation(pose, x, 1, 0); Wait(4); Next(ANI_WAIT);";
    t += "ANIMATION " + n + " 1 { " + body + " }\r\n";
  }
  return t + "[MOTIONSET_END]\r\n";
}

struct Duel {
  Bench bench;
  RecordingPresent rec;
  BenchScripts scripts{bench.world.context, VELMARCH_DEMO_SOURCE};
  std::vector<std::unique_ptr<CNode>> models;
  int32_t row = -1;

  Duel() {
    CaptureStdout([&] { row = scripts.Load(MotionSetText(), "bench"); });
  }
  ~Duel() {
    for (ScriptFighter* f : fighters) {
      for (AnimSlot& s : f->m_anim) s.subMotionNode = nullptr;
      f->m_model = nullptr;
      f->m_objSetIndex = -1;
      f->m_motionSetLoaded = 0;
    }
    for (std::unique_ptr<CNode>& m : models) m->Release(0);
  }
  ScriptFighter* Bind(ScriptFighter* f, float x, float y, float yaw) {
    models.push_back(std::make_unique<CNode>());
    f->m_objSetIndex = row;
    f->m_motionSetLoaded = 1;
    f->m_model = models.back().get();
    f->m_anim[0].subMotionNode = f->m_model;
    f->m_pos = Vec4{x, y, 0.0f, 1.0f};
    f->m_yaw = yaw;
    f->m_unseenTime = 10.0f;
    TCMemMgr::Add(&GamePool(kPoolArgBs), f);
    fighters.push_back(f);
    f->SetMainMotionByName("ANI_WAIT", 0, 1);
    return f;
  }
  std::vector<ScriptFighter*> fighters;
};

std::string Motion(Fighter* f) { return f->NameOf(f->m_anim[0].currentMotion); }

}  // namespace

// A leader and a monster trade attacks from their compiled scripts. A fake attack pass turns
// each attack effect spawned this frame into a hit of the other fighter through ResolveAttackHit;
// the trace shows the sounds, hits (result), reactions (level, flags: the hit's, then the blast's
// push one frame after), HP and motions frame by frame until the monster dies on the third hit.
TEST(CombatMilestone, TwoFightersTradeBlowsUntilTheMonsterDies) {
  Duel d;
  ASSERT_GE(d.row, 0);
  Bench& b = d.bench;
  b.fill = 999;  // no chance rolls succeed
  ScriptFighter* hero = b.AddAs<ScriptFighter>(1, 10, 300.0f, 300.0f, 60.0f, 0.0f);
  b.world.context->objects->partySlots[0].character = hero;
  b.world.scene->save.partyOrder.member[0] = 0;
  b.world.context->objects->leader = hero;
  hero->m_typeId = 1;
  ScriptFighter* beast = b.AddAs<ScriptFighter>(4, 10, 120.0f, 120.0f, 40.0f, 0.0f);
  beast->m_typeId = 0x100001;
  d.Bind(hero, 0.0f, -3.0f, 3.14159265f);
  d.Bind(beast, 0.0f, 0.0f, 0.0f);

  std::vector<std::string> trace;
  size_t effectsSeen = 0, soundsSeen = 0, heroReacts = 0, beastReacts = 0;
  // The hero attacks on frames 1 and 11 and 21, the beast on frame 6 and 16.
  for (int frame = 1; frame <= 30; ++frame) {
    if (frame % 10 == 1 && ShownHp(hero) >= 1.0f) hero->SetMainMotionByName("ANI_ATTACK", 0, 1);
    if (frame % 10 == 6 && ShownHp(beast) >= 1.0f) beast->SetMainMotionByName("ANI_ATTACK", 0, 1);
    ++b.world.context->frameCounter;
    for (ScriptFighter* f : d.fighters) f->AdvanceSlotMotion(1.0f, 1.0f, -1);
    std::string line = std::to_string(frame);
    for (; soundsSeen < d.rec.sounds.size(); ++soundsSeen) line += " se" + std::to_string(d.rec.sounds[soundsSeen].request.id);
    for (; effectsSeen < d.rec.effects.size(); ++effectsSeen) {
      auto* attacker = static_cast<ScriptFighter*>(static_cast<CCharMgr*>(d.rec.effects[effectsSeen].desc.owner));
      ScriptFighter* target = attacker == hero ? beast : hero;
      const int32_t result = b.Hit(attacker, target);
      line += std::string(" hit:") + (attacker == hero ? "hero" : "beast") + "=" + std::to_string(result);
    }
    for (ScriptFighter* f : d.fighters) {
      size_t& seen = f == hero ? heroReacts : beastReacts;
      for (; seen < f->damaged.size(); ++seen)
        line += std::string(" react:") + (f == hero ? "hero" : "beast") + "(" + std::to_string(f->damaged[seen].type) + "," +
                std::to_string(f->damaged[seen].flags) + ")";
    }
    char hp[96];
    std::snprintf(hp, sizeof hp, " | hero %.0f %s | beast %.0f %s", static_cast<double>(ShownHp(hero)),
                  Motion(hero).c_str(), static_cast<double>(ShownHp(beast)), Motion(beast).c_str());
    trace.push_back(line + hp);
  }
  const std::vector<std::string> golden = {
      "1 | hero 300 ANI_ATTACK | beast 120 ANI_WAIT",
      "2 | hero 300 ANI_ATTACK | beast 120 ANI_WAIT",
      "3 | hero 300 ANI_ATTACK | beast 120 ANI_WAIT",
      "4 se120 hit:hero=2 react:beast(0,1) | hero 300 ANI_ATTACK | beast 78 ANI_SWOON_S",
      "5 se1850 | hero 300 ANI_ATTACK | beast 78 ANI_SWOON_S",
      "6 react:beast(1,0) | hero 300 ANI_ATTACK | beast 78 ANI_ATTACK",
      "7 | hero 300 ANI_ATTACK | beast 78 ANI_ATTACK",
      "8 | hero 300 ANI_ATTACK | beast 78 ANI_ATTACK",
      "9 se120 hit:beast=2 react:hero(0,0) | hero 275 ANI_ATTACK | beast 78 ANI_ATTACK",
      "10 se1850 | hero 275 ANI_WAIT | beast 78 ANI_ATTACK",
      "11 react:hero(1,0) | hero 275 ANI_ATTACK | beast 78 ANI_ATTACK",
      "12 | hero 275 ANI_ATTACK | beast 78 ANI_ATTACK",
      "13 | hero 275 ANI_ATTACK | beast 78 ANI_ATTACK",
      "14 se120 hit:hero=2 react:beast(0,1) | hero 275 ANI_ATTACK | beast 36 ANI_SWOON_S",
      "15 se1850 | hero 275 ANI_ATTACK | beast 36 ANI_SWOON_S",
      "16 react:beast(1,0) | hero 275 ANI_ATTACK | beast 36 ANI_ATTACK",
      "17 | hero 275 ANI_ATTACK | beast 36 ANI_ATTACK",
      "18 | hero 275 ANI_ATTACK | beast 36 ANI_ATTACK",
      "19 se120 hit:beast=2 react:hero(0,0) | hero 250 ANI_ATTACK | beast 36 ANI_ATTACK",
      "20 se1850 | hero 250 ANI_WAIT | beast 36 ANI_ATTACK",
      "21 react:hero(1,0) | hero 250 ANI_ATTACK | beast 36 ANI_ATTACK",
      "22 | hero 250 ANI_ATTACK | beast 36 ANI_ATTACK",
      "23 | hero 250 ANI_ATTACK | beast 36 ANI_ATTACK",
      "24 se120 hit:hero=2 react:beast(0,1) | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "25 se1850 | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "26 | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "27 | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "28 | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "29 | hero 250 ANI_ATTACK | beast 0 ANI_DEAD",
      "30 | hero 250 ANI_WAIT | beast 0 ANI_DEAD",
  };
  ASSERT_EQ(trace.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(trace[i], golden[i]);
  EXPECT_TRUE(beast->Started("set:ANI_DEAD"));
  EXPECT_TRUE(beast->Started("set:ANI_SWOON_S"));
  EXPECT_GE(ShownHp(hero), 1.0f);
  // Each attack spawned its effect on the attacker's own list and played its sound, and each hit
  // played the hit's sound where it landed.
  EXPECT_EQ(d.rec.effects.size(), 5u);
  EXPECT_EQ(d.rec.sounds.size(), 10u);
}
}  // namespace combat_milestone_test
