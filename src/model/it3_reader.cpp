// The .it3 model reader: one pass over the chunks, one node per INFO, shared packs and motions
// through the model caches, then the tree linked by the child names each node lists.
#include "model/it3_reader.h"
#include "model/it3_reader_internal.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"
#include "model/collision.h"
#include "model/constraint.h"
#include "model/it3_format.h"
#include "model/material.h"
#include "model/model_cache.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_release_hooks.h"
#include "model/skin_bind.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"

namespace {

// Upper bound of one unpacked part of a chunk; a count that asks for more is refused.
constexpr int64_t kMaxUnpackedBytes = int64_t{64} << 20;


// The body of the chunk being handled: reads never go past its stated end.
struct Body {
  FileRecord* file;
  int64_t end;

  // A chunk's stated end, never past the end of the file: raw counts are checked against what
  // is really there.
  static Body Of(FileRecord* file, int64_t end) {
    const int64_t length = FileLength(file);
    return Body{file, end < length ? end : length};
  }

  int64_t Left() const {
    const int64_t at = FileTell(file);
    return at < end ? end - at : 0;
  }
  bool Raw(void* dst, int64_t n) {
    if (n < 0 || n > Left()) return false;
    if (n == 0) return true;
    return FileRead(file, dst, 1, n) == n;
  }
  bool U32(uint32_t* v) { return Raw(v, 4); }
  bool I32(int32_t* v) { return Raw(v, 4); }
  bool F32(float* v) { return Raw(v, 4); }
  bool Packed(void* dst, int64_t n) {
    if (n < 0 || n > kMaxUnpackedBytes || Left() <= 0) return false;
    return It3ReadPacked(file, dst, n) == n;
  }
  bool Pieced(void* dst, int64_t n, bool vpa9) {
    if (n < 0 || n > kMaxUnpackedBytes) return false;
    if (n == 0 && vpa9) return true;
    if (Left() <= 0) return false;
    return It3ReadPieced(file, dst, n, vpa9) == n;
  }
};

void* AllocZero(int64_t bytes) {
  if (bytes <= 0 || bytes > kMaxUnpackedBytes) return nullptr;
  void* p = MemAlloc(static_cast<size_t>(bytes));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

// A block that the read fills completely before anyone looks at it (no zeroing: a lying count
// may ask for megabytes that the read then refuses).
void* AllocFill(int64_t bytes) {
  if (bytes <= 0 || bytes > kMaxUnpackedBytes) return nullptr;
  return MemAlloc(static_cast<size_t>(bytes));
}

// A block for one chunk part: the scratch area when it fits, else its own allocation.
struct Temp {
  uint8_t* scratch;
  int64_t scratchBytes;
  uint8_t* own = nullptr;
  uint8_t* Get(int64_t n) {
    if (n <= scratchBytes) return scratch;
    if (n > kMaxUnpackedBytes) return nullptr;
    own = static_cast<uint8_t*>(AllocFill(n));
    return own;
  }
  ~Temp() { MemFree(own); }
};

struct Reader {
  FileRecord* file = nullptr;
  const It3ReadOptions* options = nullptr;
  CNode** nodes = nullptr;  // kIt3MaxNodes entries
  uint8_t* scratch = nullptr;
  int32_t count = 0;        // nodes made after the root
  int32_t current = 0;
  bool seenInfo = false;
  bool boundsGiven = false;

  CNode* Node() const { return nodes[current]; }
};

constexpr int64_t kScratchBytes = 0x100000;

void NewAnimRecord(CNode* node) {
  node->ReleaseAnim();
  void* block = MemAlloc(sizeof(CNodeAnim));
  node->m_animat = block ? new (block) CNodeAnim() : nullptr;
}

// ---- Finishing a node ------------------------------------------------------------------------

void FinishNode(Reader& r) {
  CNode* node = r.Node();
  node->PreDraw(0);
  node->BuildCollParts(r.options->loadFlags);
  if (node->m_animat && !CNode::IsCamera(node)) CNodeAnim::FoldConstantTracks(node->m_animat);
}

// ---- Node header and attributes --------------------------------------------------------------

bool ReadInfo(Reader& r, Body& b) {
  char name[kIt3NameBytes];
  if (!b.Raw(name, sizeof(name))) return false;
  name[kIt3NameBytes - 1] = '\0';
  if (r.seenInfo) {
    FinishNode(r);
    void* block = MemAlloc(sizeof(CNode));
    if (!block) {
      ErrorLog("CNode::Load2 : out of memory for node %s\n", name);
      return false;
    }
    CNode* node = new (block) CNode();
    ++r.count;
    ++r.current;
    r.nodes[r.current] = node;
  }
  r.seenInfo = true;
  CNode* node = r.Node();
  std::memcpy(node->m_name, name, sizeof(name));
  const char* fileName = r.file->name;
  std::snprintf(node->m_filename, sizeof(node->m_filename), "%s", fileName);
  std::snprintf(node->m_folder, sizeof(node->m_folder), "%s", fileName);
  if (!b.Raw(&node->m_matrix, sizeof(Matrix44))) return false;
  if (node->m_matrixhist)
    for (int32_t i = 0; i < kNodeHistory; ++i) node->m_matrixhist[i] = node->m_matrix;
  b.U32(&node->m_flags);
  b.F32(&node->m_info1);
  b.I32(&node->m_collattr);
  MatrixDecompose(&node->m_matrix, &node->m_basescale, &node->m_baserot, &node->m_basepos);
  r.boundsGiven = false;
  return true;
}

void ReadChildren(CNode* node, Body& b) {
  uint8_t unused[kIt3NameBytes];
  uint32_t c = 0;
  if (!b.Raw(unused, sizeof(unused)) || !b.U32(&c)) return;
  if (c > static_cast<uint32_t>(kNodeMaxChildren)) {
    ErrorLog("CNode::Load2 : %s : %u children, more than %d; list refused.\n", node->m_name, c, kNodeMaxChildren);
    return;
  }
  if (static_cast<int64_t>(c) * kIt3NameBytes > b.Left()) {
    ErrorLog("CNode::Load2 : %s : child list cut short.\n", node->m_name);
    return;
  }
  // Any earlier list of this node goes; the tree is linked by the last one.
  node->ReserveChildren(0, false);
  if (c == 0 || !node->ReserveChildren(static_cast<int32_t>(c), true)) return;
  for (uint32_t i = 0; i < c; ++i) {
    b.Raw(node->m_childnames[i], kIt3NameBytes);
    node->m_childnames[i][kIt3NameBytes - 1] = '\0';
  }
  node->m_childcount = static_cast<int32_t>(c);
}

void ReadLight(CNode* node, Body& b, int32_t version) {
  b.Raw(&node->m_lightcolor, sizeof(Vec4));
  b.Raw(&node->m_lightflags, 1);
  node->m_lightpower = 1.0f;
  if (version >= 2) b.F32(&node->m_lightpower);
  node->m_lightparam = Vec4{0.0f, 45.0f, 0.0f, node->m_lightcolor.w};
  if (version >= 3) b.Raw(&node->m_lightparam, sizeof(Vec4));
}

void ReadJoint(CNode* node, Body& b) {
  float v[4];
  uint32_t order = 0;
  if (!b.Raw(v, sizeof(v)) || !b.U32(&order)) return;
  if (std::fabs(v[0]) <= 0.001f && std::fabs(v[1]) <= 0.001f && std::fabs(v[2]) <= 0.001f) {
    MatrixIdentity(&node->m_jointmatrix);
    node->m_state &= ~kStateJoint;
    return;
  }
  const Vec4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Vec4 q[3];
  for (int i = 0; i < 3; ++i) QuatFromAxisAngle(&q[i], &axes[i], v[i]);
  // Axis order per Euler type: 2 xzy, 3 yxz, 4 yzx, 5 zxy, 6 zyx; anything else xyz.
  static constexpr int kOrders[7][3] = {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const int* o = kOrders[order <= 6 ? order : 0];
  Vec4 t;
  Vec4 out;
  QuatMultiply(&t, &q[o[0]], &q[o[1]]);
  QuatMultiply(&out, &t, &q[o[2]]);
  QuatToMatrix(&node->m_jointmatrix, &out);
  node->m_state |= kStateJoint;
}

void ReadTexture(Reader& r, Body& b, bool tex2) {
  char name[kIt3TexiNameBytes] = {};
  if (tex2) {
    uint32_t length = 0;
    if (!b.U32(&length) || length > static_cast<uint64_t>(b.Left())) return;
    const uint32_t keep = length < 32 ? length : 31;
    b.Raw(name, keep);
    name[keep < 32 ? keep : 31] = '\0';
    if (length > 32) {
      ErrorLog("CNode::Load2 : TEX2 : texture filename is too long.\n");
    }
    FileSeek(r.file, static_cast<int64_t>(length - keep), 1);
  } else {
    if (!b.Raw(name, kIt3TexiNameBytes)) return;
    name[kIt3TexiNameBytes - 1] = '\0';
  }
  CTexMgr* mgr = CurrentTexMgr();
  if (!mgr) return;
  int32_t taken = 0;
  const int32_t slot = mgr->LoadTex(name, 0, r.file, &taken);
  if (!taken) return;
  if (slot >= 0 && r.options->textures) r.options->textures->Push(slot);
}

// ---- Materials -------------------------------------------------------------------------------

void ReadMaterials(Reader& r, Body& b, uint32_t tag) {
  CNode* node = r.Node();
  if (!CNode::TakesMesh(node)) return;
  uint32_t word = 0;
  if (!b.U32(&word)) return;
  const int32_t count = static_cast<int32_t>(word & 0xffff);
  node->ReleaseMaterials();
  if (count == 0) return;
  const bool raw = tag == It3Tag("MATE") || tag == It3Tag("MAT3");
  if (raw && static_cast<int64_t>(count) * kMaterialRecordBytes > b.Left()) {
    ErrorLog("CNode::Load2 : %s : material records cut short.\n", node->m_name);
    return;
  }
  auto* materials = static_cast<ModelMaterial*>(AllocZero(static_cast<int64_t>(sizeof(ModelMaterial)) * count));
  if (!materials) return;
  for (int32_t i = 0; i < count; ++i) materials[i].Init();
  node->m_material = materials;
  node->m_materialcount = static_cast<uint16_t>(count);
  Temp temp{r.scratch, kScratchBytes};
  if (tag == It3Tag("MATE") || tag == It3Tag("MAT2") || tag == It3Tag("MAT3") || tag == It3Tag("MAT4")) {
    const int64_t bytes = static_cast<int64_t>(count) * kMaterialRecordBytes;
    uint8_t* block = temp.Get(bytes);
    const bool packed = tag == It3Tag("MAT2") || tag == It3Tag("MAT4");
    if (!block || !(packed ? b.Packed(block, bytes) : b.Raw(block, bytes))) {
      ErrorLog("CNode::Load2 : %s : material records cut short.\n", node->m_name);
      return;
    }
    const bool old = tag == It3Tag("MATE") || tag == It3Tag("MAT2");
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* rec = block + static_cast<int64_t>(i) * kMaterialRecordBytes;
      if (old) {
        materials[i].FromRecord255(rec);
      } else {
        materials[i].FromRecord(rec);
      }
    }
    return;
  }
  if (tag == It3Tag("MAT5")) {
    uint32_t size = 0;
    if (!b.U32(&size)) return;
    const int64_t bytes = static_cast<int64_t>(count) * size;
    uint8_t* block = temp.Get(bytes);
    if (!block || !b.Packed(block, bytes)) return;
    for (int32_t i = 0; i < count; ++i) CMaterialLoadBuffer::Read(&materials[i], block + static_cast<int64_t>(i) * size, size);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {  // MAT6
    uint32_t size = 0;
    if (!b.U32(&size)) return;
    Temp one{r.scratch, kScratchBytes};
    uint8_t* block = one.Get(size);
    if (!block || !b.Packed(block, size)) return;
    CMaterialLoadBuffer::Read(&materials[i], block, size);
  }
}

// ---- Vertex packs ----------------------------------------------------------------------------

// Packed vertices of VPA6 restart a strip where the fourth blend weight (byte 35 of the 40-byte
// record) is 0: the field the float-vertex test of the format reads at byte 108 of its 112-byte
// record, so both vertex forms mark restarts the same way.
constexpr int32_t kRestartByte = 35;

bool IsRestart(const uint8_t* vertices, int32_t v) { return vertices[static_cast<size_t>(v) * kPackedVertexBytes + kRestartByte] == 0; }

// Makes a VPA6 triangle list from the vertex order; stops where a triangle would pass the
// last vertex.
bool MakeStripList(VPackIndex* rec, const uint8_t* vertices, int32_t vertexCount, int32_t k) {
  // Every triangle moves the walk on by at least one vertex: never more triangles than vertices.
  int32_t triangles = k > 0 ? k / 3 : 0;
  if (triangles > vertexCount) triangles = vertexCount;
  rec->Init();
  if (triangles == 0) return true;
  if (!rec->Alloc(triangles * 3, 0)) return false;
  auto* out = static_cast<uint32_t*>(rec->indices);
  int32_t made = 0;
  int64_t v = 0;
  auto inside = [&](int64_t at) { return at < vertexCount; };
  for (int32_t t = 0; t < triangles; ++t) {
    if (inside(v) && IsRestart(vertices, static_cast<int32_t>(v))) ++v;
    while (inside(v + 2) && IsRestart(vertices, static_cast<int32_t>(v + 2))) {
      v += (inside(v + 5) && IsRestart(vertices, static_cast<int32_t>(v + 5))) ? 6 : 5;
    }
    if (!inside(v + 2)) break;
    const uint32_t a = static_cast<uint32_t>(v);
    out[made * 3] = a;
    out[made * 3 + 1] = a + 1 + (a & 1);
    out[made * 3 + 2] = a + 1 + ((a & 1) ^ 1);
    ++made;
    ++v;
  }
  if (made < triangles) ErrorLog("CNode::Load2 : VPA6 strip runs past its %d vertices.\n", vertexCount);
  rec->count = made * 3;
  return true;
}

struct PackRead {
  CVPackV100* packs = nullptr;
  VPackIndex* index = nullptr;
  int32_t count = 0;
  bool Alloc(int32_t n) {
    count = n;
    packs = static_cast<CVPackV100*>(AllocZero(static_cast<int64_t>(sizeof(CVPackV100)) * n));
    index = static_cast<VPackIndex*>(AllocZero(static_cast<int64_t>(sizeof(VPackIndex)) * n));
    if (!packs || !index) return false;
    for (int32_t i = 0; i < n; ++i) {
      packs[i].Init();
      index[i].Init();
    }
    return true;
  }
  void Free() {
    for (int32_t i = 0; packs && i < count; ++i) packs[i].Release();
    for (int32_t i = 0; index && i < count; ++i) index[i].Free();
    MemFree(packs);
    MemFree(index);
    packs = nullptr;
    index = nullptr;
  }
};

// A pack count the body can hold: every pack needs at least min bytes of the body.
bool PackCountFits(int64_t n, int64_t minBytes, const Body& b) { return n > 0 && n <= 0xffff && n * minBytes <= b.Left(); }

bool CopyIndices(VPackIndex* rec, const void* src, int32_t k, bool sixteen) {
  if (k <= 0) return true;
  if (!rec->Alloc(k, 0)) return false;
  auto* out = static_cast<uint32_t*>(rec->indices);
  if (sixteen) {
    const auto* in = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < k; ++i) out[i] = ReadLeU16(in + 2 * i);
  } else {
    std::memcpy(out, src, static_cast<size_t>(k) * 4);
  }
  rec->ownership = 1;
  return true;
}

// A second vertex-pack chunk on one node replaces its packs: the old ones are given back.
void DropPacks(CNode* node) {
  if (node->m_vpackset && MeshCacheRelease(node->m_vpackset) > 0) {
    // Others still use the old set; only this node's pointers go.
  } else if (node->m_vpackset || node->m_vpack) {
    NodeFreeMeshData(node->m_vpackset, node->m_vpack, node->m_vpackindex, node->m_vpackcount);
  }
  node->m_vpackset = nullptr;
  node->m_vpack = nullptr;
  node->m_vpackindex = nullptr;
  node->m_vpackcount = 0;
}

// VPAC and VPA2: per pack a header, its vertices and its index list.
bool ReadVpacFamily(Body& b, PackRead& p, bool packed) {
  uint32_t n = 0;
  if (!b.U32(&n) || !PackCountFits(n, 4 + kPackHeaderBytes + 8, b) || !p.Alloc(static_cast<int32_t>(n))) return false;
  for (uint32_t i = 0; i < n; ++i) {
    PackLoadHeader h;
    h.Init();
    uint32_t lead = 0;
    if (!b.U32(&lead) || !b.Raw(h.bytes, kPackHeaderBytes)) return false;
    const int32_t vc = h.VertexCount();
    if (vc > 0) {
      const int64_t bytes = static_cast<int64_t>(vc) * kFloatVertexBytes;
      if (bytes > kMaxUnpackedBytes || (!packed && bytes > b.Left())) return false;
      auto* data = static_cast<uint8_t*>(AllocFill(bytes));
      if (!data) return false;
      const bool ok = packed ? b.Packed(data, bytes) : b.Raw(data, bytes);
      if (ok) {
        h.vertices = data;
        h.dataBytes = bytes;
        p.packs[i].FromLoadHeader(h, 1);
      }
      MemFree(data);
      if (!ok) return false;
    }
    int32_t k = 0;
    uint32_t own = 0;
    if (!b.I32(&k) || !b.U32(&own)) return false;
    if (k < 0) k = 0;
    if (k > 0) {
      const int64_t bytes = static_cast<int64_t>(k) * 4;
      if (bytes > kMaxUnpackedBytes || (!packed && bytes > b.Left())) return false;
      auto* data = static_cast<uint8_t*>(AllocFill(bytes));
      if (!data) return false;
      const bool ok = packed ? b.Packed(data, bytes) : b.Raw(data, bytes);
      if (ok) CopyIndices(&p.index[i], data, k, false);
      MemFree(data);
      if (!ok) return false;
    }
  }
  return true;
}

// VPA4 to VPA8: one stream of vertices for all packs and one of indices.
bool ReadStreamFamily(Body& b, PackRead& p, uint32_t tag) {
  const bool vpa8 = tag == It3Tag("VPA8");
  const bool floats = tag == It3Tag("VPA4");
  const int64_t stride = floats ? kFloatVertexBytes : kPackedVertexBytes;
  uint32_t word = 0;
  uint32_t vertexBytes = 0;
  uint32_t indexBytes = 0;
  if (!b.U32(&word)) return false;
  int32_t n = floats ? static_cast<int16_t>(word & 0xffff) : static_cast<int32_t>(word);
  if (!b.U32(&vertexBytes)) return false;
  if (vpa8 && !b.U32(&indexBytes)) return false;
  if (!PackCountFits(n, 4, b) || vertexBytes > kMaxUnpackedBytes || !p.Alloc(n)) return false;
  auto* headers = static_cast<PackLoadHeader*>(AllocZero(static_cast<int64_t>(sizeof(PackLoadHeader)) * n));
  auto* stream = static_cast<uint8_t*>(AllocFill(vertexBytes ? vertexBytes : 1));
  int32_t* counts = static_cast<int32_t*>(AllocZero(static_cast<int64_t>(4) * n));
  uint8_t* indexData = nullptr;
  bool ok = headers && stream && counts;
  if (ok && vpa8) {
    auto* recs = static_cast<uint8_t*>(AllocZero(static_cast<int64_t>(kIt3Vpa8PackBytes) * n));
    ok = recs && b.Packed(recs, static_cast<int64_t>(kIt3Vpa8PackBytes) * n);
    for (int32_t i = 0; ok && i < n; ++i) std::memcpy(headers[i].bytes, recs + static_cast<int64_t>(i) * kIt3Vpa8PackBytes, kPackHeaderBytes);
    MemFree(recs);
  } else {
    for (int32_t i = 0; ok && i < n; ++i) {
      uint32_t lead = 0;
      ok = b.U32(&lead) && b.Raw(headers[i].bytes, kPackHeaderBytes);
      headers[i].bytes[16] = 0;  // the stream, not the header, holds the vertices
    }
  }
  ok = ok && b.Pieced(stream, vertexBytes, false);
  // Each pack's vertices follow the previous pack's in the stream.
  int64_t at = 0;
  for (int32_t i = 0; ok && i < n; ++i) {
    const int32_t vc = headers[i].VertexCount();
    if (vc <= 0) continue;
    headers[i].vertices = stream + at;
    headers[i].dataBytes = static_cast<int64_t>(vertexBytes) - at;
    if (static_cast<int64_t>(vc) * stride > headers[i].dataBytes) {
      ErrorLog("CNode::Load2 : vertex stream shorter than its packs.\n");
      ok = false;
      break;
    }
    p.packs[i].FromLoadHeader(headers[i], floats ? 1 : 0);
    at += static_cast<int64_t>(vc) * stride;
  }
  if (ok && vpa8) {
    auto* recs = static_cast<uint8_t*>(AllocZero(static_cast<int64_t>(kIt3Vpa8IndexBytes) * n));
    ok = recs && b.Packed(recs, static_cast<int64_t>(kIt3Vpa8IndexBytes) * n);
    for (int32_t i = 0; ok && i < n; ++i) std::memcpy(&counts[i], recs + static_cast<int64_t>(i) * kIt3Vpa8IndexBytes + 4, 4);
    MemFree(recs);
  } else if (ok) {
    ok = b.U32(&indexBytes);
    for (int32_t i = 0; ok && i < n; ++i) ok = b.I32(&counts[i]);
  }
  if (ok && tag == It3Tag("VPA6")) {
    at = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t vc = headers[i].VertexCount();
      if (vc <= 0) continue;
      MakeStripList(&p.index[i], stream + at, vc, counts[i]);
      at += static_cast<int64_t>(vc) * stride;
    }
  } else if (ok) {
    const bool sixteen = !floats;
    const int64_t width = sixteen ? 2 : 4;
    ok = indexBytes <= kMaxUnpackedBytes && (indexData = static_cast<uint8_t*>(AllocFill(indexBytes ? indexBytes : 1))) &&
         b.Pieced(indexData, indexBytes, false);
    int64_t off = 0;
    for (int32_t i = 0; ok && i < n; ++i) {
      const int32_t k = counts[i] > 0 ? counts[i] : 0;
      if (off + k * width > indexBytes) {
        ErrorLog("CNode::Load2 : index stream shorter than its lists.\n");
        ok = false;
        break;
      }
      CopyIndices(&p.index[i], indexData + off, k, sixteen);
      off += k * width;
    }
  }
  MemFree(indexData);
  MemFree(counts);
  MemFree(stream);
  MemFree(headers);
  return ok;
}

// VP11, VPAX and VPA9: one block per pack, then the index lists.
bool ReadBlockFamily(Body& b, PackRead& p, uint32_t tag) {
  const bool vpa9 = tag == It3Tag("VPA9");
  const bool sixteen = tag != It3Tag("VP11");
  uint32_t n = 0;
  if (!b.U32(&n) || !PackCountFits(n, 8, b) || !p.Alloc(static_cast<int32_t>(n))) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t s = 0;
    if (!b.U32(&s) || s > kMaxUnpackedBytes) return false;
    auto* block = static_cast<uint8_t*>(AllocFill(s ? s : 1));
    if (!block) return false;
    const bool ok = vpa9 ? b.Pieced(block, s, true) : b.Packed(block, s);
    if (ok) CVPackLoadBuffer::Read(&p.packs[i], block, s);
    MemFree(block);
    if (!ok) return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    int32_t k = 0;
    if (!b.I32(&k)) return false;
    if (k <= 0) continue;
    const int64_t bytes = static_cast<int64_t>(k) * (sixteen ? 2 : 4);
    if (bytes > kMaxUnpackedBytes) return false;
    auto* data = static_cast<uint8_t*>(AllocFill(bytes));
    if (!data) return false;
    const bool ok = vpa9 ? b.Pieced(data, bytes, true) : b.Packed(data, bytes);
    if (ok) CopyIndices(&p.index[i], data, k, sixteen);
    MemFree(data);
    if (!ok) return false;
  }
  return true;
}

