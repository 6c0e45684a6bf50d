// The asynchronous walks and turns: the commands fill a record of the runner's task set and
// finish at once; the steps below advance the records once per frame.
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "field/move_commands.h"
#include "field/point_walk.h"
#include "field/script_command_chr.h"
#include "game/script_command_context.h"
#include "libmisc/format.h"
#include "script/script_machine.h"

namespace {

constexpr float kTaskDegToRad = 0.0174533f;
// Beyond this many frames a speed profile is not planned (the plan sums a curve per frame and
// grows one frame at a time); such a turn keeps the constant profile's length.
constexpr float kMaxPlannedFrames = 10000.0f;

CCharMgr* TaskChr(const char* name, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), name, owner);
}

float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

int32_t ProfileOf(const ScriptTurnTask* t) { return t->profile & ~1; }

// The frames a turn of |d| takes at up to s per frame under the task's profile.
float PlanTurn(const ScriptTurnTask* t, float d, float s) {
  const float total = std::fabs(d);
  float n = total / s;
  const int32_t profile = ProfileOf(t);
  if ((profile != 2 && profile != 4) || !(n <= kMaxPlannedFrames)) return n;
  for (;;) {
    float sum = 0.0f;
    if (profile == 2) {
      for (float i = 0.0f; i <= n + 1.0f && sum < total; i += 1.0f) sum += std::fabs(s * std::sin(kPi * i / n));
    } else {
      for (float i = 0.0f; i <= n && sum < total; i += 1.0f) sum += std::fabs(s * (1.0f - std::sin(kPi * 0.5f * i / n)));
    }
    if (!(sum < total) || n > kMaxPlannedFrames) return n;
    n += 1.0f;
  }
}

bool TurnMotions(const ScriptTurnTask* t) { return t->kind != kTurnTaskAngleMotion || t->motionFlag != 0; }

}  // namespace

void StepTurnTask(ScriptTurnTask* t) {
  CCharMgr* k = TaskChr(t->name, t->owner);
  if (!k) {
    t->active = 0;
    return;
  }
  const float frame = t->frameCounter;
  t->frameCounter += 1.0f;
  float a = t->targetAngle;
  if (t->kind == kTurnTaskPoint) {
    a = FacingOf(t->targetX - k->m_pos.x, t->targetY - k->m_pos.y);
  } else if (t->kind == kTurnTaskDirection) {
    a = FacingOf(t->targetX, t->targetY);
  } else if (t->kind == kTurnTaskChr) {
    CCharMgr* q = TaskChr(t->targetName, t->owner);
    if (!q) {
      t->active = 0;
      return;
    }
    a = FacingOf(q->m_pos.x - k->m_pos.x, q->m_pos.y - k->m_pos.y);
  }
  const float d = WrapTurn(a - k->m_yaw);
  if (t->firstDifference == 0.0f) {
    t->firstDifference = d;
    t->duration = PlanTurn(t, d, t->step);
  }
  const float n = t->duration;
  float s = t->step;
  if (ProfileOf(t) == 2) s = t->step * std::sin(kPi * frame / n);
  if (ProfileOf(t) == 4) s = t->step * (1.0f - std::sin(kPi * 0.5f * frame / n));
  if (std::fabs(d) > s && frame < n && !t->stop) {
    const float facing = (k->m_useAltYaw ? k->m_yawTarget : k->m_yaw) + s * Sign(d);
    k->m_yawTarget = k->m_yaw = k->m_yawGoal = facing;
    if (TurnMotions(t)) k->RequestMainMotionByName("ANI_WALK", -1, 1);
    return;
  }
  t->active = 0;
  if (TurnMotions(t)) k->RequestMainMotionByName("ANI_WAIT", -1, 1);
  // A stopped turn keeps the facing reached so far.
  if (!t->stop) k->m_yawTarget = k->m_yaw = k->m_yawGoal = a;
  t->stop = 0;
}

void StepPointMoveTask(ScriptMoveTask* m, float dt) {
  CCharMgr* k = TaskChr(m->name, m->owner);
  Vec4 target{m->target[0], m->target[1], m->target[2], 0.0f};
  if (m->kind == kMoveTaskForward) {
    if (m->timer == 0.0f) {
      const Vec4 p = k ? k->m_pos : Vec4{};
      m->start[0] = p.x, m->start[1] = p.y, m->start[2] = p.z;
      m->startFacing = k ? k->GetYaw() : 0.0f;
    }
    target = Vec4{m->start[0] - std::sin(m->startFacing) * m->distance,
                  m->start[1] - std::cos(m->startFacing) * m->distance, m->start[2], 0.0f};
  }
  if (!k) {
    m->timer += dt;
    m->active = 0;
    m->stop = 0;
    return;
  }
  const float t = m->timer;
  if (WalkWithinRadius(k, target, m->radius) || m->stop || (t != 0.0f && WalkOvershot(k, target))) {
    m->timer += dt;
    m->active = 0;
    m->stop = 0;
    WalkEnd(k, m->motionFlag != 0, m->instantFacing != 0);
    return;
  }
  m->timer += dt;
  WalkOn(k, target, m->speed, m->motionFlag != 0, m->instantFacing != 0, &m->timer);
}

