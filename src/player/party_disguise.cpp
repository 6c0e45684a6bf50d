// The two forms of the six party characters: the switch of a position between its true form
// (members 0-5) and its disguise form (members 10-15), the records kept equal between the two,
// the form the party wears each frame and the check of the characters' IDs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "effect/effect_api.h"
#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/scene_services.h"
#include "libmisc/errorlog.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "party/party_equip.h"
#include "party/party_formation.h"
#include "party/party_levels.h"
#include "party/party_members.h"
#include "player/glide_charge.h"
#include "player/party_roster.h"
#include "player/party_roster_internal.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "table/balance.h"

using namespace roster;

namespace {

constexpr uint32_t kLeaveDisguiseKind = 52;
constexpr int32_t kFlagDisguiseForced = 615;
constexpr int32_t kFlagDisguiseArea = 585;
constexpr int32_t kFlagGroundHits = 586;
constexpr int32_t kFlagDisguiseThird = 629;
constexpr uint32_t kGroundProbeMask = 0x10000u;
constexpr uint32_t kLandingProbeMask = 0x2000000u;
constexpr uint32_t kBusyStateBits = 0x200401u;
constexpr uint8_t kBusyEventBits = 0x68;
constexpr uint32_t kLockHoldBit = 0x1u;

// The character IDs of types 1-6 (type + 10 shares the ID of type).
constexpr const char* kCharacterIds[6] = {"BRENN", "MAUVIN", "SERINDE", "TORVANE", "PELLIS", "LISETH"};

// The form-change effects by type: into the true form, into the disguise.
constexpr BalanceRowId kIntoTrue[6] = {BalanceRowId::SYSEFX_CHANGE_VEXARI_BRENN, BalanceRowId::SYSEFX_CHANGE_VEXARI_MAUVIN,
                                       BalanceRowId::SYSEFX_CHANGE_VEXARI_SERINDE, BalanceRowId::SYSEFX_CHANGE_VEXARI_TORVANE,
                                       BalanceRowId::SYSEFX_CHANGE_VEXARI_PELLIS, BalanceRowId::SYSEFX_CHANGE_VEXARI_LISETH};
constexpr BalanceRowId kIntoDisguise[6] = {
    BalanceRowId::SYSEFX_CHANGE_DISGUISE_BRENN, BalanceRowId::SYSEFX_CHANGE_DISGUISE_MAUVIN,
    BalanceRowId::SYSEFX_CHANGE_DISGUISE_SERINDE, BalanceRowId::SYSEFX_CHANGE_DISGUISE_TORVANE,
    BalanceRowId::SYSEFX_CHANGE_DISGUISE_PELLIS, BalanceRowId::SYSEFX_CHANGE_DISGUISE_LISETH};

uint8_t* DisguiseFlags(GameScene* scene) { return Channel(scene).altFlags; }

uint8_t DisguiseByte(CCharMgr* c) {
  CPlayer* p = Player(c);
  return p ? p->Disguised : 0;
}

// The type's index 0-5 in the tables above (types 1-6 and 11-16); -1 for another type.
int32_t TypeIndex(int32_t type) {
  if (type >= 1 && type <= 6) return type - 1;
  if (type >= 11 && type <= 16) return type - 11;
  return -1;
}

float ReloadTimer(bool forced) { return forced ? 0.0f : GetBalanceValue(BalanceRowId::DISGUISE_DISABLE_TIME, 0); }

// The scene is busy for the disguise: the context holds the player or runs an event, or the
// scene's event bits or bytes are set.
bool SceneBusy(GameScene* scene) {
  GameContext* c = Context(scene);
  if ((c->sceneState.load() & kBusyStateBits) != 0 || Channel(scene).main.scriptId >= 0) return true;
  return (scene->byteFlags & kBusyEventBits) != 0 || scene->eventLock[0] || scene->eventLock[1];
}

bool InAction(CPlayer* p) {
  if (!p) return false;
  return p->HookShotState > 1 || p->WallRunState || p->GlideState || p->InsightState || p->DiveState ||
         p->m_anim[0].currentMotion == p->m_ani.special;
}

// The decision of 18.127 step 1: 1 when the party should wear the disguise.
int32_t WantedForm(GameScene* scene, CCharMgr* leader, float frameStep, int32_t force) {
  float& timer = scene->roster.disguiseTimer;
  const bool forced = Flag(scene, kFlagDisguiseForced) != 0;
  auto reset = [&] {
    timer = ReloadTimer(force != 0);
    return 0;
  };
  auto decide = [&] { return !forced && !force && timer > 0.0f ? 0 : 1; };
  if (forced) return decide();
  if (Flag(scene, kFlagDisguiseArea) == 0) return reset();
  GameContext* c = Context(scene);
  if (leader) {
    const Vec4 from{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z + 0.5f, 0.0f};
    const Vec4 to{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z - 8.0f, 0.0f};
    if (MapSegmentTest(scene, leader, kGroundProbeMask, &from, &to, nullptr, 0, 1)) c->gameFlags[kFlagGroundHits] += 1;
  }
  LeaderLight light{};
  GetLeaderLight(SceneField(scene), &light);
  if (light.strength > 0.0f) return reset();
  const bool busy = SceneBusy(scene);
  const int32_t hits = Flag(scene, kFlagGroundHits);
  if (timer <= 0.0f) {
    if (!busy && hits > 0 && leader && leader->m_onGround) return reset();
    return decide();
  }
  if (busy || hits > 0) return reset();
  bool countDown = !leader;
  if (leader) {
    if (InAction(Player(leader))) return reset();
    countDown = leader->m_onGround != 0;
    if (!countDown && leader->m_vSpeed < 0.0f) {
      const Vec4 above{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z + 1.0f, 0.0f};
      Vec4 ground{};
      if (MapVerticalRayTestDown(leader, &above, -5.0f, &ground, nullptr, kMapAttrFloor)) {
        const Vec4 high{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z + 1.5f, 0.0f};
        const Vec4 low{ground.x, ground.y, ground.z - 0.02f, 0.0f};
        countDown = MapSegmentTest(scene, leader, kLandingProbeMask, &high, &low, nullptr, 0, 1) == 0;
      }
    }
  }
  if (!countDown) return reset();
  timer = std::max(timer - frameStep, 0.0f);
  return decide();
}

// Wrong object names on the listed characters are logged and exchanged with the other form's.
void CheckCharacterIds(GameScene* scene) {
  bool wrong = false;
  for (int32_t i = 0; i < kPartyOrderSlots; ++i) {
    const int32_t m = Order(scene)[i];
    CCharMgr* c = Chr(scene, m);
    const int32_t t = c ? TypeIndex(c->m_typeId) : -1;
    if (t < 0 || std::strcmp(c->m_name, kCharacterIds[t]) == 0) continue;
    ErrorLog("CHRID hen. %s != %s", kCharacterIds[t], c->m_name);
    wrong = true;
    CCharMgr* partner = Chr(scene, m >= 10 ? m - 10 : m + 10);
    if (!partner) continue;
    std::swap(c->m_name, partner->m_name);
    if (c->IsParked()) {
      const Vec4 a = *c->GetPos(), b = *partner->GetPos();
      c->SetPosV(&b);
      partner->SetPosV(&a);
    }
  }
  if (wrong) FillPartyOrder(scene);
}

}  // namespace

