#include "chara/char_script.h"

#include <cstring>

#include "chara/char_mgr.h"
#include "libmisc/errorlog.h"

void ScriptSlotInit(CharScriptSlot* slot, ScriptRunSet* runSet) {
  // The thread manager and task list live as long as the slot; only the script state clears.
  const ScriptThreadMgr threads = slot->threads;
  const ScriptTaskSet tasks = slot->tasks;
  std::memset(static_cast<void*>(slot), 0, sizeof *slot);
  slot->threads = threads;
  slot->tasks = tasks;
  slot->buffers[0] = slot->storage[0];
  slot->buffers[1] = slot->storage[1];
  slot->runSet = runSet;
  slot->scriptId = -1;
  slot->contextIndex = -1;
  slot->funcContext = nullptr;
}

void CCharMgr::StopScriptSlot(CharScriptSlot* slot) {
  if (slot->scriptId < 0) return;
  // A held function context goes back even when no context index was recorded.
  FreeScriptFunction(slot->funcContext);
  slot->funcContext = nullptr;
  slot->contextIndex = -1;
  ReleaseScript(slot->scriptId);
  std::memset(slot->funcState, 0, sizeof slot->funcState);
  slot->statement = nullptr;
  slot->scriptId = -1;
  StopAllScriptThreads(&slot->threads);
}

bool CCharMgr::RunCharScripts(float step) {
  const bool suspended = IsScriptSuspended();
  for (CharScriptSlot* slot : {&m_scriptA, &m_scriptB}) {
    if (slot->scriptId < 0 || suspended) continue;
    const void* start = slot->statement;
    const void* cur = start;
    int32_t count = 0;
    for (;;) {
      slot->run.step = step;
      slot->run.taskSet = &slot->tasks;
      slot->passWord = 0;
      cur = ExecScriptStatement(slot->scriptId, slot->statement, slot->funcContext, &slot->run, step, this, 0);
      // The statement let go of its own slot (an event start releases called scripts): its
      // function and code are gone, so nothing may run on.
      if (slot->scriptId < 0) {
        cur = nullptr;
        break;
      }
      slot->statement = cur;
      if (cur == start) {
        count += 1;
        if (count > kCharScriptLoopLimit) {
          ErrorLog("NPC Script Mugen Loop!?\n");
          break;
        }
      }
      if (!cur || slot->run.cont == 0) break;
    }
    if (!cur && slot->scriptId >= 0) StopScriptSlot(slot);
    for (int32_t i = 0; i < slot->threads.count; ++i) RunScriptThread(&slot->threads, i, 0, step);
    for (int32_t i = 0; i < slot->threads.count; ++i) slot->threads.threads[i].ran = 0;
    UpdateChrScriptTasks(&slot->tasks, step);
  }
  if (!suspended) ScriptRunSetStep(&m_scriptRunSet, 0, m_frameFactor);
  m_prevScriptHold = m_scriptHold != 0;
  return m_prevScriptHold != 0;
}
