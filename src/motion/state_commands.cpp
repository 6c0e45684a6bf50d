// State that outlives a statement: the change entries a motion breaks into another one with
// (or the change at once when its condition already holds), the option word for the rest of
// the motion, game flags, the jump and step input windows and the charge reset.
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "motion/motion_install.h"
#include "table/motion_commands.h"
#include "table/object_set.h"

namespace {

AnimSlot& StateCommandsRunning(MotionCommandContext& ctx) { return ctx.slots[ctx.slotIndex]; }

bool StateCommandsFilterAdmits(CCharMgr* c, const MotionCommandContext& ctx, int32_t filter) {
  return !c->m_anim[1].subMotionNode || filter == -1 || filter == ctx.slotIndex;
}

bool ChangeAtOnce(const CCharMgr* c, int32_t kind) {
  const bool air = (c->m_flags & kCharFlagInWater) != 0;
  if (kind == 9 && c->m_onGround) return true;
  if (air && kind == 12) return true;
  if (air && kind == 9 && c->m_kind == 4 && (c->m_aiMoveMode == 1 || c->m_aiMoveMode == 2)) return true;
  return kind == 11 && !c->m_onGround && c->m_vSpeed < 0.0f;
}

int32_t SetEventChange(CCharMgr* c, MotionCommandContext& ctx, bool keep) {
  const int32_t kind = ScriptArgInt(ctx.args[1]);
  const ObjectSetTable* table = CharObjectSets(c);
  const int32_t m = table ? ObjectSetFindMotion(table, c->m_objSetIndex, ctx.args[2].text) : -1;
  if (kind != 0 && m == -1) {
    ErrorLog("Not Defined AnimationName in SetEventChangeAnime\n");
    return kMotionGoOn;
  }
  if (ctx.slots != c->m_anim || !StateCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) return kMotionGoOn;
  if (kind != 0 && ChangeAtOnce(c, kind)) {
    for (int32_t i = 0; i < kAnimMainSlots; ++i) {
      c->m_anim[i].pendingMotion = m;
      c->SetMainMotion(m, keep ? i : -1, keep ? 0 : 1);
      *ctx.next = c->m_anim[i].script.scriptBase;
    }
    return kMotionGoOn;
  }
  SlotSettings& set = StateCommandsRunning(ctx).set;
  if (kind == 0) {
    for (int32_t e = 0; e < kSlotChangeEntries; ++e) {
      set.changeKind[e] = 0;
      set.changeTarget[e] = -1;
      set.changeKeep[e] = 0;
    }
    return kMotionGoOn;
  }
  for (int32_t e = 0; e < kSlotChangeEntries; ++e) {
    if (set.changeKind[e] != 0) continue;
    if (kind == 15) ResetActFlagBits(c, ctx.slots, ctx.slotCount, -1, kActHitLight);
    if (kind == 17) ResetActFlagBits(c, ctx.slots, ctx.slotCount, -1, kActHitDamage);
    set.changeKind[e] = static_cast<uint8_t>(kind);
    set.changeTarget[e] = static_cast<int16_t>(m);
    set.changeKeep[e] = keep ? 1 : 0;
    break;
  }
  return kMotionGoOn;
}

// The window commands: the latch always cleared, the window only when the filter admits.
int32_t Window(CCharMgr* c, MotionCommandContext& ctx, int32_t AnimSlot::*latch, int32_t SlotSettings::*window,
               int32_t open) {
  AnimSlot& s = StateCommandsRunning(ctx);
  if (latch) s.*latch = 0;
  if (StateCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) s.set.*window = open;
  return kMotionGoOn;
}

}  // namespace

int32_t MotSetEventChangeAnime(CCharMgr* c, MotionCommandContext& ctx) { return SetEventChange(c, ctx, false); }
int32_t MotSetEventNextAnime(CCharMgr* c, MotionCommandContext& ctx) { return SetEventChange(c, ctx, true); }

int32_t MotSetInfoFlag(CCharMgr* c, MotionCommandContext& ctx) {
  if (!StateCommandsFilterAdmits(c, ctx, ScriptArgInt(ctx.args[0]))) return kMotionGoOn;
  // The word before the first change of this motion is kept for the next start to restore.
  AnimSlot& s = StateCommandsRunning(ctx);
  if (s.set.infoFlags == -1) s.set.infoFlags = static_cast<int32_t>(c->m_flags);
  if (ctx.pairedSlot >= 0 && ctx.pairedSlot < ctx.slotCount) {
    AnimSlot& p = ctx.slots[ctx.pairedSlot];
    if (p.set.infoFlags == -1) p.set.infoFlags = static_cast<int32_t>(c->m_flags);
  }
  const uint32_t bits = static_cast<uint32_t>(ScriptArgInt(ctx.args[2]));
  if (ScriptArgInt(ctx.args[1]) != 0) c->m_flags |= bits;
  else c->m_flags &= ~bits;
  return kMotionGoOn;
}

int32_t MotSetFlag(CCharMgr*, MotionCommandContext& ctx) {
  const int32_t i = ScriptArgInt(ctx.args[0]);
  if (i < 0 || i >= kGameFlagCount) {
    ErrorLog("SetFlag flag_no okashii\n");
    return kMotionGoOn;
  }
  if (GameContext* game = GetCharaArea().game) SetFlag(game, i, ScriptArgInt(ctx.args[1]));
  return kMotionGoOn;
}

int32_t MotInputJumpStart(CCharMgr* c, MotionCommandContext& ctx) {
  return Window(c, ctx, &AnimSlot::jumpKeyAccepted, &SlotSettings::jumpInputOpen, 1);
}
int32_t MotInputJumpEnd(CCharMgr* c, MotionCommandContext& ctx) {
  return Window(c, ctx, nullptr, &SlotSettings::jumpInputOpen, 0);
}
int32_t MotInputStepStart(CCharMgr* c, MotionCommandContext& ctx) {
  return Window(c, ctx, &AnimSlot::stepKeyAccepted, &SlotSettings::stepInputOpen, 1);
}
int32_t MotInputStepEnd(CCharMgr* c, MotionCommandContext& ctx) {
  return Window(c, ctx, nullptr, &SlotSettings::stepInputOpen, 0);
}

int32_t MotTameReset(CCharMgr* c, MotionCommandContext&) {
  if (!MotionIsLeader(c)) return kMotionStop;
  const MotionRuntime& rt = GetCharaArea().motion;
  GameContext* game = GetCharaArea().game;
  if (rt.clearChargeReady) rt.clearChargeReady(c);
  else if (game && game->scene) game->scene->chargeValue = 0;
  return kMotionStop;
}

void MotionInstallState(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kState[] = {
      {0xC061u, MotSetEventChangeAnime}, {0xC063u, MotSetEventNextAnime}, {0xC062u, MotSetInfoFlag},
      {0xC0A9u, MotSetFlag},             {0xC097u, MotInputJumpStart},    {0xC098u, MotInputJumpEnd},
      {0xC099u, MotInputStepStart},      {0xC09Au, MotInputStepEnd},      {0xC078u, MotTameReset},
  };
  for (const auto& f : kState) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
