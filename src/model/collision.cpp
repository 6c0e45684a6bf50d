// Collision data of model nodes: reading and checking the stored trees, building the triangle
// lists from vertex packs, copying both into instances and freeing them.
#include "model/collision.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"
#include "model/node.h"
#include "model/vpack.h"

namespace {

constexpr int64_t kTreeHeadBytes = 12;
constexpr int64_t kWideNodeBytes = 40;
constexpr int32_t kCollBoxWiden = 40;
constexpr int32_t kCollBoxTighten = 39;

// The packed blocks of a chunk body, read in order from memory through the file layer's
// unpacker, which holds every read to the body's end.
class PackedReader {
 public:
  PackedReader(const uint8_t* data, int64_t bytes) {
    FileRecordInit(&record_);
    record_.source = SourceMemoryAsset;
    record_.open = 1;
    record_.start = static_cast<int64_t>(reinterpret_cast<intptr_t>(data));
    record_.end = record_.start + bytes;
    record_.position = record_.start;
  }
  ~PackedReader() { record_.open = 0; }  // nothing to give back: the body is the caller's
  PackedReader(const PackedReader&) = delete;
  PackedReader& operator=(const PackedReader&) = delete;

  // One block that must unpack to exactly n bytes.
  bool Read(void* dst, int64_t n) { return ExecUnpack(&record_, n > 0 ? dst : nullptr, n) == n; }

 private:
  FileRecord record_;
};

void FreeTreeParts(VPITree* tree) {
  if (!tree) return;
  MemFree(tree->triangles);
  std::memset(tree, 0, sizeof(*tree));
  MemFree(tree);
}

// A header and one zeroed block for the three arrays; null when out of memory.
VPITree* NewTree(int32_t triangles, int32_t nodes, int32_t indices) {
  const size_t bytes = sizeof(VPITreeTri) * static_cast<size_t>(triangles) +
                       sizeof(VPITreeNode) * static_cast<size_t>(nodes) + 2 * static_cast<size_t>(indices);
  auto* tree = static_cast<VPITree*>(MemAlloc(sizeof(VPITree)));
  auto* block = static_cast<uint8_t*>(MemAlloc(bytes ? bytes : 1));
  if (!tree || !block) {
    MemFree(tree);
    MemFree(block);
    ErrorLog("VPITree : memory ga tarin (%zu)", bytes);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  tree->triangleCount = triangles;
  tree->nodeCount = nodes;
  tree->indexCount = indices;
  tree->triangles = reinterpret_cast<VPITreeTri*>(block);
  tree->nodes = reinterpret_cast<VPITreeNode*>(block + sizeof(VPITreeTri) * static_cast<size_t>(triangles));
  tree->indices = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(tree->nodes) +
                                              sizeof(VPITreeNode) * static_cast<size_t>(nodes));
  return tree;
}

// The queries descend without a visited set, so the stored links must form a tree below the
// root: a shared or cyclic child would make them loop or repeat work exponentially.
bool TreeValid(const VPITree* tree) {
  const int32_t n = tree->nodeCount;
  auto* parented = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n)));
  if (!parented) return false;
  std::memset(parented, 0, static_cast<size_t>(n));
  bool ok = true;
  for (int32_t i = 0; ok && i < n; ++i) {
    const VPITreeNode& node = tree->nodes[i];
    if (node.child[0] != 0) {
      for (uint16_t c : node.child) {
        if (c == 0 || c >= n || parented[c]) {
          ErrorLog("VPITree : node %d child %d hen", i, c);
          ok = false;
          break;
        }
        parented[c] = 1;
      }
      continue;
    }
    const int64_t end = static_cast<int64_t>(node.first) + node.count;
    if (node.count < 0 || end > tree->indexCount) {
      ErrorLog("VPITree : node %d range %d+%d hen", i, node.first, node.count);
      ok = false;
      break;
    }
    for (int64_t k = node.first; k < end; ++k) {
      if (tree->indices[k] >= tree->triangleCount) {
        ErrorLog("VPITree : index %d hen", tree->indices[k]);
        ok = false;
        break;
      }
    }
  }
  MemFree(parented);
  return ok;
}

