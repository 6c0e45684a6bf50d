// The small per-tick steps that keep the leader's play smooth: the wall-run camera sway, the
// automatic target, the struggle mash, the guard-fire effect, the assist-jump marker and the
// ride on a moving platform node; and the movement, ground-contact and work-variable overrides.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/frame_timer.h"
#include "platform/pad_state.h"
#include "player/camera.h"
#include "player/glide_charge.h"
#include "player/hook_shot.h"
#include "player/player_internal.h"
#include "player/wall_run.h"
#include "table/balance.h"

using namespace player;

namespace leader_support {
namespace {

constexpr float kScreenW = 480.0f, kScreenH = 272.0f;
constexpr int32_t kDistanceCap = 999999999;

LeaderSupportServices& Services() { return GetPlayerArea().support; }
GameContext* Game() { return GetCharaArea().game; }
uint32_t FrameCounter() {
  GameContext* g = Game();
  return g ? g->frameCounter : 0u;
}

// Squared distance with the height weighted down, as the target choice compares them.
float WeightedDistance2(const CCharMgr* a, const CCharMgr* b) {
  const float dx = b->m_pos.x - a->m_pos.x, dy = b->m_pos.y - a->m_pos.y, dz = b->m_pos.z - a->m_pos.z;
  return dx * dx + dy * dy + dz * dz * 0.0625f;
}

// Whether the whole part of a clock passed a multiple of k between two ticks.
bool PassesMultiple(float prevClock, float curClock, int32_t k) {
  if (k < 1) k = 1;
  const auto p = static_cast<int64_t>(std::floor(prevClock)), c = static_cast<int64_t>(std::floor(curClock));
  auto below = [k](int64_t v) { return v >= 0 ? v / k : (v - k + 1) / k; };
  return below(c) != below(p);
}
bool EffectClockPasses(int32_t k) {
  GameScene* scene = Scene();
  return scene && PassesMultiple(static_cast<float>(scene->prevFrameCount), static_cast<float>(scene->frameCount), k);
}

float WrapAngle(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

// The keep-check of the automatic target: answers whether the target stays.
bool KeepsTarget(CPlayer* p, CCharMgr* t) {
  if (!(t->m_kind & 0xEu) && !t->IsTargetable()) return false;
  if (t->m_flags & 0x2000u) return false;
  if (t->m_baseHp + t->m_bonusHp < 1.0f) return false;
  {
    CharAtariReadHold hold;
    for (int32_t i = 0; t->m_ownShapes && i < t->m_ownShapeCount; ++i) {
      const CharAtariShape* s = t->m_ownShapes[i];
      if (s && (s->flags & 0x1201u) != 0x201u) return false;
    }
    if (!(t->m_baseHp > 0.0f)) return false;
  }
  return !Services().canKeepTarget || Services().canKeepTarget(p, t);
}

// ---- Default services --------------------------------------------------------------------

CCharMgr* FindInCone(CCharMgr* leader, float range, float coneCos, uint32_t kindMask) {
  return SearchTargetInCone(leader, range, coneCos, kindMask, 0, 1);
}

// Near the leader (height weighted 2.5), or in its line of sight.
bool CanKeep(CCharMgr* leader, CCharMgr* target) {
  const float dx = target->m_pos.x - leader->m_pos.x, dy = target->m_pos.y - leader->m_pos.y,
              dz = (target->m_pos.z - leader->m_pos.z) * 2.5f;
  if (dx * dx + dy * dy + dz * dz < 16.0f * 16.0f) return true;
  const Vec4 from{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z + 1.0f, 0.0f};
  const Vec4 to{target->m_pos.x, target->m_pos.y, target->m_pos.z + 1.0f, 0.0f};
  return MapSegmentTest(Scene(), leader, 1u, &from, &to, nullptr, 0, 1) == 0;
}

bool ProjectFrom(const Vec4* toward, const Vec4* point, float scale, float* sx, float* sy) {
  GameScene* scene = Scene();
  if (!scene) return false;
  const SceneCamera* cam = &scene->sceneCamera;
  Matrix44 view;
  CameraViewAtPoint(cam, &view, toward, scale);
  const ScreenRect rect{0.0f, 0.0f, kScreenW, kScreenH};
  Vec4 out{};
  WorldToScreen(&out, point, &rect, &cam->projection, &view, nullptr, 0);
  *sx = out.x, *sy = out.y;
  return out.w > 0.0f;
}

bool FloorBelow(CCharMgr* c, const Vec4* from, float length, Vec4* point, Vec4* normal, uint32_t* attr) {
  const Vec4 move{0.0f, 0.0f, -length, 0.0f};
  const uint32_t hit = MapRayTest(Scene(), c, from, &move, point, normal, 0x2000003u, nullptr);
  *attr = hit;
  return hit != 0;
}

bool SegmentClear(CCharMgr* c, const Vec4* from, const Vec4* to) {
  return MapSegmentTest(Scene(), c, 3u, from, to, nullptr, 0, 1) == 0;
}

void MashInput(int32_t* x, int32_t* y, bool* pressed) {
  GameContext* g = Game();
  const PadBindings* pad = g ? g->padBindings.get() : nullptr;
  *x = pad ? GetLeftStickX(*pad) : 0;
  *y = pad ? GetLeftStickY(*pad) : 0;
  *pressed = false;
  for (int32_t a = 0; pad && a <= 4; ++a) *pressed = *pressed || IsPadTriggered(*pad, a, 1) == 1;
}

void SpawnEffect(CPlayer* p, const char* set, int32_t effectId, const Vec4* at, CCharMgr* follow) {
  SpawnEffectAt(0, ResolveEffectSet(set, effectId, p), effectId, at, nullptr, nullptr, nullptr, follow, nullptr,
                nullptr, follow ? follow : p, follow ? &follow->m_frameFactor : nullptr, follow, 1.0f, 1.0f);
}

void StopSystemEffect(CPlayer* p, int32_t effectId) {
  EffectBridge::StopEffectId(GetEffectArea().manager, 2, ResolveEffectSet("SYSTEM", effectId, p),
                             static_cast<uint32_t>(effectId), false, nullptr);
}

}  // namespace
}  // namespace leader_support

namespace lsupport = leader_support;

void CPlayer::WallRunSwayStep() {
  GameScene* scene = Scene();
  PlayerSceneState* w = SceneWords();
  const float step = FrameStep();
  if (!scene || !w || !(step > 0.001f)) return;
  const float k = std::sqrt(std::clamp(step * 0.5f, 0.0f, 1.0f)) * 0.1f;
  float e = 0.0f, d = 0.0f;
  GameContext* g = lsupport::Game();
  if (WallRunState == 1 && !(g && g->swayOff)) {
    float l = (15.0f - 1.5f * WallEndTime) * std::min(0.05f * WallRunTime, 1.0f) *
              std::clamp(1.0f - std::fabs(WallNormal.z), 0.0f, 1.0f);
    const FrameTimer* timer = GetFrameTimer();
    const double average = timer && timer->average > 0.0 ? timer->average : 1.0 / 60.0;
    const float rate = static_cast<float>(1.0 / average);
    if (rate > 60.0f) l *= std::clamp(60.0f / rate, 0.25f, 3.0f);
    // A missing or broken camera row would divide by zero and send infinity into the camera:
    // the sway is left out then.
    const float base = GetBalanceValue(BalanceRowId::CAMERA_DEFAULT_PARAM, 0);
    if (base > 0.0f) {
      const SceneCamera& cam = scene->sceneCamera;
      const float dx = cam.target.x + w->swayBase[0] - cam.eye.x, dy = cam.target.y + w->swayBase[1] - cam.eye.y,
                  dz = cam.target.z + w->swayBase[2] - cam.eye.z;
      e = std::sqrt(dx * dx + dy * dy + dz * dz) * l / base;
    } else if (!GetPlayerArea().swayRowLogged) {
      GetPlayerArea().swayRowLogged = 1;
      ErrorLog("CAMERA_DEFAULT_PARAM: no camera distance, wall-run sway off\n");
    }
    d = (m_pos.z - m_prevPos.z) / step;
  }
  SwayAmplitude += (e - SwayAmplitude) * k * 0.5f;
  SwayX *= 1.0f - k;
  SwayY *= 1.0f - k;
  SwayZ += (d - SwayZ) * k;
  w->cameraSway[0] = SwayX * SwayAmplitude;
  w->cameraSway[1] = SwayY * SwayAmplitude;
  w->cameraSway[2] = SwayZ * SwayAmplitude;
  w->cameraSway[3] = SwayW * SwayAmplitude;
  if (w->swayBase[0] == 0.0f && w->swayBase[1] == 0.0f && w->swayBase[2] == 0.0f && w->swayBase[3] == 0.0f)
    w->swayBase[0] = 0.0001f;
}

void CPlayer::ChooseAutoTarget() {
  LeaderSupportServices& s = lsupport::Services();
  const uint32_t frame = lsupport::FrameCounter();
  const bool boss = BossBattle();
  // A nearer enemy in the facing cone replaces the target when it is clearly nearer.
  if (frame % 5 == 0 && s.findInCone) {
    const float range2 = m_target ? lsupport::WeightedDistance2(this, m_target) : boss ? 999999.0f : 900.0f;
    if (CCharMgr* c = s.findInCone(this, std::sqrt(range2), std::cos(1.74533f * 0.5f), 14u)) {
      if (!m_target || std::fabs(lsupport::WeightedDistance2(this, c) - range2) > 4.0f) m_target = c;
    }
  }
  if (m_target && AiAction != kAiSkill && !lsupport::KeepsTarget(this, m_target)) m_target = nullptr;
  if (m_target || frame % 3 != 0 || !s.findNearestEnemy) return;
  m_target = s.findNearestEnemy(this, boss ? 9999.0f : 30.0f);
  CCharMgr* t = m_target;
  if (!t || (t->m_kind & 1u)) return;
  // Only a target the camera would show near the middle of the screen is taken.
  const Vec4 mid{(m_pos.x + t->m_pos.x) * 0.5f, (m_pos.y + t->m_pos.y) * 0.5f, (m_pos.z + t->m_pos.z) * 0.5f, 0.0f};
  float x = 0.0f, y = 0.0f;
  const bool shown = s.projectFrom && s.projectFrom(&mid, &t->m_pos, boss ? 0.5f : 0.78f, &x, &y);
  const bool inside = boss ? x >= 48.0f && x <= 440.0f && y >= 24.0f && y <= 192.0f
                           : x >= 96.0f && x <= 384.0f && y >= 48.0f && y <= 168.0f;
  if (!shown || !inside) m_target = nullptr;
}

void CPlayer::StruggleStep() {
  PlayerSceneState* w = SceneWords();
  LeaderSupportServices& s = lsupport::Services();
  if (!w) return;
  int32_t sx = 0, sy = 0;
  bool pressed = false;
  if (s.mashInput) s.mashInput(&sx, &sy, &pressed);
  const float x = static_cast<float>(sx), y = static_cast<float>(sy);
  float* cond = m_conditions.condTime;
  const int32_t stone = ConditionLevel(this, 2);
  const bool held = (m_flags & 0x100000u) != 0 || stone >= 3;
  if (!held || cond[13] > 0.0f) {
    w->struggleStick[0] = x, w->struggleStick[1] = y;
    w->mashStrength = 0.0f;
    return;
  }
  const float moved = std::fabs(x - w->struggleStick[0]) + std::fabs(y - w->struggleStick[1]);
  if (moved > 127.0f || pressed) w->mashStrength += 3.0f;
  else w->mashStrength *= 0.5f;
  w->struggleStick[0] = x, w->struggleStick[1] = y;
  const float strength = w->mashStrength;
  if (strength < 3.0f) return;
  const float step = FrameStep();
  if (cond[12] > 0.0f) cond[12] -= strength * step;
  if (stone >= 3) {
    cond[2] -= step * 10.0f;
    m_extShift.x += (RandomUnitFloat() - 0.5f) * 0.1f;
    m_extShift.y += (RandomUnitFloat() - 0.5f) * 0.1f;
  }
}

void CPlayer::GuardFireStep() {
  if (!(GuardFireTime > 0.0f) && GuardFireCount == 0) return;
  if (!lsupport::EffectClockPasses(2)) return;
  CNode* nodes[4];
  uint32_t count = 0;
  for (CNode* n : GuardFireNodes)
    if (n) nodes[count++] = n;
  if (count == 0 || !lsupport::Services().spawnEffect) return;
  CNode* node = nodes[(lsupport::FrameCounter() / 2u) % count];
  const Vec4 at{node->m_worldmatrix.m[12], node->m_worldmatrix.m[13], node->m_worldmatrix.m[14], 0.0f};
  const int32_t effect = static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_FGFIRE, 0));
  lsupport::Services().spawnEffect(this, "THIS", effect, &at, this);
}

