// Characters with status records, built in code, for the status, gauge, HP, condition and death
// tests: a game context and scene bound as the current ones, a balance table of chosen rows,
// party slots and a leader, and recorders for the services of later areas (sounds, voices,
// effects, pickups, damage numbers, motions, object events), and a wave-defence battle answered by
// the real mode (the test binary links velmarch_defence). Plain C++.
#pragma once
#include <cstring>
#include <memory>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_score.h"
#include "support/side_modes.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/save_members.h"
#include "table/item_table.h"
#include "game/map_services.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "table/balance.h"
#include "support/sound_trace.h"

namespace statusworld {

// The motion names the tests know, by id.
inline const char* const kMotions[] = {"ANI_WAIT", "ANI_DEAD", "ANI_DEAD2", "ANI_DEAD_WEAK", "ANI_DEAD_KNOCK",
                                       "ANI_SWOON_S", "ANI_SWOON", "ANI_SWOON_E", "ANI_STAGGER", "ANI_RESURRECT"};

// A character whose motion set is a chosen list of names; motion requests are recorded.
class TestChr : public CCharMgr {
 public:
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    started.emplace_back(name);
    const int32_t id = MotionOf(name);
    if (id >= 0) m_anim[0].currentMotion = id;
    return id >= 0;
  }
  int32_t IsSubPart() override { return subPart; }
  // Every motion advance is recorded before it runs.
  struct Advance {
    float time, time2;
    int32_t which;
  };
  int32_t AdvanceSlotMotion(float time, float time2, int32_t which) override {
    advances.push_back({time, time2, which});
    return CCharMgr::AdvanceSlotMotion(time, time2, which);
  }
  std::vector<Advance> advances;
  // The occlusion query's answer when set (0 or 1); -1 leaves it to the base class.
  int32_t QueryVisible() override { return forceVisible < 0 ? CCharMgr::QueryVisible() : forceVisible; }
  int32_t forceVisible = -1;
  int32_t MotionOf(const char* name) const {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kMotions)); ++i)
      if (std::strcmp(kMotions[i], name) == 0) return missing.count(kMotions[i]) ? -1 : i;
    return -1;
  }
  void Play(const char* name) { m_anim[0].currentMotion = MotionOf(name); }
  void SetHp(float hp, float maxHp) {
    m_baseMaxHp = maxHp;
    m_baseHp = hp;
  }
  std::vector<std::string> started;
  std::set<std::string> missing;  // names the motion set lacks
  int32_t subPart = 0;
};

