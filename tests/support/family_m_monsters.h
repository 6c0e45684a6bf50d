// Family M field-monster species on the monster harness: instances that record the motions
// asked of them by name (the named motion becomes the first slot's), a motion-id table that
// also knows the species' own motion names, a recorder of the experience each death hands out,
// a small model built in code with nodes at given world points, and helpers for the CHRWORK
// words and the motion process. Deterministic as monworld::World. Plain C++, no test framework.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_status.h"
#include "chara/char_work.h"
#include "game/save_members.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "monster/family_m.h"
#include "support/monster_world.h"

namespace mspecies {

inline int32_t MotionId(const char* name) {
  static const char* const extra[] = {"ANI_RUN",      "ANI_WALK",     "ANI_DAMAGE_F", "ANI_SUMMON",
                                      "ANI_ATK6_LP",  "ANI_ATK6_ED",  "ANI_ATK16_LP", "ANI_ATK16_ED",
                                      "ANI_SWOON",    "ANI_SWOON_E"};
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof extra / sizeof extra[0]); ++i)
    if (std::string(extra[i]) == name) return 1000 + i;
  return monworld::MotionIdOf(name);
}

template <class Base>
class Species : public Base {
 public:
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t Play(const char* name) {
    named.emplace_back(name);
    this->m_anim[0].currentMotion = MotionId(name);
    return 1;
  }
  bool Named(const std::string& n) const {
    for (const std::string& s : named)
      if (s == n) return true;
    return false;
  }
  // The process the motion script marks on the running slot.
  void Process(int32_t p) { this->m_anim[0].script.processNo = p; }
  std::vector<std::string> named;
};

class World : public monworld::World {
 public:
  World() {
    MCurrent() = this;
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return MotionId(name); };
    GetMonsterArea().services.addMemberExp = [](CCharMgr* m) { MCurrent()->expGiven.push_back(BaseStatus(m).exp); };
  }
  ~World() {
    for (CMonster* m : species_) {
      m->m_model = nullptr;
      delete m;
    }
    for (auto& n : models_) n->Release(0);
    MCurrent() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& MCurrent() {
    static World* current = nullptr;  // test-only: the world the recorders write to
    return current;
  }

  // A registered living species instance (kind 4) of the type id at pos, 100 HP, step 1.0.
  template <class T>
  Species<T>* AddSpecies(Vec4 pos, int32_t typeId = -1) {
    auto* m = new Species<T>();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    species_.push_back(m);
    m->m_kind = 4;
    m->m_typeId = typeId;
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

  // A model root for c with a child node per name, each at its world point (identity rotation).
  struct NodeAt {
    const char* name;
    Vec4 at;
  };
  CNode* GiveModel(CCharMgr* c, std::initializer_list<NodeAt> nodes) {
    models_.push_back(std::make_unique<CNode>());
    CNode* root = models_.back().get();
    MatrixIdentity(&root->m_worldmatrix);
    for (const NodeAt& n : nodes) {
      CNode* child = root->AddChild(n.name);
      MatrixIdentity(&child->m_worldmatrix);
      child->m_worldmatrix.m[12] = n.at.x;
      child->m_worldmatrix.m[13] = n.at.y;
      child->m_worldmatrix.m[14] = n.at.z;
    }
    c->m_model = root;
    return root;
  }
  // Game flag 504, the difficulty bits.
  void SetDifficultyBits(int32_t bits) { context()->gameFlags[504] = bits; }

  std::vector<float> expGiven;  // the experience reward each death handed to the party

 private:
  std::vector<CMonster*> species_;
  std::vector<std::unique_ptr<CNode>> models_;
};

inline void SetWorkInt(CCharMgr* c, int32_t code, int32_t v) {
  ScriptValue s{};
  s.i = v;
  s.f = static_cast<float>(v);
  c->SetChrWork(&s, code);
}
inline int32_t GetWorkInt(CCharMgr* c, int32_t code) { return MGetWorkInt(c, code); }

inline void SetExp(CCharMgr* c, float exp) {
  LevelStatus s = BaseStatus(c);
  s.exp = exp;
  StoreBaseStatus(c, s);
}

}  // namespace mspecies
