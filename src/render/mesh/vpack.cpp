#include "render/mesh/vpack.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"

namespace {

struct ElementInfo {
  uint32_t kind;
  uint32_t size;
};

// Storage of the element of bit index i (0..15).
constexpr ElementInfo kElementTable[16] = {
    {kVPackFloats, 16},        {kVPackFloats, 16},        {kVPackFloats, 16},        {kVPackFloats, 16},
    {kVPackSignedBytes, 4},    {kVPackSignedBytes, 4},    {kVPackUnsignedBytes, 4},  {kVPackUnsignedBytes, 4},
    {kVPackFloats, 16},        {kVPackFloats, 16},        {kVPackFloats, 16},        {kVPackFloats, 16},
    {kVPackUnsignedBytes, 4},  {kVPackUnsignedBytes, 4},  {kVPackUnsignedBytes, 4},  {kVPackUnsignedBytes, 4},
};

// Offsets of the 0x51d1 elements.
constexpr int32_t kOldPos = 0;
constexpr int32_t kOldNormal = 16;
constexpr int32_t kOldColor0 = 20;
constexpr int32_t kOldColor1 = 24;
constexpr int32_t kOldTex0 = 28;
constexpr int32_t kOldWeights = 44;
constexpr int32_t kOldIndices = 48;

// v truncated and held to 0..255; NaN gives 0 (file floats may be anything). Written as
// select expressions so that they compile to min/max instructions, without branches.
constexpr uint8_t ByteClamped(float v) {
  float c = v > 0.0f ? v : 0.0f;  // NaN too
  c = c < 255.0f ? c : 255.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(c));
}


