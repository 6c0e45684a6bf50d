#include "writers/it3_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "writers/lz_writer.h"

namespace it3 {

namespace {

void Put(Bytes* out, const void* p, size_t n) {
  if (n == 0) return;
  const size_t at = out->size();
  out->resize(at + n);
  std::memcpy(out->data() + at, p, n);
}
void Put32(Bytes* out, uint32_t v) { Put(out, &v, 4); }
void PutF(Bytes* out, float v) { Put(out, &v, 4); }
void PutName(Bytes* out, const std::string& text, size_t size) {
  Bytes field(size, 0);
  if (size > 0 && !text.empty()) std::memcpy(field.data(), text.data(), std::min(size, text.size()));
  out->insert(out->end(), field.begin(), field.end());
}
void Pad(Bytes* out, size_t size) {
  if (out->size() < size) out->resize(size, 0);
}

}  // namespace

uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float LeF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

Bytes PackBlock(const Bytes& data, Packing packing) {
  if (packing == Packing::kBitStream) return lz::PackSingle(data.data(), data.size());
  std::vector<lz::TokenBlock> blocks;
  constexpr size_t kStoredMax = 65536;
  for (size_t at = 0; at < data.size(); at += kStoredMax) {
    blocks.push_back(lz::StoredBlock(data.data() + at, std::min(kStoredMax, data.size() - at)));
  }
  if (blocks.empty()) blocks.push_back(lz::StoredBlock(nullptr, 0));
  return lz::MultiBlockFile(blocks);
}

Writer& Writer::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
Writer& Writer::U16(uint16_t v) {
  Put(&bytes_, &v, 2);
  return *this;
}
Writer& Writer::U32(uint32_t v) {
  Put32(&bytes_, v);
  return *this;
}
Writer& Writer::F32(float v) {
  PutF(&bytes_, v);
  return *this;
}
Writer& Writer::Vec4(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
Writer& Writer::Raw(const void* data, size_t n) {
  if (n) Put(&bytes_, data, n);
  return *this;
}
Writer& Writer::Zeros(size_t n) {
  bytes_.resize(bytes_.size() + n, 0);
  return *this;
}
Writer& Writer::Name(const std::string& text, size_t size) {
  PutName(&bytes_, text, size);
  return *this;
}
Writer& Writer::Tag(const char* tag) { return Raw(tag, 4); }
Writer& Writer::Chunk(const char* tag, const Bytes& body) {
  return Head(tag, static_cast<uint32_t>(body.size())).Raw(body);
}
Writer& Writer::Head(const char* tag, uint32_t length) { return Tag(tag).U32(length); }
Writer& Writer::Packed(const Bytes& data, Packing packing) { return Raw(PackBlock(data, packing)); }
Writer& Writer::Pieced(const Bytes& data, bool vpa9, Packing packing) {
  constexpr size_t kPiece = 0x40000;
  if (data.empty()) {
    if (!vpa9) Packed(data, packing);
    return *this;
  }
  for (size_t at = 0; at < data.size(); at += kPiece) {
    Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + kPiece)));
    Packed(piece, packing);
  }
  return *this;
}

Bytes InfoBody(const std::string& name, const float matrix[16], uint32_t flags, float info1, int32_t collattr) {
  Bytes out;
  PutName(&out, name, 64);
  Put(&out, matrix, 64);
  Put32(&out, flags);
  PutF(&out, info1);
  Put32(&out, static_cast<uint32_t>(collattr));
  return out;
}

Bytes PackHeaderBytes(const OldPackHeader& h) {
  Bytes out(112, 0);
  std::memcpy(out.data(), h.sphere, 12);
  std::memcpy(out.data() + 20, &h.material, 2);
  std::memcpy(out.data() + 28, &h.vertexCount, 4);
  std::memcpy(out.data() + 32, h.boxmin, 16);
  std::memcpy(out.data() + 48, h.boxmax, 16);
  out[64] = h.extra;
  out[68] = h.paletteCount;
  std::memcpy(out.data() + 80, h.palette, 32);
  return out;
}

