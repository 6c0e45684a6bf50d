#include "fieldobj/box_push.h"

#include <cmath>
#include <initializer_list>

#include "chara/char_atari.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/object_refs.h"

namespace boxpush {
namespace {

const Vec4 kDirections[4] = {{0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
                             {-1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};

int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }
// Halves away from zero.
int32_t Round(float v) { return static_cast<int32_t>(std::lround(v)); }

bool Has(uint32_t marks, int32_t k) { return (marks >> k) & 1u; }
bool Any(uint32_t marks, std::initializer_list<int32_t> ks) {
  for (int32_t k : ks)
    if (Has(marks, k)) return true;
  return false;
}

// Without a controlled character the first standing member of the order takes control.
CCharMgr* Controlled(GameScene* scene) {
  if (CCharMgr* c = SceneLeader(scene)) return c;
  GameContext* context = SceneContext(scene);
  if (!context || !context->objects.get()) return nullptr;
  for (int32_t place = 0; place < 4; ++place) {
    CCharMgr* c = ScenePartyMember(scene, place);
    if (c && c->m_baseHp >= 1.0f) {
      context->objects->leader = c;
      return c;
    }
  }
  return nullptr;
}

uint32_t MapMask(const CCharMgr* c, uint32_t normal) {
  return (c->m_flags & 0x1040u) || (c->m_flags3 & (1u << 23)) ? 1u : normal;
}

// The shapes of `mover` moved one unit, then a swept sphere through the map raised by 0.3.
bool MoveBlocked(GameScene* scene, CCharMgr* mover, const Vec4& dir, float radius, uint32_t mask) {
  const Vec4 offset = dir;
  CCharMgr* touched = nullptr;
  if (mover->BodyContactStep(0x30u, 1, &offset, 0x101u, 0, &touched, 1) && touched) return true;
  const Vec4 a{mover->m_pos.x, mover->m_pos.y, mover->m_pos.z + radius + 0.1f, 0.0f};
  const Vec4 b{a.x + dir.x, a.y + dir.y, a.z + 0.3f, 0.0f};
  return MapCapsuleTest(scene, mover, &a, &b, radius, nullptr, mask, nullptr, nullptr, 0, 0) != 0;
}

}  // namespace
}  // namespace boxpush

namespace bp = boxpush;

int32_t BoxNeighbourMark(const Vec4& d) {
  if (std::fabs(d.x) < 2.5f && std::fabs(d.y) < 2.5f && d.z < 0.5f) {
    const int32_t ix = bp::Clamp(bp::Round(d.x) + 2, 4), iy = bp::Clamp(bp::Round(d.y) + 2, 4);
    if (iy == 0) return ix;
    if (iy == 4) return 11 + ix;
    return 2 * iy + 3 + (ix == 4 ? 1 : 0);
  }
  if (std::fabs(d.x) < 1.5f && std::fabs(d.y) < 1.5f && d.z > 0.5f && d.z < 2.5f) {
    const int32_t jx = bp::Clamp(bp::Round(2.0f * d.x) + 1, 2), jy = bp::Clamp(bp::Round(2.0f * d.y) + 1, 2);
    return 16 + jx + 3 * jy;
  }
  return -1;
}

bool BoxPushRefused(uint32_t m) {
  // Boxes beside it that would be dragged through each other.
  if (bp::Has(m, 0) && bp::Has(m, 2) && bp::Has(m, 7)) return true;
  if (bp::Has(m, 2) && bp::Has(m, 4) && bp::Has(m, 8)) return true;
  if (bp::Has(m, 7) && bp::Has(m, 11) && bp::Has(m, 13)) return true;
  if (bp::Has(m, 8) && bp::Has(m, 13) && bp::Has(m, 15)) return true;
  // A box on top, and boxes resting half on it without another support below.
  if (bp::Has(m, 20)) return true;
  if (bp::Has(m, 17) && !bp::Any(m, {1, 2, 3})) return true;
  if (bp::Has(m, 19) && !bp::Any(m, {5, 7, 9})) return true;
  if (bp::Has(m, 21) && !bp::Any(m, {6, 8, 10})) return true;
  if (bp::Has(m, 23) && !bp::Any(m, {12, 13, 14})) return true;
  if (bp::Has(m, 16) && !bp::Any(m, {0, 1, 2, 5, 7})) return true;
  if (bp::Has(m, 18) && !bp::Any(m, {2, 3, 4, 6, 8})) return true;
  if (bp::Has(m, 22) && !bp::Any(m, {11, 12, 13, 7, 9})) return true;
  if (bp::Has(m, 24) && !bp::Any(m, {13, 14, 15, 8, 10})) return true;
  return false;
}

int32_t BoxPushDirection(const Vec4& p, const Vec4& b) {
  if (std::fabs(p.x - b.x) < 1.0f) return b.y >= p.y ? kBoxToPlusY : kBoxToMinusY;
  if (std::fabs(p.y - b.y) < 1.0f) return p.x <= b.x ? kBoxToPlusX : kBoxToMinusX;
  return -1;
}

void CBoxP::ClearFields() {
  m_started = 0;
  m_pushState = m_direction = m_pushFrame = m_leanCount = m_leanHold = m_followOn = 0;
  m_pusher = Vec4{};
}

int32_t CBoxP::Reset() {
  const int32_t result = CCharMgr::Reset();
  ClearFields();
  return result;
}

int32_t CBoxP::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_started == 0) {
    m_started = 1;
    if (m_anim[0].currentMotion == -1 && m_model) SetMainMotion(m_defaultMotion, -1, 1);
  }
  return CCharMgr::Update(a, jobArg, forced);
}