bool CountsValid(uint32_t t, uint32_t n, uint32_t i, int64_t nodeBytes, int64_t indexBytes) {
  if (n < 1 || n > kVPITreeMaxNodes || t > kVPITreeMaxTriangles) {
    ErrorLog("VPITree : count hen (tri %u, node %u)", t, n);
    return false;
  }
  // No packed block unpacks to more than this, so larger arrays cannot be in the body.
  if (76LL * t > kPackedMaxUnpacked || nodeBytes * n > kPackedMaxUnpacked || indexBytes * i > kPackedMaxUnpacked) {
    ErrorLog("VPITree : size oosugi (tri %u, node %u, index %u)", t, n, i);
    return false;
  }
  return true;
}

VPITree* ReadNarrow(PackedReader& in, uint32_t t, uint32_t n, uint32_t i) {
  if (!CountsValid(t, n, i, sizeof(VPITreeNode), 2)) return nullptr;
  VPITree* tree = NewTree(static_cast<int32_t>(t), static_cast<int32_t>(n), static_cast<int32_t>(i));
  if (!tree) return nullptr;
  const bool read =
      in.Read(tree->triangles, 76LL * t) && in.Read(tree->nodes, 32LL * n) && in.Read(tree->indices, 2LL * i);
  if (!read) ErrorLog("VPITree : data ga tarin");
  if (read && TreeValid(tree)) return tree;
  FreeTreeParts(tree);
  return nullptr;
}

// The 32-bit form is converted to the 16-bit one; a value that the conversion would cut to 16
// bits is refused rather than turned into a different, unchecked link.
VPITree* ReadWide(PackedReader& in, uint32_t t, uint32_t n, uint32_t i) {
  if (!CountsValid(t, n, i, kWideNodeBytes, 4)) return nullptr;
  const int64_t triBytes = 76LL * t;
  const int64_t nodeBytes = kWideNodeBytes * n;
  const int64_t bytes = triBytes + nodeBytes + 4LL * i;
  auto* wide = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(bytes)));
  if (!wide) {
    ErrorLog("VPITree : memory ga tarin (%lld)", static_cast<long long>(bytes));
    return nullptr;
  }
  const uint8_t* nodes = wide + triBytes;
  const uint8_t* indices = nodes + nodeBytes;
  VPITree* tree = nullptr;
  bool ok = in.Read(wide, triBytes) && in.Read(wide + triBytes, nodeBytes) &&
            in.Read(wide + triBytes + nodeBytes, 4LL * i);
  if (!ok) ErrorLog("VPITree : data ga tarin");
  int64_t used = 0;
  for (uint32_t k = 0; ok && k < n; ++k) {
    const uint8_t* w = nodes + kWideNodeBytes * k;
    const int32_t count = ReadLeS32(w + 32);
    if (count < 1) {
      const int32_t c0 = ReadLeS32(w + 24), c1 = ReadLeS32(w + 28);
      if (c0 < 1 || c1 < 1 || static_cast<uint32_t>(c0) >= n || static_cast<uint32_t>(c1) >= n) {
        ErrorLog("VPITree : node %u child %d %d hen", k, c0, c1);
        ok = false;
      }
    } else {
      const int32_t first = ReadLeS32(w + 36);
      if (count > INT16_MAX || first < 0 || first > UINT16_MAX) {
        ErrorLog("VPITree : node %u range %d+%d hen", k, first, count);
        ok = false;
      }
      used += count;
    }
  }
  // L counts the leaves only: an internal node's count below 0 would shorten it under the
  // leaves' ranges.
  if (ok && used > i) {
    ErrorLog("VPITree : index count hen (%lld of %u)", static_cast<long long>(used), i);
    ok = false;
  }
  for (int64_t k = 0; ok && k < used; ++k) {
    if (ReadLeU32(indices + 4 * k) >= t) {
      ErrorLog("VPITree : index %u hen", ReadLeU32(indices + 4 * k));
      ok = false;
    }
  }
  if (ok) tree = NewTree(static_cast<int32_t>(t), static_cast<int32_t>(n), static_cast<int32_t>(used));
  if (tree) {
    std::memcpy(tree->triangles, wide, static_cast<size_t>(triBytes));
    for (int64_t k = 0; k < used; ++k) tree->indices[k] = static_cast<uint16_t>(ReadLeU32(indices + 4 * k));
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* w = nodes + kWideNodeBytes * k;
      VPITreeNode& node = tree->nodes[k];
      std::memcpy(node.boxmin, w, 12);
      std::memcpy(node.boxmax, w + 12, 12);
      node.count = static_cast<int16_t>(ReadLeU32(w + 32) & 0xFFFF);
      if (node.count < 1) {
        node.child[0] = static_cast<uint16_t>(ReadLeU32(w + 24));
        node.child[1] = static_cast<uint16_t>(ReadLeU32(w + 28));
      } else {
        node.first = static_cast<uint16_t>(ReadLeU32(w + 36));
      }
    }
    if (!TreeValid(tree)) {
      FreeTreeParts(tree);
      tree = nullptr;
    }
  }
  MemFree(wide);
  return tree;
}

