// Writer of .it3 model files for the data tools and the tests: chunk heads, raw and packed
// bodies, pieced runs, the records inside vertex-pack and material chunks, and the bodies of
// child lists, skinned vertex packs, skin bindings and key-frame tracks. Plain standard C++
// over the packed-file writers, so benchmarks and fuzz seeds can use it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace it3 {

using Bytes = std::vector<uint8_t>;

// How a packed block is written: the stored multi-block form (blocks of at most 64 KiB kept as
// they are) or one bit-stream made by the greedy encoder.
enum class Packing { kStored, kBitStream };

Bytes PackBlock(const Bytes& data, Packing packing = Packing::kStored);

// Builds bytes front to back; every Put* appends little-endian.
class Writer {
 public:
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Writer& F32(float v);
  Writer& Vec4(float x, float y, float z, float w);
  Writer& Raw(const void* data, size_t n);
  Writer& Raw(const Bytes& data) { return Raw(data.data(), data.size()); }
  Writer& Zeros(size_t n);
  // A fixed-size name field: the text, NUL-padded (cut to size bytes, so it may lack a NUL).
  Writer& Name(const std::string& text, size_t size);
  Writer& Tag(const char* tag);
  // A chunk: head (tag, body length) then the body.
  Writer& Chunk(const char* tag, const Bytes& body);
  // A head whose stated length need not match what follows.
  Writer& Head(const char* tag, uint32_t length);
  // One packed block that unpacks to data.
  Writer& Packed(const Bytes& data, Packing packing = Packing::kStored);
  // A pieced run: packed blocks of 0x40000 bytes and a last one with the rest; for empty data
  // one empty block, or none with vpa9.
  Writer& Pieced(const Bytes& data, bool vpa9, Packing packing = Packing::kStored);

