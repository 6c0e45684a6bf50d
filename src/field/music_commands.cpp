#include "field/music_commands.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "chara/chara_area.h"
#include "chara/char_mgr.h"
#include "chara/motion_present.h"
#include "field/field_map.h"
#include "field/script_command_chr.h"
#include "game/bgm_player.h"
#include "game/env_se.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "game/script_run_sets.h"
#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"
#include "party/party_members.h"
#include "sound/sound.h"

namespace music_commands {
namespace {

constexpr int32_t kSeLast = 2999;
constexpr int32_t kDuckScriptFade = 3;  // the music ducking a script fade holds
constexpr int32_t kSoundScriptFirstValue = 3;
constexpr int32_t kSoundScriptValuesKept = 8;

// The plays of a character that may not act as the player are dropped.
bool OwnerMayPlay(ScriptTarget* owner) {
  SceneObject* object = dynamic_cast<SceneObject*>(owner);
  return !object || IsActivePlayerChr(object);
}

// The extra block goes with a play only when something differs from the plain play.
const uint32_t* Extras(uint32_t (&block)[8], int32_t extra1, int32_t extra2, float rate, int32_t extra3) {
  if (extra1 == 0 && extra2 == 0 && extra3 == 0 && rate == 1.0f) return nullptr;
  block[0] = static_cast<uint32_t>(extra1);
  block[1] = std::bit_cast<uint32_t>(1.0f);
  block[2] = static_cast<uint32_t>(extra2);
  block[3] = std::bit_cast<uint32_t>(rate);
  block[4] = static_cast<uint32_t>(-1);
  block[5] = std::bit_cast<uint32_t>(rate);
  block[6] = static_cast<uint32_t>(extra3);
  block[7] = 0;
  return block;
}

struct Play {
  int32_t id;
  bool positioned;
  float x, y, z, scale;
  int32_t volume, loop, label, extra1, extra2;
  float rate;
  int32_t extra3;
};

void SendPlay(const Play& p, ScriptTarget* owner) {
  if (!OwnerMayPlay(owner)) return;
  uint32_t block[8];
  SePlayRequest r{};
  r.id = p.id;
  r.positioned = p.positioned ? 1 : 0;
  r.x = p.x;
  r.y = p.y;
  r.z = p.z;
  r.volume = p.volume;
  r.a = p.loop;
  r.b = p.label;
  r.c = 0;
  r.f = p.scale;
  r.voice = 0;
  r.d = -1;
  r.options = Extras(block, p.extra1, p.extra2, p.rate, p.extra3);
  PlaySE3D(&r);
}

int32_t I(const ScriptArg* args, int32_t k) { return ScriptArgInt(args[k]); }
float F(const ScriptArg* args, int32_t k) { return ScriptArgFloat(args[k]); }

// A plain play's arguments from slot `first` on: volume, loop, [label], extra 1, extra 2, rate,
// extra 3.
Play Plain(const ScriptArg* args, bool labelled) {
  const int32_t k = labelled ? 4 : 3;
  return Play{I(args, 0), false, 0.0f, 0.0f, 0.0f, 1.0f, I(args, 1), I(args, 2), labelled ? I(args, 3) : 0,
              I(args, k), I(args, k + 1), F(args, k + 2), I(args, k + 3)};
}

Play Placed(const ScriptArg* args, bool labelled) {
  const int32_t k = labelled ? 8 : 7;
  return Play{I(args, 0), true, F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), I(args, 6),
              labelled ? I(args, 7) : 0, I(args, k), I(args, k + 1), F(args, k + 2), I(args, k + 3)};
}

// The statement's run set, or the game context's; null without a game context.
ScriptRunSet* RunSetOf(const ScriptRunState* run) {
  if (run && run->runSet) return static_cast<ScriptRunSet*>(run->runSet);
  GameContext* c = ScriptGameContext();
  return c && c->objects.get() ? &c->objects->runSet : nullptr;
}

// The game's music: its player and state machine (both null without a game context).
struct Music {
  BgmPlayer* player;
  BgmStateMachine* machine;
  explicit operator bool() const { return player && machine; }
};
Music GameMusic() {
  GameContext* c = ScriptGameContext();
  return c ? Music{c->bgmPlayer.get(), c->bgmStates.get()} : Music{nullptr, nullptr};
}

#define MUSIC_HANDLER(name)                                                                            \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

MUSIC_HANDLER(PlayBGM) {
  (void)owner;
  if (const Music m = GameMusic()) BgmScriptPlay(m.machine, m.player, I(args, 0), I(args, 1));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(StopBGM) {
  (void)owner;
  if (const Music m = GameMusic()) BgmScriptStop(m.machine, m.player, I(args, 0));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(PlaySECommand) {
  SendPlay(Plain(args, false), owner);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(PlaySE3DCommand) {
  SendPlay(Placed(args, false), owner);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(PlaySELabel) {
  SendPlay(Plain(args, true), owner);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(PlaySE3DLabel) {
  SendPlay(Placed(args, true), owner);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(StopSECommand) {
  (void)owner;
  const int32_t id = I(args, 0), fade = I(args, 1);
  if (id == -1)
    StopAllSE(fade);
  else if (ScriptInRange(id, 0, kSeLast))
    StopSENumber(id, 0, 32, fade);
  else
    ErrorLog("StopSE no over\n");
  return ScriptFinish(done, run, nextPc);
}

// The map's emitters of a sound id (-1: all) switched on or off.
MUSIC_HANDLER(SetEnvSEPlayStateCommand) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  if (c && c->envSe.get()) SetEnvSEPlayState(c->envSe.get(), I(args, 0), I(args, 1));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(StopSELabelCommand) {
  (void)owner;
  StopSELabel(I(args, 0), I(args, 1));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(FadeSELabel) {
  (void)owner;
  StartSEFade(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(FadeBGM) {
  (void)owner;
  // The scene's ducking leaves the music to the fade until the event's stop flags go.
  if (GameScene* scene = ScriptGameScene()) scene->musicDuck = kDuckScriptFade;
  if (const Music m = GameMusic()) BgmStartFade(m.player, I(args, 0), I(args, 1));
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(SoundEfx) {
  (void)owner;
  const int32_t preset = I(args, 0);
  SetEffectPreset(preset);
  GameScene* scene = ScriptGameScene();
  if (FieldScene* field = scene ? SceneField(scene) : nullptr) field->map.soundKind = preset;
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(NoAutoChangeBGM) {
  (void)args;
  (void)owner;
  if (const Music m = GameMusic()) BgmHoldCurrentRow(m.machine, m.player);
  return ScriptFinish(done, run, nextPc);
}

// Values follow the count in the slots; a count past the last slot reads no further.
MUSIC_HANDLER(SoundScript) {
  ScriptRunSet* set = RunSetOf(run);
  if (set && ScriptGameContext()) {
    const int32_t wanted = std::max(I(args, 2), 0);
    const int32_t n = std::min({wanted, kScriptArgCount - kSoundScriptFirstValue, kSoundScriptValuesKept});
    const ScriptValue* values[kSoundScriptValuesKept + 1] = {};
    for (int32_t k = 0; k < n; ++k) values[k] = &args[kSoundScriptFirstValue + k].value;
    ScriptRunSetStart(set, static_cast<uint32_t>(I(args, 0)), args[1].text, dynamic_cast<SceneObject*>(owner),
                      values);
  }
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(WaitSoundScript) {
  (void)owner;
  ScriptRunSet* set = RunSetOf(run);
  if (set && ScriptRunSetIsRunning(set, static_cast<uint32_t>(I(args, 0))))
    return ScriptFinishForFrame(done, run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(WaitSoundScriptAll) {
  (void)args;
  (void)owner;
  ScriptRunSet* set = RunSetOf(run);
  if (set && ScriptRunSetAnyRunning(set)) return ScriptFinishForFrame(done, run, nextPc);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(StopSoundScript) {
  (void)owner;
  if (ScriptRunSet* set = RunSetOf(run)) {
    if (set->lock) SysLockEnter(set->lock);
    StopScriptThread(&set->threads, static_cast<uint32_t>(I(args, 0)));
    if (set->lock) SysLockLeave(set->lock);
  }
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(StopSoundScriptAll) {
  (void)args;
  (void)owner;
  if (ScriptRunSet* set = RunSetOf(run)) ScriptRunSetStopAll(set);
  return ScriptFinish(done, run, nextPc);
}

MUSIC_HANDLER(PlaySEContinueEX) {
  MotionPresentHooks& hooks = GetCharaArea().motion.present;
  CCharMgr* c = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  if (c && OwnerMayPlay(owner) && hooks.addSEContinue) {
    MotionSeContinue e{};
    e.id = I(args, 1);
    e.x = F(args, 2);
    e.y = F(args, 3);
    e.z = F(args, 4);
    e.f = F(args, 5);
    for (int32_t k = 0; k < 6; ++k) e.ints[k] = I(args, 6 + k);
    e.slotSelector = -1;
    e.extraA = static_cast<float>(I(args, 12));
    e.extraB = static_cast<float>(I(args, 13));
    hooks.addSEContinue(c, &e);
  }
  return ScriptFinish(done, run, nextPc);
}

#undef MUSIC_HANDLER

}  // namespace
}  // namespace music_commands

void InstallMusicCommands(ScriptHandler* table) {
  using namespace music_commands;
  const struct {
    uint16_t opcode;
    ScriptHandler handler;
  } entries[] = {
      {0x803B, PlayBGM},           {0x803C, StopBGM},
      {0x803D, PlaySECommand},     {0x803E, PlaySE3DCommand},
      {0x80C6, StopSECommand},     {0x80C7, SetEnvSEPlayStateCommand},
      {0x80CE, PlayBGM},           {0x810E, PlaySELabel},
      {0x810F, PlaySE3DLabel},     {0x8110, StopSELabelCommand},
      {0x8111, FadeSELabel},       {0x8112, FadeBGM},
      {0x8158, SoundEfx},          {0x820B, NoAutoChangeBGM},
      {0x820D, SoundScript},       {0x820E, WaitSoundScript},
      {0x820F, WaitSoundScriptAll}, {0x8210, StopSoundScript},
      {0x8211, StopSoundScriptAll}, {0x8217, PlaySEContinueEX},
  };
  for (const auto& e : entries) table[e.opcode - kScriptOpBase] = e.handler;
}
