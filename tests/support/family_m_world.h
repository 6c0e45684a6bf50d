// Family M monsters on the monster world: a motion set with the standing, walking, running and
// turning-attack motions, species that record every motion start and take its id, hand-built
// model trees, and the target geometry the behaviour step keeps. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "monster/family_m.h"
#include "support/boss_fixture.h"
#include "support/monster_world.h"

namespace fammworld {

using mapworld::P;

// The motion names of a family M test set, as ids: index + 1.
inline const std::vector<std::string>& MNames() {
  static const std::vector<std::string> names = {
      "ANI_WAIT",  "ANI_RUN",      "ANI_WALK",     "ANI_ATK1",  "ANI_ATK2",      "ANI_ATK6",      "ANI_ATK6_LP",
      "ANI_ATK6_ED", "ANI_ATK16", "ANI_ATK16_LP", "ANI_ATK16_ED", "ANI_DEAD", "ANI_DEAD2", "ANI_RESURRECT"};
  return names;
}

inline int32_t MId(const char* name) {
  const std::vector<std::string>& n = MNames();
  for (size_t i = 0; i < n.size(); ++i)
    if (name && n[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// A family M class whose motion starts take the set's ids and are recorded by name.
template <class Base>
class Species : public Base {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    started.emplace_back(name);
    const int32_t id = MId(name);
    if (id < 0) return 0;
    this->m_anim[0].currentMotion = id;
    return 1;
  }
  // Sets the first slot's motion without recording a start.
  void Showing(const char* name) { this->m_anim[0].currentMotion = MId(name); }
  std::vector<std::string> started;
};

class World : public monworld::World {
 public:
  World() { GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return MId(name); }; }
  ~World() {
    for (CMonster* m : owned_) {
      m->m_model = nullptr;  // the trees are the world's
      delete m;
    }
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A registered living instance (kind 4) at pos with 100 HP, step 1.0, facing yaw 0.
  template <class T>
  T* Add(Vec4 pos) {
    auto* m = new T();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    owned_.push_back(m);
    m->m_kind = 4;
    m->m_registered = 1;
    m->SetPosV(&pos);
    m->m_home = pos;
    m->m_frameFactor = 1.0f;
    m->m_baseMaxHp = 100.0f;
    m->m_baseHp = 100.0f;
    m->m_onGround = 1;
    m->m_unseenTime = 10.0f;
    return m;
  }

  // A model for a character: named nodes at world positions under a root.
  bossfix::Tree* Model(CCharMgr* c, const std::vector<std::pair<const char*, Vec4>>& nodes) {
    trees_.push_back(std::make_unique<bossfix::Tree>("root"));
    bossfix::Tree* t = trees_.back().get();
    for (const auto& n : nodes) t->Add(n.first, n.second);
    c->m_model = &t->root;
    return t;
  }

 private:
  std::vector<CMonster*> owned_;
  std::vector<std::unique_ptr<bossfix::Tree>> trees_;
};

// The look mode word (CHRWORK[61]).
inline int32_t LookModeOf(CCharMgr* c) { return MGetWorkInt(c, kMLookModeWork); }

}  // namespace fammworld
