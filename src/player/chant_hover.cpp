// Three steps of the general behaviour step that serve characters of every kind: the chant that
// turns a caster toward its target before its queued skill fires, the braked hover height of
// flying characters with its slow bob, and the settling of monsters in water.
#include <algorithm>
#include <cmath>

#include "chara/char_ai.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/route_graph.h"
#include "chara/route_search.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "player/camera.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "player/player_life.h"

namespace chant_hover {
namespace {

constexpr float kTwoPi = 6.283186f;
constexpr float kChantTurn = 0.1f;  // radians per tick
constexpr int32_t kRoleLeader = 1;
constexpr int32_t kRoleMonster = 4;
constexpr int32_t kPanic = 1;
constexpr uint32_t kFlyingFlags = 0x80080u;
constexpr uint32_t kSwimmerBits = kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagDiving;

float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

bool Panicked(const CCharMgr* c) { return c->m_conditions.condTime[kPanic] > 0.0f; }

void EndChant(CCharMgr* c) {
  CharChantHover& ch = c->m_chantHover;
  ch.queuedSkill = 0;
  ch.chantTime = 0;
  ch.chantElapsed = 0.0f;
  if (c->m_kind != kRoleLeader) {
    c->m_target = nullptr;
    c->m_aiState = 9;
  } else {
    if (CPlayer* p = AsCPlayer(c)) p->AiAction = kAiFollow;
    c->m_target = nullptr;
  }
}

// The turn the caster still has to make: toward its target, or for the leader steering with the
// stick, toward the stick's direction as the camera sees it.
float WantedTurn(CCharMgr* c, CCharMgr* target, GameScene* scene) {
  const float facing = c->m_yaw;
  GameContext* game = scene ? scene->context : nullptr;
  if (scene && c == SceneLeader(scene) && game && game->padBindings.get()) {
    float x = static_cast<float>(GetLeftStickX(*game->padBindings));
    float y = static_cast<float>(GetLeftStickY(*game->padBindings));
    if (x != 0.0f || y != 0.0f) {
      if (Panicked(c)) x = -x, y = -y;
      return WrapYaw(YawOfDir(x, y) + CameraYaw(&scene->sceneCamera) - facing);
    }
  }
  if (target == c) return 0.0f;
  const Vec4& t = *target->GetPos();
  return WrapYaw(YawOfDir(t.x - c->m_pos.x, t.y - c->m_pos.y) - facing);
}

void Face(CCharMgr* c, float yaw) { c->m_yaw = c->m_yawTarget = WrapYaw(yaw); }

void ReleaseSkill(CCharMgr* c, int32_t skill) {
  // Only party characters have skills to use.
  if (CPlayer* p = AsCPlayer(c))
    if (auto use = GetPlayerArea().steps.useSkill) use(p, skill);
}

// The wanted base height of a flying character before its offset.
float HoverBase(CCharMgr* c, int32_t* heightMode, float* offset, float* factor) {
  CharChantHover& h = c->m_chantHover;
  const HoverParams* sets = c->m_work.hover;
  // The ground below, or the fallback when the ground lies far below (none found).
  float ground = c->m_groundHeight;
  if (ground < c->m_pos.z - 1000.0f) ground = h.fallbackGround;
  h.baseHeight = ground;
  float base = h.baseHeight;
  // Battle states take the second set; while closing in (sub-states 5 and 6) it keeps the
  // first set's height mode.
  const HoverParams* set = &sets[0];
  *heightMode = set->heightMode;
  if (c->m_aiState >= 5 && c->m_aiState <= 9) {
    set = &sets[1];
    if (c->m_action != 5 && c->m_action != 6) *heightMode = set->heightMode;
  }
  *offset = set->factorA;
  *factor = set->factorB;

  CCharMgr* target = c->m_target;
  if (*heightMode == 1 && target) {
    CCharMgr* leader = SceneLeader(CurrentScene());
    if (target == leader) {
      base = leader->m_cameraHeight.z;
    } else {
      float toLeader2 = 1e30f;
      if (leader) {
        const Vec4& a = *target->GetPos();
        const Vec4& b = *leader->GetPos();
        toLeader2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
      }
      base = leader && toLeader2 < 900.0f && toLeader2 < c->m_leaderDistSq ? leader->m_cameraHeight.z
                                                                           : target->GetPos()->z;
    }
    base += 1.0f;
  }
  {
    SysLockGuard hold(RouteLockOf(&c->m_route));
    const RouteEntry* first = c->m_route.route;
    if (first && PathListNth(c->m_route.route, 1) && first->node) base = std::max(base, first->node->z);
  }
  return base;
}

// One tick of the braked vertical speed toward the wanted height h away.
float BrakedSpeed(float v, float h, float accel, float brake, float factor, float limit, float t, bool scripted) {
  if (scripted) {
    const float s = t * brake * factor;
    v = v > 0.0f ? std::max(v - s, 0.0f) : std::min(v + s, 0.0f);
  } else if (v * h < 0.0f) {
    v += t * accel * factor * Sign(h);
  } else {
    const float n = brake * factor > 0.0f ? std::fabs(v) / (brake * factor) : 0.0f;
    const float stopping = (n + 1.0f) * brake * (n * 0.5f) * factor;
    if (brake > 0.001f && std::fabs(h) > stopping) {
      v += t * accel * factor * Sign(h);
    } else {
      const float before = v;
      v -= t * brake * factor * Sign(h);
      if (before == 0.0f || Sign(v) != Sign(before)) v = 0.0f;
    }
  }
  const float most = factor * limit;
  return std::clamp(v, -std::fabs(most), std::fabs(most));
}

}  // namespace
}  // namespace chant_hover