void ReadVertexPacks(Reader& r, Body& b, uint32_t tag) {
  CNode* node = r.Node();
  if (!CNode::TakesMesh(node)) return;
  const uint32_t flags = r.options->loadFlags;
  const bool uncached = (flags & kModelLoadUncachedColl) && (node->m_flags & 0x4);
  bool have = false;
  if (!uncached) {
    VPackSet* set = nullptr;
    CVPackV100* packs = nullptr;
    VPackIndex* index = nullptr;
    int32_t count = 0;
    if (MeshCacheFind(node->m_filename, node->m_name, flags, 0, &set, &packs, &index, &count) >= 0) {
      DropPacks(node);
      node->m_vpackset = set;
      node->m_vpack = packs;
      node->m_vpackindex = index;
      node->m_vpackcount = count;
      have = true;
    }
  }
  if (!have) {
    PackRead p;
    bool ok = false;
    if (tag == It3Tag("VPAC") || tag == It3Tag("VPA2")) {
      ok = ReadVpacFamily(b, p, tag == It3Tag("VPA2"));
    } else if (tag == It3Tag("VP11") || tag == It3Tag("VPAX") || tag == It3Tag("VPA9")) {
      ok = ReadBlockFamily(b, p, tag);
    } else {
      ok = ReadStreamFamily(b, p, tag);
    }
    if (!ok) {
      ErrorLog("CNode::Load2 : %s : vertex packs cut short or refused.\n", node->m_name);
      p.Free();
      return;
    }
    if (node->m_vpackset || node->m_vpack) {
      ErrorLog("%s", tag == It3Tag("VPA2") ? "load2 obj2" : tag == It3Tag("VPAC") ? "load2obj" : "load2 obj3");
      DropPacks(node);
    }
    auto* set = static_cast<VPackSet*>(AllocZero(sizeof(VPackSet)));
    if (!set) {
      p.Free();
      return;
    }
    new (set) VPackSet();
    node->m_vpackset = set;
    node->m_vpack = p.packs;
    node->m_vpackindex = p.index;
    node->m_vpackcount = p.count;
    if (!uncached) MeshCacheAdd(set, p.packs, p.index, p.count, node->m_filename, node->m_name);
  }
  if (!r.boundsGiven) node->CalcBounds();
}

