// The player steps' questions that earlier areas answer: input, condition levels, the party's
// equipment bonus, the minimap, deferred requests, boss battles and skill costs, the control
// mode. Sounds come from a later area and are installed by the boot.
#include "chara/action_input.h"
#include "chara/chara_area.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/field_control.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_state.h"
#include "party/party_items.h"
#include "party/party_skills.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "field/field_map.h"
#include "field/map_model_ops.h"
#include "player/player.h"
#include "player/player_area.h"
#include "player/party_roster.h"
#include "player/player_internal.h"
#include "render/kernel/atode.h"
#include "table/skill_equip.h"

namespace {

int32_t ControlModeNow() { return GetControlMode(CurrentScene()); }
bool PadActionInput(int32_t padAction) { return IsPadActionInput(CurrentScene(), padAction); }

}  // namespace

namespace player {

int32_t ConditionLevel(CCharMgr* c, int32_t kind) {
  if (!c || kind < 0 || kind >= kConditionKinds) return 0;
  return StatusValueToLevel(static_cast<uint32_t>(kind), c->m_conditions.condTime[kind]);
}

void RevealAround(const Vec4* point, float radius) {
  GameScene* scene = CurrentScene();
  if (!scene || !point) return;
  // The current map's grid and floors; with no field the default grid.
  MinimapMap map{};
  const bool hasMap = CurrentMinimapMap(SceneField(scene), &map);
  MinimapReveal(scene, *point, hasMap ? &map : nullptr, radius);
}

void QueueRequest(int32_t kind, intptr_t argument) {
  if (GetAtodeRecord()) SetAtode(static_cast<uint32_t>(kind), reinterpret_cast<void*>(argument), 0);
}

void QueueTalentUse(CCharMgr* c, bool count) {
  constexpr int32_t kFlagTalentUses = 587;
  QueueLeaveDisguise(c);
  if (count)
    if (GameContext* g = GetCharaArea().game) ++g->gameFlags[kFlagTalentUses];
}

bool BossBattle() { return IsBossBattleActive(CurrentScene(), 255); }

bool SkillAffordable(CPlayer* p, int32_t skill) {
  GameScene* scene = CurrentScene();
  const SkillEntry* e = scene ? SkillTableFind(scene, skill) : nullptr;
  if (!p || !e || e->spCost < 0) return false;
  int32_t cost = 0, available = 0;
  GetSkillCost(p, &cost, &available, e->spCost);
  return available >= cost;
}

}  // namespace player

int32_t GetControlMode(GameScene* scene) {
  if (!scene) return 2;
  // The camera's own setting wins; the map camera settings that could give one are not kept.
  const SceneCamera& camera = scene->sceneCamera;
  const int8_t mode = camera.controlModeOverride;
  if (mode == 0 || mode == 1 || mode == 2) return mode;
  const int32_t active = camera.blendCount > 0 && camera.blendPosition > camera.blendStart ? 1 : 0;
  if (camera.settingUsed[active]) {
    const uint32_t flags = camera.settingFlags[active];
    if (flags & 2u) return 2;
    if (flags & 8u) return 1;
    if (flags & 0x800000u) return 0;
  }
  GameContext* context = scene->context;
  if (!context) return 2;
  if (context->registeredBoss) return 0;
  if (context->gameFlags[509] != 0) {
    CCharMgr* leader = SceneLeader(scene);
    const CPlayer* p = AsCPlayer(leader);
    if (!leader || (p && p->Disguised)) return 0;
  }
  return 2;
}

void PlayerServicesInstall() {
  GetSceneTickHooks().controlMode = ControlModeNow;
  GetFieldControlHooks().padActionInput = PadActionInput;
}
