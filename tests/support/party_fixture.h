// An in-memory party world for the party code's tests: a game context and scene made in the
// test, an item table of 1116 plain entries (id = index), a skill table with ids 0-373 in
// order, a balance table of chosen rows, fake characters behind the character hooks, a
// wave-defence battle that the real mode answers from (the test binary links velmarch_defence),
// and recorders for the services of later areas (voices, sounds, popups, heal numbers, script
// calls).
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "defence/defence_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "party/party_area.h"
#include "party/party_levels.h"
#include "party/party_members.h"
#include "support/fake_intercept_chars.h"
#include "support/side_modes.h"
#include "table/item_table.h"
#include "support/sound_trace.h"
#include "table/balance.h"
#include "table/skill_equip.h"

struct FakePartyChr : SceneObject {
  int32_t kind = 1;
  int32_t type = 1;
  LevelStatus level{};
  LevelStatus bonus{};
  int32_t revival = 0;
  float blocking = 0.0f;
  float stone = 0.0f;
  int32_t attackAttr = 0;
  bool player = true;
  float position[4] = {};
  bool hasPairs = false;
  int32_t pairs[12] = {};
  bool hasRange = false;
  float low = 0.0f, high = 0.0f, value = 0.0f;
  float sync = 0.0f;
  int32_t weapon = -1;
  const char* model = nullptr;
  // Status values by kind; the default reads the level records.
  std::function<float(const FakePartyChr&, int32_t)> status;
  std::function<int32_t(int32_t skill, int32_t tableCost)> skillCost;
  std::vector<std::pair<int32_t, float>> setStatus;
  std::vector<float> heals;
  std::vector<int32_t> clearedConditions;

  SceneObject* chr() { return this; }
  static FakePartyChr* of(const SceneObject* c) { return static_cast<FakePartyChr*>(const_cast<SceneObject*>(c)); }

  int32_t Kind() const override { return kind; }
  int32_t TypeId() const override { return type; }
  LevelStatus* LevelRecord() override { return &level; }
  LevelStatus* LevelBonusRecord() override { return &bonus; }
  float StatusValue(int32_t k) override { return Status(k); }
  const float* Position() const override { return position; }
  int32_t RevivalCountdown() const override { return revival; }
  float BlockingTimer() const override { return blocking; }
  float StoneValue() const override { return stone; }
  void SetStatusValueF(int32_t k, float v) override { Set(k, v); }
  void AddHp(float amount, int32_t, int32_t, int32_t) override {
    heals.push_back(amount);
    level.hp += amount;
  }
  int32_t AttackAttr() const override { return attackAttr; }
  int32_t IsPlayerClass() override { return player ? 1 : 0; }
  float ModelAlpha() const override { return alpha; }
  float alpha = 1.0f;
  const int32_t* BonusPairs() const override { return hasPairs ? pairs : nullptr; }
  void ClearCondition(int32_t k) override { clearedConditions.push_back(k); }
  bool LevelRange(float* lo, float* hi, float* v) const override {
    *lo = low;
    *hi = high;
    *v = value;
    return hasRange;
  }
  float* LevelSync() override { return &sync; }
  int32_t CurrentWeapon() override { return weapon; }
  const char* EquipModelName() override { return model; }
  int32_t SkillCost(int32_t skill, int32_t tableCost) override {
    return skillCost ? skillCost(skill, tableCost) : tableCost * 100;
  }

  float Status(int32_t k) const {
    if (status) return status(*this, k);
    switch (k) {
      case 0: return static_cast<float>(level.level + bonus.level);
      case 1: return level.maxHp + bonus.maxHp;
      case 2: return level.hp + bonus.hp;
      case 7: case 19: return level.attack;
      case 8: case 20: return level.defence;
      case 15: return level.exp;
      case 30: return level.maxHp;
      case 33: return bonus.maxHp;
      default: return 0.0f;
    }
  }
  void Set(int32_t k, float v) {
    setStatus.emplace_back(k, v);
    switch (k) {
      case 0: level.level = static_cast<int16_t>(v); break;
      case 1: level.hp = v; break;
      case 4: level.maxHp = v; break;
      case 7: level.attack = v; break;
      case 8: level.defence = v; break;
      case 15: level.exp = v; break;
      default: break;
    }
  }
};

class PartyWorld {
 public:
  struct HealNumber {
    int32_t kind;
    int32_t value;
    float z;
  };

