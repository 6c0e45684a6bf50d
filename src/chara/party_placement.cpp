#include "chara/party_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_route_trail.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/motion_play.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/talk_window.h"
#include "party/party_members.h"
#include "sound/sound.h"
#include "sound/sound_engine.h"
#include "table/object_set.h"

namespace {

constexpr int32_t kMatchEnd = -2;
constexpr int32_t kTalkLevels = 50;
constexpr float kOffMap = -100000.0f;

CCharMgr* ChrIn(SceneObject* object) {
  CCharMgr* c = object ? AsCharMgr(ArrangeOf(object)) : nullptr;
  return c && c->m_kind != 0 ? c : nullptr;
}

// The two status words a placement reads (bit 0x20 keeps a member where it lies).
uint32_t StatusFlags(CCharMgr* c) { return c->m_flags.Load() | c->m_flags3; }

// A candidate spot that the map, another character, an area block or a group object bars.
bool SpotRefused(GameScene* scene, CCharMgr* c, const Vec4& point, const Vec4& here, const Vec4& q, uint32_t mask) {
  const Vec4 fromPoint{q.x - point.x, q.y - point.y, q.z - point.z, 0.0f};
  if (MapRayTest(scene, c, &point, &fromPoint, nullptr, nullptr, mask, nullptr) != 0) return true;
  const Vec4 fromHere{q.x - here.x, q.y - here.y, q.z - here.z, 0.0f};
  Vec4 hit{}, normal{};
  if (MapRayTest(scene, c, &here, &fromHere, &hit, &normal, 3, nullptr) != 0 && normal.z < 0.0f) return true;
  if (MapSphereTest(scene, c, &q, c->m_radius, nullptr, mask, nullptr) != 0) return true;
  if (c->DodgeStep(48, 1, &fromHere, 14, 0, 0, nullptr) != 0) return true;
  const CharaArea& area = GetCharaArea();
  if (area.searchHooks.areaBlockTest && area.searchHooks.areaBlockTest(c, &q) > 0) return true;
  return area.moveHooks.hitGroupObjs && area.moveHooks.hitGroupObjs(c, &q) != 0;
}

void StopMovement(CCharMgr* c) {
  for (Vec4* v : {&c->m_moveInput, &c->m_prevMoveInput, &c->m_velocity, &c->m_motionPush, &c->m_pushVecs[0],
                  &c->m_pushVecs[1], &c->m_pushVecs[2], &c->m_pushVecs[3], &c->m_pushVecs[4]})
    *v = Vec4{};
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
    const bool down = ShownHp(c) < 1.0f;
    if (!(kind & 1u) && !c->IsSubPart()) {
      if ((flags & 0x900u) || ((flags & 0x1000u) && down)) StopMovement(c);
      if (flags & 0x100u) c->SetPosV(&c->m_placedPos);
      if ((flags & 0x800u) || ((flags & 0x1000u) && down)) c->SetPos(kOffMap, 0.0f, 0.0f);
    }
    if (flags & 0x200u) {
      if (c->m_baseHp < 1.0f) CharAtariSetFlags(c, 1);
      float most = GetStatusValue(c, 30) + GetStatusValue(c, 33);
      if (kind == 1u && most > 9999.0f) most = 9999.0f;
      c->SetStatusValueF(1, most);
      c->SetStatusValueF(2, 0.0f);
      c->SetStatusValueF(3, 0.0f);
      StoreBonusStatus(c, LevelStatus{});
      c->m_dyingTime = 0.0f;
      c->m_deathFade = 1.0f;
    }
    if (flags & 0x400u) {
      c->m_aiState = 0;
      const ObjectSetTable* table = CharObjectSets(c);
      const int32_t wait = table ? ObjectSetFindMotion(table, c->m_objSetIndex, "ANI_WAIT") : -1;
      if (wait != -1) c->SetMainMotion(wait, -1, 1);
      StopMovement(c);
      if (ShownHp(c) < 1.0f && c->m_dyingTime < 13.0f) {
        c->m_dyingTime = 13.0f;
        c->m_deathFade = 0.0f;
      }
    }
  }
  return 1;
}

