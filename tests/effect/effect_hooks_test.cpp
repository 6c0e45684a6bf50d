// The effect system's hook table: which game hook each of its entries reaches, what an empty
// game entry answers, and the three entries that reshape their arguments.
#include "effect/effect_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"

namespace {

using OnEventFn = int32_t (*)(EffectInstance*, uint8_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using PlaySeFn = int32_t (*)(EffectInstance*, int32_t, int32_t, int32_t, int32_t);
using HitFn = int32_t (*)(EffectInstance*, const int32_t*, uint64_t, float, float, float, float, float,
                          EffectHitCollect, void*);
using GroundFn = int32_t (*)(EffectInstance*, Vec4*);
using WaterFn = int32_t (*)(EffectInstance*, uint8_t, int32_t);
using SameLayerFn = int32_t (*)(const EffectInstance*, const EffectInstance*);
using DrawParamsFn = int32_t (*)(const DrawPacket*, const float* const[4], RenderContext*, int32_t);
using PlaySe3DFn = int32_t (*)(EffectInstance*, const ElementSoundSlot*, float, int32_t);
using LoadFn = int32_t (*)(const ElementSoundSlot*, int32_t);
using FalloffFn = int32_t (*)(EffectInstance*, int32_t, float, uint32_t, float, float*, float*);
using VibrationFn = void (*)(float, float);
using DetachFn = uint32_t (*)(EffectInstance*, void*, uint8_t*);
using ResolveFn = EffectDataHandle (*)(EffectDataHandle, const uint8_t*, int32_t, int32_t);

// The last game hook that ran (its table index) and what it was handed.
struct Seen {
  int32_t hook = -1;
  std::vector<float> values;
  std::string text;
};
Seen& Last() {
  static Seen seen;  // test-only recorder
  return seen;
}

class EffectHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEffectArea();
    FillEffectHookForwarders(entries_);
    Last() = Seen{};
  }
  void TearDown() override { ResetEffectArea(); }

  // Calls every effect entry once with plain arguments; returns their answers in entry order
  // (entries 5 and 14 must stay empty: -99).
  std::vector<int64_t> CallAll() {
    std::vector<int64_t> out(16, -99);
    EffectInstance inst{};
    ElementSoundSlot slot{};
    slot.soundFlags = 1;
    float a = 1.0f, b = 1.0f;
    Vec4 n{};
    uint8_t block[kEffectParamBytes] = {};
    const float* blocks[4] = {};
    auto at = [&](int32_t i) { return entries_[i]; };
    if (at(0)) out[0] = reinterpret_cast<OnEventFn>(at(0))(&inst, 0, 1, 2, 3, 4, 5);
    if (at(1)) out[1] = reinterpret_cast<PlaySeFn>(at(1))(&inst, 1, 2, 0, 0);
    if (at(2)) out[2] = reinterpret_cast<HitFn>(at(2))(&inst, &probe_, 0, 1, 2, 3, 4, 1, nullptr, nullptr);
    if (at(3)) out[3] = reinterpret_cast<HitFn>(at(3))(&inst, &probe_, 0, 1, 2, 3, 4, 1, nullptr, nullptr);
    if (at(4)) out[4] = reinterpret_cast<GroundFn>(at(4))(&inst, &n);
    if (at(5)) out[5] = 5;
    if (at(6)) out[6] = reinterpret_cast<WaterFn>(at(6))(&inst, 0, 7);
    if (at(7)) out[7] = reinterpret_cast<SameLayerFn>(at(7))(&inst, &inst);
    if (at(8)) out[8] = reinterpret_cast<DrawParamsFn>(at(8))(nullptr, blocks, nullptr, 2);
    if (at(9)) out[9] = reinterpret_cast<PlaySe3DFn>(at(9))(&inst, &slot, 1.0f, 0);
    if (at(10)) out[10] = reinterpret_cast<LoadFn>(at(10))(&slot, 0);
    if (at(11)) out[11] = reinterpret_cast<FalloffFn>(at(11))(&inst, 1, 2.0f, 3, 1.0f, &a, &b);
    if (at(12)) {
      reinterpret_cast<VibrationFn>(at(12))(0.5f, 0.25f);
      out[12] = 0;
    }
    if (at(13)) out[13] = reinterpret_cast<DetachFn>(at(13))(&inst, &inst, block);
    if (at(14)) out[14] = 14;
    if (at(15)) out[15] = static_cast<int64_t>(reinterpret_cast<ResolveFn>(at(15))(0, block, 9, 0));
    return out;
  }

  void* entries_[16] = {};
  int32_t probe_ = 0;
};

