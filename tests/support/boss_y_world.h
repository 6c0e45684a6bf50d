// Family Y bosses on the monster world: a boss base that records the motions asked of it,
// placement of any boss class (kind 4, 100 HP, steps of 1.0, the AI started in battle phase 6),
// sphere collision shapes with chosen flags, nodes of a hand-built model, and the scene camera.
// Plain C++, no test framework.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "model/node.h"
#include "monster/boss_y.h"
#include "player/camera.h"
#include "support/monster_world.h"

namespace bossyworld {

// A boss that plays every motion of the monster world's set and records each request.
class TestBossY : public CBossSAI_Y {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    requestedIds.push_back(motion);
    return 1;
  }
  int32_t Play(const char* name) {
    requested.emplace_back(name);
    m_anim[0].currentMotion = monworld::MotionIdOf(name);
    return 1;
  }
  std::vector<std::string> requested;
  std::vector<int32_t> requestedIds;
};

class World : public monworld::World {
 public:
  World() = default;
  ~World() {
    for (CCharMgr* c : shaped_) {
      c->m_ownShapes = nullptr;
      c->m_ownShapeCount = 0;
    }
    for (CharAtariShape** list : lists_) MemFree(list);
    for (CCharMgr* c : parted_) {
      c->m_subParts = nullptr;
      c->m_subPartCount = 0;
    }
    bosses_.clear();
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Places a boss the world then owns: registered in the pool, kind 4, 100 HP, step 1.0.
  // started: the AI counts as started and the boss is in battle phase 6.
  template <class T>
  T* AddBoss(Vec4 pos, bool started = true) {
    auto owned = std::make_unique<T>();
    T* b = owned.get();
    bosses_.push_back(std::move(owned));
    TCMemMgr::Add(&GamePool(kPoolArgBs), b);
    b->m_kind = 4;
    b->m_registered = 1;
    b->SetPosV(&pos);
    b->m_home = pos;
    b->m_frameFactor = 1.0f;
    b->m_baseMaxHp = 100.0f;
    b->m_baseHp = 100.0f;
    b->m_onGround = 1;
    b->m_unseenTime = 10.0f;
    if (started) {
      b->m_mon.aiStarted = 1;
      b->m_aiState = 6;
    }
    return b;
  }

  // A node of a hand-built model at a world position; owned by the world.
  CNode* AddNode(const char* name, Vec4 pos, uint32_t flags = 0) {
    nodes_.push_back(std::make_unique<CNode>());
    CNode* n = nodes_.back().get();
    std::snprintf(n->m_name, sizeof n->m_name, "%s", name);
    n->m_flags = flags;
    MatrixIdentity(&n->m_worldmatrix);
    n->m_worldmatrix.m[12] = pos.x;
    n->m_worldmatrix.m[13] = pos.y;
    n->m_worldmatrix.m[14] = pos.z;
    return n;
  }

  // Sphere shapes of radius r at the points, each with the given shape flags, as the
  // character's own shape list (replacing what it had).
  void GiveSpheres(CCharMgr* c, const std::vector<Vec4>& centres, float r, uint32_t flags) {
    auto** list = static_cast<CharAtariShape**>(MemAlloc(sizeof(CharAtariShape*) * (centres.size() + 1)));
    lists_.push_back(list);
    int32_t n = 0;
    for (const Vec4& p : centres) {
      CNode* node = AddNode("sphere", p, kNodeSphereVolume);
      node->m_bsphere.w = r / 0.578f;
      shapes_.push_back(std::make_unique<CharAtariShape>());
      CharAtariShape* s = shapes_.back().get();
      *s = CharAtariShape{};
      s->flags = flags;
      s->owner = c;
      s->node = node;
      list[n++] = s;
    }
    c->m_ownShapes = list;
    c->m_ownShapeCount = n;
    c->m_sizeFactor = 1.0f;
    shaped_.push_back(c);
  }

  // Sub-parts of a boss (characters the test owns).
  void GiveParts(CCharMgr* c, std::vector<CCharMgr*> parts) {
    partLists_.push_back(std::move(parts));
    c->m_subParts = partLists_.back().data();
    c->m_subPartCount = static_cast<int16_t>(partLists_.back().size());
    parted_.push_back(c);
  }

  // The scene camera's finished eye and target, with the field of view (radians).
  SceneCamera* Camera(Vec4 eye, Vec4 target, float fov = 0.8f) {
    SceneCamera* cam = SceneCameraOf(scene());
    cam->finishedEye = eye;
    cam->finishedTarget = target;
    cam->pose.fov = fov;
    cam->framingMode = 0;
    return cam;
  }

 private:
  std::vector<std::unique_ptr<CBossSAI_Y>> bosses_;
  std::vector<std::unique_ptr<CNode>> nodes_;
  std::vector<std::unique_ptr<CharAtariShape>> shapes_;
  std::vector<CharAtariShape**> lists_;
  std::vector<CCharMgr*> shaped_, parted_;
  std::vector<std::vector<CCharMgr*>> partLists_;
};

}  // namespace bossyworld
