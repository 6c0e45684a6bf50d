// The combat bench: code-built fighters with status values and motion lists in a scene of their
// own (game context, scene, balance rows and party slots from status_world.h), an attack effect
// with a small resource, recording sinks for numbers, sounds, voices, gauges, drop spawns, coins,
// effects, vibration, chain shots, skill learning and experience, and a scripted rand through
// hal/crt_rand. Plain C++.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chara/char_bind_hooks.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/motion_play.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "effect/effect_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "support/status_world.h"
#include "game/scene_start.h"
#include "game/object_refs.h"

namespace combatbench {

// Motion ids are indices into this list.
inline const char* const kFighterMotions[] = {
    "ANI_WAIT",        "ANI_DEAD",        "ANI_DEAD2",       "ANI_DEAD_WEAK",   "ANI_DEAD_KNOCK",  "ANI_SWOON_S",
    "ANI_SWOON",       "ANI_SWOON_E",     "ANI_DAMAGE_F",    "ANI_DAMAGE_R",    "ANI_DAMAGE_L",    "ANI_DAMAGE_B",
    "ANI_KNOCKDOWN_F", "ANI_KNOCKDOWN_R", "ANI_KNOCKDOWN_L", "ANI_KNOCKDOWN_B", "ANI_GUARDFIN",    "ANI_STEP_F",
    "ANI_STEP_B",      "ANI_GUARD",       "ANI_HAJIKARE",    "ANI_STAGGER",     "ANI_FEAR_S",      "ANI_WEAK_DAMAGE",
    "ANI_ATTACK"};

class Fighter : public CCharMgr {
 public:
  int32_t MotionOf(const char* name) const {
    for (size_t i = 0; i < std::size(kFighterMotions); ++i)
      if (std::strcmp(kFighterMotions[i], name) == 0)
        return std::find(missing.begin(), missing.end(), name) != missing.end() ? -1 : static_cast<int32_t>(i);
    return -1;
  }
  const char* NameOf(int32_t id) const {
    return id >= 0 && id < static_cast<int32_t>(std::size(kFighterMotions)) ? kFighterMotions[id] : "";
  }
  void Play(const char* name) { m_anim[0].currentMotion = MotionOf(name); }
  int32_t Start(int32_t id, const char* how) {
    if (id < 0) return 0;
    MotionLockGuard motion(this);  // as a real motion start does
    std::lock_guard<std::mutex> hold(recordLock);
    started.push_back(std::string(how) + ":" + NameOf(id));
    // Other workers' hits read the current motion meanwhile.
    std::atomic_ref<int32_t>(m_anim[0].currentMotion).store(id, std::memory_order_relaxed);
    return 1;
  }
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override { return Start(motion, "set"); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Start(MotionOf(name), "set"); }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override { return Start(motion, "request"); }
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override {
    return Start(MotionOf(name), "request");
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override {
    ++advanced;
    return 0;
  }
  void ClearMovement(int32_t) override { ++movementCleared; }
  int32_t Die() override {
    ++died;
    return 0;
  }
  int32_t IsSubPart() override { return subPart; }
  int32_t IsPlayerClass() override { return playerClass; }
  bool IsUnkillable() override { return unkillable; }
  void OnPartHit(CCharMgr* part, float damage) override {
    (void)part;
    std::lock_guard<std::mutex> hold(recordLock);
    partHits.push_back(damage);
  }
  void OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion, int32_t flags, Vec4* knock,
                 int32_t type, int32_t launch, int32_t level, int32_t keep, CCharMgr* attacker) override {
    {
      std::lock_guard<std::mutex> hold(recordLock);
      damaged.push_back({damageMotion, knockdownMotion, flags, type, launch, level, keep, knock ? *knock : Vec4{}});
    }
    CCharMgr::OnDamaged(params, damageMotion, knockdownMotion, flags, knock, type, launch, level, keep, attacker);
  }
  bool Started(const std::string& entry) const {
    return std::find(started.begin(), started.end(), entry) != started.end();
  }
  // Status values: level, max HP, HP, attack and defence.
  void Stats(int32_t level, float hp, float maxHp, float attack, float defence) {
    LevelStatus s{};
    s.level = static_cast<int16_t>(level);
    s.maxHp = maxHp;
    s.hp = hp;
    s.attack = attack;
    s.defence = defence;
    StoreBaseStatus(this, s);
  }