// ---- Skin ------------------------------------------------------------------------------------

CSkinBind* SkinFor(CNode* node, int32_t n) {
  if (node->m_skin && !node->m_skin->m_nobones) return node->m_skin;
  if (node->m_skin) CSkinBind::Free(node->m_skin);
  node->m_skin = CSkinBind::NewFull(n);
  return node->m_skin;
}

void StoreBindMatrices(CSkinBind* skin, const uint8_t* matrices, int32_t count, int32_t stride) {
  for (int32_t i = 0; i < count; ++i) std::memcpy(skin->m_names2[i], matrices + static_cast<int64_t>(i) * stride, sizeof(Matrix44));
}

void ReadSkin(Reader& r, Body& b, uint32_t tag) {
  CNode* node = r.Node();
  uint32_t q = 0;
  char rootName[kIt3NameBytes];
  uint32_t word = 0;
  const bool bon3 = tag == It3Tag("BON3");
  if (bon3 && !b.U32(&q)) return;
  if (!b.Raw(rootName, sizeof(rootName)) || !b.U32(&word)) return;
  rootName[kIt3NameBytes - 1] = '\0';
  int32_t bones = bon3 ? static_cast<int32_t>(word > 0x7000 ? 0x7000 : word) : static_cast<int32_t>(word & 0xffff);
  CSkinBind* skin = SkinFor(node, bon3 ? bones : kIt3BoneEntries - kSkinSpareSlots);
  if (!skin) return;
  const int32_t capacity = skin->m_slotcount + kSkinSpareSlots;
  const int32_t stored = bones;
  if (bones > capacity) {
    ErrorLog("CNode::Load2 : %s : %d bones, room for %d; the rest is skipped.\n", node->m_name, bones, capacity);
    bones = capacity;
  }
  std::memcpy(skin->m_rootname, rootName, sizeof(rootName));
  skin->m_bonecount = static_cast<int16_t>(bones);
  Temp temp{r.scratch, kScratchBytes};
  const int64_t nameBytes = static_cast<int64_t>(stored) * kIt3NameBytes;
  uint8_t* names = temp.Get(nameBytes > 0 ? nameBytes : 1);
  if (!names) return;
  const bool packed = tag != It3Tag("BONE");
  if (nameBytes > 0 && !(packed ? b.Packed(names, nameBytes) : b.Raw(names, nameBytes))) {
    ErrorLog("CNode::Load2 : %s : bone names cut short.\n", node->m_name);
    skin->m_bonecount = 0;
    return;
  }
  for (int32_t i = 0; i < bones; ++i) {
    std::memcpy(skin->m_names[i], names + static_cast<int64_t>(i) * kIt3NameBytes, kIt3NameBytes);
    skin->m_names[i][kIt3NameBytes - 1] = '\0';
  }
  Temp mtemp{r.scratch, kScratchBytes};
  if (tag == It3Tag("BONE")) {
    const int64_t bytes = static_cast<int64_t>(kIt3BoneEntries) * kIt3BoneEntryBytes;
    uint8_t* m = mtemp.Get(bytes);
    if (m && b.Raw(m, bytes)) StoreBindMatrices(skin, m, capacity < kIt3BoneEntries ? capacity : kIt3BoneEntries, kIt3BoneEntryBytes);
  } else if (tag == It3Tag("BON2")) {
    uint8_t* m = mtemp.Get(kIt3Bon2MatrixBytes);
    if (m && b.Packed(m, kIt3Bon2MatrixBytes)) {
      StoreBindMatrices(skin, m, capacity < kIt3BoneEntries ? capacity : kIt3BoneEntries, sizeof(Matrix44));
      SkipPacked(r.file);
      SkipPacked(r.file);
    }
  } else {
    const int64_t entries = static_cast<int64_t>(q) + 4;
    const int64_t bytes = entries * static_cast<int64_t>(sizeof(Matrix44));
    uint8_t* m = bytes <= kMaxUnpackedBytes ? mtemp.Get(bytes) : nullptr;
    if (m && b.Packed(m, bytes)) {
      int64_t use = bones < entries ? bones : entries;
      StoreBindMatrices(skin, m, static_cast<int32_t>(use), sizeof(Matrix44));
      SkipPacked(r.file);
    }
  }
}

