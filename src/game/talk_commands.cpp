#include "game/talk_commands.h"

#include <cstring>

#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/name_plate.h"
#include "game/notice_panel.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_requests.h"
#include "game/talk_window.h"
#include "game/script_command_context.h"
#include "script/script_exec.h"
#include "table/model_tables.h"

// Named so that the helpers stay apart from their namesakes when sources are built together.
namespace talk_cmds {
namespace {

constexpr int32_t kMemberKeyBytes = 32;
constexpr int32_t kFullPageTyped = 99999;
// Scratch bytes of the waiting commands: the one-more-frame byte and the first-frame mark.
// The mark stands in for "timer is 0", which a zero frame step would never leave.
constexpr int32_t kScratchOneMore = 0;
constexpr int32_t kScratchStarted = 1;


const uint8_t* Wait(int32_t* done, const uint8_t* nextPc) {
  *done = 0;
  return nextPc;
}

// Done, but the thread goes on only next frame.
const uint8_t* FinishNextFrame(int32_t* done, ScriptRunState* run, const uint8_t* nextPc) {
  *done = 1;
  run->cont = 0;
  return nextPc;
}

bool Shown(const TalkWindow* w) { return w->active || w->openTimer > 0.0f; }

SceneObject* Self(ScriptTarget* owner) { return dynamic_cast<SceneObject*>(owner); }

// The name a speaker window would store for a character: the same source the window reads.
const char* CharacterName(SceneObject* chr) {
  const DialogServices& s = GetDialogServices();
  const char* name = chr && s.speakerName ? s.speakerName(chr) : nullptr;
  return name ? name : "";
}

// The display name of the first party record whose key equals the text, cut as a window name
// would be; false when none matches or no table is loaded.
bool MemberDisplayName(GameContext* c, const char* key, char* out) {
  if (!c->pcTable.get()) return false;
  for (const PcEntry& e : c->pcTable->entries) {
    const char* k = reinterpret_cast<const char*>(e.data);
    const size_t keyLength = strnlen(k, kMemberKeyBytes);
    if (keyLength != std::strlen(key) || std::memcmp(k, key, keyLength) != 0) continue;
    // The record's bytes need not end in a terminator: copy them bounded first.
    char name[kPcEntryBytes - kMemberKeyBytes + 1];
    const char* from = k + kMemberKeyBytes;
    const size_t n = strnlen(from, sizeof name - 1);
    std::memcpy(name, from, n);
    name[n] = '\0';
    CopyUtf8Cut(out, kTalkNameBytes, name);
    return true;
  }
  return false;
}

// A window still shown under another name is closed (text kept) and the statement waits for it
// to fade out.
const uint8_t* CloseAndWait(TalkWindow* w, int32_t* done, const uint8_t* nextPc) {
  if (w->active) TalkWindowClose(w, 1);
  return Wait(done, nextPc);
}

// ---- Speaker windows ----------------------------------------------------------------------

const uint8_t* SetPresetName(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, const char* text,
                             int32_t n) {
  TalkWindow* w = MessageWindow(ScriptGameScene(), n);
  if (!w) return ScriptFinish(done, run, nextPc);
  // Compared as it would be stored, so that an over-long name does not differ from itself.
  char name[kTalkNameBytes];
  CopyUtf8Cut(name, kTalkNameBytes, text);
  if (Shown(w) && name[0]) {
    const char* shown = TalkWindowShownName(w);
    if (shown[0] && std::strcmp(shown, name) != 0) return CloseAndWait(w, done, nextPc);
  }
  TalkWindowSetNameOverride(w, name);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  return SetPresetName(nextPc, done, run, args[0].text, 0);
}

const uint8_t* SetName2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  return SetPresetName(nextPc, done, run, args[0].text, ScriptArgInt(args[1]));
}

// The speaker goes on in the same window; another speaker gets the window only once the old
// one has faded out. A preset name keeps the window whoever speaks.
const uint8_t* TalkMes(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  TalkWindow* w = MessageWindow(c ? c->scene : nullptr, 0);
  if (!w) return ScriptFinish(done, run, nextPc);
  SceneObject* chr = ParseObjectRef(c, args[0].text, Self(owner), 0);
  char memberName[kTalkNameBytes] = {};
  const bool member = !chr && MemberDisplayName(c, args[0].text, memberName);
  if (Shown(w)) {
    char resolved[kTalkNameBytes];
    CopyUtf8Cut(resolved, kTalkNameBytes, chr ? CharacterName(chr) : memberName);
    const char* next = w->nameOverride[0] ? w->nameOverride : resolved;
    if (!next[0] || std::strcmp(next, TalkWindowShownName(w)) != 0) return CloseAndWait(w, done, nextPc);
  }
  if (member) {
    TalkWindowSetText(w, memberName, args[1].text, args[2].text, args[3].text, 0);
  } else {
    TalkWindowSetSpeakerText(w, chr, args[1].text, args[2].text, args[3].text);
  }
  return ScriptFinish(done, run, nextPc);
}

// The system message window: no name, message-box style.
const uint8_t* Message(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    TalkWindow* w = &scene->talkWindows[1];
    TalkWindowSetText(w, nullptr, args[0].text, nullptr, nullptr, 0);
    w->style = 2;
  }
  return FinishNextFrame(done, run, nextPc);
}

