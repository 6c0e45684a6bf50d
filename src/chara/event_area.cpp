#include "chara/event_area.h"

CEventChrMgr::CEventChrMgr(int32_t kind) : m_areaKind(kind) { m_class = ArrangeClass::kEventArea; }

int32_t CEventChrMgr::Reset() {
  m_inside = m_disabled = m_queryExclusion = 0;
  m_shape[0] = m_shape[1] = m_shape[2] = 0.0f;
  m_shapeYaw = 0.0f;
  return BaseReset();
}

void CEventChrMgr::SetShape(const Vec4& pos, float a, float b, float c, float yaw) {
  m_basePos = pos;
  m_shape[0] = a, m_shape[1] = b, m_shape[2] = c;
  m_shapeYaw = yaw;
}