// A float truncated to an integer, low byte kept; values no integer holds give 0.
uint8_t LowByteOf(float v) {
  if (!(std::fabs(v) < 9.2e18f)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
}

bool IsSingleBit(uint32_t bit) { return bit != 0 && (bit & (bit - 1)) == 0; }

// Packed colour channel: a signed byte 0..127 stretched to 0..255 (by table: one per byte).
struct ChannelTable {
  uint8_t out[256] = {};
  constexpr ChannelTable() {
    for (int b = 0; b < 256; ++b) out[b] = ByteClamped(static_cast<float>(static_cast<int8_t>(b)) * 2.007874f + 0.5f);
  }
};
constexpr ChannelTable kChannels;
inline uint8_t PackedChannel(uint8_t b) { return kChannels.out[b]; }

// Four-lane steps of the conversions. With SSE2 each is a few vector instructions; the plain
// form gives the same bytes (max/min select the second operand for NaN, as the compares do).
#if defined(__SSE2__)
using Lanes = __m128;
inline Lanes Load4(const float* p) { return _mm_loadu_ps(p); }
inline Lanes Splat(float v) { return _mm_set1_ps(v); }
inline Lanes Max4(Lanes a, Lanes b) { return _mm_max_ps(a, b); }  // a > b ? a : b
inline Lanes Min4(Lanes a, Lanes b) { return _mm_min_ps(a, b); }  // a < b ? a : b
inline Lanes Mul4(Lanes a, Lanes b) { return _mm_mul_ps(a, b); }
inline Lanes Add4(Lanes a, Lanes b) { return _mm_add_ps(a, b); }
inline Lanes Div4(Lanes a, Lanes b) { return _mm_div_ps(a, b); }
inline Lanes NonNegativeOr(Lanes a, float other) {  // a >= 0 ? a : other
  Lanes mask = _mm_cmpge_ps(a, _mm_setzero_ps());
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, _mm_set1_ps(other)));
}
// ((a0 + a1) + a2) + a3, in every lane.
inline Lanes Sum4(Lanes a) {
  Lanes s = _mm_add_ss(a, _mm_shuffle_ps(a, a, 1));
  s = _mm_add_ss(s, _mm_shuffle_ps(a, a, 2));
  s = _mm_add_ss(s, _mm_shuffle_ps(a, a, 3));
  return _mm_shuffle_ps(s, s, 0);
}
inline float First(Lanes a) { return _mm_cvtss_f32(a); }
// Four signed bytes as floats.
inline Lanes SignedBytes4(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  __m128i x = _mm_cvtsi32_si128(word);
  x = _mm_srai_epi16(_mm_unpacklo_epi8(x, x), 8);
  x = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
  return _mm_cvtepi32_ps(x);
}
// Truncated to int32 and narrowed to bytes; the lanes hold -128..255 already.
inline void Bytes4(Lanes a, uint8_t* out, bool isSigned) {
  __m128i k = _mm_cvttps_epi32(a);
  k = _mm_packs_epi32(k, k);
  k = isSigned ? _mm_packs_epi16(k, k) : _mm_packus_epi16(k, k);
  uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(k));
  std::memcpy(out, &word, 4);
}
#else
struct Lanes {
  float v[4];
};
inline Lanes Load4(const float* p) {
  Lanes a;
  std::memcpy(a.v, p, 16);
  return a;
}
inline Lanes Splat(float v) { return Lanes{{v, v, v, v}}; }
template <typename F>
inline Lanes Each(Lanes a, Lanes b, F f) {
  for (int i = 0; i < 4; ++i) a.v[i] = f(a.v[i], b.v[i]);
  return a;
}
inline Lanes Max4(Lanes a, Lanes b) { return Each(a, b, [](float x, float y) { return x > y ? x : y; }); }
inline Lanes Min4(Lanes a, Lanes b) { return Each(a, b, [](float x, float y) { return x < y ? x : y; }); }
inline Lanes Mul4(Lanes a, Lanes b) { return Each(a, b, [](float x, float y) { return x * y; }); }
inline Lanes Add4(Lanes a, Lanes b) { return Each(a, b, [](float x, float y) { return x + y; }); }
inline Lanes Div4(Lanes a, Lanes b) { return Each(a, b, [](float x, float y) { return x / y; }); }
inline Lanes NonNegativeOr(Lanes a, float other) {
  for (float& x : a.v) x = x >= 0.0f ? x : other;
  return a;
}
inline Lanes Sum4(Lanes a) { return Splat(a.v[0] + a.v[1] + a.v[2] + a.v[3]); }
inline float First(Lanes a) { return a.v[0]; }
inline Lanes SignedBytes4(const uint8_t* p) {
  Lanes a;
  for (int i = 0; i < 4; ++i) a.v[i] = static_cast<float>(static_cast<int8_t>(p[i]));
  return a;
}
inline void Bytes4(Lanes a, uint8_t* out, bool /*isSigned*/) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(static_cast<int32_t>(a.v[i]));
}
#endif

// Four values held to [lo, hi] (NaN to lo), times scale plus add, truncated to bytes held to
// 0..255 (NaN to 0).
inline void FourBytes(Lanes x, float lo, float hi, float scale, float add, uint8_t* out) {
  x = Min4(Max4(x, Splat(lo)), Splat(hi));
  x = Add4(Mul4(x, Splat(scale)), Splat(add));
  Bytes4(Min4(Max4(x, Splat(0.0f)), Splat(255.0f)), out, false);
}

// Blend weights: a value that is not >= 0 counts as 1.0; each is divided by the sum (when it
// reaches 0.001) and scaled to a byte.
inline void ConvertWeights(Lanes w, uint8_t* out) {
  Lanes v = NonNegativeOr(w, 1.0f);
  Lanes sum = Sum4(v);
  if (!(First(sum) >= 0.001f)) {
    std::memset(out, 0, 4);
    return;
  }
  FourBytes(Div4(v, sum), -1e30f, 1e30f, 255.0f, 0.5f, out);
}

