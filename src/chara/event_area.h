// Event areas: invisible placed objects that react when a character's collision sphere touches
// them. The character side asks every area of the object pool each frame (CheckEventAreas); the
// map loaders create them and give them their shape, names and parameter.
#pragma once
#include <cstdint>

#include "chara/arrange_base.h"
#include "libmisc/maths.h"

// The plain area: no shape of its own (its touch test is always 0); the area classes derive
// from it and answer Contains by their shape.
class CEventChrMgr : public CArrangeBase {
 public:
  explicit CEventChrMgr(int32_t kind);
  ~CEventChrMgr() override = default;

  // Clears the inside, disabled and query-exclusion words and the shape.
  int32_t Reset() override;

  // 0 outside, 1 inside, other values by class; flag: the asking character is the leader.
  virtual int32_t Contains(const Vec4* point, float radius, int32_t flag) {
    (void)point, (void)radius, (void)flag;
    return 0;
  }
  // Position, three values and a yaw in degrees; the classes read them by their shape.
  virtual void SetShape(const Vec4& pos, float a, float b, float c, float yaw);
  // A script's new geometry from two points: a box takes them as corners, a circle the first as
  // its centre and the second's x and y as its radius and height; other shapes keep theirs.
  virtual void SetGeometry(const float a[3], const float b[3]) { (void)a, (void)b; }
  // The plain area keeps the value as its query-exclusion word.
  virtual void SetParam(int32_t value) {
    m_param = value;
    m_queryExclusion = value;
  }

  int32_t m_areaKind;
  float m_shape[3] = {};
  float m_shapeYaw = 0.0f;
  int32_t m_param = 0;           // the value the loader gave (the event id)
  int32_t m_inside = 0;          // 1 while a character touched the area at the last check
  int32_t m_disabled = 0;        // skipped, and its inside word cleared
  int32_t m_queryExclusion = 0;  // nonzero keeps the area out of position queries
  // The enemy box's value word, texts and point, as the loader gives them.
  int32_t m_value = 0;
  char m_enemyTexts[2][32] = {};
  Vec4 m_point{};
};

// The placed object as an event area; null for the other classes.
inline CEventChrMgr* AsEventArea(CArrangeBase* object) {
  return object && object->m_class == ArrangeClass::kEventArea ? static_cast<CEventChrMgr*>(object) : nullptr;
}
