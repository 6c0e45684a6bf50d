// Slot control from a motion's own script: switching to another motion, the change lock and
// priority against outside requests, process numbers, input windows, synchronisation and the
// attack value; and the animation side: looping animations, frame jumps, the timed wait, the
// blend curve, sub slots, node animations, inverse kinematics and the skip-node list.
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "motion/motion_install.h"
#include "table/motion_commands.h"
#include "table/object_set.h"

namespace {

constexpr uint32_t kNodeIkOff = 0x1000u;

AnimSlot& SlotCommandsRunning(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }

bool SlotCommandsFilterAdmits(CCharMgr* c, const MotionCommandContext& ctx, int32_t filter) {
  return !c->m_anim[1].subMotionNode || filter == -1 || filter == ctx.slotIndex;
}

float SlotCommandsSlotStep(const MotionCommandContext& ctx) {
  return ctx.slotCount >= 2 && ctx.slotIndex == 1 ? ctx.frameTime2 : ctx.frameTime;
}

int32_t FindMotion(CCharMgr* c, const char* name) {
  const ObjectSetTable* table = CharObjectSets(c);
  return table ? ObjectSetFindMotion(table, c->m_objSetIndex, name) : -1;
}

// Starts a motion on the running slot and goes on with its first statement; when the start is
// refused the old script goes on.
int32_t StartOnRunning(CCharMgr* c, MotionCommandContext& ctx, int32_t motion) {
  AnimSlot& s = SlotCommandsRunning(ctx);
  if (!c->SetSlotMotion(ctx.slots, ctx.slotCount, motion, ctx.slotIndex, 1)) return kMotionGoOn;
  *ctx.next = s.script.scriptBase;
  return kMotionGoOn;
}

// A sub-slot index of a command; outside 0-7 it is refused with a message.
AnimSlot* SubSlot(CCharMgr* c, int32_t k, const char* command) {
  if (k < 0 || k >= kAnimSubSlots) {
    ErrorLog("%s: sub slot %d outside 0-7\n", command, k);
    return nullptr;
  }
  return &c->m_anim[kAnimMainSlots + k];
}

void Blend(CCharMgr* c, AnimSlot& s, float from, float to, float frames) {
  c->MarkBlendSources(s.subMotionNode);
  BlendSlotAnimation(c, s.subMotionNode, from, to, frames);
  c->EndBlendMark();
}

}  // namespace

// ---- Change and slot control ------------------------------------------------------------------

int32_t MotEnableChange(CCharMgr* c, MotionCommandContext& ctx) {
  if (SlotCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0])))
    SlotCommandsRunning(ctx).changeLocked = ScriptArgInt(ctx.args[1]) == 0 ? 1 : 0;
  return kMotionGoOn;
}

int32_t MotCheckChange(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t pending = SlotCommandsRunning(ctx).pendingMotion;
  return pending >= 0 ? StartOnRunning(c, ctx, pending) : kMotionGoOn;
}

int32_t MotChange(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t m = FindMotion(c, ctx.args[0].text);
  SlotCommandsRunning(ctx).pendingMotion = m;
  if (m < 0) {
    ErrorLog("Not Defined AnimationName in Change\n");
    return kMotionGoOn;
  }
  return StartOnRunning(c, ctx, m);
}

int32_t MotChange2(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t p = ctx.pairedSlot;
  if (p >= 0 && p < ctx.slotCount && ctx.slots[p].currentMotion == SlotCommandsRunning(ctx).currentMotion) {
    const int32_t m = FindMotion(c, ctx.args[0].text);
    if (m >= 0) {
      AnimSlot& other = ctx.slots[p];
      other.pendingMotion = m;
      c->SetSlotMotion(ctx.slots, ctx.slotCount, m, p, 1);
      other.script.position = other.script.scriptBase;
      other.script.commandTime = 0.0f;
    }
  }
  return MotChange(c, ctx);
}