  PartyWorld() : context_(std::make_unique<GameContext>()), scene_(std::make_unique<GameScene>()) {
    context = context_.get();
    scene = scene_.get();
    scene->context = context;
    scene->timeStep = 1.0f;
    scene->status.hudOpacity = 1.0f;  // the HUD shown: the item log moves only then
    context->scene = scene;
    for (int32_t& a : context->achievements) a = -1;
    entries_.resize(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) entries_[i].id = i;
    context->items->entries = entries_.data();
    for (int32_t i = 0; i < 374; ++i) context->skills->entries[i].id = i;
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
    for (auto& r : scene->save.members)
      for (int16_t& e : r.equipment) e = -1;
    for (auto& m : scene->save.costumes.slot)
      for (int16_t& s : m) s = -1;
    for (auto& m : scene->save.costumeBanks.slot)
      for (auto& b : m)
        for (int16_t& s : b) s = -1;
    headers_.resize(kBalanceRowCount);
    balance_.block = headers_.data();
    PublishBalanceTable(&balance_);
    Current() = this;
    Install();
  }
  ~PartyWorld() {
    PublishBalanceTable(nullptr);
    GetPartyArea().partyHooks = PartyHooks{};
    GetGameArea().memberChrHooks = MemberChrHooks{};
    if (battle_) RemoveSideModes();
    if (scene) scene->interceptBattle = nullptr;
    GetGameArea().partyScene = nullptr;
    Current() = nullptr;
  }
  PartyWorld(const PartyWorld&) = delete;
  PartyWorld& operator=(const PartyWorld&) = delete;

  static PartyWorld*& Current() {
    static PartyWorld* current = nullptr;  // test-only: the world the hooks answer from
    return current;
  }

  // A character for member m (-1: none), placed in the roster.
  FakePartyChr& Member(int32_t m, float hp = 100.0f, int32_t type = 0) {
    chrs_.emplace_back();
    FakePartyChr& c = chrs_.back();
    c.type = type ? type : m + 1;
    c.level.level = 1;
    c.level.maxHp = hp > 100.0f ? hp : 100.0f;
    c.level.hp = hp;
    if (m >= 0 && m < kPartyMembers) member[m] = &c;
    return c;
  }
  FakePartyChr& Other(int32_t kind, float hp) {
    chrs_.emplace_back();
    FakePartyChr& c = chrs_.back();
    c.kind = kind;
    c.type = 0x100001;
    c.level.hp = hp;
    others.push_back(&c);
    return c;
  }
  void Order(int32_t a, int32_t b = -1, int32_t c = -1, int32_t d = -1) {
    scene->save.partyOrder = PartyOrder{{a, b, c, d}};
  }
  void Join(int32_t m, int32_t value = 1) { context->gameFlags[kJoinFlagBase + m] = value; }

  ItemEntry& Item(int32_t index, int32_t type, uint32_t flags = 0) {
    ItemEntry& e = entries_[index];
    e.type = static_cast<uint8_t>(type);
    e.flags = flags;
    e.detailKind = 8;
    return e;
  }
  // An equipment or bonus item of sub-kind 1-5 with its six (key, value) pairs.
  ItemEntry& Equip(int32_t index, int32_t type, int32_t subKind, std::vector<std::pair<int32_t, int32_t>> pairs,
                   int32_t attack = 0, int32_t defence = 0) {
    ItemEntry& e = Item(index, type);
    details_.emplace_back();
    ItemDetailA& d = details_.back();
    std::memset(&d, 0, sizeof d);
    for (size_t p = 0; p < pairs.size() && p < 6; ++p) {
      d.values[2 * p] = pairs[p].first;
      d.values[2 * p + 1] = pairs[p].second;
    }
    for (size_t p = pairs.size(); p < 6; ++p) d.values[2 * p] = -1;
    d.values[12] = attack;
    d.values[13] = defence;
    e.detailKind = subKind;
    e.detail = &d;
    return e;
  }
  // An item of sub-kind 8 with a script label.
  ItemEntry& Labelled(int32_t index, int32_t type, const char* label) {
    ItemEntry& e = Item(index, type);
    labelDetails_.emplace_back();
    ItemDetailC& d = labelDetails_.back();
    std::memset(&d, 0, sizeof d);
    labels_.emplace_back(label ? label : "");
    d.eventName = label ? labels_.back().c_str() : nullptr;
    e.detail = &d;
    return e;
  }
  ItemEntry& Entry(int32_t index) { return entries_[index]; }

