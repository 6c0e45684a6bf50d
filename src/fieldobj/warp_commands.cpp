#include "fieldobj/warp_commands.h"

#include <algorithm>
#include <cstring>

#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/script_command_context.h"

namespace warp_commands {
namespace {

constexpr int32_t kCheckPointFlags[4] = {501, 502, 559, 560};
constexpr int32_t kCheckPointsPerFlag = 31;

WarpCommandHooks& Hooks() { return GetFieldObjArea().warpHooks; }

int8_t* DisableList(GameScene* scene) { return scene->fieldControl.warpDisable; }

// ---- Checkpoints -------------------------------------------------------------------------

const uint8_t* SetCheckPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  int32_t flag = 0, bit = 0;
  GameContext* c = ScriptGameContext();
  if (c && CheckPointFlagBit(ScriptArgInt(args[0]), &flag, &bit))
    SetFlag(c, flag, static_cast<int32_t>(static_cast<uint32_t>(GetFlag(c, flag)) | (1u << bit)));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DelCheckPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  int32_t flag = 0, bit = 0;
  GameContext* c = ScriptGameContext();
  if (c && CheckPointFlagBit(ScriptArgInt(args[0]), &flag, &bit))
    SetFlag(c, flag, static_cast<int32_t>(static_cast<uint32_t>(GetFlag(c, flag)) & ~(1u << bit)));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetCheckPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) {
    int32_t flag = 0, bit = 0;
    const bool set = CheckPointFlagBit(ScriptArgInt(args[1]), &flag, &bit) &&
                     ((static_cast<uint32_t>(GetFlag(c, flag)) >> bit) & 1u) != 0;
    SetFlag(c, ScriptArgInt(args[0]), set ? 1 : 0);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CheckCheckPoint(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameContext* c = ScriptGameContext()) {
    SceneObject* point = ParseObjectRef(c, args[0].text, dynamic_cast<SceneObject*>(owner), 0);
    if (point && point->Kind() == kObjectKindWarpPoint && Hooks().touchWarpPoint) Hooks().touchWarpPoint(point);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- The warp-disable list and the warp under way ----------------------------------------

const uint8_t* AddWarpDisableList(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) AddWarpDisableRange(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* DelWarpDisableList(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) DelWarpDisableRange(scene, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WarpCancel(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameContext* c = ScriptGameContext()) {
    SetFlag(c, kFlagGameMode, 0);
    if (GameScene* scene = c->scene) {
      delete scene->fieldControl.warpTarget;
      scene->fieldControl.warpTarget = nullptr;
    }
    if (Hooks().closeCampBackgrounds) Hooks().closeCampBackgrounds(c);
  }
  return ScriptFinish(done, run, nextPc);
}

void SetModeWhileWarping(int32_t mode) {
  GameContext* c = ScriptGameContext();
  if (c && c->scene && c->scene->fieldControl.warpTarget) SetFlag(c, kFlagGameMode, mode);
}

const uint8_t* WarpPause(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg*, ScriptTarget*) {
  SetModeWhileWarping(0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* WarpResume(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  SetModeWhileWarping(kGameModeWarping);
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace warp_commands

bool CheckPointFlagBit(int32_t n, int32_t* flag, int32_t* bit) {
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kCheckPointCount)) return false;
  *flag = warp_commands::kCheckPointFlags[n / warp_commands::kCheckPointsPerFlag];
  *bit = n % warp_commands::kCheckPointsPerFlag;
  return true;
}

void AddWarpDisableRange(GameScene* scene, int32_t first, int32_t last) {
  int8_t* list = warp_commands::DisableList(scene);
  // Once no entry is free every further number is either held already or dropped, so the walk
  // ends there: a range over the whole integer line takes a few hundred steps, not billions.
  for (int64_t n = first; n <= last; ++n) {
    int32_t freeAt = -1;
    bool held = false;
    for (int32_t k = 0; k < kWarpDisableEntries && !held; ++k) {
      held = list[k] == n;
      if (freeAt < 0 && list[k] == -1) freeAt = k;
    }
    if (freeAt < 0 && !held) return;
    if (!held) list[freeAt] = static_cast<int8_t>(static_cast<uint8_t>(n & 0xFF));
  }
}

void DelWarpDisableRange(GameScene* scene, int32_t first, int32_t last) {
  int8_t* list = warp_commands::DisableList(scene);
  // Only a number a stored byte can equal can be removed.
  const int32_t from = std::max(first, -128);
  const int32_t to = std::min(last, 127);
  for (int32_t n = from; n <= to; ++n) {
    for (int32_t k = 0; k < kWarpDisableEntries; ++k) {
      if (list[k] != n) continue;
      std::memmove(list + k, list + k + 1, static_cast<size_t>(kWarpDisableEntries - 1 - k));
      list[kWarpDisableEntries - 1] = -1;
      break;
    }
  }
}

void InstallWarpCommands(ScriptHandler* table) {
  using namespace warp_commands;
  table[0x8097 - kScriptOpBase] = SetCheckPoint;
  table[0x8155 - kScriptOpBase] = DelCheckPoint;
  table[0x8098 - kScriptOpBase] = GetCheckPoint;
  table[0x821A - kScriptOpBase] = CheckCheckPoint;
  table[0x8162 - kScriptOpBase] = AddWarpDisableList;
  table[0x8174 - kScriptOpBase] = DelWarpDisableList;
  table[0x8172 - kScriptOpBase] = WarpCancel;
  table[0x8226 - kScriptOpBase] = WarpPause;
  table[0x8227 - kScriptOpBase] = WarpResume;
}
