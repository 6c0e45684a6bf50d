#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <mutex>

#include "chara/char_bind_hooks.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "hal/crt_rand.h"
#include "sound/sound.h"
#include "table/object_set.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kRepelSound = 1852;

enum class Break { kTouch, kAttack };

std::atomic_ref<int16_t> State(GroupInstance& g) { return std::atomic_ref<int16_t>(g.state); }

template <typename F>
void ForEachGroup(F&& f) {
  TCMemMgr* pool = &GetFieldArea().groupObjs;
  for (int32_t i = 0; pool->items && i < pool->count; ++i) {
    auto* g = static_cast<CGroupObj*>(pool->items[i]);
    if (g->cells && !f(*g)) return;
  }
}

bool InBox(const GroupCell& c, const Vec4& p, float r, bool withZ) {
  return p.x >= c.boxMin.x - r && p.x <= c.boxMax.x + r && p.y >= c.boxMin.y - r && p.y <= c.boxMax.y + r &&
         (!withZ || (p.z >= c.boxMin.z - r && p.z <= c.boxMax.z + r));
}

bool ItemMissing(const CGroupObj& g, GameScene* scene) {
  return g.requiredItem != -1 && (!scene || GetItemCount(scene, g.requiredItem) == 0);
}

void PlayAt(int32_t effect, int32_t sound, const Vec4& at, bool effectWhenZero) {
  if (effect > 0 || (effectWhenZero && effect == 0))
    SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, &at, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f);
  if (sound > 0 || (effectWhenZero && sound == 0)) {
    SePlayRequest request{};
    request.id = sound;
    request.positioned = 1;
    request.x = at.x;
    request.y = at.y;
    request.z = at.z;
    request.volume = 100;
    PlaySE3D(&request);
  }
}

// The break steps after the caller has won the instance (state changed from non-zero to 0).
void BreakInstance(GameScene* scene, CGroupObj& g, GroupCell& c, GroupInstance& in, CCharMgr* character, Break how) {
  if (c.flagNumber > 0 && g.context) SetFlag(g.context, c.flagNumber, 1);  // logs a number past the flags
  PlayAt(g.breakEffect, g.breakSound, in.position, true);
  const int32_t n = c.dropsMax > c.dropsMin ? c.dropsMin + hal::CrtRand() % (c.dropsMax - c.dropsMin) : c.dropsMax;
  const float angle = kPi - (character ? character->m_yaw : 0.0f);
  const auto spawnDrop = GetCharaArea().bindHooks.spawnDropItem;
  for (int32_t k = 0; k < n; ++k) {
    int32_t item = -1;
    if (c.dropItemB >= 0 && hal::CrtRand() % 1000 < c.chanceB) item = c.dropItemB;
    else if (c.dropItemA >= 0 && hal::CrtRand() % 1000 < c.chanceA) item = c.dropItemA;
    if (item >= 0 && spawnDrop)
      spawnDrop(scene, item, &in.position, angle, how == Break::kTouch ? 0x40000u : 0x10000u, 1.0f);
  }
  const GroupObjHooks& hooks = GetFieldArea().groupHooks;
  if (how == Break::kAttack && hal::CrtRand() % 1000 < 300 && hooks.spawnScreenSprite)
    for (int32_t k = 0; k < 2; ++k) hooks.spawnScreenSprite(scene, in.position, 2.0f * kPi * RandomUnitFloat());
  if (g.rewardFlag && scene) {
    CCharMgr* leader = SceneLeader(scene);
    AddSP(scene, 500, leader, nullptr, false, false);
    AddEXGauge(scene, how == Break::kTouch ? 75000 : 37500, leader, nullptr, false, false);
  }
}

bool Within(float v, float centre, float half) { return v >= centre - half && v <= centre + half; }

// Repels struck on the effect workers, played by the main thread's group step: a motion start
// and the attacker's facing are the character's own state, which its step writes meanwhile.
// One request per character; a full queue drops the rest (a lost bounce is harmless).
struct RepelRequest {
  CCharMgr* owner;
  Vec4 instance;  // the struck instance: the attacker turns away from it
  Vec4 point;     // the hit point: the repel sound plays there
};
struct RepelQueue {
  std::mutex lock;
  RepelRequest entries[32];
  int32_t count = 0;
};
RepelQueue& Repels() {
  static RepelQueue queue;  // shared by the workers that strike and the main thread
  return queue;
}

