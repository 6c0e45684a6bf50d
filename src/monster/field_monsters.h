// Field monsters: CMonsSAI runs its action table from the behaviour step; five small species
// add a placement rule (the ceiling hangers), an AI mode rule, or the reviver's special action.
#pragma once
#include <cstdint>

#include "monster/monster.h"

class CArrangeBase;

class CMonsSAI : public CMonster {
 public:
  ~CMonsSAI() override = default;
  int32_t Behave() override;
};

// Ceiling hangers: placed below the ceiling above them at their first update.
class CMonsM4200 : public CMonsSAI {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t GetAIMode() override;
  uint8_t m_placed = 0;
};

class CMonsM4300 : public CMonsSAI {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t GetAIMode() override;
  uint8_t m_placed = 0;
};

// Rest in mode 5 while act word 2 is set, before battle.
class CMonsM3101 : public CMonsSAI {
 public:
  int32_t GetAIMode() override;
};

class CMonsM4303 : public CMonsSAI {
 public:
  int32_t GetAIMode() override;
};

// The reviver: its special action 1 brings a dead companion back and then vanishes.
class CMonsM4304 : public CMonsSAI {
 public:
  int32_t SpecialAction(int32_t number) override;
};

// The factory's classes of the field monsters by name ("CMonsSAI" for every monster id without
// a class of its own).
struct FieldMonsterClass {
  const char* name;
  CArrangeBase* (*create)();
};
inline constexpr int32_t kFieldMonsterClassCount = 6;
extern const FieldMonsterClass kFieldMonsterClasses[kFieldMonsterClassCount];

// Registers the field-monster classes with a class registry (the object factory's).
using MonsterClassRegistrar = bool (*)(const char* name, CArrangeBase* (*create)());
void InstallFieldMonsters(MonsterClassRegistrar registrar);