  struct Damaged {
    int32_t damageMotion, knockdownMotion, flags, type, launch, level, keep;
    Vec4 knock;
  };
  std::mutex recordLock;  // hits may arrive from several workers
  std::vector<std::string> started;
  std::vector<Damaged> damaged;
  std::vector<float> partHits;
  std::vector<std::string> missing;
  std::atomic<int32_t> advanced{0};
  int32_t movementCleared = 0, died = 0;
  int32_t subPart = 0, playerClass = 0;
  bool unkillable = false;
};

// One timed event of the attack's resource.
struct ResourceEvent {
  int32_t code, a, b;
};
struct Resource {
  float params[8] = {};
  std::vector<ResourceEvent> events;      // timed events (codes 13, 14, 15)
  std::vector<ResourceEvent> kind9;       // elements of kind 9
};

struct Number {
  int32_t kind, value;
  float scale;
};
// A spawned drop item, or (item -1) a money drop of the drop rolls.
struct Drop {
  int32_t item, money;
};
struct Coins {
  int32_t amount, kind;
  float factor;
};

class Bench {
 public:
  Bench() {
    savedSceneContext_ = SceneContext();
    SceneContext() = world.context;
    Current() = this;
    hal::CrtRandOverride(&Bench::NextRand, this);
    // The effect API's recorder counts the owners' effect stops; a recorder already on stays.
    EffectRequestRecorder& effectLog = GetEffectArea().requests;
    effectLogWasOn_ = effectLog.on;
    {
      std::lock_guard<std::mutex> hold(effectLog.lock);
      effectLogStart_ = effectLog.calls.size();
    }
    effectLog.on = true;
    CharStatusHooks& s = GetCharaArea().statusHooks;
    s.motionId = [](CCharMgr* c, const char* name) { return static_cast<Fighter*>(c)->MotionOf(name); };
    s.addDamageNumber = [](int32_t kind, int32_t value, const Vec4*, float scale) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->numbers.push_back({kind, value, scale});
    };
    s.battlePopupFinish = [](CCharMgr*) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      ++Current()->popupsFinished;
    };
    HitHooks& h = GetCharaArea().hitHooks;
    h = HitHooks{};
    h.memberRecord = [](GameScene*, CCharMgr* c, HitMemberRecord* out) {
      for (auto& [chr, rec] : Current()->records_)
        if (chr == c) {
          *out = rec;
          return true;
        }
      return false;
    };
    h.resourceEvent = [](const void* r, int32_t n, int32_t* a, int32_t* b) {
      return Event(static_cast<const Resource*>(r)->events, n, a, b);
    };
    h.kind9Event = [](const void* r, int32_t n, int32_t* a, int32_t* b) {
      return Event(static_cast<const Resource*>(r)->kind9, n, a, b);
    };
    h.resourceParam = [](const void* r, int32_t i) { return i >= 0 && i < 8 ? static_cast<const Resource*>(r)->params[i] : 0.0f; };
    h.nodeSpecialId = [](const CNode* node) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(node)); };
    h.trySkillOnKill = [](CCharMgr*, int32_t level, bool crossed, int32_t rank) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->skillSteps.push_back({level, crossed ? 1 : 0, rank});
    };
    h.notifyHit = [](CCharMgr*, int32_t code) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->notified.push_back(code);
    };
    h.fireHitEventShots = [](CCharMgr*, int32_t a, int32_t b, const Vec4*, const AttackParams*, const AttackEffectView*,
                             const EffectHitVolume*) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->chainShots.push_back({14, a, b});
    };
    // The drop rolls are the real ones; their item spawns and money drops are recorded.
    CharBindHooks& d = GetCharaArea().bindHooks;
    savedBindHooks_ = d;
    d.spawnDropItem = [](GameScene*, int32_t item, const Vec4*, float, uint32_t, float) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->drops.push_back({item, 0});
    };
    // One coin service: the kill drops' money comes as kind 9, the hits' coins as the others.
    d.dropMoneyCoins = [](int32_t amount, int32_t, int32_t kind, const Vec4*, float factor) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      if (kind == 9)
        Current()->drops.push_back({-1, amount});
      else
        Current()->coins.push_back({amount, kind, factor});
    };
    // Gauge rows that pass amounts through unchanged.
    Balance(69, {1.0f, 1.0f, 1.0f, 1.0f});
    Balance(78, {0.0f, 0.0f, 0.0f, 0.0f});
    Balance(79, {1.0f, 1.0f, 1.0f, 1.0f});
    Balance(80, {1.0f, 1.0f, 1.0f, 1.0f});
    Balance(81, {1.0f, 1.0f, 1.0f, 1.0f});
    params = AttackParams{};
    params.damageMul = 1.0f;
    params.conditionPower = 1.0f;
    params.swoonMul = 1.0f;
    params.flinchMul = -1.0f;
    params.strength = 1.0f;
    effect = AttackEffectView{&params, &resource, 0x1234, 0};
  }
  ~Bench() {
    if (!effectLogWasOn_) {
      EffectRequestRecorder& effectLog = GetEffectArea().requests;
      effectLog.on = false;
      std::lock_guard<std::mutex> hold(effectLog.lock);
      effectLog.calls.clear();
    }
    hal::CrtRandOverride(nullptr, nullptr);
    GetCharaArea().hitHooks = HitHooks{};
    GetCharaArea().bindHooks = savedBindHooks_;
    SceneContext() = savedSceneContext_;
    Current() = nullptr;
  }
  Bench(const Bench&) = delete;
  bool effectLogWasOn_ = false;
  CharBindHooks savedBindHooks_{};
  size_t effectLogStart_ = 0;
  Bench& operator=(const Bench&) = delete;

  static Bench*& Current() {
    static Bench* current = nullptr;  // test-only: the bench the recording hooks write to
    return current;
  }

  Fighter* Add(int32_t kind, int32_t level, float hp, float maxHp, float attack, float defence) {
    return AddAs<Fighter>(kind, level, hp, maxHp, attack, defence);
  }
  // The same with a fighter class of the test's own.
  template <class F>
  F* AddAs(int32_t kind, int32_t level, float hp, float maxHp, float attack, float defence) {
    auto made = std::make_unique<F>();
    F* f = made.get();
    fighters_.push_back(std::move(made));
    f->m_kind = kind;
    f->m_frameFactor = 1.0f;
    f->m_anim[0].currentMotion = f->m_anim[1].currentMotion = -1;
    f->Stats(level, hp, maxHp, attack, defence);
    f->m_onGround = 1;
    return f;
  }
  Fighter* Monster(int32_t level = 10, float hp = 1000.0f, float attack = 50.0f, float defence = 0.0f) {
    Fighter* f = Add(4, level, hp, hp, attack, defence);
    f->m_typeId = 0x100001;
    return f;
  }
  // A party character in slot m at order position pos (0: the leader).
  Fighter* Member(int32_t m, int32_t pos, int32_t level = 10, float hp = 1000.0f, float attack = 50.0f) {
    Fighter* f = Add(1, level, hp, hp, attack, 0.0f);
    f->m_typeId = m + 1;
    GameContext* c = world.context;
    c->objects->partySlots[m].character = f;
    if (pos >= 0) world.scene->save.partyOrder.member[pos] = m;
    if (pos == 0) c->objects->leader = f;
    return f;
  }
  HitMemberRecord& Record(CCharMgr* c) {
    for (auto& [chr, rec] : records_)
      if (chr == c) return rec;
    records_.push_back({c, HitMemberRecord{}});
    return records_.back().second;
  }
  // Difficulty: 1 EASY, 2 NORMAL, 3 HARD, 4 NIGHTMARE, 5 INFERNO, 6 LUNATIC.
  void Difficulty(int32_t d) {
    int32_t* f = world.context->gameFlags;
    f[504] = d == 1 ? 4 : d == 3 ? 1 : d >= 4 ? 2 : 0;
    f[588] = d >= 5 ? 1 : 0;
    f[768] = d >= 6 ? 1 : 0;
  }
  void Balance(int32_t row, std::vector<float> values) { world.Balance(static_cast<BalanceRowId>(row), std::move(values)); }

  int32_t Hit(CCharMgr* attacker, CCharMgr* target, float damageScale = 1.0f, intptr_t specialId = 0) {
    hitPoint = *target->GetPos();
    const Vec4 volume = *attacker->GetPos();
    return ResolveAttackHit(attacker, target, reinterpret_cast<CNode*>(specialId), &effect, nullptr, &volume,
                            target->GetPos(), damageScale, &hitPoint);
  }

  std::mutex mutex;  // the recording hooks may run on several workers
  // The scripted rand: queued answers first, then `fill` for every further draw.
  std::deque<int32_t> rand;
  int32_t fill = 0;

  statusworld::World world;
  Resource resource;
  AttackParams params{};
  AttackEffectView effect{};
  Vec4 hitPoint{};
  std::vector<Number> numbers;
  std::vector<Drop> drops;
  std::vector<Coins> coins;
  std::vector<ResourceEvent> chainShots;
  std::vector<ResourceEvent> skillSteps;  // level, crossed, rank
  std::vector<int32_t> notified;
  int32_t popupsFinished = 0;
  // The owners' effect stops that reached the effect API since the bench was made.
  int32_t EffectsStopped() const {
    EffectRequestRecorder& effectLog = GetEffectArea().requests;
    std::lock_guard<std::mutex> hold(effectLog.lock);
    int32_t n = 0;
    for (size_t i = effectLogStart_; i < effectLog.calls.size(); ++i)
      n += effectLog.calls[i].kind == kEffectRequestStopOwner;
    return n;
  }
  // How many drops of one item (-1: money) were spawned.
  int32_t DropsOf(int32_t item) const {
    return static_cast<int32_t>(std::count_if(drops.begin(), drops.end(), [item](const Drop& d) { return d.item == item; }));
  }

  std::vector<int32_t> NumberKinds() const {
    std::vector<int32_t> k;
    for (const Number& n : numbers) k.push_back(n.kind);
    return k;
  }
  std::vector<int32_t> SoundIds() const {
    std::vector<int32_t> k;
    for (const statusworld::Sound& s : world.Sounds()) k.push_back(s.id);
    return k;
  }
  int32_t Sp() const { return world.scene->save.skillPoints; }
  // SP credited to members: the pickup counter and the pickups already spawned from it.
  int32_t SpGiven() const { return world.scene->spPickupCounter.load() + kSpPickupStep * world.pickups; }
  int32_t Ex() const { return world.context->tensionGauge().load(); }
  int32_t Percent() const { return world.context->percentGauge.load(); }

 private:
  static int32_t Event(const std::vector<ResourceEvent>& list, int32_t n, int32_t* a, int32_t* b) {
    if (n < 0 || n >= static_cast<int32_t>(list.size())) return 0;
    *a = list[n].a;
    *b = list[n].b;
    return list[n].code;
  }
  static int NextRand(void* self) {
    Bench* b = static_cast<Bench*>(self);
    if (b->rand.empty()) return b->fill;
    const int32_t v = b->rand.front();
    b->rand.pop_front();
    return v;
  }
  GameContext* savedSceneContext_ = nullptr;
  std::vector<std::unique_ptr<Fighter>> fighters_;
  std::vector<std::pair<CCharMgr*, HitMemberRecord>> records_;
};

}  // namespace combatbench
