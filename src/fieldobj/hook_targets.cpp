#include "fieldobj/hook_targets.h"

#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "player/camera.h"
#include "player/player_area.h"

namespace hook_targets {
namespace {

HookTargetList& List() {
  std::unique_ptr<HookTargetList>& list = GetFieldObjArea().hookTargets;
  if (!list) list = std::make_unique<HookTargetList>();
  return *list;
}

bool ValidId(int32_t id) { return id >= 1 && id <= kHookTargetMaxId; }

HookTarget* ById(HookTargetList& l, int32_t id) {
  for (int32_t i = 0; i < l.count; ++i)
    if (l.items[i].id == id) return &l.items[i];
  return nullptr;
}

Vec4 Position(const HookTarget& t) {
  Vec4 p = t.source ? *t.source : t.own;
  p.w = 0.0f;
  return p;
}

// A carried point counts only while its owner is alive.
bool OwnerTakesPart(const HookTarget& t) {
  if (!(t.flags & kHookTargetByCharacter)) return false;
  auto* owner = static_cast<CCharMgr*>(t.owner);
  return owner && ShownHp(owner) >= 1.0f;
}

bool Usable(const HookTarget& t) { return t.enabled && (!(t.flags & kHookTargetByCharacter) || OwnerTakesPart(t)); }

// The mask selects by both halves: a kind bit and a placer bit.
bool Matches(uint32_t flags, uint32_t mask) { return (flags & mask & 0x000Fu) && (flags & mask & 0xFF00u); }

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vec4 Unit(const Vec4& a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0.0f ? Vec4{a.x / l, a.y / l, a.z / l, 0.0f} : Vec4{};
}
Vec4 Cross(const Vec4& a, const Vec4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

}  // namespace
}  // namespace hook_targets


int32_t AddHookShotTarget(const char* name, void* owner, float x, float y, float z, int32_t enabled, uint32_t flags) {
  using namespace hook_targets;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  if (l.count >= kHookTargetCapacity) {
    ErrorLog("yabeeee! CPUNEW Add(T*) OverNum %d.\n", kHookTargetCapacity);
    return 0;
  }
  HookTarget& t = l.items[l.count++];
  t = HookTarget{};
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
  using namespace hook_targets;
  const Vec4 at = position ? *position : Vec4{};
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  const int32_t id = AddHookShotTarget(name, owner, at.x, at.y, at.z, 1, kHookTargetByCharacter | kHookTargetPoint);
  if (HookTarget* t = ById(l, id)) t->source = position;
  return id;
}

void RemoveHookShotTargetsOf(void* owner) {
  using namespace hook_targets;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  int32_t kept = 0;
  for (int32_t i = 0; i < l.count; ++i)
    if (l.items[i].owner != owner) l.items[kept++] = l.items[i];
  l.count = kept;
}

void EnableHookShotTargets(const char* name, uint8_t enabled) {
  using namespace hook_targets;
  if (!name) return;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  // "@" alone has no prefix and names itself.
  const bool prefix = name[0] == '@' && name[1] != '\0';
  const char* key = prefix ? name + 1 : name;
  const size_t n = std::strlen(key);
  for (int32_t i = 0; i < l.count; ++i) {
    HookTarget& t = l.items[i];
    if (prefix ? std::strncmp(t.name, key, n) == 0 : std::strcmp(t.name, key) == 0) t.enabled = enabled;
  }
}

bool IsHookShotTargetActive(int32_t id) {
  using namespace hook_targets;
  if (!ValidId(id)) return false;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  const HookTarget* t = ById(l, id);
  return t && Usable(*t);
}

uint32_t GetHookShotTargetFlags(int32_t id) {
  using namespace hook_targets;
  if (!ValidId(id)) return 0;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  const HookTarget* t = ById(l, id);
  return t ? t->flags : 0u;
}

bool GetHookShotTargetPos(int32_t id, Vec4* out) {
  using namespace hook_targets;
  if (!ValidId(id)) return false;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  const HookTarget* t = ById(l, id);
  if (!t) return false;
  if (out) *out = Position(*t);
  return true;
}

int32_t FindHookShotTarget(float minDistance, float maxDistance, uint32_t mask, const Vec4* exclusion) {
  using namespace hook_targets;
  GameScene* scene = CurrentScene();
  if (!scene) return 0;
  const SceneCamera* cam = &scene->sceneCamera;
  const Vec4 eye = *CameraEyePoint(cam);
  Vec4 view{};
  CameraViewDirection(cam, &view);
  view = Unit(view);
  const float k = std::cos(std::fabs(CameraEffectiveFOV(cam)) * 0.5f);
  const float aspect = CameraAspect(cam);
  const float vertical = aspect > 0.0f ? k / aspect : k;
  const Vec4 side = Unit(Vec4{-view.y, view.x, 0.0f, 0.0f});
  const Vec4 up = Unit(Cross(side, view));
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  float bestSide = 999999.0f, bestUp = 999999.0f;
  int32_t best = 0;
  for (int32_t i = 0; i < l.count; ++i) {
    const HookTarget& t = l.items[i];
    if (!t.enabled || !Matches(t.flags, mask)) continue;
    if ((t.flags & kHookTargetByCharacter) && !OwnerTakesPart(t)) continue;
    const Vec4 p = Position(t);
    if (exclusion) {
      const Vec4 e = Sub(p, *exclusion);
      if (Dot(e, e) < 16.0f) continue;
    }
    const Vec4 v = Sub(p, eye);
    const float depth = Dot(view, v);
    const float d2 = Dot(v, v);
    if (depth <= 0.0f || d2 < minDistance * minDistance || d2 > maxDistance * maxDistance) continue;
    const float m = std::fabs(Dot(side, v)) / depth;
    const float q = Dot(up, v) / depth;
    if (m > k || std::fabs(q) > vertical) continue;
    if (m > bestSide || (m == bestSide && std::fabs(q) > bestUp)) continue;
    best = t.id, bestSide = m, bestUp = std::fabs(q);
  }
  return best;
}

int32_t FindHookShotTargetNear(CCharMgr* c, const Vec4* probe, float range) {
  using namespace hook_targets;
  if (!probe) return 0;
  HookTargetList& l = List();
  std::lock_guard<std::recursive_mutex> guard(l.lock);
  float best2 = range * range;
  int32_t best = 0;
  for (int32_t i = 0; i < l.count; ++i) {
    const HookTarget& t = l.items[i];
    if (!(t.flags & kHookTargetPoint) || !Usable(t) || (c && t.owner == c)) continue;
    const Vec4 d = Sub(Position(t), *probe);
    const float d2 = Dot(d, d);
    if (d2 <= best2) best = t.id, best2 = d2;
  }
  return best;
}

void HookTargetsInstall() {
  using namespace hook_targets;
  List();
  HookShotServices& s = GetPlayerArea().hookShot;
  s.targetPos = GetHookShotTargetPos;
  s.findTarget = FindHookShotTarget;
  s.findTargetNear = FindHookShotTargetNear;
  s.targetActive = IsHookShotTargetActive;
  s.targetFlags = GetHookShotTargetFlags;
}
