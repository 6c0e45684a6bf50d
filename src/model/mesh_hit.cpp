// Segment, sphere and capsule tests against a node's triangle list or bounding-box tree.
// Trees may be built in memory without the reader's checks, so the walk bounds every index it
// reads: child indices, leaf ranges, triangle indices, its stack and its total work.
#include "model/mesh_hit.h"
#include "model/mesh_hit_cull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/collision.h"
#include "model/node.h"

namespace {

constexpr int32_t kStackDepth = 64;
constexpr int32_t kLocalMarkBytes = 2048;
constexpr float kInvDirMin = 0.0001f;
constexpr float kNoPlane = -999999.0f;
constexpr float kUpwardNormalZ = 0.5f;

Vec4 MeshHitSub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// std::fmin/fmax without the library call (most queries end at the node box): a NaN operand
// yields the other one.
inline float MinF(float a, float b) { return b < a || std::isnan(a) ? b : a; }
inline float MaxF(float a, float b) { return b > a || std::isnan(a) ? b : a; }
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Vec3Normalize's arithmetic, inline: each query normalises its direction and its normal.
inline void Normalize3(Vec4* v) {
  const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len == 0.0f || std::isnan(len)) {
    v->x = v->y = v->z = 0.0f;
    return;
  }
  v->x /= len;
  v->y /= len;
  v->z /= len;
}
float Dot3(const float* n, const Vec4& p) { return n[0] * p.x + n[1] * p.y + n[2] * p.z; }

// The node's frame: its translation row, and its rotation rows when flag 0x8000000 asks.
struct Frame {
  Vec4 t;
  const float* m;
  bool rotate;
};

[[gnu::always_inline]] inline Frame MakeFrame(const CNode* node) {
  const float* m = node->m_worldmatrix.m;
  return {{m[12], m[13], m[14], m[15]}, m, (node->m_flags & kNodeCollRotated) != 0};
}

[[gnu::always_inline]] inline Vec4 ToNode(const Frame& f, const Vec4& p) {
  Vec4 q = MeshHitSub(p, f.t);
  if (!f.rotate) return q;
  const float* m = f.m;
  return {q.x * m[0] + q.y * m[1] + q.z * m[2], q.x * m[4] + q.y * m[5] + q.z * m[6],
          q.x * m[8] + q.y * m[9] + q.z * m[10], q.w};
}

Vec4 RotateBack(const Frame& f, const Vec4& v) {
  if (!f.rotate) return v;
  const float* m = f.m;
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10], v.w};
}

Vec4 PointToWorld(const Frame& f, const Vec4& p) {
  Vec4 r = RotateBack(f, p);
  return {r.x + f.t.x, r.y + f.t.y, r.z + f.t.z, r.w + f.t.w};
}

struct Box {
  float lo[3];
  float hi[3];
};

[[gnu::always_inline]] inline Box BoxOf(const Vec4& a, const Vec4& b, float widen) {
  return {{MinF(a.x, b.x) - widen, MinF(a.y, b.y) - widen, MinF(a.z, b.z) - widen},
          {MaxF(a.x, b.x) + widen, MaxF(a.y, b.y) + widen, MaxF(a.z, b.z) + widen}};
}

// Inclusive overlap: touching boxes overlap.
bool Overlaps(const Box& q, const float* lo, const float* hi) {
  return q.lo[0] <= hi[0] && q.hi[0] >= lo[0] && q.lo[1] <= hi[1] && q.hi[1] >= lo[1] && q.lo[2] <= hi[2] &&
         q.hi[2] >= lo[2];
}

bool OverlapsNodeBox(const Box& q, const CNode* node) {
  const float lo[3] = {node->m_bboxmin.x, node->m_bboxmin.y, node->m_bboxmin.z};
  const float hi[3] = {node->m_bboxmax.x, node->m_bboxmax.y, node->m_bboxmax.z};
  return Overlaps(q, lo, hi);
}