LeaveDisguiseRequest* QueueLeaveDisguise(CCharMgr* chr) {
  AtodeRecord* atode = GetAtodeRecord();
  if (!chr || !atode || !atode->arenas) return nullptr;
  const uint32_t serial = atode->kernel ? atode->kernel->frame.frameSerial.load() : 0;
  auto* request = static_cast<LeaveDisguiseRequest*>(FrameAlloc(atode->arenas, serial, sizeof(LeaveDisguiseRequest), 1));
  if (!request) return nullptr;
  *request = LeaveDisguiseRequest{chr, 0, 0};
  // Under one hold of the lock: the pending request goes as the new one comes.
  SysLockGuard hold(&atode->lock);
  CancelLeaveDisguise(chr);
  SetAtode(atode, kLeaveDisguiseKind, request, 1);
  return request;
}

void CancelLeaveDisguise(CCharMgr* chr) {
  AtodeRecord* atode = GetAtodeRecord();
  if (!chr || !atode) return;
  SysLockGuard hold(&atode->lock);
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i) {
      if (atode->types[g][i] != kLeaveDisguiseKind) continue;
      const auto* request = static_cast<const LeaveDisguiseRequest*>(atode->objects[g][i]);
      if (request && request->character == chr) atode->types[g][i] = kAtodeDone;
    }
}

void SyncVariantPair(GameScene* scene, int32_t a, int32_t b) {
  CCharMgr* ca = Chr(scene, a);
  CCharMgr* cb = Chr(scene, b);
  if (!ca || !cb) return;
  scene->save.members[b] = scene->save.members[a];
  StoreBonusStatus(cb, BonusStatus(ca));
  const float most = GetPartyStatusValue(scene, a, 1);
  const float share = IsUp(ca) && most > 0.0f ? ShownHp(ca) / most : 0.0f;
  // The experience keeps its place between the level's two thresholds on either curve.
  const LevelStatus sa = BaseStatus(ca);
  const int32_t g = sa.level, h = std::max(g, 1);
  const float ea0 = static_cast<float>(ExpForNextLevel(scene, h - 1, ca));
  const float ea1 = static_cast<float>(ExpForNextLevel(scene, h, ca));
  const float progress = ea1 > ea0 ? (sa.exp - ea0) / (ea1 - ea0) : 0.0f;
  const float eb0 = static_cast<float>(ExpForNextLevel(scene, g - 1, cb));
  const float eb1 = static_cast<float>(ExpForNextLevel(scene, g, cb));
  LevelStatus sb = BaseStatus(cb);
  sb.level = -1;
  sb.exp = eb0 + (eb1 - eb0) * progress;
  SetMemberLevel(scene, &sb, b, g);
  sb.hp = GetPartyStatusValue(scene, b, 1) * share;
  if (share > 0.0f) sb.hp = std::max(sb.hp, 1.0f);
  StoreBaseStatus(cb, sb);
  cb->m_conditions = ca->m_conditions;
  cb->m_stunTime = ca->m_stunTime;
  std::copy_n(scene->party.voiceCooldowns[a], kVoiceSituations, scene->party.voiceCooldowns[b]);
  SumEquipBonuses(scene, scene->save.members[b].equipBonus, b, cb);
}

