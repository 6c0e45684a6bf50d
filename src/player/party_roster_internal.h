// What the roster's source files share: the members' characters and records as the roster reads
// them, the up test, parking, and the controlled character.
#pragma once
#include <cstdint>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "player/player.h"

namespace roster {

constexpr float kOffStage = -100000.0f;
constexpr int32_t kFlagJoinHidden = 558;
constexpr int32_t kFlagSizeFree = 716;  // the party size limit is not applied

inline GameContext* Context(GameScene* scene) { return scene ? scene->context : nullptr; }
inline ObjectChannel& Channel(GameScene* scene) { return *scene->context->objects; }
inline int32_t Flag(GameScene* scene, int32_t n) {
  GameContext* c = Context(scene);
  return c && n >= 0 && n < kGameFlagCount ? c->gameFlags[n] : 0;
}
inline bool ValidMember(int32_t m) { return m >= 0 && m < kPartySlotCount; }
inline int32_t* Order(GameScene* scene) { return scene->save.partyOrder.member; }
inline int32_t& State(GameScene* scene, int32_t m) { return scene->save.memberState[m]; }

// Member m's character, null for none or a number outside 0-19.
inline CCharMgr* Chr(GameScene* scene, int32_t m) {
  if (!ValidMember(m)) return nullptr;
  SceneObject* object = Channel(scene).partySlots[m].character;
  return object ? AsCharMgr(ArrangeOf(object)) : nullptr;
}
inline CPlayer* Player(CCharMgr* c) { return c ? AsCPlayer(c) : nullptr; }
// The member number of a character (its slot), -1 for none.
inline int32_t MemberOf(GameScene* scene, const CCharMgr* c) {
  for (int32_t m = 0; c && m < kPartySlotCount; ++m)
    if (Channel(scene).partySlots[m].character == c) return m;
  return -1;
}

inline CCharMgr* Controlled(GameScene* scene) {
  SceneObject* leader = Channel(scene).leader;
  return leader ? AsCharMgr(ArrangeOf(leader)) : nullptr;
}
inline void SetControlled(GameScene* scene, CCharMgr* c) { Channel(scene).leader = c; }

// Up: HP with the bonus, capped for a party character, of at least 1.
inline bool IsUp(CCharMgr* c) { return c && ShownHp(c) >= 1.0f; }
inline void Park(CCharMgr* c) { c->SetPos(kOffStage, 0.0f, 0.0f); }

// The stored records of member m from its character, and back.
inline void SaveRecords(GameScene* scene, int32_t m, CCharMgr* c) {
  scene->save.levelStatus[m] = BaseStatus(c);
  scene->save.levelStatusExtra[m] = BonusStatus(c);
}
inline void LoadRecords(GameScene* scene, int32_t m, CCharMgr* c) {
  StoreBaseStatus(c, scene->save.levelStatus[m]);
  StoreBonusStatus(c, scene->save.levelStatusExtra[m]);
}

// The characters of list entries 1-3 follow the leader.
inline void PointFollowersAt(GameScene* scene, CCharMgr* leader) {
  for (int32_t i = 1; i < kPartyOrderSlots; ++i)
    if (CPlayer* p = Player(Chr(scene, Order(scene)[i]))) p->FollowTarget = leader;
}

}  // namespace roster
