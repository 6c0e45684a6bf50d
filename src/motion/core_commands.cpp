// The core playback commands: choose a key-frame range, wait on time, frames, input, landings
// and process numbers, chain to another motion, pause, resume, invulnerability.
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "game/scene_state.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "motion/motion_install.h"
#include "table/object_set.h"

namespace {

AnimSlot& CoreRunning(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }


bool FilterAdmits(CCharMgr* c, const MotionCommandContext& ctx, int32_t filter) {
  return !c->m_anim[1].subMotionNode || filter == -1 || filter == ctx.slotIndex;
}

// The slot's own time step: the second one for main slot 1.
float SlotStep(const MotionCommandContext& ctx) {
  return ctx.slotCount >= 2 && ctx.slotIndex == 1 ? ctx.frameTime2 : ctx.frameTime;
}

// The frame the waits compare: the blend's target frame while a blend runs.
float CurrentFrame(const AnimSlot& s) { return s.blendLeft != 0.0f ? s.blendFrame : s.runFrame; }

bool AtRangeEnd(const AnimSlot& s, int32_t start, int32_t end) {
  return (s.speed < 0.0f && s.runFrame <= static_cast<float>(start)) ||
         (s.speed > 0.0f && s.runFrame >= static_cast<float>(end)) || s.speed == 0.0f;
}

// Wait2 and Wait3: the rounded frame reached, or the range's end in the play direction.
int32_t FrameReached(const AnimSlot& s, int32_t start, int32_t end, int32_t target) {
  if (s.blendLeft != 0.0f) return kMotionWait;
  const float c = CurrentFrame(s);
  const int32_t r = RoundAddHalfTrunc(c);
  if (s.speed < 0.0f) return c <= static_cast<float>(start) || r <= target ? kMotionStop : kMotionWait;
  if (s.speed > 0.0f) return c >= static_cast<float>(end) || r >= target ? kMotionStop : kMotionWait;
  return kMotionStop;
}

void ApplySpeed(AnimSlot& s, float v) {
  s.baseSpeed = v;
  RefreshSlotSpeed(&s);
}

int32_t StartNext(CCharMgr* c, MotionCommandContext& ctx, const char* message) {
  AnimSlot& s = CoreRunning(ctx);
  const ObjectSetTable* table = CharObjectSets(c);
  const int32_t m = table ? ObjectSetFindMotion(table, c->m_objSetIndex, ctx.args[0].text) : -1;
  s.pendingMotion = m;
  if (m == -1) {
    ErrorLog("%s", message);
    return kMotionGoOn;
  }
  c->SetSlotMotion(ctx.slots, ctx.slotCount, m, ctx.slotIndex, 0);
  // The start clears every pending request; this one stays so that the executor completes the
  // change with a reset start and queries report the new motion.
  s.pendingMotion = m;
  *ctx.next = s.script.scriptBase;
  return kMotionGoOn;
}

}  // namespace