bool HasCollision(const CNode* node) {
  return node->m_colltree || (node->m_collparts && node->m_collpartcount > 0);
}

// One triangle of either form, as the tests see it.
struct Tri {
  float n[3];
  float d;
  Vec4 c0, c1, c2;
};

Tri FromTree(const VPITreeTri& t) {
  return {{t.normal[0], t.normal[1], t.normal[2]},
          t.d,
          {t.c0[0], t.c0[1], t.c0[2], 0.0f},
          {t.c1[0], t.c1[1], t.c1[2], 0.0f},
          {t.c2[0], t.c2[1], t.c2[2], 0.0f}};
}

Tri FromList(const CollPartTri& t) {
  return {{t.plane[0], t.plane[1], t.plane[2]}, t.plane[3], t.c0, t.c1, t.c2};
}

bool TreeTriInBox(const VPITreeTri& t, const Box& q) { return Overlaps(q, t.boxmin, t.boxmax); }

bool ListTriInBox(const CollPartTri& t, const Box& q) {
  return q.lo[0] <= static_cast<float>(t.boxmax[0]) && q.hi[0] >= static_cast<float>(t.boxmin[0]) &&
         q.lo[1] <= static_cast<float>(t.boxmax[1]) && q.hi[1] >= static_cast<float>(t.boxmin[1]) &&
         q.lo[2] <= static_cast<float>(t.boxmax[2]) && q.hi[2] >= static_cast<float>(t.boxmin[2]);
}

bool PartInBox(const CollPart& part, const Box& q) {
  const float lo[3] = {part.boxmin.x, part.boxmin.y, part.boxmin.z};
  const float hi[3] = {part.boxmax.x, part.boxmax.y, part.boxmax.z};
  return part.triangleCount > 0 && part.triangles && Overlaps(q, lo, hi);
}

// One bit per tree triangle: tested already in this query.
class TriMarks {
 public:
  explicit TriMarks(int32_t triangleCount) {
    if (triangleCount <= 0) return;
    bytes_ = static_cast<size_t>(((static_cast<int64_t>(triangleCount) + 31) >> 3) & ~int64_t{3});
    bits_ = bytes_ <= sizeof(local_) ? local_ : static_cast<uint32_t*>(MemAlloc(bytes_));
    if (bits_) std::memset(bits_, 0, bytes_);
    count_ = bits_ ? triangleCount : 0;
  }
  ~TriMarks() {
    if (bits_ != local_) MemFree(bits_);
  }
  TriMarks(const TriMarks&) = delete;
  TriMarks& operator=(const TriMarks&) = delete;