TEST_F(EffectHooksTest, EmptyGameEntriesAnswerTheirNeutralValues) {
  // Only the layer test answers 1 ("same layer") without a game.
  const std::vector<int64_t> expected = {0, 0, 0, 0, 0, -99, 0, 1, 0, 0, 0, 0, 0, 0, -99, 0};
  EXPECT_EQ(CallAll(), expected);
}

TEST_F(EffectHooksTest, EachEffectEntryReachesItsGameHook) {
  // Every game hook answers 100 + its own index, so each answer names the hook that ran.
  EffectHooks& h = GetEffectHooks();
  h.onEvent = [](EffectInstance*, uint8_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 100; };
  h.playSE = [](EffectInstance*, int32_t, int32_t, int32_t, int32_t) { return 101; };
  h.hitCharacters = [](EffectInstance*, const int32_t*, uint64_t, float, float, float, float, float, EffectHitCollect,
                       void*) { return 102; };
  h.hitMap = [](EffectInstance*, const int32_t*, uint64_t, float, float, float, float, float, EffectHitCollect,
                void*) { return 103; };
  h.groundNormal = [](EffectInstance*, Vec4*) { return 104; };
  h.waterState = [](EffectInstance*, uint8_t, int32_t) { return 105; };
  h.sameLayer = [](const EffectInstance*, const EffectInstance*) { return 106; };
  h.detachRef = [](EffectInstance*, void*, uint8_t*) { return 107u; };
  h.playSE3D = [](EffectInstance*, const ElementSoundSlot*, float, float, float, float, uint32_t, const char*) {
    return 108;
  };
  h.loadSE = [](const ElementSoundSlot*, int32_t) { return 109; };
  h.vibrationFalloff = [](EffectInstance*, int32_t, float, uint32_t, float, float*, float*) { return 110; };
  h.playVibration = [](float, float) {
    Last().hook = 11;
    return 0;
  };
  h.setDrawParams = [](const DrawPacket*, const float* const[4], RenderContext*, int32_t) { return 112; };
  h.resolveName = [](EffectDataHandle, const uint8_t*, int32_t, int32_t) -> EffectDataHandle { return 113; };
  // effect entry -> game entry: 0-4 the same, 6->5, 7->6, 8->12, 9->8, 10->9, 11->10, 12->11,
  // 13->7, 15->13.
  const std::vector<int64_t> expected = {100, 101, 102, 103, 104, -99, 105, 106,
                                         112, 108, 109, 110, 0,   107, -99, 113};
  EXPECT_EQ(CallAll(), expected);
  EXPECT_EQ(Last().hook, 11);
}

TEST_F(EffectHooksTest, TheSoundEntryIsUnpackedAndSkippedWhenOffOrAskedTo) {
  GetEffectHooks().playSE3D = [](EffectInstance*, const ElementSoundSlot*, float volume, float pitch, float radius,
                                 float range, uint32_t flags, const char* second) {
    Last().values = {volume, pitch, radius, range, static_cast<float>(flags)};
    Last().text = second ? second : "(none)";
    Last().hook = 8;
    return 0;
  };
  const auto play = reinterpret_cast<PlaySe3DFn>(entries_[9]);
  EffectInstance inst{};
  ElementSoundSlot slot{};
  std::strcpy(slot.name, "se_water");
  slot.params[0] = 80.0f;
  slot.params[1] = 1.25f;
  slot.params[2] = 30.0f;
  slot.params[3] = 2.0f;
  slot.option = 5;
  slot.soundFlags = 1;
  play(&inst, &slot, 9.0f, 0);
  EXPECT_EQ(Last().values, (std::vector<float>{80.0f, 1.25f, 30.0f, 2.0f, 5.0f}));
  EXPECT_EQ(Last().text, "(none)");
  // Bit 1: the key bytes carry a second name.
  slot.soundFlags = 3;
  std::memcpy(slot.keys, "se_drip", 8);
  play(&inst, &slot, 9.0f, 0);
  EXPECT_EQ(Last().text, "se_drip");
  // The skip flag, and an entry whose enable bit is clear, play nothing.
  Last() = Seen{};
  play(&inst, &slot, 9.0f, 1);
  slot.soundFlags = 2;
  play(&inst, &slot, 9.0f, 0);
  EXPECT_EQ(Last().hook, -1);
}

TEST(EffectLayerWord, JoinsTheStateBlocksFlagsWithTheElements) {
  EffectElement e{};
  e.flagWord = 0x400000u;
  EffectInstance inst{};
  inst.element = &e;
  const uint32_t own = 0x800000u | 0x8u;
  std::memcpy(inst.params + 44, &own, sizeof own);
  EXPECT_EQ(EffectLayerWord(&inst), 0xC00008u);
  EXPECT_EQ(EffectLayerWord(nullptr), 0u);
}

}  // namespace