void ConvertFloatVertex(const uint8_t* src, uint8_t* dst) {
  float f[28];
  std::memcpy(f, src, sizeof(f));
  std::memcpy(dst + kOldPos, f, 12);
  WriteLeF32(dst + kOldPos + 12, 1.0f);
  // Normal: clamped to [-1, 1] first, so the product always fits a signed byte.
  Bytes4(Mul4(Min4(Max4(Load4(&f[4]), Splat(-1.0f)), Splat(1.0f)), Splat(127.0f)), dst + kOldNormal, true);
  FourBytes(Load4(&f[8]), 0.0f, 1.0f, 255.0f, 0.5f, dst + kOldColor0);
  FourBytes(Load4(&f[16]), 0.0f, 1.0f, 255.0f, 0.5f, dst + kOldColor1);  // float 19 is not read:
  dst[kOldColor1 + 3] = 0xFF;                                              // its byte is replaced
  std::memcpy(dst + kOldTex0, &f[12], 16);
  ConvertWeights(Load4(&f[24]), dst + kOldWeights);
  FourBytes(Mul4(Load4(&f[20]), Splat(0.33333334f)), 0.0f, 1.0f, 255.0f, 0.5f, dst + kOldIndices);
  for (int i = 0; i < 4; ++i) dst[kOldIndices + i] = ClampBlendIndex(dst[kOldIndices + i]);
}

void ConvertPackedVertex(const uint8_t* src, uint8_t* dst) {
  std::memcpy(dst + kOldPos, src, 12);
  WriteLeF32(dst + kOldPos + 12, 1.0f);
  dst[kOldNormal + 0] = src[36];
  dst[kOldNormal + 1] = src[37];
  dst[kOldNormal + 2] = src[38];
  dst[kOldNormal + 3] = 0x7F;
  for (int i = 0; i < 3; ++i) dst[kOldColor0 + i] = PackedChannel(src[20 + i]);
  dst[kOldColor0 + 3] = src[23];
  for (int i = 0; i < 3; ++i) dst[kOldColor1 + i] = PackedChannel(src[24 + i]);
  dst[kOldColor1 + 3] = 0;
  std::memcpy(dst + kOldTex0, src + 12, 8);
  std::memset(dst + kOldTex0 + 8, 0, 8);
  ConvertWeights(Mul4(SignedBytes4(src + 32), Splat(0.0078125f)), dst + kOldWeights);
  for (int i = 0; i < 4; ++i) dst[kOldIndices + i] = ClampBlendIndex(src[28 + i]);
}

// Blend-index bytes above 8 become "none" in every blend-index element of the pack.
void ClampBlendIndices(CVPackV100* pack) {
  for (uint32_t bit : {kVPackBlendIndices0, kVPackBlendIndices1}) {
    int32_t e = pack->FindElement(bit);
    if (e < 0) continue;
    uint8_t* p = pack->vertices + pack->offsets[e];
    for (int32_t v = 0; v < pack->vertexcount; ++v, p += pack->stride) {
      for (int i = 0; i < 4; ++i) p[i] = ClampBlendIndex(p[i]);
    }
  }
}

}  // namespace

int32_t VPackStrideOf(uint32_t mask, int32_t* elementcount) {
  int32_t stride = 0;
  int32_t count = 0;
  for (int i = 0; i < 16; ++i) {
    if (!(mask & (1u << i))) continue;
    stride += static_cast<int32_t>(kElementTable[i].size);
    ++count;
  }
  if (elementcount) *elementcount = count;
  return stride;
}

// PackLoadHeader

void PackLoadHeader::Init() {
  std::memset(bytes, 0, sizeof(bytes));
  vertices = nullptr;
  dataBytes = 0;
}

bool PackLoadHeader::Alloc(int32_t n) {
  if (OwnsVertices()) MemFree(vertices);
  vertices = nullptr;
  dataBytes = 0;
  bytes[16] &= static_cast<uint8_t>(~1u);
  if (n <= 0) return false;
  size_t size = static_cast<size_t>(n) * kFloatVertexBytes;
  vertices = static_cast<uint8_t*>(MemAlloc(size));
  if (!vertices) return false;
  std::memset(vertices, 0, size);
  dataBytes = static_cast<int64_t>(size);
  bytes[16] |= 1;
  return true;
}

void PackLoadHeader::Free() {
  if (OwnsVertices()) MemFree(vertices);
  vertices = nullptr;
  dataBytes = 0;
  bytes[16] &= static_cast<uint8_t>(~1u);
  bytes[68] = 0;
}

int32_t PackLoadHeader::VertexCount() const { return ReadLeS32(bytes + 28); }