bool FindAssistJumpLanding(CPlayer* leader, const Vec4* start, const Vec4* target, Vec4* landing, float height) {
  LeaderSupportServices& s = lsupport::Services();
  if (!s.floorBelow) return false;
  const float dx = target->x - start->x, dy = target->y - start->y;
  const float f = std::sqrt(dx * dx + dy * dy);
  if (!(f > 0.0f)) return false;
  const float ux = dx / f, uy = dy / f;
  float last = start->z + height;
  bool rise = false, found = false;
  const Vec4 eye{start->x, start->y, start->z + 0.5f, 0.0f};
  for (float step = 1.0f; step <= f + 0.75f; step += 0.75f) {
    const float at = std::min(step, f);
    const float lift = at > f * 0.5f ? height * std::sin((f - at) * kPi / f) : height;
    const Vec4 probe{start->x + ux * at, start->y + uy * at, start->z + lift, 0.0f};
    Vec4 floor{}, normal{};
    uint32_t attr = 0;
    if (!s.floorBelow(leader, &probe, 6.0f + lift, &floor, &normal, &attr) || (attr & 0x2000000u)) {
      last = start->z + height, rise = false;
      continue;
    }
    // A steep floor, or one far below both the last floor and the start, is no place to land.
    const bool walkable = !(normal.z < 0.5f) && !(floor.z < last - 1.5f && floor.z < start->z - 1.5f);
    if (walkable) {
      if (floor.z > last + 1.5f) {
        rise = true;
      } else if (rise && (!found || floor.z > landing->z + 0.5f)) {
        const Vec4 over{floor.x, floor.y, floor.z + 0.5f, 0.0f};
        if (!s.segmentClear || s.segmentClear(leader, &eye, &over)) {
          *landing = floor;
          found = true;
        }
      }
    }
    last = floor.z;
  }
  return found;
}

