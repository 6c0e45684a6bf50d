#include "game/member_chr_hooks.h"

#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/save_members.h"

namespace {
const MemberChrHooks& Hooks() { return GetGameArea().memberChrHooks; }
}  // namespace

SceneObject* MemberChrOf(GameContext* context, int32_t m) {
  return context && m >= 0 && m < kPartyMembers && Hooks().memberChr ? Hooks().memberChr(context, m) : nullptr;
}
SceneObject* MemberChrOf(GameScene* scene, int32_t m) { return MemberChrOf(scene ? scene->context : nullptr, m); }
int32_t MemberChrKind(const SceneObject* c) { return c ? c->Kind() : 0; }
int32_t MemberChrType(const SceneObject* c) { return c ? c->TypeId() : 0; }
LevelStatus* MemberChrLevel(SceneObject* c) { return c ? c->LevelRecord() : nullptr; }
LevelStatus* MemberChrBonus(SceneObject* c) { return c ? c->LevelBonusRecord() : nullptr; }
float MemberChrStatus(SceneObject* c, int32_t kind) { return c ? c->StatusValue(kind) : 0.0f; }
const float* MemberChrPosition(const SceneObject* c) { return c ? c->Position() : nullptr; }