  void Balance(BalanceRowId row, std::vector<float> values) {
    values_.push_back(std::move(values));
    BalanceRowHeader& h = headers_[static_cast<size_t>(row)];
    h.columns = static_cast<int32_t>(values_.back().size());
    h.values = values_.back().data();
  }
  void Growth(const GrowthRow& row) {
    growth_.push_back(row);
    context->party->growth = GrowthTable{growth_.data(), static_cast<int32_t>(growth_.size())};
  }

  GameContext* context = nullptr;
  GameScene* scene = nullptr;
  FakePartyChr* member[kPartyMembers] = {};
  std::vector<FakePartyChr*> others;

  // What the services were asked.
  std::vector<std::pair<int32_t, int32_t>> voices;  // speaker type, key
  int32_t voiceLine = 0;                            // what PlaySceneVoice answers
  SoundTraceEngine soundEngine;
  // The ids of the party's sound plays that reached the engine.
  static std::vector<int32_t> Sounds() { return SoundTraceEngine::Numbers(kSoundCallPlayRanged); }
  std::vector<int32_t> popups;
  std::vector<HealNumber> numbers;
  std::vector<std::pair<std::string, SceneObject*>> scriptCalls;
  std::vector<int32_t> equipChanges;
  std::vector<int32_t> effects;
  bool labelsFound = false;

  // A running wave-defence battle in the scene (state started, wave 0) on a stage of the given
  // kind; lost: its first defended object has no life left. Calling it again changes the stage
  // kind and the object's life.
  InterceptBattle& Battle(int32_t stageKind, bool lost) {
    if (!battle_) {
      battle_ = std::make_unique<InterceptBattle>();
      InstallSideModes();
      stages_[0].id = 1;
      battle_->stageTable = CInterceptStage{stages_.data(), nullptr, static_cast<int32_t>(stages_.size())};
      battle_->stageId = 1;
      battle_->state = kInterceptStarted;
      battle_->waveNumber = 0;
      battle_->objects[0] = AsChar(&base_);
      scene->interceptBattle = battle_.get();
    }
    stages_[0].kind = stageKind;
    base_.life = lost ? 0.0f : 100.0f;
    return *battle_;
  }

 private:
  static FakePartyChr* F(const SceneObject* c) { return FakePartyChr::of(c); }
  static PartyWorld& W() { return *Current(); }

  void Install() {
    GetGameArea().partyScene = scene;
    MemberChrHooks& mc = GetGameArea().memberChrHooks;
    mc.memberChr = [](GameContext*, int32_t m) -> SceneObject* {
      return W().member[m] ? W().member[m]->chr() : nullptr;
    };
    PartyChrHooks& h = GetPartyArea().partyHooks.chr;
    h.controlled = [](GameContext* c) -> SceneObject* { return c->objects->leader; };
    h.sceneChrCount = [](GameScene*) { return static_cast<int32_t>(W().others.size()); };
    h.sceneChr = [](GameScene*, int32_t i) { return W().others[static_cast<size_t>(i)]->chr(); };

    PartyServiceHooks& s = GetPartyArea().partyHooks.services;
    s.playSceneVoice = [](GameContext*, int32_t speaker, int32_t key) {
      W().voices.emplace_back(speaker, key);
      return W().voiceLine;
    };
    s.addDamageNumber = [](int32_t kind, int32_t value, float, float, float z, float) {
      W().numbers.push_back(HealNumber{kind, value, z});
    };
    s.addPopupWindow = [](int32_t m) { W().popups.push_back(m); };
    s.levelUpEffect = [](GameScene*, SceneObject*, int32_t id) { W().effects.push_back(id); };
    s.resolveScriptLabel = [](const char* text) { return W().labelsFound && text[0] ? 1 : 0; };
    s.queueScriptCall = [](GameScene*, const char* text, SceneObject* target) {
      W().scriptCalls.emplace_back(text, target);
      return true;
    };
    s.equipmentChanged = [](GameContext*, int32_t m) { W().equipChanges.push_back(m); };
  }

  std::unique_ptr<InterceptBattle> battle_;
  std::vector<StageEntry> stages_ = std::vector<StageEntry>(1);
  FakeInterceptChar base_{};
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::vector<ItemEntry> entries_;
  std::deque<ItemDetailA> details_;
  std::deque<ItemDetailC> labelDetails_;
  std::deque<std::string> labels_;
  std::deque<FakePartyChr> chrs_;
  std::vector<BalanceRowHeader> headers_;
  std::deque<std::vector<float>> values_;
  std::vector<GrowthRow> growth_;
  BalanceTable balance_{};
};
