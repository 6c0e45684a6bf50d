// Vertex packs: one drawable piece of a node's mesh as interleaved vertices whose layout a
// 16-bit element mask describes, with its bounds, material index and bone palette; and the
// pack's index list. Packs come from "VPAC" blocks or from the old 112-byte pack header with
// float or packed vertices, which are converted once into the compact 0x51d1 layout.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

// Element storage kinds.
enum VPackElementKind : uint32_t { kVPackFloats = 1, kVPackSignedBytes = 2, kVPackUnsignedBytes = 3 };

constexpr uint32_t kVPackPosition0 = 0x1;
constexpr uint32_t kVPackNormal0 = 0x10;
constexpr uint32_t kVPackColor0 = 0x40;
constexpr uint32_t kVPackColor1 = 0x80;
constexpr uint32_t kVPackTexCoord0 = 0x100;
constexpr uint32_t kVPackBlendWeights0 = 0x1000;
constexpr uint32_t kVPackBlendIndices0 = 0x4000;
constexpr uint32_t kVPackBlendIndices1 = 0x8000;
// The layout of converted old-format packs: 52-byte vertices.
constexpr uint32_t kVPackOldMask = 0x51d1;
constexpr int32_t kVPackOldStride = 52;
constexpr int32_t kVPackPaletteSize = 8;
// Storage of a pack's vertex data.
constexpr uint32_t kVPackStorageNone = 0;
constexpr uint32_t kVPackStorageHeap = 2;

// "VPAC" block layout.
constexpr int32_t kVPacHeaderBytes = 364;
constexpr uint32_t kVPacStructVersion = 0x10000;
// Old pack header and vertex records.
constexpr int32_t kPackHeaderBytes = 112;
constexpr int32_t kFloatVertexBytes = 112;
constexpr int32_t kPackedVertexBytes = 40;

// One element of one vertex, as GetElement gives it and SetElement takes it.
struct ElementValue {
  int32_t kind = 0;  // 0 four floats, 1 four signed bytes, 2 four unsigned bytes
  uint8_t data[16] = {};
};

// The old-format pack header: the 112 file bytes, then the pack's vertices. The vertex block
// either belongs to the header (Alloc) or is the caller's; dataBytes bounds what is read.
struct PackLoadHeader {
  uint8_t bytes[kPackHeaderBytes] = {};
  uint8_t* vertices = nullptr;
  int64_t dataBytes = 0;

  void Init();
  // Room for n float vertices in a block of the header's own.
  bool Alloc(int32_t n);
  void Free();
  bool OwnsVertices() const { return (bytes[16] & 1) != 0; }
  int32_t VertexCount() const;
};

// A pack starts with Init; Create and the readers release what it held before filling it.
struct CVPackV100 {
  Vec4 sphere;
  Vec4 boxmin;
  Vec4 boxmax;
  uint8_t* vertices;
  int32_t vertexcount;
  int32_t stride;
  uint32_t mask;
  int32_t elementcount;
  uint32_t kinds[16];
  uint32_t offsets[16];
  uint32_t sizes[16];
  uint32_t bits[16];
  uint32_t storage;
  int16_t material;
  uint8_t extrabyte;
  uint8_t palettecount;  // entries in use, 0 to 8
  int32_t palette[kVPackPaletteSize];

  void Init();
  void Release();
  // Lays out the elements of mask and allocates n zeroed vertices. False (pack empty) for
  // n <= 0 or a mask without elements.
  bool Create(int32_t n, uint32_t mask, uint32_t storage);
  // Copies every vertex of source into this pack from vertex `first`, element by element
  // when the layouts differ.
  bool Set(const CVPackV100& source, int32_t first);
  // This pack becomes a copy of source in the layout mask; doublesided appends a back-face
  // copy of every vertex whose position w is -1.
  bool CopyFrom(const CVPackV100& source, uint32_t mask, uint32_t storage, bool doublesided);
  // Builds a 0x51d1 pack from an old header: vertexkind 1 float vertices, 0 packed ones.
  bool FromLoadHeader(const PackLoadHeader& header, int32_t vertexkind);
  bool CalcBounds(const Vec4& margin, const Vec4& scale, bool withradius);
  bool GetElement(int32_t vertex, uint32_t bit, ElementValue* out) const;
  bool SetElement(int32_t vertex, uint32_t bit, const ElementValue& value);

  // The element of a mask bit: its slot in the tables, or -1.
  int32_t FindElement(uint32_t bit) const;
  // The bone of a blend-index value: palette entry k - 1 for k = 1..8; -1 for none (0, or a
  // value above 8, which would address past the palette).
  int32_t PaletteBone(uint32_t k) const;

 private:
  bool Layout(int32_t n, uint32_t mask, uint32_t storage, bool zero);
};

// Builds packs from "VPAC" blocks.
struct CVPackLoadBuffer {
  // A bad block is logged and leaves the pack as it was; a vertex count below 1 or a mask
  // without elements empties it without a message.
  static bool Read(CVPackV100* pack, const uint8_t* block, int64_t blockBytes);
};

// One pack's triangle list.
struct VPackIndex {
  uint32_t ownership;  // 0 points into a shared load buffer; 1 owned 32-bit; 2 owned 16-bit
  int32_t count;
  void* indices;

  void Init();
  void Free();  // frees an owned array; the list becomes empty
  bool Alloc(int32_t count, int32_t sixteenbit);
  bool CopyFrom(const VPackIndex* source);
  uint32_t At(int32_t i) const;
};

// Layout of a mask: the stride and element count, as Create lays it out.
int32_t VPackStrideOf(uint32_t mask, int32_t* elementcount = nullptr);

// A blend-index byte as the converted packs keep it: values above 8 become 0 ("none").
inline uint8_t ClampBlendIndex(uint8_t k) { return k > kVPackPaletteSize ? 0 : k; }