Bytes FloatVertexBytes(const FloatVertex& v) {
  float f[28] = {};
  std::memcpy(f, v.pos, 12);
  std::memcpy(f + 4, v.normal, 16);
  std::memcpy(f + 8, v.color0, 16);
  std::memcpy(f + 12, v.tex, 16);
  std::memcpy(f + 16, v.color1, 12);
  std::memcpy(f + 20, v.blendIndices, 16);
  std::memcpy(f + 24, v.weights, 16);
  Bytes out(112);
  std::memcpy(out.data(), f, 112);
  return out;
}

Bytes PackedVertexBytes(const PackedVertex& v) {
  Bytes out(40, 0);
  std::memcpy(out.data(), v.pos, 12);
  std::memcpy(out.data() + 12, v.uv, 8);
  std::memcpy(out.data() + 20, v.color0, 3);
  out[23] = v.alpha0;
  std::memcpy(out.data() + 24, v.color1, 3);
  std::memcpy(out.data() + 28, v.blendIndices, 4);
  std::memcpy(out.data() + 32, v.weights, 4);
  std::memcpy(out.data() + 36, v.normal, 3);
  return out;
}

int32_t MaskStride(uint32_t mask) {
  int32_t stride = 0;
  for (int i = 0; i < 16; ++i) {
    if (!(mask & (1u << i))) continue;
    bool floats = i < 4 || (i >= 8 && i < 12);
    stride += floats ? 16 : 4;
  }
  return stride;
}

Bytes VpacBytes(const VpacBlock& b) {
  Bytes out;
  Put(&out, "VPAC", 4);
  Put32(&out, b.version);
  Put(&out, b.sphere, 16);
  Put(&out, b.boxmin, 16);
  Put(&out, b.boxmax, 16);
  Put32(&out, static_cast<uint32_t>(b.vertexCount));
  Put32(&out, static_cast<uint32_t>(MaskStride(b.mask)));
  Put32(&out, b.mask);
  Pad(&out, 328);  // the element tables as written are not read
  Put(&out, &b.material, 2);
  out.push_back(b.extra);
  out.push_back(b.paletteCount);
  Put(&out, b.palette, 32);
  out.insert(out.end(), b.vertexData.begin(), b.vertexData.end());
  return out;
}

Bytes Material384Bytes(const Material384& m) {
  Bytes out;
  PutName(&out, m.name, 64);
  for (const std::string& t : m.textures) {
    PutName(&out, t, 32);
    Pad(&out, out.size() + 32);
  }
  Pad(&out, 372);
  Put32(&out, static_cast<uint32_t>(m.value));
  Pad(&out, 380);
  out.push_back(m.flags380);
  out.push_back(m.flags381);
  out.push_back(0);
  out.push_back(m.flags383);
  return out;
}

namespace {

void PutMate(Bytes* out, const MaterialVar& m, uint32_t version, size_t count) {
  Put(out, "MATE", 4);
  Put32(out, version);
  Put32(out, m.mateSize);
  Put32(out, static_cast<uint32_t>(m.nameLength));
  PutName(out, m.name, 64);
  Put32(out, static_cast<uint32_t>(m.textureStride));
  for (size_t i = 0; i < count; ++i) {
    PutName(out, i < m.textures.size() ? m.textures[i] : std::string(), static_cast<size_t>(std::max(0, m.textureStride)));
  }
}

}  // namespace

