// Characters as the wave-defence battle reads them, for tests of the battle record: each fake
// character carries the view's fields and answers the battle's reads from them.
#pragma once
#include "defence/intercept_battle.h"
#include "game/scene_object.h"

struct FakeInterceptChar : SceneObject, InterceptCharView {
  float rate = 0.0f;
  bool HpValues(float* hp, float* bonus, float* maxHp) const override {
    *hp = life;
    *bonus = reserveLife;
    *maxHp = 0.0f;
    return true;
  }
  int32_t Kind() const override { return kindValue; }
  uint32_t ChrFlags() const override { return flags; }
  bool StateWordNotTwo() override { return stateQuery != 0; }
  bool HoldValues(float* value, float first[2], float second[2]) const override {
    *value = holdValue;
    first[0] = hold[0], first[1] = hold[1];
    second[0] = hold2[0], second[1] = hold2[1];
    return true;
  }
  float HoldRate() const override { return rate; }
  void ClearHoldCounters() override { hold[0] = hold[1] = 0.0f; }
};

inline SceneObject* AsChar(FakeInterceptChar* c) { return c; }