// Up to ten lines in message window 0: empty lines inside the block stay, trailing ones go.
const uint8_t* Message2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  constexpr int32_t kFirstLine = 3, kLines = 10;
  TalkWindow* w = MessageWindow(ScriptGameScene(), 0);
  if (!w) return FinishNextFrame(done, run, nextPc);
  int32_t last = -1;
  for (int32_t k = 0; k < kLines; ++k)
    if (args[kFirstLine + k].text[0]) last = k;
  char text[kTalkTextBytes] = {};
  for (int32_t k = 0; k <= last; ++k) {
    if (k > 0) AppendUtf8Cut(text, kTalkTextBytes, "\n");
    AppendUtf8Cut(text, kTalkTextBytes, args[kFirstLine + k].text);
  }
  TalkWindowSetText(w, nullptr, text, nullptr, nullptr, 1);
  TalkWindowSetNameOverride(w, nullptr);
  w->posX = ScriptArgFloat(args[1]);
  w->posY = ScriptArgFloat(args[2]);
  w->style = ScriptArgInt(args[0]) == 0 ? 2 : 1;
  return FinishNextFrame(done, run, nextPc);
}

// ---- Waiting and closing ------------------------------------------------------------------

// Waits while busy; once it holds, one more frame when the statement had to wait at its start
// (or always, for the commands that ask it), then the thread goes on.
const uint8_t* WaitThenOneMore(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, bool busy,
                               bool firstFrameValue) {
  if (!run->scratch[kScratchStarted]) {
    run->scratch[kScratchStarted] = 1;
    run->scratch[kScratchOneMore] = firstFrameValue ? 1 : 0;
  }
  if (busy) return Wait(done, nextPc);
  if (run->scratch[kScratchOneMore]) {
    run->scratch[kScratchOneMore] = 0;
    return Wait(done, nextPc);
  }
  return ScriptFinish(done, run, nextPc);
}

// Hands every open window to the player (confirm at the last page closes it) and waits until
// they are closed. Message boxes opened without a prompt are left alone.
const uint8_t* WaitPrompt(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  bool busy = false;
  if (GameScene* scene = ScriptGameScene()) {
    for (TalkWindow& w : scene->talkWindows) {
      if (!w.active || w.fixedText) continue;
      w.prompt = 1;
      busy = true;
    }
  }
  return WaitThenOneMore(nextPc, done, run, busy, busy);
}