int32_t MotInputStart(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = SlotCommandsRunning(ctx);
  s.keyAccepted = 0;
  if (SlotCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) s.set.inputOpen = 1;
  return kMotionGoOn;
}

int32_t MotInputEnd(CCharMgr* c, MotionCommandContext& ctx) {
  if (SlotCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) SlotCommandsRunning(ctx).set.inputOpen = 0;
  return kMotionGoOn;
}

int32_t MotProcess(CCharMgr*, MotionCommandContext& ctx) {
  SlotCommandsRunning(ctx).script.processNo = ScriptArgInt(ctx.args[0]);
  return kMotionGoOn;
}

int32_t MotPriority(CCharMgr*, MotionCommandContext& ctx) {
  SlotCommandsRunning(ctx).priority = ScriptArgInt(ctx.args[0]);
  return kMotionGoOn;
}

int32_t MotSynchro(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t own = ctx.slotIndex;
  if (own < 0 || own >= kAnimMainSlots || !c->m_anim[own].subMotionNode) return kMotionGoOn;
  if (ctx.pairedSlot >= 0 && (ctx.pairedSlot >= kAnimMainSlots || !c->m_anim[ctx.pairedSlot].subMotionNode))
    return kMotionGoOn;
  const int32_t filter = ScriptArgInt(ctx.args[0]);
  if (filter == -1 || filter == own) SlotCommandsRunning(ctx).script.synchroMotion = FindMotion(c, ctx.args[1].text);
  return kMotionGoOn;
}

int32_t MotAttackFlag(CCharMgr* c, MotionCommandContext& ctx) {
  SlotCommandsRunning(ctx).set.attackFlag = ScriptArgInt(ctx.args[0]);
  c->m_attackLevel = c->GetMotionValueA();
  return kMotionGoOn;
}

// ---- Animation, sub motions and nodes -----------------------------------------------------------

int32_t MotAnimationLoop(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = SlotCommandsRunning(ctx);
  float v = ScriptArgFloat(ctx.args[2]);
  const int32_t n = ScriptArgInt(ctx.args[3]);
  const int32_t old = s.rangeIndex;
  const int32_t blendLength = old != -1 ? n : 0;
  float phase = 0.0f;
  int32_t a = 0, b = 0;
  if (s.loop && SlotRange(c, &s, &a, &b)) {
    const float source = s.blendLeft > 0.0f ? s.blendFrame : s.runFrame;
    const float f = WrapLoopFrame(source, a, b);
    phase = s.baseSpeed < 0.0f ? static_cast<float>(b) - f : f - static_cast<float>(a);
  }
  const ObjectSetTable* table = CharObjectSets(c);
  s.rangeIndex = table ? ObjectSetFindFrameSet(table, c->m_objSetIndex, ctx.args[0].text) : -1;
  const bool changed = s.rangeIndex != old;
  const float blendStart = changed ? s.outputFrame : s.runFrame;
  if (changed) phase = 0.0f;
  if (std::strcmp(ctx.args[1].text, "reverse") == 0) v = -v;
  s.baseSpeed = v;
  RefreshSlotSpeed(&s);
  if (changed) {
    s.blendFrames = blendLength;
    s.blendLeft = static_cast<float>(blendLength);
  }
  float f = s.outputFrame;
  int32_t start = 0, end = 0;
  if (SlotRange(c, &s, &start, &end)) {
    s.runFrame = s.speed < 0.0f ? static_cast<float>(end) - phase : static_cast<float>(start) + phase;
    f = s.runFrame;
  }
  if (s.blendLeft > 0.0f) {
    if (!s.noBlend && s.subMotionNode && c->m_motionSetLoaded) {
      s.blendFrame = s.runFrame;
      Blend(c, s, blendStart, s.runFrame, s.blendLeft);
      s.runFrame = -1.0f;
      const float left = s.blendLeft - SlotCommandsSlotStep(ctx);
      s.blendLeft = left > 0.0f ? left : 0.0f;
      f = -1.0f;
    } else {
      s.noBlend = 0;
      s.blendLeft = 0.0f;
    }
  }
  if (s.noBlend) {
    s.noBlend = 0;
    s.blendLeft = 0.0f;
  }
  s.outputFrame = f;
  s.loop = 1;
  return kMotionGoOn;
}

