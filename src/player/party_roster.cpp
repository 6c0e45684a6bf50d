// The party list and the member characters: re-creation, joins, separation, the guest and the
// revival, with the party effect files.
#include "player/party_roster.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "chara/char_move.h"
#include "chara/motion_play.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/spawn_party.h"
#include "game/party_panel.h"
#include "game/save_image.h"
#include "libmisc/filesystem.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "party/party_formation.h"
#include "party/party_levels.h"
#include "party/party_members.h"
#include "player/camera.h"
#include "player/party_roster_internal.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "table/object_set.h"

using namespace roster;

namespace {

constexpr uint32_t kAtodeArrangeObject = 10;
constexpr uint32_t kPanelRefreshBits = 8;
constexpr float kHpFull = 9999.0f;

CPyrelManager* Effects() { return GetEffectArea().manager; }

void StopEffectsOf(CCharMgr* c) { EffectBridge::StopOwnerEffects(Effects(), -1, c, false); }

bool InOrder(GameScene* scene, int32_t m) {
  const int32_t* order = Order(scene);
  return std::find(order, order + kPartyOrderSlots, m) != order + kPartyOrderSlots;
}

// A character goes for good: its collision shapes, its object-set row, its effects and every
// pending release or leave-disguise request that names it go first.
void DestroyMemberChr(GameScene* scene, int32_t m, CCharMgr* c) {
  SaveRecords(scene, m, c);
  CharAtariRemoveOwner(c);
  if (c->m_objSetIndex >= 0 && c->m_objSetIndex < kObjectSetRows)
    ObjectSetRowRelease(CharObjectSets(c), c->m_objSetIndex);
  StopEffectsOf(c);
  if (AtodeRecord* record = GetAtodeRecord()) AtodeCancel(record, kAtodeArrangeObject, c);
  CancelLeaveDisguise(c);
  Channel(scene).partySlots[m].character = nullptr;
  delete c;
}

// A freshly created character takes the member's stored level: the creation derives the records
// at the stored level and writes the derived part into the stored copy; the part the member
// keeps (level up to experience and the word after it) goes back as it was.
void RestoreKeptLevelPart(LevelStatus* stored, const LevelStatus& before) {
  std::memcpy(stored, &before, offsetof(LevelStatus, word44) + sizeof before.word44);
}

CCharMgr* CreateMember(GameScene* scene, int32_t m, int32_t state) {
  const LevelStatus before = scene->save.levelStatus[m];
  CCharMgr* c = SpawnPartyMember(scene, &Channel(scene).partySlots[m]);
  if (before.level > 0) RestoreKeptLevelPart(&scene->save.levelStatus[m], before);
  Channel(scene).partySlots[m].character = c;
  if (!c) return nullptr;
  if (state >= 4 && state <= 6)
    Park(c);
  else
    c->SetPos(0.0f, 0.0f, 0.0f);
  c->StepMatrix(1);
  UpdateGroundState(c, true);
  UpdateFollowHeight(c, 1);
  c->m_partyIndex = m;
  if (CPlayer* p = Player(c)) {
    p->PartySlot = m;
    p->PartyRecord = &scene->save.members[m];
    p->Disguised = m >= 10 && m <= 15 ? 1 : 0;
  }
  if (before.level > 0) {
    LoadRecords(scene, m, c);
    LevelStatus status = BaseStatus(c);
    const int32_t threshold = ExpForNextLevel(scene, status.level - 1, c);
    // Without a growth row there is no threshold to raise the experience to.
    if (threshold != kNoNextLevel && status.exp < static_cast<float>(threshold)) {
      status.exp = static_cast<float>(threshold);
      StoreBaseStatus(c, status);
    }
    const LevelStatus none{};
    AddMemberExp(scene, &none, false, -1, false, false);
    SaveRecords(scene, m, c);
    if (!IsUp(c)) {
      c->SetMainMotionByName("ANI_DEAD2", -1, 1);
      c->m_reviveTimer = 0;
    }
  }
  return c;
}

// The party effect files: "efx_<object set>" under "efx_ze9/" for each member with a character
// not listed yet; a missing file changes nothing.
void LoadPartyEffectFiles(GameScene* scene) {
  PartyEffectList& list = scene->roster.effects;
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    if (list.count >= kPartyEffectFiles) {
      ErrorLog("PLAYER EFXFile OVER\n");
      return;
    }
    CCharMgr* c = Chr(scene, m);
    if (!c) continue;
    const int32_t* members = list.members;
    const int32_t* end = members + list.count;
    if (const int32_t* at = std::find(members, end, m); at != end) {
      c->m_effectSet = list.handles[at - list.members];
      continue;
    }
    const ObjectSetRow* row = CharObjectSetRow(c);
    char* name = list.names[list.count];
    list.members[list.count] = m;
    SafeFormat(name, sizeof list.names[0], "efx_%s", row ? row->name : "");
    char relative[260];
    SafeFormat(relative, sizeof relative, "efx_ze9/%s.efh", name);
    const PathState* paths = GetPathState();
    char full[260];
    const int n = std::snprintf(full, sizeof full, "%s/%s", paths ? paths->dataFolder : "", relative);
    if (n < 0 || n >= static_cast<int>(sizeof full) || !FileExists(full)) continue;
    const uint64_t handle = EffectBridge::LoadEffectFile(Effects(), DataPath(GetPathState(), relative));
    c->m_effectSet = handle;
    if (handle == 0) continue;
    list.handles[list.count] = handle;
    list.count += 1;
  }
}