void PlaceCharNearLeader(GameScene* scene, int32_t getUp, CCharMgr* c, const Vec4& point, const Vec4& offset) {
  CCharMgr* leader = SceneLeader(scene);
  TrailReset(c, leader && leader != c ? leader : nullptr);
  c->ClearMovement(1);
  const uint32_t flags = c->m_flags.Load();
  const uint32_t a = (flags & (kCharFlagIntangible | kCharFlagNoWallCollision)) || (StatusFlags(c) & (1u << 23)) ? 1u : 3u;
  uint32_t e = a;
  const bool hideA = CurrentGameFlag(615) != 0, hideB = CurrentGameFlag(585) != 0;
  if (CurrentGameFlag(629) != 0 && (hideA || hideB)) e += 4;
  if (hideA) e += 0x20000;
  if (leader && c != leader && CurrentGameFlag(558) != 0) {
    c->m_yaw = c->m_yawGoal = leader->m_yaw;
  } else if (c != leader) {
    Vec4 q = point;
    const Vec4 here = *c->GetPos();
    for (float s = 1.5f; s >= 0.01f; s *= 0.5f) {
      const Vec4 cand{point.x + offset.x * s, point.y + offset.y * s, point.z + offset.z * s, point.w + offset.w * s};
      if (SpotRefused(scene, c, point, here, cand, e)) continue;
      q = cand;
      break;
    }
    const Vec4 down{0.0f, 0.0f, -1000.0f, 0.0f};
    Vec4 hit{};
    if (MapRayTest(scene, c, &q, &down, &hit, nullptr, e, nullptr) != 0) {
      const float g = MapRayHeight(scene, c, &hit);
      const float top = leader ? leader->GetPos()->z : hit.z;
      if (g > hit.z && g < top) {
        q = Vec4{hit.x, hit.y, g, hit.w};
      } else if (g > hit.z) {
        const bool above = hit.z > top;
        q = Vec4{hit.x, hit.y, above ? hit.z + 0.1f : top, hit.w};
        if (above) c->m_onGround = 1;
      } else {
        q = Vec4{hit.x, hit.y, hit.z + 0.1f, hit.w};
        c->m_onGround = 1;
      }
    }
    c->SetPosV(&q);
    if (leader) c->m_yaw = c->m_yawTarget = c->m_yawGoal = leader->m_yaw;
    if (getUp) c->SetMainMotionByName("ANI_OKIAGARI", -1, 1);
  }
  c->m_prevPos = *c->GetPos();
}

void UpdateTalkingFlags(GameScene* scene) {
  if (!scene) return;
  PartyUpkeep& upkeep = scene->party;
  SysLockGuard hold(&upkeep.speakerLock);
  CCharMgr* speaker = nullptr;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 7)) continue;
    c->m_talking = 0;
    if (c == upkeep.voiceSpeaker) speaker = c;
  }
  if (!speaker) {
    upkeep.voiceSpeaker = nullptr;
  } else if (CSound* sound = GetSound()) {
    float levels[kTalkLevels] = {};
    float span = 0.0f;
    int32_t n = 0;
    sound->GetLevelHistory(levels, &span, &n, 0);
    if (n > 0 && span > 0.0f) {
      // The newest entries that cover the last 50 ms.
      const int32_t k = std::clamp(static_cast<int32_t>(50.0f / (span / static_cast<float>(n))), 1, n);
      float sum = 0.0f;
      for (int32_t j = 0; j < k; ++j) sum += levels[j];
      if (sum / static_cast<float>(k) > 0.1f) speaker->m_talking = 1;
    }
  }
  for (TalkWindow& w : scene->talkWindows) {
    CCharMgr* c = w.speaker ? AsCharMgr(ArrangeOf(static_cast<SceneObject*>(w.speaker))) : nullptr;
    if (!c || !(c->m_kind & 7)) continue;
    if (c != speaker) c->m_talking = w.openTimer > 0.0f && !TalkWindowIsTextDone(&w) ? 1 : 0;
    if (!w.active) c->m_talking = 0;
  }
}

void PlacePartyAroundLeader(GameScene* scene, int32_t getUp) {
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  if (!context || !leader) return;
  const Vec4* at = leader->GetPos();
  const Vec4 point{at->x, at->y, at->z + 1.0f, at->w};
  // The direction behind the leader; the search scales it by 1.5 at most.
  const float yaw = leader->m_yaw;
  const float x = std::sin(yaw), y = std::cos(yaw);
  for (int32_t place = 0; place < kPartyOrderSlots; ++place) {
    CCharMgr* c = ScenePartyMember(scene, place);
    if (!c) continue;
    // A character lying down waits where it is for the wave-defence mode's getting up.
    if (getUp && (StatusFlags(c) & 0x20u)) continue;
    Vec4 offset{x, y, 1.0f, 0.0f};
    if (place == 1) offset = Vec4{x * 0.258816f - y * 0.965927f, x * 0.965927f + y * 0.258816f, 1.0f, 0.0f};
    if (place == 2) offset = Vec4{x * 0.258816f + y * 0.965927f, y * 0.258816f - x * 0.965927f, 1.0f, 0.0f};
    PlaceCharNearLeader(scene, getUp, c, point, offset);
  }
  for (int32_t slot = 0; slot < kPartySlotCount; ++slot)
    if (CCharMgr* c = ChrIn(PartySlotChr(context, slot))) c->m_owner = c->m_ownerWord = nullptr;
}