// Truncated towards zero and widened, held to the 16-bit range (a wrapped box would miss).
int16_t BoxBound(float v, int32_t widen) {
  double t = std::isnan(v) ? 0.0 : std::trunc(static_cast<double>(v));
  t += widen;
  if (t < INT16_MIN) t = INT16_MIN;
  if (t > INT16_MAX) t = INT16_MAX;
  return static_cast<int16_t>(t);
}

Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

bool IsCollisionGeometry(const CNode* node) { return node->IsHiddenNode(); }

// The first float element's offset: where the list build takes positions from.
int32_t PositionOffset(const CVPackV100& pack) {
  for (int32_t e = 0; e < pack.elementcount && e < 16; ++e)
    if (pack.kinds[e] == kVPackFloats) return static_cast<int32_t>(pack.offsets[e]);
  return 0;
}

// Triangles of one pack into out (room for index count / 3); a triangle whose index lies
// outside the pack's vertices is skipped. The number written.
int32_t BuildPart(const CVPackV100& pack, const VPackIndex& list, CollPart* part, CollPartTri* out) {
  part->reserved = 0.0f;
  part->triangleCount = 0;
  part->triangles = out;
  part->boxmin = Vec4{};
  part->boxmax = Vec4{};
  const int32_t offset = PositionOffset(pack);
  const bool readable = pack.vertices && pack.vertexcount > 0 && pack.stride > 0 && offset >= 0 &&
                        static_cast<int64_t>(offset) + 16 <= pack.stride;
  const int32_t triangles = list.count > 0 && list.indices ? list.count / 3 : 0;
  int32_t written = 0;
  int32_t skipped = 0;
  for (int32_t t = 0; t < triangles; ++t) {
    uint32_t idx[3];
    bool inside = readable;
    for (int32_t c = 0; c < 3; ++c) {
      idx[c] = list.At(3 * t + c);
      if (idx[c] >= static_cast<uint32_t>(pack.vertexcount)) inside = false;
    }
    if (!inside) {
      ++skipped;
      continue;
    }
    Vec4 corner[3];
    for (int32_t c = 0; c < 3; ++c)
      std::memcpy(&corner[c], pack.vertices + static_cast<size_t>(idx[c]) * pack.stride + offset, 16);
    CollPartTri& tri = out[written++];
    tri.c0 = corner[0];
    tri.c1 = corner[1];
    tri.c2 = corner[2];
    const Vec4 a = Sub(corner[0], corner[1]);
    const Vec4 b = Sub(corner[2], corner[1]);
    const float nx = a.y * b.z - a.z * b.y;
    const float ny = a.z * b.x - a.x * b.z;
    const float nz = a.x * b.y - a.y * b.x;
    tri.plane[0] = nx;
    tri.plane[1] = ny;
    tri.plane[2] = nz;
    tri.plane[3] = -(nx * corner[1].x + ny * corner[1].y + nz * corner[1].z);
    float lo[3], hi[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
      const float v0 = (&corner[0].x)[axis], v1 = (&corner[1].x)[axis], v2 = (&corner[2].x)[axis];
      lo[axis] = std::fmin(v0, std::fmin(v1, v2));
      hi[axis] = std::fmax(v0, std::fmax(v1, v2));
      tri.boxmin[axis] = BoxBound(lo[axis], -kCollBoxWiden);
      tri.boxmax[axis] = BoxBound(hi[axis], kCollBoxWiden);
    }
    float* pmin = &part->boxmin.x;
    float* pmax = &part->boxmax.x;
    for (int32_t axis = 0; axis < 3; ++axis) {
      const float l = tri.boxmin[axis], h = tri.boxmax[axis];
      if (written == 1 || l < pmin[axis]) pmin[axis] = l;
      if (written == 1 || h > pmax[axis]) pmax[axis] = h;
    }
  }
  if (skipped) ErrorLog("CollParts : %d triangles skipped (index hen)", skipped);
  part->triangleCount = written;
  return written;
}

}  // namespace

