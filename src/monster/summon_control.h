// The summon controller: a small object embedded in a family C monster that collects the
// monster's minions by name and group, brings defeated ones back at points the motion scripts
// ask for, parks the bodies of those that died again and kills the living ones when the owner
// dies. Every read or write of a minion happens under the minion's spin lock, which the
// controller never holds for two characters at once.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "monster/family_c.h"

class CBossSAI_C;
class CCharMgr;
class CMonster;

struct SummonSlot {
  CCharMgr* minion;
  Vec4 point;
  float timer;
  int32_t state;  // kFree, kRequested, kAppearing, kOut
};

class CBossC_Summon : public CMonsCommon_C {
 public:
  static constexpr int32_t kFree = 0, kRequested = 1, kAppearing = 2, kOut = 99;

  CBossC_Summon() = default;
  virtual ~CBossC_Summon();
  CBossC_Summon(const CBossC_Summon&) = delete;
  CBossC_Summon& operator=(const CBossC_Summon&) = delete;

  // Frees earlier slots and allocates `capacity` zeroed ones (none for 0 or less).
  void AllocateSlots(int32_t capacity);
  void FreeSlots();
  // Fills the slots with the scene's monsters that match the name and the owner's group.
  void CollectMinions();
  // The per-frame step: the index of the slot whose minion came back in this call, or -1.
  int32_t Update();
  void PrepareMinion(SummonSlot* slot, const Vec4* point);
  void KillAll();
  // Filled slots whose state is free.
  int32_t CountFree() const;
  // Puts a point into the first free filled slot; false (the point dropped) when none is free.
  bool Request(const Vec4& point);

  // The name rule: a leading '@' matches any name that begins with the rest (any case),
  // otherwise the whole name must match (any case).
  static bool NameMatches(const char* pattern, const char* name);
  // Zeroes everything after the minion pointer.
  static void ClearSlot(SummonSlot* slot);

  char name[32] = {};
  int32_t capacity = 0;
  int32_t count = 0;
  CBossSAI_C* bossOwner = nullptr;
  CMonster* monsterOwner = nullptr;
  int32_t effectId = -1;
  int32_t seId = -1;
  float appearDelay = 0.0f;
  SummonSlot* slots = nullptr;

 private:
  CMonster* Owner() const;
  float OwnerStep() const;
};