  bool usable() const { return count_ > 0; }
  // Whether index is a triangle not yet tested; marks it.
  bool TakeFirst(uint32_t index) {
    if (index >= static_cast<uint32_t>(count_)) return false;
    uint32_t& word = bits_[index >> 5];
    const uint32_t bit = 1u << (index & 31);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  uint32_t local_[kLocalMarkBytes / 4];
  uint32_t* bits_ = nullptr;
  size_t bytes_ = 0;
  int32_t count_ = 0;
};

enum class WalkEnd { kComplete, kStopped, kStackFull };

// Depth-first walk of a tree's nodes whose boxes pass childOk, handing each untested triangle
// to visit, which returns true to stop the walk. A push beyond the 64-entry stack, or more
// pushes than the tree has nodes (a child named twice or a cycle), ends it as kStackFull.
// Only inner nodes stay on the stack: a leaf counts as pushed and is read at once.
template <class ChildOk, class Visit>
WalkEnd WalkTree(const VPITree* tree, ChildOk&& childOk, Visit&& visit) {
  if (!tree->nodes || !tree->triangles || tree->nodeCount <= 0) return WalkEnd::kComplete;
  TriMarks marks(tree->triangleCount);
  if (!marks.usable()) return WalkEnd::kComplete;
  const VPITreeNode* nodes = tree->nodes;
  const int32_t nodeCount = tree->nodeCount;
  // True when visit stops the walk.
  auto leaf = [&](const VPITreeNode& node) {
    const int64_t first = node.first;
    const int64_t end = std::min<int64_t>(first + node.count, tree->indexCount);
    for (int64_t k = first; tree->indices && k < end; ++k) {
      const uint16_t index = tree->indices[k];
      if (!marks.TakeFirst(index)) continue;
      if (visit(tree->triangles[index])) return true;
    }
    return false;
  };
  if (nodes[0].child[0] == 0) return leaf(nodes[0]) ? WalkEnd::kStopped : WalkEnd::kComplete;
  // Child slots still to try, each with the length of its parent's path from the root; a node
  // pushes child 1 below child 0, so the order is the depth-first one. Levels only grow towards
  // the top, two slots at most per level.
  int32_t slot[2 * kStackDepth];
  int32_t level[2 * kStackDepth];
  int32_t top = 2;
  int32_t pushes = 0;
  slot[0] = nodes[0].child[1];
  slot[1] = nodes[0].child[0];
  level[0] = level[1] = 1;
  while (top > 0) {
    --top;
    const int32_t child = slot[top];
    const int32_t depth = level[top];
    if (child <= 0 || child >= nodeCount) continue;
    const VPITreeNode& c = nodes[child];
    if (!childOk(c.boxmin, c.boxmax)) continue;
    if (depth == kStackDepth || pushes >= nodeCount - 1) return WalkEnd::kStackFull;
    ++pushes;
    if (c.child[0] == 0) {
      if (leaf(c)) return WalkEnd::kStopped;
      continue;
    }
    slot[top] = c.child[1];
    level[top] = depth + 1;
    slot[top + 1] = c.child[0];
    level[top + 1] = depth + 1;
    top += 2;
  }
  return WalkEnd::kComplete;
}

// Visits the list form's triangles part by part; visit returns true to stop.
template <class Visit>
bool WalkList(const CNode* node, const Box& q, Visit&& visit) {
  for (int32_t p = 0; p < node->m_collpartcount; ++p) {
    const CollPart& part = node->m_collparts[p];
    if (!PartInBox(part, q)) continue;
    for (int32_t k = 0; k < part.triangleCount; ++k)
      if (visit(part.triangles[k])) return true;
  }
  return false;
}

bool SelectsNode(int32_t nodeAttr, int32_t select, int32_t attr) {
  if (select == 0) return nodeAttr == 0;
  if ((select & 1) && nodeAttr == 0) return false;
  return attr == 0 || nodeAttr == attr;
}

// The edge of (c0-c1, c1-c2, c2-c0) nearest to p, ties to the earlier; its point nearest to p.
float NearestEdge(const Vec4& p, const Tri& t, Vec4* closest) {
  const Vec4* ends[3][2] = {{&t.c0, &t.c1}, {&t.c1, &t.c2}, {&t.c2, &t.c0}};
  float best = 0.0f;
  for (int e = 0; e < 3; ++e) {
    Vec4 point;
    ClosestPointOnSegment(&p, ends[e][0], ends[e][1], &point);
    const Vec4 diff = MeshHitSub(p, point);
    const float dSq = Dot3(diff, diff);
    if (e == 0 || dSq < best) {
      best = dSq;
      *closest = point;
    }
  }
  return best;
}

Vec4 Normalised(const float* n) {
  Vec4 v{n[0], n[1], n[2], 0.0f};
  Normalize3(&v);
  return v;
}

// The segment test of one node from its node box on, with a and b in the node's frame.
struct SegmentQuery {
  CNode* node;
  int32_t* done;
  float* bestSq;
  MeshHit* hit;
  int32_t select;
  int32_t stopFirst;
  Frame frame;
  Vec4 a, b, e;
  Box box;
  int32_t result = 0;
  // Written together with the hit record by the first contact and read only after one, so left
  // unset here: the query is built once per mesh that reaches its tree.
  Vec4 point;
  Vec4 normal;
  float dSq;

