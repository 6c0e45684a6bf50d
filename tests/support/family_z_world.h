// Family Z field monsters on the monster harness: species instances that record the motions
// asked of them by name, a motion-id table that also knows the species' own motion names,
// recorders of the posted events, scene voices and bound effects, and a fake map model.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chara/char_work.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "monster/family_z_field.h"
#include "support/monster_world.h"

namespace zworld {

inline int32_t MotionId(const char* name) {
  static const char* const extra[] = {"ANI_ATK3_ED", "ANI_DAMAGE_F", "ANI_RUN"};
  for (int32_t i = 0; i < 3; ++i)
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
  std::vector<std::string> named;
};

struct ZRecorded {
  std::vector<std::string> events;
  std::vector<int32_t> voices;  // speaker * 1000 + key
  std::vector<std::string> marks;  // "start 5310" / "stop 5310"
};

class World : public monworld::World {
 public:
  World() {
    ZCurrent() = this;
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return MotionId(name); };
    MonsterServices& s = GetMonsterArea().services;
    s.currentMapName = [] { return ZCurrent()->mapName.c_str(); };
    s.currentMapModel = [] { return ZCurrent()->mapModel.get(); };
    s.postObjectEvent = [](const char* text, CCharMgr*) {
      ZCurrent()->zrec.events.emplace_back(text);
      return 1;
    };
    s.partyHasMember20 = [] { return ZCurrent()->member20; };
    s.playSceneVoice = [](int32_t speaker, int32_t key, int32_t, int32_t, int32_t, int32_t) {
      ZCurrent()->zrec.voices.push_back(speaker * 1000 + key);
      return 0;
    };
    s.startBoundEffect = [](CCharMgr*, int32_t id, CCharMgr*, const Matrix44*, float) {
      ZCurrent()->zrec.marks.push_back("start " + std::to_string(id));
    };
    s.stopBoundEffect = [](CCharMgr*, int32_t id, CCharMgr*) {
      ZCurrent()->zrec.marks.push_back("stop " + std::to_string(id));
    };
  }
  ~World() {
    for (CMonster* m : species_) delete m;
    if (mapModel) mapModel->Release(0);
    ZCurrent() = nullptr;
  }

  static World*& ZCurrent() {
    static World* current = nullptr;  // test-only: the world the recorders write to
    return current;
  }

  // A registered living species instance (kind 4) at pos with 100 HP and step 1.0.
  template <class T>
  Species<T>* AddSpecies(Vec4 pos) {
    auto* m = new Species<T>();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    species_.push_back(m);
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

  // A route node of the map model with position keys at frames 0, 10, 20 ... (none: no track).
  CNode* AddRoute(const char* name, const std::vector<Vec4>& keys) {
    if (!mapModel) mapModel = std::make_unique<CNode>();
    CNode* node = mapModel->AddChild(name);
    if (keys.empty()) return node;
    node->CreateAnim();
    for (size_t i = 0; i < keys.size(); ++i) {
      KeyBuild k;
      KeyBuildInit(&k);
      KeyBuildSetValue(&k, keys[i].x, keys[i].y, keys[i].z, 0.0f);
      KeyBuildSetMode(&k, 4);
      node->m_animat->tracks[kTrackPos].InsertKey(static_cast<int32_t>(10 * i), &k);
    }
    return node;
  }

  std::string mapName = "mp0001";
  std::unique_ptr<CNode> mapModel;
  bool member20 = false;
  ZRecorded zrec;

 private:
  std::vector<CMonster*> species_;
};

inline void SetWorkInt(CCharMgr* c, int32_t code, int32_t v) {
  ScriptValue s{};
  s.i = v;
  s.f = static_cast<float>(v);
  c->SetChrWork(&s, code);
}
inline void SetWorkFloat(CCharMgr* c, int32_t code, float v) {
  ScriptValue s{};
  s.f = v;
  s.isFloat = 1;
  c->SetChrWork(&s, code);
}
inline float GetWork(CCharMgr* c, int32_t code) {
  ScriptValue s{};
  c->GetChrWork(&s, code);
  return s.isFloat ? s.f : static_cast<float>(s.i);
}

}  // namespace zworld
