// The bridge as the game reaches it once the boot has let the system start.
#include <gtest/gtest.h>

#include "effect/effect_bridge.h"
#include "effect_fixture.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"

TEST(EffectBridge, GameSettingsAreTheStartUpValues) {
  PyrelSettings s;
  FillGameSettings(&s, nullptr, nullptr);
  EXPECT_NE(std::string(s.effectRoot).find("efx_ze9"), std::string::npos);
  EXPECT_NE(std::string(s.generalPixelShader).find("pcshader/custom/pyrel/general_p.shd"), std::string::npos);
  EXPECT_EQ(s.lightProgramKind, 1);
  EXPECT_EQ(s.generalProgramKind, 4);
  EXPECT_EQ(s.dataSetCapacity, 128u);
  EXPECT_EQ(s.instanceCapacity, 3072u);
  EXPECT_EQ(s.trailCapacity, 0xFFFFu);
  EXPECT_EQ(s.drawPacketCapacity, 4096u);
  EXPECT_EQ(s.cueCapacity, 4096);
  EXPECT_EQ(s.listCapacity, 32u);
  EXPECT_EQ(s.workerCount, 4u);
  EXPECT_EQ(s.stackSize, 0x100000u);
  EXPECT_EQ(s.affinity[15], 0x3Fu);
  EXPECT_EQ(s.attributes[6].value, 1);
  EXPECT_EQ(s.attributes[7].value, 0);
  EXPECT_EQ(s.attributeCount, 7);
}

TEST(EffectBridge, InstalledEntryPointsRunTheSystem) {
  ResetEffectArea();
  EffectInstall();
  CPyrelManager* m = EffectBridge::Create();
  ASSERT_NE(m, nullptr);
  CaptureStdout([&] { EffectBridge::Init(m, nullptr, nullptr); });
  AddTestDataSet(m);
  EXPECT_EQ(GetEffectArea().manager, m);
  EXPECT_EQ(m->workerCount, 4u);
  EXPECT_EQ(m->attributeCount, 7);  // the water-state forwarder is in place
  EXPECT_EQ(m->instances.sharedReserve, 512u);
  PyrelPlayParams p = PlayParams();
  const EffectHandle h = PyrelPlayEffect(m, 0, &p);
  EXPECT_TRUE(EffectBridge::HasGroup0Cue(m));
  EXPECT_TRUE(EffectBridge::IsEffectAlive(m, h));
  EXPECT_FALSE(EffectBridge::Update(m, 7, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 1, 1));
  EXPECT_EQ(m->frame.mode, 0);  // any mode but -1 and 1 is group 0
  EffectBridge::Sync(m);
  EXPECT_FALSE(EffectBridge::HasGroup0Cue(m));
  EffectState state;
  EXPECT_EQ(EffectBridge::GetEffectState(m, h, &state), 1);
  EXPECT_EQ(m->drawnFrame, m->frameCounter);
  EffectBridge::Shutdown(m);
  EffectBridge::Destroy(m);
  EXPECT_EQ(GetEffectArea().manager, nullptr);
  ResetEffectArea();
}

// An object going away is forgotten by the instances it owns; with nothing running nothing is
// queued, so a manager that is not updated does not fill its ring.
TEST(EffectBridge, DetachedOwnerIsForgottenByItsInstances) {
  ResetEffectArea();
  EffectInstall();
  CPyrelManager* m = EffectBridge::Create();
  ASSERT_NE(m, nullptr);
  CaptureStdout([&] { EffectBridge::Init(m, nullptr, nullptr); });
  AddTestDataSet(m);
  int owner = 0, other = 0;
  EffectBridge::DetachObject(m, &owner);
  EXPECT_EQ(m->ring.write, m->ring.start);
  PyrelPlayParams p = PlayParams();
  p.owner = &owner;
  PyrelPlayEffect(m, 0, &p);
  p.owner = &other;
  PyrelPlayEffect(m, 0, &p);
  EffectBridge::Update(m, 0, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 1, 1);
  EffectBridge::Sync(m);
  EffectBridge::DetachObject(m, &owner);
  EffectBridge::Update(m, 0, 1.0f, &IdentityMatrix, &IdentityMatrix, 1, 1, 1);
  EffectBridge::Sync(m);
  int instances = 0, owned = 0, othersKept = 0;
  for (EffectInstance* inst = m->layers[0]; inst; inst = inst->next) {
    ++instances;
    owned += inst->owner == &owner;
    othersKept += inst->owner == &other;
  }
  EXPECT_EQ(instances, 2);
  EXPECT_EQ(owned, 0);
  EXPECT_EQ(othersKept, 1);
  EffectBridge::Shutdown(m);
  EffectBridge::Destroy(m);
  ResetEffectArea();
}