  SegmentQuery(CNode* n, int32_t* d, float* best, MeshHit* h, int32_t sel, int32_t stop, const Frame& f,
               const Vec4& pa, const Vec4& pb, const Vec4& edge, const Box& b)
      : node(n), done(d), bestSq(best), hit(h), select(sel), stopFirst(stop), frame(f), a(pa), b(pb), e(edge), box(b) {}

  // True to stop with `result` final.
  bool Triangle(const Tri& t) {
    const float den = Dot3(t.n, e);
    if (den == 0.0f) return false;
    const float s = -(Dot3(t.n, a) + t.d) / den;
    if (!(s >= 0.0f && s <= 1.0f)) return false;
    const Vec4 p{a.x + s * e.x, a.y + s * e.y, a.z + s * e.z, a.w + s * e.w};
    if (!PointInTriangle(&p, &t.c0, &t.c1, &t.c2)) return false;
    const Vec4 toB = MeshHitSub(b, p);
    const float distSq = Dot3(toB, toB);
    if (!(distSq < *bestSq)) return false;
    if (!hit) {
      if (select == 0) {
        result = 1;
        *done = 1;
        return true;
      }
      result = node->m_collattr;
      if (stopFirst) *done = 1;
      return stopFirst != 0;
    }
    dSq = distSq;
    point = p;
    normal = {t.n[0], t.n[1], t.n[2], 0.0f};
    hit->node = node;
    hit->distance = distSq;
    *bestSq = distSq;
    result = 1;
    if (stopFirst) *done = 1;
    return stopFirst != 0;
  }

  int32_t Finish() {
    if (result != 0 && hit) {
      Normalize3(&normal);
      hit->distance = std::sqrt(dSq);
      hit->normal = RotateBack(frame, normal);
      hit->point = PointToWorld(frame, point);
    }
    return result;
  }
};

// Finishes a contact of the sphere or capsule test into the hit record.
void RecordContact(MeshHit* hit, CNode* node, const Frame& f, const Tri& t, const Vec4& contact, float measure,
                   bool rotateNormal) {
  const Vec4 n = Normalised(t.n);
  hit->normal = rotateNormal ? RotateBack(f, n) : n;
  hit->point = PointToWorld(f, contact);
  hit->distance = measure;
  hit->node = node;
}

}  // namespace

