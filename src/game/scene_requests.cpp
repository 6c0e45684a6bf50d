#include "game/scene_requests.h"

#include <cstdio>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/texture/user_target.h"

namespace {

constexpr uint32_t kOverrideBit = 0x1000000u;

// Kinds after whose handling every other queued entry of the same kind and argument is
// cancelled, so that one object queued twice is released once.
bool Purges(int32_t kind) {
  switch (kind) {
    case 10: case 11: case 12: case 22: case 23: case 24: case 25: case 26: case 28: case 29: case 30: case 54:
      return true;
    default:
      return false;
  }
}

const char* FullPath(const char* relative) {
  SceneRequestState& state = GetSceneRequestState();
  const uint32_t index = state.nextPath.fetch_add(1, std::memory_order_relaxed) % kScenePathBuffers;
  char* out = state.paths[index];
  PathState* paths = GetPathState();
  const char* root = paths ? paths->dataFolder : "";
  const int n = std::snprintf(out, sizeof state.paths[index], "%s/%s", root, relative ? relative : "");
  // A path the buffer cannot hold would name another file.
  if (n < 0 || n >= static_cast<int>(sizeof state.paths[index])) {
    ErrorLog("scene: map path too long: %s\n", relative ? relative : "");
    return nullptr;
  }
  return out;
}

void SwitchControlled(GameContext* context, GameScene* scene, intptr_t argument) {
  const SceneRequestHooks& h = GetSceneRequestHooks();
  if (!scene || !h.member) return;
  if (context->gameFlags[558] != 0 && h.leaderDown && h.leaderDown(scene)) return;
  const int32_t leader = h.leaderSlot ? h.leaderSlot(scene) : -1;
  int32_t slots[3];
  int32_t count = 0;
  int32_t leaderIndex = -1;
  for (int32_t place = 0; place < 3; ++place) {
    const int32_t slot = scene->save.partyOrder.member[place];
    if (slot < 0) continue;
    if (slot == leader) leaderIndex = count;
    slots[count++] = slot;
  }
  if (count == 0 || leaderIndex < 0) return;
  SwitchMember members[3];
  bool holdAllowance = argument == 1;
  for (int32_t i = 0; i < count; ++i) {
    h.member(scene, slots[i], &members[i]);
    if (members[i].exists && members[i].alive && members[i].holdTimer <= 0.0f) holdAllowance = false;
  }
  const bool override = (context->sceneState & kOverrideBit) != 0;
  bool qualifies[3] = {};
  for (int32_t i = 0; i < count; ++i) {
    const SwitchMember& m = members[i];
    qualifies[i] = m.exists && (slots[i] > 19 || override || !m.locked) && m.stateTimer <= 0.0f &&
                   (m.holdTimer <= 0.0f || holdAllowance) && !m.carried && m.alive;
  }
  const int32_t chosen = ChooseSwitchPlace(slots, count, leaderIndex, argument == 1, qualifies);
  if (chosen < 0 || chosen == leaderIndex) return;
  const bool force = (context->sceneState & 0x1u) != 0 ||
                     (!override && h.leaderRideActive && h.leaderRideActive(scene));
  if (h.selectControlChr) h.selectControlChr(scene, slots[chosen], force);
  if (h.transferControlChr)
    h.transferControlChr(scene, leader, slots[chosen], argument == 2, force, context->gameFlags[558] != 0);
}

// The releases the game does itself when no area has put its own hook in the kind's place:
// model trees, plain blocks and the renderer's draw-time resources. True when handled.
bool BuiltinRelease(GameContext* context, int32_t kind, void* argument) {
  switch (kind) {
    case 14:
      if (auto* node = static_cast<CNode*>(argument)) {
        node->Release(0);
        delete node;
      }
      return true;
    case 40:
      if (auto* record = static_cast<SceneNodeRelease*>(argument); record && record->node) {
        record->node->Release(record->flag);
        delete record->node;
        record->node = nullptr;
      }
      return true;
    case 27:
      MemFree(argument);
      return true;
    case kSceneRequestAsyncRelease:
      CAsyncMgrPoolRemove(static_cast<AsyncLoadRequest*>(argument));
      return true;
    case 36:
      if (argument && context && context->kernel) FreeAfterDraw(context->kernel, static_cast<uint8_t*>(argument));
      return true;
    case 46:
      // A blurred picture's level target, kept until the frames that read it are done.
      if (context && context->kernel) ReleaseUserRenderTarget(context->kernel, static_cast<UserRenderTarget*>(argument));
      return true;
    case 37:
      if (context && context->kernel)
        ReleaseCaptureTex(context->kernel, static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)));
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t ChooseSwitchPlace(const int32_t slots[3], int32_t count, int32_t leaderIndex, bool previous,
                          const bool qualifies[3]) {
  (void)slots;
  if (count < 2 || leaderIndex < 0 || leaderIndex >= count) return -1;
  const int32_t first = previous ? (leaderIndex + count - 1) % count : (leaderIndex + 1) % count;
  if (qualifies[first]) return first;
  const int32_t second = previous ? (leaderIndex + 1) % count : (leaderIndex + count - 1) % count;
  if (second != leaderIndex && qualifies[second]) return second;
  return -1;
}

bool QueueSceneRequestText(int32_t kind, const char* text) {
  if (!text || !GetAtodeRecord()) return false;
  SceneRequestState& state = GetSceneRequestState();
  const uint32_t index = state.nextText.fetch_add(1, std::memory_order_relaxed) % kScenePathBuffers;
  char* copy = state.texts[index];
  const int n = std::snprintf(copy, sizeof state.texts[index], "%s", text);
  if (n < 0 || n >= static_cast<int>(sizeof state.texts[index])) {
    ErrorLog("scene: request text too long: %s\n", text);
    return false;
  }
  SetAtode(static_cast<uint32_t>(kind), copy, 0);
  return true;
}

void SetSceneRequestContext(GameContext* context) { GetSceneRequestState().context = context; }

void SceneRequestHandler(uint32_t kind, void* argument) {
  SceneRequestProcess(static_cast<int32_t>(kind), argument);
}

int32_t SceneRequestProcess(int32_t kind, void* argument) {
  return SceneRequestProcessOn(GetSceneRequestState().context, kind, argument);
}

int32_t SceneRequestProcessOn(GameContext* context, int32_t kind, void* argument) {
  if (kind < kSceneRequestFirst || kind > kSceneRequestLast) return 0;
  if (kind == 13 || kind == 19 || kind == 20 || kind == 44) return 0;
  const SceneRequestHooks& h = GetSceneRequestHooks();
  GameScene* scene = context ? context->scene : nullptr;
  if (h.trace) h.trace(kind, argument);
  const intptr_t value = reinterpret_cast<intptr_t>(argument);
  switch (kind) {
    case 12:
    case 54:
      if (scene && argument && h.areaChange)
        if (const char* path = FullPath(static_cast<const char*>(argument))) h.areaChange(scene, path, kind == 54);
      break;
    case 31:
      if (value < 0) {
        if (h.loadPartyEffectFiles) h.loadPartyEffectFiles(scene, -1);
      } else if (scene && h.refreshPartyModel) {
        h.refreshPartyModel(scene, static_cast<int32_t>(value));
      }
      break;
    case kSceneRequestSwitchChr:
      if (context) SwitchControlled(context, scene, value);
      break;
    case 15: case 16: case 17: case 21: case 34: case 35: case 41: case 47: case 48: case 49: case 52: case 53:
      // These act on the running scene.
      if (scene && h.kinds[kind]) h.kinds[kind](scene, argument);
      break;
    case 10: case 11: case 14: case 18: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
    case 30: case 40: case 42: case 43: case 46: case 51:
      // Object and record releases accept a null argument and then only purge.
      if (argument && h.kinds[kind]) h.kinds[kind](scene, argument);
      else if (argument) BuiltinRelease(context, kind, argument);
      break;
    default:
      if (h.kinds[kind]) h.kinds[kind](scene, argument);
      else BuiltinRelease(context, kind, argument);
      break;
  }
  if (Purges(kind))
    if (AtodeRecord* record = GetAtodeRecord()) AtodeCancel(record, static_cast<uint32_t>(kind), argument);
  return 0;
}
