// Points the field's leader query at the scene's leader, so the sight tests of the gimmicks see
// the test world's leader standing on open ground; the query is cleared when it goes.
#pragma once
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "field/field_queries.h"

class LeaderSight {
 public:
  LeaderSight() {
    GetFieldQueryHooks().leader = [](GameScene* scene, LeaderView* out) {
      CCharMgr* leader = SceneLeader(scene);
      if (!leader) return false;
      out->position = leader->m_pos;
      out->object = leader;
      out->onGround = true;
      return true;
    };
  }
  ~LeaderSight() { GetFieldQueryHooks().leader = nullptr; }
  LeaderSight(const LeaderSight&) = delete;
  LeaderSight& operator=(const LeaderSight&) = delete;
};