namespace {

[[gnu::noinline]] int32_t SegmentTestFull(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a,
                                          const Vec4* b, MeshHit* hit, int32_t select, int32_t stopFirst,
                                          int32_t attr) {
  if (!node || !HasCollision(node)) return 0;
  if ((node->m_flags & mask) == 0 || !SelectsNode(node->m_collattr, select, attr)) return 0;
  // Most meshes end at the node box: the query record is built after it.
  const Frame frame = MakeFrame(node);
  const Vec4 pa = ToNode(frame, *a);
  const Vec4 pb = ToNode(frame, *b);
  const Box box = BoxOf(pa, pb, 0.0f);
  if (!frame.rotate && !OverlapsNodeBox(box, node)) return 0;
  const Vec4 e = MeshHitSub(pb, pa);
  Vec4 dir{e.x, e.y, e.z, 0.0f};
  Normalize3(&dir);
  const Vec4 inv{std::fabs(dir.x) >= kInvDirMin ? 1.0f / dir.x : 0.0f,
                 std::fabs(dir.y) >= kInvDirMin ? 1.0f / dir.y : 0.0f,
                 std::fabs(dir.z) >= kInvDirMin ? 1.0f / dir.z : 0.0f, 0.0f};
  const RayBoxTest ray(inv, pa);
  {
    const float lo[3] = {node->m_bboxmin.x, node->m_bboxmin.y, node->m_bboxmin.z};
    const float hi[3] = {node->m_bboxmax.x, node->m_bboxmax.y, node->m_bboxmax.z};
    if (!ray.Hits(lo, hi)) return 0;
  }
  SegmentQuery q(node, done, bestSq, hit, select, stopFirst, frame, pa, pb, e, box);

  if (node->m_colltree) {
    auto visit = [&](const VPITreeTri& t) { return TreeTriInBox(t, q.box) && q.Triangle(FromTree(t)); };
    // Up and down probes are most segments: their x and y are one point, which every box that
    // passes the overlap holds, so the ray test has only z left to decide.
    const bool alongZ = pa.x == pb.x && pa.y == pb.y && ray.inv[0] == 0.0f && ray.inv[1] == 0.0f;
    // The box tests take copies: visit writes through q, which would make them reload q.box.
    auto alongZOk = [box, ray](const float* lo, const float* hi) {
      return Overlaps(box, lo, hi) && ray.HitsAlongZ(lo, hi);
    };
    auto anyOk = [box, ray](const float* lo, const float* hi) { return Overlaps(box, lo, hi) && ray.Hits(lo, hi); };
    const WalkEnd end = alongZ ? WalkTree(node->m_colltree, alongZOk, visit) : WalkTree(node->m_colltree, anyOk, visit);
    if (end == WalkEnd::kStopped && !hit) return q.result;
    if (end == WalkEnd::kStackFull) *done = 1;
  } else {
    const bool stopped =
        WalkList(node, q.box, [&](const CollPartTri& t) { return ListTriInBox(t, q.box) && q.Triangle(FromList(t)); });
    if (stopped && !hit) return q.result;
  }
  return q.Finish();
}

}  // namespace

int32_t CNode::HitCheckMesh(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a, const Vec4* b,
                            MeshHit* hit, int32_t select, int32_t stopFirst, int32_t attr) {
  *done = 0;
  if (!node || !HasCollision(node)) return 0;
  if ((node->m_flags & mask) == 0 || !SelectsNode(node->m_collattr, select, attr)) return 0;
  if (MeshSpanOutsideBox(node, *a, *b, 0.0f)) return 0;
  return SegmentTestFull(node, done, bestSq, mask, a, b, hit, select, stopFirst, attr);
}

int32_t CNode::HitCheckModel(CNode* root, uint32_t mask, const Vec4* a, const Vec4* b, MeshHit* hit, int32_t select,
                             int32_t stopFirst, int32_t attr) {
  float bestSq = kMeshHitFar;
  int32_t done = 0;
  int32_t last = 0;
  if (!root || !root->m_haslists || !root->m_collnodes) return 0;
  for (int32_t k = 0; k < root->m_collnodecount; ++k) {
    const int32_t r = HitCheckMesh(root->m_collnodes[k], &done, &bestSq, mask, a, b, hit, select, stopFirst, attr);
    if (r == 0) continue;
    if (done) return r;
    last = r;
  }
  return last;
}

