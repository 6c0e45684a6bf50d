// A field for the party roster's tests: a game context and scene bound as the current ones, a flat
// floor through the real map queries, a fake camera, and a fake factory that builds every member
// character as a recording party character and notes each class it was asked for. Party table
// entries name the members "M<m>" with the class "cls<m>". Plain C++, no test framework.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "field/field_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "player/party_roster.h"
#include "player/player_area.h"
#include "support/chara_world.h"
#include "support/map_world.h"
#include "support/player_world.h"

namespace rosterworld {

class World {
 public:
  World() : scene_(std::make_unique<GameScene>()) {
    ResetFieldArea();
    ResetPlayerArea();
    GameScene* s = scene_.get();
    s->context = chara.game;
    chara.game->scene = s;
    s->frameStep = s->timeStep = 1.0f;
    for (int32_t& m : s->save.partyOrder.member) m = -1;
    s->roster.pinnedMember = s->roster.refreshMember = -1;
    GetGameArea().partyScene = s;
    GetPlayerArea().camera = &camera;
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 100, 0));
    for (int32_t m = 0; m < kPartySlotCount; ++m) {
      PartySlotRef& e = chara.game->objects->partySlots[m];
      std::snprintf(e.name, sizeof e.name, "M%d", m);
      std::snprintf(e.className, sizeof e.className, "cls%d", m);
    }
    Current() = this;
    GetFieldArea().place.spawnCharacterFromParam = [](const char* name) -> CArrangeBase* {
      Current()->spawned.push_back(name);
      auto* p = new playerworld::TestPlayer();
      p->m_frameFactor = 1.0f;
      p->m_baseMaxHp = p->m_baseHp = 100.0f;
      p->m_ani.wait = 1;
      return AddArrangeObject(p);
    };
  }
  ~World() {
    ReleaseAllArrangeObjects();
    for (PartySlotRef& e : chara.game->objects->partySlots) e.character = nullptr;
    chara.game->objects->leader = nullptr;
    chara.game->scene = nullptr;
    GetGameArea().partyScene = nullptr;
    ResetFieldArea();
    ResetPlayerArea();
    Current() = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World*& Current() {
    static World* current = nullptr;  // test-only: where the factory records
    return current;
  }

  GameContext* context() { return chara.game; }
  GameScene* scene() { return scene_.get(); }
  int32_t* order() { return scene_->save.partyOrder.member; }
  std::vector<int32_t> List() { return std::vector<int32_t>(order(), order() + 4); }
  int32_t& State(int32_t m) { return scene_->save.memberState[m]; }
  void Join(int32_t m) { chara.game->gameFlags[513 + m] = 1; }

  // Member m's character (null for none).
  playerworld::TestPlayer* Chr(int32_t m) {
    return static_cast<playerworld::TestPlayer*>(chara.game->objects->partySlots[m].character);
  }
  CCharMgr* Leader() { return static_cast<CCharMgr*>(chara.game->objects->leader); }

  // The party list a..c with the leader first, every other member without a character (state
  // 0), and the characters of the list made as a scene start makes them.
  void Start(std::vector<int32_t> members) {
    for (int32_t m = 0; m < kPartySlotCount; ++m) State(m) = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      order()[i] = members[i];
      State(members[i]) = i == 0 ? 2 : 1;
      Join(members[i] % 10);
    }
    chara.game->gameFlags[597] = 3;
    RecreatePartyChrs(scene(), -1, 0);
    spawned.clear();
  }

  CharaWorld chara;
  mapworld::World map;
  playerworld::FakeCamera camera;
  std::vector<std::string> spawned;  // the lower-cased class names the factory was asked for

 private:
  std::unique_ptr<GameScene> scene_;
};

}  // namespace rosterworld
