#include "monster/look_at_joint.h"

LookAtJoint* ResetLookAtJoint(LookAtJoint* joint) { return joint; }
int32_t CollectLookAtChain(LookAtJoint*, LookAtJoint**, int32_t) { return 0; }
CNode* LookAtChainRoot(LookAtJoint*) { return nullptr; }
CNode* LookAtChainHead(LookAtJoint*) { return nullptr; }
void SetLookAtChainActive(LookAtJoint*, uint8_t) {}
float DistributeLookAtAngles(LookAtJoint*, float*, float, float, float, float, float, float) { return 0.0f; }
void ApplyLookAtJoint(LookAtJoint*, float, const Vec4*, float) {}
void MarkLookAtChain(LookAtJoint*, bool) {}
