// Event-script functions started from motion scripts: the character's own script call, one
// function at a time (CallScript, WaitScript), and the keyed threads of its run set, which run
// side by side (SoundScript with its waits and stops).
#include <algorithm>

#include "chara/char_mgr.h"
#include "game/script_run_sets.h"
#include "motion/motion_install.h"
#include "motion/present_common.h"
#include "script/script_commands.h"
#include "script/script_machine.h"
#include "table/motion_commands.h"

namespace script_call_commands {
namespace {

// The values follow the filter or key, the script text and their count.
constexpr int32_t kFirstValue = 3;
constexpr int32_t kMaxValues = 8;
static_assert(kFirstValue + kMaxValues <= kScriptArgSlots);

using ValueList = const ScriptValue* [kMaxValues + 1];

// The count may come from an expression: it is held to the eight values a function takes
// before any slot is read, so no count reads past the argument slots.
void BuildValueList(const MotionCommandContext& ctx, ValueList& list) {
  const int32_t n = std::clamp(ScriptArgInt(ctx.args[2]), 0, kMaxValues);
  for (int32_t k = 0; k < n; ++k) list[k] = &ctx.args[kFirstValue + k].value;
  list[n] = nullptr;
}

uint32_t Key(const MotionCommandContext& ctx) { return static_cast<uint32_t>(ScriptArgInt(ctx.args[0])); }

int32_t MotCallScript(CCharMgr* c, MotionCommandContext& ctx) {
  if (!c || !motion_present::FilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) return kMotionGoOn;
  ValueList list{};
  BuildValueList(ctx, list);
  // The call before it, with the threads it started, is ended first.
  c->CallOwnScript(ctx.args[1].text, list);
  return kMotionGoOn;
}

int32_t MotWaitScript(CCharMgr* c, MotionCommandContext&) {
  return c && c->m_scriptB.scriptId >= 0 ? kMotionWait : kMotionGoOn;
}

int32_t MotSoundScript(CCharMgr* c, MotionCommandContext& ctx) {
  if (!c || c->IsScriptSuspended()) return kMotionGoOn;
  ValueList list{};
  BuildValueList(ctx, list);
  // A full set starts nothing.
  ScriptRunSetStart(&c->m_scriptRunSet, Key(ctx), ctx.args[1].text, c, list);
  return kMotionGoOn;
}

int32_t MotWaitSoundScript(CCharMgr* c, MotionCommandContext& ctx) {
  return c && ScriptRunSetIsRunning(&c->m_scriptRunSet, Key(ctx)) ? kMotionWait : kMotionGoOn;
}

int32_t MotWaitSoundScriptAll(CCharMgr* c, MotionCommandContext&) {
  return c && ScriptRunSetAnyRunning(&c->m_scriptRunSet) ? kMotionWait : kMotionGoOn;
}

int32_t MotStopSoundScript(CCharMgr* c, MotionCommandContext& ctx) {
  if (!c) return kMotionGoOn;
  ScriptRunSet& set = c->m_scriptRunSet;
  if (set.lock) SysLockEnter(set.lock);
  StopScriptThread(&set.threads, Key(ctx));
  if (set.lock) SysLockLeave(set.lock);
  return kMotionGoOn;
}

int32_t MotStopSoundScriptAll(CCharMgr* c, MotionCommandContext&) {
  if (c) ScriptRunSetStopAll(&c->m_scriptRunSet);
  return kMotionGoOn;
}

}  // namespace
}  // namespace script_call_commands

void MotionInstallScriptCalls(MotionRuntime* rt) {
  using namespace script_call_commands;
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kCalls[] = {
      {0xC09Bu, MotCallScript},      {0xC09Cu, MotWaitScript},          {0xC0B5u, MotSoundScript},
      {0xC0B6u, MotWaitSoundScript}, {0xC0B7u, MotWaitSoundScriptAll}, {0xC0B8u, MotStopSoundScript},
      {0xC0B9u, MotStopSoundScriptAll},
  };
  for (const auto& f : kCalls) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
