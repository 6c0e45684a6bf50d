// Hand-built model trees and motion recording for the boss tests: a root node with named
// children (each with a box and a world matrix), characters whose motion starts set their
// current motion by the monster world's motion ids, and the target geometry the behaviour
// step would keep. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "support/monster_world.h"

namespace bossfix {

// A model root with one level of named children; node 0 of the list is the root.
struct Tree {
  explicit Tree(const char* rootName) {
    std::snprintf(root.m_name, sizeof root.m_name, "%s", rootName);
    MatrixIdentity(&root.m_worldmatrix);
  }
  ~Tree() {
    root.m_children = nullptr;
    root.m_childcount = 0;
    root.m_nodelist = nullptr;
    root.m_nodelistcount = 0;
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // A child at a world position with the local box lo..hi.
  CNode* Add(const char* name, Vec4 at, Vec4 lo = Vec4{}, Vec4 hi = Vec4{}) {
    nodes.push_back(std::make_unique<CNode>());
    CNode* n = nodes.back().get();
    std::snprintf(n->m_name, sizeof n->m_name, "%s", name);
    MatrixIdentity(&n->m_worldmatrix);
    n->m_worldmatrix.m[12] = at.x;
    n->m_worldmatrix.m[13] = at.y;
    n->m_worldmatrix.m[14] = at.z;
    n->m_bboxmin = lo;
    n->m_bboxmax = hi;
    n->m_parent = &root;
    children.push_back(n);
    list.clear();
    list.push_back(&root);
    for (CNode* c : children) list.push_back(c);
    root.m_children = children.data();
    root.m_childcount = static_cast<int32_t>(children.size());
    root.m_nodelist = list.data();
    root.m_nodelistcount = static_cast<int32_t>(list.size());
    return n;
  }

  CNode root;
  std::vector<std::unique_ptr<CNode>> nodes;
  std::vector<CNode*> children, list;
};

// A class whose motion starts (by name or id) take the monster world's motion ids and are
// recorded by name.
template <class Base>
class Recording : public Base {
 public:
  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override { return Play(name); }
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    const std::vector<std::string>& names = monworld::MotionNames();
    if (motion < 1 || motion > static_cast<int32_t>(names.size())) return 0;
    return Play(names[motion - 1].c_str());
  }
  int32_t AdvanceSlotMotion(float, float, int32_t) override { return 1; }
  int32_t Play(const char* name) {
    started.emplace_back(name);
    this->m_anim[0].currentMotion = monworld::MotionIdOf(name);
    return this->m_anim[0].currentMotion >= 0 ? 1 : 0;
  }
  // The motion started last (names outside the world's motion set too).
  std::string Current() const { return started.empty() ? "" : started.back(); }
  std::vector<std::string> started;
};

// The target geometry of the behaviour step for a boss facing yaw 0: horizontal and full
// squared distance and the target angle a (a target at a lies along dir(-a)).
inline void Aim(CCharMgr* boss, CCharMgr* target) {
  boss->m_target = target;
  const float dx = target->m_pos.x - boss->m_pos.x, dy = target->m_pos.y - boss->m_pos.y;
  const float dz = target->m_pos.z - boss->m_pos.z;
  boss->m_refDistXY2 = dx * dx + dy * dy;
  boss->m_refDist2 = boss->m_refDistXY2 + dz * dz;
  boss->m_refBearing = std::atan2(-dx, -dy);
}

}  // namespace bossfix
