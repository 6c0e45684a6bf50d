#include "ui/front_end_install.h"

#include "chara/chara_area.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/voice_chatter.h"

void InstallFrontEndPopups() {
  GetCharaArea().statusHooks.battlePopupFinish = [](CCharMgr* chr) { BattlePopupFinish(0, chr); };
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickActVoiceCueUpdate] = [](GameScene* scene, float) { ActVoiceCueUpdate(scene->gameStep); };
  tick.steps[kTickVoiceChatterUpdate] = [](GameScene* scene, float step) {
    VoiceChatterUpdate(&scene->voiceChatter, step);
  };
}

bool QueueActVoiceCaption(void*, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                          int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck) {
  return QueueActVoiceText(caption, voice, speaker, chatterType, timeOut, cueLength, duration, duck ? 1 : 0);
}