Bytes MaterialCurrentBytes(const MaterialVar& m) {
  int32_t p = static_cast<int32_t>(m.params.size() / 4);
  int32_t s = static_cast<int32_t>(m.samplers.size());
  Bytes out;
  Put(&out, "MATM", 4);
  Put32(&out, m.matmVersion);
  Put32(&out, m.matmSize);
  Put32(&out, 0);
  for (int32_t v : {m.blend, m.autoblend, m.option, m.alpharefselect, m.sides, m.value}) Put32(&out, static_cast<uint32_t>(v));
  Put32(&out, static_cast<uint32_t>(m.writtenP != INT32_MIN ? m.writtenP : p));
  Put32(&out, 0);
  Put32(&out, static_cast<uint32_t>(m.writtenS != INT32_MIN ? m.writtenS : s));
  Put(&out, m.params.data(), static_cast<size_t>(p) * 16);
  for (const MaterialSamplerSpec& sm : m.samplers) {
    for (int32_t v : {sm.filter, sm.mipbias, sm.addressU, sm.addressV}) Put32(&out, static_cast<uint32_t>(v));
  }
  Pad(&out, static_cast<size_t>(((p + s) * 16 + 115) & ~63));
  PutMate(&out, m, m.mateVersion, m.textures.size());
  return out;
}

Bytes MaterialLegacyBytes(const MaterialVar& m, int32_t legacyCount) {
  int32_t c = legacyCount != INT32_MIN ? legacyCount : static_cast<int32_t>(m.textures.size());
  Bytes out;
  Put(&out, "MATM", 4);
  Put32(&out, m.matmVersion == 0x10101 ? 0x10000 : m.matmVersion);
  Put32(&out, m.matmSize);
  Put32(&out, 0);
  for (int32_t v : {m.blend, m.autoblend, m.option, m.alpharefselect, m.sides, m.value}) Put32(&out, static_cast<uint32_t>(v));
  Bytes params(64, 0);
  std::memcpy(params.data(), m.params.data(), std::min<size_t>(64, m.params.size() * 4));
  out.insert(out.end(), params.begin(), params.end());
  Pad(&out, 108);
  Put32(&out, static_cast<uint32_t>(c));
  for (size_t i = 0; i < 4; ++i) {
    MaterialSamplerSpec sm = i < m.samplers.size() ? m.samplers[i] : MaterialSamplerSpec{0, 0, 0, 0};
    for (int32_t v : {sm.filter, sm.addressU, sm.addressV}) Put32(&out, static_cast<uint32_t>(v));
  }
  Pad(&out, 192);
  PutMate(&out, m, m.mateVersion == 0x10101 ? 0x10000 : m.mateVersion, std::max<size_t>(m.textures.size(), static_cast<size_t>(std::clamp(c, 0, 4))));
  return out;
}

Bytes ChildrenBody(const std::vector<std::string>& names) {
  Writer w;
  w.Name("", 64).U32(static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) w.Name(n, 64);
  return w.Data();
}

Bytes Vp11Body(const std::vector<MeshPack>& packs) {
  Writer w;
  w.U32(static_cast<uint32_t>(packs.size()));
  for (const MeshPack& p : packs) {
    const Bytes block = VpacBytes(p.block);
    w.U32(static_cast<uint32_t>(block.size())).Packed(block);
  }
  for (const MeshPack& p : packs) {
    Bytes indices(p.indices.size() * 4);
    if (!indices.empty()) std::memcpy(indices.data(), p.indices.data(), indices.size());
    w.U32(static_cast<uint32_t>(p.indices.size())).Packed(indices);
  }
  return w.Data();
}

VertexBuilder& VertexBuilder::Next() {
  data_.resize(data_.size() + static_cast<size_t>(stride_), 0);
  ++count_;
  return *this;
}

int32_t VertexBuilder::Offset(uint32_t bit) const {
  if (!(mask_ & bit) || count_ == 0) return -1;
  int32_t offset = 0;
  for (int i = 0; i < 16 && (1u << i) != bit; ++i)
    if (mask_ & (1u << i)) offset += (i < 4 || (i >= 8 && i < 12)) ? 16 : 4;
  return offset;
}

