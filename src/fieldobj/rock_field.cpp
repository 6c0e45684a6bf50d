#include "fieldobj/rock_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_map.h"
#include "fieldobj/char_factory.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "model/clip_sequence.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "player/camera.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/status_table.h"

namespace rock_field {
namespace {

constexpr uint32_t kRockNodeIntact = 0x4;    // rock node subtree while intact; break-move while falling
constexpr uint32_t kRockNodeHidden = 0x20;   // mesh and glow subtrees while broken
constexpr int32_t kBreakSe = 2618, kLandSe = 2619;
constexpr float kFallAccel = 0.05f;
constexpr int32_t kLeverField = 21;

void SetTreeFlags(CNode* node, uint32_t bits) {
  if (!node) return;
  node->m_flags |= bits;
  for (int32_t i = 0; i < node->m_childcount; ++i) SetTreeFlags(node->m_children[i], bits);
}
void ClearTreeFlags(CNode* node, uint32_t bits) {
  if (!node) return;
  node->m_flags &= ~bits;
  for (int32_t i = 0; i < node->m_childcount; ++i) ClearTreeFlags(node->m_children[i], bits);
}
CNode* Child(CNode* node, const char* name) {
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i] && !std::strcmp(node->m_children[i]->m_name, name)) return node->m_children[i];
  return nullptr;
}
bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

GameContext* Context() { return SceneContext(CurrentScene()); }

void PlainSe(int32_t id) { PlaySE3D(id, 100); }

void Shake(float strength) {
  if (GameScene* scene = CurrentScene()) CameraShakeParams(&scene->sceneCamera, 10.0f, strength, strength);
}

int32_t BalanceEffect(BalanceRowId row) { return static_cast<int32_t>(GetBalanceValue(row, 0)); }

EffectHandle SpawnAt(int32_t effect, const Vec4* at) {
  return SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, at, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f);
}

bool SavedBroken(int32_t index) {
  GameContext* c = Context();
  if (!c || index < 0 || index >= kRockMax) return false;
  return (static_cast<uint32_t>(c->gameFlags[kRockFlagWord + index / 32]) >> (index % 32)) & 1u;
}
void SaveBroken(int32_t index, bool broken) {
  GameContext* c = Context();
  if (!c || index < 0 || index >= kRockMax) return;
  std::atomic_ref<int32_t> word(c->gameFlags[kRockFlagWord + index / 32]);
  const int32_t bit = static_cast<int32_t>(1u << (index % 32));
  if (broken)
    word.fetch_or(bit, std::memory_order_relaxed);
  else
    word.fetch_and(~bit, std::memory_order_relaxed);
}

// Out of the world, HP 0, its node and break-move subtrees no longer marked intact.
void MarkBroken(RockRecord* r) {
  r->hp.store(0.0f, std::memory_order_relaxed);
  r->Set(kRockBroken);
  ClearTreeFlags(r->node, kRockNodeIntact);
  ClearTreeFlags(r->breakMove, kRockNodeIntact);
  SetRockHeight(r, kRockAway);
}

void ForMeshAndGlow(RockRecord* r, void (*f)(CNode*, float), float value) {
  if (r->mesh) f(r->mesh, value);
  if (r->glow) f(r->glow, value);
}
// Drawn blended: flag 0x2, no-depth-write as asked, alpha multiplied.
void Blended(CNode* n, float alpha, bool noDepthWrite) {
  n->m_flags |= kNodeCued;
  if (noDepthWrite)
    n->m_flags |= kNodeNoDepthWrite;
  else
    n->m_flags &= ~kNodeNoDepthWrite;
  n->m_color.w *= alpha;
}
void Opaque(CNode* n) { n->m_flags &= ~(kNodeCued | kNodeNoDepthWrite); }

// The twelve triangles of a block, as corner indices: bottom, top and the four sides.
constexpr int32_t kFaces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                   {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 3, 5}, {3, 7, 5}};

