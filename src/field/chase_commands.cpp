#include "field/chase_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "libmisc/heap.h"
#include "libmisc/format.h"
#include "table/object_set.h"

namespace chase_commands {
namespace {

constexpr float kReachFactor = 0.225f;     // a step is reached within this share of its speed
constexpr float kTurnBlend = 0.006666667f;  // the facing's share per frame step of the step timer
constexpr float kFacingOffset = 3.1415929f;

CCharMgr* Leader(GameContext* context) {
  SceneObject* leader = context && context->objects.get() ? context->objects->leader : nullptr;
  return leader ? AsCharMgr(ArrangeOf(leader)) : nullptr;
}

float Distance3(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec4 Unit(float x, float y, float z) {
  const float n = std::sqrt(x * x + y * y + z * z);
  return n == 0.0f ? Vec4{} : Vec4{x / n, y / n, z / n, 0.0f};
}

ScriptChaseStep* LastStep(ScriptChaseBlock* chase) {
  ScriptChaseStep* s = &chase->steps;
  while (s->next) s = s->next;
  return s;
}

void FreeStepsBehind(ScriptChaseStep* first) {
  ScriptChaseStep* s = first->next;
  while (s) {
    ScriptChaseStep* next = s->next;
    MemFree(s);
    s = next;
  }
  first->next = nullptr;
}

// The step a ChaseMove or ChaseJump fills: a new one behind the list while the chase runs,
// else the first one. An idle chase may still hold steps a catch-up left behind; they are freed
// rather than dropped with the link.
ScriptChaseStep* NewStep(ScriptChaseBlock* chase) {
  if (!chase->active) {
    FreeStepsBehind(&chase->steps);
    std::memset(static_cast<void*>(&chase->steps), 0, sizeof chase->steps);
    return &chase->steps;
  }
  auto* s = static_cast<ScriptChaseStep*>(MemCalloc(1, sizeof(ScriptChaseStep)));
  if (!s) return nullptr;
  ScriptChaseStep* last = LastStep(chase);
  last->next = s;
  s->prev = last;
  return s;
}

const uint8_t* AddStep(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, const ScriptArg* args,
                       ScriptTarget* owner, int32_t kind) {
  ScriptChaseBlock* chase = run->taskSet ? &run->taskSet->chase : nullptr;
  ScriptChaseStep* s = chase ? NewStep(chase) : nullptr;
  if (!s) return ScriptFinish(done, run, nextPc);
  s->kind = kind;
  for (int32_t k = 0; k < 3; ++k) s->target[k] = ScriptArgFloat(args[k]);
  s->target[3] = 0.0f;
  if (kind == kChaseStepMove) {
    s->lowSpeed = ScriptArgFloat(args[3]);
    s->highSpeed = ScriptArgFloat(args[4]);
    s->jumpStrength = 0.0f;
  } else {
    s->lowSpeed = s->highSpeed = ScriptArgFloat(args[3]);
    s->jumpStrength = ScriptArgFloat(args[4]);
  }
  s->action = kChaseActionNone;
  s->threadId = -1;
  s->function[0] = 0;
  s->actionPending = 0;
  s->active = 1;
  s->firstFrame = 1;
  s->next = nullptr;
  chase->stepTimer = 0.0f;
  chase->owner = owner;
  chase->active = 1;
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChaseSet(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                        ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (run->taskSet) {
    ScriptChaseBlock& chase = run->taskSet->chase;
    SafeFormat(chase.runner, sizeof chase.runner, "%s", args[0].text);
    chase.refSpeed = ScriptArgFloat(args[1]);
    chase.refDistance = ScriptArgFloat(args[2]);
    chase.owner = owner;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChaseMove(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  return AddStep(nextPc, done, run, args, owner, kChaseStepMove);
}

const uint8_t* ChaseJump(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  return AddStep(nextPc, done, run, args, owner, kChaseStepJump);
}

const uint8_t* ChaseCheckLost(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* context = ScriptGameContext();
  if (!run->taskSet || !context) return ScriptFinish(done, run, nextPc);
  ScriptChaseBlock* chase = &run->taskSet->chase;
  const float lostDistance = ScriptArgFloat(args[0]);
  const int32_t lostFlag = ScriptArgInt(args[1]);
  const int32_t endFlag = ScriptArgInt(args[2]);
  CCharMgr* runner = ScriptCommandChr(context, chase->runner, owner);
  CCharMgr* leader = Leader(context);
  // A distance that cannot be measured counts as lost.
  const bool lost = !runner || !leader || !(Distance3(runner->m_pos, leader->m_pos) <= lostDistance);
  if (lost) SetFlag(context, lostFlag, 1);
  if (GetFlag(context, lostFlag) != 0 || GetFlag(context, endFlag) != 0 || !LastStep(chase)->active)
    return ScriptFinish(done, run, nextPc);
  return ScriptWait(done, run, nextPc);
}

const uint8_t* ChaseReset(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (run->taskSet) ResetChaseSteps(&run->taskSet->chase);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChaseCatchUpDistance(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                    ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->taskSet) {
    ScriptChaseBlock& chase = run->taskSet->chase;
    chase.catchUpCheck = 1;
    chase.catchUpDistance = ScriptArgFloat(args[0]);
    chase.catchUpFlag = ScriptArgInt(args[1]);
  }
  return ScriptFinish(done, run, nextPc);
}

void Attach(ScriptRunState* run, int32_t action, int32_t id, const char* function) {
  ScriptChaseBlock& chase = run->taskSet->chase;
  ScriptChaseStep* last = LastStep(&chase);
  last->action = action;
  last->threadId = id;
  if (function) SafeFormat(last->function, sizeof last->function, "%s", function);
  last->actionPending = 1;
  chase.callerThreads = run->threadMgr;
  chase.callerRunSet = run->runSet;
}

const uint8_t* ChaseExecuteThread(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->taskSet) Attach(run, kChaseActionStart, ScriptArgInt(args[0]), args[1].text);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* ChaseStopThread(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (run->taskSet) Attach(run, kChaseActionStop, ScriptArgInt(args[0]), nullptr);
  return ScriptFinish(done, run, nextPc);
}

bool ThreadRunning(const ScriptThreadMgr* threads, uint32_t id) {
  for (int32_t i = 0; threads->threads && i < threads->count; ++i)
    if (threads->threads[i].state >= 0 && threads->threads[i].id == id) return true;
  return false;
}

void RunThreadAction(ScriptTaskSet* set, ScriptChaseStep* step) {
  ScriptChaseBlock& chase = set->chase;
  ScriptThreadMgr* threads = chase.callerThreads;
  if (threads) {
    const uint32_t id = static_cast<uint32_t>(step->threadId < 1 ? -1 : step->threadId);
    if (step->action == kChaseActionStart && !ThreadRunning(threads, id)) {
      // A thread started here belongs to the runner that attached the action.
      ScriptRunState parent{};
      parent.taskSet = set;
      parent.runSet = chase.callerRunSet;
      parent.threadMgr = threads;
      StartScriptThread(threads, step->function, id, 0, nullptr, chase.owner, &parent);
    } else if (step->action == kChaseActionStop) {
      StopScriptThread(threads, id);
    }
  }
  step->actionPending = 0;
}

// Takes a finished step out of the list: an allocated one is freed, the first one is cleared
// but keeps the steps behind it.
void RemoveStep(ScriptChaseStep* step) {
  if (step->prev) {
    step->prev->next = step->next;
    if (step->next) step->next->prev = step->prev;
    MemFree(step);
    return;
  }
  ScriptChaseStep* next = step->next;
  std::memset(static_cast<void*>(step), 0, sizeof *step);
  step->next = next;
}

void SetFacing(CCharMgr* runner, float dx, float dy) {
  runner->m_yaw = runner->m_yawGoal = SafeAtan2(dx, dy) + kFacingOffset;
}

void PlayMotionIfPresent(CCharMgr* runner, const char* name) {
  const ObjectSetTable* table = CharObjectSets(runner);
  if (table && ObjectSetFindMotion(table, runner->m_objSetIndex, name) >= 0)
    runner->RequestMainMotionByName(name, -1, 1);
}

}  // namespace
}  // namespace chase_commands

float ChaseSpeed(const ScriptChaseBlock& chase, const ScriptChaseStep& step, float d) {
  const float v = chase.refSpeed / (d / chase.refDistance);
  if (!std::isfinite(v) || v < step.lowSpeed) return step.lowSpeed;
  return std::min(step.highSpeed, v);
}

void StepScriptChase(ScriptTaskSet* set, float dt) {
  using namespace chase_commands;
  if (!set || !set->chase.active) return;
  ScriptChaseBlock& chase = set->chase;
  GameContext* context = ScriptGameContext();
  CCharMgr* runner = context ? ScriptCommandChr(context, chase.runner, chase.owner) : nullptr;
  CCharMgr* leader = Leader(context);
  // Without both characters there is nothing to measure; the chase waits for them.
  if (!runner || !leader) return;

  ScriptChaseStep* step = &chase.steps;
  while (step && !step->active) step = step->next;
  const bool ended = step == nullptr;
  if (ended) step = LastStep(&chase);

  const float d = Distance3(runner->m_pos, leader->m_pos);
  const float speed = ChaseSpeed(chase, *step, d);
  const Vec4 target{step->target[0], step->target[1], step->target[2], 0.0f};
  const float ex = target.x - runner->m_pos.x, ey = target.y - runner->m_pos.y, ez = target.z - runner->m_pos.z;
  const bool jump = step->kind == kChaseStepJump;

  bool finished = false;
  bool chaseEnds = ended;
  if (std::sqrt(ex * ex + ey * ey) < speed * kReachFactor) {
    finished = true;
    if (!jump) runner->SetPosV(&target);
  } else if (chase.catchUpCheck && d <= chase.catchUpDistance) {
    SetFlag(context, chase.catchUpFlag, 1);
    finished = true;
    chaseEnds = true;
  } else {
    if (chase.stepTimer != 0.0f) {
      const Vec4& p = runner->m_prevPos;
      const Vec4 a = Unit(target.x - p.x, target.y - p.y, jump ? 0.0f : target.z - p.z);
      const Vec4 b = Unit(ex, ey, jump ? 0.0f : ez);
      if (a.x * b.x + a.y * b.y + a.z * b.z <= 0.0f) finished = true;
    }
    if (ended) finished = true;
  }

  chase.stepTimer += dt;
  if (step->actionPending) RunThreadAction(set, step);

  if (finished) {
    const bool last = step->next == nullptr;
    step->active = 0;
    chase.stepTimer = 0.0f;
    RemoveStep(step);
    if (chaseEnds || last) {
      chase.active = 0;
      runner->m_speedMul = jump ? 0.0f : runner->m_speedMulDefault;
      runner->RequestMainMotionByName("ANI_WAIT", -1, 1);
      runner->m_home = runner->m_pos;
    }
    return;
  }

  const Vec4 dir = Unit(ex, ey, ez);
  runner->SetMoveVec(dir.x, dir.y, dir.z);
  if (!jump) {
    if (runner->m_talkMark) chase.stepTimer = 0.1f;
    FaceToward(runner, ex, ey, std::min(chase.stepTimer * kTurnBlend, 1.0f));
    if (step->firstFrame) SetFacing(runner, ex, ey);
  } else if (step->firstFrame && runner->m_onGround == 1) {
    step->firstFrame = 0;
    SetFacing(runner, ex, ey);
    runner->m_onGround = 1;
    runner->m_jumpActive = 0;
    PlayMotionIfPresent(runner, "ANI_JUMP");
    StartJump(runner, step->jumpStrength);
  }
  TurnToMoveDir(runner);
  runner->m_speedMul = speed * 1.5f;
  if (!jump) runner->RequestMainMotionByName(IsRunSpeed(runner, speed) ? "ANI_RUN" : "ANI_WALK", -1, 1);
}

void InstallChaseCommands(ScriptHandler* table, ScriptMachine* machine) {
  using namespace chase_commands;
  struct Entry {
    int32_t opcode;
    ScriptHandler handler;
  };
  static constexpr Entry kCommands[] = {
      {0x81F6, ChaseSet},       {0x81F7, ChaseMove},          {0x81F8, ChaseJump},
      {0x81F9, ChaseCheckLost}, {0x81FA, ChaseReset},         {0x81FB, ChaseCatchUpDistance},
      {0x81FC, ChaseExecuteThread}, {0x81FD, ChaseStopThread},
  };
  for (const Entry& e : kCommands) table[e.opcode - kScriptOpBase] = e.handler;
  if (machine) machine->stepTaskChase = StepScriptChase;
}