// ---- Plugs -----------------------------------------------------------------------------------

bool ReadPlugSlot(CNode* node, Body& b, int32_t g, uint32_t size, bool packed) {
  if (size > kMaxUnpackedBytes || (!packed && size > static_cast<uint64_t>(b.Left()))) return false;
  MemFree(node->m_plugdata[g]);
  node->m_plugdata[g] = nullptr;
  node->m_plugtag[g] = 0;
  void* data = size < 4 ? AllocZero(4) : AllocFill(size);
  if (!data) return false;
  const bool ok = size == 0 || (packed ? b.Packed(data, size) : b.Raw(data, size));
  if (!ok) {
    MemFree(data);
    return false;
  }
  // A plug buffer begins with its byte length, which copies trust: never more than was read.
  uint32_t stated = 0;
  std::memcpy(&stated, data, 4);
  if (stated > size || size < 4) {
    if (size >= 4) ErrorLog("CNode::Load2 : %s : plug %d states %u bytes, holds %u.\n", node->m_name, g, stated, size);
    std::memcpy(data, &size, 4);
  }
  node->m_plugdata[g] = data;
  return true;
}

}  // namespace

// The plug chunks, shared with the motion reader.
bool ReadPlugChunk(CNode* node, FileRecord* file, int64_t end, uint32_t tag) {
  Body b = Body::Of(file, end);
  const bool packed = tag == It3Tag("PLU2") || tag == It3Tag("PLU3");
  if (tag == It3Tag("PLUG") || tag == It3Tag("PLU2")) {
    for (int32_t g = 0; g < kIt3PlugSlots; ++g) {
      uint32_t present = 0;
      if (!b.U32(&present)) return false;
      if (!present) continue;
      uint32_t size = 0;
      uint32_t plugTag = 0;
      if (!b.U32(&size) || !ReadPlugSlot(node, b, g, size, packed) || !b.U32(&plugTag)) return false;
      node->m_plugtag[g] = static_cast<int32_t>(plugTag);
    }
    return true;
  }
  uint32_t present[kIt3PlugSlots];
  if (!b.Raw(present, sizeof(present))) return false;
  for (int32_t g = 0; g < kIt3PlugSlots; ++g) {
    if (!present[g]) continue;
    uint32_t size = 0;
    uint32_t plugTag = 0;
    if (!b.U32(&size) || !b.U32(&plugTag) || !ReadPlugSlot(node, b, g, size, packed)) return false;
    node->m_plugtag[g] = static_cast<int32_t>(plugTag);
  }
  return true;
}