// CVPackV100

void CVPackV100::Init() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void CVPackV100::Release() {
  if (storage == kVPackStorageHeap) MemFree(vertices);
  Init();
}

bool CVPackV100::Create(int32_t n, uint32_t newmask, uint32_t newstorage) { return Layout(n, newmask, newstorage, true); }

bool CVPackV100::Layout(int32_t n, uint32_t newmask, uint32_t newstorage, bool zero) {
  Release();
  if (n <= 0) return false;
  mask = newmask;
  uint32_t offset = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t bit = 1u << i;
    if (!(newmask & bit)) continue;
    kinds[elementcount] = kElementTable[i].kind;
    sizes[elementcount] = kElementTable[i].size;
    offsets[elementcount] = offset;
    bits[elementcount] = bit;
    offset += kElementTable[i].size;
    ++elementcount;
  }
  if (elementcount == 0) {
    Init();
    return false;
  }
  size_t bytes = static_cast<size_t>(n) * offset;
  vertices = static_cast<uint8_t*>(MemAlloc(bytes));
  if (!vertices) {
    Init();
    return false;
  }
  if (zero) std::memset(vertices, 0, bytes);
  vertexcount = n;
  stride = static_cast<int32_t>(offset);
  (void)newstorage;  // the vertex data always lives in the general heap
  storage = kVPackStorageHeap;
  return true;
}

int32_t CVPackV100::FindElement(uint32_t bit) const {
  for (int32_t e = 0; e < elementcount; ++e) {
    if (bits[e] == bit) return e;
  }
  return -1;
}

int32_t CVPackV100::PaletteBone(uint32_t k) const {
  if (k == 0 || k > kVPackPaletteSize) return -1;
  return palette[k - 1];
}

bool CVPackV100::Set(const CVPackV100& source, int32_t first) {
  if (first < 0 || static_cast<int64_t>(vertexcount) < static_cast<int64_t>(source.vertexcount) + first) {
    ErrorLog("CVPackV100::Set(), data size error.\n");
    return false;
  }
  if (source.vertexcount <= 0 || !source.vertices) return true;
  if (mask == source.mask) {
    std::memcpy(vertices + static_cast<size_t>(first) * stride, source.vertices,
                static_cast<size_t>(source.vertexcount) * source.stride);
    return true;
  }
  // Offsets resolved once per pack.
  uint32_t from[16];
  uint32_t to[16];
  uint32_t size[16];
  int32_t pairs = 0;
  for (int32_t e = 0; e < elementcount; ++e) {
    int32_t s = source.FindElement(bits[e]);
    if (s < 0) continue;
    from[pairs] = source.offsets[s];
    to[pairs] = offsets[e];
    size[pairs] = sizes[e];
    ++pairs;
  }
  const uint8_t* src = source.vertices;
  uint8_t* dst = vertices + static_cast<size_t>(first) * stride;
  for (int32_t v = 0; v < source.vertexcount; ++v, src += source.stride, dst += stride) {
    for (int32_t p = 0; p < pairs; ++p) std::memcpy(dst + to[p], src + from[p], size[p]);
  }
  return true;
}

bool CVPackV100::CopyFrom(const CVPackV100& source, uint32_t newmask, uint32_t newstorage, bool doublesided) {
  if (source.vertexcount < 1 || this == &source) return false;
  int32_t n = source.vertexcount;
  if (doublesided && n > INT32_MAX / 2) return false;
  if (!Create(doublesided ? 2 * n : n, newmask, newstorage)) return false;
  sphere = source.sphere;
  boxmin = source.boxmin;
  boxmax = source.boxmax;
  material = source.material;
  extrabyte = source.extrabyte;
  palettecount = source.palettecount;
  std::memcpy(palette, source.palette, sizeof(palette));
  Set(source, 0);
  if (doublesided) {
    Set(source, n);
    int32_t e = FindElement(kVPackPosition0);
    if (e >= 0) {
      for (int32_t v = n; v < 2 * n; ++v) WriteLeF32(vertices + static_cast<size_t>(v) * stride + offsets[e] + 12, -1.0f);
    }
  }
  return true;
}

