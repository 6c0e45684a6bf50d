#include "fieldobj/map_object_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "field/area_change.h"
#include "field/attached_args.h"
#include "field/field_map.h"
#include "field/map_frame.h"
#include "field/script_command_chr.h"
#include "field/submaps.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/inst_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/loading_screen.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "game/script_command_context.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "platform/frame_timer.h"
#include "player/camera.h"

namespace map_object_commands {
namespace {

constexpr float kDegToRad = 0.0174533f;
constexpr int32_t kRequestAreaChange = 54;
constexpr const char* kRandomDungeonArg = "map/randun/randun.arg";

MapObjectCommandHooks& Hooks() { return GetFieldObjArea().mapCommandHooks; }

Vec4 ArgVec(const ScriptArg* args, int32_t first) {
  return Vec4{ScriptArgFloat(args[first]), ScriptArgFloat(args[first + 1]), ScriptArgFloat(args[first + 2]), 0.0f};
}

// Every live instance of every class, in pool order, whose name the pattern selects.
template <class Visit>
void ForMatchingInstances(const char* pattern, bool allowPrefix, Visit&& visit) {
  for (int32_t s = 0; s < InstObjSetCount(); ++s) {
    CSIObject* set = InstObjSetAt(s);
    for (int32_t k = 0; k < set->usedCount; ++k) {
      SIInstance& instance = set->instances[k];
      if (instance.freed) continue;
      const bool match = allowPrefix ? InstNameMatches(pattern, instance.name)
                                     : std::strcmp(pattern, instance.name) == 0;
      if (match) visit(set, instance);
    }
  }
}

// ---- Instanced objects -------------------------------------------------------------------

const uint8_t* CreateInstObj(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  InstObjRequest request{};
  request.modelName = args[0].text;
  request.instanceName = args[1].text;
  request.position = ArgVec(args, 2);
  const Vec4 degrees = ArgVec(args, 5);
  request.rotation = Vec4{degrees.x * kDegToRad, degrees.y * kDegToRad, degrees.z * kDegToRad, 0.0f};
  request.scale = ArgVec(args, 8);
  request.drawFlag = 1;
  request.keepFlag = ScriptArgInt(args[11]) != 0 ? 1 : 0;
  if (!FindOrCreateInstObj(ScriptGameScene(), request)) ErrorLog("CreateInstObj Failed.\n");
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DeleteInstObj(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  for (int32_t s = InstObjSetCount() - 1; s >= 0; --s) {
    CSIObject* set = InstObjSetAt(s);
    for (int32_t k = set->usedCount - 1; k >= 0; --k)
      if (!set->instances[k].freed && std::strcmp(set->instances[k].name, args[0].text) == 0)
        set->DeleteInstance(&set->instances[k]);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjShowState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const uint8_t shown = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  ForMatchingInstances(args[0].text, true, [&](CSIObject* set, SIInstance& instance) {
    instance.drawFlag = shown;
    set->OnInstanceMoved(&instance);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjSetPos(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const Vec4 v = ArgVec(args, 1);
  ForMatchingInstances(args[0].text, false, [&](CSIObject* set, SIInstance& instance) {
    instance.basePosition = v;
    set->OnInstanceMoved(&instance);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjSetRot(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const Vec4 v = ArgVec(args, 1);
  ForMatchingInstances(args[0].text, false, [&](CSIObject* set, SIInstance& instance) {
    instance.baseRotation = v;
    set->OnInstanceMoved(&instance);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjSetScl(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  Vec4 v = ArgVec(args, 1);
  v.w = (v.x + v.y + v.z) * 0.333333f;
  ForMatchingInstances(args[0].text, false, [&](CSIObject* set, SIInstance& instance) {
    instance.baseScale = v;
    set->OnInstanceMoved(&instance);
  });
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjExistState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const bool exists = ScriptArgInt(args[1]) != 0;
  for (int32_t s = 0; s < InstObjSetCount(); ++s) InstObjSetAt(s)->SetExistState(-1, args[0].text, exists ? 1 : 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjExistStateByChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*,
                                      ScriptRunState* run, ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[2].text, owner);
  if (!chr) return ScriptFinish(done, run, nextPc);
  const char* pattern = args[0].text;
  const bool exists = ScriptArgInt(args[1]) != 0;
  const Vec4 at = *chr->GetPos();
  const float facing = chr->m_yaw;
  const float fx = -std::sin(facing), fy = -std::cos(facing);
  const float distance = ScriptArgFloat(args[3]);
  const float limitSq = distance * distance;
  const float halfAngle = ScriptArgFloat(args[4]) * kDegToRad;
  for (int32_t s = 0; s < InstObjSetCount(); ++s) {
    CSIObject* set = InstObjSetAt(s);
    for (int32_t k = 0; k < set->usedCount; ++k) {
      const SIInstance& instance = set->instances[k];
      if (instance.freed) continue;
      const float dx = instance.position.x - at.x, dy = instance.position.y - at.y, dz = instance.position.z - at.z;
      if (dx * dx + dy * dy + dz * dz > limitSq) continue;
      const float flat = std::sqrt(dx * dx + dy * dy);
      const float nx = flat > 0.0f ? dx / flat : 0.0f, ny = flat > 0.0f ? dy / flat : 0.0f;
      // A zero direction gives a right angle: such an instance is taken for a half angle above 90.
      const float angle = std::acos(std::clamp(nx * fx + ny * fy, -1.0f, 1.0f));
      if (!(halfAngle > angle)) continue;
      if (pattern[0] && !InstNameMatches(pattern, instance.name)) continue;
      set->SetExistState(k, nullptr, exists ? 1 : 0);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* InstObjEnableInKessmoor(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*,
                                       ScriptRunState* run, ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const uint32_t hash = InstObjNameHash(args[0].text);
  const uint8_t on = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  for (int32_t s = 0; s < InstObjSetCount(); ++s) {
    CSIObject* set = InstObjSetAt(s);
    if (set->nameHash == hash && std::strcmp(set->name, args[0].text) == 0) set->kessmoorView = on;
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Submaps -----------------------------------------------------------------------------

CSubMap* FindSubMap(const char* name) {
  for (int32_t k = 0; k < SubMapCount(); ++k) {
    CSubMap* s = SubMapAtIndex(k);
    const char* own = s && s->lod.baseName ? s->lod.baseName : "";
    if (s && std::strcmp(own, name) == 0) return s;
  }
  return nullptr;
}

const uint8_t* SetSubmapLevel(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (CSubMap* s = FindSubMap(args[0].text)) {
    const int32_t level = ScriptArgInt(args[1]);
    const bool forced = level >= 0 && level <= 4;
    s->lod.levelCap = forced ? level : -1;
    if (forced && level < s->lod.level) s->lod.level = level;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetSubmapLevel(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (CSubMap* s = FindSubMap(args[0].text)) s->lod.levelCap = -1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ResetSubmapLevelAll(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg*, ScriptTarget*) {
  for (int32_t k = 0; k < SubMapCount(); ++k)
    if (CSubMap* s = SubMapAtIndex(k)) s->lod.levelCap = -1;
  return ScriptFinish(done, run, nextPc);
}

bool AnySubMapLoading() {
  for (int32_t k = 0; k < SubMapCount(); ++k) {
    const CSubMap* s = SubMapAtIndex(k);
    if (!s) continue;
    for (int32_t level = 0; level < kLodLevels; ++level)
      if (s->lod.levelSlots[level] >= 0 && s->lod.levelJobs[level] != 0) return true;
  }
  return false;
}

bool AnyObjectBusy(GameScene* scene) {
  const AreaChangeHooks& h = GetAreaChangeHooks();
  return h.anyMapObjectBusy && h.anyMapObjectBusy(scene);
}

const uint8_t* WaitUpdateSubMap(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t style = std::clamp(ScriptArgInt(args[0]), 0, 3);
  CameraRecenter(&scene->sceneCamera);
  if (FieldScene* field = SceneField(scene)) MapModelsUpdate(field);
  SceneTickCall(kTickRefreshMapObjectStates, scene, 0.0f);
  if (!AnySubMapLoading()) return ScriptFinish(done, run, nextPc);
  if (style != 3 && Hooks().loadingScreen) {
    const int32_t old = c->gameFlags[kFlagLoadingScreenHeld];
    c->gameFlags[kFlagLoadingScreenHeld] = 1;
    Hooks().loadingScreen(c, style + 1);
    c->gameFlags[kFlagLoadingScreenHeld] = old;
  }
  // The wait stays inside the statement, but on a clock: past the limit the game goes on.
  const FrameTimer* timer = GetFrameTimer();
  const double start = FrameTimerNowMs(timer);
  while (AnyObjectBusy(scene)) {
    if (FrameTimerNowMs(timer) - start > kSubMapWaitLimitMs) {
      ErrorLog("WaitUpdateSubMap: map objects still busy, wait given up\n");
      break;
    }
    SceneTickCall(kTickRefreshMapObjectStates, scene, 0.0f);
    if (timer->clock) timer->clock->Sleep(0);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Extra arrangements and the random dungeon ---------------------------------------------

const uint8_t* LoadAddArgCommand(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (FieldScene* field = SceneField(ScriptGameScene()))
    LoadAddArg(field, args[0].text, ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]),
               ScriptArgFloat(args[4]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LoadRandomDungeon(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) {
    c->randomDungeonNumber = ScriptArgInt(args[0]);
    QueueSceneRequestText(kRequestAreaChange, kRandomDungeonArg);
  }
  return ScriptFinishForFrame(done, run, nextPc);
}

const uint8_t* CreateRandomDungeonSeed(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*,
                                       ScriptRunState* run, ScriptThread*, ScriptArg* args, ScriptTarget*) {
  DungeonSeedArgs seed{};
  seed.layout = ScriptArgInt(args[1]);
  for (int32_t k = 0; k < 8; ++k) seed.features[k] = ScriptArgInt(args[2 + k]);
  seed.sizeLow = ScriptArgInt(args[10]);
  seed.sizeHigh = ScriptArgInt(args[11]);
  seed.optionA = ScriptArgInt(args[12]);
  seed.optionB = ScriptArgInt(args[13]);
  seed.variant = ScriptArgInt(args[14]);
  seed.seedByte = ScriptArgInt(args[15]);
  const uint32_t word = BuildDungeonSeedWord(seed);
  if (GameContext* c = ScriptGameContext()) SetFlag(c, ScriptArgInt(args[0]), static_cast<int32_t>(word));
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace map_object_commands

uint32_t BuildDungeonSeedWord(const DungeonSeedArgs& a) {
  int32_t low = std::clamp(a.sizeLow, 0, 7), high = std::clamp(a.sizeHigh, 0, 7);
  if (low > high) std::swap(low, high);
  const int32_t size = low != high ? low + hal::CrtRand() % (high - low) : low;
  const uint32_t variant = static_cast<uint32_t>(a.variant) <= 3 ? static_cast<uint32_t>(a.variant)
                                                                  : static_cast<uint32_t>(hal::CrtRand() % 4);
  const uint32_t seed = static_cast<uint32_t>(a.seedByte) <= 255 ? static_cast<uint32_t>(a.seedByte)
                                                                  : static_cast<uint32_t>(hal::CrtRand() % 256);
  const uint32_t m = size <= 3 ? static_cast<uint32_t>(size / 2 + 2) : 4u;
  uint32_t word = seed | (variant << 10) | ((seed % m) << 12) | (a.optionB != 0 ? 1u << 14 : 0u) |
                  (static_cast<uint32_t>(size) << 15) | (a.optionA != 0 ? 1u << 18 : 0u);
  for (int32_t f = 1; f <= 4; ++f)
    if (std::find(a.features, a.features + 8, f) != a.features + 8) word |= 1u << (19 + f);
  uint32_t layout = static_cast<uint32_t>(a.layout);
  if (layout > 3) {
    const uint32_t k = size <= 2 ? 2u : (size == 7 && a.optionA != 0 && a.optionB != 0 ? 4u : 3u);
    layout = word % k;
  }
  return word | (layout << 29);
}

void InstallMapObjectCommands(ScriptHandler* table) {
  using namespace map_object_commands;
  table[0x8214 - kScriptOpBase] = CreateInstObj;
  table[0x8215 - kScriptOpBase] = DeleteInstObj;
  table[0x81B3 - kScriptOpBase] = InstObjShowState;
  table[0x81B4 - kScriptOpBase] = InstObjSetPos;
  table[0x81B5 - kScriptOpBase] = InstObjSetRot;
  table[0x81B6 - kScriptOpBase] = InstObjSetScl;
  table[0x8205 - kScriptOpBase] = InstObjExistState;
  table[0x8234 - kScriptOpBase] = InstObjExistStateByChr;
  table[0x8231 - kScriptOpBase] = InstObjEnableInKessmoor;
  table[0x8237 - kScriptOpBase] = SetSubmapLevel;
  table[0x8238 - kScriptOpBase] = ResetSubmapLevel;
  table[0x8239 - kScriptOpBase] = ResetSubmapLevelAll;
  table[0x8216 - kScriptOpBase] = WaitUpdateSubMap;
  table[0x81C3 - kScriptOpBase] = LoadAddArgCommand;
  table[0x81A6 - kScriptOpBase] = LoadRandomDungeon;
  table[0x81A7 - kScriptOpBase] = CreateRandomDungeonSeed;
  MapObjectCommandHooks& h = Hooks();
  if (!h.loadingScreen) h.loadingScreen = BeginLoadingScreen;
}
