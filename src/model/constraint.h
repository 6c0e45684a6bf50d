#pragma once
// A node's constraint: it follows a target node of the same model by position, aim,
// orientation, scale, whole transform, or colour.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

constexpr int32_t kConstrainNameBytes = 64;
constexpr int32_t kConstrainDataBytes = 32;

enum ConstrainType : int32_t {
  kConstrainPosition = 1,
  kConstrainAim,
  kConstrainOrient,
  kConstrainScale,
  kConstrainParent,
  kConstrainColor,
  kConstrainColorAdd,
};

struct CNodeConstrain {
  char m_target[kConstrainNameBytes];  // a leading "@" asks for a prefix search
  int32_t m_eType;
  float m_weight;
  alignas(16) uint8_t m_data[kConstrainDataBytes];
  CNode* m_node;  // the resolved target

  void SetWeight(float weight) { m_weight = weight; }
  const Vec4* Data0() const { return reinterpret_cast<const Vec4*>(m_data); }
  const Vec4* Data1() const { return reinterpret_cast<const Vec4*>(m_data + 16); }
};

// Stores the type's share of data (16, 32 or 4 bytes) and zeroes the rest; a type outside 1..7
// is logged and stores nothing. A type other than the record's own is logged and stored.
void SetConstrainData(CNodeConstrain* constrain, int32_t type, const void* data);
