#include "field/participant_commands.h"

#include <algorithm>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "game/script_command_context.h"
#include "libmisc/syslock.h"

namespace {

constexpr int32_t kFlagGameMode = 506;
constexpr int32_t kFlagJoinBlocked = 674;  // bit n: member n may not join
constexpr uint32_t kStopNoDamage = 0x1u;
constexpr int32_t kEventAreaKinds = 0x7F00;
constexpr int32_t kMonsterKind = 4;


// ---- NPC event slots and members ------------------------------------------------------------

const uint8_t* SetEventNPC(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  const int32_t required = ScriptArgInt(args[1]);
  const int32_t excluding = ScriptArgInt(args[2]);
  if (chr && required == -1) {
    for (CharEventMarker& slot : chr->m_eventMarkers) slot = CharEventMarker{};
  } else if (chr) {
    // Only a slot the character's set-up filled is rewritten; the free ones stay free.
    for (CharEventMarker& slot : chr->m_eventMarkers) {
      if (slot.kind == 0) continue;
      slot = CharEventMarker{};
      slot.required[0] = required > 0 ? required : -1;
      slot.requiredCount = required > 0 ? 1 : 0;
      slot.forbidden[0] = excluding > 0 ? excluding : -1;
      slot.forbiddenCount = excluding > 0 ? 1 : 0;
      slot.kind = ScriptArgInt(args[3]);
      break;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* JoinNPC(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t member = ScriptArgInt(args[0]);
  if (c && ScriptInRange(member, 0, kPartySlotCount - 1)) {
    const uint32_t bit = 1u << member;
    uint32_t blocked = static_cast<uint32_t>(GetFlag(c, kFlagJoinBlocked));
    blocked = ScriptArgInt(args[1]) != 0 ? blocked & ~bit : blocked | bit;
    SetFlag(c, kFlagJoinBlocked, static_cast<int32_t>(blocked));
  }
  return ScriptFinish(done, run, nextPc);
}

// The leader's alternate-form byte: the alternate flag of its base member (0-5).
bool LeaderInAlternateForm(GameContext* c) {
  const ObjectChannel& ch = *c->objects;
  if (!ch.leader) return false;
  for (int32_t s = 0; s < kPartySlotCount; ++s) {
    if (ch.partySlots[s].character != ch.leader) continue;
    const int32_t base = ScriptInRange(s, 10, 15) ? s - 10 : s;
    return ScriptInRange(base, 0, 5) && ch.altFlags[base] != 0;
  }
  return false;
}

const uint8_t* FixPlayerChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  int32_t member = ScriptArgInt(args[0]);
  if (scene) SceneServiceCall(kSvcSyncLeaderChr, scene);
  if (scene && ScriptInRange(member, 0, kPartySlotCount - 1)) {
    // The member number names the form the leader is in now.
    const bool alternate = LeaderInAlternateForm(c);
    if (!alternate && ScriptInRange(member, 10, 15)) member -= 10;
    if (alternate && ScriptInRange(member, 0, 5)) member += 10;
    scene->participants.fixedControlIndex = member;
    SceneTickCall(kFrameApplyControlChr, scene);
    // The switch shows in this very frame.
    const ObjectChannel& ch = *c->objects;
    for (int32_t s = 0; s < kPartySlotCount; ++s) {
      SceneObject* object = ch.partySlots[s].character;
      scene->participants.notControlled[s] = object != ch.leader ? 1 : 0;
      if (CCharMgr* chr = object ? AsCharMgr(ArrangeOf(object)) : nullptr) {
        chr->Update(0, 1, 0);
        chr->StepMatrix(1);
      }
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Map entries and event areas ------------------------------------------------------------

const uint8_t* Entry(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = ScriptGameScene()) {
    scene->participants.requestedEntry = ScriptArgInt(args[0]);
    SetFlag(c, kFlagGameMode, 1);
    scene->participants.entryDelay = 12.0f;
    SysLockGuard lock(&c->objects->contextLock);
    c->entryWords[1] = c->entryWords[0];
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* EntryOn(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    EventParticipants& p = scene->participants;
    const int32_t entry = ScriptArgInt(args[0]);
    const int32_t count = std::min(p.entryCount, kSceneEntryPoints);
    if (count > 0 && ScriptInRange(entry, 0, count - 1)) p.entryEnabled[entry] = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetEventParam(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const ParticipantHooks& hooks = GetParticipantHooks();
  const float a[3] = {ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3])};
  const float b[3] = {ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), ScriptArgFloat(args[6])};
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t j = 0; ScriptGameContext() && hooks.eventAreaGeometry && pool.items && j < pool.count; ++j) {
    CArrangeBase* object = static_cast<CArrangeBase*>(pool.items[j]);
    if (object && (object->m_kind & kEventAreaKinds) && std::strcmp(object->m_name, args[0].text) == 0)
      hooks.eventAreaGeometry(object, a, b);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Attacks, damage and state events -------------------------------------------------------

const uint8_t* EventAttack(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    EventAttackRecord& r = scene->participants.attack;
    r.count = std::max(ScriptArgInt(args[0]), 1);
    r.kind = ScriptArgInt(args[1]);
    r.first = ScriptArgInt(args[2]);
    r.second = ScriptArgInt(args[3]);
    r.interval = static_cast<float>(ScriptArgInt(args[4])) * 0.001f;
    r.running[0] = 0.0f;
    r.running[1] = r.kind == 2 ? static_cast<float>(r.second) * 0.5f : 0.0f;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* EventDamage(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  if (CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner)) {
    // Damage is refused while the no-damage bit stands; an event's own damage passes it, and
    // the bit is put back as it was.
    const uint32_t held = c->sceneState.fetch_and(~kStopNoDamage) & kStopNoDamage;
    const Vec4 at = *chr->GetPos();
    ApplyDamage(chr, &at, &at, ScriptArgFloat(args[1]), -1, 3, nullptr);
    if (held) c->sceneState.fetch_or(kStopNoDamage);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetEventDriven(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = ScriptGameScene()) {
    struct ScriptWait& r = scene->scriptWait;
    const int32_t kind = ScriptArgInt(args[0]);
    const int32_t index = ScriptArgInt(args[1]);
    r = {};
    r.armed = 1;
    if (kind != 0) {
      r.mode = kind;
      r.parameter = index;
      const size_t n = strnlen(args[2].text, kScriptWaitNameChars);
      std::memcpy(r.eventName, args[2].text, n);
      // The value the watched source has now; the scene starts the event once it differs.
      if (kind == 8 && ScriptInRange(index, 0, kGameFlagCount - 1)) r.count = GetFlag(c, index);
      if (kind == 5) r.count = GetItemCount(scene, index);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* UpdateStateDriven(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    // The tables read the state flags, so they are refreshed first.
    SceneTickCall(kTickBgmStateFlagsUpdate, scene);
    if (const auto evaluate = GetParticipantHooks().evaluateStateDriven) evaluate(scene, ScriptArgInt(args[0]) != 0);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Boss gauge and monsters' battle mode ---------------------------------------------------

const uint8_t* SetBossHPGauge(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (GameContext* c = ScriptGameContext()) {
    CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner);
    c->registeredBoss = chr;
    if (chr) c->registeredBossGauge = ScriptArgInt(args[1]);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CountMonsBattleMode(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner)) {
    chr->m_gaugeDelay = 0.0f;
    chr->m_gaugeValue = std::min(chr->m_gaugeValue + ScriptArgFloat(args[1]) * chr->m_gaugeRate, chr->m_gaugeMax);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* EnterMonsBattleMode(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                   ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner);
  if (chr && chr->m_kind == kMonsterKind) {
    CCharMgr::BattleWords& w = chr->m_battleWords;
    w.behaviour = w.battle;
    if (w.returnPending) {
      w.restored[0] = w.returnWord;
      w.restored[1] = w.returnWord;
      w.returnPending = 0;
    }
    chr->WakeUp();
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

ParticipantHooks& GetParticipantHooks() { return GetFieldArea().participants; }

void InstallParticipantCommands(ScriptHandler* table) {
  table[0x8094 - kScriptOpBase] = Entry;
  table[0x8095 - kScriptOpBase] = EntryOn;
  table[0x8096 - kScriptOpBase] = SetEventParam;
  table[0x80D8 - kScriptOpBase] = SetEventNPC;
  table[0x80EC - kScriptOpBase] = EventAttack;
  table[0x80ED - kScriptOpBase] = EventDamage;
  table[0x8149 - kScriptOpBase] = JoinNPC;
  table[0x8150 - kScriptOpBase] = FixPlayerChr;
  table[0x8169 - kScriptOpBase] = SetEventDriven;
  table[0x81AE - kScriptOpBase] = SetBossHPGauge;
  table[0x81B9 - kScriptOpBase] = CountMonsBattleMode;
  table[0x81BA - kScriptOpBase] = EnterMonsBattleMode;
  table[0x822A - kScriptOpBase] = UpdateStateDriven;
}
