// The controlled leader's input of one tick: talents first, then the boost and skill shortcuts,
// an interaction, the menu request, lock-on, an attack (plain, dash or charged), a step, a jump
// or a guard. At most one new action starts; the attack button is handed to the charge strike
// last. Also the charge-ready counter, the flash guard and the quick-cure button.
#include <algorithm>
#include <cmath>

#include "chara/action_input.h"
#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/lock_on.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "game/char_icon.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/talk_window.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_state.h"
#include "game/screen_fade.h"
#include "game/side_modes.h"
#include "game/stop_flags.h"
#include "game/time_scale.h"
#include "model/node.h"
#include "party/party_items.h"
#include "party/party_voice.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "player/camera.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/object_set.h"

using namespace player;

namespace player_input {
namespace {

constexpr float kThreeQuarterPi = 2.35619f;

// Sounds of this step.
constexpr int32_t kSeRefused = 1005;
constexpr int32_t kSeLockOn = 1013;
constexpr int32_t kSeLockOff = 1014;
// The scene states in which the interaction search does not run (or finds nothing).
constexpr uint32_t kInteractSearchBlocked = 0x202609u | 0x11u;
constexpr int32_t kSeLockSwitch = 1015;
constexpr int32_t kSeStep = 1853;
constexpr int32_t kSePartyMode = 2552;

// Pad actions.
constexpr int32_t kPadGuard = 23;
constexpr int32_t kPadShortcut = 15;
constexpr int32_t kPadMenu = 37;
constexpr int32_t kPadQuickCure = 39;
constexpr int32_t kPadPartyOff = 41;
constexpr int32_t kPadPartyOn = 45;
constexpr int32_t kPadMinimap = 42;
// The leader switch on the D-pad's down, to the next member (the scene's player request, turned
// into the switch request between ticks); the field gives every other button a use of its own.
constexpr int32_t kPadLeaderNext = 11;
constexpr uint8_t kRequestNextLeader = 2;

PlayerSteps& Steps() { return GetPlayerArea().steps; }
GameContext* Game() { return GetCharaArea().game; }

float Wrap(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

const PadBindings* Pad() {
  GameContext* g = Game();
  return g ? g->padBindings.get() : nullptr;
}

// The pad state code of a pad action: 0 none, 1 newly pressed, 3 the long hold. A button that
// pad action 5 shares reads 0 while that is held.
int32_t PadCode(int32_t padAction) {
  const PadBindings* pad = Pad();
  if (!pad) return 0;
  if (IsPadHeld(*pad, kPadActionGuard, 1) &&
      GetPadButtonBit(*pad, padAction, 1) != GetPadButtonBit(*pad, kPadActionGuard, 1))
    return 0;
  return IsPadTriggered(*pad, padAction, 1);
}
bool PadHeld(int32_t padAction) {
  const PadBindings* pad = Pad();
  return pad && IsPadHeld(*pad, padAction, 1) != 0;
}
bool KeyPressed(int32_t action) { return IsActionInput(Scene(), action, 1) != 0; }
bool KeyHeld(int32_t action) { return IsActionInput(Scene(), action, 0) != 0; }

// The control-lock rule: the leader's lock counts only while the scene's lock mode is set.
bool ControlLocked() {
  GameScene* s = Scene();
  return s && s->flags[616] != 0 && s->leaderHeld;
}
bool LeaderLockFlag() {
  GameScene* s = Scene();
  return s && s->leaderHeld;
}
bool ControlFree() { return IsPlayerControlFree(Game()); }

// Either incapacity timer runs.
bool Held(CPlayer* p) { return p->m_stunTime > 0.0f; }

bool AnyActionBlock(GameScene* s) {
  if (!s) return false;
  for (int32_t i = 0; i < 6; ++i)
    if (s->menuRequests[i]) return true;
  return false;
}

// An event holds the player now, or did in this tick or the last one: a press that closes the
// event's menu is not the leader's as well.
bool EventHoldsPresses(GameScene* s) {
  if (!s || !s->context) return false;
  const int32_t tick = s->context->tickCount;
  if (s->context->sceneState.load(std::memory_order_relaxed) & kStopEventMask) {
    s->player.eventHeld = 1;
    s->player.eventHoldTick = tick;
    return true;
  }
  return s->player.eventHeld && tick - s->player.eventHoldTick >= 0 && tick - s->player.eventHoldTick <= 1;
}

void Play(int32_t id) { PlaySE3D(id, 100); }

void ClearRequests(CPlayer* p) { p->AttackRequest = p->StepRequest = 0; }

void RaiseCombatHold(PlayerSceneState* w) {
  if (w) w->combatHoldTime = std::max(w->combatHoldTime, 150.0f);
}

void AttackStarted(CPlayer* p) {
  if (p->m_kind == 1)
    p->ClassHook23();  // the class's own step after an attack start
}

// The EX gauge cost of an attack started while the boost runs.
void ChargeBoostAttack(CPlayer* p) {
  GameScene* scene = Scene();
  GameContext* g = Game();
  if (!scene || !g) return;
  const int32_t col = DifficultyColumn(g);
  float cost = GetBalanceValue(BalanceRowId::BOOST_REDUCE_TENSION, col) *
               GetBalanceValue(BalanceRowId::BOOST_REDUCE_NORMALATK, col) * 100000.0f;
  float r = 0.0f;
  if (scene->exBonusTime > 0.0f) r = std::max(-0.5f * scene->exBonusValue, -0.75f);
  cost *= 1.0f - r;
  const int32_t amount = static_cast<int32_t>(std::round(cost));
  const int32_t quarter = 2500000;
  const int32_t before = g->tensionGaugeValue();
  AddEXGauge(scene, -amount, nullptr, nullptr, true, true);
  const int32_t after = g->tensionGaugeValue();
  if (before >= quarter && after < quarter) PartyVoicePlay(scene, p->PartySlot, 31);
}

// Step 3: a guard held long; true when the two compared buttons differ.
bool HeldGuard(CPlayer* p, int32_t motion) {
  if (PadCode(kPadGuard) != 3 || ControlLocked()) return false;
  if (motion < 0 || motion != p->m_motionIndex.guard) return false;
  ClearRequests(p);
  const PadBindings* pad = Pad();
  return pad && GetPadButtonBit(*pad, 25, 1) != GetPadButtonBit(*pad, 7, 1);
}

// Step 6.2: whether the jump key may start a jump now.
bool JumpWanted(CPlayer* p) {
  if (p->m_kind != 1) return true;
  if (p->JumpCount < 1) return true;
  return p->JumpCount < 2 && CurrentGameFlag(615) == 0 && !(p->GetMotionAttrA() & 0x8000000u) &&
         CurrentGameFlag(539) != 0;
}

// Step 7: the object in reach takes the interaction; true when it did.
bool Interact(CPlayer* p, int32_t motion) {
  CCharMgr* object = p->m_interactTarget;
  if (!KeyPressed(30) || !object || !p->m_promptHeld) return false;
  // The target is only kept up to date while the scene's state lets the search run; while an
  // event or a stop holds the field it is the one found before, and a press then (a menu's
  // decide, say) would queue the same talk again behind the running one.
  if (const GameContext* g = Game(); g && (g->sceneState.load(std::memory_order_relaxed) & kInteractSearchBlocked))
    return false;
  const char* name = object->m_placeText1;
  if (!name[0] || name[0] == '-') return false;
  GameContext* g = Game();
  GameScene* scene = Scene();
  if (g && g->padState) {
    int32_t unused = 0;
    ClearInputState(*g->padState, g->inputMask ? *g->inputMask : unused);
  }
  if (motion < 0 || motion != p->m_motionIndex.hagihagi) {
    if (!object->IsTBox()) {
      PostObjectEvent(g, name, object);
    } else {
      const int32_t id = g ? ObjectSetFindMotion(g->objectSets.get(), p->m_objSetIndex, "ANI_GET_ITEM") : -1;
      if (PlayerSceneState* w = SceneWords()) {
        w->pickUpObject = object;
        w->pickUpMotion = id;
        w->pickUpFlags[0] = w->pickUpFlags[1] = 1;
      }
      if (g) {
        for (int32_t i = 0; i < kPartySlotCount; ++i) {
          CCharMgr* m = ChrOf(g->objects->partySlots[i].character);
          if (!m || m->IsParked()) continue;  // parked: out of play
          m->SetWeaponDrawn(0);
          m->ClearMovement(1);
        }
        g->partyControlWord |= 0x200000u;
      }
      const float a = Wrap(SafeAtan2(object->m_pos.x - p->m_pos.x, object->m_pos.y - p->m_pos.y) + kPi);
      p->m_yawTarget = p->m_yaw = a;
      if (p->m_useAltYaw) p->m_yawGoal = a;
      if (id >= 0) p->SetMainMotion(id, -1, 1);
    }
  }
  if (scene) {
    CharIconReleaseByOwner(&scene->charIcons, p);
    CharIconReleaseByOwner(&scene->charIcons, object);
  }
  return true;
}

// Step 8: the menu request; true when it was set.
bool MenuRequest() {
  GameScene* scene = Scene();
  GameContext* g = Game();
  if (!scene || !g || PadHeld(kPadShortcut)) return false;
  if (const DefenceView battle = SideDefence().View(scene); battle.activeInWave && battle.waveState != 9) return false;
  if (!PadCode(kPadMenu)) return false;
  for (int32_t w : g->menuLockWords)
    if (w) return false;
  if (!CurrentGameFlag(716) && GetItemCount(scene, 581) <= 0 && GetItemCount(scene, 579) <= 0) return false;
  scene->menuRequests[kRequestWarp] = 1;
  for (int32_t i = 0; i < 4; ++i)
    if (CCharMgr* m = ScenePartyMember(scene, i)) m->ClearMovement(0);
  if (g->padState) {
    int32_t unused = 0;
    ResetStickTimers(*g->padState, g->inputMask ? *g->inputMask : unused);
  }
  return true;
}

// Step 9.1 to 9.4: the camera recentre and the lock-on.
void LockOn() {
  GameScene* scene = Scene();
  GameContext* g = Game();
  if (!scene || !g) return;
  PlayerSceneState* w = SceneWords();
  SceneObject* previous = scene->lockOnTarget;
  if (!previous && KeyPressed(116)) {
    if (g->crossFadeOption) {
      ScreenCrossFade(5);
      CameraRecenterBehind(&scene->sceneCamera, 0.01f);
    } else {
      CameraRecenterBehind(&scene->sceneCamera, 5.0f);
    }
  }
  int32_t mode = 0;
  bool chosen = false, cycle = false;
  if (w && w->lockOnRequest) {
    mode = 1, chosen = true;
  } else if (!previous && KeyPressed(105)) {
    mode = 2, chosen = true;
  } else if (IsTargetSwitchInput(0)) {
    mode = 1, chosen = true;
  } else if (IsTargetSwitchInput(1)) {
    mode = -1, chosen = true;
  } else {
    bool fired = false;
    const PadBindings* pad = Pad();
    for (int32_t option : {61, 86}) {
      switch (ContextOption(g, option)) {
        case 0:
          if (const PadState* s = g->padState)
            for (float t : s->rstickHoldTimer) fired = fired || (t > 0.0f && t < 6.0f);
          break;
        case 1: fired = fired || (pad && IsPadTriggered(*pad, 10, 1) == 1); break;
        case 2: fired = fired || (pad && IsPadTriggered(*pad, 29, 1) == 1); break;
        default: break;
      }
    }
    if (fired && previous) {
      mode = 1, chosen = true, cycle = true;
    } else if (previous && KeyPressed(105)) {
      scene->lockOnTarget = nullptr;
      Play(kSeLockOff);
      if (w) w->lockOnRequest = 0;
      return;
    }
  }
  // Without a mode chosen this tick the lock stays as it is.
  if (chosen) {
    if (!previous && mode != 2) mode = 0;
    CCharMgr* found = SelectLockOnTarget(mode, cycle ? 1 : 0);
    if (found && cycle) {
      scene->lockOnTarget = nullptr;
      CCharMgr* second = SelectLockOnTarget(0, 0);
      if (second && second->m_lockPriority > found->m_lockPriority) found = second;
    } else if (!found) {
      scene->lockOnTarget = nullptr;
      found = SelectLockOnTarget(mode, cycle ? 1 : 0);
    }
    scene->lockOnTarget = found ? found : previous;
    if (scene->lockOnTarget != previous) Play(previous ? kSeLockSwitch : kSeLockOn);
  }
  if (w) w->lockOnRequest = 0;
}

// Step 9.5: the party mode (game option 1).
void PartyMode(CPlayer* p) {
  GameContext* g = Game();
  GameScene* scene = Scene();
  if (!g || !scene || g->partyModeLock) return;
  const bool on = PadCode(kPadPartyOn) == 1, off = PadCode(kPadPartyOff) == 1;
  if (!on && !off) return;
  uint8_t& flag = g->gameOptions[1];
  int32_t situation;
  if (flag == 0 && on) {
    flag = 1, situation = 30;
  } else if (flag == 1 && off) {
    flag = 0, situation = 29;
  } else {
    return;
  }
  PartyVoicePlay(scene, p->PartySlot, situation);
  if (PlayerSceneState* w = SceneWords()) w->partyModeVoiceTimer = 8.0f;
  Play(kSePartyMode);
}

void LeaderSwitchInput() {
  GameScene* scene = Scene();
  const PadBindings* pad = Pad();
  // Read as it is: the remap table leaves the slot unbound.
  if (scene && pad && IsPadTriggered(*pad, kPadLeaderNext, 0) == 1) scene->playerRequestByte = kRequestNextLeader;
}

// Step 11.3: the direction of a step from the stick, the auto target or the facing.
float StepDirection(CPlayer* p) {
  const PadBindings* pad = Pad();
  float x = pad ? static_cast<float>(GetLeftStickX(*pad)) : 0.0f;
  float y = pad ? -static_cast<float>(GetLeftStickY(*pad)) : 0.0f;
  if (p->m_conditions.condTime[1] > 0.0f) x = -x, y = -y;
  if (x == 0.0f && y == 0.0f) {
    CCharMgr* t = p->m_target;
    if (t && (t->m_kind & 0xE) && p->m_leaderDistSq < 144.0f) {
      const float d = SafeAtan2(t->m_pos.x - p->m_pos.x, t->m_pos.y - p->m_pos.y) + kPi;
      p->m_yaw = p->m_yawTarget = d;
      return d;
    }
    return p->m_yawTarget;
  }
  GameScene* scene = Scene();
  // A direction the camera holds wins while the stick still points the way it did.
  float hx = x, hy = y;
  if (scene && CameraDirectionHold(&scene->sceneCamera, &hx, &hy)) return SafeAtan2(hx, hy) + kPi;
  const float psi = scene ? CameraYaw(&scene->sceneCamera) : 0.0f;
  return SafeAtan2(x * std::cos(psi) - y * std::sin(psi), x * std::sin(psi) + y * std::cos(psi)) + kPi;
}

// Step 11.4: the body a flash dodge leaves behind, from the leader's own marked shapes.
void RecordDodgeBody(CPlayer* p) {
  bool any = false;
  CharAtariReadHold hold;
  for (int32_t i = 0; i < p->m_ownShapeCount && p->m_ownShapes; ++i) {
    const CharAtariShape* s = p->m_ownShapes[i];
    const CNode* n = s ? s->node : nullptr;
    if (!n || !(n->m_flags & 0x80u) || !(n->m_flags & 0xC00u)) continue;
    p->DodgeBodyPosition = p->m_pos;
    p->DodgeBodyHeight = 1.5f;
    if (p->m_headNode && p->m_model)
      p->DodgeBodyHeight = p->m_headNode->m_worldmatrix.m[14] - p->m_model->m_worldmatrix.m[14];
    p->DodgeBodyRadius = n->m_bsphere.w * 0.578f;
    any = true;
  }
  if (any) p->FlashTimer = 4.0f;
}

// Step 11: the step (dodge).
void Step(CPlayer* p) {
  PlayerSceneState* w = SceneWords();
  RaiseCombatHold(w);
  const float direction = StepDirection(p);
  if (p->StepChainCount < 3) {
    ++p->StepChainCount;
    if (p->StepChainCount == 1) {
      p->StepRecoverTime = 10.0f;
      if (p->FlashTimer == 0.0f && !ControlLocked()) RecordDodgeBody(p);
      if (w) w->dashTime = std::max(w->dashTime, 48.0f);
    } else {
      p->StepRecoverTime = 7.0f;
      p->StepChainCount = 2;
    }
    const float d = Wrap(direction - p->m_yaw);
    if (std::fabs(d) > kThreeQuarterPi) {
      p->SetMainMotionByName("ANI_STEP_B", -1, 1);
      p->m_yaw = p->m_yawTarget = Wrap(direction + kPi);
    } else {
      // Within 45 degrees and to the sides alike the forward step turns the leader.
      p->SetMainMotionByName("ANI_STEP_F", -1, 1);
      p->m_yaw = p->m_yawTarget = direction;
    }
  }
  PlaySE3D(kSeStep, 100);
  p->m_velocity = Vec4{};
  p->m_motionPush = Vec4{};
  p->m_impulse = Vec4{};
  p->m_stepByte = 1;
}

// Step 12: the jump; the take-off comes from the motion's own jump command.
void Jump(CPlayer* p) {
  const uint32_t state = p->GetMotionAttrA();
  if ((state & 0x10000000u) || p->Sliding) return;
  if (!(state & kActGuarding) && !p->m_onGround && !(p->m_airTime < 5.0f)) return;
  if (!p->m_onGround) ++p->JumpCount;  // a jump off the ground is the double jump
  p->m_onGround = 1;
  p->SetMainMotionByName("ANI_JUMP_START", -1, 1);
  p->m_airTime = 5.0f;
}

// Step 13.2: the minimap mode cycles 0, 1, 2 and the minimap view turns with it.
void MinimapMode() {
  GameScene* scene = Scene();
  GameContext* g = Game();
  PlayerSceneState* w = SceneWords();
  if (!scene || !g || PadHeld(kPadShortcut) || PadCode(kPadMinimap) != 1) return;
  const FieldControlHooks& h = GetFieldControlHooks();
  if (!(h.mapHasData && h.mapHasData(scene)) || (w && w->minimapLock)) return;
  const bool fighting = SideDefence().View(scene).activeInWave;
  if (!fighting && h.isBossPhase && h.isBossPhase(scene)) return;
  scene->minimapSize = (scene->minimapSize + 1) % 3;
  // The north-up option keeps the map's own angle, which the minimap view starts from.
  const float yaw = g->minimapOrientation == 1 ? 0.0f : CameraYaw(&scene->sceneCamera);
  CameraBuildMinimapView(&scene->sceneCamera, yaw);
}

}  // namespace
}  // namespace player_input

void player::BoostAttackCost(CPlayer* p) { player_input::ChargeBoostAttack(p); }

using namespace player_input;

void CPlayer::ProcessActionInput(int32_t motion) {
  PlayerSteps& st = Steps();
  GameScene* scene = Scene();
  bool handled = false, attackAllowed = true, attackNow = false;
  int32_t jumpRequest = 0;

  // Talents first.
  if (st.hookShotInput && st.hookShotInput(this)) {
    handled = true, attackAllowed = false;
  } else if (st.shadowDiveInput && st.shadowDiveInput(this)) {
    handled = true, attackAllowed = false;
    if (st.insightInput) st.insightInput(this, 1);
  } else {
    handled = st.insightInput && st.insightInput(this, 1);
  }
  if (HeldGuard(this, motion)) handled = true;
  if (!handled && BoostAndSkillInput()) handled = true, attackAllowed = false;

  const int32_t stone = ConditionLevel(this, 2);
  const bool held = Held(this);
  // A press a talk window takes is the window's, not an attack, step or jump as well.
  const bool blocked =
      Hp(this) < 1.0f || AnyActionBlock(scene) || TalkWindowsHoldPresses(scene) || EventHoldsPresses(scene);
  if (blocked) handled = true, attackAllowed = false;

  if (!blocked) {
    if (!handled) {
      if (KeyPressed(133)) {
        StepRequest = 1;
      } else if (KeyPressed(104)) {
        jumpRequest = JumpWanted(this) ? 1 : 0;
      }
      const uint32_t state = GetMotionAttrA();
      if (state & kActNoStep) StepRequest = 0;
      if (state & kActNoJump) jumpRequest = -1;
      if (state & kActLeaderBusy) StepRequest = 0, jumpRequest = -1;

      if (Interact(this, motion) || MenuRequest() || (st.fishingStart && st.fishingStart(this))) {
        handled = true, attackAllowed = false;
      } else {
        LockOn();
        PartyMode(this);
        LeaderSwitchInput();
        if (KeyPressed(132)) AttackRequest = 1;
      }

      // Attack.
      const bool attackDue = AttackRequest > 0 && --AttackRequest == 0;
      if (attackDue && stone < 2 && !held && (!LeaderLockFlag() || (scene && scene->flags[616] == 1)) && !handled) {
        attackNow = true;
        const int32_t before = m_anim[0].currentMotion;
        if (ControlFree()) {
          PlayerSceneState* w = SceneWords();
          const bool ready = w && w->chargeReady != 0;
          if (!ready) {
            RaiseCombatHold(w);
            ResetNormalAttack(true);
            AttackStarted(this);
            jumpRequest = -1;
            StepRequest = 0;
            // A boost start or end motion gives way to the attack, and the gauge runs again.
            if (BoostMotionState == 3) {
              BoostMotionState = 0;
              if (w) w->boostPause = 0;
            }
          } else if (ready && motion >= 0 &&
                     (motion == m_motionIndex.dashS || motion == m_motionIndex.dashL)) {
            SetMainMotionByName("ANI_DASH_ATK", -1, 1);
            ClearChargeReady();
            attackNow = false;
            StepRequest = 0;
            jumpRequest = -1;
            RaiseCombatHold(w);
            AttackStarted(this);
          }
        }
        if (m_anim[0].currentMotion != before && scene && scene->boostActive) ChargeBoostAttack(this);
        handled = true, attackAllowed = false;
      }
      // Step.
      const bool stepDue = StepRequest > 0 && --StepRequest == 0;
      if (stepDue && stone < 2 && !held && !handled) {
        Step(this);
        handled = true;
      }
      // Jump.
      if (jumpRequest == 1 && stone < 2 && !held && !handled) {
        Jump(this);
        handled = true;
      }
    }
    // Late checks.
    if (stone >= 3 || held) {
      handled = true, attackAllowed = false;
    } else if (!handled) {
      const int32_t guard = PadCode(kPadGuard);
      if (!(GetMotionAttrA() & 0x10000000u) && ControlFree() && guard) {
        handled = true;
        if (guard == 1) {
          StartFlashGuard();
          ClearRequests(this);
        }
      } else {
        MinimapMode();
      }
    }
  }

  // The charged attack.
  if (attackNow) {
    const uint32_t flags = GetMotionAttrA();
    const bool skillRuns = (flags & kActNoSkillStart) && !(flags & kActNoStagger) && !(flags & kActGuarding);
    if (!skillRuns) {
      PlayerSceneState* w = SceneWords();
      if (w && w->chargeReady > 0) {
        const int32_t before = m_anim[0].currentMotion;
        RequestMainMotionByName("ANI_TAMEATK1", -1, 1);
        if (m_anim[0].currentMotion != before && scene && scene->boostActive) ChargeBoostAttack(this);
      }
      ClearChargeReady();
      attackAllowed = false;
    }
  } else {
    ChargeReadyStep(motion);
    if (!handled && HookShotState == 0 && KeyPressed(156)) {
      HookShotState = 1;
      attackAllowed = false;
    }
  }

  // Hand-over to the talents.
  if (st.glideInput && st.glideInput(this, handled ? 1 : 0)) attackAllowed = false;
  if (st.wallTalentInput && st.wallTalentInput(this)) attackAllowed = false;
  if (st.chargeStrikeInput) st.chargeStrikeInput(this, KeyHeld(132) ? 1 : 0, attackAllowed ? 1 : 0);
}

void CPlayer::ChargeReadyStep(int32_t motion) {
  PlayerSceneState* w = SceneWords();
  const auto& m = m_motionIndex;
  const bool stunned = motion >= 0 && (motion == m.bom1 || motion == m.bom2 || motion == m.bom3);
  CCharMgr* leader = Leader();
  const uint32_t leaderFlags = leader ? leader->GetMotionAttrA() : 0;
  if (w && ControlFree() && !(leaderFlags & 0xA0000u) && !stunned) {
    ++w->chargeReadyCount;
    if (w->chargeReady == 0 && w->chargeReadyCount > 18) {
      w->chargeReady = 1;
      w->chargeReadyCount = 0;
    }
    return;
  }
  ClearChargeReady();
}

void CPlayer::StartFlashGuard() {
  // A running flash slow-down ends: every slow request is freed, so the time scale is 1 again.
  if (FlashSlowTime > 0.0f)
    if (GameScene* scene = Scene())
      for (float& r : scene->slowRequests.remaining) r = 0.0f;
  const float t = FlashTimer;
  if (t != 0.0f && (t >= 0.0f || FlashSlowTime <= 0.0f)) {
    FlashGuardTime = 0.0f;
  } else {
    FlashGuardTime = 7.0f;
    ClearTimedEntries();
    const int32_t effect = static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_FGUARD_ON, 0));
    SpawnEffectAt(0, ResolveEffectSet("THIS", effect, this), effect, &m_pos, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, this, nullptr, this, 1.0f, 1.0f);
  }
  FlashSlowTime = 0.0f;
  if (t >= 0.0f) FlashTimer = -30.0f;
}