// The repel of a party attack without the group's attribute, queued for the group step.
void Repel(CCharMgr* owner, const GroupInstance& in, const GroupEffectHit& hit) {
  if ((owner->m_flags & 0x1000u) || (hit.attackBits & 0x200u)) return;
  RepelQueue& q = Repels();
  std::lock_guard<std::mutex> guard(q.lock);
  for (int32_t i = 0; i < q.count; ++i)
    if (q.entries[i].owner == owner) return;
  if (q.count < static_cast<int32_t>(std::size(q.entries))) q.entries[q.count++] = RepelRequest{owner, in.position, hit.point};
}

void PlayRepel(const RepelRequest& r, const GroupObjHooks& hooks) {
  CCharMgr* owner = r.owner;
  if (hooks.playRepelMotion(owner, "ANI_HAJIKARE") != 1) return;  // missing, or already playing
  const float angle = SafeAtan2(r.instance.x - owner->m_pos.x, r.instance.y - owner->m_pos.y) + kPi;
  owner->m_yaw = owner->m_yawTarget = angle;
  owner->SetExtraVec(-0.2f * std::sin(-angle), 0.2f * std::cos(-angle), 0.0f);
  PlayAt(-1, kRepelSound, r.point, false);
}

}  // namespace

int32_t TouchGroupObjs(CCharMgr* c) {
  if (!c) return 0;
  GameScene* scene = CurrentScene();
  const Vec4 p = c->m_pos;
  const float r = c->m_radius * 0.55f, rz = 3.0f * r;
  float m = GetStatusValue(c, 30) + GetStatusValue(c, 33);
  float alive = std::min(GetStatusValue(c, 2), m) + c->m_bonusHp;
  if (c->m_kind & 1) {
    m = std::min(m, 9999.0f);
    alive = std::min(alive, 9999.0f);
    if (scene && SceneLeader(scene) != c) m = alive = 0.0f;  // only the leader is hurt
  }
  if (alive < 1.0f) alive = 0.0f;
  int32_t touched = 0;
  ForEachGroup([&](CGroupObj& g) {
    if (g.kind == -1 && g.damagePercent < 0.0f) return true;
    for (int32_t ci = 0; ci < g.cellCount; ++ci) {
      GroupCell& cell = g.cells[ci];
      if (!InBox(cell, p, r, true)) continue;
      for (int32_t ii = 0; ii < cell.instanceCount; ++ii) {
        GroupInstance& in = cell.instances[ii];
        if (State(in).load(std::memory_order_relaxed) == 0) continue;
        if (!Within(in.position.x, p.x, r + g.cellWidthX * 0.5f) || !Within(in.position.y, p.y, r + g.cellWidthY * 0.5f) ||
            in.position.z < p.z - rz - 5.0f || in.position.z > p.z + rz)
          continue;
        touched = 1;
        if ((g.kind == 0 || g.kind == 2) && !ItemMissing(g, scene)) {
          if (State(in).exchange(0) != 0) BreakInstance(scene, g, cell, in, c, Break::kTouch);
          return false;
        }
        const float damage = m * g.damagePercent * 0.01f;
        if (damage >= 0.0f && alive >= 1.0f && c->m_contactDamageWait == 0) {
          c->m_contactDamageWait = 10;
          ApplyDamage(c, &in.position, &in.position, damage, 0, 3, nullptr);
        }
        return false;
      }
    }
    return true;
  });
  return touched;
}

void HitGroupObjsByEffect(const GroupEffectHit& hit) {
  CCharMgr* owner = hit.owner;
  if (!owner) return;
  GameScene* scene = CurrentScene();
  const float r = hit.radius * 0.75f, rz = 3.0f * r;
  const Vec4& h = hit.point;
  ForEachGroup([&](CGroupObj& g) {
    if (g.kind != 1 && g.kind != 2) return true;
    bool repel = false;
    if (g.attackMask != 0 && !(g.attackMask & hit.attackBits)) {
      if (!(owner->m_kind & 1)) return true;
      repel = true;
    }
    if (!hit.fieldObjectFlag) return true;
    const float d = std::max(g.cellWidthX, g.cellWidthY) * 0.45f + r;
    for (int32_t ci = 0; ci < g.cellCount; ++ci) {
      GroupCell& cell = g.cells[ci];
      if (cell.instanceCount <= 0 || std::atomic_ref<int16_t>(cell.shakeTimer).load(std::memory_order_relaxed) > 0 ||
          !InBox(cell, h, r, false))
        continue;
      for (int32_t ii = 0; ii < cell.instanceCount; ++ii) {
        GroupInstance& in = cell.instances[ii];
        if (State(in).load(std::memory_order_relaxed) == 0 || std::fabs(in.position.z - h.z) >= rz) continue;
        const float dx = in.position.x - h.x, dy = in.position.y - h.y;
        if (dx * dx + dy * dy >= d * d) continue;
        if (repel) {
          Repel(owner, in, hit);
          return true;
        }
        if (ItemMissing(g, scene)) return true;
        // Each strike lowers the counter once; a spent counter stays at 0 instead of wrapping.
        std::atomic_ref<int16_t> hits(cell.hits);
        int16_t before = hits.load(std::memory_order_relaxed);
        while (before > 0 && !hits.compare_exchange_weak(before, static_cast<int16_t>(before - 1))) {
        }
        const int32_t left = before > 0 ? before - 1 : 0;
        if (left > 0) {
          std::atomic_ref<int16_t>(cell.shakeTimer).store(20, std::memory_order_relaxed);
          PlayAt(g.hitEffect, g.hitSound, in.position, false);
          break;
        }
        if (State(in).exchange(0) != 0) BreakInstance(scene, g, cell, in, owner, Break::kAttack);
      }
    }
    return true;
  });
}

