// Boss B101 on the monster world: the boss itself (outside the factory), a hand-built model
// tree, and a square room of inward-facing walls. Plain C++, no test framework.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/node.h"
#include "monster/b101.h"
#include "support/monster_world.h"

namespace b101world {

using monworld::P;

// The boss with its motion requests recorded (every name starts).
class RecordingB101 : public BOSS_B101::CMonsB101 {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override {
    requested.emplace_back(name);
    return 1;
  }
  std::vector<std::string> requested;
};

class World : public monworld::World {
 public:
  ~World() {
    for (BOSS_B101::CMonsB101* b : bosses_) {
      if (b->m_model) b->m_model->m_children = nullptr, b->m_model->m_childcount = 0;
      b->m_model = nullptr;
      delete b;
    }
  }

  // A living boss at pos with its AI started, 100 HP, step 1.0.
  RecordingB101* AddBoss(Vec4 pos, float yaw = 0.0f) {
    auto* b = new RecordingB101();
    bosses_.push_back(b);
    b->m_kind = 4;
    b->m_registered = 1;
    b->SetPosV(&pos);
    b->m_prevPos = pos;
    b->m_yaw = b->m_yawTarget = b->m_yawGoal = yaw;
    b->m_frameFactor = 1.0f;
    b->m_baseMaxHp = 100.0f;
    b->m_baseHp = 100.0f;
    b->m_mon.aiStarted = 1;
    return b;
  }

  // A model root with the given collision nodes (world position, box half size; 0 no box).
  CNode* GiveModel(CCharMgr* c, const std::vector<std::pair<Vec4, float>>& collision) {
    auto root = std::make_unique<CNode>();
    for (const auto& [at, half] : collision) {
      auto n = std::make_unique<CNode>();
      n->m_worldmatrix = IdentityMatrix;
      n->m_worldmatrix.m[12] = at.x, n->m_worldmatrix.m[13] = at.y, n->m_worldmatrix.m[14] = at.z;
      n->m_worldmatrix.m[15] = 1.0f;
      n->m_bboxmin = P(-half, -half, -half);
      n->m_bboxmax = P(half, half, half);
      coll_.push_back(n.get());
      nodes_.push_back(std::move(n));
    }
    root->m_collnodes = coll_.empty() ? nullptr : coll_.data();
    root->m_collnodecount = static_cast<int32_t>(coll_.size());
    c->m_model = root.get();
    nodes_.push_back(std::move(root));
    return c->m_model;
  }

  // Named nodes at world positions, as children of the model root (GiveModel first).
  void GiveNamedNodes(CCharMgr* c, const std::vector<std::pair<const char*, Vec4>>& named) {
    for (const auto& [name, at] : named) {
      auto n = std::make_unique<CNode>();
      std::snprintf(n->m_name, sizeof n->m_name, "%s", name);
      n->m_worldmatrix = IdentityMatrix;
      n->m_worldmatrix.m[12] = at.x, n->m_worldmatrix.m[13] = at.y, n->m_worldmatrix.m[14] = at.z;
      n->m_parent = c->m_model;
      children_.push_back(n.get());
      nodes_.push_back(std::move(n));
    }
    c->m_model->m_children = children_.data();
    c->m_model->m_childcount = static_cast<int32_t>(children_.size());
  }

  // Four walls round the square |x - cx| <= h, |y - cy| <= h, facing in, 0..20 high.
  void AddRoom(float cx, float cy, float h) {
    const float x0 = cx - h, x1 = cx + h, y0 = cy - h, y1 = cy + h;
    AddMapMesh("CA_n", mapworld::Quad(P(x0, y1, 0), P(x1, y1, 0), P(x1, y1, 20), P(x0, y1, 20), P(0, -1, 0)));
    AddMapMesh("CA_s", mapworld::Quad(P(x0, y0, 0), P(x1, y0, 0), P(x1, y0, 20), P(x0, y0, 20), P(0, 1, 0)));
    AddMapMesh("CA_e", mapworld::Quad(P(x1, y0, 0), P(x1, y1, 0), P(x1, y1, 20), P(x1, y0, 20), P(-1, 0, 0)));
    AddMapMesh("CA_w", mapworld::Quad(P(x0, y0, 0), P(x0, y1, 0), P(x0, y1, 20), P(x0, y0, 20), P(1, 0, 0)));
  }

 private:
  std::vector<BOSS_B101::CMonsB101*> bosses_;
  std::vector<std::unique_ptr<CNode>> nodes_;
  std::vector<CNode*> coll_;
  std::vector<CNode*> children_;
};

}  // namespace b101world
