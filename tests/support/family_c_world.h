// Family C field monsters, summoned minions, riders and mounts on the monster harness: species
// instances whose motion set is a list of names (object-set row 0 holds them, so motion names
// read back), recorded by-name motion requests, and model trees with named nodes.
// Deterministic: the monster world seeds rand and steps by 1.0. Plain C++, no test framework.
#pragma once
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/char_work.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "table/object_set.h"
#include "support/monster_world.h"

namespace cworld {

// The motions of every test species; a motion's id is its index.
inline const std::vector<std::string>& Motions() {
  static const std::vector<std::string> names = {
      "ANI_WAIT",      "ANI_DEAD",     "ANI_DEAD2",    "ANI_RESURRECT", "ANI_ATK1",     "ANI_ATK2",
      "ANI_ATK4",      "ANI_ATK5",     "ANI_STEP_B",   "ANI_STEP_F",    "ANI_STEP_L",   "ANI_STEP_R",
      "ANI_KNOCKDOWN_F", "ANI_ATK1_AT", "ANI_ATK1_BAT", "ANI_WAIT_AT",   "ANI_WAIT_BAT",
      // 30 letters: with "_BAT" the name is cut to 31.
      "ANI_LONG_MOTION_NAME_ABCDEFGHI", "ANI_LONG_MOTION_NAME_ABCDEFGHI_",
  };
  return names;
}

inline int32_t MotionId(const char* name) {
  const std::vector<std::string>& n = Motions();
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// A species instance: by-name and by-id motion sets are recorded and refused for names missing
// from `has` (all names when it is empty).
template <class Base>
class Species : public Base {
 public:
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotion(int32_t id, int32_t, int32_t) override {
    if (id < 0 || id >= static_cast<int32_t>(Motions().size())) return 0;
    return Play(Motions()[static_cast<size_t>(id)].c_str());
  }
  int32_t Play(const char* name) {
    named.emplace_back(name);
    const int32_t id = MotionId(name);
    if (id < 0 || (!has.empty() && !has.count(name))) return 0;
    this->m_anim[0].currentMotion = id;
    return 1;
  }
  std::set<std::string> has;
  std::vector<std::string> named;
};

class World : public monworld::World {
 public:
  World() {
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return MotionId(name); };
    ObjectSetRow* row = ObjectSetRowAt(context()->objectSets.get(), 0);
    std::strcpy(row->name, "family_c");
    anims_.resize(Motions().size());
    for (size_t i = 0; i < Motions().size(); ++i)
      std::snprintf(anims_[i].name, sizeof anims_[i].name, "%s", Motions()[i].c_str());
    row->animations = anims_.data();
    row->animationCount = static_cast<int32_t>(anims_.size());
  }
  ~World() {
    for (CMonster* m : species_) {
      m->m_model = nullptr;
      delete m;
    }
    for (std::unique_ptr<CNode>& n : models_) n->Release(0);
    if (ObjectSetRow* row = ObjectSetRowAt(context()->objectSets.get(), 0)) *row = ObjectSetRow{};
  }

  // A registered living species instance (kind 4) of the type at pos, 100 HP, step 1.0, in the
  // motion set of row 0, playing "ANI_WAIT".
  template <class T>
  Species<T>* AddSpecies(Vec4 pos, int32_t typeId, const char* name = "") {
    auto* m = new Species<T>();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    species_.push_back(m);
    m->m_kind = 4;
    m->m_registered = 1;
    m->m_typeId = typeId;
    std::snprintf(m->m_name, sizeof m->m_name, "%s", name);
    m->SetPosV(&pos);
    m->m_home = pos;
    m->m_frameFactor = 1.0f;
    m->m_baseMaxHp = 100.0f;
    m->m_baseHp = 100.0f;
    m->m_onGround = 1;
    m->m_unseenTime = 10.0f;
    m->m_objSetIndex = 0;
    m->m_anim[0].currentMotion = MotionId("ANI_WAIT");
    m->m_motionIndex.knockdownF = MotionId("ANI_KNOCKDOWN_F");
    return m;
  }

  // A model root for a character with children of the given names.
  CNode* GiveModel(CCharMgr* c, std::initializer_list<const char*> children) {
    models_.push_back(std::make_unique<CNode>());
    CNode* root = models_.back().get();
    for (const char* n : children) root->AddChild(n);
    c->m_model = root;
    return root;
  }

 private:
  std::vector<CMonster*> species_;
  std::vector<AnimationEntry> anims_;
  std::vector<std::unique_ptr<CNode>> models_;
};

inline void SetWorkInt(CCharMgr* c, int32_t code, int32_t v) {
  ScriptValue s{};
  s.i = v;
  s.f = static_cast<float>(v);
  c->SetChrWork(&s, code);
}
inline int32_t GetWorkInt(CCharMgr* c, int32_t code) {
  ScriptValue s{};
  c->GetChrWork(&s, code);
  return s.isFloat ? static_cast<int32_t>(s.f) : s.i;
}

}  // namespace cworld