// Reads the five tracks of a key-animation chunk into anim; false when the body is bad.
bool ReadKeyTracks(CNodeAnim* anim, FileRecord* file, int64_t end, uint32_t tag, uint8_t* scratch, int64_t scratchBytes) {
  Body b = Body::Of(file, end);
  uint8_t channel[5] = {};
  if (tag == It3Tag("KAN4")) {
    for (int32_t t = 0; t < 5; ++t) {
      uint32_t n = 0;
      if (!b.U32(&n) || static_cast<int64_t>(n) * kIt3KeyBytes > b.Left()) return false;
      CKeyTrack& track = anim->tracks[t];
      if (n > 0 && !track.Reserve(static_cast<int32_t>(n) + 1, false)) return false;
      for (uint32_t k = 0; k < n; ++k) {
        uint8_t rec[kIt3KeyBytes];
        if (!b.Raw(rec, sizeof(rec))) return false;
        int32_t frame;
        float v[4];
        std::memcpy(&frame, rec, 4);
        std::memcpy(v, rec + 4, 16);
        KeyBuild key;
        KeyBuildInit(&key);
        KeyBuildSetValue(&key, v[0], v[1], v[2], v[3]);
        KeyBuildSetMode(&key, rec[20]);
        track.InsertKey(frame, &key);
        if (k == 0) track.flags |= rec[20];
      }
      uint32_t c = 0;
      if (t == 2 || t == 3) {
        b.U32(&c);
        channel[t == 2 ? 0 : 2] = static_cast<uint8_t>(c);
        b.U32(&c);
        channel[t == 2 ? 1 : 3] = static_cast<uint8_t>(c);
      } else if (t == 4) {
        b.U32(&c);
        channel[4] = static_cast<uint8_t>(c);
      }
    }
  } else {
    uint32_t head[10];
    if (!b.Raw(head, sizeof(head))) return false;
    for (int32_t c = 0; c < 5; ++c) channel[c] = static_cast<uint8_t>(head[5 + c]);
    for (int32_t t = 0; t < 5; ++t) {
      const uint32_t n = head[t];
      if (n == 0) continue;
      CKeyTrack& track = anim->tracks[t];
      if (tag == It3Tag("KAN7")) {
        uint32_t s = 0;
        if (!b.U32(&s) || s > kMaxUnpackedBytes) return false;
        Temp temp{scratch, scratchBytes};
        uint8_t* block = temp.Get(s ? s : 1);
        if (!block || !b.Packed(block, s)) return false;
        track.LoadBlock(block, s);
        continue;
      }
      const bool kan6 = tag == It3Tag("KAN6");
      const int64_t perKey = kan6 ? 16 + 2 + 2 + 1 : 4 + 16 + 1;
      if (n > 0x7fffffff / perKey || static_cast<int64_t>(n) * perKey > b.Left()) return false;
      PackedKeySource src;
      if (!PackedKeyGrow(&src, static_cast<int32_t>(n))) return false;
      src.count = static_cast<int32_t>(n);
      bool ok;
      if (kan6) {
        ok = b.Raw(src.values, 16LL * n) && b.Raw(src.frames16, 2LL * n) && b.Raw(src.codes, 2LL * n) && b.Raw(src.flags, n);
      } else {
        ok = b.Raw(src.frames, 4LL * n) && b.Raw(src.values, 16LL * n) && b.Raw(src.flags, n);
      }
      if (ok) {
        int32_t* frames = src.frames;
        int16_t* frames16 = src.frames16;
        uint16_t* codes = src.codes;
        if (kan6) {
          src.frames = nullptr;
          ok = track.BuildFromPacked16(&src, t == kTrackRot);
        } else {
          src.frames16 = nullptr;
          src.codes = nullptr;
          ok = track.BuildFromPacked(&src, t == kTrackRot);
        }
        src.frames = frames;
        src.frames16 = frames16;
        src.codes = codes;
      }
      PackedKeyFree(&src);
      if (!ok) return false;
    }
  }
  anim->m_hascolor = channel[0];
  anim->m_inheritcolor = channel[1];
  anim->m_hascoloradd = channel[2];
  anim->m_inheritcoloradd = channel[3];
  anim->m_rotbyte = channel[4];
  return true;
}

