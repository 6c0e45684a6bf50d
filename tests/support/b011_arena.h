// Boss B011 on the monster world: the boss with fourteen parts (each a character with one
// lockable shape), a code-built model whose clip nodes carry a motion list with the clips
// "on", "keep_on", "off" and every floor clip "%dm>>%dm" of the heights 0, 2, 4 and 8, hook
// objects and dormant minions that record the motions asked of them, and recorders of the
// hook-shot target switches and battle voices. Plain C++ with gtest asserts only in helpers.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "libmisc/heap.h"
#include "model/model_fixture.h"
#include "model/node.h"
#include "monster/b011_internal.h"
#include "monster/boss_b011.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/boss_fixture.h"
#include "support/monster_world.h"

namespace b011arena {

using mapworld::P;

inline const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"ANI_WAIT",    "ANI_DEAD",          "ANI_DEAD2",   "ANI_RESURRECT", "ANI_UDEGUMI",
                                  "ANI_UPPER_WALL_ON", "ANI_SUB_EFX", "ANI_SHOW",  "ANI_HIDE",      "ANI_OFF",
                                  "ANI_TO_BIG",  "ANI_BIG",           "ANI_FURU",    "ANI_TO_SMALL"};
    for (int32_t i = 1; i <= 14; ++i) n.push_back("ANI_ATK" + std::to_string(i));
    for (int32_t i = 1; i <= 12; ++i) n.push_back("ANI_UNI" + std::to_string(i));
    return n;
  }();
  return names;
}

