#include "fieldobj/hook_targets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_model_hooks.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "libmisc/errorlog.h"
#include "player/camera.h"
#include "player/player_area.h"
#include "table/balance.h"

namespace hook_targets {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr float kMissX = -100000.0f;
constexpr float kExclusionSq = 16.0f;   // targets within 4 of the exclusion point
constexpr float kLineNearSq = 16.0f;    // the aiming line skips points within 4 of its start
constexpr float kLineWidthSq = 8.0f;
constexpr float kCarriedClimb = 4.5f;   // carried points above the leader, outside boss fights
constexpr float kEyeRaise = 1.5f, kTargetRaise = 0.5f;
constexpr float kRayShort = 1.2f;
constexpr float kSideRayOffset = 0.06f;
constexpr float kSideRayTurn = 2.0943954f;
constexpr uint32_t kSegmentMask = 3u;
constexpr uint32_t kMarkerOffStateBit = 0x20u;

// Created by HookTargetsInstall at boot, before any job thread asks.
HookTargetList& List() {
  std::unique_ptr<HookTargetList>& list = GetFieldObjArea().hookTargets;
  if (!list) list = std::make_unique<HookTargetList>();
  return *list;
}

bool ValidId(int32_t id) { return id >= 1 && id <= kHookTargetMaxId; }

CHookShotTarget* ById(HookTargetList& l, int32_t id) {
  for (int32_t i = 0; i < l.count; ++i)
    if (l.items[i].id == id) return &l.items[i];
  return nullptr;
}

bool Usable(const CHookShotTarget& t) {
  return t.enabled && (!(t.flags & kHookTargetByCharacter) || t.IsOwnerTargetable());
}

// The mask selects by both halves: a kind bit and a placer bit.
bool Matches(uint32_t flags, uint32_t mask) { return (flags & mask & 0x000Fu) && (flags & mask & 0xFF00u); }

// The hook points the marker pass and the aiming line consider.
bool PlacedHookPoint(const CHookShotTarget& t) {
  return (t.flags & (kHookTargetByMap | kHookTargetByInstance)) && (t.flags & kHookTargetPoint) && Usable(t);
}

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vec4 Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
Vec4 Scale(const Vec4& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
Vec4 Unit(const Vec4& a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0.0f ? Vec4{a.x / l, a.y / l, a.z / l, 0.0f} : Vec4{};
}
Vec4 Cross(const Vec4& a, const Vec4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The camera's view cone: eye, view direction, side and up axes and the two ratio bounds.
struct View {
  Vec4 eye, dir, side, up;
  float k, vertical;

  bool Holds(const Vec4& v, float minD, float maxD, float* lateral, float* upRatio) const {
    const float depth = Dot(dir, v);
    const float d2 = Dot(v, v);
    if (!(depth > 0.0f) || d2 < minD * minD || d2 > maxD * maxD) return false;
    const float m = std::fabs(Dot(side, v)) / depth;
    const float p = Dot(up, v) / depth;
    if (m > k || std::fabs(p) > vertical) return false;
    *lateral = m, *upRatio = p;
    return true;
  }
};

bool SceneView(GameScene* scene, View* out) {
  if (!scene) return false;
  const SceneCamera* cam = &scene->sceneCamera;
  View v{};
  v.eye = *CameraEyePoint(cam);
  CameraViewDirection(cam, &v.dir);
  v.dir = Unit(v.dir);
  v.k = std::cos(std::fabs(CameraEffectiveFOV(cam)) * 0.5f);
  const float aspect = CameraAspect(cam);
  v.vertical = aspect > 0.0f ? v.k / aspect : v.k;
  v.side = Unit(Vec4{-v.dir.y, v.dir.x, 0.0f, 0.0f});
  v.up = Unit(Cross(v.side, v.dir));
  *out = v;
  return true;
}

// Outside a boss fight a carried point far above the leader's feet is out of reach.
bool CarriedTooHigh(GameScene* scene, const CHookShotTarget& t) {
  if (!(t.flags & kHookTargetByCharacter) || IsBossBattleActive(scene, 255)) return false;
  auto* owner = static_cast<CCharMgr*>(t.owner);
  CCharMgr* leader = SceneLeader(scene);
  if (!owner || !leader) return false;
  const CCharMgr* body = owner->m_owner ? owner->m_owner : owner;
  const float low = std::min(body->ReferenceHeight(), body->m_pos.z);
  return low > leader->ReferenceHeight() + kCarriedClimb;
}

bool SegmentClear(GameScene* scene, const Vec4& a, const Vec4& b) {
  return MapSegmentTest(scene, nullptr, kSegmentMask, &a, &b, nullptr, 0, 0) == 0;
}

// The leader's line to the point (or a little above it), else the camera's.
bool InSight(GameScene* scene, const View& view, const CHookShotTarget& t, const Vec4& p) {
  if (CCharMgr* leader = SceneLeader(scene)) {
    const Vec4 from{leader->m_pos.x, leader->m_pos.y, leader->m_pos.z + kEyeRaise, 0.0f};
    if (SegmentClear(scene, from, p)) return true;
    if (SegmentClear(scene, from, Vec4{p.x, p.y, p.z + kTargetRaise, 0.0f})) return true;
  }
  return t.IsReachable(view.up);
}

}  // namespace
}  // namespace hook_targets

using namespace hook_targets;

Vec4 CHookShotTarget::Position() const {
  Vec4 p = source ? *source : own;
  p.w = 0.0f;
  return p;
}

bool CHookShotTarget::IsOwnerTargetable() const {
  if (!(flags & kHookTargetByCharacter)) return false;
  auto* c = static_cast<CCharMgr*>(owner);
  return c && !c->IsParked() && ShownHp(c) >= 1.0f && c->IsBossOrBossPart();
}

bool CHookShotTarget::IsReachable(const Vec4& up) const {
  Guard guard(List().lock);
  GameScene* scene = CurrentScene();
  View view{};
  if (!SceneView(scene, &view)) return false;
  const Vec4 v = Sub(Position(), view.eye);
  const float f = std::sqrt(Dot(v, v));
  if (!(f >= 0.001f)) return true;
  const Vec4 dir = Scale(v, 1.0f / f);
  const Vec4 direct = Scale(dir, f - kRayShort);
  if (MapRayTest(scene, nullptr, &view.eye, &direct, nullptr, nullptr, kSegmentMask, nullptr) == 0) return true;
  // Points carried and nothing else get the one ray.
  if (flags == kHookTargetByCharacter) return false;
  Vec4 o = Scale(up, kSideRayOffset);
  for (int32_t i = 0; i < 3; ++i) {
    const Vec4 ray = Scale(Unit(Add(o, dir)), f);
    if (MapRayTest(scene, nullptr, &view.eye, &ray, nullptr, nullptr, kSegmentMask, nullptr) == 0) return true;
    Vec3RotateAxisAngle(&o, &view.dir, kSideRayTurn);
  }
  return false;
}

int32_t AddHookShotTarget(const char* name, void* owner, float x, float y, float z, int32_t enabled, uint32_t flags) {
  HookTargetList& l = List();
  Guard guard(l.lock);
  if (l.count >= kHookTargetCapacity) {
    ErrorLog("yabeeee! CPUNEW Add(T*) OverNum %d.\n", kHookTargetCapacity);
    return 0;
  }
  CHookShotTarget& t = l.items[l.count++];
  t = CHookShotTarget{};
  t.id = l.nextId;
  l.nextId = l.nextId >= kHookTargetMaxId ? 1 : l.nextId + 1;
  t.own = Vec4{x, y, z, 0.0f};
  t.owner = owner;
  if (name) std::strncpy(t.name, name, sizeof t.name - 1);
  t.flags = flags;
  t.enabled = enabled != 0;
  return t.id;
}

int32_t AddHookShotTargetAt(const char* name, void* owner, const Vec4* position) {
  const Vec4 at = position ? *position : Vec4{kMissX, 0.0f, 0.0f, 0.0f};
  HookTargetList& l = List();
  Guard guard(l.lock);
  const int32_t id = AddHookShotTarget(name, owner, at.x, at.y, at.z, 1, kHookTargetByCharacter | kHookTargetPoint);
  if (CHookShotTarget* t = ById(l, id)) t->source = position;
  return id;
}

void RemoveHookShotTargetsOf(void* owner) {
  HookTargetList& l = List();
  Guard guard(l.lock);
  int32_t kept = 0;
  for (int32_t i = 0; i < l.count; ++i)
    if (l.items[i].owner != owner) {
      if (kept != i) l.items[kept] = l.items[i];
      ++kept;
    }
  l.count = kept;
}

void ClearHookShotTargets() {
  HookTargetList& l = List();
  Guard guard(l.lock);
  l.count = 0;
}

void EnableHookShotTargets(const char* name, uint8_t enabled) {
  if (!name) return;
  HookTargetList& l = List();
  Guard guard(l.lock);
  // "@" alone has no prefix and names itself.
  const bool prefix = name[0] == '@' && name[1] != '\0';
  const char* key = prefix ? name + 1 : name;
  const size_t n = std::strlen(key);
  for (int32_t i = 0; i < l.count; ++i) {
    CHookShotTarget& t = l.items[i];
    if (prefix ? std::strncmp(t.name, key, n) == 0 : std::strcmp(t.name, key) == 0) t.enabled = enabled;
  }
}

bool FindHookShotTargetById(int32_t id, CHookShotTarget* out) {
  HookTargetList& l = List();
  Guard guard(l.lock);
  const CHookShotTarget* t = ById(l, id);
  if (t && out) *out = *t;
  return t != nullptr;
}

bool IsHookShotTargetActive(int32_t id) {
  if (!ValidId(id)) return false;
  HookTargetList& l = List();
  Guard guard(l.lock);
  const CHookShotTarget* t = ById(l, id);
  return t && Usable(*t);
}

uint32_t GetHookShotTargetFlags(int32_t id) {
  if (!ValidId(id)) return 0;
  HookTargetList& l = List();
  Guard guard(l.lock);
  const CHookShotTarget* t = ById(l, id);
  return t ? t->flags : 0u;
}

bool GetHookShotTargetPos(int32_t id, Vec4* out) {
  if (!ValidId(id)) return false;
  HookTargetList& l = List();
  Guard guard(l.lock);
  const CHookShotTarget* t = ById(l, id);
  if (!t) return false;
  if (out) *out = t->Position();
  return true;
}

int32_t FindHookShotTarget(float minDistance, float maxDistance, uint32_t mask, const Vec4* exclusion) {
  GameScene* scene = CurrentScene();
  View view{};
  if (!SceneView(scene, &view)) return 0;
  HookTargetList& l = List();
  Guard guard(l.lock);
  float bestSide = 999999.0f, bestUp = 999999.0f;
  int32_t best = 0;
  for (int32_t i = 0; i < l.count; ++i) {
    const CHookShotTarget& t = l.items[i];
    if (!t.enabled || !Matches(t.flags, mask)) continue;
    if ((t.flags & kHookTargetByCharacter) && (!t.IsOwnerTargetable() || CarriedTooHigh(scene, t))) continue;
    const Vec4 p = t.Position();
    if (exclusion) {
      const Vec4 e = Sub(p, *exclusion);
      if (Dot(e, e) < kExclusionSq) continue;
    }
    float m = 0.0f, q = 0.0f;
    if (!view.Holds(Sub(p, view.eye), minDistance, maxDistance, &m, &q)) continue;
    // Equal ratios: the later target wins unless it stands further off the middle.
    if (m > bestSide || (m == bestSide && std::fabs(q) > bestUp)) continue;
    if (!InSight(scene, view, t, p)) continue;
    best = t.id, bestSide = m, bestUp = std::fabs(q);
  }
  return best;
}

int32_t FindHookShotTargetOnLine(const Vec4* start, const Vec4* end) {
  if (!start || !end) return 0;
  HookTargetList& l = List();
  Guard guard(l.lock);
  const Vec4 aim = Sub(*end, *start);
  float best2 = 0.0f;
  int32_t best = 0;
  for (int32_t i = 0; i < l.count; ++i) {
    const CHookShotTarget& t = l.items[i];
    if (!PlacedHookPoint(t)) continue;
    const Vec4 p = t.Position();
    const Vec4 from = Sub(p, *start);
    if (!(Dot(from, from) > kLineNearSq) || DistSqPointSegment(&p, start, end) > kLineWidthSq) continue;
    if (!(Dot(from, aim) > 0.0f)) continue;
    const Vec4 toEnd = Sub(p, *end);
    const float d2 = Dot(toEnd, toEnd);
    if (best == 0 || d2 < best2) best = t.id, best2 = d2;
  }
  return best;
}

int32_t FindHookShotTargetNear(CCharMgr* c, const Vec4* probe, float range) {
  if (!probe) return 0;
  GameScene* scene = CurrentScene();
  HookTargetList& l = List();
  Guard guard(l.lock);
  float best2 = range * range;
  int32_t best = 0;
  for (int32_t i = 0; i < l.count; ++i) {
    const CHookShotTarget& t = l.items[i];
    if (!PlacedHookPoint(t) || (c && t.owner == c)) continue;
    if ((t.flags & kHookTargetByCharacter) && CarriedTooHigh(scene, t)) continue;
    const Vec4 d = Sub(t.Position(), *probe);
    const float d2 = Dot(d, d);
    if (d2 <= best2) best = t.id, best2 = d2;
  }
  return best;
}

void UpdateHookShotMarkers(float minDistance, float maxDistance) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!scene || !context) return;
  if (context->sceneState.load(std::memory_order_relaxed) & kMarkerOffStateBit) return;
  if (CurrentGameFlag(617) || CurrentGameFlag(615) || (CurrentGameFlag(629) && CurrentGameFlag(585))) return;
  View view{};
  if (!SceneView(scene, &view)) return;
  const int32_t effect = static_cast<int32_t>(GetBalanceValue(kHookMarkerRow, 0));
  const float period = GetBalanceValue(kHookMarkerRow, 1);
  const float clock = static_cast<float>(scene->gameClock);
  HookTargetList& l = List();
  Guard guard(l.lock);
  for (int32_t i = 0; i < l.count; ++i) {
    CHookShotTarget& t = l.items[i];
    if (!PlacedHookPoint(t)) continue;
    const Vec4 p = t.Position();
    float m = 0.0f, q = 0.0f;
    if (!view.Holds(Sub(p, view.eye), minDistance, maxDistance, &m, &q)) continue;
    // Without a period the marker shows on every pass, also while the clock stands.
    if (period > 0.0f && !(clock > t.markerTime + period)) continue;
    SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, &p, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f);
    // The beat stays fixed however late the pass comes; a period of 0 or less would give NaN.
    t.markerTime = period > 0.0f ? clock - std::fmod(clock - t.markerTime, period) : clock;
  }
}

void HookTargetsInstall() {
  List();
  HookShotServices& s = GetPlayerArea().hookShot;
  s.targetPos = GetHookShotTargetPos;
  s.findTarget = FindHookShotTarget;
  s.findTargetNear = FindHookShotTargetNear;
  s.targetActive = IsHookShotTargetActive;
  s.targetFlags = GetHookShotTargetFlags;
  CharModelHooks& mh = GetCharaArea().modelHooks;
  mh.removeHookShotTargets = [](CCharMgr* chr) { RemoveHookShotTargetsOf(chr); };
  mh.addHookShotTarget = [](const char* name, CCharMgr* owner, float x, float y, float z, int32_t enabled,
                            uint32_t flags) { AddHookShotTarget(name, owner, x, y, z, enabled, flags); };
}