int32_t MotSkipAnimation(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot& s = SlotCommandsRunning(ctx);
  int32_t start = 0, end = 0;
  if (!SlotRange(c, &s, &start, &end)) return kMotionGoOn;
  const float n = ScriptArgFloat(ctx.args[0]);
  const float blend = ScriptArgFloat(ctx.args[1]);
  const float first = static_cast<float>(start), last = static_cast<float>(end);
  float target;
  if (s.speed < 0.0f) target = last - n >= first ? last - n : first;
  else target = first + n < last ? first + n : last;
  const float oldRun = s.runFrame;
  if (s.blendLeft > 0.0f) {
    s.blendFrame = target;
  } else {
    s.runFrame += target - s.outputFrame;
    s.outputFrame = target;
  }
  if ((blend >= 0.0f && blend < 1.0f) || s.noBlend || !s.subMotionNode || !c->m_motionSetLoaded) {
    if (s.blendLeft > 0.0f) s.outputFrame = s.runFrame = s.blendFrame;
    s.blendLeft = 0.0f;
    s.noBlend = 0;
  } else if (blend >= 1.0f) {
    s.blendFrames = TruncFrame(blend);
    s.blendFrame = s.runFrame;
    s.blendLeft = static_cast<float>(s.blendFrames);
    Blend(c, s, oldRun, s.runFrame, s.blendLeft);
    s.runFrame = -1.0f;
    const float left = s.blendLeft - SlotCommandsSlotStep(ctx);
    s.blendLeft = left > 0.0f ? left : 0.0f;
  } else {
    Blend(c, s, oldRun, s.blendFrame, s.blendLeft);
  }
  return kMotionGoOn;
}

int32_t MotWaitAnimationEx(CCharMgr* c, MotionCommandContext& ctx) {
  if (SlotCommandsRunning(ctx).script.commandTime >= static_cast<float>(ScriptArgInt(ctx.args[0]))) return kMotionStop;
  return MotWaitAnimation(c, ctx);
}

int32_t MotAnimationLerpType(CCharMgr*, MotionCommandContext& ctx) {
  ctx.slots[0].blendCurve = ScriptArgInt(ctx.args[0]);
  return kMotionGoOn;
}

int32_t MotChangeSub(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t k = ScriptArgInt(ctx.args[0]);
  AnimSlot* sub = SubSlot(c, k, "ChangeSub");
  if (!sub || c->m_subSlotHold[k]) return kMotionGoOn;
  const int32_t m = FindMotion(c, ctx.args[1].text);
  sub->pendingMotion = m;
  if (m < 0) {
    ErrorLog("Not Defined AnimationName in ChangeSub\n");
    return kMotionGoOn;
  }
  if (c->SetSlotMotion(sub, 1, m, 0, 1) && &SlotCommandsRunning(ctx) == sub) *ctx.next = sub->script.scriptBase;
  return kMotionGoOn;
}

int32_t MotSetSubMotionNode(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t k = ScriptArgInt(ctx.args[0]);
  if (SubSlot(c, k, "SetSubMotionNode")) SetSubMotion(c, ctx.args[1].text, k, ScriptArgInt(ctx.args[2]));
  return kMotionGoOn;
}

