#include "game/object_refs.h"

#include <cmath>
#include <cstring>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "game/side_modes.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "render/kernel/atode.h"

namespace {

constexpr uint32_t kAtodeArrangeObject = 10;
constexpr uint32_t kAtodeArrangeObjectB = 27;

const ObjectHooks& RefHooks() { return GetObjectHooks(); }


bool QueuedAs(AtodeRecord* record, uint32_t type, const SceneObject* object) {
  SysLockGuard hold(&record->lock);
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (record->types[g][i] == type && record->objects[g][i] == object) return true;
  return false;
}

// "PLAYER" and a digit 1-4: the position 0-3, else -1.
int32_t PlayerPosition(const char* text) {
  if (std::strncmp(text, "PLAYER", 6) != 0) return -1;
  const char d = text[6];
  return d >= '1' && d <= '4' ? d - '1' : -1;
}

SceneObject* SlotCharacter(const ObjectChannel& ch, int32_t slot) {
  return slot >= 0 && slot < kPartySlotCount ? ch.partySlots[slot].character : nullptr;
}

// The object's party slot, 1-based; 0 when it holds none.
int32_t PartyNumber(const ObjectChannel& ch, const SceneObject* object) {
  for (int32_t s = 0; s < kPartySlotCount; ++s)
    if (ch.partySlots[s].character == object) return s + 1;
  return 0;
}

int32_t AlternateSlot(const ObjectChannel& ch, int32_t slot) {
  if (slot >= 0 && slot <= 5 && ch.altFlags[slot]) return slot + 10;
  if (slot >= 10 && slot <= 15 && !ch.altFlags[slot - 10]) return slot - 10;
  return slot;
}

}  // namespace

void ObjectChannelInit(ObjectChannel* channel) {
  SysLockInit(&channel->contextLock);
  SysLockInit(&channel->runSetLock);
  channel->main.scriptId = -1;
  channel->main.funcContext = nullptr;
  channel->main.statement = nullptr;
  channel->ring.read = channel->ring.write = channel->ring.count = 0;
  for (int32_t& s : channel->partyOrder) s = -1;
  ScriptRunSetInit(&channel->runSet, kContextRunSetThreads, &channel->runSetLock);
  ScriptCallQueueInit(&channel->callQueue, &channel->runSet);
}

void ObjectChannelDestroy(ObjectChannel* channel) {
  if (!channel->runSet.contexts) return;  // never initialised
  if (channel->main.scriptId >= 0 || channel->main.funcContext) ScriptCallStop(&channel->main);
  ScriptCallQueueDestroy(&channel->callQueue);
  ScriptRunSetDestroy(&channel->runSet);
  FreeScriptThreads(&channel->threads);
  DestroyChrScriptTasks(&channel->mainTasks);
}

bool ObjectIsGone(const SceneObject* object) {
  AtodeRecord* record = GetAtodeRecord();
  if (!record || !object) return false;
  return QueuedAs(record, kAtodeArrangeObject, object) || QueuedAs(record, kAtodeArrangeObjectB, object);
}

int32_t FindArgObjectByName(GameContext* context, const char* name, int32_t n) {
  (void)context;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!pool.items || !name) return -1;
  int32_t seen = 0;
  for (int32_t j = 0; j < pool.count; ++j) {
    const auto* object = static_cast<const SceneObject*>(pool.items[j]);
    if (!object || !object->IsRegistered()) continue;
    const char* own = object->ObjectName();
    if (!own || std::strcmp(own, name) != 0) continue;
    if (ObjectIsGone(object)) continue;
    if (seen == n) return j;
    seen += 1;
  }
  return -1;
}

SceneObject* ParseObjectRef(GameContext* context, const char* text, SceneObject* self, int32_t n) {
  if (!text) return nullptr;
  const ObjectChannel& ch = *context->objects;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  SceneObject* result = nullptr;
  if (n != 0) {
    const int32_t j = FindArgObjectByName(context, text, n);
    result = j >= 0 ? static_cast<SceneObject*>(pool.items[j]) : nullptr;
  } else if (std::strcmp(text, "this") == 0) {
    result = self;
  } else if (const int32_t p = PlayerPosition(text); p >= 0) {
    result = ch.partyOrder[p] < 0 ? nullptr : SlotCharacter(ch, ch.partyOrder[p]);
  } else if (std::strcmp(text, "LEADER") == 0) {
    result = ch.leader;
  } else if (std::strncmp(text, "UID=", 4) == 0) {
    ScriptValue v{};
    if (RefHooks().evaluate) {
      RefHooks().evaluate(context, text + 4, self, &v);
    } else {
      context->objects->expression.Calc(&v, text + 4, nullptr, nullptr, nullptr);
    }
    const int32_t uid = v.isFloat ? RoundAddHalfTrunc(v.f) : v.i;
    for (int32_t j = 0; pool.items && j < pool.count && !result; ++j) {
      auto* object = static_cast<SceneObject*>(pool.items[j]);
      if (object && object->IsRegistered() && object->ObjectId() == uid && !ObjectIsGone(object))
        result = object;
    }
  } else {
    const int32_t j = FindArgObjectByName(context, text, 0);
    result = j >= 0 ? static_cast<SceneObject*>(pool.items[j]) : nullptr;
  }
  if (result && result->IsPlayerClass()) {
    for (int32_t p = 0; p < kPartySlotCount; ++p) {
      if (ch.partySlots[p].character != result) continue;
      const int32_t alt = AlternateSlot(ch, p);
      if (alt != p) result = ch.partySlots[alt].character;
      break;
    }
  }
  return result;
}