// After a re-creation: the members' stored condition blocks go back into their characters, the
// camera follows a new controlled character and the formation follows the list.
void RefreshAfterChange(GameScene* scene, CCharMgr* before) {
  ApplyPartyMemberRecords(scene, 0);
  if (Controlled(scene) != before)
    if (SceneCamera* cam = SceneCameraOf(scene)) CameraReset(cam, 0);
  FixPartyFormation(scene);
}

// HP within its maximum (status kinds 30 and 33) when that is at least 1; otherwise the member
// starts again at level 1 with full HP.
void CheckJoinedLevel(GameScene* scene, int32_t m, CCharMgr* c) {
  if (BaseStatus(c).level + BonusStatus(c).level >= 1) {
    float most = GetStatusValue(c, 30) + GetStatusValue(c, 33);
    if ((c->m_kind == 1) && most > kHpFull) most = kHpFull;
    LevelStatus status = BaseStatus(c);
    if (status.hp > most) {
      status.hp = most;
      StoreBaseStatus(c, status);
    }
    if (most >= 1.0f) return;
  }
  LevelStatus status = BaseStatus(c);
  SetMemberLevel(scene, &status, m, 1);
  StoreBaseStatus(c, status);
  c->AddHP(kHpFull, 1);
}

CCharMgr* FirstListedChr(GameScene* scene) {
  for (int32_t i = 0; i < kPartyOrderSlots; ++i)
    if (CCharMgr* c = Chr(scene, Order(scene)[i])) return c;
  return nullptr;
}

}  // namespace

int32_t RecreatePartyChrs(GameScene* scene, int32_t member, int32_t mode) {
  if (!Context(scene)) return 1;
  GameContext* context = scene->context;
  DrainDrawQueue(context->kernel);
  SyncPartyMemberRecords(scene);
  CCharMgr* controlledBefore = Controlled(scene);
  int32_t ids[kPartySlotCount];
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    CCharMgr* c = Chr(scene, m);
    ids[m] = c ? c->m_objectId : -1;
  }
  const int32_t first = member < 0 ? 0 : member, last = member < 0 ? kPartySlotCount - 1 : member;
  if (!ValidMember(first) || !ValidMember(last)) return 1;
  if (mode == 0) {
    for (int32_t m = first; m <= last; ++m)
      if (CCharMgr* c = Chr(scene, m)) DestroyMemberChr(scene, m, c);
  } else if (mode == 2) {
    for (int32_t m = 0; m < kPartySlotCount; ++m) {
      CCharMgr* c = Chr(scene, m);
      if (!c || InOrder(scene, m)) continue;
      SaveRecords(scene, m, c);
      StopEffectsOf(c);
    }
  }
  if (mode != 1) PackPartyOrder(scene);

  SetControlled(scene, nullptr);
  for (int32_t m = first; m <= last; ++m) {
    const int32_t state = State(scene, m);
    if ((mode == 1 || mode == 2) && Chr(scene, m)) {
      if (state == 2) SetControlled(scene, Chr(scene, m));
      continue;
    }
    // Mode 1 only re-links: a member without a character stays without one.
    if (mode == 1 || state < 1 || state > 6) continue;
    CCharMgr* c = CreateMember(scene, m, state);
    if (c && state == 2) SetControlled(scene, c);
  }

  CCharMgr* leader = Chr(scene, Order(scene)[0]);
  SetControlled(scene, leader);
  PointFollowersAt(scene, leader);

  if (mode != 1) CompactPartyEffectList(scene);
  UpdatePartyTypeBalance(scene);
  if (mode != 1) LoadPartyEffectFiles(scene);

  RefreshAfterChange(scene, controlledBefore);
  for (int32_t m = 0; m < kPartySlotCount; ++m)
    if (CCharMgr* c = Chr(scene, m); c && ids[m] >= 0) c->m_objectId = ids[m];
  RefreshPartyPanel(context, kPanelRefreshBits);
  return 1;
}

void CompactPartyEffectList(GameScene* scene) {
  PartyEffectList& list = scene->roster.effects;
  for (int32_t i = 0; i < list.count;) {
    if (Chr(scene, list.members[i])) {
      ++i;
      continue;
    }
    EffectBridge::ReleaseEffectFile(Effects(), list.handles[i], true);
    for (int32_t k = i + 1; k < list.count; ++k) {
      list.handles[k - 1] = list.handles[k];
      list.members[k - 1] = list.members[k];
      std::memcpy(list.names[k - 1], list.names[k], sizeof list.names[k]);
    }
    list.count -= 1;
  }
}