int32_t MotSetSubMotionBlend(CCharMgr* c, MotionCommandContext& ctx) {
  AnimSlot* sub = SubSlot(c, ScriptArgInt(ctx.args[0]), "SetSubMotionBlend");
  if (!sub) return kMotionGoOn;
  // The new blend starts from the weight the running one has reached.
  if (sub->blendRateDuration >= 0.001f && sub->blendRateCurve != 0)
    sub->blendRateFrom = EaseValue(sub->blendRateCurve, sub->blendRateFrom, sub->blendRateTo,
                                   sub->blendRateElapsed / sub->blendRateDuration);
  else
    sub->blendRateFrom = sub->blendRateTo;
  const int32_t curve = ScriptArgInt(ctx.args[3]);
  sub->blendRateTo = ScriptArgFloat(ctx.args[1]);
  sub->blendRateDuration = ScriptArgFloat(ctx.args[2]);
  sub->blendRateElapsed = 0.0f;
  sub->blendRateCurve = curve >= 2 && curve <= 4 ? curve : 1;
  return kMotionGoOn;
}

int32_t MotResetNodeAnime(CCharMgr* c, MotionCommandContext& ctx) {
  if (ctx.slotIndex != 0) return kMotionGoOn;
  CNode* node = FindCharNode(c->m_model, ctx.args[0].text);
  if (!node) return kMotionGoOn;
  for (CCharMgr::NodeAnimEntry& e : c->m_nodeAnims)
    if (e.node == node) e.node = nullptr;
  return kMotionGoOn;
}

int32_t MotIKOn(CCharMgr* c, MotionCommandContext& ctx) {
  if (!SlotCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0])) || !c->m_model) return kMotionGoOn;
  const char* name = ctx.args[1].text;
  const bool on = ScriptArgInt(ctx.args[2]) != 0;
  for (int32_t n = 0;; ++n) {
    int32_t counter = n;
    CNode* node = name[0] == '@' ? (name[1] ? c->m_model->FindNodePrefix(name + 1, &counter) : nullptr)
                                 : c->m_model->FindNode(name, &counter);
    if (!node) break;
    if (on) {
      node->m_flags &= ~kNodeIkOff;
      node->ClearState(kNodeIkOff);
    } else {
      node->m_flags |= kNodeIkOff;
      node->SetState(kNodeIkOff);
    }
  }
  return kMotionGoOn;
}

int32_t MotSkipNode(CCharMgr* c, MotionCommandContext& ctx) {
  if (ctx.slotIndex != 0) return kMotionGoOn;
  CNode* node = FindCharNode(c->m_model, ctx.args[0].text);
  if (!node) return kMotionGoOn;
  const uint8_t hidden = ScriptArgInt(ctx.args[1]) != 0 ? 1 : 0;
  // The hide slots of the character's skip-node list, which its node-list step applies.
  SkipNodeList& list = c->m_nodeLists.skip;
  int32_t empty = -1;
  for (int32_t i = 0; i < kSkipHideSlots; ++i) {
    if (list.hideNodes[i] == node) {
      list.hideStates[i] = hidden;
      return kMotionGoOn;
    }
    if (!list.hideNodes[i] && empty < 0) empty = i;
  }
  if (empty < 0) {
    ErrorLog("AddSkipNode tarin\n");
    return kMotionGoOn;
  }
  list.hideNodes[empty] = node;
  list.hideStates[empty] = hidden;
  return kMotionGoOn;
}

void MotionInstallSlotControl(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kSlot[] = {
      {0xC023u, MotEnableChange},   {0xC026u, MotCheckChange},      {0xC027u, MotChange},
      {0xC028u, MotChange2},        {0xC02Cu, MotInputStart},       {0xC02Du, MotInputEnd},
      {0xC03Au, MotProcess},        {0xC03Bu, MotPriority},         {0xC03Cu, MotSynchro},
      {0xC03Du, MotAttackFlag},     {0xC0AEu, MotAnimationLoop},    {0xC0AFu, MotSkipAnimation},
      {0xC0A0u, MotWaitAnimationEx}, {0xC0B2u, MotAnimationLerpType}, {0xC077u, MotChangeSub},
      {0xC0B0u, MotSetSubMotionNode}, {0xC0B1u, MotSetSubMotionBlend}, {0xC06Au, MotResetNodeAnime},
      {0xC06Bu, MotIKOn},           {0xC076u, MotSkipNode},
  };
  for (const auto& f : kSlot) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