namespace {

[[gnu::noinline]] int32_t SphereTestFull(CNode* node, int32_t* done, float* bestSq, const Vec4* centre, float radius,
                                         float radiusSq, MeshHit* hit, int32_t withAttributed) {
  if (!node || !HasCollision(node)) return 0;
  if ((node->m_flags & kNodeCollidable) == 0 || (!withAttributed && node->m_collattr != 0)) return 0;
  const Frame f = MakeFrame(node);
  const Vec4 c = ToNode(f, *centre);
  for (float v : {c.x, c.y, c.z, c.w})
    if (std::isnan(v)) ErrorLog("nan");
  const Box box = BoxOf(c, c, radius);
  if (!OverlapsNodeBox(box, node)) return 0;

  bool contact = false;
  bool stop = false;
  auto test = [&](const Tri& t) {
    const float lenSq = t.n[0] * t.n[0] + t.n[1] * t.n[1] + t.n[2] * t.n[2];
    const float plane = Dot3(t.n, c) + t.d;
    const float dist = lenSq == 0.0f ? kNoPlane : std::fabs(plane) / std::sqrt(lenSq);
    if (!(dist < radius)) return false;
    const bool inside = PointInTriangle(&c, &t.c0, &t.c1, &t.c2);
    if (!hit) {
      if (inside || DistSqPointSegment(&c, &t.c0, &t.c1) < radiusSq ||
          DistSqPointSegment(&c, &t.c0, &t.c2) < radiusSq || DistSqPointSegment(&c, &t.c2, &t.c1) < radiusSq) {
        stop = true;
        return true;
      }
      return false;
    }
    float dSq;
    Vec4 point;
    if (inside) {
      dSq = dist * dist;
      const float k = plane / lenSq;
      point = {c.x - t.n[0] * k, c.y - t.n[1] * k, c.z - t.n[2] * k, c.w};
    } else {
      dSq = NearestEdge(c, t, &point);
      if (!(dSq < radiusSq)) return false;
    }
    if (dSq > *bestSq) return false;
    *bestSq = dSq;
    RecordContact(hit, node, f, t, point, dSq, false);
    contact = true;
    return false;
  };
  if (node->m_colltree) {
    WalkTree(
        node->m_colltree, [&](const float* lo, const float* hi) { return Overlaps(box, lo, hi); },
        [&](const VPITreeTri& t) { return TreeTriInBox(t, box) && test(FromTree(t)); });
  } else {
    WalkList(node, box, [&](const CollPartTri& t) { return ListTriInBox(t, box) && test(FromList(t)); });
  }
  if (stop) {
    *done = 1;
    return 1;
  }
  if (!hit || !contact) return 0;
  hit->distance = std::sqrt(hit->distance);
  Normalize3(&hit->normal);
  return 1;
}

[[gnu::noinline]] int32_t CapsuleTestFull(CNode* node, const Vec4* a, const Vec4* b, float radius, float radiusSq,
                                          int32_t skipUpward, MeshHit* hit) {
  if (!node || !HasCollision(node) || (node->m_flags & kNodeCollidable) == 0) return 0;
  const Frame f = MakeFrame(node);
  const Vec4 pa = ToNode(f, *a);
  const Vec4 pb = ToNode(f, *b);
  const Box box = BoxOf(pa, pb, radius);
  if (!OverlapsNodeBox(box, node)) return 0;
  const bool tree = node->m_colltree != nullptr;

  // 0: no contact, go on with the next check; 1: contact; -1: applies without contact.
  auto test = [&](const Tri& t) {
    if (skipUpward && t.n[2] >= kUpwardNormalZ) return false;
    const float lenSq = t.n[0] * t.n[0] + t.n[1] * t.n[1] + t.n[2] * t.n[2];
    const float len = std::sqrt(lenSq);
    const float dA = lenSq == 0.0f ? kNoPlane : (Dot3(t.n, pa) + t.d) / len;
    const float dB = lenSq == 0.0f ? kNoPlane : (Dot3(t.n, pb) + t.d) / len;
    Vec4 contact{};
    float measure = 0.0f;
    auto crossing = [&]() {
      const Vec4 e = MeshHitSub(pb, pa);
      const float den = Dot3(t.n, e);
      if (!(dA * dB <= 0.0f) || den == 0.0f) return 0;
      const float s = -(Dot3(t.n, pa) + t.d) / den;
      const Vec4 p{pa.x + s * e.x, pa.y + s * e.y, pa.z + s * e.z, pa.w + s * e.w};
      if (PointInTriangle(&p, &t.c0, &t.c1, &t.c2)) {
        contact = p;
        measure = 0.0f;
        return 1;
      }
      measure = NearestEdge(p, t, &contact);
      return measure < radiusSq ? 1 : -1;
    };
    auto sphere = [&](const Vec4& end, float dEnd) {
      if (lenSq == 0.0f || !(std::fabs(dEnd) < radius)) return 0;
      if (PointInTriangle(&end, &t.c0, &t.c1, &t.c2)) {
        const float k = dEnd / len;
        contact = {end.x - t.n[0] * k, end.y - t.n[1] * k, end.z - t.n[2] * k, end.w};
        measure = dEnd * dEnd;
        return 1;
      }
      measure = NearestEdge(end, t, &contact);
      return measure < radiusSq ? 1 : -1;
    };
    int r = 0;
    for (int check = 0; check < 3; ++check) {
      const int which = tree ? check : (check + 1) % 3;  // list: b, a, crossing
      r = which == 0 ? crossing() : which == 1 ? sphere(pb, dB) : sphere(pa, dA);
      if (r == 1 || (r == -1 && hit)) break;
    }
    if (r != 1) return false;
    if (hit) RecordContact(hit, node, f, t, contact, measure, true);
    return true;
  };
  if (tree) {
    return WalkTree(
               node->m_colltree, [&](const float* lo, const float* hi) { return Overlaps(box, lo, hi); },
               [&](const VPITreeTri& t) { return TreeTriInBox(t, box) && test(FromTree(t)); }) == WalkEnd::kStopped
               ? 1
               : 0;
  }
  return WalkList(node, box, [&](const CollPartTri& t) { return ListTriInBox(t, box) && test(FromList(t)); }) ? 1 : 0;
}

}  // namespace

