#include "render/mesh/material.h"

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"

namespace {

template <typename T>
T* AllocZeroed(int64_t count) {
  if (count <= 0) return nullptr;
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  void* block = MemAlloc(bytes);
  if (block) std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

bool HasTag(const uint8_t* record, int64_t size, int64_t offset, const char* tag) {
  return offset >= 0 && offset + 4 <= size && std::memcmp(record + offset, tag, 4) == 0;
}

void HeaderCodeError() { ErrorLog("CMaterialLoadBuffer : unknown header code."); }
bool SizeError() {
  ErrorLog("CMaterialLoadBuffer : record size error.");
  return false;
}

// Empty material: no arrays, no name, the drawing part at its defaults.
void ResetMaterial(ModelMaterial* m) {
  m->Free();
  m->FreeDrawPart();
  std::memset(m->name, 0, sizeof(m->name));
}

// The name field of a "MATE" part (at mate): n bytes in use, byte n - 1 the terminator.
bool ReadName(ModelMaterial* m, const uint8_t* mate) {
  int32_t n = ReadLeS32(mate + 12);
  if (n < 1) return SizeError();  // 0 would write before the name
  if (n > kMaterialNameBytes) n = kMaterialNameBytes;
  std::memset(m->name, 0, sizeof(m->name));
  std::memcpy(m->name, mate + 16, static_cast<size_t>(n));
  m->name[n - 1] = '\0';
  return true;
}

// count names of stride t from names into the material's own entries 0..count-1.
void CopyTextureNames(ModelMaterial* m, const uint8_t* names, int32_t count, int32_t t) {
  int32_t limit = std::min(t, kMaterialTexNameBytes) - 1;
  for (int32_t i = 0; i < count && i < m->texturecount; ++i) {
    const uint8_t* src = names + static_cast<int64_t>(i) * t;
    char* dst = m->textures[i];
    std::memset(dst, 0, kMaterialTexNameBytes);
    for (int32_t c = 0; c < limit && src[c]; ++c) dst[c] = static_cast<char>(src[c]);
  }
}

void SetTexFilter(ModelMaterial* m, int32_t i, int32_t v) {
  if (i >= m->samplercount) ErrorLog("SetTexFilter hen\n");
  else m->samplers[i].filter = v;
}
void SetTexUWrapMode(ModelMaterial* m, int32_t i, int32_t v) {
  if (i >= m->samplercount) ErrorLog("SetTexUWrapMode hen\n");
  else m->samplers[i].addressU = v;
}
void SetTexVWrapMode(ModelMaterial* m, int32_t i, int32_t v) {
  if (i >= m->samplercount) ErrorLog("SetTexVWrapMode hen\n");
  else m->samplers[i].addressV = v;
}

}  // namespace

void ModelMaterial::Init() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void ModelMaterial::Free() {
  MemFree(params);
  MemFree(samplers);
  MemFree(textures);
  params = nullptr;
  samplers = nullptr;
  textures = nullptr;
  paramcount = 0;
  samplercount = 0;
  texturecount = 0;
}

void ModelMaterial::FreeDrawPart() {
  MemFree(params);
  MemFree(samplers);
  params = nullptr;
  samplers = nullptr;
  paramcount = 0;
  samplercount = 0;
  blend = 0;
  autoblend = 0;
  option = 0;
  alpharefselect = 0;
  sides = 0;
  value = 255;
}

int32_t ModelMaterial::GrowParams() {
  int32_t count = paramcount + 4;
  Vec4* grown = AllocZeroed<Vec4>(count);
  if (!grown) return paramcount;
  if (paramcount > 0 && params) std::memcpy(grown, params, sizeof(Vec4) * static_cast<size_t>(paramcount));
  MemFree(params);
  params = grown;
  paramcount = count;
  return count;
}

int32_t ModelMaterial::GrowTextures(int32_t n) {
  if (n <= 0) return -1;
  int32_t count = std::max(texturecount, samplercount) + n;
  auto* names = AllocZeroed<char[kMaterialTexNameBytes]>(count);
  if (!names) return -1;
  if (texturecount > 0 && textures) std::memcpy(names, textures, kMaterialTexNameBytes * static_cast<size_t>(texturecount));
  MemFree(textures);
  textures = names;
  texturecount = count;
  if (samplercount >= count) return -1;
  MaterialSampler* grown = AllocZeroed<MaterialSampler>(count);
  if (!grown) return -1;
  if (samplercount > 0 && samplers) std::memcpy(grown, samplers, sizeof(MaterialSampler) * static_cast<size_t>(samplercount));
  MemFree(samplers);
  samplers = grown;
  samplercount = count;
  return count;
}

void ModelMaterial::CopyDrawPart(const ModelMaterial& source) {
  if (this == &source) return;
  MemFree(params);
  MemFree(samplers);
  blend = source.blend;
  autoblend = source.autoblend;
  option = source.option;
  alpharefselect = source.alpharefselect;
  sides = source.sides;
  value = source.value;
  params = AllocZeroed<Vec4>(source.paramcount);
  paramcount = params ? source.paramcount : 0;
  if (params) std::memcpy(params, source.params, sizeof(Vec4) * static_cast<size_t>(paramcount));
  samplers = AllocZeroed<MaterialSampler>(source.samplercount);
  samplercount = samplers ? source.samplercount : 0;
  if (samplers) std::memcpy(samplers, source.samplers, sizeof(MaterialSampler) * static_cast<size_t>(samplercount));
}

void ModelMaterial::FromRecord(const uint8_t* record) {
  Free();
  Init();
  std::memcpy(name, record, kMaterialNameBytes);
  name[kMaterialNameBytes - 1] = '\0';
  GrowTextures(4);
  for (int32_t i = 0; i < 4 && i < texturecount; ++i) {
    std::memcpy(textures[i], record + 64 + 64 * i, kMaterialTexNameBytes);
    textures[i][kMaterialTexNameBytes - 1] = '\0';
  }
  uint8_t b0 = record[380];
  uint8_t b1 = record[381];
  uint8_t b3 = record[383];
  sides = (b0 & 0x01) ? 2 : 0;
  if (b0 & 0x02) blend = 1;
  else if (b0 & 0x04) blend = 2;
  else if (b1 & 0x04) blend = 3;
  else if (b1 & 0x08) blend = 4;
  else if (b1 & 0x20) blend = 5;
  autoblend = (b3 & 0x10) ? 1 : 0;
  option = (b1 & 0x10) ? 1 : 0;
  alpharefselect = (b1 & 0x01) ? 1 : 0;
  value = ReadLeS32(record + 372);
  GrowParams();
  int32_t filter = (b1 & 0x02) ? 0 : 1;
  int32_t u = (b0 & 0x40) ? 1 : (b0 & 0x80) ? 2 : 0;
  int32_t v = (b0 & 0x10) ? 1 : (b0 & 0x20) ? 2 : 0;
  for (int32_t i = 0; i < 4; ++i) {
    SetTexFilter(this, i, filter);
    SetTexUWrapMode(this, i, u);
    SetTexVWrapMode(this, i, v);
  }
}

void ModelMaterial::FromRecord255(const uint8_t* record) {
  uint8_t copy[kMaterialRecordBytes];
  std::memcpy(copy, record, sizeof(copy));
  int32_t v = 255;
  std::memcpy(copy + 372, &v, 4);
  FromRecord(copy);
}

bool CMaterialLoadBuffer::ReadParams(ModelMaterial* m, const uint8_t* record, int64_t size) {
  if (!HasTag(record, size, 0, "MATM") || size < 8) {
    HeaderCodeError();
    return false;
  }
  if (ReadLeU32(record + 4) != kMaterialVersion) {
    ErrorLog("CMaterialLoadBuffer : unknown version.");
    return false;
  }
  if (size < 52) return SizeError();
  int64_t p = ReadLeS32(record + 40);
  int64_t s = ReadLeS32(record + 48);
  if (p < 0 || s < 0 || 52 + 16 * (p + s) > size) return SizeError();
  if (ReadLeU32(record + 8) > MaterialMateOffset(p, s)) return false;
  m->FreeDrawPart();
  m->blend = ReadLeS32(record + 16);
  m->autoblend = ReadLeS32(record + 20);
  m->option = ReadLeS32(record + 24);
  m->alpharefselect = ReadLeS32(record + 28);
  m->sides = ReadLeS32(record + 32);
  m->value = ReadLeS32(record + 36);
  m->params = AllocZeroed<Vec4>(p);
  m->paramcount = m->params ? static_cast<int32_t>(p) : 0;
  if (m->params) std::memcpy(m->params, record + 52, sizeof(Vec4) * static_cast<size_t>(p));
  m->samplers = AllocZeroed<MaterialSampler>(s);
  m->samplercount = m->samplers ? static_cast<int32_t>(s) : 0;
  const uint8_t* entry = record + 52 + 16 * p;
  for (int32_t i = 0; i < m->samplercount; ++i, entry += 16) {
    m->samplers[i].filter = ReadLeS32(entry);
    m->samplers[i].mipbias = ReadLeS32(entry + 4);
    m->samplers[i].addressU = ReadLeS32(entry + 8);
    m->samplers[i].addressV = ReadLeS32(entry + 12);
  }
  return true;
}

bool CMaterialLoadBuffer::ReadLegacy(ModelMaterial* m, const uint8_t* record, int64_t size) {
  m->Free();
  std::memset(m->name, 0, sizeof(m->name));
  m->GrowTextures(4);
  if (size < 8 || !HasTag(record, size, 0, "MATM")) {
    HeaderCodeError();
    return false;
  }
  if (ReadLeU32(record + 4) != kMaterialLegacyVersion || ReadLeU32(record + 8) > 192) return false;
  if (size < kMaterialLegacyMateOffset) return SizeError();
  m->blend = ReadLeS32(record + 16);
  m->autoblend = ReadLeS32(record + 20);
  m->option = ReadLeS32(record + 24);
  m->alpharefselect = ReadLeS32(record + 28);
  m->sides = ReadLeS32(record + 32);
  m->value = ReadLeS32(record + 36);
  m->GrowParams();
  if (m->paramcount >= 4) std::memcpy(m->params, record + 40, sizeof(Vec4) * 4);
  int32_t c = std::clamp(ReadLeS32(record + 108), 0, 4);
  for (int32_t i = 0; i < c && i < m->samplercount; ++i) {
    const uint8_t* entry = record + 112 + 12 * i;
    m->samplers[i].filter = ReadLeS32(entry);
    m->samplers[i].addressU = ReadLeS32(entry + 4);
    m->samplers[i].addressV = ReadLeS32(entry + 8);
    m->samplers[i].mipbias = 0;
  }
  const uint8_t* mate = record + kMaterialLegacyMateOffset;
  if (!HasTag(record, size, kMaterialLegacyMateOffset, "MATE")) {
    HeaderCodeError();
    return false;
  }
  if (size < kMaterialLegacyMateOffset + 84) return SizeError();
  if (ReadLeU32(mate + 4) != kMaterialLegacyVersion || ReadLeU32(mate + 8) > 256) return false;
  int64_t t = ReadLeS32(mate + 80);
  if (t < 0 || kMaterialLegacyMateOffset + 84 + c * t > size) return SizeError();
  if (!ReadName(m, mate)) return false;
  CopyTextureNames(m, mate + 84, c, static_cast<int32_t>(t));
  return true;
}

bool CMaterialLoadBuffer::Read(ModelMaterial* m, const uint8_t* record, int64_t size) {
  if (!record) size = 0;
  // Where the "MATE" part lies.
  int64_t mateOffset = 0;
  uint32_t version = size >= 8 ? ReadLeU32(record + 4) : 0;
  int64_t s = 0;
  if (version == kMaterialVersion && HasTag(record, size, 0, "MATM")) {
    if (size < 52) {
      ResetMaterial(m);
      return SizeError();
    }
    int64_t p = ReadLeS32(record + 40);
    s = ReadLeS32(record + 48);
    if (p < 0 || s < 0 || 52 + 16 * (p + s) > size) {
      ResetMaterial(m);
      return SizeError();
    }
    mateOffset = MaterialMateOffset(p, s);
  } else if (version == kMaterialLegacyVersion) {
    mateOffset = kMaterialLegacyMateOffset;
  }
  ResetMaterial(m);
  if (!HasTag(record, size, mateOffset, "MATE")) {
    HeaderCodeError();
    return false;
  }
  if (mateOffset + 84 > size) return SizeError();
  const uint8_t* mate = record + mateOffset;
  if (ReadLeU32(mate + 4) != kMaterialVersion) {
    bool ok = ReadLegacy(m, record, size);
    if (!ok) {
      ErrorLog("CMaterialLoadBuffer : unknown version error.");
      ResetMaterial(m);
    }
    return ok;
  }
  int64_t t = ReadLeS32(mate + 80);
  if (t < 0 || mateOffset + 84 + s * t > size) return SizeError();
  if (ReadLeU32(mate + 8) > ((s * t + 147) & ~int64_t{63})) return false;
  if (ReadLeS32(mate + 12) < 1) return SizeError();
  if (!ReadParams(m, record, size)) {
    ResetMaterial(m);
    return false;
  }
  ReadName(m, mate);
  m->textures = AllocZeroed<char[kMaterialTexNameBytes]>(s);
  m->texturecount = m->textures ? static_cast<int32_t>(s) : 0;
  CopyTextureNames(m, mate + 84, m->texturecount, static_cast<int32_t>(t));
  return true;
}