struct Sound {
  int32_t id;
  float volume;
  bool placed = false;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Voice {
  int32_t member, situation;
};

class World {
 public:
  World() {
    if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
    context = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    context->scene = scene;
    scene->context = context;
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
    for (auto& r : scene->save.members)
      for (int16_t& e : r.equipment) e = -1;
    items_.resize(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) items_[i].id = i;
    context->items->entries = items_.data();
    context->spMax.store(100);
    context->tensionUnlock = 1;
    headers_.resize(kBalanceRowCount);
    balance_.block = headers_.data();
    PublishBalanceTable(&balance_);
    CharaArea& area = GetCharaArea();
    saved_ = area.game;
    area.game = context;
    Current() = this;
    savedPartyScene_ = GetGameArea().partyScene;
    savedMemberChr_ = GetGameArea().memberChrHooks;
    GetGameArea().partyScene = scene;
    GetGameArea().memberChrHooks.memberChr = [](GameContext* c, int32_t m) -> SceneObject* {
      return c && m >= 0 && m < kPartySlotCount ? c->objects->partySlots[m].character : nullptr;
    };
    CharStatusHooks& h = area.statusHooks;
    h = CharStatusHooks{};
    h.voice = [](GameScene*, int32_t member, int32_t situation) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->voices.push_back({member, situation});
      return Current()->voiceAnswers;
    };
    h.spawnEffect = [](GameScene*, CCharMgr*, int32_t id, int32_t, float) -> uint64_t {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->effects.push_back(id);
      return static_cast<uint64_t>(id);
    };
    h.spawnSpPickup = [](GameScene*, const Vec4*, float) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->pickups++;
    };
    h.addDamageNumber = [](int32_t kind, int32_t value, const Vec4*, float) {
      std::lock_guard<std::mutex> hold(Current()->mutex);
      Current()->numbers.emplace_back(kind, value);
    };
    h.motionId = [](CCharMgr* c, const char* name) { return static_cast<TestChr*>(c)->MotionOf(name); };
    h.memberWord = [](GameScene*, int32_t member, int32_t word) { return Current()->words[member][word]; };
  }
  ~World() {
    CharaArea& area = GetCharaArea();
    area.game = saved_;
    area.statusHooks = CharStatusHooks{};
    if (battle_) {
      RemoveSideModes();
      InterceptEventsFree(&battle_->events);
    }
    GetGameArea().partyScene = savedPartyScene_;
    GetGameArea().memberChrHooks = savedMemberChr_;
    PublishBalanceTable(nullptr);
    Current() = nullptr;
    chars_.clear();
    MemFree(scene);
    context->~GameContext();
    MemFree(context);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& Current() {
    static World* current = nullptr;  // test-only: the world the recording hooks write to
    return current;
  }

  TestChr* Add(int32_t kind, float hp, float maxHp) {
    chars_.push_back(std::make_unique<TestChr>());
    TestChr* c = chars_.back().get();
    c->m_kind = kind;
    c->m_frameFactor = 1.0f;
    c->SetHp(hp, maxHp);
    return c;
  }
  // A party character in slot m at order position pos (0: the leader).
  TestChr* AddMember(int32_t m, int32_t pos, float hp, float maxHp) {
    TestChr* c = Add(1, hp, maxHp);
    c->m_typeId = m + 1;
    context->objects->partySlots[m].character = c;
    if (pos >= 0) scene->save.partyOrder.member[pos] = m;
    if (pos == 0) context->objects->leader = c;
    return c;
  }
  void Balance(BalanceRowId row, std::vector<float> values) {
    values_.push_back(std::make_unique<std::vector<float>>(std::move(values)));
    BalanceRowHeader& h = headers_[static_cast<size_t>(row)];
    h.columns = static_cast<int32_t>(values_.back()->size());
    h.values = values_.back()->data();
  }
  // A live wave-defence battle in its first wave, whose wave enemy "Wv_000_000" scores `score`.
  InterceptBattle* Battle(int32_t score) {
    if (battle_) InterceptEventsFree(&battle_->events);
    battle_ = std::make_unique<InterceptBattle>();
    battle_->state = kInterceptFighting;
    battle_->waveNumber = 0;
    battle_->game = context;
    battle_->scene = scene;
    define_ = EnemyDefine{};
    define_.score = score;
    group_ = WaveGroupRow{};
    wave_ = WaveRecord{};
    wave_.groups = &group_;
    wave_.groupCount = 1;
    CInterceptWave& script = battle_->waveScript;
    script.waves = &wave_;
    script.waveCount = 1;
    script.defines = &define_;
    script.defineCount = 1;
    scene->interceptBattle = battle_.get();
    InstallSideModes();
    return battle_.get();
  }

  // The object events posted to the context, oldest first.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    const ObjectEventRing& ring = context->objects->ring;
    for (int32_t k = 0; k < ring.count; ++k) out.emplace_back(ring.texts[(ring.read + k) % kObjectEventRingSize]);
    return out;
  }

  GameContext* context = nullptr;
  GameScene* scene = nullptr;
  std::mutex mutex;
  SoundTraceEngine soundEngine;
  // The sounds that reached the engine since the world was made: unplaced plays and the full
  // requests characters make at their places.
  std::vector<Sound> Sounds() const {
    std::vector<Sound> out;
    for (const SoundCall& call : SoundTraceEngine::Calls(kSoundCallPlaySE3D, kSoundCallPlayRequest))
      out.push_back({call.args[0], static_cast<float>(call.args[1]),
                     call.kind == kSoundCallPlayRequest && call.request.positioned != 0, call.request.x, call.request.y,
                     call.request.z});
    return out;
  }
  std::vector<Voice> voices;
  std::vector<int32_t> effects;
  std::vector<std::pair<int32_t, int32_t>> numbers;
  int32_t pickups = 0;
  bool voiceAnswers = true;
  int32_t words[kPartySlotCount][16] = {};

 private:
  GameContext* saved_ = nullptr;
  GameScene* savedPartyScene_ = nullptr;
  MemberChrHooks savedMemberChr_{};
  BalanceTable balance_{};
  std::vector<BalanceRowHeader> headers_;
  std::vector<std::unique_ptr<std::vector<float>>> values_;
  std::vector<std::unique_ptr<TestChr>> chars_;
  std::vector<ItemEntry> items_;
  std::unique_ptr<InterceptBattle> battle_;
  EnemyDefine define_{};
  WaveGroupRow group_{};
  WaveRecord wave_{};
};

}  // namespace statusworld