bool BlockInTheWay(const RockRecord& r, const Vec4 (&from)[5], const Vec4 (&to)[5]) {
  for (int32_t s = 0; s < 5; ++s)
    for (const auto& f : kFaces)
      if (SegmentHitsTriangle(from[s], to[s], r.corners[f[0]], r.corners[f[1]], r.corners[f[2]])) return true;
  return false;
}

Vec4 V(float x, float y, float z) { return Vec4{x, y, z, 0.0f}; }
Vec4 Plus(const Vec4& a, const Vec4& b, float k) { return V(a.x + b.x * k, a.y + b.y * k, a.z + b.z * k); }
Vec4 Minus(const Vec4& a, const Vec4& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec4 Cross3(const Vec4& a, const Vec4& b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace
}  // namespace rock_field

using namespace rock_field;

RockHitGuard::RockHitGuard(RockRecord* rock) : rock_(rock) {
  uint8_t expected = 0;
  while (!rock_->hitLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
}
RockHitGuard::~RockHitGuard() { rock_->hitLock.store(0, std::memory_order_release); }

bool ParseRockName(const char* name, uint8_t* group, uint32_t* flags) {
  if (!name || std::strncmp(name, "rock_", 5) != 0) return false;
  const char* d = name + 5;
  if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9') return false;
  *group = static_cast<uint8_t>((d[0] - '0') * 10 + (d[1] - '0'));
  uint32_t f = 0;
  for (int32_t i = 2; i < 6 && d[i]; ++i) {
    if (d[i] == 'B') f |= kRockBreakable;
    if (d[i] == 'N') f |= kRockAnchored;
    if (d[i] == 'F') f |= kRockFrozen;
  }
  *flags = f;
  return true;
}

float SetRockHeight(RockRecord* r, float z) {
  // Effect hits read the position under the rock's lock.
  RockHitGuard guard(r);
  const float x = r->position.x, y = r->position.y;
  if (r->node) {
    r->node->m_basepos.z = z;
    r->node->m_pos.z = z;
    r->node->m_matrix.m[14] = z;
  }
  r->transform = IdentityMatrix;
  r->transform.m[12] = x;
  r->transform.m[13] = y;
  r->transform.m[14] = z + 2.0f;
  r->position = Vec4{x, y, z, 1.0f};
  const float xs[4] = {x - 2.0f, x + 2.0f, x - 2.0f, x + 2.0f};
  const float ys[4] = {y + 2.0f, y + 2.0f, y - 2.0f, y - 2.0f};
  for (int32_t i = 0; i < 4; ++i) {
    r->corners[i] = Vec4{xs[i], ys[i], z, 1.0f};
    r->corners[i + 4] = Vec4{xs[i], ys[i], z + 4.0f, 1.0f};
  }
  return z + 4.0f;
}

void SetRockBroken(CGim_RockMgrObj* field, int32_t index, bool broken, bool persist) {
  if (!field || index < 0 || index >= field->m_rockCount) return;
  RockRecord* r = &field->m_rocks[index];
  if (broken) {
    MarkBroken(r);
  } else {
    r->hp.store(kRockIntactHp, std::memory_order_relaxed);
    r->Clear(kRockBroken);
    SetTreeFlags(r->node, kRockNodeIntact);
    SetRockHeight(r, r->restHeight);
  }
  if (persist) SaveBroken(index, broken);
}

bool SegmentHitsTriangle(const Vec4& a, const Vec4& b, const Vec4& p, const Vec4& q, const Vec4& r) {
  const Vec4 n = Cross3(Minus(q, p), Minus(r, p));
  if (Dot3(n, n) == 0.0f) return false;
  const Vec4 d = Minus(b, a);
  const float denom = Dot3(n, d);
  if (denom == 0.0f) return false;
  const float t = Dot3(n, Minus(p, a)) / denom;
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  const Vec4 x = Plus(a, d, t);
  return Dot3(Cross3(Minus(q, p), Minus(x, p)), n) > 0.0f && Dot3(Cross3(Minus(r, q), Minus(x, q)), n) > 0.0f &&
         Dot3(Cross3(Minus(p, r), Minus(x, r)), n) > 0.0f;
}

CGim_RockMgrObj::CGim_RockMgrObj() {
  m_typeId = kTypeRockField;
  GameScene* scene = CurrentScene();
  const FieldMap* map = scene && scene->fieldMap ? SceneFieldMap(scene) : nullptr;
  CNode* root = map ? map->mainModel : nullptr;
  if (!root) return;
  CNode* found[kRockMax];
  int32_t n = 0;
  for (int32_t i = 0; i < root->m_childcount && n < kRockMax; ++i) {
    CNode* zone = root->m_children[i];
    if (!zone || !Begins(zone->m_name, "EVENT_zone")) continue;
    for (int32_t j = 0; j < zone->m_childcount && n < kRockMax; ++j) {
      CNode* set = zone->m_children[j];
      if (!set || !Begins(set->m_name, "CA_rocks")) continue;
      for (int32_t k = 0; k < set->m_childcount && n < kRockMax; ++k)
        if (set->m_children[k]) found[n++] = set->m_children[k];
    }
  }
  if (n == 0) return;
  auto* rocks = static_cast<RockRecord*>(MemAlloc(sizeof(RockRecord) * static_cast<size_t>(n)));
  if (!rocks) return;
  for (int32_t i = 0; i < n; ++i) {
    RockRecord* r = new (&rocks[i]) RockRecord{};
    CNode* node = found[i];
    r->node = node;
    uint32_t flags = 0;
    if (!ParseRockName(node->m_name, &r->group, &flags)) r->group = 0, flags = 0;
    r->flags.store(flags, std::memory_order_relaxed);
    r->position = Vec4{node->m_basepos.x, node->m_basepos.y, node->m_basepos.z, 1.0f};
    r->restHeight = node->m_basepos.z;
    r->mesh = Child(node, "mesh");
    r->glow = Child(node, "mesh_lumi");
    r->collision = Child(node, "ata");
    r->breakMove = Child(node, "breakmove");
    r->hp.store(kRockIntactHp, std::memory_order_relaxed);
    SetTreeFlags(node, kRockNodeIntact);
    SetRockHeight(r, r->restHeight);
    r->seeThrough = 1.0f;
  }
  m_rocks = rocks;
  m_rockCount = n;
  // Columns: exactly equal x and y; the nearest rock under and over each.
  for (int32_t i = 0; i < n; ++i) {
    RockRecord* r = &rocks[i];
    float bestBelow = 0.0f, bestAbove = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
      RockRecord* o = &rocks[j];
      if (o == r || o->position.x != r->position.x || o->position.y != r->position.y) continue;
      const float d = o->position.z - r->position.z;
      if (d < 0.0f && (!r->below || -d < bestBelow)) r->below = o, bestBelow = -d;
      if (d > 0.0f && (!r->above || d < bestAbove)) r->above = o, bestAbove = d;
    }
    r->stackGap = r->above ? static_cast<int32_t>((r->above->position.z - r->position.z) / 4.0f) : 0;
  }
  // Saved breaks: the rocks over them fall into place at once (settle) without a sound.
  for (int32_t i = 0; i < n; ++i) {
    if (!SavedBroken(i)) continue;
    RockRecord* r = &rocks[i];
    MarkBroken(r);
    r->Clear(kRockFalling);
    for (RockRecord* up = r->above; up; up = up->above)
      if (!up->Has(kRockAnchored)) up->Set(kRockFalling);
  }
  m_settle = 1;
  FallStep();
}

CGim_RockMgrObj::~CGim_RockMgrObj() {
  if (m_rocks) {
    for (int32_t i = 0; i < m_rockCount; ++i) m_rocks[i].~RockRecord();
    MemFree(m_rocks);
  }
  m_rocks = nullptr;
  m_rockCount = 0;
}

float CGim_RockMgrObj::RowMaxHp() const {
  GameContext* c = Context();
  if (!c || !m_chrIdText[0]) return -1.0f;
  const StatusEntry* row = FindStatusEntry(c->statusTable.get(), m_chrIdText);
  return row ? row->stats[0] : -1.0f;
}

void CGim_RockMgrObj::WorkVariableStep() {
  auto read = [this](int32_t code) {
    ScriptValue v{};
    GetChrWork(&v, code);
    return v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
  };
  const int32_t restore = read(kChrWorkIntRegs);
  const int32_t select = read(kChrWorkIntRegs + 1);
  if (restore <= 0 && select <= 0) return;
  // Only a restore request restores: a selection alone leaves group 0's broken rocks broken.
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    if (restore > 0 && r->group == restore) {
      r->Clear(kRockBroken);
      r->hp.store(kRockIntactHp, std::memory_order_relaxed);
      SetTreeFlags(r->node, kRockNodeIntact);
      SetRockHeight(r, r->restHeight);
      SaveBroken(i, false);
      r->Set(kRockFalling);
    }
    if (select > 0 && r->group == select) m_selectedGroup.store(select, std::memory_order_relaxed);
  }
  if (restore > 0) m_settle = 1;
  const ScriptValue zero{0.0f, 0, 0};
  SetChrWork(&zero, kChrWorkIntRegs);
  SetChrWork(&zero, kChrWorkIntRegs + 1);
}

