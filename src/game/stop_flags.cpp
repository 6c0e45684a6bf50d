#include "game/stop_flags.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "libmisc/errorlog.h"

namespace {

constexpr uint32_t kPresets[] = {0xC137, 0x3824087, 0x38EC137, 0x38FC137, 0x6804055, 0x6804057, 0x680C137};
constexpr uint32_t kLargePresetA = 0x38EC137;
constexpr uint32_t kLargePresetB = 0x38FC137;
constexpr int32_t kLeaderEffects[] = {900100, 900200, 900300, 900400};

const StopFlagHooks& H() { return GetStopFlagHooks(); }

bool LargePreset(uint32_t v) { return v == kLargePresetA || v == kLargePresetB; }

template <typename F>
void ForPartySlots(GameContext* c, F&& f) {
  for (int32_t s = 0; s < kPartySlotCount; ++s)
    if (SceneObject* chr = c->objects->partySlots[s].character) f(s, chr);
}

template <typename F>
void ForPartyPlaces(GameScene* scene, F&& f) {
  for (int32_t place = 0; place < 4; ++place)
    if (SceneObject* chr = PartyPlaceChr(scene, place)) f(chr);
}

// The leader's interaction partner, else the script's object.
SceneObject* Partner(GameContext* c, SceneObject* owner) {
  SceneObject* leader = c->objects->leader;
  SceneObject* partner = leader && H().talkPartner ? H().talkPartner(leader) : nullptr;
  return partner ? partner : owner;
}

void ResetPoseValues(GameScene* scene) {
  StopFlagSceneValues& sv = scene->stopValues;
  sv.poseValues[0] = -1.0f;
  sv.poseValues[1] = sv.poseValues[2] = sv.poseValues[3] = 0.0f;
  sv.blend = 1.0f;
}

// The event pair: party special actions end, the leader's system effects stop, called scripts
// go, and a pending camera reset runs once.
void EventPairStart(GameContext* c, GameScene* scene) {
  ForPartySlots(c, [](int32_t, SceneObject* chr) {
    if (H().endSpecialAction) H().endSpecialAction(chr);
  });
  SceneObject* leader = c->objects->leader;
  if (leader && H().stopLeaderEffect)
    for (int32_t effect : kLeaderEffects) H().stopLeaderEffect(leader, effect);
  if (H().releaseChrScripts) H().releaseChrScripts(scene);
  if (c->sceneState & kStopCameraReset) {
    if (H().eventCameraReset) H().eventCameraReset(scene);
    c->sceneState &= ~kStopCameraReset;
  }
  if (H().rebaseCameraDistance) H().rebaseCameraDistance(scene);
  if (leader && H().clearLeaderEventValues) H().clearLeaderEventValues(leader);
}

void PresetCleanUp(GameContext* c, GameScene* scene, uint32_t v) {
  if (H().clearCharIcons) H().clearCharIcons(scene);
  if (H().clearObjectEventBytes) H().clearObjectEventBytes(scene, 2);
  if (H().resetBattlePopups) H().resetBattlePopups(scene);
  ForPartySlots(c, [](int32_t, SceneObject* chr) {
    if (H().clearPresetValues) H().clearPresetValues(chr);
  });
  StopFlagSceneValues& sv = scene->stopValues;
  sv.presetValues[0] = sv.presetValues[1] = 0;
  if (LargePreset(v)) {
    for (int32_t s = 0; s < kPartySlotCount; ++s) {
      SceneObject* chr = c->objects->partySlots[s].character;
      if (chr && H().clearActionState) H().clearActionState(chr);
      std::memset(sv.memberEvent[s], 0, sizeof sv.memberEvent[s]);
    }
  }
}

void ConversationPose(GameContext* c, GameScene* scene, uint32_t v) {
  scene->stopMode = v == kLargePresetB ? 2 : 1;
  if (!(v & kStopKeepPartyMoving))
    ForPartyPlaces(scene, [](SceneObject* chr) {
      if (H().resetPose) H().resetPose(chr);
    });
  c->registeredBoss = nullptr;
  ResetPoseValues(scene);
}

void Revive(GameContext* c, GameScene* scene) {
  for (int32_t s = 0; s < kPartySlotCount; ++s) {
    SceneObject* chr = c->objects->partySlots[s].character;
    if (chr) {
      if (chr->GetHP() < 1.0f) chr->AddHp(0.001f, 1, 0, 0);
      if (H().clearActionState) H().clearActionState(chr);
    } else if (s < kPartyMembers && scene->save.levelStatus[s].hp < 1.0f) {
      scene->save.levelStatus[s].hp = 1.0f;
    }
  }
}

void FaceEachOther(GameContext* c, GameScene* scene, SceneObject* owner) {
  SceneObject* partner = Partner(c, owner);
  SceneObject* leader = c->objects->leader;
  if (partner) {
    if (partner->Kind() == 2 && leader && H().turnPartnerToLeader) H().turnPartnerToLeader(partner, leader);
    ForPartyPlaces(scene, [partner](SceneObject* chr) {
      if (H().facePartner) H().facePartner(chr, partner);
    });
  }
  ResetPoseValues(scene);
}

}  // namespace