VertexBuilder& VertexBuilder::Floats(uint32_t bit, float x, float y, float z, float w) {
  const int32_t at = Offset(bit);
  if (at < 0) return *this;
  const float f[4] = {x, y, z, w};
  std::memcpy(data_.data() + data_.size() - static_cast<size_t>(stride_) + static_cast<size_t>(at), f, 16);
  return *this;
}

VertexBuilder& VertexBuilder::Bytes4(uint32_t bit, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const int32_t at = Offset(bit);
  if (at < 0) return *this;
  const uint8_t v[4] = {a, b, c, d};
  std::memcpy(data_.data() + data_.size() - static_cast<size_t>(stride_) + static_cast<size_t>(at), v, 4);
  return *this;
}

VpacBlock VertexBuilder::Block(int16_t material) const {
  VpacBlock b;
  b.mask = mask_;
  b.vertexCount = count_;
  b.material = material;
  b.vertexData = data_;
  // Bounds of the positions (element 0 is the first position when the mask has one).
  if ((mask_ & 1u) && count_ > 0) {
    for (int c = 0; c < 3; ++c) b.boxmin[c] = 1e30f, b.boxmax[c] = -1e30f;
    for (int32_t v = 0; v < count_; ++v) {
      float p[3];
      std::memcpy(p, data_.data() + static_cast<size_t>(v) * static_cast<size_t>(stride_), 12);
      for (int c = 0; c < 3; ++c) b.boxmin[c] = std::min(b.boxmin[c], p[c]), b.boxmax[c] = std::max(b.boxmax[c], p[c]);
    }
    float r2 = 0.0f;
    for (int c = 0; c < 3; ++c) {
      b.sphere[c] = (b.boxmin[c] + b.boxmax[c]) * 0.5f;
      const float h = (b.boxmax[c] - b.boxmin[c]) * 0.5f;
      r2 += h * h;
    }
    b.sphere[3] = std::sqrt(r2);
  }
  return b;
}

Bytes Mat3Body(const std::vector<Material384>& materials) {
  Writer w;
  w.U32(static_cast<uint32_t>(materials.size()));
  for (const Material384& m : materials) w.Raw(Material384Bytes(m));
  return w.Data();
}

Bytes Bon3Body(const std::string& rootBone, const std::vector<std::string>& bones,
               const std::vector<std::string>& secondNames) {
  Writer names, second;
  for (const std::string& b : bones) names.Name(b, 64);
  for (size_t i = 0; i < bones.size() + 4; ++i) second.Name(i < secondNames.size() ? secondNames[i] : "", 64);
  Writer w;
  w.U32(static_cast<uint32_t>(bones.size())).Name(rootBone, 64).U32(static_cast<uint32_t>(bones.size()));
  w.Packed(names.Data()).Packed(second.Data()).Packed(second.Data());
  return w.Data();
}

Bytes Kan5Body(const Tracks& tracks) {
  Writer w;
  for (const auto& t : tracks.track) w.U32(static_cast<uint32_t>(t.size()));
  for (uint8_t c : tracks.channels) w.U32(c);
  for (const auto& t : tracks.track) {
    for (const Key& k : t) w.I32(k.frame);
    for (const Key& k : t) w.Vec4(k.value[0], k.value[1], k.value[2], k.value[3]);
    for (const Key& k : t) w.U8(k.type);
  }
  return w.Data();
}

void SkinBytes(const std::vector<Influence>& influences, uint8_t bones[4], uint8_t weights[4]) {
  std::vector<Influence> kept;
  for (const Influence& i : influences)
    if (i.weight > 0.0f && i.bone >= 0 && i.bone < 255) kept.push_back(i);
  std::stable_sort(kept.begin(), kept.end(), [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
  if (kept.size() > 4) kept.resize(4);
  for (int k = 0; k < 4; ++k) bones[k] = 0, weights[k] = 0;
  float total = 0.0f;
  for (const Influence& i : kept) total += i.weight;
  if (kept.empty() || !(total > 0.0f)) return;
  int32_t sum = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    bones[k] = static_cast<uint8_t>(kept[k].bone + 1);
    weights[k] = static_cast<uint8_t>(std::lround(kept[k].weight / total * 255.0f));
    sum += weights[k];
  }
  // Rounding may miss 255 by a step or two: the heaviest takes the difference.
  weights[0] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(weights[0]) + 255 - sum, 0, 255));
}

