// The multi-body bosses on the family M harness: bodies whose motion starts (by id, by name and
// on layer slots) take the ids of one name table and are recorded as "slot:name", bodies placed
// in one placement group in a chosen list order, a fake enemy-gauge list the bosses hand their
// gauge through, and the boss registration. Deterministic as monworld::World. Plain C++, no
// test framework.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "game/enemy_gauge.h"
#include "game/game_context.h"
#include "monster/monster_area.h"
#include "support/family_m_monsters.h"

namespace multibody {

using mapworld::P;

// The names of the bosses' motion sets, as ids 3000 + index.
inline const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "ANI_WAIT",     "ANI_RUN",       "ANI_RUN_B",     "ANI_WALK",   "ANI_WALK_B",  "ANI_SWOON_S",
      "ANI_SWOON",    "ANI_SWOON_E",   "ANI_DAMAGE_F",  "ANI_KNOCKDOWN_F", "ANI_DEAD", "ANI_DEAD2",
      "SUB_SWOON_E",  "SUB_SWOON_E_B", "ANI_APPEAR",    "ANI_STEP_F", "ANI_STEP_B",  "ANI_ATK1",
      "ANI_ATK2",     "ANI_ATK2A",     "ANI_ATK3",      "ANI_ATK4",   "ANI_ATK5",    "ANI_ATK6",
      "ANI_ATK7",     "ANI_ATK8",      "ANI_ATK9",      "ANI_ATK10",  "ANI_ATK11",   "ANI_ATK12",
      "ANI_WALK_LP",  "ANI_RUN_LP",    "ANI_WALK_B_LP", "ANI_RUN_B_LP"};
  return names;
}

inline int32_t Id(const char* name) {
  const std::vector<std::string>& n = Names();
  for (size_t i = 0; i < n.size(); ++i)
    if (name && n[i] == name) return 3000 + static_cast<int32_t>(i);
  return -1;
}

inline std::string NameOf(int32_t id) {
  const std::vector<std::string>& n = Names();
  const int32_t i = id - 3000;
  return i >= 0 && i < static_cast<int32_t>(n.size()) ? n[static_cast<size_t>(i)] : std::to_string(id);
}

// A body whose motion starts are recorded; "name" for the main slots, "slot:name" for others.
template <class Base>
class Body : public Base {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override { return Start(motion, 0); }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override { return Start(motion, 0); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Start(Id(name), 0); }
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Start(Id(name), 0); }
  int32_t SetSlotMotionByName(AnimSlot*, int32_t, const char* name, int32_t index, int32_t) override {
    return Start(Id(name), index);
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Start(int32_t id, int32_t slot) {
    started.push_back(slot == 0 ? NameOf(id) : std::to_string(slot) + ":" + NameOf(id));
    if (id < 0 || slot < 0 || slot >= kAnimSlotCount) return 0;
    this->m_anim[slot].currentMotion = id;
    return 1;
  }
  // Shows a motion without recording a start.
  void Showing(const char* name, int32_t slot = 0) { this->m_anim[slot].currentMotion = Id(name); }
  bool Started(const std::string& s) const {
    for (const std::string& x : started)
      if (x == s) return true;
    return false;
  }
  std::vector<std::string> started;
};

class World : public mspecies::World {
 public:
  World() {
    CurrentGauges() = &gauges;
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return Id(name); };
    GetMonsterArea().services.findEnemyGaugeByOwner = [](const CCharMgr* owner) -> EnemyGaugeSlot* {
      for (EnemyGaugeSlot& s : CurrentGauges()->slots)
        if (s.state == 1 && s.character == owner) return &s;
      return nullptr;
    };
    for (EnemyGaugeSlot& s : gauges.slots) s = EnemyGaugeSlot{nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  ~World() {
    for (CMonster* m : bodies_) {
      m->m_model = nullptr;  // the trees are the world's
      delete m;
    }
    CurrentGauges() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static EnemyGaugeList*& CurrentGauges() {
    static EnemyGaugeList* current = nullptr;  // test-only: the gauge list the fake finds in
    return current;
  }

  // A body of the class in placement group `group`, with the name, type id and max HP given.
  template <class T>
  Body<T>* Place(const char* name, int32_t typeId, Vec4 pos, float maxHp = 100.0f, int32_t group = 7) {
    auto* b = new Body<T>();
    TCMemMgr::Add(&GamePool(kPoolArgBs), b);
    bodies_.push_back(b);
    b->m_kind = 4;
    b->m_typeId = typeId;
    b->m_registered = 1;
    b->SetPosV(&pos);
    b->m_home = pos;
    b->m_frameFactor = 1.0f;
    b->m_onGround = 1;
    b->m_unseenTime = 10.0f;
    std::snprintf(b->m_name, sizeof b->m_name, "%s", name);
    b->m_charGroup = group;
    b->m_baseMaxHp = maxHp;
    b->m_baseHp = maxHp;
    b->m_yaw = 0.0f;  // facing -y
    return b;
  }
  // A gauge slot in use that tracks c.
  EnemyGaugeSlot* Gauge(CCharMgr* c) {
    EnemyGaugeSlot& s = gauges.slots[0];
    s.state = 1;
    s.character = c;
    return &s;
  }
  void Register(CCharMgr* boss) { context()->registeredBoss = boss; }
  CCharMgr* Registered() { return ChrOf(context()->registeredBoss); }

  EnemyGaugeList gauges{};

 private:
  std::vector<CMonster*> bodies_;
};

}  // namespace multibody
