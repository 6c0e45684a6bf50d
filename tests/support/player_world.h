// Party characters for the player steps: a game context and scene bound as the current ones,
// CPlayer characters placed in party slots, a fake camera and a recorder of the sub-steps the
// action and behaviour steps reach. Plain C++, no test framework.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "player/player.h"
#include "player/player_area.h"

namespace playerworld {

// A camera that follows what the steps tell it and projects by a settable screen y.
class FakeCamera : public PlayerCameraLink {
 public:
  float* StickDamping() override { return &damping; }
  int32_t EventMode() override { return eventMode; }
  void SetFollowed(CCharMgr* c, Vec4* point) override { followed = c, followedPoint = point; }
  CCharMgr* GameplayFollowed() override { return gameplay; }
  void SetGameplayFollowed(CCharMgr* c) override { gameplay = c; }
  void SetSnapBlendCounter(int32_t frames) override { snapBlend = frames; }
  bool WorldToScreen(const Vec4*, float* sx, float* sy) override {
    *sx = 240.0f, *sy = screenY;
    return true;
  }
  ControlBlend* Blend() override { return &blend; }
  bool DepthReference(Vec4* out) override {
    *out = depthRef;
    return hasDepthRef;
  }
  float damping = 1.0f;
  int32_t eventMode = 0;
  CCharMgr* followed = nullptr;
  Vec4* followedPoint = nullptr;
  CCharMgr* gameplay = nullptr;
  int32_t snapBlend = 0;
  float screenY = 128.0f;
  ControlBlend blend{};
  Vec4 depthRef{};
  bool hasDepthRef = false;
};

// A party character that records the motions asked of it instead of playing them.
class TestPlayer : public CPlayer {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t index, int32_t) override {
    motions.push_back(std::to_string(motion) + "@" + std::to_string(index));
    m_anim[0].currentMotion = index == 0 ? motion : m_anim[0].currentMotion;
    return 1;
  }
  int32_t SetMainMotionByName(const char* name, int32_t index, int32_t) override {
    motions.push_back(std::string(name) + "@" + std::to_string(index));
    return 1;
  }
  int32_t RequestMainMotionByName(const char* name, int32_t index, int32_t) override {
    motions.push_back("request " + std::string(name) + "@" + std::to_string(index));
    return 1;
  }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    motions.push_back("request " + std::to_string(motion));
    return 1;
  }
  void ClassHook23() override { ++attackStartHooks; }
  std::vector<std::string> motions;
  int32_t attackStartHooks = 0;  // the class's step after an attack start
};

class World {
 public:
  World() : context_(new GameContext()), scene_(new GameScene()) {
    ResetPlayerArea();
    ObjectChannelInit(context_->objects.get());
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->frameStep = 1.0f;
    for (int32_t& m : scene_->save.partyOrder.member) m = -1;
    CharaArea& area = GetCharaArea();
    saved_ = area.game;
    area.game = context_.get();
    GetPlayerArea().camera = &camera;
    GetPlayerArea().steps.probe = [](CPlayer* p, PlayerStep step) {
      Current()->calls.push_back(std::string(p == Current()->leader ? "L:" : "F:") + PlayerStepName(step));
    };
    Current() = this;
    hal::CrtSrand(11);
  }
  ~World() {
    for (TestPlayer* c : chars_) delete c;
    ObjectChannelDestroy(context_->objects.get());
    GetCharaArea().game = saved_;
    ResetPlayerArea();
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& Current() {
    static World* current = nullptr;  // test-only: where the recorder writes
    return current;
  }

  GameContext* context() { return context_.get(); }
  GameScene* scene() { return scene_.get(); }

  // A living party character in slot `slot` with state word `state`, active at position
  // `position` (-1: not active), standing at pos.
  TestPlayer* Add(int32_t slot, int32_t state, int32_t position, Vec4 pos) {
    TestPlayer* p = new TestPlayer();
    chars_.push_back(p);
    p->m_kind = 1;
    p->m_frameFactor = 1.0f;
    p->m_baseMaxHp = 100.0f;
    p->m_baseHp = 100.0f;
    p->m_onGround = 1;
    p->SetPosV(&pos);
    p->SmoothedPosition = pos;
    p->m_ani.wait = 1;
    p->m_ani.jump = 3;
    p->PartySlot = slot;
    context_->objects->partySlots[slot].character = p;
    scene_->save.memberState[slot] = state;
    if (position >= 0) scene_->save.partyOrder.member[position] = slot;
    return p;
  }
  TestPlayer* AddLeader(Vec4 pos) {
    leader = Add(0, 2, 0, pos);
    context_->objects->leader = leader;
    return leader;
  }

  FakeCamera camera;
  TestPlayer* leader = nullptr;
  std::vector<std::string> calls;

 private:
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  std::vector<TestPlayer*> chars_;
  GameContext* saved_ = nullptr;
};

}  // namespace playerworld