void ChantStep(CCharMgr* c) {
  using namespace chant_hover;
  if (!c) return;
  CharChantHover& ch = c->m_chantHover;
  if (ch.queuedSkill < 1 || ((c->m_kind & 1) && player::Hp(c) < 2.0f)) {
    EndChant(c);
    return;
  }
  GameScene* scene = CurrentScene();
  CCharMgr* target = c->m_target;
  if (target && ((target->m_kind & 1) || player::Hp(target) >= 1.0f)) {
    if (ch.chantTime != 1 && ch.chantTime != 2) c->RequestMainMotionByName("ANI_CHANT", -1, 1);
    const float d = WantedTurn(c, target, scene);
    ch.chantElapsed += c->m_frameFactor;
    if (ch.chantElapsed >= static_cast<float>(ch.chantTime)) {
      Face(c, c->m_yaw + d);
      const int32_t skill = ch.queuedSkill;
      ReleaseSkill(c, skill);
      ch.queuedSkill = 0;
    } else {
      Face(c, c->m_yaw + std::clamp(d, -kChantTurn, kChantTurn));
    }
    return;
  }
  const float range = player::BossBattle() ? 999999.0f : 400.0f;
  uint32_t mask = 4;
  if (c->m_kind == kRoleMonster) mask = Panicked(c) ? 5 : 1;
  CCharMgr* found = SearchTargetChr(scene, c, range, mask, 0, 1, 0, 0);
  if (!found) {
    ch.queuedSkill = 0;
    c->SetMainMotionByName("ANI_WAIT", -1, 1);
  } else {
    c->m_target = found;
  }
}

float HoverHeightStep(CCharMgr* c) {
  using namespace chant_hover;
  if (!c) return 0.0f;
  CharChantHover& h = c->m_chantHover;
  const float t = c->m_frameFactor;
  h.bobPhase = std::fmod(h.bobPhase + h.bobSpeed * t, chant_hover::kTwoPi);
  h.bobOffset = std::sin(h.bobPhase) * h.bobAmplitude;

  if (!(c->m_flags & kFlyingFlags) && !(c->m_flags2 & kCharFlag2Hovering)) {
    h.currentHeight = 0.0f;
    c->m_hoverHeight = 0.0f;
    c->m_hoverActive = 0;
    return 0.0f;
  }
  if (!c->m_hoverActive) {
    h.currentHeight = c->m_hoverHeight = c->m_pos.z;
    c->m_hoverActive = 1;
  }
  int32_t mode = 0;
  float offset = 0.0f, factor = 0.0f;
  const float base = HoverBase(c, &mode, &offset, &factor);
  const bool scripted = h.scriptMoveTime != 0.0f;
  const float gap = base + offset - h.currentHeight;
  h.vSpeed = BrakedSpeed(h.vSpeed, gap, h.accelRate, h.brakeRate, factor, h.speedLimit, t, scripted);
  // A long tick never carries it past the wanted height: it stops there.
  if (gap != 0.0f && t * h.vSpeed * chant_hover::Sign(gap) > std::fabs(gap)) {
    h.currentHeight += gap;
    h.vSpeed = 0.0f;
  } else {
    h.currentHeight += t * h.vSpeed;
  }
  const float b = std::clamp(t * 0.25f, 0.0f, 1.0f);
  const float d = c->m_hoverHeight - h.currentHeight;
  const float bob = scripted ? 0.0f : h.bobOffset;
  c->m_hoverHeight = h.currentHeight + d + (bob - d) * b;
  return c->m_hoverHeight;
}

void SettleInWater(CCharMgr* c) {
  using namespace chant_hover;
  if (!c) return;
  GameScene* scene = CurrentScene();
  CharChantHover& h = c->m_chantHover;
  Vec4& pos = c->m_pos;
  float s = MapRayHeight(scene, c, &pos);
  const Vec4 up{0.0f, 0.0f, 100.0f, 0.0f};
  Vec4 hit{};
  if (MapRayTest(scene, c, &pos, &up, &hit, nullptr, 0x4000u, nullptr) && hit.z > s) s = hit.z;
  c->m_waterHeight = s;
  c->m_flags &= ~kSwimmerBits;
  if (!(s > pos.z)) {
    if (c->m_onGround) h.groundPos = pos;
    return;
  }
  const float head = c->m_headNode ? c->m_headNode->m_worldmatrix.m[14] : pos.z;
  if (s >= head) {
    h.submergedPos = pos;
    c->m_flags |= kCharFlagInWater | kCharFlagAtWaterSurface;
  } else {
    const bool floats = c->m_swimState == 1;
    if (floats && pos.z < s - 0.1f) pos.z = (s - 0.1f) * 0.05f + pos.z * 0.95f;
    if (floats || c->m_onGround) h.floatingPos = pos;
    c->m_flags |= kCharFlagInWater;
  }
  if (c->m_swimState == 2) c->m_flags |= kCharFlagDiving;
}

void ChantHoverInstall() {
  CharAiHooks& hooks = GetCharaArea().aiHooks;
  hooks.chantStep = ChantStep;
  hooks.floatBobStep = [](CCharMgr* c) { HoverHeightStep(c); };
  hooks.waterSurfaceStep = SettleInWater;
}