int32_t MotAnimation(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = CoreRunning(ctx);
  float v = ScriptArgFloat(ctx.args[2]);
  const int32_t n = ScriptArgInt(ctx.args[3]);
  const int32_t old = s.rangeIndex;
  const int32_t blendLength = old != -1 ? n : 0;
  float phase = 0.0f;
  int32_t a = 0, b = 0;
  if (s.loop && SlotRange(c, &s, &a, &b)) {
    const float f = WrapLoopFrame(s.runFrame, a, b);
    phase = s.baseSpeed >= 0.0f ? f - static_cast<float>(a) : static_cast<float>(b) - f;
  }
  const float oldShown = s.outputFrame;
  const ObjectSetTable* table = CharObjectSets(c);
  s.rangeIndex = table ? ObjectSetFindFrameSet(table, c->m_objSetIndex, ctx.args[0].text) : -1;
  const bool changed = s.rangeIndex != old;
  if (changed) phase = 0.0f;
  if (std::strcmp(ctx.args[1].text, "reverse") == 0) v = -v;
  ApplySpeed(s, v);
  if (changed) {
    s.blendFrames = blendLength;
    s.blendLeft = static_cast<float>(blendLength);
  }
  float f = s.outputFrame;
  int32_t start = 0, end = 0;
  if (SlotRange(c, &s, &start, &end)) {
    s.runFrame = v < 0.0f ? static_cast<float>(end) - phase : static_cast<float>(start) + phase;
    f = s.runFrame;
  }
  if (s.blendLeft > 0.0f) {
    if (!s.noBlend && s.subMotionNode && c->m_motionSetLoaded) {
      s.blendFrame = s.runFrame;
      c->MarkBlendSources(s.subMotionNode);
      BlendSlotAnimation(c, s.subMotionNode, oldShown, s.runFrame, s.blendLeft);
      c->EndBlendMark();
      const float left = s.blendLeft - SlotStep(ctx);
      s.blendLeft = left > 0.0f ? left : 0.0f;
      s.runFrame = -1.0f;
      f = -1.0f;
    } else {
      s.noBlend = 0;
      s.blendLeft = 0.0f;
    }
  }
  if (s.noBlend) {
    s.blendLeft = 0.0f;
    s.noBlend = 0;
  }
  s.outputFrame = f;
  s.loop = 0;
  return kMotionGoOn;
}

int32_t MotWait(CCharMgr*, MotionCommandContext& ctx) {
  return CoreRunning(ctx).script.commandTime >= static_cast<float>(ScriptArgInt(ctx.args[0])) ? kMotionStop : kMotionWait;
}

int32_t MotWaitAnimation(CCharMgr* c, MotionCommandContext& ctx) {
  const AnimSlot& s = CoreRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionStop;
  if (s.blendLeft != 0.0f || !AtRangeEnd(s, start, end)) return kMotionWait;
  if (start != end) return kMotionStop;
  return s.elapsed > 1.0f && s.script.commandTime > 1.0f ? kMotionStop : kMotionWait;
}

int32_t MotWait2(CCharMgr* c, MotionCommandContext& ctx) {
  const AnimSlot& s = CoreRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionStop;
  return FrameReached(s, start, end, ScriptArgInt(ctx.args[0]));
}

int32_t MotWait3(CCharMgr* c, MotionCommandContext& ctx) {
  const AnimSlot& s = CoreRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionStop;
  const float lo = static_cast<float>(start < end ? start : end);
  const float hi = static_cast<float>(start < end ? end : start);
  const float p = static_cast<float>(ScriptArgInt(ctx.args[0]));
  return FrameReached(s, start, end, RoundAddHalfTrunc(lo + (hi - lo) * p * 0.01f));
}

int32_t MotWait4(CCharMgr* c, MotionCommandContext& ctx) {
  const AnimSlot& s = CoreRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionStop;
  // In 64 bits: the count comes from the script and may be anything.
  const int64_t n = ScriptArgInt(ctx.args[0]), a = start, b = end;
  const int64_t d = TruncFrame(CurrentFrame(s));
  if (s.speed < 0.0f) {
    const int64_t target = b - n > a ? b - n : a;
    return d <= target ? kMotionStop : kMotionWait;
  }
  const int64_t target = a + n < b ? a + n : b;
  return d >= target ? kMotionStop : kMotionWait;
}

int32_t MotWait5(CCharMgr* c, MotionCommandContext& ctx) {
  const AnimSlot& s = CoreRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionStop;
  const int64_t n = ScriptArgInt(ctx.args[0]), a = start, b = end;
  const int64_t d = TruncFrame(CurrentFrame(s));
  if (s.speed < 0.0f) {
    const int64_t target = a + n >= b ? b : a + n;
    return d <= target ? kMotionStop : kMotionWait;
  }
  const int64_t target = b - n >= a ? b - n : a;
  return d >= target ? kMotionStop : kMotionWait;
}

