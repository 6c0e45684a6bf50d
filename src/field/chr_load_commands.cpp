#include "field/chr_load_commands.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_flags.h"
#include "chara/char_model.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "field/async_load.h"
#include "field/chr_definitions.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/loading_screen.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "game/script_command_context.h"
#include "hal/clock.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "table/motion_pool.h"
#include "table/object_set.h"

namespace {

constexpr uint32_t kReleaseObject = 10;
constexpr int32_t kRequestReleaseChrs = 47;
constexpr int32_t kRequestRebuildAutoChrs = 53;
constexpr int32_t kFlagLoadingScreen = 29;
constexpr int32_t kLoadingKind = 1;
constexpr int32_t kWaitLimitMs = 24000;
constexpr int32_t kLoaderWaitStep = 8;
constexpr int32_t kLoaderNormalStep = 2;
constexpr int32_t kDebrisKinds = 0xf0000;
constexpr float kFarAway = -999999.0f;
constexpr int32_t kFramesPerSecond = 30;
constexpr int32_t kLabelBytes = 64;  // 63 characters kept

ChrLoadHooks& LoadHooks() { return GetChrLoadArea().hooks; }

// The loading screen with flag 29 raised for its start, so that what it starts knows it was
// asked for by a load.
void ShowLoadingScreen(GameContext* c) {
  const int32_t old = c->gameFlags[kFlagLoadingScreen];
  c->gameFlags[kFlagLoadingScreen] = 1;
  if (LoadHooks().loadingScreen) LoadHooks().loadingScreen(c, kLoadingKind);
  c->gameFlags[kFlagLoadingScreen] = old;
}

CCharMgr* ChrAt(SceneObject* object) { return object ? AsCharMgr(ArrangeOf(object)) : nullptr; }

// Every character a reference names. Collected before anything is done to them: a deletion
// queues its object for release, which the reference's later matches skip, so deleting while
// counting matches would pass over every other object.
std::vector<CCharMgr*> AllMatches(GameContext* c, const char* text, ScriptTarget* owner) {
  std::vector<CCharMgr*> out;
  auto* self = dynamic_cast<SceneObject*>(owner);
  for (int32_t n = 0;; ++n) {
    SceneObject* object = ParseObjectRef(c, text, self, n);
    if (!object) break;
    if (CCharMgr* chr = ChrAt(object)) out.push_back(chr);
  }
  return out;
}

CCharMgr* FirstMatch(GameContext* c, const char* text, ScriptTarget* owner) {
  return c ? ChrAt(ParseObjectRef(c, text, dynamic_cast<SceneObject*>(owner), 0)) : nullptr;
}

// Out of the game at once, released once the frames that may still draw it are done.
void DeleteCharacter(CCharMgr* chr) {
  if (GetAtodeRecord()) SetAtode(kReleaseObject, static_cast<CArrangeBase*>(chr), 0);
  chr->SetPos(kFarAway, 0.0f, 0.0f);
  chr->m_flags &= ~static_cast<uint32_t>(kCharFlagNeverCulled);
  chr->m_flags |= kCharFlagParked | kCharFlagHidden;
}

const uint8_t* LoadChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  if (CCharMgr* chr = FirstMatch(c, args[0].text, owner); chr && !chr->m_hasModel) {
    if (!(LoadHooks().framesBusy && LoadHooks().framesBusy())) ShowLoadingScreen(c);
    if (LoadHooks().loadModel) LoadHooks().loadModel(chr);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ReleaseChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = FirstMatch(ScriptGameContext(), args[0].text, owner)) chr->m_loadPending = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ReleaseChrGo(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  // The root record's immediate-release switch: released characters go at once, not after the
  // frame.
  if (c && c->releaseNow) {
    if (LoadHooks().releaseRequested) LoadHooks().releaseRequested(c ? c->scene : nullptr);
  } else if (GetAtodeRecord()) {
    SetAtode(kRequestReleaseChrs, nullptr, 0);
  }
  return ScriptFinish(done, run, nextPc);
}

int32_t KindBits(const char* kind) {
  if (std::strcmp(kind, "PC") == 0) return 1;
  if (std::strcmp(kind, "NPC") == 0) return 2;
  if (std::strcmp(kind, "MONS") == 0) return 4;
  if (std::strcmp(kind, "OBJ") == 0) return 8;
  return 0;
}

// An existing character of that name and kind is taken back into the map instead of a new one.
void ReuseCharacter(CCharMgr* chr, const ScriptArg* args) {
  ParseCharOptions(chr, args[4].text);
  ChrLoadArea& area = GetChrLoadArea();
  for (int32_t i = 0; i < area.autoChrCount; ++i) {
    AutoChrRecord& r = area.autoChrs[i];
    if (r.chr != chr) continue;
    r.keep = 1;
    r.hide = 0;
    if (chr->m_hasModel) chr->m_tempHide = 0;
  }
  SafeCopyString(chr->m_text, args[1].text, sizeof chr->m_text);
  if (ScriptArgInt(args[6]) != 0) chr->m_temporary = 1;
}

const uint8_t* CreateChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t kind = KindBits(args[2].text);
  const bool temporary = ScriptArgInt(args[6]) != 0;
  CCharMgr* existing = FirstMatch(c, args[0].text, nullptr);
  if (existing && (existing->m_kind & kind) == kind) {
    ReuseCharacter(existing, args);
    return ScriptFinish(done, run, nextPc);
  }
  const char* colon = c ? std::strchr(args[5].text, ':') : nullptr;
  if (!colon) return ScriptFinish(done, run, nextPc);
  char folder[32];
  char file[16];
  const size_t folderBytes = static_cast<size_t>(colon - args[5].text);
  SafeCopyString(folder, args[5].text, folderBytes + 1 < sizeof folder ? folderBytes + 1 : sizeof folder);
  SafeCopyString(file, colon + 1, sizeof file);
  ShowLoadingScreen(c);
  if (kind != 0 && LoadHooks().createFromDefinition) {
    const ChrDefinitionRequest request{args[3].text, folder, args[4].text, Vec4{-100000.0f, 0.0f, 0.0f, 0.0f},
                                       args[0].text, args[1].text, nullptr, -1, 1.0f, file, kind};
    CCharMgr* made = LoadHooks().createFromDefinition(request);
    if (made && temporary) made->m_temporary = 1;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DeleteChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameContext* c = ScriptGameContext())
    for (CCharMgr* chr : AllMatches(c, args[0].text, owner)) DeleteCharacter(chr);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LoadMtd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  char base[260];
  PathBaseName(base, args[0].text, sizeof base);
  for (char* p = base; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  const ChrLoadHooks& h = LoadHooks();
  if (c && !(h.motionSetLoaded && h.motionSetLoaded(base)) && h.loadMotionSet) {
    // A full pool refuses the reader with its own message and nothing is shown.
    if (!h.motionPoolHasRoom || h.motionPoolHasRoom()) ShowLoadingScreen(c);
    h.loadMotionSet(c, args[0].text);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ClearDebris(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  for (int32_t i = 0; c && c->scene && i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    if (!object || (object->Kind() & kDebrisKinds) == 0) continue;
    if (LoadHooks().endDebrisLife) LoadHooks().endDebrisLife(object);
    // A piece already queued (collected, faded or out of view) is not queued twice.
    if (GetAtodeRecord() && !ObjectIsGone(object)) SetAtode(kReleaseObject, object, 2);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DestroyObj(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (c && LoadHooks().destroyGroupObjsNear) {
    const Vec4 point{ScriptArgFloat(args[0]), ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), 0.0f};
    LoadHooks().destroyGroupObjsNear(c->scene, point, ScriptArgFloat(args[3]), ScriptArgInt(args[4]),
                                 ScriptArgInt(args[5]), 0, ScriptArgInt(args[6]) != 0);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChangeChrScript(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = FirstMatch(ScriptGameContext(), args[0].text, owner)) {
    chr->StopScriptSlot(&chr->m_scriptA);
    SafeCopyString(chr->m_scriptLabel, args[1].text, kLabelBytes);
    StartCharScript(chr);
  }
  return ScriptFinish(done, run, nextPc);
}

// The event (talk) label and the death label are the character's two placement texts.
const uint8_t* ChangeChrEventScript(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                    ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = FirstMatch(ScriptGameContext(), args[0].text, owner))
    SafeCopyString(chr->m_placeText1, args[1].text, kLabelBytes);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChangeChrDeadScript(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = FirstMatch(ScriptGameContext(), args[0].text, owner))
    SafeCopyString(chr->m_placeText2, args[1].text, kLabelBytes);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetArgInitPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameContext* c = ScriptGameContext()) {
    const Vec4 p{ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), 0.0f};
    for (CCharMgr* chr : AllMatches(c, args[0].text, owner)) chr->m_placedPos = p;
  }
  return ScriptFinish(done, run, nextPc);
}

bool AutoChrsLoading(GameScene* scene) {
  const AreaChangeHooks& h = GetFieldArea().areaChange;
  return scene && h.objectSetLoading && h.objectSetLoading(scene);
}

// Finishes, and the thread goes on in the next frame, after the request has been carried out.
const uint8_t* RebuildAutoChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t mode = ScriptArgInt(args[0]);
  if (c && mode != 0 && AutoChrsLoading(c->scene)) ShowLoadingScreen(c);
  if (GetAtodeRecord()) SetAtode(kRequestRebuildAutoChrs, reinterpret_cast<void*>(static_cast<intptr_t>(mode)), 0);
  ScriptFinish(done, run, nextPc);
  run->cont = 0;
  return nextPc;
}

double NowMs(const hal::Clock& clock) {
  return static_cast<double>(clock.Counter()) * 1000.0 / static_cast<double>(clock.Frequency());
}

// Blocks the main thread while the map's automatic characters load, for at most the limit (and
// never more than 24 s). The loader's locks are let go meanwhile so that its jobs can finish.
const uint8_t* WaitAutoChrLoading(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  int32_t limit = ScriptArgInt(args[0]);
  if (limit < 0 || limit > kWaitLimitMs) limit = kWaitLimitMs;
  const hal::Clock& clock = GetChrLoadArea().clock ? *GetChrLoadArea().clock : hal::SystemClock();
  const AreaChangeHooks& objectSet = GetFieldArea().areaChange;
  GameScene* scene = c ? c->scene : nullptr;
  const double start = NowMs(clock);
  AsyncLoadSetStartBudget(kLoaderWaitStep);
  const int32_t held = AsyncLoadLockLeave();
  for (int32_t pass = 1;; ++pass) {
    if (pass == 2 && c) ShowLoadingScreen(c);
    const int32_t workLeft = scene && objectSet.objectSetLoadStep ? objectSet.objectSetLoadStep(scene) : 0;
    AsyncLoadService(true);
    clock.Sleep(1);
    if (NowMs(clock) - start >= limit) break;
    if (workLeft <= 0 && !AutoChrsLoading(scene)) break;
  }
  AsyncLoadLockEnter(held);
  AsyncLoadSetStartBudget(kLoaderNormalStep);
  return ScriptFinish(done, run, nextPc);
}

// Splits a floating line into at most three lines at "\n" (backslash, n), CR or LF (a CR-LF or
// LF-CR pair counts once), skipping the blanks that start the next line. A multi-byte character
// is copied with its continuation bytes only: a text cut in the middle of one ends at its zero.
int32_t SplitAutoMes(const char* text, char lines[3][kScriptArgText]) {
  int32_t line = 0;
  size_t len = 0;
  const char* p = text;
  lines[0][0] = 0;
  auto endLine = [&] {
    lines[line][len] = 0;
    line += 1;
    len = 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (line < 3) lines[line][0] = 0;
  };
  while (*p && line < 3) {
    if (p[0] == '\\' && p[1] == 'n') {
      p += 2;
      endLine();
      continue;
    }
    if (*p == '\r' || *p == '\n') {
      const char first = *p++;
      if ((*p == '\r' || *p == '\n') && *p != first) ++p;
      endLine();
      continue;
    }
    const auto lead = static_cast<unsigned char>(*p);
    int32_t follow = 0;
    if (lead >= 0xF0 && lead < 0xF8) {
      follow = 3;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      follow = 2;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      follow = 1;
    } else if (lead >= 0x80) {
      ErrorLog("this code isn't UTF 1st byte code.\n");
    }
    if (len + 1 < kScriptArgText) lines[line][len++] = *p;
    ++p;
    for (; follow > 0 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; --follow, ++p)
      if (len + 1 < kScriptArgText) lines[line][len++] = *p;
  }
  if (line < 3) {
    lines[line][len] = 0;
    line += 1;
  }
  return line;
}

const uint8_t* TalkAutoMes(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  if (c && LoadHooks().speechPopup) {
    char lines[3][kScriptArgText];
    const int32_t count = SplitAutoMes(args[1].text, lines);
    const int32_t frames = ScriptArgInt(args[2]) * kFramesPerSecond;
    const float radius = ScriptArgFloat(args[3]);
    for (CCharMgr* chr : AllMatches(c, args[0].text, owner))
      LoadHooks().speechPopup(chr, lines[0], count > 1 ? lines[1] : nullptr, count > 2 ? lines[2] : nullptr, frames,
                          radius * radius);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AutoBGM(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg*, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) BgmAutoSelect(c->bgmStates.get());
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetAutoChrTempNoRelease(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                       ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t id = ScriptArgInt(args[0]);
  const uint8_t keep = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  ChrLoadArea& area = GetChrLoadArea();
  for (int32_t i = 0; i < area.autoChrCount; ++i)
    if (area.autoChrs[i].id == id) area.autoChrs[i].keep = keep;
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

ChrLoadArea& GetChrLoadArea() { return GetFieldArea().chrLoad; }

void ApplyChrReleases(GameScene* scene) {
  // The draw thread may still hold the models let go below.
  DrainDrawQueue(scene && scene->context ? scene->context->kernel : nullptr);
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* chr = AsCharMgr(ArrangeAt(i));
    if (!chr || !(chr->m_kind & 0xFF) || !chr->m_loadPending || !chr->m_hasModel) continue;
    if (chr->m_objSetIndex < 0 || chr->m_objSetIndex >= kObjectSetRows) {
      ErrorLog("GetObjSet id hen\n");
      continue;
    }
    chr->m_hidden = 1;
    SetMotionIDAndDataLoad_SetData(chr, 2, chr->m_kind);
    chr->m_hasModel = 0;
    // The row's shared model goes with the last character that draws it.
    bool shared = false;
    for (int32_t k = 0; k < ArrangeCount() && !shared; ++k) {
      const CCharMgr* other = AsCharMgr(ArrangeAt(k));
      shared = other && other != chr && (other->m_kind & 0xFF) && other->m_hasModel &&
               other->m_objSetSub == chr->m_objSetSub && other->m_objSetIndex == chr->m_objSetIndex;
    }
    if (!shared) ResetObjectSetModel(chr->m_objSetSub, chr->m_objSetIndex);
    CharAtariRemoveOwner(chr);
    CharAtariRebuild(chr, 17);
    if (chr->m_objFlags & kCharObjFlagOwnShapes) CharAtariSetOwnFlags(chr, 0x2800);
    SetCharRole(chr, chr->m_kind);
    chr->m_loadPending = 0;
    chr->m_hidden = 0;
  }
}

void RebuildAutoChrRequest(GameScene*, int32_t) {
  // The map's object set keeps no characters of its own yet, so a rebuild has nothing to redo;
  // the temporary characters go either way.
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* chr = AsCharMgr(ArrangeAt(i));
    if (chr && chr->m_kind != 0 && chr->m_temporary && !ObjectIsGone(chr)) DeleteCharacter(chr);
  }
}

void InstallChrLoadCommands(ScriptHandler* table) {
  table[0x801E - kScriptOpBase] = ClearDebris;
  table[0x809B - kScriptOpBase] = DestroyObj;
  table[0x8116 - kScriptOpBase] = SetArgInitPos;
  table[0x8176 - kScriptOpBase] = LoadChr;
  table[0x8177 - kScriptOpBase] = ReleaseChr;
  table[0x8178 - kScriptOpBase] = ReleaseChrGo;
  table[0x81B0 - kScriptOpBase] = ChangeChrScript;
  table[0x81C8 - kScriptOpBase] = RebuildAutoChr;
  table[0x81C9 - kScriptOpBase] = WaitAutoChrLoading;
  table[0x81CA - kScriptOpBase] = TalkAutoMes;
  table[0x81CB - kScriptOpBase] = AutoBGM;
  table[0x81CC - kScriptOpBase] = SetAutoChrTempNoRelease;
  table[0x81CD - kScriptOpBase] = LoadMtd;
  table[0x81CE - kScriptOpBase] = CreateChr;
  table[0x81CF - kScriptOpBase] = DeleteChr;
  table[0x821B - kScriptOpBase] = ChangeChrEventScript;
  table[0x821C - kScriptOpBase] = ChangeChrDeadScript;

  ChrLoadHooks& h = LoadHooks();
  h.loadModel = [](CCharMgr* chr) { return ReloadObjectSet(chr); };
  h.loadingScreen = BeginLoadingScreen;
  h.releaseRequested = ApplyChrReleases;
  h.createFromDefinition = [](const ChrDefinitionRequest& q) {
    return LoadChrMtd(CurrentScene(), q.definition, nullptr, q.options, q.position.x, q.position.y, q.position.z,
                      q.name, q.display, nullptr, 0, q.scale, q.folder, q.file, q.kind);
  };
  h.motionSetLoaded = [](const char* base) { return MotionPoolFind(&GamePool(kPoolMotScr), base) != nullptr; };
  h.motionPoolHasRoom = [] {
    const TCMemMgr& pool = GamePool(kPoolMotScr);
    return pool.count < pool.OverNum - 1;
  };
  h.loadMotionSet = [](GameContext* c, const char* path) {
    MotionPoolLoad(&GamePool(kPoolMotScr), c->objectSets.get(), DataPath(GetPathState(), path), 0);
  };
  SceneRequestHooks& requests = GetSceneRequestHooks();
  requests.kinds[kRequestReleaseChrs] = [](GameScene* scene, void*) {
    if (LoadHooks().releaseRequested) LoadHooks().releaseRequested(scene);
  };
  requests.kinds[kRequestRebuildAutoChrs] = [](GameScene* scene, void* mode) {
    RebuildAutoChrRequest(scene, static_cast<int32_t>(reinterpret_cast<intptr_t>(mode)));
  };
}
