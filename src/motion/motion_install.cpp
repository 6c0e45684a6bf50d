#include "motion/motion_install.h"
#include "motion/effect_commands.h"
#include "motion/move_commands.h"

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/le_bytes.h"
#include "table/motion_commands.h"
#include "table/motion_stream.h"

namespace {

// A command whose handler comes later: logged once per opcode, then passed over. Conditions,
// labels and block starts are stepped over with the stream walker so that the statement after
// them is read as a statement; their bodies run as plain statements.
int32_t Placeholder(CCharMgr*, MotionCommandContext& ctx) {
  const AnimSlot& s = ctx.slots[ctx.slotIndex];
  const int64_t at = s.script.position - s.script.scriptBase;
  if (!s.script.scriptBase || at < 0 || at + 2 > s.script.scriptLength) return kMotionGoOn;
  const uint8_t* p = s.script.scriptBase + at;
  const uint32_t op = ReadLeU16(p);
  if (op >= kMotionOpcodeFirst && op <= kMotionOpcodeLast) {
    const uint32_t index = op - kMotionOpcodeFirst;
    MotionRuntime& rt = GetCharaArea().motion;
    const uint32_t bit = 1u << (index % 32);
    if (!(rt.placeholderLogged[index / 32].fetch_or(bit, std::memory_order_relaxed) & bit)) {
      const char* name = MotionCommandName(op);
      ErrorLog("motion command %s (%04X) is not available; passed over\n", name ? name : "?", op);
    }
  }
  if (op == kMotIf || op == kMotElseIf || op == kMotElse || op == kMotSwitch || op == kMotWhile || op == kMotCase ||
      op == kMotDefault) {
    MotionStatement st;
    const char* why = nullptr;
    if (MotionStreamRead(s.script.scriptBase, s.script.scriptLength, static_cast<int32_t>(at), &st, &why) > 0 &&
        st.next > at && st.next <= s.script.scriptLength)
      *ctx.next = s.script.scriptBase + st.next;
  }
  return kMotionGoOn;
}

}  // namespace

void MotionInstallInto(MotionRuntime* rt) {
  static constexpr MotionHandler kCore[16] = {
      MotAnimation, MotWait,        MotWaitAnimation, MotWait2,        MotWait3,          MotWait4,
      MotWait5,     MotWaitKey,     MotWaitFling,     MotWaitJumping,  MotWaitProcess,    MotNext,
      MotNext2,     MotStopAnimation, MotStartAnimation, MotSetMutekiTime,
  };
  MotionMoveInstall(rt);
  MotionBulletInstall(rt);
  for (int32_t i = 0; i < kMotionCommandCount; ++i) {
    const uint32_t op = kMotionOpcodeFirst + static_cast<uint32_t>(i);
    if (i < 16) rt->handlers[i] = kCore[i];
    else if (op == kMotNoHandler) rt->handlers[i] = nullptr;
    else if (!rt->handlers[i]) rt->handlers[i] = Placeholder;
  }
  MotionInstallFlow(rt);
  MotionInstallSlotControl(rt);
  MotionInstallState(rt);
  MotionInstallEffects(rt);
  MotionInstallSounds(rt);
  MotionInstallPresentation(rt);
  MotionInstallProvoke(rt);
  MotionInstallScriptCalls(rt);
}

void MotionInstall() {
  MotionInstallInto(&GetCharaArea().motion);
  GetSceneTickHooks().steps[kTickFootstepCooldown] = [](GameScene*, float) { MotionFootstepTick(); };
}
