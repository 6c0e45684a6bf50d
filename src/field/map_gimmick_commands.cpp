#include "field/map_gimmick_commands.h"

#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_node_anime.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/script_command_context.h"
#include "libmisc/entrytable.h"
#include "model/node.h"

namespace map_gimmick_commands {
namespace {

using Handler = const uint8_t*;

constexpr uint32_t kNodeInKessmoor = 0x10000000u;
constexpr int32_t kKindPlacedObject = 0x8;
constexpr int32_t kKindEventArea = 0x7F00;
constexpr int32_t kTypeLever = 257;
constexpr int32_t kTypeFloorSwitch = 270;
constexpr int32_t kSwitchDone = 3;
constexpr int16_t kDoorReset = 0, kDoorClosed = 1, kDoorOpenAtOnce = 2;

FieldScene* CurrentField() {
  GameScene* scene = ScriptGameScene();
  return scene ? SceneField(scene) : nullptr;
}

void SetFlagsBelow(CNode* node, uint32_t bits) {
  node->m_flags |= bits;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetFlagsBelow(node->m_children[i], bits);
}

// Calls apply on every node of the map's first trees (main, second, layer) that the pattern
// selects: "@" and a prefix, or an exact name, letters in either case.
template <typename F>
void ForEachMapNode(const char* pattern, int32_t trees, F&& apply) {
  FieldScene* field = CurrentField();
  if (!field || !pattern) return;
  const bool prefix = pattern[0] == '@';
  const char* search = prefix ? pattern + 1 : pattern;
  CNode* const models[3] = {field->map.mainModel, field->map.secondModel, field->map.layerModel};
  for (int32_t t = 0; t < trees; ++t) {
    if (!models[t]) continue;
    for (int32_t n = 0;; ++n) {
      int32_t counter = n;
      CNode* node = prefix ? models[t]->FindNodePrefix(search, &counter) : models[t]->FindNode(search, &counter);
      if (!node) break;
      apply(node);
    }
  }
}

// The placed character with the kind bits, the exact name and the factory type id, or null.
CCharMgr* GimmickAt(int32_t i, const char* name, int32_t typeId) {
  CArrangeBase* object = ArrangeAt(i);
  if (!object || !(object->m_kind & kKindPlacedObject) || std::strcmp(object->m_name, name) != 0) return nullptr;
  CCharMgr* chr = AsCharMgr(object);
  return chr && chr->TypeId() == typeId ? chr : nullptr;
}

// The door a script names, or null when it names none or no door.
CCharMgr* ScriptDoor(const char* text, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), text, owner);
  return chr && chr->IsDoor() ? chr : nullptr;
}

DoorWords* WordsOf(CCharMgr* door) {
  const auto words = GetMapGimmickHooks().doorWords;
  return words ? words(door) : nullptr;
}

// ---- Map nodes --------------------------------------------------------------------------------

Handler MapHide(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                ScriptArg* args, ScriptTarget*) {
  // 0 hides.
  const bool show = ScriptArgInt(args[1]) != 0;
  ForEachMapNode(args[0].text, 3, [show](CNode* node) {
    if (show) node->ClearFlags(kNodeHidden);
    else SetFlagsBelow(node, kNodeHidden);
  });
  return ScriptFinish(done, run, nextPc);
}

Handler MapNodeEvent(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  const int32_t value = ScriptArgInt(args[1]);
  ForEachMapNode(args[0].text, 3, [value](CNode* node) { node->m_cuevalue = value; });
  return ScriptFinish(done, run, nextPc);
}

void PlayClip(const ScriptArg* args, int32_t index) {
  if (FieldScene* field = CurrentField()) PlayModelNodeAnime(field, args[0].text, args[1].text, index);
}

Handler MapAnime(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg* args, ScriptTarget*) {
  PlayClip(args, 0);
  return ScriptFinish(done, run, nextPc);
}

