#include "fieldobj/event_areas.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/char_icon.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "model/node.h"
#include "party/party_voice.h"

namespace {

constexpr float kAreaDegrees = 0.0174533f;
constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr float kEnemyLife = 10.0f;
constexpr int32_t kVoiceEnemyAppears = 24;

float Sq(float v) { return v * v; }

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by).
float SegmentDistSq(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len = dx * dx + dy * dy;
  float t = len > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return Sq(px - (ax + t * dx)) + Sq(py - (ay + t * dy));
}

// Whether the point is at least r away from all four edges of the rectangle [a0,a1] x [b0,b1].
bool FarFromEdges(float p, float q, float a0, float b0, float a1, float b1, float r) {
  const float rr = r * r;
  return SegmentDistSq(p, q, a0, b0, a1, b0) >= rr && SegmentDistSq(p, q, a1, b0, a1, b1) >= rr &&
         SegmentDistSq(p, q, a1, b1, a0, b1) >= rr && SegmentDistSq(p, q, a0, b1, a0, b0) >= rr;
}

int32_t BoxTest(const Vec4& mn, const Vec4& mx, const Vec4& p, float r) {
  if (p.x < mn.x - r || p.x > mx.x + r || p.y < mn.y - r || p.y > mx.y + r || p.z < mn.z - r || p.z > mx.z + r)
    return 0;
  if (p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z) return 1;
  // Near a corner or an edge of the grown box: the sphere must come within r of an edge of the
  // box's rectangle in each of the three projections.
  if (FarFromEdges(p.x, p.y, mn.x, mn.y, mx.x, mx.y, r)) return 0;
  if (FarFromEdges(p.x, p.z, mn.x, mn.z, mx.x, mx.z, r)) return 0;
  if (FarFromEdges(p.y, p.z, mn.y, mn.z, mx.y, mx.z, r)) return 0;
  return 1;
}

// The turned box's test; with a zero angle and R the radius it is also the enemy box's
// cylinder pre-test.
bool TurnedBoxPreTest(const Vec4& base, float bound, float height, const Vec4& p, float r) {
  const float dx = p.x - base.x, dy = p.y - base.y, dz = p.z - base.z;
  return std::fabs(dx) <= r + bound && std::fabs(dy) <= r + bound && dz >= 0.0f && dz <= height;
}

int32_t TurnedBoxTest(const CEventBox2& b, const Vec4& p, float r) {
  if (!TurnedBoxPreTest(b.m_basePos, b.m_boundRadius, b.m_boxHeight, p, r)) return 0;
  const float dx = p.x - b.m_basePos.x, dy = p.y - b.m_basePos.y, dz = p.z - b.m_basePos.z;
  const float c = std::cos(b.m_angle), s = std::sin(b.m_angle);
  const float u = dx * c + dy * s, v = dy * c - dx * s;
  return std::fabs(u) <= r + b.m_halfWidth && std::fabs(v) <= r + b.m_halfDepth && dz >= -r &&
                 dz <= b.m_boxHeight + r
             ? 1
             : 0;
}

