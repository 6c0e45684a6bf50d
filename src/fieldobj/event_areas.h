// The event-area classes by shape: the plain box, the box turned about the vertical axis, the
// item box (a box the leader examines, optionally given in a map node's space), the upright
// cylinder and the enemy box, which brings a named character out once and then parks itself.
// The map's placement creates them by kind (CreateEventArea) and the character side asks them
// every frame (CEventChrMgr::Contains).
#pragma once
#include <cstdint>

#include "chara/event_area.h"

constexpr int32_t kEventAreaBox = 0x100;
constexpr int32_t kEventAreaCircle = 0x200;
constexpr int32_t kEventAreaItemBox = 0x400;
constexpr int32_t kEventAreaBox2 = 0x800;
constexpr int32_t kEventAreaEnemyBox = 0x2000;
constexpr float kEventAreaParkedX = -100000.0f;

class CEventBox : public CEventChrMgr {
 public:
  explicit CEventBox(int32_t kind = kEventAreaBox) : CEventChrMgr(kind) {}
  int32_t Reset() override;
  Vec4* GetPos() override { return &m_centre; }
  void SetPos(float x, float y, float z) override;
  void SetPosV(const Vec4* v) override { SetPos(v->x, v->y, v->z); }
  int32_t Contains(const Vec4* point, float radius, int32_t flag) override;
  // The first corner is pos, the second (a, b, c); the minimum and maximum of each pair become
  // the corners.
  void SetShape(const Vec4& pos, float a, float b, float c, float yaw) override;
  // The corners in world space, whatever the class's own shape reading.
  void SetGeometry(const float a[3], const float b[3]) override;

  Vec4 m_min{}, m_max{}, m_centre{};
};

class CEventBox2 : public CEventChrMgr {
 public:
  explicit CEventBox2(int32_t kind = kEventAreaBox2) : CEventChrMgr(kind) {}
  int32_t Reset() override;
  void SetPos(float x, float y, float z) override;
  void SetPosV(const Vec4* v) override { SetPos(v->x, v->y, v->z); }
  int32_t Contains(const Vec4* point, float radius, int32_t flag) override;
  // Base point, half width, half depth, height and the turn in degrees.
  void SetShape(const Vec4& pos, float a, float b, float c, float yaw) override;

  float m_halfWidth = 0.0f, m_halfDepth = 0.0f, m_boxHeight = 0.0f;
  float m_angle = 0.0f;        // radians in (-pi, pi]
  float m_boundRadius = 0.0f;  // of the turned rectangle
};

class CEventItemBox : public CEventBox {
 public:
  CEventItemBox() : CEventBox(kEventAreaItemBox) { m_queryExclusion = 1; }
  int32_t Reset() override;
  // Only the leader, and only while an item was used this frame; otherwise the leader is
  // shown the prompt icons.
  int32_t Contains(const Vec4* point, float radius, int32_t flag) override;
  // As the box; with a node of the area's name in the current map's model, both corners are
  // taken in that node's space.
  void SetShape(const Vec4& pos, float a, float b, float c, float yaw) override;
  void SetParam(int32_t value) override { m_itemParam = value; }

  int32_t m_itemParam = 0;
};

class CEventCircle : public CEventChrMgr {
 public:
  CEventCircle() : CEventChrMgr(kEventAreaCircle) {}
  int32_t Reset() override;
  void SetPos(float x, float y, float z) override { m_basePos = Vec4{x, y, z, 0.0f}; }
  void SetPosV(const Vec4* v) override { SetPos(v->x, v->y, v->z); }
  int32_t Contains(const Vec4* point, float radius, int32_t flag) override;
  // Base point, radius and height.
  void SetShape(const Vec4& pos, float a, float b, float c, float yaw) override;
  void SetGeometry(const float a[3], const float b[3]) override;
  // Zeroes the position, radius and height.
  void Setup();

  float m_circleRadius = 0.0f, m_circleHeight = 0.0f;
};

class CEventEnemyBox : public CEventBox2 {
 public:
  CEventEnemyBox() : CEventBox2(kEventAreaEnemyBox) {}
  void SetPos(float x, float y, float z) override;
  // Leader only; on contact it brings the character named by its spawn data out at its spawn
  // point, then parks itself. Always 0.
  int32_t Contains(const Vec4* point, float radius, int32_t flag) override;
  // Circle mode (the value word set): radius a and height b; otherwise the turned box.
  void SetShape(const Vec4& pos, float a, float b, float c, float yaw) override;
  bool CircleMode() const { return m_value != 0; }
  // The spawn data: character name and motion name (31 characters at most) and the point.
  void SetSpawn(const char* character, const Vec4& point, const char* motion);
};

// Builds the area class of a kind (a plain CEventChrMgr for the other kinds) in the object
// list; null when the list refused it.
CArrangeBase* CreateEventAreaByKind(int32_t kind);
// Installs the kinds where the map's placement creates its areas.
void EventAreasInstall();
