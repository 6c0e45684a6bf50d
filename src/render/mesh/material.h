// Materials of a node: blend and culling choices, shader parameters, per-texture samplers and
// texture names. Read from the fixed 384-byte record or from the variable MATM/MATE record.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

constexpr int32_t kMaterialRecordBytes = 384;
constexpr int32_t kMaterialNameBytes = 64;
constexpr int32_t kMaterialTexNameBytes = 32;
constexpr uint32_t kMaterialVersion = 0x10101;
constexpr uint32_t kMaterialLegacyVersion = 0x10000;
constexpr int32_t kMaterialLegacyMateOffset = 192;

struct MaterialSampler {
  int32_t filter;       // 0 point sampling, otherwise filtered
  int32_t addressU;     // 0 repeat, 1 clamp, 2 mirror
  int32_t addressV;
  int32_t mipbias;
  int32_t textureslot;  // only in the vertex-pack set's copy
};

// A material starts with Init; the readers free what it held before filling it.
struct ModelMaterial {
  // The drawing part: blend up to samplers.
  int32_t blend;           // 0 none, 1..5 the renderer's blend kinds
  int32_t autoblend;
  int32_t option;
  int32_t alpharefselect;
  int32_t sides;           // 0 one-sided, 2 no culling, 3 duplicated back faces
  int32_t value;           // 255 when not given
  int32_t paramcount;
  Vec4* params;
  int32_t samplercount;
  MaterialSampler* samplers;
  // The rest.
  char name[kMaterialNameBytes];
  int32_t texturecount;
  char (*textures)[kMaterialTexNameBytes];

  void Init();
  void Free();
  void FreeDrawPart();
  int32_t GrowParams();
  int32_t GrowTextures(int32_t n);
  // Frees this material's drawing arrays and copies source's drawing part with own arrays.
  void CopyDrawPart(const ModelMaterial& source);
  // record: kMaterialRecordBytes bytes.
  void FromRecord(const uint8_t* record);
  void FromRecord255(const uint8_t* record);
};

struct CMaterialLoadBuffer {
  // The variable record of `size` bytes. A record that does not fit its size is refused with
  // a log; on any failure the material is left reset (empty).
  static bool Read(ModelMaterial* material, const uint8_t* record, int64_t size);
  static bool ReadParams(ModelMaterial* material, const uint8_t* record, int64_t size);
  static bool ReadLegacy(ModelMaterial* material, const uint8_t* record, int64_t size);
};

// Where the current layout puts the "MATE" part for P parameters and S samplers.
constexpr int64_t MaterialMateOffset(int64_t p, int64_t s) { return ((p + s) * 16 + 115) & ~int64_t{63}; }