float WrapAngle(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

void SetCorners(CEventBox* box, const Vec4& a, const Vec4& b) {
  box->m_min = Vec4{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
  box->m_max = Vec4{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
  box->m_centre = Vec4{(box->m_min.x + box->m_max.x) * 0.5f, (box->m_min.y + box->m_max.y) * 0.5f,
                       (box->m_min.z + box->m_max.z) * 0.5f, 0.0f};
}

CNode* CurrentMapModel() {
  FieldScene* field = SceneField(CurrentScene());
  return field ? field->map.mainModel : nullptr;
}

}  // namespace

// ---- CEventBox ---------------------------------------------------------------------------------

int32_t CEventBox::Reset() {
  m_min = m_max = m_centre = Vec4{};
  return CEventChrMgr::Reset();
}

void CEventBox::SetPos(float x, float y, float z) {
  const Vec4 d{x - m_centre.x, y - m_centre.y, z - m_centre.z, 0.0f};
  m_min = Vec4{m_min.x + d.x, m_min.y + d.y, m_min.z + d.z, 0.0f};
  m_max = Vec4{m_max.x + d.x, m_max.y + d.y, m_max.z + d.z, 0.0f};
  m_centre = Vec4{x, y, z, 0.0f};
}

int32_t CEventBox::Contains(const Vec4* point, float radius, int32_t) {
  return point ? BoxTest(m_min, m_max, *point, radius) : 0;
}

void CEventBox::SetShape(const Vec4& pos, float a, float b, float c, float) {
  SetCorners(this, pos, Vec4{a, b, c, 0.0f});
}

void CEventBox::SetGeometry(const float a[3], const float b[3]) {
  SetCorners(this, Vec4{a[0], a[1], a[2], 0.0f}, Vec4{b[0], b[1], b[2], 0.0f});
}

// ---- CEventBox2 --------------------------------------------------------------------------------

int32_t CEventBox2::Reset() {
  m_halfWidth = m_halfDepth = m_boxHeight = m_angle = m_boundRadius = 0.0f;
  return CEventChrMgr::Reset();
}

void CEventBox2::SetPos(float x, float y, float z) {
  m_basePos = Vec4{x, y, z, 0.0f};
  m_boundRadius = std::sqrt(m_halfWidth * m_halfWidth + m_halfDepth * m_halfDepth);
}

int32_t CEventBox2::Contains(const Vec4* point, float radius, int32_t) {
  return point ? TurnedBoxTest(*this, *point, radius) : 0;
}

void CEventBox2::SetShape(const Vec4& pos, float a, float b, float c, float yaw) {
  m_halfWidth = a, m_halfDepth = b, m_boxHeight = c;
  m_angle = WrapAngle(yaw * kAreaDegrees);
  SetPos(pos.x, pos.y, pos.z);
}

// ---- CEventItemBox -----------------------------------------------------------------------------

int32_t CEventItemBox::Reset() {
  const int32_t r = CEventBox::Reset();
  m_queryExclusion = 1;
  return r;
}

int32_t CEventItemBox::Contains(const Vec4* point, float radius, int32_t flag) {
  if (!flag || !CEventBox::Contains(point, radius, flag)) return 0;
  GameScene* scene = CurrentScene();
  if (!scene) return 0;
  if (scene->party.itemUsed & 1u) return 1;
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  const bool blocked = context && (context->sceneState.load(std::memory_order_relaxed) & 1u);
  if (!blocked && m_itemParam != 0 && leader && scene->charIcons.pairOwners[0] != leader)
    CharIconAttachPair(&scene->charIcons, leader, nullptr, 0, false);
  return 0;
}

void CEventItemBox::SetShape(const Vec4& pos, float a, float b, float c, float) {
  Vec4 p0 = pos, p1{a, b, c, 0.0f};
  CNode* model = CurrentMapModel();
  // An area whose node is missing keeps its corners in world space.
  if (CNode* node = model && m_text[0] ? FindMapNode(model, m_text) : nullptr) {
    Vec3TransformPoint(&p0, &pos, &node->m_worldmatrix);
    const Vec4 q{a, b, c, 0.0f};
    Vec3TransformPoint(&p1, &q, &node->m_worldmatrix);
  }
  SetCorners(this, p0, p1);
}

// ---- CEventCircle ------------------------------------------------------------------------------

int32_t CEventCircle::Reset() {
  const int32_t r = CEventChrMgr::Reset();
  Setup();
  return r;
}

void CEventCircle::Setup() {
  if (std::isnan(m_basePos.x) || std::isnan(m_basePos.y) || std::isnan(m_basePos.z)) ErrorLog("nan");
  m_basePos = Vec4{};
  m_circleRadius = m_circleHeight = 0.0f;
}

int32_t CEventCircle::Contains(const Vec4* point, float radius, int32_t) {
  if (!point) return 0;
  const Vec4& p = *point;
  if (m_basePos.z > p.z + radius || m_basePos.z + m_circleHeight < p.z - radius) return 0;
  const float d2 = Sq(p.x - m_basePos.x) + Sq(p.y - m_basePos.y);
  return d2 < Sq(radius + m_circleRadius) ? 1 : 0;
}

void CEventCircle::SetShape(const Vec4& pos, float a, float b, float, float) {
  m_circleRadius = a, m_circleHeight = b;
  SetPos(pos.x, pos.y, pos.z);
}

void CEventCircle::SetGeometry(const float a[3], const float b[3]) {
  m_circleRadius = b[0], m_circleHeight = b[1];
  SetPos(a[0], a[1], a[2]);
}

// ---- CEventEnemyBox ----------------------------------------------------------------------------

void CEventEnemyBox::SetPos(float x, float y, float z) {
  if (CircleMode()) {
    m_basePos = Vec4{x, y, z, 0.0f};
    return;
  }
  CEventBox2::SetPos(x, y, z);
}

void CEventEnemyBox::SetShape(const Vec4& pos, float a, float b, float c, float yaw) {
  if (CircleMode()) {
    m_halfWidth = m_halfDepth = 0.0f;
    m_boundRadius = a;  // the radius
    m_boxHeight = b;
    SetPos(pos.x, pos.y, pos.z);
    return;
  }
  CEventBox2::SetShape(pos, a, b, c, yaw);
}

void CEventEnemyBox::SetSpawn(const char* character, const Vec4& point, const char* motion) {
  SafeCopyString(m_enemyTexts[0], character ? character : "", sizeof m_enemyTexts[0]);
  SafeCopyString(m_enemyTexts[1], motion ? motion : "", sizeof m_enemyTexts[1]);
  m_point = point;
}

int32_t CEventEnemyBox::Contains(const Vec4* point, float radius, int32_t flag) {
  if (!flag || !point) return 0;
  const bool hit = CircleMode() ? TurnedBoxPreTest(m_basePos, m_boundRadius, m_boxHeight, *point, radius)
                                : TurnedBoxTest(*this, *point, radius) != 0;
  if (!hit) return 0;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  SceneObject* found = context && m_enemyTexts[0][0] ? ParseObjectRef(context, m_enemyTexts[0], nullptr, 0) : nullptr;
  if (CCharMgr* c = AsCharMgr(dynamic_cast<CArrangeBase*>(found))) {
    c->SetPosV(&m_point);
    std::atomic_ref<float>(c->m_baseHp).store(kEnemyLife, std::memory_order_relaxed);
    c->Update(0, 1, 0);
    c->SetMainMotionByName(m_enemyTexts[1], -1, 0);
    if (scene) PartyVoicePlay(scene, -1, kVoiceEnemyAppears);
  }
  // Parked: the area counts as absent from now on and never fires again.
  SetPos(kEventAreaParkedX, 0.0f, 0.0f);
  return 0;
}

// ---- Creation ----------------------------------------------------------------------------------

CArrangeBase* CreateEventAreaByKind(int32_t kind) {
  CEventChrMgr* area = nullptr;
  switch (kind) {
    case kEventAreaBox: area = new CEventBox(); break;
    case kEventAreaCircle: {
      auto* circle = new CEventCircle();
      circle->Setup();
      area = circle;
      break;
    }
    case kEventAreaItemBox: area = new CEventItemBox(); break;
    case kEventAreaBox2: area = new CEventBox2(); break;
    case kEventAreaEnemyBox: area = new CEventEnemyBox(); break;
    default: area = new CEventChrMgr(kind); break;
  }
  CArrangeBase* added = AddArrangeObject(area);
  if (added && kind == kEventAreaItemBox) static_cast<CEventChrMgr*>(added)->SetParam(1);
  return added;
}

void EventAreasInstall() {
  PlaceHooks& h = GetFieldArea().place;
  h.createEventArea = CreateEventAreaByKind;
  h.eventCircleSetup = [](CArrangeBase* area) {
    if (auto* circle = dynamic_cast<CEventCircle*>(area)) circle->Setup();
  };
}
