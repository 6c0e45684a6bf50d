// The rock field: every rock node of the map's event zone becomes a 4 x 4 x 4 block that is hit,
// broken, frozen, restored by script and falls when the block beneath it breaks. Broken rocks
// stay broken through one game-flag bit each. Effect hits on rocks and their HP gauges are in
// fieldobj/rock_hits.h.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/char_mgr.h"
#include "effect/effect_api.h"
#include "libmisc/maths.h"

class CNode;

constexpr int32_t kTypeRockField = 308;
constexpr int32_t kRockMax = 1280;
constexpr int32_t kRockFlagWord = 110;  // words 110..149, one bit per rock
constexpr float kRockIntactHp = 100000.0f;
constexpr float kRockAway = -100000.0f;

enum RockFlag : uint32_t {
  kRockBreakable = 0x1,
  kRockAnchored = 0x2,
  kRockFrozen = 0x4,
  kRockBroken = 0x10000,
  kRockFalling = 0x20000,
};

// One rock. HP, gauge timer, cooldown, key and flash are written by effect hits on the effect
// workers while the field's update runs in the character jobs: they are atomics, and the hit's
// claim (key test, cooldown, HP) and the update's read-modify-writes of them hold hitLock, so a
// hit is counted once and no value is torn.
struct RockRecord {
  Matrix44 transform;
  Vec4 position;
  Vec4 corners[8];
  CNode* node;
  CNode* mesh;
  CNode* glow;
  CNode* collision;
  CNode* breakMove;
  RockRecord* below;
  RockRecord* above;
  std::atomic<uint32_t> flags;
  float restHeight;
  float fallSpeed;
  float seeThrough;
  float fadeIn;
  std::atomic<float> hp;
  std::atomic<float> gaugeTimer;
  std::atomic<float> hitCooldown;
  std::atomic<uint64_t> lastKey;
  std::atomic<float> hitFlash;
  float sparkleTimer;
  EffectHandle sparkle;
  int32_t stackGap;
  uint8_t group;
  std::atomic<uint8_t> hitLock;

  bool Has(uint32_t bits) const { return (flags.load(std::memory_order_acquire) & bits) != 0; }
  void Set(uint32_t bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
  void Clear(uint32_t bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }
};

// Holds a rock's hit lock.
class RockHitGuard {
 public:
  explicit RockHitGuard(RockRecord* rock);
  ~RockHitGuard();
  RockHitGuard(const RockHitGuard&) = delete;
  RockHitGuard& operator=(const RockHitGuard&) = delete;

 private:
  RockRecord* rock_;
};

class CGim_RockMgrObj : public CCharMgr {
 public:
  CGim_RockMgrObj();
  ~CGim_RockMgrObj() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t IsTargetObject() override { return 1; }

  RockRecord* m_rocks = nullptr;  // MemAlloc; null without rocks
  int32_t m_rockCount = 0;
  // The group work 47 selects: the rock steps skip other groups while it is above 0. The
  // see-through step clears it every frame before they read it (kept as it is).
  std::atomic<int32_t> m_selectedGroup{0};
  uint8_t m_settle = 0;
  uint8_t m_leversPlaced = 0;

  void WorkVariableStep();
  void SeeThroughStep();
  void FallStep();
  void LeverStep();
  void BreakStep();
  void RockLookStep();
  // The largest HP of a rock: the status row of the field's parameter name, or none (< 0).
  float RowMaxHp() const;
  // Whether a rock takes part in the steps while a group is selected.
  bool InSelectedGroup(const RockRecord& rock) const {
    const int32_t g = m_selectedGroup.load(std::memory_order_relaxed);
    return g <= 0 || rock.group == g;
  }
};

// Moves a rock to height z (transform, position and corners follow); returns z + 4.
float SetRockHeight(RockRecord* rock, float z);
// Breaks (HP 0, out of the world) or restores (full HP, at its rest height) rock index; with
// persist, its saved bit follows.
void SetRockBroken(CGim_RockMgrObj* field, int32_t index, bool broken, bool persist);
// Whether the segment a-b crosses the triangle p, q, r (strictly inside; never for a triangle
// without a normal).
bool SegmentHitsTriangle(const Vec4& a, const Vec4& b, const Vec4& p, const Vec4& q, const Vec4& r);
// The group and option letters of a rock node name "rock_NN..."; false for another name.
bool ParseRockName(const char* name, uint8_t* group, uint32_t* flags);

// Registers the rock field with the factory.
void RockFieldInstall();