void StepMoveTask(ScriptMoveTask* m, float dt) {
  if (m->kind == kMoveTaskPoint || m->kind == kMoveTaskForward) {
    StepPointMoveTask(m, dt);
    return;
  }
  if (m->kind != kMoveTaskHeight) return;
  CCharMgr* k = TaskChr(m->name, m->owner);
  if (!k || !IsHeightFree(k)) {
    m->active = 0;
    m->stop = 0;
    return;
  }
  const float t = m->timer;
  m->timer += dt;
  if (t == 0.0f) {
    m->start[2] = k->m_pos.z;
    return;
  }
  const float amount = m->relative ? m->targetHeight : m->targetHeight - m->start[2];
  const float frames = static_cast<float>(m->frames);
  if (frames - t <= 0.0f) {
    k->m_pos.z = m->start[2] + amount;
    m->active = 0;
  } else if (m->stop) {
    m->active = 0;
    m->stop = 0;
  } else {
    k->m_pos.z = m->start[2] + amount * HeightEase(t / frames, m->easing);
  }
}

namespace {

ScriptMoveTask* StartMove(ScriptRunState* run, const char* name, int32_t kind, ScriptTarget* owner) {
  if (!run->taskSet) return nullptr;
  ScriptMoveTask* m = FindOrAddMoveTask(name, &run->taskSet->moves);
  if (!m) return nullptr;
  SafeCopyString(m->name, name, sizeof m->name);
  m->kind = kind;
  m->owner = owner;
  m->timer = 0.0f;
  m->active = 1;
  m->stop = 0;
  return m;
}

ScriptTurnTask* StartTurn(ScriptRunState* run, const char* name, int32_t kind, int32_t profile, float stepDegrees,
                          ScriptTarget* owner) {
  if (!run->taskSet) return nullptr;
  ScriptTurnTask* t = FindOrAddTurnTask(name, &run->taskSet->turns);
  if (!t) return nullptr;
  SafeCopyString(t->name, name, sizeof t->name);
  t->kind = kind;
  t->profile = profile;
  t->step = stepDegrees * kTaskDegToRad;
  t->reserved = 0.0f;
  t->owner = owner;
  t->firstDifference = 0.0f;
  t->duration = 0.0f;
  t->frameCounter = 0.0f;
  t->active = 1;
  t->stop = 0;
  return t;
}

void FillPointMove(ScriptMoveTask* m, const ScriptArg* args, int32_t motion, int32_t instant) {
  m->target[0] = ScriptArgFloat(args[1]);
  m->target[1] = ScriptArgFloat(args[2]);
  m->target[2] = ScriptArgFloat(args[3]);
  m->target[3] = 0.0f;
  m->radius = ScriptArgFloat(args[4]);
  m->speed = ScriptArgFloat(args[5]);
  m->motionFlag = motion;
  m->instantFacing = instant;
}

void FillForwardMove(ScriptMoveTask* m, const ScriptArg* args, int32_t motion) {
  m->distance = ScriptArgFloat(args[1]);
  m->radius = ScriptArgFloat(args[2]);
  m->speed = ScriptArgFloat(args[3]);
  m->motionFlag = motion;
  m->instantFacing = 0;
}

#define TASK_COMMAND(Name)                                                                                      \
  const uint8_t* Name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*, \
                      ScriptArg* args, ScriptTarget* owner)

