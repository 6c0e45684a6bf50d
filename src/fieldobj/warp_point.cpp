#include "fieldobj/warp_point.h"

#include <cmath>
#include <cstring>

#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "field/field_map.h"
#include "field/field_queries.h"
#include "field/map_layers.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/warp_commands.h"
#include "game/context_services.h"
#include "game/current_map.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_markers.h"
#include "game/map_state.h"
#include "game/object_refs.h"
#include "game/save_image.h"
#include "game/scene_services.h"
#include "party/party_members.h"
#include "party/party_voice.h"
#include "sound/sound.h"
#include "table/balance.h"

namespace {

constexpr int32_t kPartySlots = 20;
constexpr int32_t kWarpOriginFlagX = 642, kWarpOriginFlagY = 643;
constexpr int32_t kSlotParkedState = 5;
constexpr int32_t kVoiceWarpSighted = 21;
constexpr float kGroundRayLength = 10000.0f;

bool InBox(const Vec4& p, const Vec4& mn, const Vec4& mx) {
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool SceneHeld(const GameContext* c) { return c && (c->sceneState.load(std::memory_order_relaxed) & 1u); }

CCharMgr* SlotCharacter(GameContext* c, int32_t slot) {
  return AsCharMgr(dynamic_cast<CArrangeBase*>(c->objects->partySlots[slot].character));
}

void HealParty(CWarpPt* w, GameScene* scene, GameContext* c, int32_t forced) {
  const bool effects = forced || (!SceneHeld(c) && w->m_soundOn);
  CCharMgr* leader = SceneLeader(scene);
  for (int32_t slot = 0; slot < kPartySlots; ++slot) {
    if (CCharMgr* chr = SlotCharacter(c, slot)) {
      AddHPFrom(chr, 9999.0f, 1, nullptr);
      chr->ClearConditions();
      if (PartySlotState(c, slot) == kSlotParkedState && chr != leader) chr->SetPos(-100000.0f, 0.0f, 0.0f);
      if (!chr->IsParked() && effects) {
        const auto n = static_cast<int32_t>(GetBalanceValue(kWarpHealEffectRow, 0));
        void* target = chr->m_model ? static_cast<void*>(chr->m_model) : static_cast<void*>(chr);
        SpawnEffectAt(0, ResolveEffectSet("SYSTEM", n, chr), n, chr->GetPos(), nullptr, nullptr, nullptr, target,
                      nullptr, nullptr, chr, nullptr, nullptr, 1.0f, 1.0f);
      }
      SyncPartyMemberRecords(scene);
    } else if (slot < kPartyMembers) {
      // A stored member: full HP and no lasting conditions.
      scene->save.levelStatus[slot].hp = GetPartyStatusValue(scene, slot, 1);
      PartyMemberRecord& r = scene->save.members[slot];
      std::memset(r.conditionTimes, 0, sizeof r.conditionTimes);
      std::memset(r.conditionWords, 0, sizeof r.conditionWords);
      std::memset(r.conditionRest, 0, sizeof r.conditionRest);
      r.partyTimer = 0;
    }
  }
}

bool SomebodyHurt(GameScene* scene, GameContext* c) {
  for (int32_t slot = 0; slot < kPartySlots; ++slot) {
    // A live character by the HP it shows; a stored member by its record.
    if (CCharMgr* chr = SlotCharacter(c, slot)) {
      if (ShownHp(chr) < ShownMaxHp(chr)) return true;
      continue;
    }
    if (slot >= kPartyMembers) continue;
    if (GetPartyStatusValue(scene, slot, 2) < GetPartyStatusValue(scene, slot, 1)) return true;
  }
  return false;
}

void SetActivated(GameContext* c, int32_t warpId) {
  int32_t flag = 0, bit = 0;
  if (CheckPointFlagBit(warpId, &flag, &bit))
    SetFlag(c, flag, static_cast<int32_t>(static_cast<uint32_t>(GetFlag(c, flag)) | (1u << bit)));
}

bool MarkerCell(CWarpPt* w, GameScene* scene, GameContext* c, int32_t* cx, int32_t* cy, int32_t* floor) {
  *cx = static_cast<int32_t>(std::lround(w->m_pos.x + static_cast<float>(c->gameFlags[kWarpOriginFlagX])));
  *cy = static_cast<int32_t>(std::lround(w->m_pos.y + static_cast<float>(c->gameFlags[kWarpOriginFlagY])));
  *floor = 0;
  if (FieldScene* field = SceneField(scene)) GetMapFloorHeight(field, w->m_pos, floor);
  return true;
}

}  // namespace

bool WarpPointActivated(GameContext* context, int32_t warpId) {
  int32_t flag = 0, bit = 0;
  return context && CheckPointFlagBit(warpId, &flag, &bit) &&
         ((static_cast<uint32_t>(GetFlag(context, flag)) >> bit) & 1u) != 0;
}

int32_t CWarpPt::Reset() {
  const int32_t r = CBasicObj::Reset();
  m_markerRegistered = 0;
  m_grounded = 0;
  m_firstUpdatePending = 1;
  m_healCountdown = 0;
  m_warpId = -1;
  m_boxMin = Vec4{-2.5f, -2.5f, -2.5f, 0.0f};
  m_boxMax = Vec4{2.5f, 2.5f, 2.5f, 0.0f};
  return r;
}

int32_t CWarpPt::Update(int32_t a, int32_t jobArg, int32_t forced) {
  m_started = 1;  // the default motion is never started
  const int32_t result = CBasicObj::Update(a, jobArg, forced);
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!m_grounded) {
    m_grounded = 1;
    const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 0.5f, 0.0f};
    const Vec4 move{0.0f, 0.0f, -kGroundRayLength, 0.0f};
    Vec4 hit{};
    if (scene && MapRayTest(scene, this, &start, &move, &hit, nullptr, 11, nullptr)) SetPos(m_pos.x, m_pos.y, hit.z);
  }
  if (m_firstUpdatePending) {
    // The placement's parameter word names the point.
    if (m_warpId < 0 && m_paramWord >= 0) m_warpId = m_paramWord;
    m_boxMin = Vec4{m_boxMin.x + m_pos.x, m_boxMin.y + m_pos.y, m_boxMin.z + m_pos.z, 0.0f};
    m_boxMax = Vec4{m_boxMax.x + m_pos.x, m_boxMax.y + m_pos.y, m_boxMax.z + m_pos.z, 0.0f};
    m_firstUpdatePending = 0;
    SetMainMotionByName(WarpPointActivated(context, m_warpId) ? "ANI_STOP" : "ANI_FIRST", -1, 1);
  }
  return result;
}