bool IsStopFlagPreset(uint32_t value) {
  for (uint32_t p : kPresets)
    if (p == value) return true;
  return false;
}

void SetStopFlag(GameContext* c, uint32_t v, SceneObject* owner) {
  if (!c) return;
  const uint32_t old = c->sceneState.load();
  c->sceneState |= v;
  GameScene* scene = c->scene;
  if (scene) {
    if (!(old & kStopEventMask) && (c->sceneState & kStopEventMask))
      scene->stopValues.leaderLightAtEvent = H().leaderLightLit && H().leaderLightLit(scene) ? 1 : 0;
    if (v & 0x202409) scene->stopValues.eventByte = 0;
    if (v & kStopEventPair) EventPairStart(c, scene);
    const bool preset = IsStopFlagPreset(v);
    if (preset) PresetCleanUp(c, scene, v);
    if ((v & kStopConversation) || (preset && LargePreset(v))) ConversationPose(c, scene, v);
  }
  if (v & kStopAutosave) SetFlag(c, 547, 1);
  if (scene && (v & kStopRevive)) Revive(c, scene);
  if (scene && (v & kStopConversation)) FaceEachOther(c, scene, owner);
  // Bits of v that a step cleared come back.
  c->sceneState |= v;
}

void ResetStopFlag(GameContext* c, uint32_t v, SceneObject* owner) {
  if (!c) return;
  const uint32_t old = c->sceneState.load();
  const uint32_t now = old & ~v;
  c->sceneState &= ~v;
  GameScene* scene = c->scene;
  if (LargePreset(v)) {
    SetFlag(c, 2001, 0);
    if (scene) scene->stopMode = 1;
  }
  const bool poseEnds = (old & kStopConversation) && !(now & kStopConversation);
  if ((LargePreset(old) && !(now & 0x1)) || poseEnds || IsStopFlagPreset(v)) {
    SceneObject* partner = Partner(c, owner);
    if (partner && H().endConversation) H().endConversation(partner, poseEnds);
    ForPartySlots(c, [](int32_t, SceneObject* chr) {
      if (H().keepInfoFlags) H().keepInfoFlags(chr, 0x0E080000, true);
    });
    if (poseEnds) {
      if (scene) scene->stopValues.blend = 1.0f;
      SetFlag(c, 15, 0);
      SetFlag(c, 16, 0);
    }
    if (H().clampMemberTable) H().clampMemberTable(c);
  }
  if (scene && (v & 0x1)) {
    if (H().clearObjectEventBytes) H().clearObjectEventBytes(scene, 1);
    if (H().clearMapObjectIndexes) H().clearMapObjectIndexes(scene);
  }
  if (v & kStopEventPair) {
    if (scene) {
      scene->stopValues.partyScale = 1.0f;
      scene->slowFactor = 1.0f;  // the event's slow motion ends with it
    }
    ForPartySlots(c, [](int32_t, SceneObject* chr) {
      if (H().keepInfoFlags) H().keepInfoFlags(chr, 0x500, false);
    });
  }
  if (scene && (v & 0x400405) && H().clearObjectEventBytes) H().clearObjectEventBytes(scene, 3);
  if (v == kLargePresetA) c->sceneState &= ~0x10000u;
  // The music ducking a script chose (work value 11, a script's music fade) falls back once no
  // event holds.
  if (scene && !(c->sceneState & kStopEventPair) && scene->musicDuck == 3) scene->musicDuck = 0;
}

void SaveStopFlag(GameContext* c, int32_t n) {
  if (!c) return;
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kGameFlagCount)) {
    ErrorLog("SetFlag flag_no okashii\n");
    return;
  }
  c->gameFlags[n] = static_cast<int32_t>(c->sceneState.load());
}

void RestoreStopFlag(GameContext* c, int32_t n) {
  if (!c || static_cast<uint32_t>(n) >= static_cast<uint32_t>(kGameFlagCount)) return;
  c->sceneState = static_cast<uint32_t>(c->gameFlags[n]);
}
