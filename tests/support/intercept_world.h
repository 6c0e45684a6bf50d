// A wave-defence battle record over a small hand-made world, for the battle's services: a game
// context and scene with the "CArgBsMgr" pool, characters placed by name, kind and life, party
// places, a stage table of one stage, a wave script built row by row, in-memory balance rows,
// supporters in the NPC parameter table, voice-scene lines with their lengths, a recording
// voice player, and the C runtime generator seeded or scripted. Plain C++; one world at a time.
#pragma once
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_score.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "support/balance_rows.h"
#include "support/chara_world.h"
#include "table/npc_param_table.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"

class InterceptWorld {
 public:
  // One line the recording voice player was asked for.
  struct Said {
    int32_t speaker, key, delayMs, line;
  };

  InterceptWorld() : scene(static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)))) {
    game = chara_.game;
    game->scene = scene;
    scene->context = game;
    for (int32_t& m : scene->save.partyOrder.member) m = -1;
    battle = std::make_unique<InterceptBattle>();
    battle->game = game;
    battle->scene = scene;
    battle->state = kInterceptFighting;
    battle->stageId = 1;
    InterceptObjectsClear(battle.get());
    stage_.id = 1;
    battle->stageTable = CInterceptStage{&stage_, nullptr, 1};
    scene->interceptBattle = battle.get();
    game->npcParams->rows = nullptr;
    game->sceneVoices->records = nullptr;
    game->voiceNames->names = nullptr;
    game->seInfo->entries = nullptr;
    Current() = this;
    GetDefenceArea().playSceneVoice = [](GameContext* context, int32_t speaker, int32_t key, int32_t, int32_t,
                                         int32_t, int32_t delayMs) {
      SceneVoiceAccess access{};
      access.flags = context->gameFlags;
      access.flagCount = kGameFlagCount;
      const int32_t line = PlaySceneVoice(context->sceneVoices.get(), &access, &speaker, key, 0, -1, 150, 0);
      Current()->said.push_back({speaker, key, delayMs, line});
      return line;
    };
    hal::CrtSrand(12345);
  }
  ~InterceptWorld() {
    hal::CrtRandOverride(nullptr, nullptr);
    GetDefenceArea() = DefenceArea{};
    scene->interceptBattle = nullptr;
    InterceptEventsFree(&battle->events);
    game->npcParams->rows = nullptr;
    game->npcParams->count = 0;
    game->sceneVoices->records = nullptr;
    game->sceneVoices->count = 0;
    game->voiceNames->names = nullptr;
    game->seInfo->entries = nullptr;
    game->seInfo->count = 0;
    game->scene = nullptr;
    MemFree(scene);
    Current() = nullptr;
  }
  InterceptWorld(const InterceptWorld&) = delete;
  InterceptWorld& operator=(const InterceptWorld&) = delete;

  // ---- The stage and the wave script ----
  void Kind(int32_t kind) { stage_.kind = kind; }
  StageEntry& Stage() { return stage_; }
  // A wave record with its group rows (each row's define index, time and spawn time); its index.
  int32_t AddWave(int32_t kind, int32_t length, int32_t groups = 0) {
    waves_.push_back(WaveRecord{});
    waves_.back().kind = kind;
    waves_.back().length = length;
    groups_.emplace_back(static_cast<size_t>(groups), WaveGroupRow{});
    Relink();
    return static_cast<int32_t>(waves_.size()) - 1;
  }
  WaveRecord& Wave(int32_t wave) { return waves_[static_cast<size_t>(wave)]; }
  WaveGroupRow& Group(int32_t wave, int32_t row) { return groups_[static_cast<size_t>(wave)][static_cast<size_t>(row)]; }
  int32_t AddDefine(int32_t score, int32_t duration = 0) {
    defines_.push_back(EnemyDefine{});
    defines_.back().score = score;
    defines_.back().duration = duration;
    battle->waveScript.defines = defines_.data();
    battle->waveScript.defineCount = static_cast<int32_t>(defines_.size());
    return static_cast<int32_t>(defines_.size()) - 1;
  }
  void AddPowerful(int32_t wave, int32_t define) {
    powerful_.push_back(PowerfulEnemyRow{wave, 0.0f, 0.0f, 0.0f, define});
    battle->waveScript.powerful = powerful_.data();
    battle->waveScript.powerfulCount = static_cast<int32_t>(powerful_.size());
  }
  void AddGeneratorRow(int32_t section, int32_t score) {
    GeneratorRow row{};
    row.score = score;
    generators_[static_cast<size_t>(section)].push_back(row);
    battle->waveScript.generatorLists[section] = generators_[static_cast<size_t>(section)].data();
    battle->waveScript.generatorCounts[section] = static_cast<int32_t>(generators_[static_cast<size_t>(section)].size());
  }

  // ---- Characters ----
  CCharMgr* Add(const char* name, int32_t kind, float life, float maxLife, float x = 0.0f, float y = 0.0f) {
    auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    SetCharName(c, name, nullptr, kind);
    c->m_registered = 1;
    c->m_baseMaxHp = maxLife;
    c->m_baseHp = life;
    c->m_pos = Vec4{x, y, 0.0f, 1.0f};
    return c;
  }
  template <typename T>
  T* AddAs(const char* name, int32_t kind, float life, float maxLife) {
    auto* c = static_cast<T*>(AddArrangeObject(new T()));
    SetCharName(c, name, nullptr, kind);
    c->m_registered = 1;
    c->m_baseMaxHp = maxLife;
    c->m_baseHp = life;
    return c;
  }
  // A party member (0-5) at party position pos; position 0 is the controlled character.
  CCharMgr* AddMember(int32_t member, int32_t pos, float life, float maxLife) {
    CCharMgr* c = Add("member", 1, life, maxLife);
    c->m_typeId = member + 1;
    game->objects->partySlots[member].character = c;
    scene->save.partyOrder.member[pos] = member;
    if (pos == 0) game->objects->leader = c;
    return c;
  }

  // ---- Supporters ----
  // A joined supporter whose level lives in game flag levelFlag.
  void Supporter(int32_t id, int32_t levelFlag, int32_t level) {
    npcRows_.push_back(NpcParamRow{});
    npcRows_.back().id = id;
    npcRows_.back().levelFlag = levelFlag;
    game->npcParams->rows = npcRows_.data();
    game->npcParams->count = static_cast<int32_t>(npcRows_.size());
    if (levelFlag >= 0 && levelFlag < kGameFlagCount) game->gameFlags[levelFlag] = level;
    game->gameFlags[674] |= 1 << id;
  }

  // ---- Voices ----
  // A line for the speaker and key under a condition flag (-1: none), lasting lengthMs - 1000 in
  // the sound table (0: no length). The line's index.
  int32_t Line(int32_t speaker, int32_t key, int32_t flag, int32_t lengthMs = 0) {
    if (names_.empty()) names_.resize(kVoiceNumbers);
    const int32_t voice = static_cast<int32_t>(lines_.size()) + 1;
    std::snprintf(names_[static_cast<size_t>(voice)].text, kVoiceNameBytes, "line%03d", voice);
    lines_.push_back(SceneVoiceRecord{speaker, key, voice, flag, 0, 0, 0, 0, 0});
    if (lengthMs > 0) {
      seinfo_.push_back(SeInfoEntry{});
      SeInfoEntry& e = seinfo_.back();
      std::snprintf(e.name, sizeof e.name, "line%03d", voice);
      e.hash = static_cast<int32_t>(SeInfoHash(e.name));
      e.value = lengthMs - 1000;
    }
    game->sceneVoices->records = lines_.data();
    game->sceneVoices->count = static_cast<int32_t>(lines_.size());
    game->voiceNames->names = reinterpret_cast<char(*)[kVoiceNameBytes]>(names_.data());
    game->seInfo->entries = seinfo_.data();
    game->seInfo->count = static_cast<int32_t>(seinfo_.size());
    return static_cast<int32_t>(lines_.size()) - 1;
  }
  // The (speaker, key) pairs said, in order.
  std::vector<std::pair<int32_t, int32_t>> Keys() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Said& s : said) out.emplace_back(s.speaker, s.key);
    return out;
  }

  // The generator answers these draws in turn (then 0) on this thread.
  void Draws(std::vector<int32_t> draws) {
    draws_ = std::move(draws);
    drawAt_ = 0;
    hal::CrtRandOverride(
        [](void* w) {
          auto* self = static_cast<InterceptWorld*>(w);
          return self->drawAt_ < self->draws_.size() ? self->draws_[self->drawAt_++] : 0;
        },
        this);
  }

  int32_t& Flag(int32_t n) { return game->gameFlags[n]; }

  GameContext* game = nullptr;
  GameScene* scene;
  std::unique_ptr<InterceptBattle> battle;
  ScopedBalanceRows balance;
  std::vector<Said> said;

 private:
  struct Name {
    char text[kVoiceNameBytes];
  };
  static InterceptWorld*& Current() {
    static InterceptWorld* current = nullptr;  // test-only: the world the recording player writes to
    return current;
  }
  void Relink() {
    for (size_t i = 0; i < waves_.size(); ++i) {
      waves_[i].groups = groups_[i].empty() ? nullptr : groups_[i].data();
      waves_[i].groupCount = static_cast<int32_t>(groups_[i].size());
    }
    battle->waveScript.waves = waves_.data();
    battle->waveScript.waveCount = static_cast<int32_t>(waves_.size());
  }

  CharaWorld chara_;
  StageEntry stage_{};
  std::vector<WaveRecord> waves_;
  std::deque<std::vector<WaveGroupRow>> groups_;
  std::vector<EnemyDefine> defines_;
  std::vector<PowerfulEnemyRow> powerful_;
  std::vector<GeneratorRow> generators_[kWaveGeneratorSections];
  std::vector<NpcParamRow> npcRows_;
  std::vector<SceneVoiceRecord> lines_;
  std::vector<Name> names_;
  std::vector<SeInfoEntry> seinfo_;
  std::vector<int32_t> draws_;
  size_t drawAt_ = 0;
};