void CGim_RockMgrObj::SeeThroughStep() {
  GameScene* scene = CurrentScene();
  CCharMgr* leader = SceneLeader(scene);
  if (!scene || !leader) return;
  const Vec4 e = scene->sceneCamera.finishedEye;
  Vec4 t = *leader->GetPos();
  if (leader->m_model) t.z = leader->m_model->m_worldmatrix.m[14];
  Vec4 s = V(-(t.y - e.y), t.x - e.x, t.z - e.z);
  const float len = std::sqrt(Dot3(s, s));
  s = len > 0.0f ? V(s.x / len, s.y / len, s.z / len) : V(0, 0, 0);
  const Vec4 up = V(0, 0, 1);
  const Vec4 from[5] = {e, Plus(e, s, 0.5f), Plus(e, s, -0.5f), Plus(e, up, 0.5f), Plus(e, up, -0.5f)};
  const Vec4 to[5] = {t, Plus(t, s, 0.1f), Plus(t, s, -0.1f), Plus(t, up, 0.1f), Plus(t, up, -0.1f)};
  m_selectedGroup.store(0, std::memory_order_relaxed);
  const float step = scene->frameStep;
  int32_t inWay = 0;
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    r->fadeIn = std::min(r->fadeIn + 0.1f, 1.0f);
    if (std::isnan(r->fadeIn)) r->fadeIn = 0.0f;
    if (r->Has(kRockBroken)) {
      SetTreeFlags(r->mesh, kRockNodeHidden);
      SetTreeFlags(r->glow, kRockNodeHidden);
    } else {
      ClearTreeFlags(r->mesh, kRockNodeHidden);
      ClearTreeFlags(r->glow, kRockNodeHidden);
    }
  }
  // The rocks in the way, marked by a bit in a small array kept on the stack.
  static_assert(kRockMax % 32 == 0);
  uint32_t way[kRockMax / 32] = {};
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    if (r->fadeIn >= 1.0f && !r->Has(kRockFrozen)) {
      if (BlockInTheWay(*r, from, to)) {
        way[i / 32] |= 1u << (i % 32);
        ++inWay;
        continue;
      }
      r->seeThrough += (1.0f - r->seeThrough) * 0.4f * step;
      const float a = r->seeThrough;
      for (CNode* n : {r->mesh, r->glow}) {
        if (!n) continue;
        if (a >= 0.999f)
          Opaque(n);
          else Blended(n, 1.0f, false);
        n->m_color.w *= a;
      }
    } else if (r->fadeIn < 1.0f && r->node) {
      for (int32_t k = 0; k < r->node->m_childcount; ++k)
        if (CNode* c = r->node->m_children[k]) Blended(c, r->fadeIn, false);
    }
  }
  if (inWay < 1) return;
  const float target = 0.55f - 0.175f * static_cast<float>(std::min(inWay, 3) - 1);
  for (int32_t i = 0; i < m_rockCount; ++i) {
    if (!(way[i / 32] & (1u << (i % 32)))) continue;
    RockRecord* r = &m_rocks[i];
    r->seeThrough += (target - r->seeThrough) * 0.4f * step;
    ForMeshAndGlow(r, [](CNode* n, float a) { Blended(n, a, true); }, r->seeThrough);
  }
}

