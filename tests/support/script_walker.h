// A placed character for the walking and turning commands: it records the motions asked of it
// and has a plain locomotion step (the ground speed rises toward the move speed by the
// acceleration; the position moves along the move vector at the ground speed).
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"

class ScriptWalker : public CCharMgr {
 public:
  // Placed under the name, standing at (x, y, z) with all speeds at rest.
  static ScriptWalker* Place(const char* name, float x, float y, float z) {
    auto* w = new ScriptWalker();
    AddArrangeObject(w);
    std::snprintf(w->m_name, sizeof w->m_name, "%s", name);
    w->m_kind = 2;
    w->m_registered = 1;
    w->m_pos = w->m_prevPos = Vec4{x, y, z, 1.0f};
    w->m_speedMul = w->m_speedMulDefault = 0.05f;
    w->m_moveSpeed = 0.0f;
    w->m_accel = 100.0f;  // full speed at once unless a test says otherwise
    w->m_runSpeed = 0.5f;
    // No turn limit: the move vector the commands set is the one walked.
    w->m_turnSpeed = 100.0f;
    w->m_turnRate = 1.0f;
    w->m_frameFactor = 1.0f;
    return w;
  }

  int32_t RequestMainMotionByName(const char* name, int32_t, int32_t) override {
    motions.emplace_back(name);
    return 1;
  }

  void Locomote() {
    m_prevPos = m_pos;
    const bool moving = m_moveInput.x != 0.0f || m_moveInput.y != 0.0f || m_moveInput.z != 0.0f;
    const float target = moving ? m_speedMul : 0.0f;
    m_moveSpeed = m_moveSpeed < target ? std::min(m_moveSpeed + m_accel, target) : target;
    m_pos.x += m_moveInput.x * m_moveSpeed;
    m_pos.y += m_moveInput.y * m_moveSpeed;
    m_pos.z += m_moveInput.z * m_moveSpeed;
  }

  std::vector<std::string> motions;
};
