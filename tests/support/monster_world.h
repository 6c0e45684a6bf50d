// Monsters on a fake field: the AI world's game context, scene, party characters and map of
// planes and boxes (aiworld, mapworld), plus test monsters that record the motions asked of
// them, a party of member records and order positions, a wave-defence record that the real mode
// answers from (the test binary links velmarch_defence), and recorders
// of the monster services (sounds, coins, effect spawns, target sights, part gauges, voices,
// drops). Deterministic: rand seeded through hal/crt_rand, RandomInt reset, steps of 1.0.
// Plain C++, no test framework.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "game/game_area.h"
#include "hal/crt_rand.h"
#include "libmisc/jobs.h"
#include "monster/monster.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"
#include "support/side_modes.h"

namespace monworld {

using mapworld::P;

// The motion names of a test monster's set, as ids: index + 1.
inline const std::vector<std::string>& MotionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"ANI_WAIT", "ANI_DEAD", "ANI_DEAD2", "ANI_RESURRECT", "ANI_GUARD", "ANI_WARP",
                                  "ANI_STEP_B", "ANI_STEP_F", "ANI_STEP_R", "ANI_STEP_L", "ANI_SWOON_S"};
    for (int32_t i = 1; i <= 99; ++i) n.push_back("ANI_ATK" + std::to_string(i));
    for (int32_t i = 1; i <= 20; ++i) n.push_back("ANI_UNI" + std::to_string(i));
    for (int32_t i = 1; i <= 8; ++i) {
      n.push_back("ANI_DEATHATK" + std::to_string(i) + "_S");
      n.push_back("ANI_DEATHATK" + std::to_string(i));
    }
    return n;
  }();
  return names;
}

inline int32_t MotionIdOf(const char* name) {
  const std::vector<std::string>& n = MotionNames();
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == name) return static_cast<int32_t>(i) + 1;
  return -1;
}

// A monster whose motion set is a list of names: requests of names it has start (the current
// motion becomes it), others are refused; every request is recorded.
class TestMonster : public CMonster {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  void SelectTarget() override {
    ++selects;
    if (!keepTarget) CMonster::SelectTarget();
  }
  void Think() override { ++thinks; }
  int32_t AITick() override {
    ++aiTicks;
    return aiTickResult;
  }
  void SetupAfterLoad() override { ++setups; }
  void OnComboStep() override { ++comboSteps; }
  void OnComboEnd(int32_t steps) override { comboEnds.push_back(steps); }
  int32_t OnDeathAttack1() override { return Fired(1); }
  int32_t OnDeathAttack2() override { return Fired(2); }
  int32_t OnDeathAttack3() override { return Fired(3); }

  int32_t Play(const char* name) {
    requested.emplace_back(name);
    if (!has.count(name)) return 0;
    m_anim[0].currentMotion = MotionIdOf(name);
    return 1;
  }
  int32_t Fired(int32_t n) {
    fired.push_back(n);
    return 0;
  }
  // Takes every name of MotionNames but those given.
  void HaveAllBut(std::initializer_list<const char*> missing) {
    for (const std::string& n : MotionNames()) has.insert(n);
    for (const char* m : missing) has.erase(m);
  }
  bool Requested(const std::string& name) const {
    for (const std::string& r : requested)
      if (r == name) return true;
    return false;
  }

  // Revivals, by the timer or the revive service: the resurrection motions asked for.
  int32_t Revivals() const {
    int32_t n = 0;
    for (const std::string& r : requested) n += r == "ANI_RESURRECT";
    return n;
  }

  std::set<std::string> has;
  std::vector<std::string> requested;
  std::vector<int32_t> fired, comboEnds;
  int32_t selects = 0, thinks = 0, setups = 0, comboSteps = 0, aiTicks = 0;
  int32_t aiTickResult = 1;
  bool keepTarget = false;  // SelectTarget leaves the target alone (tests of other steps)
};