void CPlayer::AssistJumpMarkerStep() {
  GameContext* g = lsupport::Game();
  GameScene* scene = Scene();
  if (!g || !scene || !(g->gameOptions[97] & 0x10) || !m_onGround) return;
  const bool doubleJump =
      CurrentGameFlag(539) != 0 && CurrentGameFlag(615) == 0 && !(GetMotionAttrA() & 0x8000000u);
  const float a = doubleJump ? 4.0f : 2.0f, dist = doubleJump ? 12.0f : 6.0f;
  const float own = lsupport::WrapAngle(-GetYaw()), cam = lsupport::WrapAngle(CameraYaw(&scene->sceneCamera) + kPi);
  const float theta = own + lsupport::WrapAngle(cam - own) * 0.5f;
  const Vec4 start{m_pos.x + dist * std::sin(theta), m_pos.y - dist * std::cos(theta), m_pos.z + a, 0.0f};
  Vec4 landing{};
  const int32_t effect = static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_ASSIST_JUMP_TARGET, 0));
  if (FindAssistJumpLanding(this, &start, &m_pos, &landing, a + 0.1f)) {
    MarkerShown = 1;
    const float dx = landing.x - MarkerPosition.x, dy = landing.y - MarkerPosition.y, dz = landing.z - MarkerPosition.z;
    if (dx * dx + dy * dy + dz * dz > 100.0f) {
      MarkerPosition = landing;
    } else {
      MarkerPosition.x += dx * 0.1f, MarkerPosition.y += dy * 0.1f, MarkerPosition.z += dz * 0.1f;
    }
    MarkerPosition.w = 0.0f;
    MarkerMatrix = IdentityMatrix;
    MarkerMatrix.m[12] = MarkerPosition.x, MarkerMatrix.m[13] = MarkerPosition.y, MarkerMatrix.m[14] = MarkerPosition.z;
    const int32_t every = std::max(static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_ASSIST_JUMP_TARGET, 1)), 1);
    if (lsupport::EffectClockPasses(every) && lsupport::Services().spawnEffect)
      lsupport::Services().spawnEffect(this, "SYSTEM", effect, &MarkerPosition, nullptr);
  } else if (MarkerShown) {
    if (lsupport::Services().stopSystemEffect) lsupport::Services().stopSystemEffect(this, effect);
    MarkerShown = 0;
    MarkerPosition = Vec4{};
    MarkerMatrix = Matrix44{};
  }
}

