#pragma once
// The IK record of a node with procedural controllers: swinging tips, two-bone limbs, aim
// chains and look-at.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

constexpr int32_t kIkPartners = 8;

struct CNodeIK {
  Matrix44 rest;      // the rest local matrix captured at set-up
  Vec4 vecA;          // swing: tip velocity; two-bone: target; look-at: y = speed towards smaller
  Vec4 vecB;          // swing: tip position; set-up: the node's world position
  Vec4 vecC;          // two-bone: bone lengths; swing: y, z angles; look-at: x, y angles, z speed
  Vec4 minAngle;
  Vec4 maxAngle;
  float stiffness;
  float velocityGain;
  float damping;
  float maxStep;
  float gravity;
  int32_t state;      // 0 not set up; 1 set up (look-at: tracking); 2 look-at returning
  CNode* chainRoot;
  CNode* partners[kIkPartners];
  int32_t partnerCount;
  int32_t bendSign;
};

// The record with its defaults, from the heap; null when out of memory.
CNodeIK* NewNodeIK();