VPITree* VPITreeRead(const uint8_t* body, int64_t bytes, bool wide) {
  if (!body || bytes < kTreeHeadBytes) {
    ErrorLog("VPITree : chunk ga tarin (%lld)", static_cast<long long>(bytes));
    return nullptr;
  }
  const uint32_t t = ReadLeU32(body), n = ReadLeU32(body + 4), i = ReadLeU32(body + 8);
  PackedReader in(body + kTreeHeadBytes, bytes - kTreeHeadBytes);
  return wide ? ReadWide(in, t, n, i) : ReadNarrow(in, t, n, i);
}

VPITree* VPITreeCopy(const VPITree* source) {
  if (!source) return nullptr;
  VPITree* tree = NewTree(source->triangleCount, source->nodeCount, source->indexCount);
  if (!tree) return nullptr;
  // Whole arrays: the source passed validation, and a node-by-node copy that re-decided leaf or
  // internal by the count field could make a leaf of a range nobody checked.
  const size_t bytes = sizeof(VPITreeTri) * static_cast<size_t>(source->triangleCount) +
                       sizeof(VPITreeNode) * static_cast<size_t>(source->nodeCount) +
                       2 * static_cast<size_t>(source->indexCount);
  std::memcpy(tree->triangles, source->triangles, bytes);
  return tree;
}

void VPITreeFree(VPITree* tree) { FreeTreeParts(tree); }

int64_t VPITreeMemorySize(const VPITree* tree) {
  if (!tree) return 0;
  int64_t listed = 0;
  for (int32_t k = 0; k < tree->nodeCount; ++k) listed += tree->nodes[k].count;
  return 32 + 76LL * tree->triangleCount + 32LL * tree->nodeCount + 2 * listed;
}

CollPart* CollPartsCopy(const CollPart* source, int32_t count) {
  if (!source || count < 1) return nullptr;
  int64_t triangles = 0;
  for (int32_t p = 0; p < count; ++p) triangles += source[p].triangleCount;
  const size_t head = sizeof(CollPart) * static_cast<size_t>(count);
  const size_t bytes = head + sizeof(CollPartTri) * static_cast<size_t>(triangles);
  auto* parts = static_cast<CollPart*>(MemAlloc(bytes));
  if (!parts) {
    ErrorLog("CollParts : memory ga tarin (%zu)", bytes);
    return nullptr;
  }
  auto* tris = reinterpret_cast<CollPartTri*>(reinterpret_cast<uint8_t*>(parts) + head);
  for (int32_t p = 0; p < count; ++p) {
    parts[p] = source[p];
    parts[p].reserved = 0.0f;
    parts[p].triangles = tris;
    if (source[p].triangleCount > 0)
      std::memcpy(tris, source[p].triangles, sizeof(CollPartTri) * static_cast<size_t>(source[p].triangleCount));
    tris += source[p].triangleCount;
  }
  return parts;
}

void CollPartsFree(CollPart* parts, int32_t count) {
  (void)count;  // one block whatever the count
  MemFree(parts);
}

