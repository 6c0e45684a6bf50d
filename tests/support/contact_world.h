// Code-built characters that touch each other: a game context with a scene (for the leader), a
// collision pool, and characters with one sphere or cylinder body volume that follows their
// position. Plain C++.
#pragma once
#include <memory>
#include <new>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/chara_fixture.h"
#include "support/chara_world.h"

namespace contact {

// A character whose main motions are recorded instead of played.
struct Body : CCharMgr {
  std::vector<const char*> motions;
  int32_t SetMainMotionByName(const char* name, int32_t index, int32_t reset) override {
    (void)index, (void)reset;
    motions.push_back(name);
    return 1;
  }
};

struct PlayerBody : Body {
  int32_t IsPlayerClass() override { return 1; }
};

struct DoorBody : Body {
  int32_t IsDoor() override { return 1; }
};

class World {
 public:
  World() {
    scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    scene->context = chara.game;
    scene->gameStep = 1.0f;
    chara.game->scene = scene;
    CharAtariPoolInit(&pool);
  }
  ~World() {
    for (auto& b : bodies) {
      CharAtariRemoveOwner(b.character);
      b.character->m_model = nullptr;
      b.root->Release(0);
    }
    bodies.clear();
    CharAtariPoolRelease(&pool);
    chara.game->scene = nullptr;
    MemFree(scene);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A character of the class T with one volume at (x, y, z): a sphere of radius r, or a
  // cylinder of radius r and height 2 when cylinder is set. Shape flags 0x11 (pushable) or,
  // with solid, the node's solid contact bit.
  template <typename T = Body>
  T* Add(int32_t kind, float x, float y, float r = 0.5f, bool cylinder = false, bool solid = false, float z = 0.0f) {
    auto* c = new T();
    c->m_kind = kind;
    c->m_frameFactor = 1.0f;
    c->SetPos(x, y, z);
    c->m_prevPos = *c->GetPos();
    auto root = std::make_unique<CNode>();
    CNode* n = root->AddChild("body");
    if (cylinder) chara_fixture::MakeCylinder(n, r, 0.0f, 2.0f);
    else chara_fixture::MakeSphere(n, r);
    n->m_flags2 |= kNodeContact | (solid ? kNodeSolidContact : 0u);
    n->m_state |= kStateFinal;
    c->m_model = root.get();
    AddArrangeObject(c);
    bodies.push_back(Entry{c, n, std::move(root)});
    Sync(c);
    CharAtariRebuild(c, 0x11);
    return c;
  }

  // Moves every volume to its character's position.
  void Sync() {
    for (auto& b : bodies) Sync(b.character);
  }
  void Sync(CCharMgr* c) {
    for (auto& b : bodies)
      if (b.character == c) chara_fixture::Place(b.node, c->GetPos()->x, c->GetPos()->y, c->GetPos()->z);
  }
  // Applies each character's push-out accumulator and steering vector to its position, as the
  // movement step does, and keeps its previous position.
  void Move() {
    for (auto& b : bodies) {
      CCharMgr* c = b.character;
      c->m_prevPos = *c->GetPos();
      const Vec4 shift = c->m_extShift, steer = c->m_extPush;
      c->m_extShift = Vec4{};
      const Vec4& p = *c->GetPos();
      c->SetPos(p.x + shift.x + steer.x, p.y + shift.y + steer.y, p.z);
    }
    Sync();
  }

  CharaWorld chara;
  GameScene* scene;
  CharAtariPool pool;
  struct Entry {
    CCharMgr* character;
    CNode* node;
    std::unique_ptr<CNode> root;
  };
  std::vector<Entry> bodies;
};

}  // namespace contact
