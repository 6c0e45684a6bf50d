// Characters for the behaviour step, sight checks, route planning and the interaction target:
// a game context and scene bound as the current ones, an empty map (queries see nothing until
// meshes are added), a "CArgBsMgr" pool, and the later areas' services as recording fakes.
// Plain C++, no test framework.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/event_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "support/map_world.h"

namespace aiworld {

using mapworld::P;

// A character that records the motions asked of it; its class answers what the test sets.
class AiChr : public CCharMgr {
 public:
  int32_t IsPlayerClass() override { return player; }
  int32_t IsMonsterClass() override { return monster; }
  int32_t IsTargetObject() override { return eventObject; }
  uint32_t GetHitMaskByKind(int32_t) override { return hitMask; }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    requested.push_back(motion);
    return 1;
  }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    named.emplace_back(name);
    return 1;
  }
  int32_t AdvanceSlotMotion(float, float, int32_t slot) override {
    ++advances;
    if (advance) advance(this, slot);
    return 1;
  }
  int32_t player = 0, monster = 0, eventObject = 0;
  uint32_t hitMask = 0;
  std::vector<int32_t> requested;
  std::vector<std::string> named;
  int32_t advances = 0;
  std::function<void(AiChr*, int32_t)> advance;
};

// An event area whose touch test is the rectangle areaMin..areaMax in x and y.
class BoxArea : public CEventChrMgr {
 public:
  using CEventChrMgr::CEventChrMgr;
  int32_t Contains(const Vec4* p, float, int32_t) override {
    return p->x >= areaMin.x && p->x <= areaMax.x && p->y >= areaMin.y && p->y <= areaMax.y ? 1 : 0;
  }
  Vec4 areaMin{}, areaMax{};
};

// Motion ids 1..14 in the order of CCharMgr::MotionIds.
inline void GiveMotions(CCharMgr* c) {
  CCharMgr::MotionIds& a = c->m_ani;
  int32_t* ids[] = {&a.wait, &a.sleep, &a.jump, &a.jumpStart, &a.rotateR, &a.rotateL, &a.run,
                    &a.runR, &a.runL, &a.runB, &a.walk, &a.walkR, &a.walkL, &a.walkB};
  for (int32_t i = 0; i < 14; ++i) *ids[i] = i + 1;
}

struct Recorded {
  std::vector<std::string> events;
  std::vector<std::string> popups;
  std::vector<std::vector<float>> cameraMoves;
  std::vector<int32_t> pairs;
  // The monster world's hooks.
  std::vector<int32_t> sounds;
  std::vector<int32_t> coins;
  std::vector<int32_t> effects;
  std::vector<std::string> sights;
  std::vector<std::vector<int32_t>> gauges;  // part, kind, needed, threshold, remaining
  std::vector<int32_t> voices;
  int32_t drops = 0, rareDrops = 0, exp = 0;
};

class World : public mapworld::World {
 public:
  World() : context_(new GameContext()), scene_(new GameScene()) {
    if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
    ObjectChannelInit(context_->objects.get());
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->frameStep = 1.0f;
    CharaArea& area = GetCharaArea();
    saved_ = area.game;
    area.game = context_.get();
    area.aiHooks = CharAiHooks{};
    area.moveHooks = CharMoveHooks{};
    area.interact = InteractState{};
    Current() = this;
    hal::CrtSrand(7);
  }
  ~World() {
    for (AiChr* c : chars_) delete c;
    for (BoxArea* a : areas_) delete a;
    ObjectChannelDestroy(context_->objects.get());
    CharaArea& area = GetCharaArea();
    area.game = saved_;
    area.aiHooks = CharAiHooks{};
    area.moveHooks = CharMoveHooks{};
    area.interact = InteractState{};
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& Current() {
    static World* current = nullptr;  // test-only: the world the recording hooks write to
    return current;
  }

  GameContext* context() { return context_.get(); }
  GameScene* scene() { return scene_.get(); }

  // A registered character of the kind at pos, with motions 1..14, living and on the ground.
  AiChr* Add(int32_t kind, Vec4 pos) {
    AiChr* c = new AiChr();
    TCMemMgr::Add(&GamePool(kPoolArgBs), c);
    chars_.push_back(c);
    c->m_kind = kind;
    c->m_registered = 1;
    c->SetPosV(&pos);
    c->m_frameFactor = 1.0f;
    c->m_baseMaxHp = 100.0f;
    c->m_baseHp = 100.0f;
    c->m_onGround = 1;
    c->m_unseenTime = 10.0f;
    GiveMotions(c);
    return c;
  }
  // A registered event area of the kind over the rectangle min..max.
  BoxArea* AddArea(int32_t kind, Vec4 min, Vec4 max) {
    auto* a = new BoxArea(kind);
    TCMemMgr::Add(&GamePool(kPoolArgBs), a);
    areas_.push_back(a);
    a->m_kind = kind;
    a->m_registered = 1;
    a->areaMin = min, a->areaMax = max;
    return a;
  }
  AiChr* AddLeader(Vec4 pos) {
    AiChr* c = Add(1, pos);
    c->player = 1;
    GetCharaArea().moveHooks.leader = c;
    return c;
  }

  Recorded rec;

  // Installs the recording fakes of events, popups, camera moves and icon pairs.
  void Record() {
    CharAiHooks& h = GetCharaArea().aiHooks;
    h.addPopupText = [](int32_t, const char* text) { Current()->rec.popups.emplace_back(text); };
    h.cameraStartMove = [](float t, int32_t ease, float l, float f, float d, float hgt) {
      Current()->rec.cameraMoves.push_back({t, static_cast<float>(ease), l, f, d, hgt});
    };
    h.iconAttachPair = [](CCharMgr*, CCharMgr*, int32_t kind, int32_t, bool) { Current()->rec.pairs.push_back(kind); };
  }

 private:
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::vector<AiChr*> chars_;
  std::vector<BoxArea*> areas_;
  GameContext* saved_ = nullptr;
};

}  // namespace aiworld
