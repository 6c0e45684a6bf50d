// Pushable boxes: blocks the controlled character pushes along the map's grid, one unit per
// push, in one of the four axis directions. A push starts after about half a second of leaning
// on the box, is refused when the box or the character would run into something or when boxes
// stacked on it would lose their support, and carries the character along. Boxes are two
// units wide on a one-unit grid.
#pragma once
#include <cstdint>

#include "fieldobj/obj_char.h"

constexpr int32_t kTypeBoxP = 258;
constexpr int32_t kBoxMarks = 25;
constexpr int32_t kBoxLeanFrames = 30;   // a push starts on the lean frame after these
constexpr int32_t kBoxPushFrames = 20;
constexpr float kBoxPushStep = 0.05f;

enum BoxDirection : int32_t { kBoxToMinusY = 0, kBoxToPlusY = 1, kBoxToMinusX = 2, kBoxToPlusX = 3 };

// The mark (0..24) of a neighbouring box at offset d = other - self, or -1 when it is no
// neighbour. 0-15 the same level (0-4 the -y row, 11-15 the +y row, 5/7/9 the -x side and
// 6/8/10 the +x side), 16-24 one level up (20 straight on top).
int32_t BoxNeighbourMark(const Vec4& d);
// Whether boxes resting on this one would lose their support (bit k: mark k is taken).
bool BoxPushRefused(uint32_t marks);
// The push direction from the pusher's position to the box's; -1 at a corner.
int32_t BoxPushDirection(const Vec4& pusher, const Vec4& box);

class CBoxP : public CObjCharMgr {
 public:
  CBoxP() { m_typeId = kTypeBoxP; }  // other boxes find it by its type
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t Die() override { return 0; }  // a box never dies

  // The character touching the box (the contact test of its shapes), or null.
  virtual CCharMgr* TouchingChr();
  // Whether the box and then the pusher moved one unit along the direction meet a character
  // or the map.
  virtual bool PathBlocked(CCharMgr* pusher, int32_t direction);
  // The marks of the other boxes in play.
  uint32_t NeighbourMarks();

  int32_t m_pushState = 0;   // 0 idle, 1 pushing
  int32_t m_direction = 0;
  int32_t m_pushFrame = 0;
  int32_t m_leanCount = 0;
  int32_t m_leanHold = 0;    // frames the lean count survives without a new lean
  int32_t m_followOn = 0;    // frames after a push in which a lean pushes at once
  Vec4 m_pusher{};

 private:
  void TryPush(CCharMgr* pusher);
  void ClearFields();
};
