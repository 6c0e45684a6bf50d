// What the companion steps share: their service record, a member's party slot state and active
// place, and the facing toward a direction.
#pragma once
#include <cmath>
#include <cstdint>

#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "player/companion.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/player_internal.h"

namespace companion_detail {

inline CompanionServices& Services() { return GetPlayerArea().companion; }

// The state word of the member's party slot; 0 outside the slots.
inline int32_t SlotState(CPlayer* m) {
  GameContext* game = GetCharaArea().game;
  if (!game || m->PartySlot < 0 || m->PartySlot >= kPartySlotCount) return 0;
  return PartySlotState(game, m->PartySlot);
}

// The character's place among the four active members, -1 when it has none.
inline int32_t ActivePlace(CCharMgr* c) {
  for (int32_t i = 0; i < 4; ++i)
    if (ScenePartyMember(player::Scene(), i) == c) return i;
  return -1;
}

inline float NormalSpeed(const CCharMgr* m) { return m->m_walkSpeed * m->m_runSpeed; }

// The facing whose forward vector points along (dx, dy).
inline float YawToward(float dx, float dy) { return WrapTurn(std::atan2(dx, dy) + kPi); }

}  // namespace companion_detail
