#include "fieldobj/field_message.h"

#include <cstdarg>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "field/item_commands.h"
#include "game/backlog.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/talk_window.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "sound/sound.h"

namespace {
constexpr int32_t kTalkCopyLast = 767;
}  // namespace

void ShowFieldMessage(GameScene* scene, const char* text, int32_t inputLock) {
  if (!scene) return;
  if (GameContext* c = scene->context) c->sceneState.fetch_or(kFieldMessageStateBit, std::memory_order_relaxed);
  TalkWindow& w = scene->talkWindows[0];
  w.name[0] = '\0';
  w.hasSpeaker = 0;
  w.speaker = nullptr;
  SafeCopyString(w.text, text, kTalkCopyLast + 1);
  if (w.mode == 2) {
    size_t n = std::strlen(w.text);
    for (int32_t k = 0; k < 2 && n < static_cast<size_t>(kTalkCopyLast); ++k) {
      w.text[n++] = '\n';
      w.text[n] = '\0';
    }
  }
  w.typedPos = 0;
  w.pageStart = 0;
  w.typeCounter = 0.0f;
  w.voiceNo = -1;
  w.voiceStarted = 0;
  TalkWindowBeginPage(&w);
  if (text && text[0]) {
    char line[kTalkTextBytes];
    SafeFormat(line, sizeof line, "#874c%s", text);
    GetDialogServices().messagePending = 1;
    AddBacklogMessage(&scene->messageLog, "", line, 0);
  }
  w.style = 2;
  if (inputLock >= 0) w.inputBlockTimer = static_cast<float>(inputLock);
}

void FormatFieldText(char (&out)[kFieldMessageBytes], int32_t n, const char* kinds, ...) {
  out[0] = '\0';
  const char* format = LiteralText(n);
  if (!format) return;
  if (!FormatTakes(format, kinds)) {
    ErrorLog("lit_rtxt %d hen\n", n);
    return;
  }
  va_list args;
  va_start(args, kinds);
  SafeFormatUtf8V(out, sizeof out, format, args);
  va_end(args);
}

void PlayObjSE(int32_t id, const Vec4& at) {
  SePlayRequest r{};
  r.id = id;
  r.positioned = 1;
  r.x = at.x, r.y = at.y, r.z = at.z;
  r.volume = 100;
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
}

uint32_t ReadObjWord(GameContext* context, int32_t flagNo, const uint32_t* own) {
  if (flagNo < 0) return own ? *own : 0u;
  if (flagNo > kObjFlagLast || !context) {
    if (flagNo > kObjFlagLast) ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  return static_cast<uint32_t>(context->gameFlags[flagNo]);
}

void WriteObjWord(GameContext* context, int32_t flagNo, uint32_t* own, uint32_t word) {
  if (flagNo < 0) {
    if (own) *own = word;
    return;
  }
  if (flagNo > kObjFlagLast) {
    ErrorLog("SetFlag flag_no okashii\n");
    return;
  }
  if (context) context->gameFlags[flagNo] = static_cast<int32_t>(word);
}

void RunAfterCheckScript(CCharMgr* object) {
  GameContext* context = SceneContext(CurrentScene());
  const char* name = object->m_placeText2;
  if (context && name[0] && name[0] != '-') PostObjectEvent(context, name, object);
}

CCharMgr* ControlledChr() { return SceneLeader(CurrentScene()); }