void CGim_RockMgrObj::FallStep() {
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    if (r->Has(kRockBroken)) continue;
    if (!r->Has(kRockFalling)) {
      r->fallSpeed = 0.0f;
    } else if (!r->below || r->Has(kRockAnchored)) {
      r->Clear(kRockFalling);
    } else {
      int32_t n = 0;
      for (RockRecord* d = r->below; d && !d->Has(kRockAnchored); d = d->below)
        if (d->Has(kRockBroken)) ++n;
      const float target = r->restHeight - 4.0f * static_cast<float>(n);
      r->fallSpeed -= kFallAccel;
      float z = r->position.z + r->fallSpeed;
      if (z <= target || m_settle) {
        r->Clear(kRockFalling);
        z = target;
        if (!m_settle && n > 0 && r->below->Has(kRockBroken)) {
          PlainSe(kLandSe);
          Shake(0.2f);
        }
      }
      SetRockHeight(r, z);
    }
    if (!r->Has(kRockFalling)) ClearTreeFlags(r->breakMove, kRockNodeIntact);
  }
  m_settle = 0;
}

void CGim_RockMgrObj::LeverStep() {
  if (m_leversPlaced || m_placeSerial != kLeverField) return;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* lever = AsCharMgr(ArrangeAt(i));
    if (!lever || lever == this || !(lever->m_kind & 0x8) || std::strncmp(lever->m_name, "lever", 5)) continue;
    ArrangeLockGuard guard(lever);
    const Vec4 p = *lever->GetPos();
    float lo = p.z - 100.0f, hi = p.z + 100.0f;
    bool intact = false, broken = false;
    for (int32_t k = 0; k < m_rockCount; ++k) {
      const RockRecord& r = m_rocks[k];
      if (r.position.x != p.x || r.position.y != p.y) continue;
      if (r.Has(kRockBroken)) {
        hi = std::min(hi, r.restHeight);
        broken = true;
      } else {
        lo = std::max(lo, r.position.z);
        intact = true;
      }
    }
    if (intact)
      lever->SetPos(p.x, p.y, lo + 4.0f);
    else if (broken)
      lever->SetPos(p.x, p.y, hi);
    lever->m_flags &= ~0x2u;
  }
  m_leversPlaced = 1;
}

