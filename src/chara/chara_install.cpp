#include "chara/chara_install.h"

#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_jobs.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/char_time_step.h"
#include "defence/defence_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"

namespace {

CCharMgr* AsCharacter(CArrangeBase* object) {
  CCharMgr* c = AsCharMgr(object);
  return c && c->m_kind != 0 ? c : nullptr;
}

void Evaluate(GameContext* context, const char* text, CArrangeBase* self, ScriptValue* out) {
  context->objects.expression.Calc(out, text, AsCharacter(self), nullptr, nullptr);
}

}  // namespace

void CharaInstall() {
  CharJobsInstall();
  // Every placed object's step follows the scene's time scales once they are computed.
  GetSceneTickHooks().steps[kTickStatusTickStep] = [](GameScene* scene, float) { SceneObjectTimeStep(scene); };
  // The scene's teardown deletes every placed object (and with it what each character owns).
  GetSceneHooks().services[kSvcReleaseAllArrangeObjects] = [](GameScene*) { ReleaseAllArrangeObjects(); };
  ObjectHooks& h = GetGameArea().objectHooks;
  h.name = [](const CArrangeBase* o) -> const char* { return o->m_name; };
  h.objectId = [](const CArrangeBase* o) { return o->m_objectId; };
  h.registered = [](const CArrangeBase* o) { return o->m_registered != 0; };
  h.isPlayerClass = [](CArrangeBase* o) {
    CCharMgr* c = AsCharacter(o);
    return c && c->IsPlayerClass() != 0;
  };
  h.isTreasureBox = [](CArrangeBase* o) {
    CCharMgr* c = AsCharacter(o);
    return c && c->IsTreasureBox() != 0;
  };
  h.isDoor = [](CArrangeBase* o) {
    CCharMgr* c = AsCharacter(o);
    return c && c->IsDoor() != 0;
  };
  h.flagByte = [](CArrangeBase* o) -> uint32_t {
    CCharMgr* c = AsCharacter(o);
    return c ? static_cast<uint8_t>(c->m_flags) : 0u;
  };
  h.stateWordNotTwo = [](CArrangeBase* o) {
    CCharMgr* c = AsCharacter(o);
    return c && c->StateWordNotTwo();
  };
  h.partyNumber = [](CArrangeBase* o) -> int32_t {
    const GameContext* game = GetCharaArea().game;
    if (!game) return 0;
    for (int32_t s = 0; s < kPartySlotCount; ++s)
      if (game->objects.partySlots[s].character == o) return s + 1;
    return 0;
  };
  h.evaluate = Evaluate;

  // The party code's view of characters.
  PartyChrHooks& p = GetGameArea().partyHooks.chr;
  p.memberChr = [](GameContext* context, int32_t m) -> CCharMgr* {
    if (!context || m < 0 || m >= kPartySlotCount) return nullptr;
    return AsCharacter(context->objects.partySlots[m].character);
  };
  p.controlled = [](GameContext* context) -> CCharMgr* {
    return context ? AsCharacter(context->objects.leader) : nullptr;
  };
  p.setControlled = [](GameContext* context, CCharMgr* chr) {
    if (context) context->objects.leader = chr;
  };
  p.kind = [](const CCharMgr* chr) { return chr->m_kind; };
  p.typeId = [](const CCharMgr* chr) { return chr->m_typeId; };
  p.position = [](const CCharMgr* chr) -> const float* { return &chr->m_pos.x; };
  p.isPlayerChr = [](const CCharMgr* chr) { return const_cast<CCharMgr*>(chr)->IsPlayerClass() != 0; };

  // The wave-defence battle's search for a live monster by name.
  GetDefenceArea().interceptHooks.findLiveMonster = [](GameScene*, const char* name) -> CCharMgr* {
    for (int32_t i = 0; name && i < ArrangeCount(); ++i) {
      CCharMgr* c = AsCharacter(ArrangeAt(i));
      if (c && c->m_registered && (c->m_kind & 4) && std::strcmp(c->m_name, name) == 0 && c->StateWordNotTwo())
        return c;
    }
    return nullptr;
  };

  // The placement set-up binds the object set and names the standard motions through these.
  CharModelHooks& mh = GetCharaArea().modelHooks;
  mh.loadMotionData = SetMotionIDAndDataLoad_SetData;
  mh.motionIdsFromName = FillStandardMotionIndices;
  mh.clearMotionIds = [](CCharMgr* c) { std::memset(&c->m_motionIndex, 0xFF, sizeof c->m_motionIndex); };

  CharStatusInstall();
}

void CharaBindContext(GameContext* game) { GetCharaArea().game = game; }