const uint8_t* ClosePrompt(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    for (TalkWindow& w : scene->talkWindows)
      if (w.active) TalkWindowClose(&w, 1);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitCloseWindow(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg*, ScriptTarget*) {
  bool busy = false;
  if (GameScene* scene = ScriptGameScene())
    for (const TalkWindow& w : scene->talkWindows)
      if (Shown(&w) && !w.fixedText) busy = true;
  return WaitThenOneMore(nextPc, done, run, busy, true);
}

// ---- Message boxes ------------------------------------------------------------------------

// A box without a prompt mark that shows its whole text at once and stays until closed by
// command; an open window is faded out first.
const uint8_t* OpenMessage(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  TalkWindow* w = MessageWindow(ScriptGameScene(), ScriptArgInt(args[0]));
  if (!w) return ScriptFinish(done, run, nextPc);
  if (Shown(w)) return CloseAndWait(w, done, nextPc);
  TalkWindowSetText(w, nullptr, args[4].text, nullptr, nullptr, 1);
  TalkWindowSetNameOverride(w, nullptr);
  w->openTimer = 0.0f;
  w->posX = ScriptArgFloat(args[2]);
  w->posY = ScriptArgFloat(args[3]);
  w->style = ScriptArgInt(args[1]);
  w->fixedText = 1;
  w->typedPos = kFullPageTyped;
  return ScriptFinish(done, run, nextPc);
}

// Argument 1 zero: fade out with the text; otherwise gone at once.
const uint8_t* CloseMessage(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  TalkWindow* w = MessageWindow(ScriptGameScene(), ScriptArgInt(args[0]));
  if (w && w->active) TalkWindowClose(w, ScriptArgInt(args[1]) == 0 ? 1 : 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WaitCloseMessage(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  const TalkWindow* w = MessageWindow(scene, ScriptArgInt(args[0]));
  return WaitThenOneMore(nextPc, done, run, w && Shown(w), true);
}

// ---- Balloons -----------------------------------------------------------------------------

// The pages come in the run state's scratch, laid there by the runner for this statement.
const uint8_t* TalkPopup(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  TalkWindow* w = MessageWindow(scene, ScriptArgInt(args[1]));
  if (!w) return ScriptFinish(done, run, nextPc);
  ScriptTextList pages;
  std::memcpy(&pages, run->scratch, sizeof pages);
  SceneObject* speaker = ParseObjectRef(c, args[0].text, Self(owner), 0);
  int32_t kind = ScriptArgInt(args[2]);
  // Outside the stop mode that ties balloons to their speakers, kind 0 stands free.
  if (kind == 0 && scene->stopMode != 2) kind = 7;
  TalkWindowSetPopup(w, speaker, pages.texts, pages.offsets, pages.count, kind, ScriptArgFloat(args[3]),
                     ScriptArgFloat(args[4]), ScriptArgInt(args[5]));
  return ScriptFinish(done, run, nextPc);
}

// ---- Notice line, place name, name plate, help line ---------------------------------------

const uint8_t* AddInfoText(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) NoticeAddLine(&scene->notice, args[0].text);
  return ScriptFinish(done, run, nextPc);
}

// The place's name for the banner: empty for -1, an unknown id or an entry without a name.
const uint8_t* ShowPlaceName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t id = ScriptArgInt(args[0]);
  const char* name = "";
  for (int32_t i = 0; id != -1 && c->seals && i < c->sealCount; ++i)
    if (c->seals[i].id == id) {
      if (c->seals[i].name) name = c->seals[i].name;
      break;
    }
  PlaceNameBanner& b = scene->placeBanner;
  // At most 62 bytes of the name, cut on a character boundary.
  CopyUtf8Cut(b.pending.text, 63, name);
  if (b.active || b.current.text[0]) b.fast = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetPlaceName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) SetWorldMapping(c, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* VisualName(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (c && c->visualName.get())
    CVisualNameStart(c->visualName.get(), args[0].text, ScriptArgInt(args[1]), ScriptArgFloat(args[2]),
                     ScriptArgFloat(args[3]), static_cast<float>(ScriptArgInt(args[4])));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* VisualNameEnd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (c && c->visualName.get()) CVisualNameRelease(c->visualName.get());
  return ScriptFinish(done, run, nextPc);
}

// A negative id hides the help; a duration of 0 or less shows it without an end.
const uint8_t* SetRealTimeHelp(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) {
    const int32_t id = ScriptArgInt(args[0]);
    const int32_t duration = ScriptArgInt(args[1]);
    if (id < 0) {
      c->helpId = -1;
      c->helpEndTime = -1;
    } else {
      c->helpId = id;
      const double now = c->scene ? c->scene->gameClock : 0.0;
      c->helpEndTime = duration > 0 ? static_cast<int32_t>(static_cast<int64_t>(now) + duration) : -1;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace talk_cmds

TalkWindow* MessageWindow(GameScene* scene, int32_t n) {
  if (!scene || static_cast<uint32_t>(n) >= static_cast<uint32_t>(kMessageWindowCount)) return nullptr;
  return &scene->talkWindows[kMessageWindowFirst + n];
}

void InstallTalkCommands(ScriptHandler* table) {
  table[0x8007 - kScriptOpBase] = talk_cmds::Message;
  table[0x803F - kScriptOpBase] = talk_cmds::SetName;
  table[0x8040 - kScriptOpBase] = talk_cmds::TalkMes;
  table[0x8041 - kScriptOpBase] = talk_cmds::Message2;
  table[0x8042 - kScriptOpBase] = talk_cmds::WaitPrompt;
  table[0x8043 - kScriptOpBase] = talk_cmds::ClosePrompt;
  table[0x80D1 - kScriptOpBase] = talk_cmds::SetPlaceName;
  table[0x8115 - kScriptOpBase] = talk_cmds::VisualName;
  table[0x8126 - kScriptOpBase] = talk_cmds::TalkPopup;
  table[0x8133 - kScriptOpBase] = talk_cmds::WaitCloseWindow;
  table[0x8139 - kScriptOpBase] = talk_cmds::SetName2;
  table[0x813A - kScriptOpBase] = talk_cmds::OpenMessage;
  table[0x813B - kScriptOpBase] = talk_cmds::CloseMessage;
  table[0x813C - kScriptOpBase] = talk_cmds::WaitCloseMessage;
  table[0x8168 - kScriptOpBase] = talk_cmds::SetRealTimeHelp;
  table[0x8185 - kScriptOpBase] = talk_cmds::VisualNameEnd;
  table[0x81D0 - kScriptOpBase] = talk_cmds::AddInfoText;
  table[0x81D1 - kScriptOpBase] = talk_cmds::ShowPlaceName;
}
