#include "chara/party_placement.h"

#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_route_trail.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "party/party_members.h"

namespace {

constexpr int32_t kMatchEnd = -2;
constexpr float kOffMap = -100000.0f;

CCharMgr* ChrIn(SceneObject* object) {
  CCharMgr* c = object ? AsCharMgr(ArrangeOf(object)) : nullptr;
  return c && c->m_kind != 0 ? c : nullptr;
}

void StopMovement(CCharMgr* c) {
  for (Vec4* v : {&c->m_moveInput, &c->m_prevMoveInput, &c->m_velocity, &c->m_motionPush, &c->m_pushVecs[0],
                  &c->m_pushVecs[1], &c->m_pushVecs[2], &c->m_pushVecs[3], &c->m_pushVecs[4]})
    *v = Vec4{};
}

void PlaceCharNearLeader(GameScene* scene, CCharMgr* c, CCharMgr* leader, const Vec4& point, const Vec4& offset) {
  TrailReset(c, leader);
  c->ClearMovement(0);
  if (c != leader) {
    constexpr uint32_t kMask = 3;
    // The farthest spot the map leaves free along the offset, halving the distance each try.
    Vec4 q = point;
    for (float s = 1.5f; s >= 0.01f; s *= 0.5f) {
      const Vec4 cand{point.x + offset.x * s, point.y + offset.y * s, point.z + offset.z * s, point.w + offset.w * s};
      const Vec4 move{cand.x - point.x, cand.y - point.y, cand.z - point.z, 0.0f};
      if (MapRayTest(scene, c, &point, &move, nullptr, nullptr, kMask, nullptr) == 0) {
        q = cand;
        break;
      }
    }
    const Vec4 down{0.0f, 0.0f, -1000.0f, 0.0f};
    Vec4 hit{};
    if (MapRayTest(scene, c, &q, &down, &hit, nullptr, kMask, nullptr) != 0) {
      q = Vec4{hit.x, hit.y, hit.z + 0.1f, hit.w};
      c->m_onGround = 1;
    }
    c->SetPos(q.x, q.y, q.z);
    c->m_yaw = c->m_yawTarget = c->m_yawGoal = leader->m_yaw;
  }
  c->m_prevPos = *c->GetPos();
}

}  // namespace

int32_t NextCharByRef(GameScene* scene, CCharMgr** out, const char* ref, int32_t prev, SceneObject* self) {
  if (prev < -1) return kMatchEnd;
  *out = nullptr;
  GameContext* context = SceneContext(scene);
  if (!context || !ref) return kMatchEnd;
  int32_t mask = 0;
  if (std::strcmp(ref, "ALL") == 0) mask = 7;
  if (std::strcmp(ref, "NPCALL") == 0) mask = 2;
  if (std::strcmp(ref, "MONSALL") == 0) mask = 4;
  int32_t n = 0;
  if (mask != 0) {
    for (int32_t i = 0; i < ArrangeCount(); ++i) {
      CCharMgr* c = AsCharMgr(ArrangeAt(i));
      if (!c || !(c->m_kind & mask) || CurrentChrHp(c) < 1.0f || ObjectIsGone(c)) continue;
      if (n++ == prev + 1) {
        *out = c;
        return prev + 1;
      }
    }
    return kMatchEnd;
  }
  if (std::strcmp(ref, "PARTYALL") == 0) {
    for (int32_t slot = 0; slot < kPartySlotCount; ++slot) {
      CCharMgr* c = ChrIn(PartySlotChr(context, slot));
      if (c && n++ == prev + 1) {
        *out = c;
        return prev + 1;
      }
    }
    return kMatchEnd;
  }
  if (prev == -1) {
    CCharMgr* c = ChrIn(ParseObjectRef(context, ref, self, 0));
    *out = c && !ObjectIsGone(c) ? c : nullptr;
  }
  return kMatchEnd;
}

int32_t ResetChrsByKind(GameScene* scene, uint32_t flags) {
  (void)scene;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c) continue;
    const uint32_t kind = static_cast<uint32_t>(c->m_kind);
    if ((kind & 0xFFu) == 0 || (kind & flags) == 0) continue;
    const bool down = CurrentChrHp(c) < 1.0f;
    if (!(kind & 1u) && !c->IsSubPart()) {
      if ((flags & 0x900u) || ((flags & 0x1000u) && down)) StopMovement(c);
      if (flags & 0x100u) c->SetPos(c->m_placedPos.x, c->m_placedPos.y, c->m_placedPos.z);
      if ((flags & 0x800u) || ((flags & 0x1000u) && down)) c->SetPos(kOffMap, 0.0f, 0.0f);
    }
    if (flags & 0x200u) {
      if (down) CharAtariSetFlags(c, 1);
      float most = c->StatusValue(30) + c->StatusValue(33);
      if (kind == 1u && most > 9999.0f) most = 9999.0f;
      c->SetStatusValueF(1, most);
      c->SetStatusValueF(2, 0.0f);
      c->SetStatusValueF(3, 0.0f);
      c->m_bonusHp = 0.0f;
      c->m_dyingTime = 0.0f;
      c->m_deathFade = 1.0f;
    }
    if (flags & 0x400u) {
      c->m_aiState = 0;
      c->SetMainMotionByName("ANI_WAIT", -1, 1);
      StopMovement(c);
      if (CurrentChrHp(c) < 1.0f && c->m_dyingTime < 13.0f) {
        c->m_dyingTime = 13.0f;
        c->m_deathFade = 0.0f;
      }
    }
  }
  return 1;
}

void PlacePartyAroundLeader(GameScene* scene, int32_t getUp) {
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  if (!context || !leader) return;
  const Vec4* at = leader->GetPos();
  const Vec4 point{at->x, at->y, at->z + 1.0f, at->w};
  const float yaw = leader->m_yaw;
  const float x = 1.5f * std::sin(yaw), y = 1.5f * std::cos(yaw);
  for (int32_t place = 0; place < kPartyOrderSlots; ++place) {
    CCharMgr* c = ScenePartyMember(scene, place);
    if (!c) continue;
    // Getting up is the wave-defence mode's; a character lying down waits for it there.
    if (getUp && (c->m_flags & 0x20u)) continue;
    Vec4 offset{x, y, 1.0f, 0.0f};
    if (place == 1) offset = Vec4{x * 0.258816f - y * 0.965927f, x * 0.965927f + y * 0.258816f, 1.0f, 0.0f};
    if (place == 2) offset = Vec4{x * 0.258816f + y * 0.965927f, y * 0.258816f - x * 0.965927f, 1.0f, 0.0f};
    PlaceCharNearLeader(scene, c, leader, point, offset);
  }
  for (int32_t slot = 0; slot < kPartySlotCount; ++slot)
    if (CCharMgr* c = ChrIn(PartySlotChr(context, slot))) c->m_owner = c->m_ownerWord = nullptr;
}
