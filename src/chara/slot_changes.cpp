// The change entries of animation slots: after each script run the armed entries of the slot
// are tested, and the first one whose condition holds starts its target motion at once. The
// leader's conditions read the player's input; every other character decides by its state
// and by chance, so that companions and enemies chain their motions on their own.
#include "chara/char_ai.h"
#include "chara/action_input.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/player_stub.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_state.h"
#include "hal/crt_rand.h"
#include "libmisc/maths.h"
#include "table/balance.h"

namespace {

constexpr int32_t kChainVoice = 31;
constexpr double kGaugeScale = 1e-7;

GameContext* SlotChangesGame() { return GetCharaArea().game; }

int32_t ActionInput(GameScene* scene, int32_t action, int32_t mode) {
  const MotionRuntime& rt = GetCharaArea().motion;
  return rt.actionInput ? rt.actionInput(action, mode) : IsActionInput(scene, action, mode);
}

bool PadInput(GameScene* scene, int32_t padAction) {
  const MotionRuntime& rt = GetCharaArea().motion;
  return rt.padActionInput ? rt.padActionInput(padAction) : IsPadActionInput(scene, padAction);
}

bool JumpAllowed(CCharMgr* c) {
  const MotionRuntime& rt = GetCharaArea().motion;
  return !c->IsPlayerClass() || !rt.canPlayerJump || rt.canPlayerJump(c);
}

int32_t Gauge(const GameContext* game) { return game->tensionGaugeValue(); }

bool LeaderCondition(CCharMgr* c, int32_t kind, bool* exCharged) {
  GameContext* game = SlotChangesGame();
  GameScene* scene = game ? game->scene : nullptr;
  const bool free = game && IsPlayerControlFree(game);
  switch (kind) {
    case 1:
      if (free && (!scene || !scene->exCostSwitch || Gauge(game) > 0) && MotionActionPressed(132)) {
        *exCharged = true;
        return true;
      }
      return false;
    case 2: return ActionInput(scene, 133, 1) == 1;
    case 3: return free && PadInput(scene, 23);
    case 4: return MotionActionPressed(104) && JumpAllowed(c);
    case 5: return PadInput(scene, 5);
    case 6: return PadInput(scene, 24);
    case 7: return PadInput(scene, 6);
    case 8: return PadInput(scene, 7);
    case 10:
      if (c->m_onGround == c->m_wasOnGround) return c->m_carried != nullptr;
      return c->m_onGround == 0;
    case 11: return (c->m_onGround == 0 && c->m_vSpeed < 0.0f) || c->m_carried != nullptr;
    case 16: return ActionInput(scene, 104, 0) == 0;
    default: return false;
  }
}

bool OtherCondition(CCharMgr* c, int32_t kind) {
  GameContext* game = SlotChangesGame();
  GameScene* scene = game ? game->scene : nullptr;
  const bool free = game && IsPlayerControlFree(game);
  const MotionRuntime& rt = GetCharaArea().motion;
  switch (kind) {
    case 1:
      return !free && c->m_target &&
             !(game && game->partyHold && rt.isActivePartyMember && rt.isActivePartyMember(c));
    case 2: return !free || c->m_stepByte <= 0;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
      return free && (game->frameCounter & 3u) == 0 && hal::CrtRand() % 1000 < 650;
    case 4:
      if (!(c->m_kind & 1) || !JumpAllowed(c)) return false;
      return !free || (c->m_vSpeed >= -0.1f && c->m_target && c->m_target->m_pos.z - c->m_pos.z >= 1.0f);
    case 16: return c->m_kind != 1 || ActionInput(scene, 104, 0) == 0;
    default: return false;
  }
}

// The cost of an EX-charged chain and the party's line when the gauge drops under a quarter.
void ExCharge(CCharMgr* c) {
  GameContext* game = SlotChangesGame();
  GameScene* scene = game ? game->scene : nullptr;
  if (CPlayerBody* p = AsPlayer(c); p && p->m_exChainWord == 3) {
    p->m_exChainWord = 0;
    if (scene) scene->exChainByte = 0;
  }
  if (!scene || !scene->exCostSwitch) return;
  const int32_t bits = game->gameFlags[504];
  const int32_t d = (bits & 4) ? 1 : (bits & 2) ? 4 : (bits & 1) ? 3 : 2;
  double cost = static_cast<double>(GetBalanceValue(138, d - 1)) * GetBalanceValue(139, d - 1) * 100000.0;
  double r = 0.0;
  if (scene->exBonusTime > 0.0f) {
    r = scene->exBonusValue * -0.5;
    if (r < -0.75) r = -0.75;
  }
  cost -= r * cost;
  const double before = Gauge(game) * kGaugeScale;
  const double rounded = cost >= 0.0 ? static_cast<double>(static_cast<int64_t>(cost + 0.5))
                                     : static_cast<double>(static_cast<int64_t>(cost - 0.5));
  const int32_t amount = rounded > 2147483647.0 ? 2147483647 : static_cast<int32_t>(rounded);
  AddEXGauge(scene, -amount, nullptr, nullptr, true, true);
  if (before >= 0.25 && Gauge(game) * kGaugeScale < 0.25) PlayVoice(scene, c->m_partyIndex - 1, kChainVoice);
}

}  // namespace

