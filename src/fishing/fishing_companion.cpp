#include "fishing/fishing_companion.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_ai_hooks.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_system.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "player/player.h"

namespace {

constexpr float kTurn30 = 0.52359897f;
// A walk towards the spot is paced by the companion's radius; a tiny radius must not make it
// endless.
constexpr int32_t kWalkPointsMax = 1024;

CCharMgr* CompanionChar(SceneObject* object) {
  return object ? dynamic_cast<CCharMgr*>(static_cast<CArrangeBase*>(object)) : nullptr;
}

FishingCompanionServices CompanionDefaults() {
  FishingCompanionServices s;
  s.leaderPosition = [](SceneObject* leader, Vec4* out) {
    if (!leader) return false;
    CArrangeBase* a = ArrangeOf(leader);
    const int32_t owner = ArrangeLock(a);
    *out = *a->GetPos();
    ArrangeUnlock(a, owner);
    return true;
  };
  s.companion = [](FishingSystem* system, SceneObject* companion, FishingCompanionView* out) {
    CCharMgr* c = CompanionChar(companion);
    if (!c) return false;
    out->position = *c->GetPos();
    out->radius = c->m_radius;
    out->partyPlace = 0;
    GameScene* scene = FishingScene(system);
    for (int32_t place = 0; scene && place < kPartyOrderSlots; ++place)
      if (PartyPlaceChr(scene, place) == companion) out->partyPlace = place;
    out->throughWalls = (c->m_flags & kCharFlagNoWallCollision) != 0 || (c->GetMotionAttrA() & kActNoWallCollision) != 0;
    return true;
  };
  s.inEntryBox = [](FishingSystem*, const Vec4& point, float margin) {
    const CharAiHooks& h = GetCharaArea().aiHooks;
    const EntryTable* entries = h.exitTable ? h.exitTable() : nullptr;
    return entries && EntryTableFind(entries, point.x, point.y, point.z, margin, 0) >= 0;
  };
  s.fadeOut = [](SceneObject* companion) -> uint8_t {
    CCharMgr* c = CompanionChar(companion);
    return c ? c->m_fadeOutReq : 0;
  };
  s.setFadeOut = [](SceneObject* companion, uint8_t value) {
    if (CCharMgr* c = CompanionChar(companion)) c->m_fadeOutReq = value;
  };
  return s;
}

float Horizontal(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// One direction behind the leader: the walk points towards the ground found there.
bool TryDirection(FishingSystem* system, const Vec4& leader, const FishingCompanionView& c, float u, uint32_t mask,
                  Vec4* out) {
  const FishingWorldHooks& w = GetFishingWorldHooks();
  if (!w.rayTest) return false;
  GameScene* scene = FishingScene(system);
  const float r = c.radius, reach = r + 5.5f, f = reach + 0.1f;
  const Vec4 s{leader.x, leader.y, leader.z + 2.5f, leader.w};
  const Vec4 d{-std::sin(u) * f, std::cos(u) * f, 0.0f, 0.0f};
  Vec4 hit{}, normal{};
  float n = reach;
  if (w.rayTest(scene, &s, &d, mask, &hit, &normal)) {
    const float m = Horizontal(s, hit) - r - 0.1f;
    if (m < r + 4.6f) return false;
    n = m;
  }
  const Vec4 x{s.x + n / f * d.x, s.y + n / f * d.y, s.z + n / f * d.z + 0.1f, s.w};
  const Vec4 down{0.0f, 0.0f, -100.0f, 0.0f};
  if (!w.rayTest(scene, &x, &down, mask, &hit, &normal) || hit.z < c.position.z - 2.5f) return false;
  const Vec4& k = c.position;
  const float dh = Horizontal(k, hit);
  if (!(dh > r) || !(r > 0.0f)) return false;
  const float gx = hit.x - k.x, gy = hit.y - k.y, gz = hit.z - k.z;
  const float length = std::sqrt(gx * gx + gy * gy + gz * gz);
  const float ux = gx / length, uy = gy / length, uz = gz / length;
  const FishingCompanionServices& cs = GetFishingCompanionServices();
  bool found = false;
  float t = r;
  for (int32_t i = 0; i < kWalkPointsMax && t < dh; ++i, t += 2.0f * r) {
    const Vec4 point{k.x + t * ux, k.y + t * uy, k.z + t * uz, k.w};
    if (cs.inEntryBox && cs.inEntryBox(system, point, r)) break;
    *out = point;
    found = true;
  }
  return found;
}

void Hide(FishingSystem* system, SceneObject* companion) {
  const FishingCompanionServices& cs = GetFishingCompanionServices();
  SpinLockAcquire(&system->hiddenPartyLock);
  const int32_t count = system->hiddenPartyCount.load(std::memory_order_relaxed);
  if (count < 4 && std::find(system->hiddenParty, system->hiddenParty + count, companion) == system->hiddenParty + count) {
    system->hiddenParty[count] = companion;
    system->hiddenPartySaved[count] = cs.fadeOut ? cs.fadeOut(companion) : 0;
    if (cs.setFadeOut) cs.setFadeOut(companion, 1);
    system->hiddenPartyCount.fetch_add(1, std::memory_order_release);
  }
  SpinLockRelease(&system->hiddenPartyLock);
}

float CheckNan(float v) {
  if (v != v) ErrorLog("nan");
  return v;
}

}  // namespace

FishingCompanionServices& GetFishingCompanionServices() {
  static FishingCompanionServices services = CompanionDefaults();
  return services;
}

void ResetFishingCompanionServices() { GetFishingCompanionServices() = CompanionDefaults(); }

bool FishingPartyHidden(FishingSystem* system, const SceneObject* companion) {
  // Entries are stored before the count rises, so those below the count are whole.
  const int32_t count = std::min(system->hiddenPartyCount.load(std::memory_order_acquire), 4);
  return std::find(system->hiddenParty, system->hiddenParty + count, companion) != system->hiddenParty + count;
}

void FishingCompanionSpot(FishingSystem* system, Vec4* out, SceneObject* leader, SceneObject* companion) {
  const FishingCompanionServices& cs = GetFishingCompanionServices();
  FishingCompanionView c{};
  if (!cs.companion || !cs.companion(system, companion, &c)) return;
  *out = c.position;
  Vec4 l{};
  if (!cs.leaderPosition || !cs.leaderPosition(leader, &l)) return;
  const FishingLineServices& ls = GetFishingLineServices();
  const float b = (ls.cameraYaw ? ls.cameraYaw(system) : 0.0f) - kPi;
  const uint32_t mask = c.throughWalls ? 1u : 3u;
  float u0 = b;
  if (c.partyPlace == 1) u0 = b + kTurn30;
  else if (c.partyPlace == 2) u0 = b - kTurn30;
  const float tries[3] = {u0, u0 - kTurn30, u0 + kTurn30};
  for (float u : tries) {
    if (TryDirection(system, l, c, u, mask, out)) {
      if (cs.resetFollowLeash) cs.resetFollowLeash(system);
      return;
    }
  }
  *out = c.position;
  Hide(system, companion);
}

void FishingCameraOffset(FishingSystem* system, Vec4* out, const Vec4& target, const Vec4& cameraPoint,
                         SceneObject* leader) {
  const FishingWorldHooks& w = GetFishingWorldHooks();
  FishingActorView actor{};
  const float facing = leader && w.actor && w.actor(leader, &actor) ? actor.yaw : 0.0f;
  const float ramp = std::sin(std::min(system->modeTime / 15.0f, 1.0f) * kHalfPi);
  const int32_t preset = system->cameraPreset;
  if (preset == 5) {
    *out = Vec4{-1.2f * std::sin(kPi - facing), 1.2f * std::cos(kPi - facing), 0.0f, 0.0f};
    return;
  }
  const int32_t lure = system->lureState;
  const bool onLure = (lure >= kLureFloating && lure <= kLureBack) || (lure == kLureFlying && system->castTime >= 5.0f);
  const Vec4& base = onLure ? system->lurePoint : system->aimPoint;
  float vx = target.x - base.x, vy = target.y - base.y, vz = 0.0f;
  if (preset == 1 || preset == 3) {
    const float x = vx * -1.6292068e-7f - vy, y = vx - vy * 1.6292068e-7f;
    vx = x, vy = y;
  } else if (preset == 2 || preset == 4) {
    const float x = vy - vx * 1.6292068e-7f, y = vy * -1.6292068e-7f - vx;
    vx = x, vy = y;
  }
  const float length = std::sqrt(vx * vx + vy * vy);
  if (length > 0.0f) vx /= length, vy /= length;
  if (preset == 3 || preset == 4) {
    const float dx = cameraPoint.x - system->aimPoint.x, dy = cameraPoint.y - system->aimPoint.y,
                dz = cameraPoint.z - system->aimPoint.z;
    float k = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.03478261f;
    k = preset == 3 ? std::min(k + 0.2f, 0.85f) : std::min(k, 0.6f);
    vx = CheckNan(vx * k + -1.15f * std::sin(kPi - facing));
    vy = CheckNan(vy * k + 1.15f * std::cos(kPi - facing));
    vz = -0.25f;
  }
  const float scale = 1.2f * ramp;
  *out = Vec4{CheckNan(vx * scale), CheckNan(vy * scale), CheckNan(vz * scale), 0.0f};
}

bool FishingFollowerSpot(CPlayer* member, Vec4* out) {
  GameContext* context = GetCharaArea().game;
  FishingSystem* system = FishingSystemOf(context);
  if (!system || !member || system->fishingState.load(std::memory_order_relaxed) == 0) return false;
  SceneObject* leader = SceneLeader(context->scene);
  if (!leader || leader == member || FishingPartyHidden(system, member)) return false;
  FishingCompanionSpot(system, out, leader, member);
  return true;
}