int32_t CNode::BuildCollParts(uint32_t loadFlags) {
  (void)loadFlags;  // handed on by the reader; no rule of the build depends on them
  if (!IsCollisionGeometry(this) || m_vpackcount == 0) {
    CollPartsFree(m_collparts, m_collpartcount);
    m_collparts = nullptr;
    m_collpartcount = 0;
    VPITreeFree(m_colltree);
    m_colltree = nullptr;
    return 1;
  }
  CollPartsFree(m_collparts, m_collpartcount);
  m_collparts = nullptr;
  m_collpartcount = 0;
  if (m_colltree || m_vpackcount < 0 || !m_vpack || !m_vpackindex) return 1;
  if (m_vpackcount > INT16_MAX) {
    ErrorLog("CollParts : pack oosugi (%d) %s", m_vpackcount, m_name);
    return 1;
  }
  int64_t room = 0;
  for (int32_t p = 0; p < m_vpackcount; ++p)
    if (m_vpackindex[p].count > 0) room += m_vpackindex[p].count / 3;
  const size_t head = sizeof(CollPart) * static_cast<size_t>(m_vpackcount);
  const size_t bytes = head + sizeof(CollPartTri) * static_cast<size_t>(room);
  auto* parts = static_cast<CollPart*>(MemAlloc(bytes));
  if (!parts) {
    ErrorLog("CollParts : memory ga tarin (%zu)", bytes);
    return 1;
  }
  auto* next = reinterpret_cast<CollPartTri*>(reinterpret_cast<uint8_t*>(parts) + head);
  for (int32_t p = 0; p < m_vpackcount; ++p) next += BuildPart(m_vpack[p], m_vpackindex[p], &parts[p], next);
  m_collparts = parts;
  m_collpartcount = static_cast<int16_t>(m_vpackcount);
  return 1;
}

namespace {

void TightenNode(CNode* n) {
  if (!n->m_collparts) return;
  for (int32_t p = 0; p < n->m_collpartcount; ++p) {
    CollPart& part = n->m_collparts[p];
    part.boxmin.x += kCollBoxTighten;
    part.boxmin.y += kCollBoxTighten;
    part.boxmin.z += kCollBoxTighten;
    part.boxmax.x -= kCollBoxTighten;
    part.boxmax.y -= kCollBoxTighten;
    part.boxmax.z -= kCollBoxTighten;
    for (int32_t t = 0; t < part.triangleCount; ++t) {
      CollPartTri& tri = part.triangles[t];
      for (int32_t axis = 0; axis < 3; ++axis) {
        // Held to the 16-bit range, as the build holds them.
        tri.boxmin[axis] = static_cast<int16_t>(std::min<int32_t>(tri.boxmin[axis] + kCollBoxTighten, INT16_MAX));
        tri.boxmax[axis] = static_cast<int16_t>(std::max<int32_t>(tri.boxmax[axis] - kCollBoxTighten, INT16_MIN));
      }
    }
  }
}

void TightenWalk(CNode* n) {
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) TightenWalk(n->m_children[i]);
  TightenNode(n);
}

}  // namespace

int32_t CNode::TightenCollBoxes() {
  if (!m_haslists) {
    TightenWalk(this);
    return 1;
  }
  // A node may stand in both lists; it is narrowed once.
  CNode** lists[2] = {m_collnodes, m_meshnodes};
  const int32_t counts[2] = {m_collnodes ? m_collnodecount : 0, m_meshnodes ? m_meshnodecount : 0};
  for (int32_t l = 0; l < 2; ++l) {
    for (int32_t k = 0; k < counts[l]; ++k) {
      CNode* n = lists[l][k];
      if (!n) continue;
      bool seen = false;
      for (int32_t j = 0; j < k && !seen; ++j) seen = lists[l][j] == n;
      for (int32_t j = 0; l == 1 && j < counts[0] && !seen; ++j) seen = lists[0][j] == n;
      if (!seen) TightenNode(n);
    }
  }
  return 1;
}

void CNode::ResetCollision(CNode* node) {
  if (!node) {
    ErrorLog("arien");
    return;
  }
  auto reset = [](CNode* n) {
    const Vec4 at{n->m_worldmatrix.m[12], n->m_worldmatrix.m[13], n->m_worldmatrix.m[14], 1.0f};
    n->m_collprevpos = at;
    n->m_collcurpos = at;
  };
  reset(node);
  for (int32_t i = 0; node->m_collnodes && i < node->m_collnodecount; ++i)
    if (node->m_collnodes[i]) reset(node->m_collnodes[i]);
}