SceneObject* PartySlotChr(GameContext* context, int32_t slot) {
  return context && context->objects.get() ? SlotCharacter(*context->objects, slot) : nullptr;
}

SceneObject* PartyPlaceChr(GameScene* scene, int32_t place) {
  if (!scene || place < 0 || place >= kPartyOrderSlots) return nullptr;
  return PartySlotChr(scene->context, scene->save.partyOrder.member[place]);
}

int32_t FindPartyRef(GameContext* context, const char* text) {
  if (!text) return -1;
  const ObjectChannel& ch = *context->objects;
  int32_t d = -1;
  if (const int32_t p = PlayerPosition(text); p >= 0) {
    d = ch.partyOrder[p];
  } else if (std::strcmp(text, "LEADER") == 0 && ch.leader) {
    d = PartyNumber(ch, ch.leader) - 1;
  }
  int32_t slot = d;
  for (int32_t i = 0; i < kPartySlotCount; ++i) {
    if (std::strcmp(ch.partySlots[i].name, text) == 0) {
      slot = i;
      break;
    }
  }
  return AlternateSlot(ch, slot);
}

int32_t PostObjectEvent(GameContext* context, const char* text, SceneObject* object) {
  if (!text) return 0;
  const int32_t mode = GetFlag(context, kGameModeFlag);
  if (mode == 1 || mode == 101) return 0;
  const ObjectEventHooks& ev = GetObjectEventHooks();
  if (std::strcmp(text, "TBOX") == 0) {
    if (!object || !object->IsTBox()) return 0;
    object->OpenTreasureBox();
    return 1;
  }
  if (std::strcmp(text, "DOOR") == 0) {
    if (!object || !object->IsDoor()) return 0;
    object->InitDoorAnimations();
    const int32_t state = object->DoorState();
    const int32_t doorMode = object->DoorMode();
    if (doorMode == 1 && state == object->DoorStateId(0)) {
      object->DoorKeyCheck(0, 0);
    } else if (doorMode == 3 && (state == object->DoorStateId(1) || state == object->DoorStateId(2))) {
      object->CloseDoor(0);
    }
    return 1;
  }
  const auto alive = [](SceneObject* o) { return o->StateWordNotTwo(); };
  if (std::strcmp(text, "MONSFISH") == 0) {
    if (object && (object->ChrFlags() & 0x4u) && alive(object)) {
      SideFishing().CountMonsterCatch(context);
    }
    return 0;
  }
  if (object && context->scene && ev.battleRunning && ev.battleRunning(context)) {
    if (std::strncmp(text, "INTBTL", 6) == 0) {
      if (alive(object) && ev.battleReport) ev.battleReport(context, 0, object);
      return 0;
    }
    if (std::strcmp(text, "ITC_GENERATOR") == 0) {
      if (ev.battleReport) ev.battleReport(context, 2, object);
      return 0;
    }
    if (std::strcmp(text, "ITC_CRYSTAL") == 0) {
      if (ev.battleReport) ev.battleReport(context, 3, object);
      return 0;
    }
  }
  ObjectEventRing& ring = context->objects->ring;
  SysLockGuard hold(&context->objects->contextLock);
  if (ring.count >= kObjectEventRingSize) {
    // Full: the oldest pending event gives way, so the ring never wraps into looking empty.
    ErrorLog("ObjectEvent oosugi: %s\n", ring.texts[ring.read]);
    ring.read = (ring.read + 1) % kObjectEventRingSize;
    ring.count -= 1;
  }
  SafeCopyString(ring.texts[ring.write], text, kObjectEventText);
  ring.objects[ring.write] = object;
  ring.write = (ring.write + 1) % kObjectEventRingSize;
  ring.count += 1;
  return 1;
}

bool FindPostedEvent(GameContext* context, const char* text, SceneObject* object) {
  if (!text) return false;
  const ObjectEventRing& ring = context->objects->ring;
  SysLockGuard hold(&context->objects->contextLock);
  for (int32_t k = 0; k < ring.count; ++k) {
    const int32_t i = (ring.read + k) % kObjectEventRingSize;
    if (std::strncmp(ring.texts[i], text, kObjectEventText - 1) == 0 && (!object || ring.objects[i] == object))
      return true;
  }
  return false;
}

int32_t PrepareEventCall(GameContext* context, const char* text, SceneObject* owner) {
  ObjectChannel& ch = *context->objects;
  if (context->scene) ch.pendingEventLabel[0] = '\0';
  char file[32], label[32];
  if (!SplitScriptCall(text, file, label)) return 0;
  if (ch.main.scriptId >= 0) ScriptCallStop(&ch.main);
  ch.main.statement = nullptr;
  const int32_t id = LoadScript(file);
  ch.main.scriptId = id < 0 ? -1 : id;
  if (id < 0) return 0;
  const int32_t k = FindScriptFunction(id, label);
  ch.main.function = k;
  if (k >= 0) {
    ch.mainOwner = owner;
    ch.main.target = owner;
    FreeScriptFunction(ch.main.funcContext);
    ch.main.funcContext = GetScriptFunction(id, k);
    if (ch.main.funcContext) {
      ch.main.statement = ch.main.funcContext->code;
      return 1;
    }
  }
  ReleaseScript(id);
  ch.main.scriptId = -1;
  return 0;
}

int32_t ResolveScriptLabel(const char* text) {
  char file[32], label[32];
  if (!SplitScriptCall(text, file, label)) return 0;
  const int32_t id = LoadScript(file);
  if (id < 0) return 0;
  const int32_t k = FindScriptFunction(id, label);
  ReleaseScript(id);
  return k >= 0 ? 1 : 0;
}
