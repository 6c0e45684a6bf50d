#include "monster/m4910.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chara/char_work.h"
#include "chara/color_tint.h"
#include "support/fake_char_loader.h"
#include "support/family_m_monsters.h"

namespace m4910_test {
namespace {

using fakeloader::FakeCharLoader;
using fakeloader::Mood;
using fakeloader::RoamMonster;
using mapworld::P;
using mspecies::Species;

constexpr int32_t kVanishWork = kChrWorkIntRegs;  // CHRWORK[46]

// The species world with the fake loader; motion names resolve for both kinds of character.
struct Rig {
  explicit Rig(Mood mood = Mood::kCompletes) : loader(mood) {
    GetCharaArea().statusHooks.motionId = [](CCharMgr* c, const char* name) {
      if (auto* r = dynamic_cast<RoamMonster*>(c)) return r->has.count(name) ? fakeloader::RoamMotionId(name) : -1;
      return mspecies::MotionId(name);
    };
  }
  Species<CMonsM4910>* Summoner(const char* name = "m4910_boss01") {
    auto* m = w.AddSpecies<CMonsM4910>(P(0, 0, 0), 0x100016);
    std::snprintf(m->m_name, sizeof m->m_name, "%s", name);
    m->m_toRef = P(0, -10, 0);
    return m;
  }
  mspecies::World w;
  FakeCharLoader loader;
};

RoamMonster* Companion(CMonsM4910* m, int32_t slot) { return dynamic_cast<RoamMonster*>(m->m_summons[slot].load()); }

// Runs the companion's envelope and the summoner's tick until the appearance ends; the frames.
int32_t RunAppearance(CMonsM4910* m, CCharMgr* c) {
  for (int32_t f = 1; f <= 200; ++f) {
    ColorTintStep(&c->m_colorTint, 1.0f);
    m->AITick();
    if (m->m_summonState != 3) return f;
  }
  return -1;
}

TEST(M4910, SummonRunsIdleLoadWaitAppearIdle) {
  Rig r;
  auto* m = r.Summoner();
  m->SetYaw(1.0f);
  EXPECT_EQ(m->SpecialCondition1(), 1);
  ASSERT_EQ(m->SpecialAction(1), 1);
  EXPECT_EQ(m->m_summonState, 1);
  EXPECT_EQ(m->m_summonSlot, 0);
  ASSERT_EQ(r.loader.all.size(), 1u);
  const fakeloader::Request& q = r.loader.all[0];
  EXPECT_EQ(q.name, "__Desperado_00");
  EXPECT_EQ(q.cls, "m4902");
  EXPECT_EQ(q.model, "m4902:m4902");
  EXPECT_EQ(q.options, "AP");
  EXPECT_NE(q.path.find("/chr/enemy/m4902/m4902.mtd"), std::string::npos);
  EXPECT_EQ(q.slot, &m->m_summons[0]);
  EXPECT_FLOAT_EQ(q.yaw, 1.0f);
  // One summon at a time.
  EXPECT_EQ(m->SpecialAction(1), 0);

  m->AITick();  // still loading
  EXPECT_EQ(m->m_summonState, 1);
  r.loader.Service();
  m->AITick();
  EXPECT_EQ(m->m_summonState, 2);
  RoamMonster* c = Companion(m, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(m->Named("ANI_UNI1"));
  EXPECT_TRUE(c->Requested("ANI_WAIT"));
  EXPECT_EQ(c->m_flags & 0x22C8u, 0x22C8u);
  EXPECT_EQ(c->m_action, 2);
  EXPECT_FLOAT_EQ(c->m_baseColor.w, 0.0f);
  EXPECT_FLOAT_EQ(c->m_yaw, 1.0f);

  m->AITick();  // no cue yet
  EXPECT_EQ(m->m_summonState, 2);
  m->Process(100);
  m->AITick();
  EXPECT_EQ(m->m_summonState, 3);
  EXPECT_EQ(m->m_anim[0].script.processNo, 0);
  EXPECT_TRUE(c->m_colorTint.running);
  EXPECT_FLOAT_EQ(c->m_colorTint.hold, 30.0f);
  EXPECT_FLOAT_EQ(c->m_colorTint.fadeOut, 30.0f);

  const int32_t frames = RunAppearance(m, c);
  EXPECT_GE(frames, 59);
  EXPECT_LE(frames, 61);
  EXPECT_EQ(m->m_summonState, 0);
  EXPECT_EQ(m->m_summonSlot, -1);
  EXPECT_EQ(c->m_baseColor.w, 1.0f);
  // The boss kind leaps forward; the waiting flags go but invulnerability's partner 0x200 stays.
  EXPECT_EQ(c->m_flags & 0x22C8u, 0x200u);
  EXPECT_NEAR(c->m_velocity.x, -0.8f * std::sin(1.0f), 1e-5f);
  EXPECT_EQ(m->m_summons[0].load(), c);
  // The next summon takes the next slot.
  ASSERT_EQ(m->SpecialAction(1), 1);
  EXPECT_EQ(m->m_summonSlot, 1);
  EXPECT_EQ(r.loader.all.back().name, "__Desperado_01");
}

TEST(M4910, CompanionKindByMonsterId) {
  struct Case {
    const char* id;
    const char* strong;
    const char* plain;
  };
  const Case cases[] = {{"m4910_boss", "m4902", nullptr}, {"m4910_a", "m4902", "m4900"}, {"m5910_a", "m4952", "m5900"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (int32_t i = 0; i < 6; ++i) {
      Rig r;
      auto* m = r.Summoner(c.id);
      ASSERT_EQ(m->SpecialAction(1), 1);
      const std::string model = m->m_summonVariant ? c.strong : (c.plain ? c.plain : "none");
      EXPECT_EQ(r.loader.all.back().cls, model);
      EXPECT_EQ(r.loader.all.back().model, model + ":" + model);
    }
  }
}

TEST(M4910, ConditionNeedsTheTargetWithinFiftyAndAFreeSlot) {
  Rig r;
  auto* m = r.Summoner();
  m->m_toRef = P(30, 40, 0);
  EXPECT_EQ(m->SpecialCondition1(), 1);
  m->m_toRef = P(30, 40, 0.1f);
  EXPECT_EQ(m->SpecialCondition1(), 0);
  m->m_toRef = P(0, 10, 0);
  RoamMonster others[4];
  for (int32_t i = 0; i < 4; ++i) m->m_summons[i].store(&others[i]);
  EXPECT_EQ(m->SpecialCondition1(), 0);
  EXPECT_EQ(m->SpecialAction(1), 0);
  EXPECT_TRUE(r.loader.all.empty());
  for (auto& s : m->m_summons) s.store(nullptr);
}

TEST(M4910, FailedLoadLeavesTheSlotEmptyAndReturnsToIdle) {
  Rig r(Mood::kFails);
  auto* m = r.Summoner();
  ASSERT_EQ(m->SpecialAction(1), 1);
  r.loader.Service();
  m->AITick();
  EXPECT_EQ(m->m_summonState, 0);
  EXPECT_EQ(m->m_summonSlot, -1);
  EXPECT_EQ(m->m_summons[0].load(), nullptr);
  EXPECT_FALSE(m->Named("ANI_UNI1"));
  EXPECT_EQ(m->SpecialAction(1), 1);  // it may try again
}

// The loader's request is detached by the destructor: a later service writes nothing into the
// freed monster (AddressSanitizer reports a write into it) and builds no companion.
TEST(M4910, DestroyedWhileLoadingCancelsTheRequest) {
  Rig r;
  auto* m = new CMonsM4910();
  TCMemMgr::Add(&GamePool(kPoolArgBs), m);
  std::snprintf(m->m_name, sizeof m->m_name, "m4910_boss");
  ASSERT_EQ(m->SpecialAction(1), 1);
  ASSERT_EQ(r.loader.pending.size(), 1u);
  delete m;
  EXPECT_TRUE(r.loader.pending.empty());
  r.loader.Service();
  EXPECT_TRUE(r.loader.monsters.empty());
}

TEST(M4910, CompanionKilledWhileWaitingFreesItsSlot) {
  Rig r;
  auto* m = r.Summoner();
  ASSERT_EQ(m->SpecialAction(1), 1);
  r.loader.Service();
  m->AITick();
  ASSERT_EQ(m->m_summonState, 2);
  RoamMonster* c = Companion(m, 0);
  c->m_baseHp = 0.0f;
  c->Play("ANI_DEAD");
  m->AITick();
  EXPECT_EQ(m->m_summonState, 0);
  EXPECT_EQ(m->m_summonSlot, -1);
  EXPECT_EQ(m->m_summons[0].load(), nullptr);
  // Removal of a companion in the wait does the same.
  ASSERT_EQ(m->SpecialAction(1), 1);
  r.loader.Service();
  m->AITick();
  ASSERT_EQ(m->m_summonState, 2);
  m->OnObjectRemoved(Companion(m, 0));
  EXPECT_EQ(m->m_summonState, 0);
  EXPECT_EQ(m->m_summons[0].load(), nullptr);
}

// Process 1000 kills the companions and ends summoning for good; a companion still loading is
// left alone and the dismissal runs again until its load is over.
TEST(M4910, DismissalKillsCompanionsAndEndsSummoning) {
  Rig r;
  auto* m = r.Summoner();
  ASSERT_EQ(m->SpecialAction(1), 1);
  r.loader.Service();
  m->AITick();
  m->Process(100);
  m->AITick();
  RoamMonster* first = Companion(m, 0);
  ASSERT_GT(RunAppearance(m, first), 0);
  ASSERT_EQ(m->SpecialAction(1), 1);  // the second is loading
  m->Process(1000);
  m->AITick();
  EXPECT_LT(ShownHp(first), 1.0f);
  EXPECT_EQ(m->m_summons[0].load(), nullptr);
  EXPECT_EQ(m->m_summonState, -1);
  EXPECT_EQ(m->m_summonSlot, 1);
  EXPECT_EQ(m->m_anim[0].script.processNo, 1000);
  r.loader.Service();
  RoamMonster* second = Companion(m, 1);
  ASSERT_NE(second, nullptr);
  m->AITick();
  EXPECT_LT(ShownHp(second), 1.0f);
  EXPECT_EQ(m->m_summons[1].load(), nullptr);
  EXPECT_EQ(m->m_summonSlot, -1);
  EXPECT_EQ(m->m_anim[0].script.processNo, 0);
  EXPECT_EQ(m->SpecialAction(1), 0);
  EXPECT_EQ(m->m_summonState, -1);
}

// Dying waits for a companion still loading, then takes every companion with it.
TEST(M4910, DeathWaitsForALoadThenDismisses) {
  Rig r;
  auto* m = r.Summoner();
  ASSERT_EQ(m->SpecialAction(1), 1);
  r.loader.Service();
  m->AITick();
  RoamMonster* first = Companion(m, 0);
  ASSERT_NE(first, nullptr);
  m->m_summonState = 0;  // as after the appearance
  ASSERT_EQ(m->SpecialAction(1), 1);
  m->m_baseHp = 0.0f;
  EXPECT_EQ(m->Die(), 0);
  EXPECT_GE(ShownHp(first), 1.0f);
  r.loader.Service();
  RoamMonster* second = Companion(m, 1);
  ASSERT_NE(second, nullptr);
  m->Die();
  EXPECT_LT(ShownHp(first), 1.0f);
  EXPECT_LT(ShownHp(second), 1.0f);
  EXPECT_EQ(m->m_summons[0].load(), nullptr);
  EXPECT_EQ(m->m_summons[1].load(), nullptr);
}

// Vanish at a dark envelope, wait 75 frames vanished, reappear when the scripts bring it back.
TEST(M4910, VanishWaitAndReappear) {
  Rig r;
  auto* m = r.Summoner();
  m->Play("ANI_UNI2");
  m->m_colorTint.current = P(0.5f, 0.5f, 0.5f);
  m->AITick();
  EXPECT_EQ(m->m_flags & 0x10008u, 0u);
  m->m_colorTint.current = P(0.3f, 0.3f, 0.3f);
  m->AITick();
  EXPECT_EQ(m->m_flags & 0x10008u, 0x10008u);
  EXPECT_NE(m->m_anim[0].actFlags2.load() & 0xC000u, 0u);
  EXPECT_EQ(mspecies::GetWorkInt(m, kVanishWork), 0);
  m->m_colorTint.current = P(0, 0, 0);
  m->AITick();
  EXPECT_TRUE(m->Named("ANI_SUB_STOPEFX"));
  EXPECT_FLOAT_EQ(m->m_baseColor.w, 0.0f);
  int32_t frames = 0;
  while (mspecies::GetWorkInt(m, kVanishWork) == 1 && frames < 200) {
    m->AITick();
    ++frames;
  }
  EXPECT_GE(frames, 74);
  EXPECT_LE(frames, 76);
  EXPECT_EQ(mspecies::GetWorkInt(m, kVanishWork), 2);
  m->Play("ANI_UNI3");
  m->AITick();
  EXPECT_FLOAT_EQ(m->m_baseColor.w, 1.0f);
  EXPECT_EQ(mspecies::GetWorkInt(m, kVanishWork), 0);
  EXPECT_EQ(m->m_flags & 0x10008u, 0x10008u);
  m->m_colorTint.current = P(0.3f, 0.3f, 0.3f);
  m->AITick();
  EXPECT_EQ(m->m_flags & 0x10008u, 0u);
}

}  // namespace
}  // namespace m4910_test