void SyncMemberVariants(GameScene* scene) {
  if (!Context(scene)) return;
  for (int32_t p = 0; p <= 5; ++p) {
    if (DisguiseFlags(scene)[p] == 1)
      SyncVariantPair(scene, p + 10, p);
    else
      SyncVariantPair(scene, p, p + 10);
  }
}

bool SetDisguiseMode(GameScene* scene, CCharMgr* chr, int32_t mode, int32_t noEffect) {
  if (!Context(scene) || !chr || mode == DisguiseByte(chr)) return false;
  const int32_t p = MemberOf(scene, chr);
  const int32_t q = DisguiseByte(chr) ? p - 10 : p + 10;
  if (!ValidMember(p) || !ValidMember(q)) {
    ErrorLog("SetDisguiseMode hen.");
    return false;
  }
  const int32_t position = p >= 10 ? p - 10 : p;
  if ((p >= 6 && p <= 9) || p >= 16 || DisguiseFlags(scene)[position] == mode) return false;
  CCharMgr* other = Chr(scene, q);
  if (!other) {
    ErrorLog("SetDisguiseMode hen2.");
    return false;
  }
  SyncVariantPair(scene, p, q);
  State(scene, q) = State(scene, p);
  State(scene, p) = 5;
  CPlayer* from = Player(chr);
  CPlayer* to = Player(other);
  if (from && to && chr->m_kind == 1 && other->m_kind == 1) ExchangeFormationSlots(from, to);
  for (int32_t& entry : scene->save.partyOrder.member)
    if (entry == p) entry = q;
  if (to) {
    to->ResetActionState();
    to->StickMove[0] = to->StickMove[1] = 0.0f;
  }
  std::swap(chr->m_name, other->m_name);
  TransferControlChr(scene, chr, other, 1, 0, 0, 1, 1);
  ScriptRunSetStopAll(&chr->m_scriptRunSet);
  ScriptRunSetStopAll(&other->m_scriptRunSet);
  if (Controlled(scene) == chr) {
    if (to)
      to->TakeControl(0);
    else
      SetControlled(scene, other);
    PointFollowersAt(scene, other);
    if (q <= 5) scene->roster.disguiseTimer = ReloadTimer(false);
  }
  if (!noEffect && IsActivePlayerChr(chr) && IsUp(chr)) {
    const int32_t t = std::max(TypeIndex(chr->m_typeId), 0);
    const auto effect = static_cast<int32_t>(GetBalanceValue(mode == 0 ? kIntoTrue[t] : kIntoDisguise[t], 0));
    SpawnEffectAt(0, ResolveEffectSet("THIS", effect, other), effect, other->GetPos(), nullptr, nullptr, nullptr, other,
                  nullptr, nullptr, other, nullptr, other, 1.0f, 1.0f);
  }
  int32_t& pinned = scene->roster.pinnedMember;
  if (pinned != -1) {
    const bool disguised = DisguiseByte(Controlled(scene)) != 0;
    if (disguised && pinned >= 0 && pinned <= 5) pinned += 10;
    if (!disguised && pinned >= 10 && pinned <= 15) pinned -= 10;
  }
  DisguiseFlags(scene)[q <= 5 ? q : q - 10] = q <= 5 ? 0 : 1;
  return true;
}

void UpdatePartyChrs(GameScene* scene, float frameStep, int32_t force) {
  if (!Context(scene)) return;
  CCharMgr* leader = Controlled(scene);
  if (!leader) return;
  const int32_t w = WantedForm(scene, leader, frameStep, force);
  const bool unlocked = (scene->context->sceneState.load() & kLockHoldBit) == 0;
  const bool hiding = Flag(scene, kFlagDisguiseForced) || Flag(scene, kFlagDisguiseArea) || Flag(scene, kFlagDisguiseThird);
  const bool boss = IsBossBattleActive(scene, 0xFF);
  for (int32_t p = 0; p <= 5; ++p) {
    const int32_t m = DisguiseFlags(scene)[p] ? p + 10 : p;
    CCharMgr* c = Chr(scene, m);
    if (!c) continue;
    if (unlocked) c->m_disguiseChange = 0;
    if (DisguiseByte(c) == w || c->m_disguiseChange) continue;
    const int32_t* order = Order(scene);
    const bool listed = std::find(order, order + kPartyOrderSlots, m) != order + kPartyOrderSlots;
    const bool quietForm = !listed || (c != Controlled(scene) && hiding && !boss && c->m_engagement <= 0);
    SetDisguiseMode(scene, c, w, quietForm ? 1 : force);
  }
  CheckCharacterIds(scene);
}
