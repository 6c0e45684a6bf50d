#include "chara/lock_on.h"

#include <cmath>

#include "chara/char_atari.h"
#include "chara/map_query.h"
#include "chara/search_internal.h"
#include "libmisc/errorlog.h"
#include "model/node.h"

namespace {

constexpr int32_t kNoPriority = -999;

const CharSearchHooks& SearchHooks() { return GetCharaArea().searchHooks; }

LockOnCamera CameraOf(GameScene* scene) {
  LockOnCamera camera{};
  camera.projection = IdentityMatrix;
  if (SearchHooks().cameraView) SearchHooks().cameraView(scene, &camera);
  return camera;
}

Vec4 Sub3(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float Length3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec4 Unit3(Vec4 v) {
  Vec3Normalize(&v);
  return v;
}
float ClampedAsin(float x) { return std::asin(x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x); }

uint32_t ActionFlagsOf(CCharMgr* c) { return SearchHooks().actionFlags ? SearchHooks().actionFlags(c) : 0u; }

bool OnScreen(const Vec4& s) { return s.x >= -20.0f && s.x <= 500.0f && s.y >= -20.0f && s.y <= 292.0f; }

}  // namespace

CCharMgr* IsLockableTarget(CCharMgr* t) {
  if (!t) return nullptr;
  if (SearchHooks().isTargetableByParty && !SearchHooks().isTargetableByParty(t)) return nullptr;
  if (!(ChrHp(t) >= 1.0f) || t->IsParked()) return nullptr;
  if (!(BaseHp(t) >= 1.0f) && !(t->m_deathFade > 0.0f)) return nullptr;
  if (!(ChrLifeTimer(t) > 0.0f)) return nullptr;
  CCharMgr* holder = t;
  {
    CharAtariReadHold hold;
    if (!t->m_ownShapes || t->m_ownShapeCount <= 0) return nullptr;
    // A character whose parts can be locked on is chosen through its parts.
    for (int32_t i = 0; t->m_subParts && i < t->m_subPartCount; ++i) {
      const CCharMgr* part = t->m_subParts[i];
      if (part && part->m_ownShapes && part->m_ownShapeCount > 0 && part->m_ownShapes[0] &&
          ShapeLockable(part->m_ownShapes[0]->flags))
        return nullptr;
    }
    if (t->IsSubPart()) {
      CCharMgr* owner = t->m_owner;
      if (owner && !(owner->m_kind & 4)) return nullptr;
      if (!t->m_ownShapes[0] || !ShapeLockable(t->m_ownShapes[0]->flags)) return nullptr;
      holder = owner ? owner : t;
      if (!(ChrHp(holder) >= 1.0f) || !(ChrLifeTimer(holder) > 0.0f)) return nullptr;
    } else {
      bool any = false;
      for (int32_t i = 0; i < t->m_ownShapeCount && !any; ++i)
        any = t->m_ownShapes[i] && ShapeLockable(t->m_ownShapes[i]->flags);
      if (!any) return nullptr;
    }
  }
  if ((ActionFlagsOf(holder) & 0xC000u) == 0xC000u) return nullptr;
  return t;
}

bool IsVisibleFromCamera(GameScene* scene, CCharMgr* t, const Vec4* point) {
  if (!(t->m_visibility >= 0.01f)) return false;
  if (t->m_sightLevel <= 0) return true;
  const LockOnCamera camera = CameraOf(scene);
  const Vec4 move{point->x - camera.eye.x, point->y - camera.eye.y, point->z - camera.eye.z, point->w - camera.eye.w};
  return MapRayTest(scene, t, &camera.eye, &move, nullptr, nullptr, kMapAttrFloor, nullptr) == 0;
}

bool IsInLockOnView(GameScene* scene, CCharMgr* t) {
  CCharMgr* leader = SceneLeader(scene);
  if (BossBattleActive(scene, 0xFFFFFFFFu) || !t || !leader) return true;
  const Vec4 tp = *t->GetPos(), lp = *leader->GetPos();
  const float dx = tp.x - lp.x, dy = tp.y - lp.y, dz = tp.z - lp.z;
  const float dSq = dx * dx + dy * dy + 6.25f * dz * dz;
  if (dSq < 256.0f) return true;

  const Vec4 mid{(tp.x + lp.x) * 0.5f, (tp.y + lp.y) * 0.5f, (tp.z + lp.z) * 0.5f, tp.w};
  const LockOnCamera camera = CameraOf(scene);
  Matrix44 view = IdentityMatrix;
  if (SearchHooks().cameraViewMatrixAt) SearchHooks().cameraViewMatrixAt(scene, &view, &mid, 0.78f);
  const ScreenRect rect{0.0f, 0.0f, 480.0f, 272.0f};
  Vec4 points[3];
  int32_t count = 0;
  t->GetBodyPoint(&points[count++]);
  points[count++] = tp;
  if (t->m_aimNode) {
    const float* m = t->m_aimNode->m_worldmatrix.m;
    points[count++] = {m[12], m[13], m[14], 1.0f};
  }
  bool shown = false;
  for (int32_t i = 0; i < count && !shown; ++i) {
    Vec4 screen;
    WorldToScreen(&screen, &points[i], &rect, &camera.projection, &view, nullptr, 0);
    shown = OnScreen(screen);
  }
  if (!shown) return false;
  if (dSq > 900.0f) {
    const Vec4 from{lp.x, lp.y, lp.z + 1.5f, lp.w};
    const Vec4 move{tp.x - lp.x, tp.y - lp.y, tp.z - lp.z, tp.w - lp.w};
    if (MapRayTest(scene, t, &from, &move, nullptr, nullptr, kMapAttrFloor, nullptr) && t->m_sightLevel > 7)
      return false;
  }
  return true;
}

CCharMgr* SelectLockOnTarget(int32_t mode, uint8_t byPriority) {
  GameScene* scene = CurrentScene();
  CCharMgr* leader = SceneLeader(scene);
  CCharMgr* current = SceneLockOnTarget(scene);
  if (!leader) return current;
  GameContext* context = SceneContext(scene);
  const bool boss = BossBattleActive(scene, 0xFFFFFFFFu);
  const bool waveFighting = BossBattleActive(scene, 4);
  float range = boss && !waveFighting ? 9999.0f : 30.0f;
  if (CurrentGameFlag(514) != 0 && !boss) range = 8.5f;
  float nearBound = range, prioBound = range, wrapNearBound = range, wrapPrioBound = range;

  const LockOnCamera camera = CameraOf(scene);
  const Vec4 view = Unit3(Sub3(camera.lookAt, camera.eye));
  const float cameraPitch = ClampedAsin(view.z);
  const float cameraYaw = SafeAtan2(view.x, view.y);
  const float pitchTolerance = 0.42857f * camera.viewAngle;
  const uint8_t option37 = ContextOption(context, 37);
  const uint8_t option54 = ContextOption(context, 54);

  const Vec4 origin = *leader->GetPos();
  const bool switching = mode == kLockSwitchRight || mode == kLockSwitchLeft;
  float referenceYaw = cameraYaw;
  int32_t bestPrio = kNoPriority;
  if (switching && current) {
    Vec4 body;
    current->GetBodyPoint(&body);
    const float x = body.x - origin.x, y = body.y - origin.y;
    if (std::isnan(x)) ErrorLog("nan");
    if (std::isnan(y)) ErrorLog("nan");
    referenceYaw = SafeAtan2(x, y);
    bestPrio = current->m_lockPriority;
  }
  int32_t bestWrapPrio = kNoPriority;
  float bestSwitch = 999999.0f;
  CCharMgr *nearPick = nullptr, *prioPick = nullptr, *wrapNear = nullptr, *wrapPrio = nullptr;

  const int32_t count = PlacedCount();
  for (int32_t k = 0; k < count; ++k) {
    CCharMgr* t = PlacedChrAt(k);
    if (!t || !(t->m_kind & 0xE) || (switching && t == current)) continue;
    if (!IsLockableTarget(t) || !IsInLockOnView(scene, t)) continue;
    Vec4 p;
    t->GetBodyPoint(&p);
    const Vec4 e = Sub3(p, camera.eye);
    const Vec4 l = Sub3(p, origin);
    float j = 0.0f;
    if (mode == kLockViewCentre && option54 == 0xFF) {
      const Vec4 toTarget = Unit3(e);
      j = 1.0f - Vec3Dot(&view, &toTarget);
    }
    const int32_t prio = t->m_lockPriority;
    const bool outranks = !byPriority || prio > bestPrio || prio > bestWrapPrio;
    if (option54 == 0xFF) {
      if (!(j >= 0.0f && j <= nearBound)) continue;
    } else if (!outranks) {
      if (!(std::fabs(l.x) <= nearBound && std::fabs(l.y) <= nearBound && std::fabs(l.z) <= nearBound)) continue;
    }
    float len = Length3(l);
    if (!outranks && len > 8.0f && (!boss || waveFighting)) {
      const float pitch = ClampedAsin(e.z / Length3(e));
      if (std::fabs(pitch - cameraPitch) > pitchTolerance) continue;
    }
    float a = ReduceWholeTurns(SafeAtan2(l.x / len, l.y / len) - referenceYaw, kTwoPi);
    while (a > kPi) a -= 2.0f * kPi;
    while (a <= -kPi) a += 2.0f * kPi;
    a /= kPi;
    if (mode == kLockViewCentre) {
      if (option37 == 1) {
        if (std::fabs(a) > 0.5f) continue;
        a *= 2.0f;
      }
      if (option54 == 0xFF) {
        len = j;
        a = 0.0f;
      }
      if (option54 == 1) a = 0.0f;
    }
    bool wrapped = false;
    if (switching && !(mode == kLockSwitchRight ? a > 0.0f : a < 0.0f)) {
      wrapped = true;
      a = 1.0f - std::fabs(a);
    }
    // The wall test is the costly part: made once, when a rule needs it.
    int32_t seen = -1;
    auto visible = [&] {
      if (seen < 0) seen = IsVisibleFromCamera(scene, t, &p) ? 1 : 0;
      return seen == 1;
    };
    if (switching && current && !byPriority) {
      const float s = std::fabs(a) + (wrapped ? 1.0f : 0.0f);
      if (s < bestSwitch && len < nearBound && visible()) {
        bestSwitch = s;
        nearPick = t;
      }
      continue;
    }
    const float score = len + 2.0f * len * std::fabs(a);
    if (wrapped) {
      if (score < wrapNearBound && visible()) {
        wrapNear = t;
        wrapNearBound = score;
      }
      if ((prio > bestWrapPrio || (prio == bestWrapPrio && score < wrapPrioBound)) && visible()) {
        wrapPrio = t;
        bestWrapPrio = prio;
        wrapPrioBound = score;
      }
    } else {
      if ((score < nearBound || (!nearPick && mode == kLockViewCentre && score < 2.0f * nearBound)) && visible()) {
        nearPick = t;
        nearBound = score;
      }
      if ((prio > bestPrio || (prio == bestPrio && score < prioBound)) && visible()) {
        prioPick = t;
        bestPrio = prio;
        prioBound = score;
      }
    }
  }
  CCharMgr* nearest = nearPick ? nearPick : wrapNear;
  CCharMgr* prioritised = prioPick ? prioPick : wrapPrio;
  if (nearest) return byPriority ? (prioritised ? prioritised : current) : nearest;
  return byPriority ? prioritised : current;
}
