// Where the party code finds its records in the scene and the game context, and the character
// hooks with their empty answers. Kept in one place so the party operations read as the rules
// they implement.
#pragma once
#include <cstdint>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/scene_object.h"
#include "party/party_area.h"
#include "party/party_hooks.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "party/party_members.h"

namespace party {

inline PartyHooks& Hooks() { return GetPartyArea().partyHooks; }
inline const PartyChrHooks& Chr() { return GetPartyArea().partyHooks.chr; }
inline const PartyServiceHooks& Services() { return GetPartyArea().partyHooks.services; }

inline GameContext* Context(GameScene* scene) { return scene ? scene->context : nullptr; }
inline int32_t Flag(const GameContext* context, int32_t n) {
  return context && n >= 0 && n < kGameFlagCount ? context->gameFlags[n] : 0;
}
inline int32_t* FlagSlot(GameContext* context, int32_t n) {
  return context && n >= 0 && n < kGameFlagCount ? &context->gameFlags[n] : nullptr;
}
inline uint32_t StateBits(const GameContext* context) { return context ? context->sceneState.load() : 0u; }

inline PartyUpkeep& Upkeep(GameScene* scene) { return scene->party; }
inline PartyOrder& Order(GameScene* scene) { return scene->save.partyOrder; }
inline PartyMemberRecord& Record(GameScene* scene, int32_t m) { return scene->save.members[m]; }
inline LevelStatus& Level(GameScene* scene, int32_t m) { return scene->save.levelStatus[m]; }
inline LevelStatus& Bonus(GameScene* scene, int32_t m) { return scene->save.levelStatusExtra[m]; }
inline int16_t* Bag(GameScene* scene) { return scene->save.bag.count; }
inline uint8_t* Obtained(GameScene* scene) { return scene->save.obtainedA.bits; }
inline CostumeSlots& Costumes(GameScene* scene) { return scene->save.costumes; }
inline CostumeBanks& Banks(GameScene* scene) { return scene->save.costumeBanks; }
inline MemberExpCurve& ExpCurve(GameScene* scene, int32_t m) { return scene->expCurves[m]; }
inline int32_t MemberStateOf(GameScene* scene, int32_t m) { return scene->save.memberState[m]; }
inline int32_t& SkillPointPool(GameScene* scene) { return scene->save.skillPoints; }
inline float TimeStep(GameScene* scene) { return scene->timeStep; }
inline float HudOpacity(GameScene* scene) { return scene->status.hudOpacity; }
inline int32_t GameOption(GameContext* context, int32_t n) {
  return context && n >= 0 && n < kGameOptionCount ? context->gameOptions[n] : 0;
}

// The roster through the character hooks.
inline SceneObject* MemberChr(GameContext* context, int32_t m) { return MemberChrOf(context, m); }
inline SceneObject* MemberChr(GameScene* scene, int32_t m) { return MemberChrOf(Context(scene), m); }
inline SceneObject* Controlled(GameContext* context) {
  return context && Chr().controlled ? Chr().controlled(context) : nullptr;
}
inline SceneObject* Boss(GameContext* context) { return context ? context->registeredBoss : nullptr; }
inline int32_t SceneChrCount(GameScene* scene) { return Chr().sceneChrCount ? Chr().sceneChrCount(scene) : 0; }
inline SceneObject* SceneChr(GameScene* scene, int32_t i) {
  return Chr().sceneChr ? Chr().sceneChr(scene, i) : nullptr;
}

// The character's answers; a null character gives the empty ones.
inline int32_t ChrKind(const SceneObject* c) { return MemberChrKind(c); }
inline int32_t ChrType(const SceneObject* c) { return MemberChrType(c); }
inline LevelStatus* ChrLevel(SceneObject* c) { return MemberChrLevel(c); }
inline LevelStatus* ChrBonus(SceneObject* c) { return MemberChrBonus(c); }
inline float ChrOwnHp(SceneObject* c) {
  const LevelStatus* l = ChrLevel(c);
  return l ? l->hp : 0.0f;
}
inline float ChrStatus(SceneObject* c, int32_t kind) { return MemberChrStatus(c, kind); }
inline void ChrSetStatus(SceneObject* c, int32_t kind, float value) {
  if (c) c->SetStatusValueF(kind, value);
}
inline void ChrAddHp(SceneObject* c, float amount, int32_t a, int32_t b, int32_t d) {
  if (c) c->AddHp(amount, a, b, d);
}

}  // namespace party