  const Bytes& Data() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// The 140-byte INFO body.
Bytes InfoBody(const std::string& name, const float matrix[16], uint32_t flags, float info1 = 0.0f,
               int32_t collattr = 0);

// The old 112-byte pack header.
struct OldPackHeader {
  float sphere[3] = {0, 0, 0};
  int16_t material = 0;
  int32_t vertexCount = 0;
  float boxmin[4] = {0, 0, 0, 0};
  float boxmax[4] = {0, 0, 0, 0};
  uint8_t extra = 0;
  uint8_t paletteCount = 0;
  int32_t palette[8] = {};  // as stored: 3 x the bone index
};
Bytes PackHeaderBytes(const OldPackHeader& h);

// The 112-byte float vertex.
struct FloatVertex {
  float pos[3] = {0, 0, 0};
  float normal[4] = {0, 0, 0, 0};
  float color0[4] = {0, 0, 0, 0};
  float tex[4] = {0, 0, 0, 0};
  float color1[3] = {0, 0, 0};
  float blendIndices[4] = {0, 0, 0, 0};  // as stored: 3 x index / 255
  float weights[4] = {0, 0, 0, 0};
};
Bytes FloatVertexBytes(const FloatVertex& v);

// The 40-byte packed vertex.
struct PackedVertex {
  float pos[3] = {0, 0, 0};
  float uv[2] = {0, 0};
  int8_t color0[3] = {0, 0, 0};
  uint8_t alpha0 = 0;
  int8_t color1[3] = {0, 0, 0};
  uint8_t blendIndices[4] = {0, 0, 0, 0};
  int8_t weights[4] = {0, 0, 0, 0};
  int8_t normal[3] = {0, 0, 0};
};
Bytes PackedVertexBytes(const PackedVertex& v);

// A "VPAC" block. vertexData is written as given (vertexCount x the mask's stride, or not).
struct VpacBlock {
  uint32_t version = 0x10000;
  float sphere[4] = {0, 0, 0, 0};
  float boxmin[4] = {0, 0, 0, 0};
  float boxmax[4] = {0, 0, 0, 0};
  int32_t vertexCount = 0;
  uint32_t mask = 0;
  int16_t material = 0;
  uint8_t extra = 0;
  uint8_t paletteCount = 0;
  int32_t palette[8] = {};
  Bytes vertexData;
};
Bytes VpacBytes(const VpacBlock& b);
// Stride of an element mask (four floats for positions and texture coordinates, four bytes
// for the rest).
int32_t MaskStride(uint32_t mask);

// The fixed 384-byte material record.
struct Material384 {
  std::string name;
  std::string textures[4];
  int32_t value = 0;
  uint8_t flags380 = 0;
  uint8_t flags381 = 0;
  uint8_t flags383 = 0;
};
Bytes Material384Bytes(const Material384& m);

// The variable material record: MATM then MATE, current (0x10101) or old (0x10000) layout.
struct MaterialSamplerSpec {
  int32_t filter = 1;
  int32_t mipbias = 0;
  int32_t addressU = 0;
  int32_t addressV = 0;
};
struct MaterialVar {
  int32_t blend = 0, autoblend = 0, option = 0, alpharefselect = 0, sides = 0, value = 255;
  std::vector<float> params;  // four floats per parameter (current layout: P = size / 4)
  std::vector<MaterialSamplerSpec> samplers;
  std::string name;
  int32_t nameLength = 64;  // N as written
  std::vector<std::string> textures;
  int32_t textureStride = 32;  // T
  // Overrides of what is written (INT32_MIN: the honest value).
  int32_t writtenP = INT32_MIN;
  int32_t writtenS = INT32_MIN;
  uint32_t matmSize = 0;  // the written size fields (0 is always within the limit)
  uint32_t mateSize = 0;
  uint32_t matmVersion = 0x10101;
  uint32_t mateVersion = 0x10101;
};
// Current layout: MATE at ((P + S) x 16 + 115) & ~63.
Bytes MaterialCurrentBytes(const MaterialVar& m);
// Old layout: six words, four parameters, C (= textures.size() unless legacyCount is set),
// four three-word samplers, MATE at 192.
Bytes MaterialLegacyBytes(const MaterialVar& m, int32_t legacyCount = INT32_MIN);

// A CHID body: the unused name field, the count and the child names.
Bytes ChildrenBody(const std::vector<std::string>& names);

// A VP11 body: per pack one "VPAC" block (packed), then per pack its 32-bit indices (packed).
struct MeshPack {
  VpacBlock block;
  std::vector<uint32_t> indices;
};
Bytes Vp11Body(const std::vector<MeshPack>& packs);

// Building a VPAC block's vertices element by element in the mask's layout (ascending bits,
// four floats for positions and texture coordinates, four bytes for the rest).
class VertexBuilder {
 public:
  explicit VertexBuilder(uint32_t mask) : mask_(mask), stride_(MaskStride(mask)) {}
  // Starts a new vertex (zeroed).
  VertexBuilder& Next();
  // Sets the element of a mask bit in the current vertex; bits outside the mask are ignored.
  VertexBuilder& Floats(uint32_t bit, float x, float y, float z, float w);
  VertexBuilder& Bytes4(uint32_t bit, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  int32_t Count() const { return count_; }
  // The block with its vertices, bounds and material.
  VpacBlock Block(int16_t material) const;

 private:
  int32_t Offset(uint32_t bit) const;
  uint32_t mask_;
  int32_t stride_;
  int32_t count_ = 0;
  Bytes data_;
};

// A MAT3 body: the count, then the 384-byte records.
Bytes Mat3Body(const std::vector<Material384>& materials);

// A BON3 body: the bone names, then the block the format names bind matrices, (bones + 4)
// entries of 64 bytes, which the binding reads as each slot's second name: the node it brings
// up to date before the bones (entry 0 must name one for the bone matrices to be computed);
// a last block of the same size is not read.
Bytes Bon3Body(const std::string& rootBone, const std::vector<std::string>& bones,
               const std::vector<std::string>& secondNames);

// A KAN5 body: five tracks (translation, rotation, scale, colour multiplier, colour addend)
// and five channel bytes. A key's type byte carries its interpolation (0x4 linear) and, on a
// track's first key, the loop bits (0x80 wrap).
struct Key {
  int32_t frame = 0;
  float value[4] = {0, 0, 0, 0};
  uint8_t type = 0x4;
};
struct Tracks {
  std::vector<Key> track[5];
  uint8_t channels[5] = {0, 0, 0, 0, 0};
};
Bytes Kan5Body(const Tracks& tracks);

// Little-endian reads for checks.
uint32_t Le32(const uint8_t* p);
float LeF32(const uint8_t* p);

// ---- Building whole models -------------------------------------------------------------------

// Vertex element bits of a pack's mask: position, colour, texture coordinate, the four blend
// weights (bytes summing to 255) and the four blend indices (slot + 1 of the skin's bone list;
// 0 is no bone).
constexpr uint32_t kElemPosition = 0x1, kElemColor = 0x40, kElemTexCoord = 0x100, kElemWeights = 0x1000,
                   kElemIndices = 0x4000;
constexpr uint32_t kMeshMask = kElemPosition | kElemColor | kElemTexCoord;
constexpr uint32_t kSkinMask = kMeshMask | kElemWeights | kElemIndices;

// Node flags a writer sets: collision geometry, not drawn, the vertical-cylinder volume, and
// key-frame animation; a volume that bodies push against, and one that attacks hit.
constexpr uint32_t kFlagCollision = 0x4, kFlagHidden = 0x20, kFlagCylinderVolume = 0x800, kFlagKeyAnimated = 0x100000;
constexpr uint32_t kFlagBodyVolume = 0x80, kFlagHurtVolume = 0x100;

// One bone's share of a skinned vertex: slot in the skin's bone list and weight.
struct Influence {
  int32_t bone = 0;
  float weight = 0.0f;
};
// The blend indices and weights of up to four influences (heaviest kept): weights scaled to
// bytes that sum to exactly 255, indices slot + 1. No influence gives all zeros.
void SkinBytes(const std::vector<Influence>& influences, uint8_t bones[4], uint8_t weights[4]);

// A node of a model file: its INFO, the CHID list of its children, then its other chunks in
// order. Nodes are written in the order given; the first is the root.
struct NodeSpec {
  std::string name;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t flags = 0;
  int32_t collattr = 0;
  std::vector<std::string> children;
  std::vector<std::pair<std::string, Bytes>> chunks;  // tag, body
};
Bytes ModelBytes(const std::vector<NodeSpec>& nodes);

// A BBOX body: box minimum and maximum (four values each, as the node keeps them) and the
// bounding sphere (centre, radius).
Bytes BoundsBody(const float min[4], const float max[4], const float sphere[4]);

// Key-frame tracks from whole poses: translation, rotation and scale of a node per frame.
// rotation is the key's quaternion (x, y, z, w); RotationKey makes the one whose pose matrix
// turns by angle about axis (rows are the turned axes, as node matrices are written).
struct TrsKey {
  int32_t frame = 0;
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
};
void RotationKey(const float axis[3], float angle, float out[4]);
// Linear keys on all three tracks; loop sets the wrap bits on each track's first key. Keys
// must come in ascending frame order.
Tracks TrsTracks(const std::vector<TrsKey>& keys, bool loop);

// A collision tree (ATRE, or ATR2 when wide) over triangles: a box hierarchy split at the
// median of the longest axis down to leaves of at most leafSize triangles. Each triangle's
// plane is n = (c0 - c1) x (c2 - c1), d = -(n . c1), as the loaded lists make it. Empty when
// the narrow form's 16-bit links cannot hold the tree.
struct CollTri {
  float c[3][3];
};
Bytes CollisionTreeBody(const std::vector<CollTri>& triangles, bool wide = false, int32_t leafSize = 4);
// The chunks of a collision mesh node over triangles: the triangles as one position-only pack
// (the loader keeps a tree only on a node with packs) and their tree.
std::vector<std::pair<std::string, Bytes>> CollisionMeshChunks(const std::vector<CollTri>& triangles);

}  // namespace it3