Bytes ModelBytes(const std::vector<NodeSpec>& nodes) {
  Writer w;
  for (const NodeSpec& n : nodes) {
    w.Chunk("INFO", InfoBody(n.name, n.matrix, n.flags, 0.0f, n.collattr));
    if (!n.children.empty()) w.Chunk("CHID", ChildrenBody(n.children));
    for (const auto& c : n.chunks) w.Chunk(c.first.c_str(), c.second);
  }
  return w.Data();
}

Bytes BoundsBody(const float min[4], const float max[4], const float sphere[4]) {
  Writer w;
  w.Vec4(min[0], min[1], min[2], min[3]).Vec4(max[0], max[1], max[2], max[3]);
  w.Vec4(sphere[0], sphere[1], sphere[2], sphere[3]);
  return w.Data();
}

void RotationKey(const float axis[3], float angle, float out[4]) {
  float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (!(len > 0.0f)) len = 1.0f;
  // The pose's quaternion turns the other way from a row matrix built with the same angle.
  const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  for (int i = 0; i < 3; ++i) out[i] = -axis[i] / len * s;
  out[3] = c;
}

Tracks TrsTracks(const std::vector<TrsKey>& keys, bool loop) {
  Tracks t;
  for (size_t i = 0; i < keys.size(); ++i) {
    const TrsKey& k = keys[i];
    const uint8_t type = static_cast<uint8_t>(0x4 | (i == 0 && loop ? 0x80 : 0));
    Key key;
    key.frame = k.frame;
    key.type = type;
    key.value[0] = k.translation[0], key.value[1] = k.translation[1], key.value[2] = k.translation[2], key.value[3] = 0;
    t.track[0].push_back(key);
    std::copy(k.rotation, k.rotation + 4, key.value);
    t.track[1].push_back(key);
    key.value[0] = k.scale[0], key.value[1] = k.scale[1], key.value[2] = k.scale[2], key.value[3] = 0;
    t.track[2].push_back(key);
  }
  return t;
}

namespace {

struct TreeBuild {
  const std::vector<CollTri>* tris;
  std::vector<float> lo, hi;  // per triangle box, 3 each
  struct Node {
    float lo[3], hi[3];
    int32_t child[2] = {0, 0};
    int32_t count = 0, first = 0;
  };
  std::vector<Node> nodes;
  std::vector<uint32_t> indices;
  int32_t leafSize;