int32_t CCharMgr::CheckSlotChanges(AnimSlot* slots, int32_t index, int32_t count) {
  // Most motions arm no change: then every path below only drops the trigger.
  if (slots && index >= 0 && index < count) {
    uint32_t armed = 0;
    for (int32_t i = 0; i < kSlotChangeEntries; ++i) armed |= static_cast<int8_t>(slots[index].set.changeKind[i]) > 0;
    if (!armed) {
      m_changeTrigger = 0;
      return 1;
    }
  }
  const bool leader = MotionIsLeader(this);
  if ((leader && !MotionSceneAllowsControl()) || !slots || index < 0 || index >= count) {
    m_changeTrigger = 0;
    return 1;
  }
  AnimSlot& s = slots[index];
  int32_t taken = -1;
  bool exCharged = false;
  for (int32_t i = 0; i < kSlotChangeEntries && taken < 0; ++i) {
    const int32_t k = static_cast<int8_t>(s.set.changeKind[i]);
    if (k <= 0) continue;
    bool ex = false;
    const bool d = leader ? LeaderCondition(this, k, &ex) : OtherCondition(this, k);
    bool take = d;
    const uint32_t act = m_actFlagsAll.load(std::memory_order_relaxed);
    if (k == 13) {
      take = m_changeFloat > 0.2f || d;
    } else if (k == 14) {
      take = m_changeTrigger != 0 || d;
    } else if ((k == 15 && (act & kActHitLight)) || (k == 17 && (act & kActHitDamage))) {
      ResetActFlagBits(this, slots, count, -1, k == 15 ? kActHitLight : kActHitDamage);
      take = true;
    }
    if (take) {
      taken = i;
      exCharged = ex;
    }
  }
  if (taken < 0) {
    m_changeTrigger = 0;
    return 1;
  }
  const int32_t m = s.set.changeTarget[taken];
  const int32_t reset = s.set.changeKeep[taken] == 0 ? 1 : 0;
  // A change of the main pair restarts both slots, whichever one armed it.
  const int32_t first = count == 2 ? 0 : index;
  const int32_t last = count == 2 ? 1 : index;
  for (int32_t j = first; j <= last; ++j) {
    AnimSlot& t = slots[j];
    t.pendingMotion = m;
    SetSlotMotion(slots, count, m, -1, reset);
    t.script.position = t.script.scriptBase;
    t.script.commandTime = 0.0f;
  }
  if (exCharged) ExCharge(this);
  m_changeTrigger = 0;
  // The new motion's first statements run before the frame is drawn; a change taken while
  // settling leaves the settling to the outer pass.
  if (!m_changeSettling) {
    m_changeSettling = 1;
    SettleMotionSlots(this, m_stepTime);
    m_changeSettling = 0;
  }
  return 1;
}

bool CCharMgr::HasSlotChangeKind(const AnimSlot* slots, int32_t count, int32_t kind) {
  if (!slots) return false;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t e = 0; e < kSlotChangeEntries; ++e)
      if (static_cast<int8_t>(slots[i].set.changeKind[e]) == kind) return true;
  return false;
}