bool CVPackV100::FromLoadHeader(const PackLoadHeader& header, int32_t vertexkind) {
  const uint8_t* h = header.bytes;
  int32_t n = header.VertexCount();
  if (n <= 0) return false;
  int64_t recordBytes = vertexkind == 1 ? kFloatVertexBytes : kPackedVertexBytes;
  if (!header.vertices || header.dataBytes < static_cast<int64_t>(n) * recordBytes) {
    ErrorLog("CVPackV100 : vertex data too short.\n");
    return false;
  }
  if (h[68] > kVPackPaletteSize) {
    ErrorLog("CVPackV100 : palette count error.\n");
    return false;
  }
  // Every byte of the 52-byte vertex is written below.
  if (!Layout(n, kVPackOldMask, kVPackStorageHeap, false)) return false;
  sphere = {ReadLeF32(h), ReadLeF32(h + 4), ReadLeF32(h + 8), 0.0f};
  std::memcpy(&boxmin, h + 32, 16);
  std::memcpy(&boxmax, h + 48, 16);
  std::memcpy(&material, h + 20, 2);
  extrabyte = h[64];
  palettecount = h[68];
  for (int i = 0; i < kVPackPaletteSize; ++i) palette[i] = ReadLeS32(h + 80 + 4 * i) / 3;
  const uint8_t* src = header.vertices;
  uint8_t* dst = vertices;
  if (vertexkind == 1) {
    for (int32_t v = 0; v < n; ++v, src += kFloatVertexBytes, dst += kVPackOldStride) ConvertFloatVertex(src, dst);
  } else {
    for (int32_t v = 0; v < n; ++v, src += kPackedVertexBytes, dst += kVPackOldStride) ConvertPackedVertex(src, dst);
  }
  return true;
}

bool CVPackV100::CalcBounds(const Vec4& margin, const Vec4& scale, bool withradius) {
  int32_t e = FindElement(kVPackPosition0);
  if (!vertices || vertexcount <= 0 || e < 0) return false;
  float lo[3] = {1e8f, 1e8f, 1e8f};
  float hi[3] = {-1e8f, -1e8f, -1e8f};
  const uint8_t* p = vertices + offsets[e];
  for (int32_t v = 0; v < vertexcount; ++v, p += stride) {
    for (int a = 0; a < 3; ++a) {
      float c = ReadLeF32(p + 4 * a);
      if (c < lo[a]) lo[a] = c;
      if (c > hi[a]) hi[a] = c;
    }
  }
  boxmin = {lo[0] - margin.x, lo[1] - margin.y, lo[2] - margin.z, -margin.w};
  boxmax = {hi[0] + margin.x, hi[1] + margin.y, hi[2] + margin.z, margin.w};
  sphere = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, 0.0f};
  if (withradius) {
    float s[3] = {scale.x, scale.y, scale.z};
    float sum = 0.0f;
    for (int a = 0; a < 3; ++a) {
      float half = (hi[a] - lo[a]) * 0.5f * (1.0f + s[a]);
      sum += half * half;
    }
    sphere.w = std::sqrt(sum);
  }
  return true;
}

bool CVPackV100::GetElement(int32_t vertex, uint32_t bit, ElementValue* out) const {
  int32_t e = IsSingleBit(bit) ? FindElement(bit) : -1;
  if (e < 0 || vertex < 0 || vertex >= vertexcount || !vertices) {
    *out = ElementValue{};
    return false;
  }
  *out = ElementValue{};
  out->kind = static_cast<int32_t>(kinds[e]) - 1;
  std::memcpy(out->data, vertices + static_cast<size_t>(vertex) * stride + offsets[e], sizes[e]);
  return true;
}