  int32_t Build(std::vector<uint32_t> set) {
    const int32_t at = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
    Node box;
    for (int a = 0; a < 3; ++a) box.lo[a] = 1e30f, box.hi[a] = -1e30f;
    for (uint32_t t : set)
      for (int a = 0; a < 3; ++a) {
        box.lo[a] = std::min(box.lo[a], lo[3 * t + a]);
        box.hi[a] = std::max(box.hi[a], hi[3 * t + a]);
      }
    if (set.empty())
      for (int a = 0; a < 3; ++a) box.lo[a] = box.hi[a] = 0.0f;
    if (static_cast<int32_t>(set.size()) <= leafSize) {
      box.count = static_cast<int32_t>(set.size());
      box.first = static_cast<int32_t>(indices.size());
      indices.insert(indices.end(), set.begin(), set.end());
      nodes[static_cast<size_t>(at)] = box;
      return at;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (box.hi[a] - box.lo[a] > box.hi[axis] - box.lo[axis]) axis = a;
    auto centre = [&](uint32_t t) { return lo[3 * t + static_cast<size_t>(axis)] + hi[3 * t + static_cast<size_t>(axis)]; };
    std::stable_sort(set.begin(), set.end(), [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
    const auto half = set.begin() + static_cast<std::ptrdiff_t>(set.size() / 2);
    std::vector<uint32_t> left(set.begin(), half), right(half, set.end());
    const int32_t l = Build(std::move(left));
    const int32_t r = Build(std::move(right));
    box.child[0] = l;
    box.child[1] = r;
    nodes[static_cast<size_t>(at)] = box;
    return at;
  }
};

}  // namespace

Bytes CollisionTreeBody(const std::vector<CollTri>& triangles, bool wide, int32_t leafSize) {
  TreeBuild b;
  b.tris = &triangles;
  b.leafSize = std::max(1, leafSize);
  Writer tri;
  for (const CollTri& t : triangles) {
    float a[3], c[3], n[3];
    for (int k = 0; k < 3; ++k) a[k] = t.c[0][k] - t.c[1][k], c[k] = t.c[2][k] - t.c[1][k];
    n[0] = a[1] * c[2] - a[2] * c[1];
    n[1] = a[2] * c[0] - a[0] * c[2];
    n[2] = a[0] * c[1] - a[1] * c[0];
    const float d = -(n[0] * t.c[1][0] + n[1] * t.c[1][1] + n[2] * t.c[1][2]);
    tri.F32(n[0]).F32(n[1]).F32(n[2]).F32(d);
    for (const auto& corner : t.c) tri.F32(corner[0]).F32(corner[1]).F32(corner[2]);
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min({t.c[0][k], t.c[1][k], t.c[2][k]});
      hi[k] = std::max({t.c[0][k], t.c[1][k], t.c[2][k]});
      b.lo.push_back(lo[k]);
      b.hi.push_back(hi[k]);
    }
    tri.F32(lo[0]).F32(lo[1]).F32(lo[2]).F32(hi[0]).F32(hi[1]).F32(hi[2]);
  }
  std::vector<uint32_t> all(triangles.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i);
  b.Build(std::move(all));
  // The narrow form's links and ranges are 16-bit.
  if (!wide && (b.nodes.size() > 65536 || b.indices.size() > 65535 || triangles.size() > 65536)) return {};
  Writer nodes, indices;
  for (const TreeBuild::Node& n : b.nodes) {
    nodes.F32(n.lo[0]).F32(n.lo[1]).F32(n.lo[2]).F32(n.hi[0]).F32(n.hi[1]).F32(n.hi[2]);
    if (wide) {
      nodes.I32(n.child[0]).I32(n.child[1]).I32(n.count).I32(n.first);
    } else {
      nodes.U16(static_cast<uint16_t>(n.child[0])).U16(static_cast<uint16_t>(n.child[1]));
      nodes.U16(static_cast<uint16_t>(n.count)).U16(static_cast<uint16_t>(n.first));
    }
  }
  for (uint32_t i : b.indices) wide ? indices.U32(i) : indices.U16(static_cast<uint16_t>(i));
  Writer w;
  w.U32(static_cast<uint32_t>(triangles.size())).U32(static_cast<uint32_t>(b.nodes.size()));
  w.U32(static_cast<uint32_t>(b.indices.size()));
  w.Packed(tri.Data()).Packed(nodes.Data()).Packed(indices.Data());
  return w.Data();
}

std::vector<std::pair<std::string, Bytes>> CollisionMeshChunks(const std::vector<CollTri>& triangles) {
  VertexBuilder v(kElemPosition);
  std::vector<uint32_t> indices;
  for (const CollTri& t : triangles)
    for (const auto& c : t.c) {
      indices.push_back(static_cast<uint32_t>(v.Count()));
      v.Next().Floats(kElemPosition, c[0], c[1], c[2], 1);
    }
  return {{"VP11", Vp11Body({{v.Block(0), indices}})}, {"ATRE", CollisionTreeBody(triangles)}};
}

}  // namespace it3