// Reads a matrix-animation body (frame count, then the frames) into new blocks.
bool ReadMatrixFrames(FileRecord* file, int64_t end, bool packed, int32_t* outCount, Matrix44** outFrames) {
  Body b = Body::Of(file, end);
  uint32_t f = 0;
  if (!b.U32(&f)) return false;
  const int64_t bytes = static_cast<int64_t>(f) * static_cast<int64_t>(sizeof(Matrix44));
  if (f == 0 || bytes > kMaxUnpackedBytes || (!packed && bytes > b.Left())) return false;
  auto* frames = static_cast<Matrix44*>(AllocFill(bytes));
  if (!frames) return false;
  if (!(packed ? b.Packed(frames, bytes) : b.Raw(frames, bytes))) {
    MemFree(frames);
    return false;
  }
  *outCount = static_cast<int32_t>(f);
  *outFrames = frames;
  return true;
}

void LogMatrixAnimWarning(const CNode* node) {
  ErrorLog(
      "ファイル[%s.it3]　ノード[%s]\n\nマトリクスアニメーションを使っているノードがいます。\n"
      "メモリを非常に圧迫するので直ちに修正して下さい。\n",
      node->m_filename, node->m_name);
}

namespace {

void ReadKeyAnim(Reader& r, Body& b, uint32_t tag) {
  CNode* node = r.Node();
  // Look up before giving the old record back, so a record only this node holds is found.
  CNodeAnim* found = nullptr;
  const bool hit = KeyMotionFind(node->m_filename, node->m_folder, node->m_name, false, &found) >= 0;
  node->ReleaseAnim();
  if (hit) {
    node->m_animat = found;
    return;
  }
  NewAnimRecord(node);
  if (!node->m_animat) return;
  if (!ReadKeyTracks(node->m_animat, r.file, b.end, tag, r.scratch, kScratchBytes)) {
    ErrorLog("CNode::Load2 : %s : key animation cut short.\n", node->m_name);
    node->ReleaseAnim();
    return;
  }
  CNodeAnim* anim = node->m_animat;
  if (tag == It3Tag("KAN5") || tag == It3Tag("KAN6")) {
    const bool keyed = (node->m_flags & kNodeKeyAnimated) != 0;
    const char* words[5] = {"位置", "回転", "拡縮", "色", "汎用"};
    const bool check[5] = {keyed, keyed, keyed && !node->m_iscamera, anim->m_hascolor != 0, anim->m_hascoloradd != 0};
    for (int32_t t = 0; t < 5; ++t) {
      if (check[t] && anim->tracks[t].count == 0)
        ErrorLog("[%s.it3]:[%s] ノードモーションキーフレーム　%sキーが存在しない\n", node->m_filename, node->m_name, words[t]);
    }
  }
  KeyMotionAdd(anim, node->m_filename, node->m_folder, node->m_name);
  bool moves = false;
  for (const CKeyTrack& t : anim->tracks) moves = moves || t.count > 1;
  if (!CNode::IsCamera(node) && !anim->m_hascolor && !anim->m_hascoloradd && !moves) node->ReleaseAnim();
}

void ReadMatrixAnim(Reader& r, Body& b, bool packed) {
  CNode* node = r.Node();
  if (CNode::IsCamera(node)) return;
  node->ReleaseMatAnim();
  int32_t* id = nullptr;
  Matrix44* frames = nullptr;
  int32_t count = 0;
  if (MatMotionFind(node->m_filename, node->m_folder, node->m_name, false, &id, &frames, &count) >= 0) {
    node->m_matanimid = id;
    node->m_matanim = frames;
    node->m_matanimcount = count;
    return;
  }
  if (!ReadMatrixFrames(r.file, b.end, packed, &count, &frames)) {
    ErrorLog("CNode::Load2 : %s : matrix animation cut short.\n", node->m_name);
    return;
  }
  id = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
  if (!id) {
    MemFree(frames);
    return;
  }
  *id = -1;
  LogMatrixAnimWarning(node);
  node->m_matanimid = id;
  node->m_matanim = frames;
  node->m_matanimcount = count;
  MatMotionAdd(id, frames, count, node->m_filename, node->m_folder, node->m_name);
}

void ReadCollision(Reader& r, Body& b, bool wide) {
  CNode* node = r.Node();
  const int64_t bytes = b.Left();
  Temp temp{r.scratch, kScratchBytes};
  uint8_t* body = temp.Get(bytes > 0 ? bytes : 1);
  if (!body || !b.Raw(body, bytes)) return;
  VPITree* tree = VPITreeRead(body, bytes, wide);
  if (!tree) return;
  if (node->m_colltree) VPITreeFree(node->m_colltree);
  node->m_colltree = tree;
}

void ReadConstraint(CNode* node, Body& b) {
  uint8_t rec[kIt3ConstraintBytes];
  if (!b.Raw(rec, sizeof(rec))) return;
  uint32_t v, type, length, tail;
  float weight;
  std::memcpy(&v, rec, 4);
  std::memcpy(&type, rec + 68, 4);
  std::memcpy(&weight, rec + 72, 4);
  std::memcpy(&length, rec + 76, 4);
  std::memcpy(&tail, rec + 112, 4);
  char target[kIt3NameBytes];
  std::memcpy(target, rec + 4, sizeof(target));
  target[kIt3NameBytes - 1] = '\0';
  node->DeleteConstrain();
  if (v > 256 || length != 32 || tail != 0) {
    ErrorLog("CNodeConstrain unknown data.\n");
    return;
  }
  node->SetConstrain(target, static_cast<int32_t>(type));
  if (!node->m_constrain) return;
  node->m_constrain->SetWeight(weight);
  SetConstrainData(node->m_constrain, static_cast<int32_t>(type), rec + 80);
}

void ReadIk(CNode* node, Body& b, bool limits) {
  if (!node->m_swing) node->m_swing = NewNodeIK();
  if (!node->m_swing) return;
  if (limits) {
    float v[8];
    if (!b.Raw(v, sizeof(v))) return;
    node->m_swing->minAngle = Vec4{v[0], v[1], v[2], v[3]};
    node->m_swing->maxAngle = Vec4{v[4], v[5], v[6], v[7]};
  } else {
    float w[5];
    if (!b.Raw(w, sizeof(w))) return;
    node->m_swing->stiffness = w[0];
    node->m_swing->velocityGain = w[1];
    node->m_swing->damping = w[2];
    node->m_swing->maxStep = w[3];
    node->m_swing->gravity = w[4];
  }
}

bool HandleChunk(Reader& r, const It3ChunkHead& head) {
  Body b = Body::Of(r.file, head.body + head.length);
  CNode* node = r.Node();
  const uint32_t tag = head.tag;
  switch (It3TagFamily(tag)) {
    case It3Family::kInfo:
      return ReadInfo(r, b);
    case It3Family::kInfs:
      node->m_state = 0;
      break;
    case It3Family::kInfz: {
      uint32_t w[4];
      if (b.Raw(w, sizeof(w))) node->m_state = w[3];
      break;
    }
    case It3Family::kChildren:
      ReadChildren(node, b);
      break;
    case It3Family::kBounds: {
      Vec4 v[3];
      if (b.Raw(v, sizeof(v))) {
        node->m_bboxmin = v[0];
        node->m_bboxmax = v[1];
        node->m_bsphere = v[2];
        r.boundsGiven = true;
      }
      break;
    }
    case It3Family::kZFunc: {
      uint32_t v = 0;
      if (b.U32(&v)) node->m_zfunc = static_cast<int32_t>(v);
      break;
    }
    case It3Family::kRenderType: {
      uint8_t v[kIt3Rty2Bytes] = {};
      if (tag == It3Tag("RTYP") && b.Raw(v, kIt3RtypBytes)) {
        node->m_rendertype = v[0];
        node->m_rendertype2 = v[4];
      } else if (tag == It3Tag("RTY2") && b.Raw(v, kIt3Rty2Bytes)) {
        node->m_rendertype = v[0];
        node->m_rendertype2 = v[5];
      }
      break;
    }
    case It3Family::kAlphaRef: {
      uint32_t v = 0;
      if (b.U32(&v)) node->m_alpharef = v > 255 ? 0 : static_cast<int32_t>(v);
      break;
    }
    case It3Family::kCamera: {
      uint8_t v[kIt3CameBytes];
      if (b.Raw(v, sizeof(v))) {
        node->m_iscamera = v[0];
        std::memcpy(node->m_camera, v + 1, 4);
      }
      break;
    }
    case It3Family::kLight:
      ReadLight(node, b, tag == It3Tag("LIGT") ? 1 : tag == It3Tag("LIG2") ? 2 : 3);
      break;
    case It3Family::kJoint:
      ReadJoint(node, b);
      break;
    case It3Family::kCellTable: {
      void* cdl = AllocZero(kIt3CdloBytes);
      if (cdl && b.Raw(cdl, kIt3CdloBytes)) {
        MemFree(node->m_cdl);
        node->m_cdl = cdl;
      } else {
        MemFree(cdl);
      }
      break;
    }
    case It3Family::kTexture:
      ReadTexture(r, b, tag == It3Tag("TEX2"));
      break;
    case It3Family::kMaterial:
      ReadMaterials(r, b, tag);
      break;
    case It3Family::kVertexPack:
      ReadVertexPacks(r, b, tag);
      break;
    case It3Family::kCollision:
      ReadCollision(r, b, tag == It3Tag("ATR2"));
      break;
    case It3Family::kSkin:
      ReadSkin(r, b, tag);
      break;
    case It3Family::kPlug:
      if (!ReadPlugChunk(node, r.file, b.end, tag)) ErrorLog("CNode::Load2 : %s : plug data cut short.\n", node->m_name);
      break;
    case It3Family::kKeyAnim:
      ReadKeyAnim(r, b, tag);
      break;
    case It3Family::kOldKeyAnim:
      ErrorLog("古いデータです。\n最新のModelexで再出力してください。\n");
      break;
    case It3Family::kMatrixAnim:
      ReadMatrixAnim(r, b, tag == It3Tag("MAN2"));
      break;
    case It3Family::kIk:
      ReadIk(node, b, tag == It3Tag("IKNG"));
      break;
    case It3Family::kConstraint:
      ReadConstraint(node, b);
      break;
    case It3Family::kUnknown:
      break;
  }
  return true;
}

bool IsAncestorOrSelf(const CNode* candidate, const CNode* node) {
  for (const CNode* n = node; n; n = n->m_parent)
    if (n == candidate) return true;
  return false;
}

void LinkTree(Reader& r) {
  const int32_t total = r.count + 1;
  uint8_t* linked = r.scratch;
  std::memset(linked, 0, static_cast<size_t>(total));
  for (int32_t pi = 0; pi < total; ++pi) {
    CNode* p = r.nodes[pi];
    if (!p->m_childnames) continue;
    for (int32_t j = 0; j < p->m_childcount; ++j) {
      const char* name = p->m_childnames[j];
      for (int32_t qi = 0; qi < total; ++qi) {
        CNode* q = r.nodes[qi];
        if (linked[qi] || std::strcmp(q->m_name, name) != 0) continue;
        // A link to the root, the node itself or one of its ancestors would close a loop.
        if (qi == 0 || IsAncestorOrSelf(q, p)) {
          ErrorLog("CNode::Load2 : %s : child %s would make a loop; left out.\n", p->m_name, name);
          break;
        }
        linked[qi] = 1;
        p->m_children[j] = q;
        q->m_parent = p;
        break;
      }
    }
  }
  // Mark first: releasing an unlinked node frees the nodes linked below it as well.
  for (int32_t i = 1; i < total; ++i) linked[i] = r.nodes[i]->m_parent ? 0 : 1;
  for (int32_t i = 1; i < total; ++i) {
    if (!linked[i]) continue;
    CNode* n = r.nodes[i];
    n->Release(0);
    n->~CNode();
    MemFree(n);
  }
}

// Gives back the nodes a refused read made; none of them is linked yet.
void DropMadeNodes(Reader& r) {
  for (int32_t i = 1; i <= r.count; ++i) {
    CNode* n = r.nodes[i];
    n->m_childcount = 0;  // the slots are still empty; nothing to walk
    n->Release(0);
    n->~CNode();
    MemFree(n);
  }
}

}  // namespace

