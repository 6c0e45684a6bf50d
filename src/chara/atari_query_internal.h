// The query volume of a shape, shared by the query sources of this area.
#pragma once
#include <cstdint>

#include "chara/char_atari.h"

namespace atari_query {

struct QueryVolume {
  const CNode* node;
  Vec4 w;           // the node's world translation
  float s;          // the owner's size factor
  int32_t kind;     // AtariKind, -1 for a node without a volume kind
  // Sphere: h only. Box and cylinder: the rest.
  float h;          // sphere radius
  Vec4Box box;      // node box scaled about its centre (not moved)
  float zb, zt;     // height range relative to w, scaled about its middle
  float m;          // cylinder radius (explicit when box max w is 0)
  Vec4Box ground;   // ground square and height range moved by w
};

// False (and "arien" logged) when the shape has no node.
bool Volume(const CharAtariShape* shape, QueryVolume* v);
// 0.3536 x the x-y diagonal of the node's box x s: the radius a box counts with as a cylinder.
float DiagRadius(const QueryVolume& v);
bool Overlap(const Vec4Box& a, const Vec4Box& b);
Vec4Box Cube(const Vec4& c, float r);

}  // namespace atari_query