int32_t MotWaitKey(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = CoreRunning(ctx);
  s.keyAccepted = 0;
  int32_t start = 0, end = 0;
  int32_t result = kMotionWait;
  if (!SlotRange(c, &s, &start, &end) || (s.blendLeft == 0.0f && AtRangeEnd(s, start, end))) result = kMotionStop;
  if (!FilterAdmits(c, ctx, ScriptArgInt(ctx.args[0])) || !MotionIsLeader(c)) return result;
  const MotionRuntime& rt = GetCharaArea().motion;
  const GameContext* game = GetCharaArea().game;
  if ((rt.exGaugeEmpty && rt.exGaugeEmpty(c)) || !MotionActionPressed(132) || !game || !IsPlayerControlFree(game) ||
      !MotionSceneAllowsControl())
    return result;
  s.keyAccepted = 1;
  return kMotionGoOn;
}

int32_t MotWaitFling(CCharMgr* c, MotionCommandContext& ctx) {
  return c->m_onGround || CoreRunning(ctx).script.commandTime > 90.0f || (c->m_flags & kCharFlagDiving) ? kMotionGoOn
                                                                                                        : kMotionWait;
}

int32_t MotWaitJumping(CCharMgr* c, MotionCommandContext& ctx) {
  return c->m_vSpeed < 0.0f || c->m_onGround || CoreRunning(ctx).script.commandTime > 90.0f ? kMotionGoOn : kMotionWait;
}

int32_t MotWaitProcess(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) return kMotionGoOn;
  const int32_t p = CoreRunning(ctx).script.processNo;
  const int32_t v = ScriptArgInt(ctx.args[1]);
  bool holds = false;
  switch (ScriptArgInt(ctx.args[2])) {
    case 0: holds = p == v; break;
    case 1: holds = p < v; break;
    case 2: holds = p <= v; break;
    case 3: holds = p > v; break;
    case 4: holds = p >= v; break;
    default: break;
  }
  return holds ? kMotionGoOn : kMotionWait;
}

int32_t MotNext(CCharMgr* c, MotionCommandContext& ctx) {
  return StartNext(c, ctx, "Not Defined AnimationName in Next\n");
}

int32_t MotNext2(CCharMgr* c, MotionCommandContext& ctx) {
  if (ctx.pairedSlot >= 0 && ctx.pairedSlot < ctx.slotCount &&
      ctx.slots[ctx.pairedSlot].resetMotion == CoreRunning(ctx).resetMotion) {
    AnimSlot& p = ctx.slots[ctx.pairedSlot];
    const ObjectSetTable* table = CharObjectSets(c);
    const int32_t m = table ? ObjectSetFindMotion(table, c->m_objSetIndex, ctx.args[0].text) : -1;
    p.pendingMotion = m;
    c->SetSlotMotion(ctx.slots, ctx.slotCount, m, ctx.pairedSlot, 0);
    p.pendingMotion = m;
    p.script.position = p.script.scriptBase;
    p.script.commandTime = 0.0f;
  }
  return StartNext(c, ctx, "Not Defined AnimationName in Next2\n");
}

int32_t MotStopAnimation(CCharMgr*, MotionCommandContext& ctx) {
  AnimSlot& s = CoreRunning(ctx);
  s.baseSpeed = 0.0f;
  if (!SlotSpeedFactorOn()) s.speedFactor = 1.0f;
  s.speed = 0.0f;
  return kMotionGoOn;
}

int32_t MotStartAnimation(CCharMgr*, MotionCommandContext& ctx) {
  float v = ScriptArgFloat(ctx.args[1]);
  if (std::strcmp(ctx.args[0].text, "reverse") == 0) v = -v;
  ApplySpeed(CoreRunning(ctx), v);
  return kMotionGoOn;
}

int32_t MotSetMutekiTime(CCharMgr*, MotionCommandContext& ctx) {
  CoreRunning(ctx).mutekiTime = static_cast<float>(ScriptArgInt(ctx.args[0]));
  return kMotionGoOn;
}
