// Debug wireframes drawn as white 3D lines with the plain texture: the node volumes and bones
// that model drawing shows on request.
#pragma once
#include <cstdint>

struct RenderContext;
struct Vec4;
struct Matrix44;

enum WireShapeType : int32_t {
  kWireSphere = 0,    // three circles of radii p0.x (cosine axis) and p0.y (sine axis)
  kWireBox = 1,       // the box with corners p0 and p1
  kWireCylinder = 3,  // about the Z axis from p0.z to p1.z
  kWireBone = 4,      // from p0 to p1, thickness p1.w
};

// Each strip or list is one custom 3D draw with the world matrix and the caller's view and
// projection as they are; one whose checks fail is skipped and logged. p1 is not read for a
// sphere. Always 0.
int32_t DrawWireShape(RenderContext* kernel, int32_t type, const Vec4* p0, const Vec4* p1, const Matrix44* world,
                      const Matrix44* view, const Matrix44* projection);
