// Characters for the target searches and the lock-on, built in code: placed objects in the
// "CArgBsMgr" pool with a kind, position, HP and a list of own collision shapes, a game context
// and scene bound as the current ones, and fakes of the hooks of later areas (status values,
// camera, class answers). Plain C++, no test framework.
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/search_hooks.h"
#include "game/context_services.h"
#include "game/enemy_gauge.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "libmisc/heap.h"
#include "model/node.h"

namespace searchworld {

// A character whose class answers the tests choose.
class FakeChr : public CCharMgr {
 public:
  int32_t IsSubPart() override { return subPart; }
  int32_t IsPlayerClass() override { return player; }
  int32_t subPart = 0;
  int32_t player = 0;
  // Level 1 and maximum HP 100 unless a test gives others.
  FakeChr() {
    SetLevel(1);
    m_baseMaxHp = 100.0f;
  }
  void SetLevel(int16_t level) {
    LevelStatus s = Status();
    s.level = level;
    m_status = s;
  }
  // The status value the search caps (defence, 32).
  void SetCapValue(float value) {
    LevelStatus s = Status();
    s.defence = value;
    m_status = s;
  }
  uint32_t attackAttr = 0;
  uint32_t actionFlags = 0;
  bool targetable = true;
  bool breakable = false;
  bool hittable = false;

 private:
  LevelStatus Status() const {
    LevelStatus s;
    s = m_status;
    return s;
  }
};

// The world: owns the context, the scene and the characters, and installs itself while it lives.
class World {
 public:
  World() : context_(new GameContext()), scene_(new GameScene()) {
    if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
    context_->scene = scene_.get();
    scene_->context = context_.get();
    for (EnemyGaugeSlot& s : scene_->enemyGaugeList.slots) s.state = -1;
    CharaArea& area = GetCharaArea();
    saved_ = area.game;
    area.game = context_.get();
    CharSearchHooks& h = area.searchHooks;
    h = CharSearchHooks{};
    h.isTargetableByParty = [](CCharMgr* c) { return static_cast<FakeChr*>(c)->targetable; };
    h.isBreakableTarget = [](CCharMgr* c) { return static_cast<FakeChr*>(c)->breakable; };
    h.isHittableObject = [](CCharMgr* c) { return static_cast<FakeChr*>(c)->hittable; };
    h.attackAttr = [](CCharMgr* c) { return static_cast<FakeChr*>(c)->attackAttr; };
    h.actionFlags = [](CCharMgr* c) { return static_cast<FakeChr*>(c)->actionFlags; };
  }
  ~World() {
    for (FakeChr* c : chars_) {
      c->m_ownShapes = nullptr;
      c->m_ownShapeCount = 0;
      c->m_subParts = nullptr;
      c->m_subPartCount = 0;
      delete c;
    }
    for (CharAtariShape** list : lists_) MemFree(list);
    CharaArea& area = GetCharaArea();
    area.game = saved_;
    area.searchHooks = CharSearchHooks{};
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GameContext* context() { return context_.get(); }
  GameScene* scene() { return scene_.get(); }

  // A registered, living, visible character at pos with one lockable shape (flags 0x201).
  FakeChr* Add(int32_t kind, Vec4 pos, float hp = 100.0f) {
    FakeChr* c = new FakeChr();
    c->m_kind = kind;
    c->m_registered = 1;
    c->m_pos = pos;
    c->m_baseHp = hp;
    c->m_unseenTime = 10.0f;
    c->m_visibility = 1.0f;
    SetShapes(c, {0x201u});
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    chars_.push_back(c);
    return c;
  }

  // Replaces the character's own shape list with shapes of these flags (node flags 0x100).
  void SetShapes(FakeChr* c, std::vector<uint32_t> flags) {
    auto** list = static_cast<CharAtariShape**>(MemAlloc(sizeof(CharAtariShape*) * (flags.size() + 1)));
    lists_.push_back(list);
    for (size_t i = 0; i < flags.size(); ++i) {
      nodes_.push_back(std::make_unique<CNode>());
      nodes_.back()->m_flags = 0x100;
      shapes_.push_back(std::make_unique<CharAtariShape>());
      CharAtariShape* s = shapes_.back().get();
      *s = CharAtariShape{};
      s->flags = flags[i];
      s->owner = c;
      s->node = nodes_.back().get();
      list[i] = s;
    }
    c->m_ownShapes = list;
    c->m_ownShapeCount = static_cast<int32_t>(flags.size());
  }

  // Gives owner the parts (each marked as a sub-part owned by it).
  void SetParts(FakeChr* owner, std::vector<FakeChr*> parts) {
    parts_.push_back(parts);
    std::vector<FakeChr*>& kept = parts_.back();
    for (FakeChr* p : kept) {
      p->subPart = 1;
      p->m_owner = owner;
    }
    owner->m_subParts = reinterpret_cast<CCharMgr**>(kept.data());
    owner->m_subPartCount = static_cast<int16_t>(kept.size());
  }

  // Shows a gauge for c in the next row.
  void Gauge(FakeChr* c, float display = 1.0f) {
    for (EnemyGaugeSlot& s : scene_->enemyGaugeList.slots)
      if (s.state < 0) {
        s = EnemyGaugeSlot{};
        s.character = c;
        s.display = display;
        s.row = rows_++;
        return;
      }
  }

  void SetLeader(FakeChr* c) { context_->objects->leader = c; }

 private:
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  GameContext* saved_ = nullptr;
  std::vector<FakeChr*> chars_;
  std::vector<CharAtariShape**> lists_;
  std::vector<std::unique_ptr<CNode>> nodes_;
  std::vector<std::unique_ptr<CharAtariShape>> shapes_;
  std::vector<std::vector<FakeChr*>> parts_;
  int32_t rows_ = 0;
};

}  // namespace searchworld