void CGim_RockMgrObj::BreakStep() {
  GameScene* scene = CurrentScene();
  if (!SceneLeader(scene)) return;
  const float cap = RowMaxHp();
  const float step = m_frameFactor;
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    if (!r->Has(kRockBreakable) || r->Has(kRockBroken | kRockFalling) || !InSelectedGroup(*r)) continue;
    bool breaks = false;
    {
      RockHitGuard guard(r);
      if (cap >= 0.0f && r->hp.load(std::memory_order_relaxed) > cap) r->hp.store(cap, std::memory_order_relaxed);
      r->hitCooldown.store(std::max(r->hitCooldown.load(std::memory_order_relaxed) - step, 0.0f),
                           std::memory_order_relaxed);
      r->gaugeTimer.store(std::max(r->gaugeTimer.load(std::memory_order_relaxed) - step, 0.0f),
                          std::memory_order_relaxed);
      m_gaugeDelay = std::max(m_gaugeDelay, r->gaugeTimer.load(std::memory_order_relaxed));
      if (r->hp.load(std::memory_order_relaxed) < 1.0f) {
        r->hp.store(0.0f, std::memory_order_relaxed);
        breaks = true;
      }
    }
    if (!breaks) continue;
    if (r->Has(kRockFrozen)) {
      // The ice thaws: a plain breakable rock stays where it stands.
      SpawnAt(BalanceEffect(BalanceRowId::SYSEFX_GIMEFX_ICEBREAK), &r->position);
      r->hp.store(kRockIntactHp, std::memory_order_relaxed);
      r->Clear(kRockBroken | kRockFrozen);
      SetTreeFlags(r->node, kRockNodeIntact);
      continue;
    }
    const Vec4 at = r->position;
    SpawnAt(BalanceEffect(BalanceRowId::SYSEFX_GIMEFX_ROCKBREAK), &at);
    SetRockBroken(this, i, true, true);
    PlainSe(kBreakSe);
    if ((m_placeSerial == 23 && r->group == 3) || (m_placeSerial == 42 && r->group == 2)) {
      char text[kObjectEventText];
      const char* map = scene->map.areaName[0] ? scene->map.areaName : "system";
      // A cut name would call some other function: an area name too long for it posts nothing.
      const int32_t length = std::snprintf(text, sizeof text, "%s:%s", map, "rockbreak_call");
      GameContext* c = Context();
      if (c && length > 0 && length < static_cast<int32_t>(sizeof text)) PostObjectEvent(c, text, nullptr);
    }
    r->Clear(kRockFalling);
    for (RockRecord* up = r->above; up; up = up->above) {
      if (up->Has(kRockAnchored)) continue;
      SetTreeFlags(up->breakMove, kRockNodeIntact);
      up->Set(kRockFalling);
    }
    if (r->above && r->above->Has(kRockAnchored)) {
      // The anchored stack floats in place instead.
      for (RockRecord* up = r->above; up; up = up->above) {
        for (CNode* n : {up->mesh, up->glow}) {
          if (!n) continue;
          MotionListSetClip(n, "float", static_cast<int32_t>(n->m_frame), 0);
          MotionListSetClip(n, "wait", 0, -1);
        }
        if (!up->above || up->stackGap > 1 || (up->Has(kRockBroken) && up->above->Has(kRockAnchored))) break;
      }
    }
  }
}