Handler MapAnimeIndex(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget*) {
  PlayClip(args, ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

Handler MapAnimeLast(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  PlayClip(args, -1);
  return ScriptFinish(done, run, nextPc);
}

Handler MapDelProp(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                   ScriptArg* args, ScriptTarget*) {
  const uint32_t mask = static_cast<uint32_t>(ScriptArgInt(args[1]));
  ForEachMapNode(args[0].text, 3, [mask](CNode* node) { node->ClearFlags(mask); });
  return ScriptFinish(done, run, nextPc);
}

Handler MapSetProp(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                   ScriptArg* args, ScriptTarget*) {
  const uint32_t mask = static_cast<uint32_t>(ScriptArgInt(args[1]));
  ForEachMapNode(args[0].text, 3, [mask](CNode* node) { SetFlagsBelow(node, mask); });
  return ScriptFinish(done, run, nextPc);
}

Handler MapEnableInKessmoor(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  FieldScene* field = CurrentField();
  const bool on = ScriptArgInt(args[1]) != 0;
  const void* params = field ? &field->kessmoor : nullptr;
  // The layer model has no part in that view.
  ForEachMapNode(args[0].text, 2, [on, params](CNode* node) {
    if (on) SetFlagsBelow(node, kNodeInKessmoor);
    else node->ClearFlags(kNodeInKessmoor);
    node->m_realmparams = on ? params : nullptr;
  });
  return ScriptFinish(done, run, nextPc);
}

// ---- Event boxes and event areas -----------------------------------------------------------------

Handler EventBox(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg* args, ScriptTarget*) {
  if (FieldScene* field = CurrentField()) EventBoxSetEnabled(&field->boxes, ScriptArgInt(args[0]), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

Handler EventBox2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                  ScriptArg* args, ScriptTarget*) {
  if (FieldScene* field = CurrentField())
    EventBoxSetEnabled(&field->boxes, EventBoxFindByName(&field->boxes, args[0].text), ScriptArgInt(args[1]));
  return ScriptFinish(done, run, nextPc);
}

Handler EventAreaEnable(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t disabled = ScriptArgInt(args[1]) == 0 ? 1 : 0;
  for (int32_t i = 0; ScriptGameContext() && i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    if (object && object->m_class == ArrangeClass::kEventArea && (object->m_kind & kKindEventArea) &&
        std::strcmp(object->m_name, args[0].text) == 0)
      static_cast<CEventChrMgr*>(object)->m_disabled = disabled;
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Levers and floor switches -------------------------------------------------------------------

Handler SetLeverState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget*) {
  const bool on = ScriptArgInt(args[1]) != 0;
  const auto words = GetMapGimmickHooks().leverWords;
  for (int32_t i = 0; ScriptGameContext() && i < ArrangeCount(); ++i) {
    CCharMgr* lever = GimmickAt(i, args[0].text, kTypeLever);
    if (!lever) continue;
    lever->m_action = 0;
    lever->SetMainMotionByName(on ? "ANI_STOP2" : "ANI_STOP1", -1, 1);
    if (LeverWords* w = words ? words(lever) : nullptr) w->state = on ? 1 : 0;
  }
  return ScriptFinish(done, run, nextPc);
}

Handler SetLeverNotChange(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const auto value = static_cast<int16_t>(static_cast<uint16_t>(ScriptArgInt(args[1]) & 0xFFFF));
  const auto words = GetMapGimmickHooks().leverWords;
  for (int32_t i = 0; words && ScriptGameContext() && i < ArrangeCount(); ++i)
    if (CCharMgr* lever = GimmickAt(i, args[0].text, kTypeLever))
      if (LeverWords* w = words(lever)) w->noChange = value;
  return ScriptFinish(done, run, nextPc);
}

Handler SetFumiSwitch(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  if (chr && chr->TypeId() == kTypeFloorSwitch) {
    // Shown as pressed, with no event to request.
    const auto state = GetMapGimmickHooks().floorSwitchState;
    if (int32_t* s = state ? state(chr) : nullptr) *s = kSwitchDone;
    chr->SetMainMotionByName("ANI_STOP2", -1, 1);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Doors -----------------------------------------------------------------------------------------

// The door operations do nothing while the door is locked: it is unlocked for the operation and
// then locked as the script asks, so that one statement can open or close a door and lock it.
Handler DoorOpen(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* door = ScriptDoor(args[0].text, owner)) {
    DoorWords* w = WordsOf(door);
    if (w) w->locked = 0;
    const int32_t side = ScriptArgInt(args[3]);
    if (ScriptArgInt(args[1]) != 0) {
      if (const auto open = GetMapGimmickHooks().openDoor) open(door, side);
    } else {
      door->DoorKeyCheck(1, side);
    }
    if (w) w->locked = ScriptArgInt(args[2]);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler DoorClose(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                  ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* door = ScriptDoor(args[0].text, owner)) {
    DoorWords* w = WordsOf(door);
    if (w) w->locked = 0;
    if (ScriptArgInt(args[1]) != 0) {
      door->InitDoorAnimations();
      if (w) {
        w->state = kDoorClosed;
        door->SetMainMotion(w->closedPose, -1, 1);
        GameContext* c = ScriptGameContext();
        if (c && ScriptInRange(w->storyFlag, 0, kGameFlagCount - 1))
          SetFlag(c, w->storyFlag, GetFlag(c, w->storyFlag) & ~1);
      }
    } else {
      door->CloseDoor(1);
    }
    if (w) w->locked = ScriptArgInt(args[2]);
  }
  return ScriptFinish(done, run, nextPc);
}

// Doors the story does not keep go back to their placement's pose on their next update.
Handler DoorRestore(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg*, ScriptTarget*) {
  for (int32_t i = 0; ScriptGameContext() && i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    CCharMgr* door = object && (object->m_kind & 0xFF) ? AsCharMgr(object) : nullptr;
    DoorWords* w = door && door->IsDoor() ? WordsOf(door) : nullptr;
    if (!w || w->staysOpen != 0 || w->storyFlag != -1) continue;
    w->locked = 0;
    w->state = w->startsOpen != 0 ? kDoorOpenAtOnce : kDoorReset;
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Traps, hook-shot targets, track points ---------------------------------------------------------

Handler TrapAction(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                   ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* trap = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  const MapGimmickHooks& h = GetMapGimmickHooks();
  if (trap && trap->IsTrap()) {
    if (ScriptArgInt(args[1]) != 0) {
      if (h.trapStart) h.trapStart(trap, 0);
    } else if (h.trapStop) {
      h.trapStop(trap);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

Handler HookShotTargetState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (const auto enable = GetMapGimmickHooks().enableHookShotTargets)
    enable(args[0].text, ScriptArgInt(args[1]) != 0 ? 1 : 0);
  return ScriptFinish(done, run, nextPc);
}

Handler ResetTracks(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg*, ScriptTarget*) {
  if (FieldScene* field = CurrentField()) ClearSceneRegions(field);
  return ScriptFinish(done, run, nextPc);
}

Handler NoEffect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg*, ScriptTarget*) {
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace map_gimmick_commands

MapGimmickHooks& GetMapGimmickHooks() { return GetFieldArea().mapGimmicks; }

void InstallMapGimmickCommands(ScriptHandler* table) {
  using namespace map_gimmick_commands;
  table[0x806F - kScriptOpBase] = MapHide;
  table[0x8070 - kScriptOpBase] = MapAnime;
  table[0x8071 - kScriptOpBase] = MapAnimeIndex;
  table[0x8072 - kScriptOpBase] = MapAnimeLast;
  table[0x8076 - kScriptOpBase] = EventBox;
  table[0x8077 - kScriptOpBase] = EventBox2;
  table[0x8078 - kScriptOpBase] = EventAreaEnable;
  table[0x809E - kScriptOpBase] = SetLeverState;
  table[0x809F - kScriptOpBase] = SetLeverNotChange;
  table[0x80AB - kScriptOpBase] = DoorOpen;
  table[0x80AC - kScriptOpBase] = DoorClose;
  table[0x80B0 - kScriptOpBase] = MapDelProp;
  table[0x80B1 - kScriptOpBase] = MapSetProp;
  table[0x80C5 - kScriptOpBase] = SetFumiSwitch;
  table[0x80DA - kScriptOpBase] = NoEffect;  // SetPortal
  table[0x80EB - kScriptOpBase] = MapNodeEvent;
  table[0x8101 - kScriptOpBase] = ResetTracks;
  table[0x8102 - kScriptOpBase] = NoEffect;  // DiscoverMemory
  table[0x8103 - kScriptOpBase] = NoEffect;  // StartZapping
  table[0x8104 - kScriptOpBase] = NoEffect;  // StopZapping
  table[0x81A4 - kScriptOpBase] = TrapAction;
  table[0x81FF - kScriptOpBase] = DoorRestore;
  table[0x820A - kScriptOpBase] = HookShotTargetState;
  table[0x8232 - kScriptOpBase] = MapEnableInKessmoor;
}