void CPlayer::QuickCureInput() {
  const PadBindings* pad = Pad();
  if (!pad || IsPadTriggered(*pad, kPadQuickCure, 1) != 1 || Hp(this) < 1.0f) return;
  GameScene* scene = Scene();
  // Condition kinds of the five statuses.
  const float* c = m_conditions.condTime;
  const bool poison = c[0] > 0.0f, panic = c[1] > 0.0f, stone = c[2] > 0.0f, weak = c[3] > 0.0f, curse = c[4] > 0.0f;
  const int32_t count = poison + panic + stone + weak + curse;
  auto owned = [scene](int32_t item) { return scene && GetItemCount(scene, item) > 0; };
  int32_t item = -1;
  if (count >= 2 && owned(515)) item = 515;
  else if (curse && owned(514)) item = 514;
  else if (weak && owned(513)) item = 513;
  else if (stone && owned(512)) item = 512;
  else if (panic && owned(511)) item = 511;
  else if (poison && owned(510)) item = 510;
  else if (count >= 1 && owned(515)) item = 515;
  if (item >= 0) ItemObtainEvent(scene, item, this);
  else Play(kSeRefused);
}

void PlayerInputInstall() {
  PlayerSteps& st = GetPlayerArea().steps;
  st.processActionInput = [](CPlayer* p, int32_t motion) { p->ProcessActionInput(motion); };
  st.quickCureInput = [](CPlayer* p) { p->QuickCureInput(); };
  st.chargeReadyStep = [](CPlayer* p, int32_t motion) { p->ChargeReadyStep(motion); };
}