bool CVPackV100::SetElement(int32_t vertex, uint32_t bit, const ElementValue& value) {
  int32_t e = IsSingleBit(bit) ? FindElement(bit) : -1;
  if (e < 0 || vertex < 0 || vertex >= vertexcount || !vertices) return false;
  if (value.kind < 0 || value.kind > 2) return false;
  uint8_t* dst = vertices + static_cast<size_t>(vertex) * stride + offsets[e];
  if (kinds[e] == kVPackFloats) {
    float f[4];
    for (int i = 0; i < 4; ++i) {
      if (value.kind == 0) f[i] = ReadLeF32(value.data + 4 * i);
      else if (value.kind == 1) f[i] = static_cast<float>(static_cast<int8_t>(value.data[i]));
      else f[i] = static_cast<float>(value.data[i]);
    }
    std::memcpy(dst, f, 16);
  } else {
    for (int i = 0; i < 4; ++i) dst[i] = value.kind == 0 ? LowByteOf(ReadLeF32(value.data + 4 * i)) : value.data[i];
  }
  return true;
}

// CVPackLoadBuffer

bool CVPackLoadBuffer::Read(CVPackV100* pack, const uint8_t* block, int64_t blockBytes) {
  if (!block || blockBytes < 8 || std::memcmp(block, "VPAC", 4) != 0) {
    ErrorLog("CVPackLoadBuffer : unknown header code.");
    return false;
  }
  uint32_t version = ReadLeU32(block + 4);
  if ((version & 0xFFFFFF00u) != kVPacStructVersion) {
    ErrorLog("CVPackLoadBuffer : struct version error.");
    return false;
  }
  if ((version & 0xFFu) != 0) {
    ErrorLog("CVPackLoadBuffer : vtx version error.");
    return false;
  }
  if (blockBytes < kVPacHeaderBytes) {
    ErrorLog("CVPackLoadBuffer : block too short.");
    return false;
  }
  int32_t n = ReadLeS32(block + 56);
  uint32_t newmask = ReadLeU32(block + 64);
  if (n < 1) {
    pack->Release();
    return false;
  }
  if (block[331] > kVPackPaletteSize) {
    ErrorLog("CVPackLoadBuffer : palette count error.");
    return false;
  }
  int32_t stride = VPackStrideOf(newmask);
  if (stride > 0 && kVPacHeaderBytes + static_cast<int64_t>(n) * stride > blockBytes) {
    ErrorLog("CVPackLoadBuffer : vertex data size error.");
    return false;
  }
  if (!pack->Create(n, newmask, kVPackStorageHeap)) return false;
  std::memcpy(&pack->sphere, block + 8, 16);
  std::memcpy(&pack->boxmin, block + 24, 16);
  std::memcpy(&pack->boxmax, block + 40, 16);
  std::memcpy(&pack->material, block + 328, 2);
  pack->extrabyte = block[330];
  pack->palettecount = block[331];
  std::memcpy(pack->palette, block + 332, sizeof(pack->palette));
  std::memcpy(pack->vertices, block + kVPacHeaderBytes, static_cast<size_t>(n) * pack->stride);
  ClampBlendIndices(pack);
  return true;
}

// VPackIndex

void VPackIndex::Init() {
  ownership = 0;
  count = 0;
  indices = nullptr;
}

void VPackIndex::Free() {
  if (ownership != 0) MemFree(indices);
  Init();
}

bool VPackIndex::Alloc(int32_t n, int32_t sixteenbit) {
  Free();
  if (n <= 0) return false;
  size_t size = static_cast<size_t>(n) * (sixteenbit == 1 ? 2 : 4);
  indices = MemAlloc(size);
  if (!indices) return false;
  std::memset(indices, 0, size);
  ownership = sixteenbit == 1 ? 2 : 1;
  count = n;
  return true;
}

bool VPackIndex::CopyFrom(const VPackIndex* source) {
  count = 0;
  if (!source || source->count <= 0 || !source->indices || source == this) return false;
  bool sixteen = source->ownership == 2;
  if (!Alloc(source->count, sixteen ? 1 : 0)) return false;
  std::memcpy(indices, source->indices, static_cast<size_t>(count) * (sixteen ? 2 : 4));
  return true;
}

uint32_t VPackIndex::At(int32_t i) const {
  if (i < 0 || i >= count || !indices) return 0;
  if (ownership == 2) return static_cast<const uint16_t*>(indices)[i];
  return static_cast<const uint32_t*>(indices)[i];
}
