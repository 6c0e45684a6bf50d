// The glide (talent 3) and insight (talent 4). The glide's motion script drives its phases
// through the talent event word: 1 while gliding (paid), 2 asks for the end motion. Insight
// only keeps its state and pays; the event scripts "pc:insight_on" and "pc:insight_off" do
// the visible work.
#include <algorithm>
#include <cmath>

#include "chara/action_input.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/progress_commands.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "platform/action_bindings.h"
#include "player/glide_charge.h"
#include "player/player_internal.h"
#include "sound/sound.h"

using namespace player;

namespace glide_insight {
namespace {

constexpr int32_t kMotGlideStart = 38, kMotGlideLoop = 39, kMotGlideEnd = 40;
constexpr int32_t kMotInsightStart = 41, kMotInsightLoop = 42, kMotInsightEnd = 43;
constexpr int32_t kKeyJump = 104;
constexpr int32_t kPadInsight = 36;
constexpr int32_t kSeRefused = 1854;
constexpr float kGlideFallSpeed = -0.2125f;

GameContext* Game() { return GetCharaArea().game; }
int32_t Flag(int32_t n) { return CurrentGameFlag(n); }
void AddToFlag(int32_t n, int32_t amount) {
  if (GameContext* g = Game()) g->gameFlags[n] += amount;
}

// Field mode B, or modes A and C together, keep the talents off.
bool TalentsHidden() { return Flag(615) != 0 || (Flag(629) != 0 && Flag(585) != 0); }

bool PowerNegative() {
  GameContext* g = Game();
  return g && g->percentGauge.load(std::memory_order_relaxed) < 0;
}

int32_t Current(const CPlayer* p) { return p->m_anim[0].currentMotion; }
bool Is(const CPlayer* p, int32_t slot) { return Current(p) >= 0 && Current(p) == p->MotionIds()[slot]; }
bool InGlideMotion(const CPlayer* p) { return Is(p, kMotGlideStart) || Is(p, kMotGlideLoop) || Is(p, kMotGlideEnd); }
bool InInsightMotion(const CPlayer* p) {
  return Is(p, kMotInsightStart) || Is(p, kMotInsightLoop) || Is(p, kMotInsightEnd);
}

void BackToWait(CPlayer* p) { p->SetMainMotion(p->m_ani.wait, -1, 1); }

// A follower the camera has faded out while a follower-hiding mode is on, outside boss battles.
bool FadedFollower(CPlayer* p) {
  return p != Leader() && p->m_drawAlpha <= 0.0f && (Flag(585) || Flag(615) || Flag(629)) && !BossBattle();
}

// Pays a per-second percent cost from the talent power for one frame.
void Pay(CPlayer* p, int32_t costFlag) {
  AddPercentGauge(Scene(), -(static_cast<float>(Flag(costFlag)) * p->m_frameFactor / 30.0f));
}

bool JumpHeld() { return IsActionInput(Scene(), kKeyJump, 0) != 0; }

// The pad state code of the insight button: 1 newly pressed, 3 the long hold, 0 none. A button
// that pad action 5 shares reads 0 while that is held.
int32_t InsightButton() {
  GameContext* g = Game();
  const PadBindings* pad = g ? g->padBindings.get() : nullptr;
  if (!pad) return 0;
  if (IsPadHeld(*pad, kPadActionGuard, 1) &&
      GetPadButtonBit(*pad, kPadInsight, 1) != GetPadButtonBit(*pad, kPadActionGuard, 1))
    return 0;
  return IsPadTriggered(*pad, kPadInsight, 1);
}
bool InsightPressed() {
  GameContext* g = Game();
  const PadBindings* pad = g ? g->padBindings.get() : nullptr;
  return pad && IsPadTriggered(*pad, kPadInsight, 1) == 1;
}

void RunScript(CPlayer* p, const char* function) {
  if (auto run = GetPlayerArea().talents.callScript) run(p, function);
}

void InsightOff(CPlayer* p) {
  if (InInsightMotion(p)) BackToWait(p);
  p->InsightState = 0;
  p->InsightLooping = 0;
  RunScript(p, "pc:insight_off");
}

// The goal test on one direction: false for no direction at all.
bool Below(const Vec4& d) {
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return length != 0.0f && d.z / length <= -0.2f;
}

}  // namespace
}  // namespace glide_insight

bool GoalIsBelow(CPlayer* p) {
  using namespace glide_insight;
  const Vec4& at = p->m_pos;
  if (const CCharMgr* target = p->m_target)
    return Below(Vec4{target->m_pos.x - at.x, target->m_pos.y - at.y, target->m_pos.z - at.z, 0.0f});
  for (const RouteTrailNode* n = &p->m_trailHead; n; n = n->next) {
    const Vec4 d{n->point.x - at.x, n->point.y - at.y, n->point.z - at.z, 0.0f};
    if (std::fabs(d.x) <= 4.0f && std::fabs(d.y) <= 4.0f && std::fabs(d.z) <= 4.0f) continue;
    return Below(d);
  }
  return true;
}

