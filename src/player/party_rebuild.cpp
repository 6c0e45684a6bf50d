// A new party order installed: the forms resolved, the size limit applied, the member states
// set, the characters re-created and the party placed around the controlled character.
#include <cmath>

#include "chara/char_move.h"
#include "chara/char_route_trail.h"
#include "chara/party_placement.h"
#include "libmisc/maths.h"
#include "party/party_formation.h"
#include "player/party_roster.h"
#include "player/party_roster_internal.h"

using namespace roster;

namespace {


// A member character starts afresh at party position k (-1: none).
void Reinitialise(GameScene* scene, int32_t m, CCharMgr* c, int32_t k) {
  CCharMgr* leader = Controlled(scene);
  c->ClearMovement(1);
  TrailReset(c, leader && leader != c ? leader : nullptr);
  c->ResetPartyState(k);
  UpdateGroundState(c, true);
  UpdateFollowHeight(c, 1);
  if (State(scene, m) == 6) Park(c);
  c->m_homePos = *c->GetPos();
  c->SetMainMotionByName("ANI_WAIT", -1, 1);
  c->AdvanceSlotMotion(0.0f, 0.0f, -1);
  c->StepMatrix(1);
}

}  // namespace

void RebuildParty(GameScene* scene, const int32_t order[3], int32_t keepAll) {
  if (!Context(scene) || !order) return;
  int32_t* list = Order(scene);
  const int32_t old[3] = {list[0], list[1], list[2]};
  for (int32_t k = 0; k < 3; ++k) list[k] = order[k];
  const uint8_t* disguised = Channel(scene).altFlags;
  for (int32_t k = 0; k < kPartyOrderSlots; ++k) {
    const int32_t m = list[k];
    if (m >= 0 && m <= 5 && disguised[m]) list[k] = m + 10;
    if (m >= 10 && m <= 15 && !disguised[m - 10]) list[k] = m - 10;
  }
  if (Flag(scene, kFlagSizeFree) == 0)
    for (int32_t k = PartySizeFlag(scene); k < 3; ++k) list[k] = -1;
  const bool hidden = Flag(scene, kFlagJoinHidden) != 0;
  for (int32_t m = 0; m < kPartySlotCount; ++m) State(scene, m) = 5;
  for (int32_t k = 0; k < kPartyOrderSlots; ++k)
    if (ValidMember(list[k])) State(scene, list[k]) = k == 0 ? 2 : k == 3 ? 3 : hidden ? 6 : 1;

  CCharMgr* controlled = Controlled(scene);
  Vec4 target[3] = {controlled ? *controlled->GetPos() : Vec4{}, Vec4{}, Vec4{}};
  bool keep[3] = {};
  bool oldTaken[3] = {};
  for (int32_t k = 0; k < 3; ++k) {
    CCharMgr* c = Chr(scene, list[k]);
    if (!c) continue;
    for (int32_t o = 0; o < 3; ++o) {
      if (oldTaken[o] || old[o] != list[k]) continue;
      oldTaken[o] = keep[k] = true;
      target[k] = *c->GetPos();
      break;
    }
  }
  for (int32_t k = 1; k <= 2; ++k) {
    const int32_t m = list[k];
    CCharMgr* c = Chr(scene, m);
    if (!c || State(scene, m) != 6) continue;
    Park(c);
    if (m >= 10 && m <= 15) SetDisguiseMode(scene, c, 0, 0);
  }

  RecreatePartyChrs(scene, -1, 2);
  controlled = Controlled(scene);
  if (controlled) controlled->SetPosV(&target[0]);

  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    CCharMgr* c = Chr(scene, m);
    if (!c) continue;
    int32_t k = -1;
    for (int32_t i = 0; i < 3 && k < 0; ++i)
      if (list[i] == m) k = i;
    if (keepAll || (k >= 0 && !keep[k]) || m == scene->roster.refreshMember) Reinitialise(scene, m, c, k);
  }

  if (keepAll) {
    PlacePartyAroundLeader(scene, 0);
    return;
  }
  for (int32_t k = 1; k <= 2; ++k) {
    const int32_t m = list[k];
    CCharMgr* c = Chr(scene, m);
    if (!c) continue;
    if (State(scene, m) == 6) {
      Park(c);
    } else if (keep[k]) {
      c->SetPosV(&target[k]);
    } else if (controlled) {
      // Beside the controlled character, 0.9 to 1.1 behind it and 45 degrees to either side.
      const float d = 0.9f + 0.2f * RandomUnitFloat();
      const float w = controlled->m_yaw;
      const float x = std::sin(w) * d, y = std::cos(w) * d;
      const Vec4 offset = k == 1 ? Vec4{x * 0.707106f - y * 0.707108f, x * 0.707108f + y * 0.707106f, 1.0f, 0.0f}
                                 : Vec4{x * 0.707106f + y * 0.707108f, y * 0.707106f - x * 0.707108f, 1.0f, 0.0f};
      PlaceCharNearLeader(scene, 0, c, *controlled->GetPos(), offset);
    }
  }
}