void CPlayer::PlatformRideStep() {
  if (Leader() != this || !m_onGround || !PlatformNode || !PlatformFlag) return;
  const Matrix44& now = PlatformNode->m_worldmatrix;
  // Where the point stood on the platform last tick and where the platform carried it.
  Vec4 qPrev{}, qNow{};
  QuatFromMatrix(&qPrev, &PlatformMatrix);
  QuatFromMatrix(&qNow, &now);
  auto place = [this](const Vec4& q, const Matrix44& m) {
    Matrix44 r;
    QuatToMatrix(&r, &q);
    Vec4 out{};
    Vec3TransformPoint(&out, &PlatformLocalPoint, &r);
    return Vec4{out.x + m.m[12], out.y + m.m[13], out.z + m.m[14], 0.0f};
  };
  const Vec4 before = place(qPrev, PlatformMatrix), after = place(qNow, now);
  const Vec4 d{after.x - before.x, after.y - before.y, after.z - before.z, 0.0f};
  PlatformMatrix = now;
  if (d.x * d.x + d.y * d.y + d.z * d.z >= 25.0f) {
    PlatformNode = nullptr;
    PlatformFlag = 0;
    return;
  }
  m_extShift.x += d.x, m_extShift.y += d.y, m_extShift.z += d.z;
  // The point follows the leader's own steps on the platform.
  Matrix44 r;
  QuatToMatrix(&r, &qNow);
  const Vec4 rel{m_pos.x + d.x - now.m[12], m_pos.y + d.y - now.m[13], m_pos.z + d.z - now.m[14], 0.0f};
  PlatformLocalPoint = Vec4{rel.x * r.m[0] + rel.y * r.m[1] + rel.z * r.m[2],
                            rel.x * r.m[4] + rel.y * r.m[5] + rel.z * r.m[6],
                            rel.x * r.m[8] + rel.y * r.m[9] + rel.z * r.m[10], 0.0f};
}