bool TexHandOver::Push(int32_t slot) {
  if (count == capacity) {
    const int32_t grown = capacity ? capacity * 2 : 256;
    auto* more = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(grown)));
    if (!more) {
      ErrorLog("CNode::Load2 : texture list out of memory.\n");
      return false;
    }
    if (slots) std::memcpy(more, slots, sizeof(int32_t) * static_cast<size_t>(count));
    MemFree(slots);
    slots = more;
    capacity = grown;
  }
  slots[count++] = slot;
  return true;
}

void TexHandOver::Free() {
  MemFree(slots);
  slots = nullptr;
  count = 0;
  capacity = 0;
}

int32_t CNode::Load2(CNode* root, FileRecord* file, const It3ReadOptions& options) {
  auto* work = static_cast<uint8_t*>(MemAlloc(sizeof(CNode*) * kIt3MaxNodes + kScratchBytes));
  if (!work) {
    ErrorLog("CNode::Load2 : out of memory.\n");
    return 0;
  }
  Reader r;
  r.file = file;
  r.options = &options;
  r.nodes = reinterpret_cast<CNode**>(work);
  r.scratch = work + sizeof(CNode*) * kIt3MaxNodes;
  r.nodes[0] = root;
  It3ChunkHead head;
  bool more = It3ReadChunkHead(file, &head);
  while (more) {
    if (r.count >= kIt3MaxNodes - 1) {
      ErrorLog("node over");
      ErrorLog("%s", root->m_filename);
      DropMadeNodes(r);
      MemFree(work);
      return 0;
    }
    if (!It3TagIsText(head.tag)) {
      ErrorLog("CNode::Load2 : %s : bytes that are not a chunk at byte %lld; not loaded.", file->name,
               static_cast<long long>(head.body - kIt3ChunkHeadBytes));
      DropMadeNodes(r);
      root->m_childcount = 0;  // its slots are still empty
      root->Release(0);
      MemFree(work);
      return 0;
    }
    if (It3ChunkOverruns(file, head)) ErrorLog("CNode::Load2 : chunk runs past the end of the file.\n");
    if (!HandleChunk(r, head)) {
      ErrorLog("CNode::Load2 : node header cut short.\n");
    }
    It3NextChunk(file, head);
    more = It3ReadChunkHead(file, &head);
  }
  FinishNode(r);
  LinkTree(r);
  MemFree(work);
  return 1;
}

