#include "game/fade_tex_commands.h"

#include <algorithm>
#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/picture_requests.h"
#include "game/screen_fade.h"
#include "game/script_command_context.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

// The file a script names, under the data root. False (logged) when the path does not fit:
// a cut path would name another file.
bool DataFile(char (&path)[kPathSize], const char* relative) {
  const PathState* paths = GetPathState();
  const char* root = paths ? paths->dataFolder : ".";
  if (std::strlen(root) + 1 + std::strlen(relative) >= sizeof path) {
    ErrorLog("LoadTex : path over (%s)\n", relative);
    return false;
  }
  SafeFormat(path, sizeof path, "%s/%s", root, relative);
  return true;
}

CTexMgr* Textures() {
  GameContext* c = ScriptGameContext();
  return c ? c->textures : nullptr;
}

// The slot of the texture a script file names, waiting while another thread loads it; -1 none.
int32_t LoadedSlot(CTexMgr* textures, const char* path) {
  char key[64];
  PathBaseName(key, path, sizeof key);
  return FindTexByName(textures, key, 1);
}

bool LoadPending(const char* path) {
  char key[64];
  PathBaseName(key, path, sizeof key);
  return CAsyncMgrIsPending(key);
}

float FadeStep() {
  GameContext* c = ScriptGameContext();
  if (c && c->scene) return c->scene->frameStep;
  return c && c->kernel ? c->kernel->frame.frameStep : 1.0f;
}

const uint8_t* Wait(int32_t* done, const uint8_t* nextPc) {
  *done = 0;
  return nextPc;
}

const uint8_t* LoadTex(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  char path[kPathSize];
  if (CTexMgr* textures = Textures(); textures && DataFile(path, args[0].text)) textures->LoadTexFile(path, 0, 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LoadTexAsync(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  char path[kPathSize];
  CTexMgr* textures = Textures();
  if (!textures || !DataFile(path, args[0].text)) return ScriptFinish(done, run, nextPc);
  if (LoadedSlot(textures, path) >= 0) {
    // Loaded already: the manager counts the script's reference.
    textures->LoadTexFile(path, 0, 0);
  } else {
    // A missing file or a full pool queues nothing, so no wait hangs on it.
    const PictureReader* reader = GetGameArea().scriptTextureReader;
    StartPictureRequest(path, reader ? *reader : DiskPictureReader());
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LoadTexWait(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  char path[kPathSize];
  CTexMgr* textures = Textures();
  if (!textures || !DataFile(path, args[0].text)) return ScriptFinish(done, run, nextPc);
  if (LoadedSlot(textures, path) >= 0 || !LoadPending(path)) return ScriptFinish(done, run, nextPc);
  return Wait(done, nextPc);
}

const uint8_t* ReleaseTexCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  char path[kPathSize];
  GameContext* c = ScriptGameContext();
  CTexMgr* textures = Textures();
  if (!textures || !DataFile(path, args[0].text)) return ScriptFinish(done, run, nextPc);
  int32_t slot = LoadedSlot(textures, path);
  if (slot < 0) return LoadPending(path) ? Wait(done, nextPc) : ScriptFinish(done, run, nextPc);
  AtodeRecord* atode = GetAtodeRecord();
  if (atode && atode->state != 0) {
    // The deferred queue is being processed right now: nothing can be queued behind it.
    if (TexSlotInUse(textures, slot) && TexSlotRefCount(textures, slot) < 2) ErrorLog("tex_ProtectErr33!! %d\n", slot);
    ReleaseTex(textures, slot, 0);
  } else {
    ReleaseHeldTexture(c, &slot);
  }
  return ScriptFinish(done, run, nextPc);
}

// Complete once the level has reached its end, or rests at 0 in a holding kind.
bool FadeComplete() {
  const ScreenFade* f = BoundScreenFade();
  if (!f) return true;
  return f->level == static_cast<float>(f->frames) || (f->level == 0.0f && (f->kind == 6 || f->kind == 10));
}

// Ends one frame after the fade is first seen complete, so never on its first run.
const uint8_t* WaitFade(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg*, ScriptTarget*) {
  uint8_t& firstRun = run->scratch[0];
  if (run->timer == 0.0f) firstRun = 1;
  if (!FadeComplete()) return Wait(done, nextPc);
  if (firstRun) {
    firstRun = 0;
    return Wait(done, nextPc);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* FadeOut(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  ScreenFadeOut(ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  ScreenFadeUpdate(FadeStep());
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* FadeIn(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget*) {
  ScreenFadeIn(ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  ScreenFadeUpdate(FadeStep());
  return ScriptFinish(done, run, nextPc);
}

// Fast forward runs 8 logic ticks a frame (16 in platform mode 1), so a cross-fade is shortened
// to last about as long on screen, though never under 5 frames.
int32_t CrossFadeFrames(int32_t frames, int32_t fastForward, int32_t platformMode) {
  if (fastForward <= 0) return frames;
  if (fastForward >= 45) {
    frames /= 8;
    if (platformMode == 1) frames >>= 1;
  }
  return std::max(frames, 5);
}

const uint8_t* CrossFade(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t fastForward = c && c->scene ? c->scene->fastForward : 0;
  ScreenCrossFade(CrossFadeFrames(ScriptArgInt(args[0]), fastForward, c ? c->platformMode : 0));
  ScreenFadeUpdate(0.0f);
  if (c && c->kernel) {
    // The captured picture covers the whole render size.
    c->sceneRenderWidth = std::max(c->sceneRenderWidth, c->kernel->picture.renderWidth);
    c->sceneRenderHeight = std::max(c->sceneRenderHeight, c->kernel->picture.renderHeight);
  }
  // The capture is taken at the frame's end: the thread goes on next frame.
  *done = 1;
  run->cont = 0;
  return nextPc;
}

const uint8_t* TimeStop(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) scene->timeStopFrames = ScriptArgInt(args[0]);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetFadeColor(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (ScreenFade* f = BoundScreenFade())
    for (int32_t i = 0; i < 3; ++i) f->colour[i] = static_cast<uint8_t>(ScriptArgInt(args[i]) & 0xFF);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Slow(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) scene->slowFactor = ScriptArgFloat(args[0]);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

void InstallFadeTexCommands(ScriptHandler* table) {
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {{0x8002, LoadTex},  {0x8003, LoadTexAsync}, {0x8004, LoadTexWait}, {0x8005, ReleaseTexCommand},
              {0x8009, WaitFade}, {0x8032, FadeOut},      {0x8033, FadeIn},      {0x8034, CrossFade},
              {0x80A8, TimeStop}, {0x80E4, SetFadeColor}, {0x8157, Slow}};
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
}

void SetScriptTextureReader(const PictureReader* reader) { GetGameArea().scriptTextureReader = reader; }
