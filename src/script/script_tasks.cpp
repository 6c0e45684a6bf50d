#include "script/script_tasks.h"

#include <cstring>

#include "libmisc/heap.h"
#include "script/script_area.h"

namespace {

// Clears a reused record's job but keeps its name and its place in the list.
template <class Task>
void ClearJob(Task* t) {
  char name[kScriptTaskName];
  std::memcpy(name, t->name, sizeof name);
  Task* prev = t->prev;
  Task* next = t->next;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  std::memcpy(t->name, name, sizeof name);
  t->prev = prev;
  t->next = next;
}

template <class Task>
Task* FindOrAdd(const char* name, Task* head) {
  Task* last = head;
  for (Task* t = head; t; t = t->next) {
    if (std::strcmp(t->name, name) == 0) {
      if (t->next) ClearJob(t);
      return t;
    }
    last = t;
  }
  // A new record starts zeroed: the callers fill only the fields of their kind.
  auto* t = static_cast<Task*>(MemCalloc(1, sizeof(Task)));
  if (!t) return nullptr;
  last->next = t;
  t->prev = last;
  return t;
}

// Takes an ended record out: an allocated one is unlinked and freed, the head is cleared but
// keeps the records behind it.
template <class Task>
void Remove(Task* t) {
  if (t->prev) {
    t->prev->next = t->next;
    if (t->next) t->next->prev = t->prev;
    MemFree(t);
    return;
  }
  Task* next = t->next;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->next = next;
}

template <class Task>
Task* FindActive(Task* head, const char* name) {
  for (Task* t = head; t; t = t->next)
    if (t->active && std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

template <class Task, class Step>
void AdvanceList(Task* head, Step step) {
  for (Task* t = head; t;) {
    // Taken first: the step may end and free t, and a record it appends is still reached.
    Task* next = t->next;
    if (t->active) step(t);
    if (!t->active) Remove(t);
    t = next;
  }
}

template <class Task>
void FreeList(Task* head) {
  Task* t = head->next;
  while (t) {
    Task* next = t->next;
    MemFree(t);
    t = next;
  }
  std::memset(static_cast<void*>(head), 0, sizeof *head);
}

}  // namespace

ScriptTurnTask* FindOrAddTurnTask(const char* name, ScriptTurnTask* head) { return FindOrAdd(name, head); }
ScriptMoveTask* FindOrAddMoveTask(const char* name, ScriptMoveTask* head) { return FindOrAdd(name, head); }

ScriptTurnTask* FindActiveTurnTask(ScriptTaskSet* set, const char* name) { return FindActive(&set->turns, name); }
ScriptMoveTask* FindActiveMoveTask(ScriptTaskSet* set, const char* name) { return FindActive(&set->moves, name); }

void UpdateChrScriptTasks(ScriptTaskSet* set, float dt) {
  if (!set) return;
  const ScriptMachine& m = GetScriptArea().machine;
  if (m.stepTaskCamera) m.stepTaskCamera(set, dt);
  // Without a step installed a task cannot end by itself; it stays until a stop or the set's end.
  AdvanceList(&set->turns, [&](ScriptTurnTask* t) {
    if (m.stepTurnTask) m.stepTurnTask(t);
  });
  AdvanceList(&set->moves, [&](ScriptMoveTask* t) {
    if (m.stepMoveTask) m.stepMoveTask(t, dt);
  });
  if (set->chase.active && m.stepTaskChase) m.stepTaskChase(set, dt);
}

void ResetChaseSteps(ScriptChaseBlock* chase) {
  FreeList(&chase->steps);
  chase->active = 0;
}

void DestroyChrScriptTasks(ScriptTaskSet* set) {
  if (!set) return;
  FreeList(&set->turns);
  FreeList(&set->moves);
  FreeList(&set->chase.steps);
  std::memset(static_cast<void*>(set), 0, sizeof *set);
}