int32_t SeparatePartyMember(GameScene* scene, int32_t position) {
  if (position < 0 || !Context(scene)) return 0;
  const int32_t m = ActiveFormOf(scene, position);
  int32_t* order = Order(scene);
  int32_t at = -1;
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    at = static_cast<int32_t>(std::find(order, order + kPartyOrderSlots, m) - order);
    if (at == kPartyOrderSlots) return 0;
    if (!ValidMember(m) || State(scene, m) != 2) break;
    if (attempt == 1) return 0;
    // The leader first hands over to the next member.
    SwitchLeader(scene, kSwitchNext, 1, 0);
    if (order[at] != m && order[at] >= 0) TransferControlChr(scene, Chr(scene, m), Chr(scene, order[at]), 1, 1, 0, 0, 0);
  }
  if (!ValidMember(m)) return 0;
  State(scene, m) = 5;
  if (CCharMgr* c = Chr(scene, m)) {
    c->SetMainMotionByName(BaseStatus(c).hp < 1.0f ? "ANI_DEAD2" : "ANI_WAIT", -1, 1);
    if (CPlayer* p = Player(c)) p->BoostMotionState = 0;
    SaveRecords(scene, m, c);
    StopEffectsOf(c);
    if (m != scene->roster.pinnedMember) Park(c);
  }
  order[at] = -1;
  if (at <= 1)
    for (int32_t i = at + 1; i <= 2; ++i)
      if (order[i - 1] < 0) std::swap(order[i - 1], order[i]);
  PackPartyOrder(scene);
  CompactPartyEffectList(scene);
  UpdatePartyTypeBalance(scene);
  FixPartyFormation(scene);
  return 1;
}

int32_t JoinPartyMember(GameScene* scene, int32_t position, int32_t makeLeader) {
  if (!Context(scene)) return 0;
  PackPartyOrder(scene);
  int32_t* order = Order(scene);
  int32_t size = kPartyOrderSlots;
  if (Flag(scene, kFlagSizeFree) == 0) {
    size = PartySizeLimit(scene);
    if (size <= 2)
      for (int32_t i = 2; i >= size; --i)
        if (order[i] >= 0) SeparatePartyMember(scene, order[i]);
  }
  const int32_t m = ActiveFormOf(scene, position);
  if (!ValidMember(m)) return 0;
  int32_t free = -1;
  bool listed = false;
  for (int32_t i = 0; i < size; ++i) {
    if (order[i] == m) listed = true;
    if (order[i] < 0 && free < 0) free = i;
  }
  if (!listed) {
    if (free < 0) return 0;
    order[free] = m;
    if (Chr(scene, m)) {
      SeparatePartyMember(scene, m);
      order[free] = m;
    }
    State(scene, m) = Flag(scene, kFlagJoinHidden) ? 6 : 1;
    RecreatePartyChrs(scene, m, 2);
  }
  CCharMgr* c = Chr(scene, m);
  if (c) CheckJoinedLevel(scene, m, c);
  if (!Controlled(scene)) SetControlled(scene, FirstListedChr(scene));
  if (c) {
    if (Flag(scene, kFlagJoinHidden))
      Park(c);
    else if (CCharMgr* leader = Controlled(scene))
      c->SetPosV(leader->GetPos());
    c->SetMainMotionByName("ANI_WAIT", -1, 1);
  }
  if (makeLeader) SwitchLeader(scene, m, 0, 0);
  FixPartyFormation(scene);
  return 1;
}

int32_t JoinGuestMember(GameScene* scene, int32_t position) {
  if (!Context(scene)) return 0;
  const int32_t m = ActiveFormOf(scene, position);
  int32_t* order = Order(scene);
  if (!ValidMember(m) || order[3] == m) return 0;
  if (order[3] >= 0 && Chr(scene, order[3])) SeparatePartyMember(scene, order[3]);
  order[3] = m;
  State(scene, m) = 3;
  RecreatePartyChrs(scene, m, 2);
  CCharMgr* c = Chr(scene, m);
  if (!c) return 0;
  CheckJoinedLevel(scene, m, c);
  c->AddHP(kHpFull, 1);
  if (!Controlled(scene)) SetControlled(scene, FirstListedChr(scene));
  if (CCharMgr* leader = Controlled(scene)) c->SetPosV(leader->GetPos());
  c->SetMainMotionByName("ANI_WAIT", -1, 1);
  SceneSaveArea& save = scene->save;
  SafeCopyString(save.supportReturnKey, scene->map.areaName, sizeof save.supportReturnKey);
  const Vec4* at = c->GetPos();
  save.supportReturn[0] = at->x;
  save.supportReturn[1] = at->y;
  save.supportReturn[2] = at->z;
  save.supportReturn[3] = at->w;
  return 1;
}

void RevivePartyMembers(GameScene* scene, int32_t, int32_t fullHeal) {
  if (!Context(scene)) return;
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    if (CCharMgr* c = Chr(scene, m)) {
      if (!IsUp(c)) c->AddHP(0.001f, 1);
      if (fullHeal) c->AddHP(kHpFull, 1);
      c->ClearConditions();
      continue;
    }
    float& hp = scene->save.levelStatus[m].hp;
    if (hp < 1.0f) hp = 1.0f;
    if (fullHeal) hp = GetPartyStatusValue(scene, m, 1);
  }
}
