// The base death sequence: the ordinary fade-out, the registered boss's defeat and its timed
// resurrection.
#include <algorithm>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/map_state.h"
#include "game/game_scene.h"
#include "party/party_levels.h"

void ClearSwoonAndProvoker(CCharMgr* chr) {
  if (MotionId(chr, "ANI_WAIT") >= 0 &&
      (PlayingMotion(chr, "ANI_SWOON_S") || PlayingMotion(chr, "ANI_SWOON") || PlayingMotion(chr, "ANI_SWOON_E")))
    chr->SetMainMotionByName("ANI_WAIT", -1, 1);
  chr->m_provoker = nullptr;
  chr->m_provokeTime = 0.0f;
}

int32_t CCharMgr::Die() { return DieStep(this); }

namespace {

bool IsDeathMotion(CCharMgr* c) {
  return PlayingMotion(c, "ANI_DEAD") || PlayingMotion(c, "ANI_DEAD2") || PlayingMotion(c, "ANI_DEAD_WEAK") ||
         PlayingMotion(c, "ANI_DEAD_KNOCK");
}

void PostLabel(GameContext* context, CCharMgr* c) {
  if (context && c->m_placeText2[0] && std::strcmp(c->m_placeText2, "-") != 0)
    PostObjectEvent(context, c->m_placeText2, c);
}

int32_t Killer(const CCharMgr* c) { return c->m_killerTypeId < 0 ? -1 : c->m_killerTypeId - 1; }

void FinishPopups(CCharMgr* c) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (h.battlePopupFinish) h.battlePopupFinish(c);
}

}  // namespace

int32_t DieStep(CCharMgr* c) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  float& t = c->m_dyingTime;

  if (!context || context->registeredBoss != c) {
    if (t == 0.0f) {
      StopEffectsOf(c);
      if (!IsDeathMotion(c)) {
        FinishPopups(c);
        c->SetMainMotionByName("ANI_DEAD", -1, 1);
      }
      c->m_useAltYaw = 0;
      t = 1.0f;
      PostLabel(context, c);
      if (!c->StateWordNotTwo()) PlayVoice(scene, Killer(c), 19);
    } else if (t >= 13.0f) {
      c->ClearConditions();
      return 1;
    }
    if (!PlayingMotion(c, "ANI_DEAD") && !PlayingMotion(c, "ANI_DEAD_WEAK")) {
      t += c->m_frameFactor;
      if (!PlayingMotion(c, "ANI_DEAD2")) t = std::min(t, 6.0f);
    }
    c->m_deathFade = c->StateWordNotTwo() ? 1.0f - std::min(std::max(t - 6.0f, 0.0f) / 7.0f, 1.0f) : 1.0f;
    c->ClearConditions();
    return 0;
  }

  if (!c->StateWordNotTwo()) {
    c->m_deathFade = 1.0f;
    if (t == 0.0f) {
      t = 1.0f;
      PlayVoice(scene, Killer(c), 19);
    } else {
      t += c->m_frameFactor;
      if (t > 120.0f) {
        float max = GetStatusValue(c, 30) + GetStatusValue(c, 33);
        if (c->m_kind == 1) max = std::min(max, kPartyStatusCap);
        SetBaseHp(c, 0.1f * max);
        c->SetMainMotionByName("ANI_RESURRECT", -1, 1);
        c->AdvanceSlotMotion(0, c->m_frameFactor, 0);
        t = 0.0f;
      }
    }
    c->ClearConditions();
    return 0;
  }

  if (t == 0.0f) {
    // A defeat during the boost waits for it to end, unless a wave battle is running.
    if (scene->boostActive && !InterceptLive(scene)) {
      c->ClearConditions();
      return 0;
    }
    FinishPopups(c);
    c->SetMainMotionByName("ANI_DEAD", -1, 1);
    c->m_deathFade = 1.0f;
    c->m_useAltYaw = 0;
    PostLabel(context, c);
    const LevelStatus status = BaseStatus(c);
    AddMemberExp(scene, &status, true, -1, true, false);
    t = 1.0f;
    CountMonsterDefeat(context);
    if (c->m_defeatClass == 2) CountSpecialMonsterDefeat(context);
    CountMonsterTypeDefeat(scene, c->m_typeId);
  } else if (t > 360.0f) {
    t = 6.0f;
    context->registeredBoss = nullptr;
  } else {
    t += c->m_frameFactor;
  }
  c->ClearConditions();
  return 0;
}