void CGim_RockMgrObj::RockLookStep() {
  const float step = m_frameFactor;
  for (int32_t i = 0; i < m_rockCount; ++i) {
    RockRecord* r = &m_rocks[i];
    if (r->Has(kRockBroken)) continue;
    if (r->Has(kRockFrozen)) {
      for (CNode* n : {r->mesh, r->glow})
        if (n) Opaque(n);
      const bool renew = r->sparkleTimer <= 0.0f || r->sparkle == 0 ||
                         EffectBridge::GetEffectState(GetEffectArea().manager, r->sparkle, nullptr) == 0;
      if (renew) {
        const int32_t effect = BalanceEffect(BalanceRowId::SYSEFX_GIMEFX_FROZEN);
        r->sparkle = SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, nullptr, nullptr, nullptr,
                                   &r->transform, nullptr, nullptr, nullptr, this, nullptr, nullptr, 1.0f, 1.0f);
        r->sparkleTimer = 5.0f - step;
      } else {
        r->sparkleTimer -= step;
      }
      continue;
    }
    float f = r->hitFlash.load(std::memory_order_relaxed);
    const Vec4 add = f > 0.0f ? Vec4{0.3f * f, 0.2f * f, 0.2f * f, 0.0f} : Vec4{};
    for (CNode* n : {r->mesh, r->glow}) {
      if (!n) continue;
      n->m_coloradd.x = add.x, n->m_coloradd.y = add.y, n->m_coloradd.z = add.z;
    }
    if (f > 0.0f) {
      RockHitGuard guard(r);
      f = r->hitFlash.load(std::memory_order_relaxed);
      r->hitFlash.store(std::max(f - 0.2f * step, 0.0f), std::memory_order_relaxed);
    }
  }
}

int32_t CGim_RockMgrObj::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_rockCount > 0) {
    WorkVariableStep();
    SeeThroughStep();
    FallStep();
    LeverStep();
    BreakStep();
    RockLookStep();
  }
  return CCharMgr::Update(a, jobArg, forced);
}

void RockFieldInstall() {
  RegisterCharClass("CGim_RockMgrObj", []() -> CArrangeBase* { return new CGim_RockMgrObj(); });
}
