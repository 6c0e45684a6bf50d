// Before the boot lets the effect system start, every entry answers 0 and does nothing.
#include "effect/effect_api.h"

#include <gtest/gtest.h>

#include "effect/effect_area.h"

TEST(EffectApi, EveryEntryAnswersZeroWithNothingInstalled) {
  ResetEffectArea();
  CPyrelManager* m = EffectBridge::Create();
  EXPECT_EQ(m, nullptr);
  auto* fake = reinterpret_cast<CPyrelManager*>(&m);  // never read: nothing is installed
  for (CPyrelManager* manager : {m, fake}) {
    EffectBridge::Init(manager, nullptr, nullptr);
    EXPECT_FALSE(EffectBridge::Update(manager, 0, 1.0f, nullptr, nullptr, 1, 1, 1));
    EffectBridge::Sync(manager);
    EXPECT_FALSE(EffectBridge::HasGroup0Cue(manager));
    EXPECT_FALSE(EffectBridge::HasUnpublishedCue(manager));
    EXPECT_FALSE(EffectBridge::DrawLayer2D(manager, 0, 6, nullptr, nullptr, 0, -1, -1, 80, 45, 320, 180));
    EffectState state;
    EXPECT_EQ(EffectBridge::GetEffectState(manager, 0x8000000000000001ull, &state), 0);
    EXPECT_FALSE(EffectBridge::IsEffectAlive(manager, 0x8000000000000001ull));
    EXPECT_EQ(EffectBridge::LoadEffectFile(manager, "sys"), 0u);
    EXPECT_FALSE(EffectBridge::ReleaseEffectFile(manager, 1, true));
    EXPECT_EQ(EffectBridge::FindEffectFile(manager, "sys"), 0u);
    const Vec4 position{1.0f, 2.0f, 3.0f, 1.0f};
    EXPECT_EQ(EffectBridge::PlayEffect(manager, 0, 1, 2, &position, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, 1.0f, 0, 1.0f),
              0u);
    EXPECT_EQ(EffectBridge::PlayEffect2D(manager, 0, 1, 2, 960.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f), 0u);
    EffectBridge::StopEffectId(manager, 0, 1, 2, true, nullptr);
    EffectBridge::StopEffect(manager, 0x8000000000000001ull, true);
    EffectBridge::StopOwnerEffects(manager, -1, nullptr, false);
    EffectBridge::DetachObject(manager, nullptr);
    EffectBridge::RestartGroup0(manager);
    EffectBridge::Shutdown(manager);
    EffectBridge::Destroy(manager);
  }
  EXPECT_EQ(ResolveEffectSet("SYSTEM", 10, nullptr), 0u);
  const Vec4 at{0.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_EQ(SpawnEffectAt(0, 1, 10, &at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, 1.0f, 1.0f),
            0u);
  EXPECT_EQ(SpawnEffectAtSystem(0, 10, &at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, 1.0f, 1.0f),
            0u);
  AttackEffectDesc desc{};
  desc.effectId = 10;
  EXPECT_EQ(SpawnAttackEffect(&desc, nullptr, 1.0f, 1.0f, nullptr, 0), 0u);
}
