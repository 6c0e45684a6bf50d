// The six playable classes. CPlayer carries the shared behaviour; a class gives its tuning (the
// party AI's distance band, its special skill, its lower-body link, its boost effects) and two
// classes a little of their own: CRowenna aims at the monster in front of her and shows the
// aim angles to the motion scripts; CBerrowin keeps a short attack urge.
#pragma once
#include <cstdint>

#include "player/player.h"
#include "table/balance.h"

class CArrangeBase;

// A class's tuning; one row per class.
struct PlayableClassRow {
  const char* name;
  float nearRange2, attackRange2;  // AiNearRange2, AiAttackRange2
  int32_t specialSkill;
  const char* lowerBodyNode;
  float offsetX, offsetZ;          // LowerBodyOffset x and z (y and w are 0)
  bool keepsOffsetZ;               // writes only x, y and w of the offset
  BalanceRowId boostRow;
};

// What every class does alike with its row.
class CPlayableClass : public CPlayer {
 public:
  explicit CPlayableClass(const PlayableClassRow& row);
  const PlayableClassRow& Row() const { return row_; }

  void UpdateSkillMode(int32_t arg) override;
  void ClassAiHookA() override;  // the engaged range
  int32_t StartSkillMotion(int32_t skill) override;
  int32_t ResetLowerBodyLink() override;
  void ClassSpecialAction() override;  // the boost effects

 protected:
  // Runs just before the special skill starts (CRowenna's clean-up).
  virtual void BeforeSpecialSkill() {}
  virtual int32_t SpecialSkillMode() const { return 1; }

 private:
  void SpawnBoostEffect(int32_t id, const char* nodeName);
  const PlayableClassRow& row_;
};

class CBrenn final : public CPlayableClass {
 public:
  CBrenn();
};

class CRowenna final : public CPlayableClass {
 public:
  using CPlayer::Behave;
  CRowenna();
  int32_t Behave() override;
  int32_t Die() override;
  void OnObjectRemoved(CArrangeBase* object) override;
  int32_t GetChrWork(ScriptValue* out, int32_t code) override;
  int32_t SetChrWork(const ScriptValue* value, int32_t code) override;
  // The aim of one behaviour step.
  void Aim();

  float AimYaw = 0, AimPitch = 0;
  CCharMgr* AimTarget = nullptr;
  int32_t SkillWord = 0;  // cleared when the special skill starts

 protected:
  void BeforeSpecialSkill() override;
  int32_t SpecialSkillMode() const override { return 2; }
};

class CHulver final : public CPlayableClass {
 public:
  CHulver();
};

class CHoddrin final : public CPlayableClass {
 public:
  static constexpr int32_t kTrackedMax = 15;
  CHoddrin();
  void OnObjectRemoved(CArrangeBase* object) override;

  int32_t TrackedCount = 0;
  CArrangeBase* TrackedObjects[kTrackedMax]{};
};

class CBerrowin final : public CPlayableClass {
 public:
  static constexpr int32_t kUrgeFrames = 15;
  CBerrowin();
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void ResetNormalAttack(bool play) override;
  void ClassHook23() override { UrgeFrames = kUrgeFrames; }  // after an attack start
  // The urge counter of one update.
  void StepUrge();

  int32_t UrgeClear = 0;
  int32_t UrgeFrames = 0;
};

class CTalvi final : public CPlayableClass {
 public:
  CTalvi();
};

// The classes the factory builds for the player type ids 1 to 16: name and constructor.
struct PlayableClassCtor {
  const char* name;
  CArrangeBase* (*create)();
};
inline constexpr int32_t kPlayableClassCount = 6;
extern const PlayableClassCtor kPlayableClassCtors[kPlayableClassCount];

// The boost effects' interval test on a clock's previous and current whole values.
bool BoostIntervalPassed(int32_t previous, int32_t current, int32_t interval);
