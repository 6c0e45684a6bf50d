// A map for the rock field's tests: the player world's scene with a leader, a map model whose
// rocks lie under "EVENT_zone" > "CA_rocks" nodes made in the test, the sound call trace and the
// effect request recorder.
#pragma once
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "effect/effect_area.h"
#include "field/field_map.h"
#include "fieldobj/rock_field.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/player_world.h"
#include "support/sound_trace.h"

namespace rockworld {

class World {
 public:
  World() : map_(std::make_unique<FieldMap>()) {
    map_->mainModel = NewMapRootNode();
    w.scene()->fieldMap = map_.get();
    CreateGamePool(kPoolArgBs);
    leader = w.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 0.0f});
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.answer = nullptr;
    r.on = true;
  }
  ~World() {
    ReleaseAllArrangeObjects();
    GetEffectArea().requests.on = false;
    GetEffectArea().requests.calls.clear();
    w.scene()->fieldMap = nullptr;
    DeleteMapRootNode(map_->mainModel);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  CNode* root() { return map_->mainModel; }
  // A child named as given: map models repeat names ("mesh" under every rock), which the
  // model's own AddChild would make unique.
  static CNode* Attach(CNode* parent, const char* name) {
    if (!parent->ReserveChildren(parent->m_childcount + 1, false)) return nullptr;
    auto* child = new (MemAlloc(sizeof(CNode))) CNode();
    child->m_parent = parent;
    std::snprintf(child->m_name, sizeof child->m_name, "%s", name);
    parent->m_children[parent->m_childcount++] = child;
    return child;
  }
  // A fresh "EVENT_zone" > "CA_rocks" pair; its rocks follow with AddRock.
  CNode* AddSet() { return Attach(Attach(root(), "EVENT_zone"), "CA_rocks"); }
  // A rock node at (x, y, z) with mesh, glow and break-move children.
  CNode* AddRock(CNode* set, const char* name, float x, float y, float z) {
    CNode* n = Attach(set, name);
    n->m_basepos = Vec4{x, y, z, 1.0f};
    Attach(n, "mesh");
    Attach(n, "mesh_lumi");
    Attach(n, "breakmove");
    return n;
  }
  // The ids of the effects spawned at a position since the last call.
  std::vector<int32_t> Spawned() {
    std::vector<int32_t> ids;
    for (const EffectRequest& e : GetEffectArea().requests.calls)
      if (e.kind == kEffectRequestSpawnAt) ids.push_back(e.effectId);
    GetEffectArea().requests.calls.clear();
    return ids;
  }

  // The rock field placed in the object list, where effect hits find it.
  CGim_RockMgrObj* PlaceField() {
    auto* field = static_cast<CGim_RockMgrObj*>(AddArrangeObject(new CGim_RockMgrObj()));
    field->m_kind = 8;
    return field;
  }

  playerworld::World w;
  SoundTraceEngine sound;
  playerworld::TestPlayer* leader = nullptr;

 private:
  std::unique_ptr<FieldMap> map_;
};

}  // namespace rockworld