void CPlayer::HorizontalStep(int32_t allowBump, int32_t arg) {
  // The talents a motion script forces run before the move. The jump byte's step and the
  // forced wall-run start wait for the motion commands that will write these bytes.
  if (m_forcedTalent[kForceHook]) {
    HookShotFollow(this);
    HookShotStep(this);
  }
  if (m_forcedTalent[kForceWall]) WallRunStep(this);
  if (m_forcedTalent[kForceGlide]) GlideStep(this, 0);
  const Vec4 before = m_pos;
  GameContext* g = lsupport::Game();
  GameScene* scene = Scene();
  const bool fishing = GetGameArea().fishingActive && GetGameArea().fishingActive();
  // The fishing leader stands where fishing began: nothing slides or pushes it off its place.
  if (fishing && scene && Leader() == this) return;
  CPlayerBody::HorizontalStep(allowBump, arg);
  if (!g || !scene || Leader() != this) return;
  if ((g->sceneState & 0x200401u) || fishing || (scene->byteFlags & 0x68u)) return;
  const float dx = m_pos.x - before.x, dy = m_pos.y - before.y;
  const int64_t add = std::llround(static_cast<double>(std::sqrt(dx * dx + dy * dy)) * 100.0);
  if (add <= 0) return;
  g->distanceCounter = static_cast<int32_t>(std::min<int64_t>(g->distanceCounter + add, lsupport::kDistanceCap));
}

void CPlayer::OnUpdateHook() {
  LastGroundFlag = m_onGround ? 1 : 0;
  if (m_onGround) LastGroundPosition = m_pos;
}

int32_t CPlayer::SetChrWork(const ScriptValue* value, int32_t code) {
  const ScriptValue copy = *value;
  return CPlayerBody::SetChrWork(&copy, code);
}

void LeaderSupportInstall() {
  PlayerArea& area = GetPlayerArea();
  PlayerSteps& st = area.steps;
  st.wallRunSwayStep = [](CPlayer* p) { p->WallRunSwayStep(); };
  st.chooseAutoTarget = [](CPlayer* p) { p->ChooseAutoTarget(); };
  st.struggleStep = [](CPlayer* p) { p->StruggleStep(); };
  st.guardFireStep = [](CPlayer* p) { p->GuardFireStep(); };
  st.assistJumpMarkerStep = [](CPlayer* p) { p->AssistJumpMarkerStep(); };
  st.platformRideStep = [](CPlayer* p) { p->PlatformRideStep(); };
  LeaderSupportServices& s = area.support;
  s.findInCone = lsupport::FindInCone;
  s.findNearestEnemy = SearchGaugedEnemy;
  s.canKeepTarget = lsupport::CanKeep;
  s.projectFrom = lsupport::ProjectFrom;
  s.floorBelow = lsupport::FloorBelow;
  s.segmentClear = lsupport::SegmentClear;
  s.mashInput = lsupport::MashInput;
  s.spawnEffect = lsupport::SpawnEffect;
  s.stopSystemEffect = lsupport::StopSystemEffect;
}
