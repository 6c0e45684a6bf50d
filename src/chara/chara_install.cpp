#include "chara/chara_install.h"

#include "chara/char_bind.h"
#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/status_tick.h"
#include "game/game_area.h"
#include "party/party_area.h"
#include "game/game_context.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "game/object_refs.h"

namespace {

CCharMgr* AsCharacter(SceneObject* object) {
  CCharMgr* c = AsCharMgr(ArrangeOf(object));
  return c && c->m_kind != 0 ? c : nullptr;
}

void Evaluate(GameContext* context, const char* text, SceneObject* self, ScriptValue* out) {
  context->objects->expression.Calc(out, text, AsCharacter(self), nullptr, nullptr);
}

}  // namespace

void CharaInstall() {
  CharJobsInstall();
  CharIconHooksInstall();
  // Every placed object's step follows the scene's time scales once they are computed.
  GetSceneTickHooks().steps[kTickStatusTickStep] = [](GameScene* scene, float menuPause) {
    StatusTickStep(scene, menuPause != 0.0f);
  };
  // The scene's teardown deletes every placed object (and with it what each character owns).
  GetSceneHooks().services[kSvcReleaseAllArrangeObjects] = [](GameScene*) { ReleaseAllArrangeObjects(); };
  ObjectHooks& h = GetGameArea().objectHooks;
  h.evaluate = Evaluate;

  // The game's and the party code's view of characters.
  MemberChrHooks& mc = GetGameArea().memberChrHooks;
  mc.memberChr = [](GameContext* context, int32_t m) -> SceneObject* {
    if (!context || m < 0 || m >= kPartySlotCount) return nullptr;
    return AsCharacter(context->objects->partySlots[m].character);
  };
  PartyChrHooks& p = GetPartyArea().partyHooks.chr;
  p.controlled = [](GameContext* context) -> SceneObject* {
    return context ? AsCharacter(context->objects->leader) : nullptr;
  };
}

void CharaBindContext(GameContext* game) { GetCharaArea().game = game; }

void CharaOpenCollisionPool() {
  CharaArea& area = GetCharaArea();
  CharaCloseCollisionPool();
  CharAtariPoolInit(&area.gamePool);
}

void CharaCloseCollisionPool() { CharAtariPoolRelease(&GetCharaArea().gamePool); }
