#include "game/portrait_commands.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/portraits.h"
#include "game/scene_hooks.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/run_trace.h"

namespace {

PortraitSet* CmdPortraits() {
  GameContext* c = ScriptGameContext();
  return c ? c->portraits.get() : nullptr;
}
KomaSet* CmdKomas() {
  GameScene* scene = ScriptGameScene();
  return scene ? &scene->komas : nullptr;
}

uint32_t CmdKomaRgb(int32_t r, int32_t g, int32_t b) {
  return 0xFF000000u | (static_cast<uint32_t>(r) & 0xFFu) << 16 | (static_cast<uint32_t>(g) & 0xFFu) << 8 |
         (static_cast<uint32_t>(b) & 0xFFu);
}

#define PORTRAIT_COMMAND(name)                                                                           \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

PORTRAIT_COMMAND(Portrait_Load) {
  if (PortraitSet* set = CmdPortraits()) PortraitLoad(ScriptGameContext(), set, ScriptArgInt(args[0]), args[1].text);
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_Unload) {
  if (PortraitSet* set = CmdPortraits()) PortraitRelease(ScriptGameContext(), set, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_Create) {
  PortraitSet* set = CmdPortraits();
  const int32_t n = ScriptArgInt(args[0]);
  if (!set) return ScriptFinish(done, run, nextPc);
  if (!ScriptInRange(n, 0, kPortraitCount - 1)) {
    ErrorLog("Portrait Create no okashi");
    return ScriptFinish(done, run, nextPc);
  }
  Portrait& p = set->portraits[n];
  if (p.shown) ErrorLog("Portrait Create mou aru");
  p.x = ScriptArgFloat(args[1]);
  p.y = ScriptArgFloat(args[2]);
  for (int32_t i = 0; i < 4; ++i) p.source[i] = ScriptArgFloat(args[3 + i]);
  p.scaleX = p.scaleY = 1.0f;
  p.shake.offset[0] = p.shake.offset[1] = 0;
  const float alpha = ScriptArgFloat(args[7]) * 255.0f;
  const uint32_t a = alpha > 0.0f ? (alpha >= 255.0f ? 255u : static_cast<uint32_t>(alpha)) : 0u;
  p.colour = a << 24 | (static_cast<uint32_t>(ScriptArgInt(args[8])) & 0xFFFFFFu);
  p.colour2 = 0xFF000000u | (static_cast<uint32_t>(ScriptArgInt(args[9])) & 0xFFFFFFu);
  p.panel = kPortraitNoPanel;
  p.blur = 0.0f;
  p.shown = 1;
  RUN_TRACE_EVENT("portrait show %d", n);
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_Close) {
  if (PortraitSet* set = CmdPortraits()) PortraitClose(set, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_Anime) {
  if (PortraitSet* set = CmdPortraits()) {
    const float values[4] = {ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), ScriptArgFloat(args[4]),
                             ScriptArgFloat(args[5])};
    PortraitSetAnime(set, ScriptArgInt(args[0]), ScriptArgInt(args[1]), values, ScriptArgInt(args[6]));
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_Change) {
  if (PortraitSet* set = CmdPortraits())
    PortraitChange(ScriptGameContext(), set, ScriptArgInt(args[0]), args[1].text, ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_SS) {
  if (PortraitSet* set = CmdPortraits()) PortraitLoadTex(ScriptGameContext(), set, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(Portrait_SetKoma) {
  PortraitSet* set = CmdPortraits();
  const int32_t n = ScriptArgInt(args[0]);
  if (set && ScriptInRange(n, 0, kPortraitCount - 1)) set->portraits[n].panel = ScriptArgInt(args[1]);
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(VibratePortrait) {
  if (PortraitSet* set = CmdPortraits())
    PortraitVibrate(set, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[3]),
                    ScriptArgInt(args[4]), ScriptArgInt(args[5]), ScriptArgInt(args[6]), ScriptArgInt(args[7]),
                    ScriptArgInt(args[8]));
  return ScriptFinish(done, run, nextPc);
}

// The 3D portrait commands are kept in scripts but do nothing.
PORTRAIT_COMMAND(Portrait3DCmd) {
  (void)args;
  return ScriptFinish(done, run, nextPc);
}

// The panel a command names (1 to 20), or null.
KomaPanel* CmdPanel(int32_t number) {
  KomaSet* set = CmdKomas();
  return set && ScriptInRange(number, 1, kKomaCount) ? &set->panels[number - 1] : nullptr;
}

PORTRAIT_COMMAND(CreateKoma) {
  if (KomaPanel* k = CmdPanel(ScriptArgInt(args[0]))) {
    if (k->length > 0) ErrorLog("koma already existed : CKomaWindow::Create");
    for (int32_t i = 0; i < 8; ++i) k->corners[i] = ScriptArgFloat(args[1 + i]);
    k->colour = 0xFF000000u;
    k->colour2 = 0xFFFFFFFFu;
    k->style = 7;
    k->openValues[0] = ScriptArgFloat(args[12]);
    k->openValues[1] = ScriptArgFloat(args[13]);
    k->closing = 0;
    k->openStyle[0] = static_cast<uint8_t>(ScriptArgInt(args[10]));
    k->openStyle[1] = static_cast<uint8_t>(ScriptArgInt(args[11]));
    k->timer = 0;
    k->length = ScriptArgInt(args[9]);
    RUN_TRACE_EVENT("panel open %d", ScriptArgInt(args[0]));
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(CloseKoma) {
  // Closing a panel that does not exist would bring it into being for the length of the close.
  KomaPanel* k = CmdPanel(ScriptArgInt(args[0]));
  if (k && k->length > 0) {
    k->length = k->timer = ScriptArgInt(args[1]);
    k->closing = 1;
    k->openStyle[0] = static_cast<uint8_t>(ScriptArgInt(args[2]));
    k->openStyle[1] = static_cast<uint8_t>(ScriptArgInt(args[3]));
    k->openValues[0] = ScriptArgFloat(args[4]);
    k->openValues[1] = ScriptArgFloat(args[5]);
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(SetKomaInfo) {
  if (KomaPanel* k = CmdPanel(ScriptArgInt(args[0]))) {
    const int32_t style = ScriptArgInt(args[2]);
    k->style = (style == 0 ? 1 : style == 2 ? 3 : 7) - (ScriptArgInt(args[1]) == 0 ? 1 : 0);
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(SetKomaColor) {
  if (KomaPanel* k = CmdPanel(ScriptArgInt(args[0]))) {
    k->colour = CmdKomaRgb(ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[3]));
    k->colour2 = CmdKomaRgb(ScriptArgInt(args[4]), ScriptArgInt(args[5]), ScriptArgInt(args[6]));
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(MoveKoma) {
  const int32_t number = ScriptArgInt(args[0]);
  if (KomaPanel* k = CmdPanel(number)) {
    const float dx = ScriptArgFloat(args[2]);
    const float dy = ScriptArgFloat(args[3]);
    float corners[8];
    for (int32_t i = 0; i < 8; i += 2) {
      corners[i] = k->corners[i] + dx;
      corners[i + 1] = k->corners[i + 1] + dy;
    }
    KomaMove(CmdKomas(), number, ScriptArgInt(args[1]), corners, ScriptArgFloat(args[4]), ScriptArgInt(args[5]));
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(MoveKomaEx) {
  if (KomaSet* set = CmdKomas()) {
    float corners[8];
    for (int32_t i = 0; i < 8; ++i) corners[i] = ScriptArgFloat(args[2 + i]);
    KomaMove(set, ScriptArgInt(args[0]), ScriptArgInt(args[1]), corners, ScriptArgFloat(args[10]),
             ScriptArgInt(args[11]));
  }
  return ScriptFinish(done, run, nextPc);
}

PORTRAIT_COMMAND(VibrateKoma) {
  if (KomaSet* set = CmdKomas())
    KomaVibrate(set, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]), ScriptArgInt(args[3]),
                ScriptArgInt(args[4]), ScriptArgInt(args[5]), ScriptArgInt(args[6]), ScriptArgInt(args[7]));
  return ScriptFinish(done, run, nextPc);
}

#undef PORTRAIT_COMMAND

}  // namespace

void InstallPortraitCommands(ScriptHandler* table) {
  table[0x8044 - kScriptOpBase] = Portrait_Load;
  table[0x8045 - kScriptOpBase] = Portrait_Unload;
  table[0x8046 - kScriptOpBase] = Portrait_Create;
  table[0x8047 - kScriptOpBase] = Portrait_Close;
  table[0x8048 - kScriptOpBase] = Portrait_Anime;
  for (int32_t op = 0x8049; op <= 0x804D; ++op) table[op - kScriptOpBase] = Portrait3DCmd;
  table[0x80E5 - kScriptOpBase] = Portrait_Change;
  table[0x816B - kScriptOpBase] = Portrait_SS;
  table[0x80DD - kScriptOpBase] = Portrait_SetKoma;
  table[0x80E2 - kScriptOpBase] = VibratePortrait;
  table[0x80DB - kScriptOpBase] = CreateKoma;
  table[0x80DC - kScriptOpBase] = CloseKoma;
  table[0x80DE - kScriptOpBase] = SetKomaInfo;
  table[0x80DF - kScriptOpBase] = SetKomaColor;
  table[0x80E0 - kScriptOpBase] = MoveKoma;
  table[0x80E1 - kScriptOpBase] = MoveKomaEx;
  table[0x80E3 - kScriptOpBase] = VibrateKoma;
  // The scene's teardown lets go of every portrait's pictures.
  GetSceneHooks().services[kSvcPortraitRelease] = [](GameScene* scene) {
    if (scene && scene->context && scene->context->portraits.get())
      PortraitRelease(scene->context, scene->context->portraits.get(), -1);
  };
}
