#include "fieldobj/debris.h"

#include <algorithm>
#include <cmath>

#include "chara/char_bind_hooks.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "field/chr_load_commands.h"
#include "fieldobj/debris_draw.h"
#include "fieldobj/field_message.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "hal/crt_rand.h"
#include "party/item_drops.h"
#include "party/party_items.h"
#include "party/party_members.h"
#include "render/kernel/atode.h"
#include "table/balance.h"
#include "table/item_table.h"

const uint8_t kDebrisShadowIndex[48] = {
    // The centre fan over the inner ring.
    0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 1,
    // The band between the rings, one triangle per step.
    1, 9, 2, 2, 10, 3, 3, 11, 4, 4, 12, 5, 5, 13, 6, 6, 14, 7, 7, 15, 8, 8, 16, 1,
};

namespace {

constexpr uint32_t kGroundMask = kMapAttrFloor | kMapAttrCT;
constexpr float kYoungFrames = 60.0f;

DebrisState& State() { return GetFieldObjArea().debris; }

// Balance row 105's first value: the gravity and speed factor of the flight.
float Factor() { return GetBalanceValue(105, 0); }

int32_t RowColumns(int32_t row) {
  const BalanceTable* t = GetBalanceTable();
  return t && t->block && row >= 0 && row < kBalanceRowCount ? t->block[row].columns : 0;
}

bool Ray(GameScene* scene, const Vec4& from, const Vec4& move, Vec4* hit) {
  Vec4 at{}, normal{};
  const bool any = MapRayTest(scene, nullptr, &from, &move, &at, &normal, kGroundMask, nullptr) != 0;
  if (any && hit) *hit = at;
  return any;
}

CArrangeBase* Member(GameScene* scene, int32_t place) {
  if (place < 0 || place > 3) return nullptr;
  SceneObject* o = PartyPlaceChr(scene, place);
  return o ? ArrangeOf(o) : nullptr;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// One axis of the flight to the party member: at most limit, never past the goal.
float Toward(float from, float to, float limit) { return from + Clamp(to - from, -limit, limit); }

}  // namespace

CDebris2D::CDebris2D() {
  SetCharName(this, "deb2d", "deb2d", kDebrisPlain);
  m_debrisSerial = State().live.load() + 2500;
}

CDebris2D::~CDebris2D() {
  // Never below 0: a piece built outside CreateDebris was not counted.
  int32_t n = State().live.load();
  while (n > 0 && !State().live.compare_exchange_weak(n, n - 1)) {
  }
}

void CDebris2D::SetPos(float x, float y, float z) { m_position = Vec4{x, y, z, 1.0f}; }

void CDebris2D::Release() {
  if (m_collected) return;
  m_collected = 1;
  if (AtodeRecord* atode = GetAtodeRecord()) SetAtode(atode, kDebrisRelease, this, 0);
}

void CDebris2D::HorizontalSpeed(float heading, float horizontal) {
  const float angle = static_cast<float>(hal::CrtRand() % 360) * 0.0174533f - kPi;
  const float direction = heading > -10.0f ? heading + angle * 0.25f : angle;
  // The y axis turned by the direction.
  m_velocity = Vec4{-std::sin(direction) * horizontal, std::cos(direction) * horizontal, 0.0f, 0.0f};
}

void CDebris2D::Launch(int32_t itemId, const Vec4* position, float heading, int32_t kind, float speed, bool high) {
  m_itemId = itemId;
  m_start = *position;
  m_kind = kind;
  SetPosV(position);
  const float horizontal = (RandomUnitFloat() * 0.1f + 0.075f) * speed * Factor();
  HorizontalSpeed(heading, horizontal);
  m_vz = high ? RandomUnitFloat() * 0.4f : RandomUnitFloat() * 0.2f + 0.45f;
  m_lifetime = 300.0f;
  m_iconId = -1;
  if (itemId >= 0 && itemId < kDebrisItemIds) {
    if (const ItemEntry* e = PartyItemEntry(CurrentScene(), itemId)) m_iconId = e->value7;
    if (kind == kDebrisItemDrop || kind == kDebrisVanish) m_lifetime = 1800.0f;
  }
}

void CDebris2D::ComputeGround(GameScene* scene) {
  if (m_bounce == kDebrisBouncing) {
    m_ground = Vec4{m_position.x, m_position.y, m_position.z + 0.05f, m_position.w};
    return;
  }
  const Vec4 from{m_position.x, m_position.y, m_position.z + 0.25f, 1.0f};
  Vec4 hit{};
  const float z = Ray(scene, from, Vec4{0.0f, 0.0f, -2000.0f, 0.0f}, &hit) ? hit.z + 0.05f : from.z - 2000.0f;
  m_ground = Vec4{m_position.x, m_position.y, z, m_position.w};
}

void ComputeDebrisGround(CDebris2D* debris) {
  if (debris) debris->ComputeGround(CurrentScene());
}

void CDebris2D::ViewCheck(GameScene* scene) {
  if (m_collected) return;
  if (scene) {
    const SceneCamera& cam = scene->sceneCamera;
    const float dx = m_position.x - cam.finishedTarget.x, dy = m_position.y - cam.finishedTarget.y;
    if (std::fabs(dx) + std::fabs(dy) >= 50.0f) {
      const Vec4 to{m_position.x - cam.finishedEye.x, m_position.y - cam.finishedEye.y,
                    m_position.z - cam.finishedEye.z, 0.0f};
      const Vec4& v = cam.viewDirection;
      const float lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      const float lt = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
      const float c = lv > 0.0f && lt > 0.0f ? Clamp((v.x * to.x + v.y * to.y + v.z * to.z) / (lv * lt), -1.0f, 1.0f) : 1.0f;
      if (std::acos(c) >= 0.7f * cam.pose.fov) {
        Release();
        return;
      }
    }
  }
  if (!HasIcon()) {
    Release();
    return;
  }
  ComputeGround(scene);
  m_visible = 1;
}

void CDebris2D::Step(GameScene* scene, float s) {
  const float factor = Factor();
  m_age += s;
  if (m_age > m_lifetime - 30.0f) {
    m_fade += s;
    if (m_kind == kDebrisVanish) {
      if (m_fade > 10.0f && !m_collected) {
        PlayObjSE(kDebrisSound, m_position);
        Release();
      }
    } else if (m_fade > 30.0f) {
      Release();
    }
  }
  const float k = m_kind == kDebrisVanish ? 0.1f : 0.033333335f;
  m_fadeFactor = 1.0f - std::min(std::min(m_fade, 30.0f) * k, 1.0f);

  if (m_bounce == kDebrisAirborne || m_bounce == kDebrisNearGround) {
    const float gravity = m_bounce == kDebrisAirborne ? 0.098f : 0.049f;
    m_vz = std::max(m_vz - gravity * factor * s, -5.0f);
    const Vec4 along{m_velocity.x * s, m_velocity.y * s, 0.0f, 0.0f};
    if ((along.x != 0.0f || along.y != 0.0f) && Ray(scene, m_position, along, nullptr))
      m_velocity.x = -m_velocity.x, m_velocity.y = -m_velocity.y;
    Vec4 below{};
    const Vec4 top{m_position.x, m_position.y, m_position.z + 0.25f, 1.0f};
    const float groundZ = Ray(scene, top, Vec4{0.0f, 0.0f, -2000.0f, 0.0f}, &below) ? below.z : -100000.0f;
    m_groundZ = groundZ;
    m_bounce = groundZ > m_position.z - 0.25f ? kDebrisNearGround : kDebrisAirborne;
    const float rise = factor * m_vz * s * (m_bounce == kDebrisNearGround ? 0.5f : 1.0f);
    Vec4 hit{};
    // Only a fall lands; a rise goes on up.
    const bool landed = rise < 0.0f && Ray(scene, m_position, Vec4{0.0f, 0.0f, rise, 0.0f}, &hit);
    if (landed) {
      m_position.z = hit.z;
      m_velocity.x *= 0.4f, m_velocity.y *= 0.4f;
      m_vz = std::fabs(m_vz * (m_bounce == kDebrisNearGround ? 0.3f : 0.6f));
      if (m_vz < 0.1f) m_bounce = kDebrisBouncing;
      m_age = std::max(m_age, kYoungFrames);
    } else {
      m_position.z += rise;
    }
  } else if (m_bounce == kDebrisBouncing) {
    if (m_vz < 0.0f) {
      m_velocity.x *= 0.4f, m_velocity.y *= 0.4f;
      m_vz *= -0.6f;
    }
    if (m_vz >= 0.1f) {
      m_bounce = kDebrisAirborne;
    } else {
      m_velocity = Vec4{};
      m_vz = 0.0f;
      m_bounce = kDebrisResting;
      if (m_kind == kDebrisVanish) m_lifetime = m_age + 30.0f;
    }
  } else if (m_bounce == kDebrisResting) {
    m_velocity = Vec4{};
    const uint32_t frame = scene && scene->context ? scene->context->frameCounter : 0u;
    if ((frame & 15u) == (static_cast<uint32_t>(m_debrisSerial) & 15u)) {
      const Vec4 from{m_position.x, m_position.y, m_position.z + 0.1f, 1.0f};
      if (!Ray(scene, from, Vec4{0.0f, 0.0f, -1.0f, 0.0f}, nullptr)) m_bounce = kDebrisAirborne;
    }
  }
  m_position.x += m_velocity.x * s;
  m_position.y += m_velocity.y * s;
}

int32_t CDebris2D::Update(int32_t, int32_t, int32_t) {
  Step(CurrentScene(), m_frameFactor);
  return 1;
}

bool CDebris2D::IsDrawable() {
  ViewCheck(CurrentScene());
  return m_visible != 0 && !m_collected;
}

int32_t CDebris2D::DrawModel(void*, int32_t, int32_t) {
  if (!m_visible || !HasIcon() || m_collected) return 1;
  const float alpha = m_fade > 0.0f ? m_fadeFactor : 1.0f;
  m_alpha = alpha;
  if (State().hooks.drawIcon) State().hooks.drawIcon(m_iconId, &m_position, m_scale, alpha);
  return 1;
}

bool CDebris2D::BuildShadow(GameScene* scene, float factor, DebrisShadowVertex* out) const {
  (void)scene;
  if (!(factor * m_alpha > 0.0f)) return false;
  const float height = m_position.z - m_ground.z;
  const float strength = (std::max(4.0f - height, 0.0f) * 0.125f + 0.15f) * factor * m_alpha;
  // Without the light sets the shadow takes m = 0: a grey disc darkening with the strength.
  const float inner = Clamp(255.0f * (1.0f - strength), 0.0f, 255.0f);
  const uint32_t c = static_cast<uint32_t>(inner);
  out[0] = {m_ground.x, m_ground.y, m_ground.z, (c << 24) | (c << 16) | (c << 8) | 0xFFu};
  for (int32_t i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * (kPi / 4.0f), cs = std::cos(a), sn = std::sin(a);
    out[1 + i] = {m_ground.x + cs * 0.14625f, m_ground.y + sn * 0.14625f, m_ground.z,
                  (c << 24) | (c << 16) | (c << 8) | 0xFFu};
    out[9 + i] = {m_ground.x + cs * 0.325f, m_ground.y + sn * 0.325f, m_ground.z, 0xFFFFFF00u};
  }
  return true;
}

void CDebris2D::DrawShadow() {
  if (!m_visible || m_collected || !State().hooks.drawShadow) return;
  DebrisShadowVertex v[kDebrisShadowVertices] = {};
  if (BuildShadow(CurrentScene(), 1.0f, v)) State().hooks.drawShadow(v, 17);
}

// ---- CDebris3D -----------------------------------------------------------------------------

CDebris3D::~CDebris3D() { ReleaseModel(); }

int32_t CDebris3D::ReleaseModel() {
  if (!m_model) return 1;
  if (AtodeRecord* atode = GetAtodeRecord()) SetAtode(atode, kDebrisModelRelease, m_model, 0);
  m_model = nullptr;
  return 1;
}

void CDebris3D::Launch(int32_t itemId, const Vec4* position, float heading, int32_t kind, float speed, bool high) {
  m_itemId = itemId;
  m_start = *position;
  m_kind = kind;
  SetPosV(position);
  HorizontalSpeed(heading, (RandomUnitFloat() * 0.15f + 0.125f) * speed);
  m_vz = high ? RandomUnitFloat() * 0.4f : RandomUnitFloat() * 0.3f + 0.45f;
  m_lifetime = 300.0f;
  m_iconId = -1;
  if (itemId >= 0 && itemId < kDebrisItemIds) {
    if (!m_model && State().hooks.loadItemModel) m_model = State().hooks.loadItemModel(itemId);
    // The model stands in for the icon: the view check keeps a piece that has one.
    if (m_model) m_iconId = 0;
    if (kind == kDebrisItemDrop || kind == kDebrisVanish) m_lifetime = 1800.0f;
  }
}

void CDebris3D::ViewCheck(GameScene* scene) {
  CDebris2D::ViewCheck(scene);
  if (!m_visible || m_collected) return;
  // Scale, a turn about the vertical axis by the yaw, then the position.
  const float c = std::cos(m_yaw) * m_scale, n = std::sin(m_yaw) * m_scale;
  m_matrix = Matrix44{{c, n, 0.0f, 0.0f, -n, c, 0.0f, 0.0f, 0.0f, 0.0f, m_scale, 0.0f, m_position.x, m_position.y,
                       m_position.z, 1.0f}};
  if (m_model && State().hooks.poseModel) State().hooks.poseModel(m_model, &m_matrix, m_frame);
}

void CDebris3D::Animate(float s) {
  const bool flying = m_targetSlot >= 0;
  const int32_t row = flying ? 166 : m_age > kYoungFrames ? 165 : 163;
  const float start = GetBalanceValue(row, 0);
  const float end = RowColumns(row) >= 2 ? GetBalanceValue(row, 1) : 0.0f;
  if (m_hold > 0.0f) m_hold -= s;
  else m_frame += s;
  if (flying && m_frame < start && m_hold <= 0.0f) {
    // Into the flight's range over five frames.
    m_frame = start;
    m_hold = 5.0f;
  }
  if (m_frame <= end) return;
  // An empty or reversed range does not loop: it holds its end.
  if (row == 165 && end > start) {
    const float length = end - start;
    m_frame = start + std::fmod(m_frame - end, length);
  } else {
    m_frame = end;
  }
}

void CDebris3D::Step(GameScene* scene, float s) {
  CDebris2D::Step(scene, s);
  Animate(s);
}

int32_t CDebris3D::DrawModel(void*, int32_t, int32_t) {
  if (!m_visible || !m_model || m_collected) return 1;
  float alpha = std::min(m_scale, 1.0f);
  if (m_fade > 0.0f) alpha *= m_fadeFactor;
  m_alpha = alpha;
  if (State().hooks.drawModel) State().hooks.drawModel(m_model, alpha);
  return 1;
}

// ---- Collection ----------------------------------------------------------------------------

void UpdateDebrisLife(CDebris2D* d, bool force) {
  if (!d) return;
  GameScene* scene = CurrentScene();
  if (d->m_kind == kDebrisItemDrop) {
    if (d->m_collected) return;
    if (!force && d->m_age <= kYoungFrames) {
      if (!d->HasIcon()) {
        d->Release();
        return;
      }
    } else {
      CArrangeBase* leader = Member(scene, 0);
      float radius = static_cast<float>(scene ? GetEquipBonus(scene, 8) : 0);
      radius = std::max(radius, leader ? 3.0f : 1.0f);
      const Vec4& p = d->m_position;
      if (d->m_targetSlot < 0 || !Member(scene, d->m_targetSlot)) {
        d->m_targetSlot = -1;
        float best = 0.0f;
        for (int32_t i = 0; i < 4; ++i) {
          CArrangeBase* m = Member(scene, i);
          if (!m || !(m->m_kind & 1)) continue;
          const Vec4 q = *m->GetPos();
          if (std::fabs(q.x - p.x) > radius || std::fabs(q.y - p.y) > radius || std::fabs(q.z - p.z) > 2.0f * radius)
            continue;
          const float d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
          if (d->m_targetSlot < 0 || d2 < best) d->m_targetSlot = i, best = d2;
        }
      }
      bool direct = false, fly = true;
      if (leader && p.z < d->m_start.z - 6.0f && p.z < leader->GetPos()->z - 6.0f) {
        d->m_targetSlot = 0;
        direct = true;
      } else if (d->m_targetSlot < 0) {
        if (force) d->m_targetSlot = 0;
        else fly = false;
      }
      CArrangeBase* target = fly ? Member(scene, d->m_targetSlot) : nullptr;
      if (fly && (target || force)) {
        bool inside = direct || force;
        if (target && !direct) {
          const Vec4 t = *target->GetPos();
          const float limit = 0.85f * (scene ? scene->frameStep : 1.0f);
          d->m_position.x = Toward(p.x, t.x, limit);
          d->m_position.y = Toward(p.y, t.y, limit);
          d->m_position.z = Toward(p.z, t.z + 1.5f, limit);
          const float dx = t.x - d->m_position.x, dy = t.y - d->m_position.y;
          const float goal = Clamp(std::sqrt(dx * dx + dy * dy) * 0.5f - 0.25f, 0.0f, 1.0f);
          d->m_approach += (goal - d->m_approach) * 0.75f;
          const Vec4& q = d->m_position;
          inside = inside || (std::fabs(t.x - q.x) <= 0.5f && std::fabs(t.y - q.y) <= 0.5f && t.z >= q.z - 1.5f &&
                              t.z <= q.z + 0.5f);
        }
        if (inside) {
          if (force) d->m_collected = 1;
          else d->Release();
          const bool got = scene && ItemObtain(scene, d->m_itemId, force) != 0;
          if (!force && got) {
            FormatItemGetMessage(scene, d->m_itemId, nullptr, nullptr);
            PlayObjSE(kDebrisSound, d->m_position);
          }
          return;
        }
      }
    }
  }
  if (!force && d->m_age > d->m_lifetime) d->Release();
}

CDebris2D* CreateDebris(GameScene* scene, int32_t itemId, const Vec4* position, float heading, int32_t kind,
                        float speed, bool high, bool model) {
  (void)scene;
  if (!position) return nullptr;
  CDebris2D* d = model ? new CDebris3D() : new CDebris2D();
  State().live.fetch_add(1);
  if (!AddArrangeObject(d)) return nullptr;
  d->Launch(itemId, position, heading, kind, speed, high);
  return d;
}

int32_t DebrisLiveCount() { return State().live.load(); }

namespace {
void BuildQueuedDrop(GameScene* scene, void* argument, bool model) {
  const auto* request = static_cast<const DropRequest*>(argument);
  if (!scene || !request) return;
  CreateDebris(scene, request->item, &request->position, request->direction, static_cast<int32_t>(request->kind),
               request->speed, request->mode != 0, model);
  DropRequestDone(scene);
}
}  // namespace

void DebrisInstall() {
  DebrisDrawInstall();
  GetCharaArea().bindHooks.spawnDropItem = [](GameScene* scene, int32_t item, const Vec4* position, float direction,
                                               uint32_t flags, float scale) {
    CreateDebris(scene, item, position, direction, static_cast<int32_t>(flags), scale, false, false);
  };
  // The drops the party queued: built between frames as 2D pieces (38) or item models (39).
  SceneRequestHooks& requests = GetSceneRequestHooks();
  requests.kinds[kDropRequest2D] = [](GameScene* scene, void* argument) { BuildQueuedDrop(scene, argument, false); };
  requests.kinds[kDropRequest3D] = [](GameScene* scene, void* argument) { BuildQueuedDrop(scene, argument, true); };
  GetSceneHooks().arrange.debrisLife = [](void* object) {
    if (auto* d = dynamic_cast<CDebris2D*>(static_cast<CArrangeBase*>(object))) UpdateDebrisLife(d, false);
  };
  GetChrLoadArea().hooks.endDebrisLife = [](SceneObject* object) {
    if (auto* d = dynamic_cast<CDebris2D*>(ArrangeOf(object))) UpdateDebrisLife(d, true);
  };
}