void PlayQueuedRepels() {
  RepelQueue& q = Repels();
  RepelRequest taken[std::size(q.entries)];
  int32_t n = 0;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    n = q.count;
    std::copy_n(q.entries, n, taken);
    q.count = 0;
  }
  const GroupObjHooks& hooks = GetFieldArea().groupHooks;
  for (int32_t i = 0; i < n && hooks.playRepelMotion; ++i) PlayRepel(taken[i], hooks);
}

void ForgetQueuedRepels(CCharMgr* character) {
  RepelQueue& q = Repels();
  std::lock_guard<std::mutex> guard(q.lock);
  int32_t kept = 0;
  for (int32_t i = 0; i < q.count; ++i)
    if (!character || q.entries[i].owner != character) q.entries[kept++] = q.entries[i];
  q.count = kept;
}

int32_t HitTestGroupObjs(CCharMgr* c, const Vec4* position) {
  if (!c || !position) return 0;
  GameScene* scene = CurrentScene();
  const Vec4& p = *position;
  const float r = c->m_radius * 0.5f, rz = 3.0f * r;
  int32_t blocked = 0;
  ForEachGroup([&](CGroupObj& g) {
    if (!g.hittable) return true;
    const bool soft = g.kind == 0 || g.kind == 2;
    if (soft && !ItemMissing(g, scene)) return true;
    const float shrink = soft ? g.cellWidthX * 0.075f : 0.0f;
    const float hx = r + g.cellWidthX * 0.5f - shrink, hy = r + g.cellWidthY * 0.5f - shrink;
    for (int32_t ci = 0; ci < g.cellCount; ++ci) {
      GroupCell& cell = g.cells[ci];
      if (!InBox(cell, p, r, false)) continue;
      for (int32_t ii = 0; ii < cell.instanceCount; ++ii) {
        GroupInstance& in = cell.instances[ii];
        if (State(in).load(std::memory_order_relaxed) == 0) continue;
        if (Within(in.position.x, p.x, hx) && Within(in.position.y, p.y, hy) && in.position.z >= p.z - rz - 5.0f &&
            in.position.z <= p.z + rz) {
          blocked = 1;
          return false;
        }
      }
    }
    return true;
  });
  return blocked;
}

void DestroyGroupObjsNear(GameScene*, const Vec4& q, float radius, bool effects, bool kind1Only, bool square,
                          int16_t newState) {
  const float slack = radius * 0.35355f;
  ForEachGroup([&](CGroupObj& g) {
    if (kind1Only && !(g.kind == 1 && g.hittable)) return true;
    for (int32_t ci = 0; ci < g.cellCount; ++ci) {
      GroupCell& cell = g.cells[ci];
      if (!InBox(cell, q, radius, true)) continue;
      for (int32_t ii = 0; ii < cell.instanceCount; ++ii) {
        GroupInstance& in = cell.instances[ii];
        const int16_t state = State(in).load(std::memory_order_relaxed);
        if (newState != 0 ? state != 0 : state == 0) continue;
        bool near;
        if (square) {
          near = Within(q.x, in.position.x, g.cellWidthX * 0.5f + slack) &&
                 Within(q.y, in.position.y, g.cellWidthY * 0.5f + slack) && q.z >= cell.boxMin.z && q.z <= cell.boxMax.z;
        } else {
          const float dx = q.x - in.position.x, dy = q.y - in.position.y, dz = q.z - in.position.z;
          near = dx * dx + dy * dy + dz * dz < radius * radius;
        }
        if (!near) continue;
        State(in).store(newState, std::memory_order_relaxed);
        if (effects) PlayAt(g.breakEffect, g.breakSound, in.position, true);
      }
    }
    return true;
  });
}
