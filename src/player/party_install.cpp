// Where the roster enters the running game: the deferred scene requests of the party, the scene
// start and the save load, the scene update's checks, the event-script party commands, the
// disguise commands and the leader start.
#include <cstdint>

#include "chara/party_placement.h"
#include "field/appearance_commands.h"
#include "field/party_commands.h"
#include "game/game_area.h"
#include "game/party_panel.h"
#include "game/save_image.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "player/party_roster.h"
#include "player/party_roster_internal.h"

using namespace roster;

namespace {

constexpr int32_t kRequestSeparate = 15;
constexpr int32_t kRequestJoin = 16;
constexpr int32_t kRequestRecreate = 17;
constexpr int32_t kRequestLeaveDisguise = 52;
constexpr uint32_t kCopyStatusPanelBits = 2;

int32_t ArgumentInt(void* argument) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)); }

// After a load the members stand where the image had them: their characters are made afresh.
void RefreshAfterLoad(GameScene* scene) {
  RecreatePartyChrs(scene, -1, 0);
  const bool hidden = Flag(scene, kFlagJoinHidden) != 0;
  // The members made again stand where the save put them and face as the leader did.
  const float facing = static_cast<float>(scene->saveBlocks.leaderFacing) * 0.0174533f;
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) {
    CCharMgr* c = Chr(scene, Order(scene)[s]);
    const float* at = scene->saveBlocks.orderPositions[s];
    if (!c || at[0] <= -200000.0f) continue;
    if (s > 0 && hidden)
      Park(c);
    else
      c->SetPos(at[0], at[1], at[2]);
    c->m_prevPos = *c->GetPos();
    c->m_yaw = c->m_yawTarget = c->m_yawGoal = facing;
  }
}

}  // namespace

void PartyRosterInstall() {
  SceneRequestHooks& requests = GetSceneRequestHooks();
  requests.kinds[kRequestSeparate] = [](GameScene* scene, void* argument) {
    SeparatePartyMember(scene, ArgumentInt(argument));
  };
  requests.kinds[kRequestJoin] = [](GameScene* scene, void* argument) {
    if (const auto* pair = static_cast<const int32_t*>(argument)) JoinPartyMember(scene, pair[0], pair[1]);
  };
  requests.kinds[kRequestRecreate] = [](GameScene* scene, void* argument) {
    RecreatePartyChrs(scene, -1, ArgumentInt(argument));
  };
  requests.kinds[kRequestLeaveDisguise] = [](GameScene* scene, void* argument) {
    if (const auto* request = static_cast<const LeaveDisguiseRequest*>(argument))
      SetDisguiseMode(scene, request->character, request->mode, request->noEffect);
  };
  // Only the effect files: the characters stay, the missing ones are made.
  requests.loadPartyEffectFiles = [](GameScene* scene, int32_t) {
    if (scene) RecreatePartyChrs(scene, -1, 2);
  };
  // The switch of the controlled character by the player's request.
  requests.member = [](GameScene* scene, int32_t slot, SwitchMember* out) {
    CCharMgr* c = Chr(scene, slot);
    if (!c) return false;
    out->exists = true;
    out->alive = IsUp(c);
    out->locked = scene->save.members[slot].fixedHidden != 0;
    out->carried = c->m_owner != nullptr;
    out->stateTimer = c->m_stunTime;
    out->holdTimer = 0.0f;
    return true;
  };
  requests.leaderDown = [](GameScene* scene) { return !IsUp(Controlled(scene)); };
  requests.leaderSlot = [](GameScene* scene) { return MemberOf(scene, Controlled(scene)); };
  requests.selectControlChr = [](GameScene* scene, int32_t slot, bool force) {
    SwitchLeader(scene, slot, 0, force ? 1 : 0);
  };
  requests.transferControlChr = [](GameScene* scene, int32_t fromSlot, int32_t toSlot, bool third, bool force,
                                   bool leaderOnly) {
    TransferControlChr(scene, Chr(scene, fromSlot), Chr(scene, toSlot), third, force, 0, leaderOnly, 0);
  };

  GetSceneHooks().services[kSvcLoadPartyEffectFiles] = [](GameScene* scene) { RecreatePartyChrs(scene, -1, 0); };
  SaveImageHooks& save = GetSaveImageHooks();
  save.partyRefresh = RefreshAfterLoad;
  save.placePartyAroundLeader = [](GameScene* scene) { PlacePartyAroundLeader(scene, 0); };
  // The facing a save stores for the leader (0 without one).
  save.leaderYaw = [](GameScene* scene, float* radians) {
    CCharMgr* leader = scene ? Controlled(scene) : nullptr;
    if (!leader) return false;
    *radians = leader->GetYaw();
    return true;
  };

  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickUpdatePartyChrs] = [](GameScene* scene, float step) { UpdatePartyChrs(scene, step, 0); };
  tick.steps[kTickUpdateTalkingFlags] = [](GameScene* scene, float) { UpdateTalkingFlags(scene); };

  PartyCommandHooks& commands = GetPartyCommandHooks();
  commands.joinPartyMember = JoinPartyMember;
  commands.joinGuestMember = [](GameScene* scene, int32_t member) { JoinGuestMember(scene, member); };
  commands.separatePartyMember = SeparatePartyMember;
  commands.rebuildParty = [](GameScene* scene, const int32_t members[3], int32_t, int32_t placeAll) {
    RebuildParty(scene, members, placeAll);
  };
  commands.updatePartyChrs = [](GameScene* scene, int32_t, int32_t mode) { UpdatePartyChrs(scene, 0.0f, mode); };
  commands.recreatePartyChrs = [](GameScene* scene, int32_t member, int32_t mode) {
    RecreatePartyChrs(scene, member, mode);
  };
  commands.dropUnusedPartyEffects = CompactPartyEffectList;
  commands.refreshFacesAndPanel = [](GameContext* context) { RefreshPartyPanel(context, kCopyStatusPanelBits); };

  GetDisguiseHooks().setDisguiseMode = [](GameScene* scene, CCharMgr* chr, bool on, int32_t) {
    SetDisguiseMode(scene, chr, on ? 1 : 0, 0);
  };
}