// ---- Draw preparation ----------------------------------------------------------------------

int32_t CNode::PreDraw(int32_t recurse) {
  const float* m = m_matrix.m;
  const bool identity = m[0] == 1.0f && m[5] == 1.0f && m[10] == 1.0f && m[1] == 0.0f && m[2] == 0.0f &&
                        m[4] == 0.0f && m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f && m[12] == 0.0f &&
                        m[13] == 0.0f && m[14] == 0.0f;
  if (identity) m_state |= kStateIdentity;
  MatrixDecompose(&m_matrix, &m_basescale, &m_baserot, &m_basepos);
  if ((m_lightflags & 0xf) == 0) {
    m_flags = (m_flags & ~0x40000000u) | ((m_lightflags & 0x20) ? 0x40000000u : 0u);
    m_flags = (m_flags & ~0x8000u) | ((m_lightflags & 0x40) ? 0x8000u : 0u);
  }
  m_state &= ~kStateListMark;
  int32_t result = 0;
  const bool drawable = !m_isbone && (m_flags & 0x24) != 0x24 && !(m_flags & 0xe00);
  if (drawable && m_vpack) {
    if (m_vpackset)
      m_vpackset->Build(m_vpack, m_vpackindex, m_vpackcount, m_material, m_materialcount, m_rendertype,
                        m_skin ? m_skin->m_bonecount : 0);
    if (!m_skin) {
      for (int32_t i = 0; i < m_vpackcount; ++i) {
        if (!m_vpack[i].palettecount) continue;
        m_vpack[i].palettecount = 0;
        std::memset(m_vpack[i].palette, 0, sizeof(m_vpack[i].palette));
      }
    }
    m_drawready = 1;
    result = 1;
  } else if (drawable && m_vpackcount == -1 && m_vpackset) {
    m_drawready = 1;
    result = 1;
  }
  if (recurse) {
    for (int32_t i = 0; i < m_childcount; ++i)
      if (m_children[i]) m_children[i]->PreDraw(1);
  }
  return result;
}
