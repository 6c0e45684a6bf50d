#include "ui/voice_commands.h"

#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/pad_vibration.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"
#include "party/party_members.h"
#include "party/party_voice.h"
#include "sound/sound.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"

MovieCommandHooks& GetMovieCommandHooks() { return GetFrontEndArea().movieCommands; }

MovieRequest MovieRequestFor(int32_t skippable, int32_t mode, int32_t audioKind, int32_t bgm, int32_t sound) {
  int32_t flags = mode == 1 ? 3 : mode == 2 ? 9 : 1;
  if (skippable == 0) flags -= 1;
  if (audioKind == 1) flags |= 4;
  else if (audioKind == 2) flags |= 0x10;
  if (bgm >= 0 || sound >= 0) return {flags, 0};
  // Without music or a sound of its own the movie plays its track at the option volume the
  // kind names, and drops the bits that asked for the others.
  const int32_t kind = (audioKind > 0 ? 2 : 0) | (mode > 0 ? 1 : 0);
  return {flags & 0xE1, kind};
}

namespace voice_commands {
namespace {

constexpr int32_t kEntryKey = 0;  // the front end takes the voice entry's own key
constexpr int32_t kMaxVoiceId = 10000;
constexpr int32_t kDefaultSceneVoiceTime = 360;

#define VOICE_HANDLER(name)                                                                                  \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

// A party member's script that is not the active member's plays nothing.
bool OwnerMayPlay(ScriptTarget* owner) { return IsActivePlayerChr(dynamic_cast<SceneObject*>(owner)); }

VOICE_HANDLER(WaitVoice) {
  (void)args;
  (void)owner;
  if (IsSoundPlaying(kSpeakerVoiceKey)) return ScriptWait(done, run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(Movie) {
  (void)owner;
  const int32_t bgm = ScriptArgInt(args[3]), sound = ScriptArgInt(args[5]);
  const MovieRequest r =
      MovieRequestFor(ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[4]), bgm, sound);
  if (auto play = GetMovieCommandHooks().playMovie) play(args[0].text, r.flags, r.volumeKind, bgm, sound);
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(WaitMovie) {
  (void)args;
  (void)owner;
  auto open = GetMovieCommandHooks().movieOpen;
  if (open && open()) return ScriptWait(done, run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(PlayVoiceCommand) {
  GameContext* context = ScriptGameContext();
  if (context && context->scene && OwnerMayPlay(owner)) {
    CCharMgr* speaker = ScriptCommandChr(context, args[1].text, owner);
    PlayChrSE(context->scene, speaker, ScriptArgInt(args[0]), nullptr, static_cast<float>(ScriptArgInt(args[2])),
              kEntryKey, 1.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(PlayVoice3D) {
  GameContext* context = ScriptGameContext();
  if (!context || !context->scene || !OwnerMayPlay(owner)) return ScriptFinish(done, run, nextPc);
  CCharMgr* speaker = ScriptCommandChr(context, args[1].text, owner);
  const float x = ScriptArgFloat(args[2]), y = ScriptArgFloat(args[3]), z = ScriptArgFloat(args[4]);
  float at[3] = {x, y, z};
  int32_t key = kEntryKey;
  if (speaker) {
    // The offset is the speaker's own: turned by its facing, from its position.
    const float yaw = speaker->GetYaw();
    const float c = std::cos(yaw), s = std::sin(yaw);
    const Vec4* p = speaker->GetPos();
    at[0] = p->x + c * x - s * y;
    at[1] = p->y + c * y + s * x;
    at[2] = p->z + z;
    key = kSpeakerVoiceKey;
  }
  PlayChrSE(context->scene, speaker, ScriptArgInt(args[0]), at, static_cast<float>(ScriptArgInt(args[6])), key,
            ScriptArgFloat(args[5]));
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(StopVoice) {
  (void)owner;
  const int32_t id = ScriptArgInt(args[0]);
  if (id < 0 || id > kMaxVoiceId) {
    ErrorLog("StopSE no over\n");
    return ScriptFinish(done, run, nextPc);
  }
  GameContext* context = ScriptGameContext();
  const char* name = context ? VoiceName(context->voiceNames.get(), id) : nullptr;
  if (CSound* sound = GetSound(); sound && name) sound->StopByName(name, 1, ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(ActiveVoiceStart) {
  (void)owner;
  GameContext* context = ScriptGameContext();
  if (context && context->scriptVoiceBlock == 0) {
    const int32_t time = ScriptArgInt(args[2]);
    PlayActVoice(ScriptArgInt(args[0]), ScriptArgInt(args[1]) != 0, time <= 0 ? -1 : time);
  }
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(ActiveVoiceStopCommand) {
  (void)owner;
  GameScene* scene = ScriptGameScene();
  if (scene) {
    ActiveVoiceStop(&scene->voiceChatter, ScriptArgInt(args[0]));
  } else {
    ActVoiceCueClearAll();
  }
  return ScriptFinish(done, run, nextPc);
}

// The scene-voice table's reach into the running game.
void* FirstOfType(void*, int32_t typeId) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    if (object && object->IsRegistered() && object->TypeId() == typeId) return object;
  }
  return nullptr;
}

const float* PositionOf(void*, void* object) { return static_cast<CArrangeBase*>(object)->Position(); }

void PlayFor(void* user, void* object, int32_t voice, const float* position, float range) {
  auto* context = static_cast<GameContext*>(user);
  if (context->scene)
    PlayChrSE(context->scene, static_cast<CArrangeBase*>(object), voice, position, 100.0f, kEntryKey, range);
}

bool QueueCaption(void*, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                  int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck) {
  return QueueActVoiceText(caption, voice, speaker, chatterType, timeOut, cueLength, duration,
                           static_cast<uint8_t>(duck));
}

int32_t FrameSerial(void* user) { return static_cast<int32_t>(static_cast<GameContext*>(user)->frameCounter); }

VOICE_HANDLER(PlaySceneVoiceCommand) {
  (void)owner;
  const int32_t time = ScriptArgInt(args[4]);
  if (GameContext* context = ScriptGameContext())
    PlayGameSceneVoice(context, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]) != 0 ? 1 : 0,
                       ScriptArgInt(args[3]), time <= 0 ? kDefaultSceneVoiceTime : time, 0);
  return ScriptFinish(done, run, nextPc);
}

// The mixer's record while it is bound and the vibration option is on; null otherwise.
VibrationRecord* ActiveVibration() {
  VibrationRecord* v = BoundVibration();
  return v && VibrationReady(*v) ? v : nullptr;
}

VOICE_HANDLER(VibrationPad) {
  (void)owner;
  if (VibrationRecord* v = ActiveVibration()) {
    SysLockGuard guard(&v->lock);
    PlayVibrationNoLock(ScriptArgInt(args[0]), ScriptArgFloat(args[1]), nullptr, kVibTagScript, nullptr, 0.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(VibrationPadStop) {
  (void)owner;
  if (VibrationRecord* v = ActiveVibration()) {
    const float length = ScriptArgFloat(args[0]) < 0.0f ? 0.0f : ScriptArgFloat(args[0]);
    SysLockGuard guard(&v->lock);
    for (VibrationSource& s : v->sources) {
      if (!s.active || s.owner || s.tag != kVibTagScript) continue;
      s.fadeLength = length;
      s.fadeTime = 0.0f;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

VOICE_HANDLER(VibrationPadStopAll) {
  (void)owner;
  StopAllVibration(ScriptArgFloat(args[0]));
  return ScriptFinish(done, run, nextPc);
}

#undef VOICE_HANDLER

}  // namespace
}  // namespace voice_commands

void InstallVoiceCommands(ScriptHandler* table) {
  using namespace voice_commands;
  const auto put = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  put(0x8192, WaitVoice);
  put(0x80C2, Movie);
  put(0x80C3, WaitMovie);
  put(0x8117, PlayVoiceCommand);
  put(0x8118, PlayVoice3D);
  put(0x8119, StopVoice);
  put(0x8145, ActiveVoiceStart);
  put(0x8146, ActiveVoiceStopCommand);
  put(0x816A, PlaySceneVoiceCommand);
  put(0x818C, VibrationPad);
  put(0x818D, VibrationPadStop);
  put(0x818E, VibrationPadStopAll);
}

namespace voice_commands {
namespace {

// What the scene voices reach of the running game.
SceneVoiceAccess GameAccess(GameContext* context) {
  SceneVoiceAccess access{};
  access.user = context;
  access.flags = context->gameFlags;
  access.flagCount = kGameFlagCount;
  access.frameSerial = FrameSerial;
  access.queueCaption = QueueCaption;
  access.findCharacter = FirstOfType;
  access.characterPosition = PositionOf;
  access.playSound = PlayFor;
  return access;
}

}  // namespace
}  // namespace voice_commands

int32_t PlayGameSceneVoice(GameContext* context, int32_t speaker, int32_t key, int32_t atCharacter, int32_t number1,
                           int32_t number2, int32_t delay) {
  SceneVoiceTable* table = context ? context->sceneVoices.get() : nullptr;
  if (!table) return -1;
  const SceneVoiceAccess access = voice_commands::GameAccess(context);
  return PlaySceneVoice(table, &access, &speaker, key, atCharacter, number1, number2, delay);
}

void TickGameSceneVoices(GameContext* context, float step) {
  SceneVoiceTable* table = context ? context->sceneVoices.get() : nullptr;
  if (!table) return;
  const SceneVoiceAccess access = voice_commands::GameAccess(context);
  TickSceneVoices(table, &access, step);
}