CCharMgr* CBoxP::TouchingChr() {
  CCharMgr* touched = nullptr;
  BodyContactStep(0x30u, 1, nullptr, 0x101u, 0, &touched, 1);
  return touched;
}

bool CBoxP::PathBlocked(CCharMgr* pusher, int32_t direction) {
  GameScene* scene = CurrentScene();
  const Vec4& dir = bp::kDirections[direction];
  CharAtariSetFlags(pusher, 0x400u);
  const bool box = bp::MoveBlocked(scene, this, dir, m_radius - 0.01f, bp::MapMask(this, 11u));
  CharAtariClearFlags(pusher, 0x400u);
  if (box) return true;
  CharAtariSetFlags(this, 0x400u);
  const uint32_t mask = (pusher->m_flags & 0x1040u) ? 1u : (pusher->m_flags3 & (1u << 22)) ? 1u : 3u;
  const bool chr = bp::MoveBlocked(scene, pusher, dir, pusher->m_radius, mask);
  CharAtariClearFlags(this, 0x400u);
  return chr;
}

uint32_t CBoxP::NeighbourMarks() {
  uint32_t marks = 0;
  for (int32_t i = 0, n = ArrangeCount(); i < n; ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || c == this || c->m_typeId != kTypeBoxP || c->IsParked()) continue;
    const Vec4 d{c->m_pos.x - m_pos.x, c->m_pos.y - m_pos.y, c->m_pos.z - m_pos.z, 0.0f};
    const int32_t k = BoxNeighbourMark(d);
    if (k >= 0) marks |= 1u << k;
  }
  return marks;
}

void CBoxP::TryPush(CCharMgr* pusher) {
  if (BoxPushRefused(NeighbourMarks())) return;
  const int32_t direction = BoxPushDirection(m_pusher, m_pos);
  if (direction < 0 || PathBlocked(pusher, direction)) return;
  m_direction = direction;
  m_pushFrame = 0;
  m_leanCount = 0;
  m_pushState = 1;
}

int32_t CBoxP::Behave() {
  GameScene* scene = CurrentScene();
  CCharMgr* controlled = bp::Controlled(scene);
  if (m_pushState == 1) {
    const Vec4& dir = bp::kDirections[m_direction];
    Vec4 p = m_pos;
    p.x += dir.x * kBoxPushStep;
    p.y += dir.y * kBoxPushStep;
    m_pusher.x += dir.x * kBoxPushStep;
    m_pusher.y += dir.y * kBoxPushStep;
    if (controlled) {
      const float yaw = SafeAtan2(dir.x, dir.y) + kPi;
      controlled->m_yaw = controlled->m_yawTarget = yaw;
      controlled->SetPosV(&m_pusher);
    }
    if (++m_pushFrame >= kBoxPushFrames) {
      m_pushFrame = m_leanCount = m_leanHold = 0;
      m_pushState = 0;
      m_followOn = 2;
      // Twenty steps of 0.05 drift; the box lands on the grid.
      p.x = std::floor(p.x + 0.5f);
      p.y = std::floor(p.y + 0.5f);
    }
    SetPosV(&p);
  } else if (controlled) {
    CCharMgr* touching = TouchingChr();
    if (touching == controlled) {
      m_pusher = controlled->m_pos;
      if (controlled->m_moveSpeed > 0.0f && std::fabs(controlled->m_pos.z - m_pos.z) < 1.0f) {
        ++m_leanCount;
        m_leanHold = 2;
        if (m_leanCount > kBoxLeanFrames || m_followOn > 0) TryPush(controlled);
      }
    }
  }
  if (m_leanHold > 0) --m_leanHold;
  if (m_leanHold == 0) m_leanCount = 0;
  if (m_followOn > 0) --m_followOn;
  return 1;
}