int32_t CNode::HitCheckSphere(CNode* node, int32_t* done, float* bestSq, const Vec4* centre, float radius,
                              float radiusSq, MeshHit* hit, int32_t withAttributed) {
  *done = 0;
  if (!node || !HasCollision(node)) return 0;
  if ((node->m_flags & kNodeCollidable) == 0 || (!withAttributed && node->m_collattr != 0)) return 0;
  if (MeshSphereOutsideBox(node, *centre, radius)) return 0;
  return SphereTestFull(node, done, bestSq, centre, radius, radiusSq, hit, withAttributed);
}

int32_t CNode::HitCheckCapsule(CNode* node, const Vec4* a, const Vec4* b, float radius, float radiusSq,
                               int32_t skipUpward, MeshHit* hit) {
  if (!node || !HasCollision(node) || (node->m_flags & kNodeCollidable) == 0) return 0;
  if (MeshSpanOutsideBox(node, *a, *b, radius)) return 0;
  return CapsuleTestFull(node, a, b, radius, radiusSq, skipUpward, hit);
}

bool RayHitsInstance(const Matrix44& placement, CNode* model, const Vec4& nearPoint, const Vec4& farPoint,
                     Vec4* hit) {
  if (!model || !model->m_haslists || !model->m_collnodes) return false;
  // The instance may be scaled: the full inverse, not the rigid one.
  Matrix44 toModel;
  MatrixInverse(&toModel, &placement);
  Vec4 a, b;
  Vec3TransformPoint(&a, &farPoint, &toModel);
  Vec3TransformPoint(&b, &nearPoint, &toModel);
  // The segment tests keep the contact nearest their second end: the near point.
  constexpr uint32_t kHiddenOrDisabled = 0x20 | 0x1;
  float bestSq = kMeshHitFar;
  bool found = false;
  MeshHit best{};
  for (int32_t k = 0; k < model->m_collnodecount; ++k) {
    CNode* node = model->m_collnodes[k];
    if (!node || (node->m_flags & kHiddenOrDisabled)) continue;
    int32_t done = 0;
    MeshHit h{};
    // Selector 2 with no attribute: meshes of every collision kind.
    if (CNode::HitCheckMesh(node, &done, &bestSq, kNodeCollidable, &a, &b, &h, 2, 0, 0) != 0 && h.node) {
      best = h;
      found = true;
    }
  }
  if (found && hit) Vec3TransformPoint(hit, &best.point, &placement);
  return found;
}
