#include "field/scene_blend_commands.h"

#include <cstring>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/scene_blend.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"

SceneBlendHooks& GetSceneBlendHooks() { return GetFieldArea().sceneBlends; }

namespace scene_blend_commands {
namespace {

// Finds the named blend under the scene's blend lock and runs the change on it; false when
// there is no scene or no such blend.
template <typename F>
bool WithBlend(const char* name, F&& change) {
  GameScene* scene = ScriptGameScene();
  if (!scene || !GetSceneBlendHooks().find) return false;
  SysLockGuard guard(&scene->blendLock);
  SceneBlend* blend = GetSceneBlendHooks().find(scene, name);
  if (!blend) return false;
  change(scene, blend);
  return true;
}

CCharMgr* Chr(const char* text, ScriptTarget* owner) { return ScriptCommandChr(ScriptGameContext(), text, owner); }

const uint8_t* SceneBlendCreate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* function,
                                ScriptRunState* run, ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (scene && GetSceneBlendHooks().create) {
    const SceneBlendSetup setup{args[0].text,
                                args[1].text,
                                args[2].text,
                                {ScriptArgFloat(args[3]), ScriptArgFloat(args[4]), ScriptArgFloat(args[5])},
                                ScriptArgFloat(args[6]),
                                ScriptArgInt(args[7]) != 0};
    // A refused blend (a full pool, a model that does not load) is gone: nothing goes on with it.
    if (!GetSceneBlendHooks().create(scene, &setup, function))
      ErrorLog("SceneBlendCreate: %s not created\n", setup.name ? setup.name : "");
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendRelease(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [](GameScene* scene, SceneBlend* blend) {
    if (GetSceneBlendHooks().release) GetSceneBlendHooks().release(scene, blend);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendPlay(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [args](GameScene*, SceneBlend* blend) {
    blend->speed = ScriptArgFloat(args[1]);
    blend->loop = ScriptArgInt(args[2]) != 0;
    blend->reverse = ScriptArgInt(args[3]) != 0;
    blend->pingPong = ScriptArgInt(args[4]) != 0;
    blend->time = blend->reverse ? static_cast<float>(blend->frameCount) : 0.0f;
    blend->playing = 1;
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendPause(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [](GameScene*, SceneBlend* blend) { blend->playing = 0; });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendResume(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [args](GameScene*, SceneBlend* blend) {
    blend->speed = ScriptArgFloat(args[1]);
    blend->playing = 1;
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendAttachChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = Chr(args[1].text, owner);
  if (chr)
    WithBlend(args[0].text, [args, chr](GameScene*, SceneBlend* blend) {
      AttachSceneBlendChr(blend, ScriptArgFloat(args[3]), ScriptArgFloat(args[4]), args[2].text, chr);
    });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendAttachCamera(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                      ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [args](GameScene*, SceneBlend* blend) {
    AttachSceneBlendCamera(blend, ScriptArgFloat(args[8]), args[1].text, args[2].text, args[3].text, args[4].text,
                           ScriptArgInt(args[5]) != 0, ScriptArgInt(args[6]) != 0, ScriptArgInt(args[7]) != 0);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendAttachMot(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = Chr(args[1].text, owner);
  CNode* model = chr ? chr->m_model : nullptr;
  if (model)
    WithBlend(args[0].text, [args, chr, model](GameScene*, SceneBlend* blend) {
      SceneBlendAttachment* a = SceneBlendAttachmentFor(blend, kSceneBlendMotion, model);
      if (!a) return;
      a->node = SceneBlendNode(*blend, args[2].text);
      a->kind = kSceneBlendMotion;
      a->blendFrames = ScriptArgFloat(args[3]);
      a->elapsed = 0.0f;
      a->modelRoot = model;
      a->chr = chr;
      a->computed = 0;
      a->active = 1;
    });
  return ScriptFinish(done, run, nextPc);
}

// Empties every active attachment of the kind that the predicate picks.
template <typename P>
void Detach(SceneBlend* blend, int32_t kind, P&& same) {
  for (int32_t i = 0; i < blend->attachmentCount; ++i) {
    SceneBlendAttachment& a = blend->attachments[i];
    if (a.active && a.kind == kind && same(a)) SceneBlendDetach(blend, &a);
  }
}

const uint8_t* SceneBlendDetachChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = Chr(args[1].text, owner))
    WithBlend(args[0].text, [chr](GameScene*, SceneBlend* blend) {
      Detach(blend, kSceneBlendCharacter, [chr](const SceneBlendAttachment& b) { return b.chr == chr; });
    });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendDetachCamera(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                      ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [](GameScene*, SceneBlend* blend) {
    Detach(blend, kSceneBlendCamera, [](const SceneBlendAttachment&) { return true; });
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendDetachMot(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = Chr(args[1].text, owner);
  if (CNode* model = chr ? chr->m_model : nullptr)
    WithBlend(args[0].text, [model](GameScene*, SceneBlend* blend) {
      Detach(blend, kSceneBlendMotion, [model](const SceneBlendAttachment& b) { return b.modelRoot == model; });
    });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SceneBlendSetFrame(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  WithBlend(args[0].text, [args](GameScene*, SceneBlend* blend) {
    const int32_t base = ScriptArgInt(args[2]);
    const float from = base == 1 ? blend->time : base == 2 ? static_cast<float>(blend->frameCount) : 0.0f;
    blend->time = from + ScriptArgFloat(args[1]);
  });
  return ScriptFinish(done, run, nextPc);
}

// A missing blend counts as ended.
bool Stopped(const SceneBlend* blend) { return !blend || !blend->playing || SceneBlendAtEnd(*blend); }

const uint8_t* SceneBlendWait(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  // The first run always waits, so a blend started in the same frame is seen playing.
  if (run->timer == 0.0f) return ScriptWait(done, run, nextPc);
  bool ended = true;
  WithBlend(args[0].text, [&ended](GameScene*, SceneBlend* blend) { ended = Stopped(blend); });
  const float limit = ScriptArgFloat(args[1]);
  if (ended || (limit > 0.0f && run->timer >= limit)) return ScriptFinish(done, run, nextPc);
  return ScriptWait(done, run, nextPc);
}

const uint8_t* SceneBlendWaitFrame(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget*) {
  bool ahead = false;
  const float target = ScriptArgFloat(args[1]);
  WithBlend(args[0].text, [&ahead, target](GameScene*, SceneBlend* blend) {
    if (Stopped(blend)) return;
    const float direction = blend->reverse ? -blend->speed : blend->speed;
    ahead = (direction > 0.0f && target > blend->time) || (direction < 0.0f && target < blend->time);
  });
  return ahead ? ScriptWait(done, run, nextPc) : ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace scene_blend_commands

void InstallSceneBlendCommands(ScriptHandler* table) {
  using namespace scene_blend_commands;
  table[0x8193 - kScriptOpBase] = SceneBlendCreate;
  table[0x8194 - kScriptOpBase] = SceneBlendRelease;
  table[0x8195 - kScriptOpBase] = SceneBlendPlay;
  table[0x8196 - kScriptOpBase] = SceneBlendPause;
  table[0x8197 - kScriptOpBase] = SceneBlendResume;
  table[0x8198 - kScriptOpBase] = SceneBlendAttachChr;
  table[0x8199 - kScriptOpBase] = SceneBlendAttachCamera;
  table[0x819E - kScriptOpBase] = SceneBlendAttachMot;
  table[0x819A - kScriptOpBase] = SceneBlendDetachChr;
  table[0x819B - kScriptOpBase] = SceneBlendDetachCamera;
  table[0x819F - kScriptOpBase] = SceneBlendDetachMot;
  table[0x819C - kScriptOpBase] = SceneBlendSetFrame;
  table[0x819D - kScriptOpBase] = SceneBlendWait;
  table[0x8218 - kScriptOpBase] = SceneBlendWaitFrame;
}