bool GlideStep(CPlayer* p, int32_t allowStart) {
  using namespace glide_insight;
  const bool leader = p == Leader();
  if (Flag(619) || TalentsHidden() || (!leader && FadedFollower(p))) {
    if (InGlideMotion(p)) BackToWait(p);
    p->GlideState = 0;
    return false;
  }
  if (p->GlideState == 1) {
    if (!InGlideMotion(p)) {
      p->GlideState = 0;
      return false;
    }
    if (p->m_flags & kCharFlagAtWaterSurface) {
      BackToWait(p);
      p->GlideState = 0;
      return false;
    }
    if (Is(p, kMotGlideStart) || Is(p, kMotGlideLoop)) {
      const bool goOn = leader ? JumpHeld() && p->m_blockedTime <= 2.0f && !PowerNegative()
                               : p->m_blockedTime <= 2.0f && !GoalIsBelow(p);
      // The motion script plays the end; the glide is not cut at once.
      if (!goOn) p->m_motionEventWord = 2;
    }
    if (p->m_motionEventWord == 1) {
      if (leader) Pay(p, 602);
      return true;
    }
    if (p->m_motionEventWord <= 0 && Is(p, kMotGlideEnd)) p->GlideState = 0;
    return false;
  }
  if (p->GlideState != 0 || !leader || !allowStart) return false;
  if ((p->m_flags & kCharFlagAtWaterSurface) || p->m_onGround || p->m_vSpeed > kGlideFallSpeed) return false;
  if (Is(p, kMotGlideEnd) || PowerNegative() || !JumpHeld()) return false;
  const int32_t start = p->MotionIds()[kMotGlideStart];
  if (start < 0 || !p->RequestMainMotion(start, -1, 1)) return false;
  p->GlideState = 1;
  p->m_motionEventWord = 0;  // the new motion's script writes it from here
  QueueTalentUse(p, true);
  return true;
}

void GlideFollow(CPlayer* p) {
  using namespace glide_insight;
  if (p->Disguised || FadedFollower(p)) return;
  if (p->m_onGround || !(p->m_vSpeed < 0.0f) || p->m_vSpeed > kGlideFallSpeed) return;
  if (p->HookShotState != 0 || p->WallRunState != 0 || p->GlideState != 0) return;
  if ((p->m_flags & kCharFlagAtWaterSurface) || Is(p, kMotGlideEnd)) return;
  // Glide only where nothing lies within 4 below the lower of the feet and the follow height.
  const Vec4 from{p->m_pos.x, p->m_pos.y, p->m_pos.z + 1.0f, p->m_pos.w};
  const Vec4 to{p->m_pos.x, p->m_pos.y, std::min(p->m_cameraHeight.z, p->m_pos.z) - 4.0f, p->m_pos.w};
  if (MapSegmentTest(Scene(), p, 3, &from, &to, nullptr, 0, 0) != 0 || GoalIsBelow(p)) return;
  const int32_t start = p->MotionIds()[kMotGlideStart];
  if (start >= 0 && p->RequestMainMotion(start, -1, 1)) p->GlideState = 1;
}

bool InsightStep(CPlayer* p, int32_t active) {
  using namespace glide_insight;
  if (!p) return false;
  if (Flag(620) || TalentsHidden()) {
    if (p->InsightState == 1) {
      if (InInsightMotion(p)) BackToWait(p);
      p->InsightState = 0;
      p->InsightLooping = 0;
    }
    return false;
  }
  GameScene* scene = Scene();
  const float step = scene ? scene->gameStep : 1.0f;
  const bool leader = p == Leader();
  if (p->InsightState == 1) {
    if (!p->InsightLooping && Is(p, kMotInsightLoop)) p->InsightLooping = 1;
    if (!Is(p, kMotInsightStart) && !Is(p, kMotInsightLoop)) {
      // Left the insight motions some other way: no "pc:insight_off".
      p->InsightState = 0;
      p->InsightLooping = 0;
      return false;
    }
    if (leader && active && InsightButton() == 1) {
      InsightOff(p);
      return true;
    }
    p->InsightTime = std::min(p->InsightTime + step, 10.0f);
    if (!active) return false;
    if (leader) {
      Pay(p, 609);
      if (!PowerNegative()) return false;
    }
    InsightOff(p);
    return false;
  }
  p->InsightTime = std::max(p->InsightTime - step, 0.0f);
  if (!leader || !active || !InsightPressed()) return false;
  if (PowerNegative()) {
    PlaySE3D(kSeRefused, 100);
    return false;
  }
  RunScript(p, "pc:insight_on");
  p->InsightState = 1;
  AddToFlag(587, 1);
  return true;
}

void SetInsight(CPlayer* p, int32_t on) {
  using namespace glide_insight;
  if (!p) return;
  if (on == 0) {
    InsightOff(p);
    return;
  }
  RunScript(p, "pc:insight_on");
  p->InsightState = 1;
  if (p == Leader()) AddToFlag(587, 1);
}

void GlideInsightInstall() {
  using namespace glide_insight;
  GetPlayerArea().talents.callScript = [](CPlayer* p, const char* function) {
    if (GameContext* g = Game()) CallScriptSync(g, function, p, nullptr);
  };
  PlayerSteps& st = GetPlayerArea().steps;
  st.glideInput = [](CPlayer* p, int32_t handled) -> int32_t { return GlideStep(p, handled ? 0 : 1) ? 1 : 0; };
  st.insightInput = [](CPlayer* p, int32_t active) -> int32_t { return InsightStep(p, active) ? 1 : 0; };
  // The controlled leader's passive insight step (paying nothing) runs every tick.
  GetSceneTickHooks().steps[kTickInsightStep] = [](GameScene* scene, float) {
    InsightStep(AsCPlayer(SceneLeader(scene)), 0);
  };
  GetProgressCommandHooks().setInsightMode = [](SceneObject* leader, bool on) {
    SetInsight(dynamic_cast<CPlayer*>(leader), on ? 1 : 0);
  };
}