inline int32_t Id(const char* name) {
  for (size_t i = 0; name && i < Names().size(); ++i)
    if (Names()[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// Motion starts by name set the slot's motion to the test id and are recorded.
template <class Base>
class Rec : public Base {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetSlotMotionByName(AnimSlot* slots, int32_t, const char* name, int32_t, int32_t) override {
    slotMotions.push_back(std::to_string(slots - this->m_anim) + ":" + name);
    slots->currentMotion = Id(name);
    return 1;
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    motions.emplace_back(name);
    this->m_anim[0].currentMotion = Id(name);
    return 1;
  }
  void Showing(const char* name) { this->m_anim[0].currentMotion = Id(name); }
  int32_t Count(const std::string& name) const {
    int32_t n = 0;
    for (const std::string& m : motions) n += m == name;
    return n;
  }
  std::vector<std::string> motions, slotMotions;
};

// The arena's hook objects are placed objects: the move the boss gives them is applied as it is.
class HookObject : public CCharMgr {
 public:
  void ChooseMoveMotion() override {}
};

using Boss = Rec<CMonsB011>;
using Hook = Rec<HookObject>;

// Node names of the test model; every one carries a clip list.
inline const std::vector<const char*>& ClipNodes() {
  static const std::vector<const char*> n = {
      "CT_R_low_floor2_wall", "CT_L_low_floor2_wall", "Mesh_root_weak_point", "Mesh_L_candle_weak",
      "Mesh_R_candle_weak",   "Mesh_body_cover",      "Null_R_low_floor2",    "Null_R_low_floor1",
      "Null_C_low_floor",     "Null_L_low_floor1",    "Null_L_low_floor2"};
  return n;
}

class Arena {
 public:
  Arena() {
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return Id(name); };
    Current() = this;
    MonsterServices& s = GetMonsterArea().services;
    s.enableHookShotTargets = [](const char* name, uint8_t on) {
      Current()->targetSwitches.push_back(std::string(name) + (on ? "+" : "-"));
    };
    s.playActVoice = [](int32_t id, bool, int32_t) {
      Current()->actVoices.push_back(id);
      return true;
    };
    leader = w.AddLeader(P(0, 40, 0));
    boss.reset(new Boss());
    TCMemMgr::Add(&GamePool(kPoolArgBs), boss.get());
    boss->m_kind = 4;
    boss->m_registered = 1;
    const Vec4 origin = P(0, 0, 0);
    boss->SetPosV(&origin);
    boss->m_frameFactor = 1.0f;
    boss->m_baseMaxHp = 10000.0f;
    boss->m_baseHp = 10000.0f;
    boss->m_mon.aiStarted = 1;
    boss->m_aiState = 6;
    tree.Add("Null_effect", P(0, -6, 10));
    for (const char* name : ClipNodes()) {
      CNode* n = tree.Add(name, P(0, 0, 0));
      n->m_plugtag[6] = kMotionListTag;
      n->m_plugdata[6] = NewClipList();
    }
    boss->m_model = &tree.root;
    for (int32_t i = 0; i < 14; ++i) {
      CCharMgr* p = w.Add(4, P(static_cast<float>(i), -5, 10));
      w.GiveShape(p);
      p->m_baseMaxHp = p->m_baseHp = i == kB011PartBody ? 1000.0f : 100.0f;
      parts.push_back(p);
    }
    boss->m_subParts = parts.data();
    boss->m_subPartCount = 14;
    boss->SetupAfterLoad();
    boss->m_mon.waitTime = 0.0f;
    CrossArms(true);
  }
  ~Arena() {
    minions.clear();
    hooks.clear();
    boss->m_subParts = nullptr;
    boss->m_subPartCount = 0;
    boss->m_model = nullptr;
    boss.reset();
    for (const char* name : ClipNodes()) {
      CNode* n = Node(name);
      MemFree(n->m_plugdata[6]);
      n->m_plugdata[6] = nullptr;
    }
    Current() = nullptr;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  static Arena*& Current() {
    static Arena* current = nullptr;  // test-only: the arena the recorders write to
    return current;
  }

  static void* NewClipList() {
    static std::vector<std::string> names = [] {
      std::vector<std::string> n = {"on", "keep_on", "off"};
      for (int32_t a : {0, 2, 4, 8})
        for (int32_t b : {0, 2, 4, 8}) n.push_back(std::to_string(a) + "m>>" + std::to_string(b) + "m");
      return n;
    }();
    void* list = modeltest::NewMotionList({}, {}, 1);
    // The clip table is written after the fixture made the empty list (19 clips of 10 frames).
    auto* p = static_cast<uint8_t*>(list);
    const int32_t count = static_cast<int32_t>(names.size());
    std::memcpy(p + 528, &count, 4);
    for (int32_t k = 0; k < count; ++k) {
      std::strncpy(reinterpret_cast<char*>(p + 532 + 32 * k), names[k].c_str(), 32);
      const int32_t start = 10 * k, end = 10 * k + 10, flags = 0;
      std::memcpy(p + 2580 + 4 * k, &start, 4);
      std::memcpy(p + 2836 + 4 * k, &end, 4);
      std::memcpy(p + 3092 + 4 * k, &flags, 4);
    }
    return list;
  }

  CNode* Node(const char* name) {
    for (CNode* c : tree.children)
      if (std::string(c->m_name) == name) return c;
    return nullptr;
  }
  std::string ClipOf(const char* name) {
    const char* c = MNodeClipNow(Node(name));
    return c ? c : "";
  }

  // Animation slot 8 plays "ANI_UDEGUMI" (arms crossed) or nothing.
  void CrossArms(bool crossed) { boss->m_anim[8].currentMotion = crossed ? Id("ANI_UDEGUMI") : 0; }
  void WallsOff() {
    MPlayNodeClip(Node("CT_R_low_floor2_wall"), "off");
    MPlayNodeClip(Node("CT_L_low_floor2_wall"), "off");
  }
  void Down(std::initializer_list<int32_t> indices) {
    for (int32_t i : indices) parts[static_cast<size_t>(i)]->m_baseHp = 0.0f;
  }
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) boss->AITick();
  }
  uint32_t ShapeFlags(int32_t part) { return parts[static_cast<size_t>(part)]->m_ownShapes[0]->flags; }

  Hook* AddHook(const char* name, Vec4 at, const char* showing = "ANI_WAIT") {
    hooks.emplace_back(new Hook());
    Hook* h = hooks.back().get();
    TCMemMgr::Add(&GamePool(kPoolArgBs), h);
    std::snprintf(h->m_name, sizeof h->m_name, "%s", name);
    h->m_kind = 8;
    h->m_registered = 1;
    h->SetPosV(&at);
    h->m_frameFactor = 1.0f;
    h->Showing(showing);
    return h;
  }

  // A dormant minion of the type: defeated, parked out of play, in placement group 1.
  template <class T>
  Rec<T>* AddMinion(const char* name, int32_t typeId) {
    auto* m = new Rec<T>();
    minions.emplace_back(m);
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    std::snprintf(m->m_name, sizeof m->m_name, "%s", name);
    m->m_kind = 4;
    m->m_registered = 1;
    m->m_typeId = typeId;
    m->m_charGroup = 1;
    m->m_frameFactor = 1.0f;
    m->m_baseMaxHp = 100.0f;
    m->m_baseHp = 0.0f;
    m->m_dyingTime = 50.0f;
    MParkOutOfPlay(m);
    m->m_flags |= kCharFlagParked;
    return m;
  }
  void Signal(int32_t process) { boss->m_anim[0].script.processNo = process; }

  monworld::World w;
  aiworld::AiChr* leader = nullptr;
  bossfix::Tree tree{"root"};
  std::vector<CCharMgr*> parts;
  std::unique_ptr<Boss> boss;
  std::vector<std::unique_ptr<Hook>> hooks;
  std::vector<std::unique_ptr<CMonster>> minions;
  std::vector<std::string> targetSwitches;
  std::vector<int32_t> actVoices;
  int32_t shotState = 0;  // what the effect-state hook answers, when a test installs it
};

}  // namespace b011arena