int32_t CWarpPt::Behave() {
  UpdateWarpPoint(this, 0);
  if (!m_voiceDone) {
    GameScene* scene = CurrentScene();
    if (WarpPointActivated(SceneContext(scene), m_warpId)) {
      m_voiceDone = 1;
    } else if (scene && LeaderInReach(scene, m_pos)) {
      m_voiceDone = 1;
      PartyVoicePlay(scene, -1, kVoiceWarpSighted);
    }
  }
  return CCharMgr::Behave();
}

void CWarpPt::RegisterMapMarker() {
  if (m_warpId < 0 || WarpPointActivated(SceneContext(CurrentScene()), m_warpId)) {
    m_markerRegistered = 1;
    return;
  }
  RegisterWarpMarker(this, 0);
}

void RegisterWarpMarker(CWarpPt* w, int32_t activated) {
  if (!w || w->m_markerRegistered) return;
  GameScene* scene = CurrentScene();
  GameContext* c = SceneContext(scene);
  CurrentMapRecord map{};
  if (scene && c && GetCurrentMapRecord(scene, &map)) {
    int32_t cx = 0, cy = 0, floor = 0;
    MarkerCell(w, scene, c, &cx, &cy, &floor);
    AddMapMarker(scene, kWarpMarkerNew + (activated ? 1 : 0), map.mapId, -1, cx, cy, w->m_pos.x, w->m_pos.y,
                 w->m_pos.z, w->m_warpId, 0, floor, 0, 0);
  }
  w->m_markerRegistered = 1;
}

