// Harvest points: placed plants, ores and the like that the player strikes to make them drop
// items, and that grow back. Their contents come from one row of the item-point table chosen by
// the object's number; a point with a flag index remembers its state across visits in that game
// flag word (bits 0-7 the items left, bits 8 and up the regrow time in whole frames, 0 never
// visited). Many stand in a map, so a point out of view that rests in its wait motion neither
// animates nor rebuilds its matrices.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kTypeHarvestFirst = 260;
constexpr int32_t kTypeHarvestStripFirst = 263;
constexpr int32_t kTypeHarvestLast = 265;
constexpr int32_t kHarvestHitSE = 1850;
constexpr int32_t kHarvestItemLimit = 1116;  // item ids from here on have no record

// What the harvest reads of later areas.
struct HarvestHooks {
  // The attacker's extra-item percentage (the player character's parameter record); 0 none.
  int32_t (*extraItemPercent)(CCharMgr* attacker) = nullptr;
};
HarvestHooks& GetHarvestHooks();

// The item-point row a point copies on its first update.
struct HarvestRow {
  int32_t flagIndex = -1;  // -1: not remembered
  float regrowTime = 0.0f;
  int16_t baseItem = 0, rareItem1 = 0, rareItem2 = 0;
  uint8_t minCount = 0, maxCount = 0;
  uint8_t rareChance1 = 0, rareChance2 = 0;
};

// count = minimum + rand() mod (maximum - minimum + 1), with a maximum below the minimum taken
// as the minimum.
int32_t HarvestRollCount(const HarvestRow& row);
// A rare chance (percent) with the equipment bonus and the party balance word applied.
int32_t HarvestRareChance(int32_t chance, int32_t bonus, int32_t balanceWord);
// The map marker kind of an item kind; 0 for none.
int32_t HarvestMarkerKind(int32_t itemKind);

class CHagitoriObj_BreakVer : public CCharMgr {
 public:
  int32_t Reset() override;
  int32_t StepMatrix(int32_t arg) override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override { return 1; }
  int32_t Die() override;
  bool NeedsMapMarker() override { return m_markerRegistered == 0; }
  void RegisterMapMarker() override;
  int32_t IsHagitoriObj() override { return 1; }
  int32_t AddHP(float amount, int32_t force) override;
  // The strip variant (ids 263-265) through the factory's variant flag.
  void SetStrip(int32_t flag) { m_strip = flag ? 1 : 0; }

  // The name of the motion shown (the tests' stand-in reports its own).
  virtual const char* ShownMotion();
  // Drops the items of a killing hit by the attacker.
  void HarvestDrop(CCharMgr* attacker);

  uint8_t m_restingPose = 0;
  int8_t m_viewCounter = 10;
  uint8_t m_startedByte = 0;
  uint8_t m_markerRegistered = 0;
  int8_t m_currentCount = 0;
  uint8_t m_remainingCount = 0;
  uint8_t m_strip = 0;
  uint8_t m_voiceDone = 0;
  float m_regrowTimer = 0.0f;
  HarvestRow m_row{};

 private:
  float MaxHp();
  void FirstUpdate();
};
