#pragma once
// Helpers shared by the matrix pass, the combined pass, the IK controllers and the queries.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct CNodeIK;

// Keyed animation (flag 0x100000 with a record) or a matrix animation.
bool NodeAnimated(const CNode* n);
// Lengths of the three axis rows (w 0).
Vec4 AxisLengths(const Matrix44& m);
bool NearUnitScale(const Vec4& s);
// The 3x3 part times joint, translation kept.
void ApplyJointMatrix(Matrix44* m, const Matrix44& joint);
// When the parent is a bone with non-unit axis lengths: P = diag(1/s) x P and s is returned in
// kept; otherwise kept is (1, 1, 1). True when compensated.
bool CompensateParentScale(const CNode* parent, Matrix44* p, float kept[3]);
// The bone-length ratio of a bone: target / current with the near-equal and zero rules.
float BoneLengthRatio(float target, float current);
// The local matrix from the node's animation sources at t (pose, matrix animation, lead-in,
// history); false when none applies (the caller takes the static matrix). leadGate: the
// lead-in only when m_leadframes is above 0. useHints: the node's key-search hints narrow the
// search and are moved (the passes); without them no member is written (the queries).
bool NodeSourceMatrix(CNode* n, float t, bool leadGate, Matrix44* out, bool useHints = false);
// The swing tip integration after a node's children; threshold on the velocity's squared
// length before it moves the tip.
void SwingTipIntegrate(CNode* n, float threshold);
// The node's local matrix with m_offset added to its translation.
void LocalWithOffset(const CNode* n, Matrix44* out);
// Camera facing of a node's world matrix; turnToCamera adds the final turn towards the camera
// position of the full-facing variant (the matrix pass makes it, the combined pass does not).
void OrientToCamera(CNode* n, const Matrix44* parentMatrix, const Matrix44* view, bool turnToCamera);
// Marks a node whose constraint target is being brought up to date, so that constraints that
// point at each other do not recurse without end.
constexpr uint32_t kStateResolvingTarget = 0x40000000;
// The child of the first final ancestor of target on the path to it, or null when no ancestor
// is final or that subtree holds node itself.
CNode* ConstraintCatchUp(CNode* node, CNode* target);
// Rotations about x, y and z with the rows Rx (1,0,0)(0,c,-s)(0,s,c), Ry (c,0,s)(0,1,0)(-s,0,c),
// Rz (c,-s,0)(s,c,0)(0,0,1).
void RotX(Matrix44* m, float a);
void RotY(Matrix44* m, float a);
void RotZ(Matrix44* m, float a);