class World : public aiworld::World {
 public:
  World() {
    ResetMonsterArea();
    hal::CrtSrand(7);
    RandomIntReset();
    savedMembers_ = GetGameArea().memberChrHooks;
    GetGameArea().memberChrHooks.memberChr = [](GameContext* context, int32_t m) -> SceneObject* {
      return context ? context->objects->partySlots[m].character : nullptr;
    };
    for (int32_t i = 0; i < 4; ++i) scene()->save.partyOrder.member[i] = -1;
    Current() = this;
    MonsterServices& s = GetMonsterArea().services;
    s.playSE3D = [](int32_t id, const float*) {
      Current()->rec.sounds.push_back(id);
      return 1;
    };
    s.dropMoneyCoins = [](int32_t amount, const Vec4*) { Current()->rec.coins.push_back(amount); };
    s.addTargetSight = [](const char* key, const Vec4*, int32_t, int32_t, int32_t, int32_t) {
      Current()->rec.sights.emplace_back(key);
    };
    s.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t {
      Current()->rec.effects.push_back(d->effectId);
      return 0;
    };
    s.addMemberExp = [](CCharMgr*) { ++Current()->rec.exp; };
    s.dropItem = [](CCharMgr* m, CCharMgr*) {
      ++Current()->rec.drops;
      m->m_drops.hitDropsLeft = static_cast<int8_t>(m->m_drops.hitDropsLeft - 1);
      return true;
    };
    s.dropRareItem = [](CCharMgr*, CCharMgr*) {
      ++Current()->rec.rareDrops;
      return false;
    };
    s.partGauge = [](CCharMgr*, int32_t part, int32_t kind, int32_t needed, int32_t threshold, int32_t remaining) {
      Current()->rec.gauges.push_back({part, kind, needed, threshold, remaining});
    };
    GetCharaArea().statusHooks.motionId = [](CCharMgr*, const char* name) { return MotionIdOf(name); };
    GetCharaArea().statusHooks.voice = [](GameScene*, int32_t member, int32_t situation) {
      Current()->rec.voices.push_back(member * 100 + situation);
      return true;
    };
  }
  ~World() {
    for (CCharMgr* c : shaped_) {
      c->m_ownShapes = nullptr;
      c->m_ownShapeCount = 0;
    }
    for (TestMonster* m : monsters_) delete m;
    for (CharAtariShape** list : lists_) MemFree(list);
    scene()->interceptBattle = nullptr;
    if (battle_) RemoveSideModes();
    GetGameArea().memberChrHooks = savedMembers_;
    GetCharaArea().statusHooks = CharStatusHooks{};
    ResetMonsterArea();
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& Current() {
    static World* current = nullptr;  // test-only: the world the recorders write to
    return current;
  }

  // A registered living monster (kind 4) at pos with every test motion, 100 HP, step 1.0.
  TestMonster* AddMonster(Vec4 pos) {
    auto* m = new TestMonster();
    TCMemMgr::Add(&GamePool(kPoolArgBs), m);
    monsters_.push_back(m);
    m->m_kind = 4;
    m->m_registered = 1;
    m->SetPosV(&pos);
    m->m_home = pos;
    m->m_frameFactor = 1.0f;
    m->m_baseMaxHp = 100.0f;
    m->m_baseHp = 100.0f;
    m->m_onGround = 1;
    m->m_unseenTime = 10.0f;
    m->m_tuning[0] = 20.0f;  // search range
    m->HaveAllBut({});
    GiveShape(m);
    return m;
  }

  // A wave-defence base (kind 2) the searches can find.
  aiworld::AiChr* AddBase(Vec4 pos) {
    aiworld::AiChr* c = Add(2, pos);
    GiveShape(c);
    return c;
  }

  // One lockable own shape (flags 0x201 on a node of flags 0x100): what the target searches
  // ask of a candidate's body.
  void GiveShape(CCharMgr* c) {
    auto** list = static_cast<CharAtariShape**>(MemAlloc(sizeof(CharAtariShape*)));
    lists_.push_back(list);
    nodes_.push_back(std::make_unique<CNode>());
    nodes_.back()->m_flags = 0x100;
    shapes_.push_back(std::make_unique<CharAtariShape>());
    CharAtariShape* shape = shapes_.back().get();
    *shape = CharAtariShape{};
    shape->flags = 0x201u;
    shape->owner = c;
    shape->node = nodes_.back().get();
    list[0] = shape;
    c->m_ownShapes = list;
    c->m_ownShapeCount = 1;
    c->m_visibility = 1.0f;
    shaped_.push_back(c);
  }

  // A party character in member record `record` and, when position >= 0, at that order position.
  aiworld::AiChr* AddMember(int32_t record, int32_t position, Vec4 pos, float hp = 100.0f) {
    aiworld::AiChr* c = Add(1, pos);
    c->player = 1;
    c->m_baseHp = hp;
    c->m_baseMaxHp = hp > 100.0f ? hp : 100.0f;
    GiveShape(c);
    context()->objects->partySlots[record].character = c;
    if (position >= 0) scene()->save.partyOrder.member[position] = record;
    return c;
  }

  // A wave-defence record that is fighting, with the current wave in the given state.
  InterceptBattle* StartWave(int32_t waveState) {
    battle_ = std::make_unique<InterceptBattle>();
    battle_->state = kInterceptFighting;
    battle_->waveNumber = 0;
    battle_->waveSlotStates[0] = waveState;
    scene()->interceptBattle = battle_.get();
    InstallSideModes();
    return battle_.get();
  }

  // Steps the clock of a monster by one tick of 1.0.
  static void Tick(CCharMgr* c) {
    c->m_prevAiClock = c->m_aiClock;
    c->m_aiClock += c->m_frameFactor;
  }

  // What the hooks saw is recorded in the AI world's rec.

 private:
  std::vector<TestMonster*> monsters_;
  std::unique_ptr<InterceptBattle> battle_;
  std::vector<CCharMgr*> shaped_;
  std::vector<CharAtariShape**> lists_;
  std::vector<std::unique_ptr<CNode>> nodes_;
  std::vector<std::unique_ptr<CharAtariShape>> shapes_;
  MemberChrHooks savedMembers_{};
};

}  // namespace monworld
