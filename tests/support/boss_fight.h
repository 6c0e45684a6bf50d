// Family Y bosses on the monster world: a boss class wrapped so that the motions asked of it
// are recorded (names it has start; the current motion becomes their id), added to the object
// pool like a placed monster, its AI started, and the geometry its behaviour step keeps toward
// the target measured the same way. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "game/context_services.h"
#include "libmisc/tcmemmgr.h"
#include "support/monster_world.h"

namespace bossfight {

template <class Boss>
class Traced : public Boss {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t AdvanceSlotMotion(float, float, int32_t) override {
    if (onAdvance) onAdvance();
    return 1;
  }
  int32_t Play(const char* name) {
    motions.emplace_back(name);
    this->m_anim[0].currentMotion = monworld::MotionIdOf(name);
    return 1;
  }
  std::vector<std::string> motions;
  std::function<void()> onAdvance;  // what the started motion's first commands do
};

// Owns the bosses it adds; their part arrays are the test's and are let go before deletion.
class Bosses {
 public:
  Bosses() = default;
  Bosses(const Bosses&) = delete;
  Bosses& operator=(const Bosses&) = delete;
  ~Bosses() {
    for (auto& b : owned_) {
      b->m_subParts = nullptr;
      b->m_subPartCount = 0;
    }
  }

  // A living monster (kind 4) with the AI started, 1000 HP and defence 40, at pos facing -y.
  template <class Boss>
  Traced<Boss>* Add(Vec4 pos) {
    auto* b = new Traced<Boss>();
    owned_.emplace_back(b);
    TCMemMgr::Add(&GamePool(kPoolArgBs), b);
    b->m_kind = 4;
    b->m_registered = 1;
    b->SetPosV(&pos);
    b->m_frameFactor = 1.0f;
    b->m_baseMaxHp = 1000.0f;
    b->m_baseHp = 1000.0f;
    b->m_onGround = 1;
    b->m_mon.aiStarted = 1;
    b->m_aiState = 6;
    return b;
  }

  // Gives the boss a part list of count entries; null entries are parts the model lacks.
  void SetParts(CCharMgr* boss, std::vector<CCharMgr*> parts) {
    parts_.push_back(std::make_unique<std::vector<CCharMgr*>>(std::move(parts)));
    boss->m_subParts = parts_.back()->data();
    boss->m_subPartCount = static_cast<int16_t>(parts_.back()->size());
  }

 private:
  struct Deleter {
    void operator()(CCharMgr* c) const { delete c; }
  };
  std::vector<std::unique_ptr<CCharMgr, Deleter>> owned_;
  std::vector<std::unique_ptr<std::vector<CCharMgr*>>> parts_;
};

// The target geometry of the behaviour step: offset, squared distances and the signed angle.
inline void Aim(CCharMgr* boss, CCharMgr* target) {
  boss->m_target = target;
  const Vec4& t = *target->GetPos();
  const Vec4& p = boss->m_pos;
  boss->m_toRef = Vec4{t.x - p.x, t.y - p.y, t.z - p.z, 0.0f};
  boss->m_refDistXY2 = boss->m_toRef.x * boss->m_toRef.x + boss->m_toRef.y * boss->m_toRef.y;
  boss->m_refDist2 = boss->m_refDistXY2 + boss->m_toRef.z * boss->m_toRef.z;
  float a = std::atan2(boss->m_toRef.x, boss->m_toRef.y) + 3.141593f - boss->GetYaw();
  while (a > 3.141593f) a -= 6.283186f;
  while (a < -3.141593f) a += 6.283186f;
  boss->m_refBearing = a;
}

}  // namespace bossfight