TASK_COMMAND(MoveToAsync) {
  if (ScriptMoveTask* m = StartMove(run, args[0].text, kMoveTaskPoint, owner)) FillPointMove(m, args, 1, 0);
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(MoveToExAsync) {
  if (ScriptMoveTask* m = StartMove(run, args[0].text, kMoveTaskPoint, owner))
    FillPointMove(m, args, ScriptArgInt(args[6]), ScriptArgInt(args[7]));
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(MoveForwardAsync) {
  if (ScriptMoveTask* m = StartMove(run, args[0].text, kMoveTaskForward, owner)) FillForwardMove(m, args, 1);
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(MoveForwardExAsync) {
  if (ScriptMoveTask* m = StartMove(run, args[0].text, kMoveTaskForward, owner))
    FillForwardMove(m, args, ScriptArgInt(args[4]));
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(MoveZAsync) {
  if (ScriptMoveTask* m = StartMove(run, args[0].text, kMoveTaskHeight, owner)) {
    m->targetHeight = ScriptArgFloat(args[1]);
    m->relative = ScriptArgInt(args[2]);
    m->easing = ScriptArgInt(args[3]);
    m->frames = ScriptArgInt(args[4]);
  }
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(TurnAsync) {
  if (ScriptTurnTask* t = StartTurn(run, args[0].text, kTurnTaskAngle, ScriptArgInt(args[1]),
                                    ScriptArgFloat(args[3]), owner))
    t->targetAngle = ScriptArgFloat(args[2]) * kTaskDegToRad;
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(Turn2Async) {
  if (ScriptTurnTask* t = StartTurn(run, args[0].text, kTurnTaskAngleMotion, ScriptArgInt(args[1]),
                                    ScriptArgFloat(args[3]), owner)) {
    t->targetAngle = ScriptArgFloat(args[2]) * kTaskDegToRad;
    t->motionFlag = ScriptArgInt(args[4]);
  }
  return ScriptFinish(done, run, nextPc);
}

void FillTurnPoint(ScriptTurnTask* t, const ScriptArg* args) {
  t->targetX = ScriptArgFloat(args[2]);
  t->targetY = ScriptArgFloat(args[3]);
  t->targetZ = ScriptArgFloat(args[4]);
}

TASK_COMMAND(TurnToAsync) {
  if (ScriptTurnTask* t = StartTurn(run, args[0].text, kTurnTaskPoint, ScriptArgInt(args[1]),
                                    ScriptArgFloat(args[5]), owner))
    FillTurnPoint(t, args);
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(TurnToVecAsync) {
  if (ScriptTurnTask* t = StartTurn(run, args[0].text, kTurnTaskDirection, ScriptArgInt(args[1]),
                                    ScriptArgFloat(args[5]), owner))
    FillTurnPoint(t, args);
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(TurnToChrAsync) {
  if (ScriptTurnTask* t = StartTurn(run, args[0].text, kTurnTaskChr, ScriptArgInt(args[1]),
                                    ScriptArgFloat(args[3]), owner))
    SafeCopyString(t->targetName, args[2].text, sizeof t->targetName);
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(WaitMove) {
  (void)owner;
  if (run->taskSet && FindActiveMoveTask(run->taskSet, args[0].text)) return nextPc;
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(WaitTurn) {
  (void)owner;
  if (run->taskSet && FindActiveTurnTask(run->taskSet, args[0].text)) return nextPc;
  return ScriptFinish(done, run, nextPc);
}

TASK_COMMAND(StopMove) {
  (void)owner;
  if (ScriptMoveTask* m = run->taskSet ? FindActiveMoveTask(run->taskSet, args[0].text) : nullptr) {
    m->stop = 1;
    StepMoveTask(m, 0.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

// The leader, else the first active party member; null when neither exists.
CCharMgr* LeaderOrFirstMember() {
  GameContext* context = ScriptGameContext();
  if (CCharMgr* leader = ScriptCommandChr(context, "LEADER", nullptr)) return leader;
  for (const char* member : {"PLAYER1", "PLAYER2", "PLAYER3", "PLAYER4"})
    if (CCharMgr* c = ScriptCommandChr(context, member, nullptr)) return c;
  return nullptr;
}

TASK_COMMAND(StopMoveTurnAll) {
  (void)args, (void)owner;
  // Without a leader or party there is no speed to reset; the tasks still stop.
  if (CCharMgr* leader = LeaderOrFirstMember()) leader->m_speedMul = leader->m_speedMulDefault;
  if (ScriptTaskSet* set = run->taskSet) {
    for (ScriptMoveTask* m = &set->moves; m; m = m->next) {
      if (!m->active) continue;
      m->stop = 1;
      StepMoveTask(m, 0.0f);
    }
    for (ScriptTurnTask* t = &set->turns; t; t = t->next) {
      if (!t->active) continue;
      t->stop = 1;
      StepTurnTask(t);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

#undef TASK_COMMAND

}  // namespace

void InstallMoveCommands(ScriptHandler* table, ScriptMachine* machine) {
  InstallWalkCommands(table);
  const struct {
    int32_t opcode;
    ScriptHandler handler;
  } rows[] = {
      {0x81EA, MoveToAsync},   {0x81EB, MoveToExAsync},   {0x81EC, MoveForwardAsync}, {0x821E, MoveForwardExAsync},
      {0x81ED, MoveZAsync},    {0x81E3, TurnAsync},       {0x81E4, Turn2Async},       {0x81E5, TurnToAsync},
      {0x81E6, TurnToVecAsync}, {0x81E7, TurnToChrAsync}, {0x81EE, WaitMove},         {0x81E8, WaitTurn},
      {0x81F0, StopMove},      {0x81F1, StopMoveTurnAll},
  };
  for (const auto& r : rows) table[r.opcode - kScriptOpBase] = r.handler;
  machine->stepTurnTask = StepTurnTask;
  machine->stepMoveTask = StepMoveTask;
}
