// A placed object or character as the game holds it. The game, party and defence code ask it
// about itself through the operations below; each base body is the empty answer of an object
// that has no such thing (no name, no life, no door), and the classes that know the answer
// (chara's CArrangeBase and CCharMgr and the classes derived from them) override it.
// chara's CArrangeBase derives from it, as its only base, so the areas above cast back
// (static_cast) to the class they know the object to be.
#pragma once
#include <cstdint>

#include "script/script_target.h"

struct LevelStatus;
struct MapEntry;
struct MemberPlacement;

class SceneObject : public ScriptTarget {
 public:
  // ---- What it is ----
  virtual const char* ObjectName() const { return nullptr; }
  virtual int32_t ObjectId() const { return 0; }
  virtual bool IsRegistered() const { return false; }  // the active byte
  // The kind word: 1 party character, 4 monster, 2 and 8 further roles, 0 plain object.
  virtual int32_t Kind() const { return 0; }
  virtual int32_t TypeId() const { return 0; }
  virtual int32_t IsPlayerClass() { return 0; }
  virtual int32_t IsTBox() { return 0; }
  virtual int32_t IsDoor() { return 0; }
  virtual uint32_t ChrFlags() const { return 0; }    // the character's state flags
  virtual bool StateWordNotTwo() { return false; }   // its life-state word is not 2
  virtual int32_t AttackAttr() const { return 0; }

  // ---- Where it is ----
  // x, y, z, w; null when it has no position to give.
  virtual const float* Position() const { return nullptr; }
  virtual void PlaceAt(float x, float y, float z) { (void)x, (void)y, (void)z; }
  virtual void PlaceAtEntry(const MapEntry& entry, const char* motion, float speedFactor) {
    (void)entry, (void)motion, (void)speedFactor;
  }
  // The heights the footstep effects compare against; by default the position's height.
  virtual float ReferenceHeight() const { return PositionHeight(); }
  virtual float SurfaceHeight() const { return PositionHeight(); }
  virtual bool FloorHeight(float* height) const { (void)height; return false; }
  virtual int32_t MapBlockCounter() const { return 0; }
  virtual bool InWater() const { return false; }
  virtual float ChrSpeed() const { return 0.0f; }
  virtual bool ChrMuted() const { return false; }
  virtual float ModelAlpha() const { return 1.0f; }  // the alpha the model is drawn with
  virtual bool NormalState() const { return false; }

  // ---- Life and status ----
  virtual float GetHP() const { return 0.0f; }
  // HP, bonus HP and maximum HP; false when it has none.
  virtual bool HpValues(float* hp, float* bonus, float* maxHp) const { (void)hp, (void)bonus, (void)maxHp; return false; }
  virtual void AddHp(float amount, int32_t revive, int32_t b, int32_t c) { (void)amount, (void)revive, (void)b, (void)c; }
  virtual bool NoHeal() const { return false; }
  // A full heal with the status clear.
  virtual void Heal() {}
  // Back to its full HP unless it is down (then only its revive countdown grows).
  virtual void RecoverHPMax() {}
  virtual LevelStatus* LevelRecord() { return nullptr; }
  virtual LevelStatus* LevelBonusRecord() { return nullptr; }
  virtual float StatusValue(int32_t kind) { (void)kind; return 0.0f; }
  virtual void SetStatusValueF(int32_t kind, float value) { (void)kind, (void)value; }
  virtual void ClearCondition(int32_t kind) { (void)kind; }
  virtual void ReapplyCondition() {}
  virtual int32_t RevivalCountdown() const { return 0; }
  virtual float BlockingTimer() const { return 0.0f; }
  // The stone condition's accumulated value.
  virtual float StoneValue() const { return 0.0f; }
  // A monster's level range low, high and level value; false when it has none.
  virtual bool LevelRange(float* low, float* high, float* value) const { (void)low, (void)high, (void)value; return false; }
  virtual float* LevelSync() { return nullptr; }
  // The skill's cost in hundredths.
  virtual int32_t SkillCost(int32_t skill, int32_t tableCost) { (void)skill; return tableCost * 100; }
  // Its own six (key, value) pairs; null none.
  virtual const int32_t* BonusPairs() const { return nullptr; }
  virtual int32_t CurrentWeapon() { return -1; }
  virtual const char* EquipModelName() { return nullptr; }
  virtual const char* AddonModelName(int32_t slot) { (void)slot; return nullptr; }

  // ---- Actions ----
  // Its main motion started by name; false when it has none of that name.
  virtual bool StartMotion(const char* motion) { (void)motion; return false; }
  virtual void ClearBusy() {}
  virtual bool PartyKeep() { return false; }
  virtual void ClearCombat() {}
  // When the special-move state is set its timer becomes 45 and true returns.
  virtual bool SpecialMoveMark() { return false; }
  virtual bool Flinch(float strength) { (void)strength; return false; }
  virtual void AddSp(int32_t points) { (void)points; }
  virtual void SpawnEffect(int32_t effect, const float* position) { (void)effect, (void)position; }
  // The text it posts as its event; null none.
  virtual const char* ObjectEventText() { return nullptr; }

  // ---- Saved placement ----
  // Its two 60-byte placement blocks and its 16-bit value.
  virtual MemberPlacement* Placement(int32_t which) { (void)which; return nullptr; }
  virtual int16_t* Value16() { return nullptr; }

  // ---- Field objects ----
  virtual void OpenTreasureBox() {}
  virtual void InitDoorAnimations() {}
  virtual int32_t DoorMode() { return 0; }
  virtual int32_t DoorState() { return 0; }
  virtual int32_t DoorStateId(int32_t which) { (void)which; return -1; }  // which: 0, 1, 2
  virtual void DoorKeyCheck(int32_t a, int32_t b) { (void)a, (void)b; }
  virtual void CloseDoor(int32_t a) { (void)a; }

  // ---- Wave-defence guarded objects ----
  // Its hold value and its two pairs of hold counters; false when it has none.
  virtual bool HoldValues(float* value, float first[2], float second[2]) const {
    (void)value, (void)first, (void)second;
    return false;
  }
  // The rate value of an unlocked guarded object (0 for anything else).
  virtual float HoldRate() const { return 0.0f; }
  // Zeroes the first pair of hold counters (a new wave).
  virtual void ClearHoldCounters() {}

 private:
  float PositionHeight() const {
    const float* p = Position();
    return p ? p[2] : 0.0f;
  }
};