void UpdateWarpPoint(CWarpPt* w, int32_t forced) {
  GameScene* scene = CurrentScene();
  GameContext* c = SceneContext(scene);
  if (!w || !scene || !c) return;
  if (!forced) {
    // Without a controlled character (outside a running field) the leader counts as outside.
    CCharMgr* leader = SceneLeader(scene);
    if (w->m_firstUpdatePending || SceneHeld(c) || !leader || !InBox(*leader->GetPos(), w->m_boxMin, w->m_boxMax)) {
      if (w->m_healCountdown > 0) w->m_healCountdown -= 1;
      return;
    }
  }
  if (w->m_healCountdown != 0 && SomebodyHurt(scene, c)) w->m_healCountdown -= 1;
  if (!forced) {
    if (w->m_healCountdown > 1) {
      w->m_healCountdown -= 1;
      return;
    }
    if (w->m_healCountdown == 1) return;
  }
  w->m_healCountdown = kWarpHealRest;
  HealParty(w, scene, c, forced);
  if (w->m_warpId >= 0 && !WarpPointActivated(c, w->m_warpId)) {
    SetActivated(c, w->m_warpId);
    w->SetMainMotionByName("ANI_START", -1, 1);
    CurrentMapRecord map{};
    if (GetCurrentMapRecord(scene, &map)) {
      int32_t cx = 0, cy = 0, floor = 0;
      MarkerCell(w, scene, c, &cx, &cy, &floor);
      RemoveMapMarker(scene, kWarpMarkerNew, map.mapId, -1, cx, cy, floor);
    }
    w->m_markerRegistered = 0;
    RegisterWarpMarker(w, 1);
  }
  CCharMgr* leader = SceneLeader(scene);
  const bool special = leader && leader->m_action > 1;
  if (!special && GetFlag(c, 512) == 0 && !IsBossBattleActive(scene, 255)) SetFlag(c, kWarpSafePointFlag, 1);
  if (forced || (!SceneHeld(c) && w->m_soundOn)) PlaySE3D(kWarpSound, 100);
}

void ForceNearestWarpPoint(GameScene* scene) {
  CCharMgr* leader = SceneLeader(scene);
  if (!leader) return;
  const Vec4 p = *leader->GetPos();
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !c->IsWarpPoint()) continue;
    const Vec4& q = c->m_pos;
    const float d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
    if (d2 <= kWarpForcedReach * kWarpForcedReach) {
      UpdateWarpPoint(static_cast<CWarpPt*>(c), 1);
      return;
    }
  }
}

void WarpPointInstall() {
  RegisterCharClass("CWarpPt", []() -> CArrangeBase* { return new CWarpPt(); });
  GetFieldObjArea().warpHooks.touchWarpPoint = [](SceneObject* point) {
    if (CCharMgr* c = AsCharMgr(dynamic_cast<CArrangeBase*>(point)); c && c->IsWarpPoint())
      UpdateWarpPoint(static_cast<CWarpPt*>(c), 1);
  };
  // The scene's warp arrival forces the nearest point; the other steps go on down the chain.
  FieldControlHooks& field = GetFieldControlHooks();
  constexpr auto kStep = [](GameScene* scene, const char* name, float value) {
    if (name && !std::strcmp(name, "UpdateWarpPoint")) ForceNearestWarpPoint(scene);
    if (auto next = GetFieldObjArea().eventLayer.nextFieldStep) next(scene, name, value);
  };
  if (field.step != +kStep) {
    // First in the chain: the chain ends in a step that does nothing.
    GetFieldObjArea().eventLayer.nextFieldStep =
        field.step ? field.step : [](GameScene*, const char*, float) {};
    field.step = kStep;
  }
}
