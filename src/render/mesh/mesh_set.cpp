// The mesh draw set's life: building the GPU copies of a node's packs once, assigning the
// textures by name and giving everything back.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/render_context.h"
#include "render/kernel/shader_list.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/material.h"
#include "render/mesh/vpack.h"
#include "render/texture/tex_lock.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

size_t AlignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

// Offsets of the per-mesh tables inside the set's one block.
struct BlockLayout {
  size_t vertexBuffers, indexBuffers, masks, packs, indexes, materials, boxes, spheres, numbers, palette, remap,
      total;
};

BlockLayout LayoutFor(int32_t n, int32_t bones, bool remap) {
  const size_t count = static_cast<size_t>(n);
  BlockLayout b{};
  size_t at = 0;
  auto take = [&](size_t bytes, size_t align) {
    at = AlignUp(at, align);
    const size_t here = at;
    at += bytes;
    return here;
  };
  b.vertexBuffers = take(count * sizeof(hal::gpu::Buffer*), alignof(hal::gpu::Buffer*));
  b.indexBuffers = take(count * sizeof(hal::gpu::Buffer*), alignof(hal::gpu::Buffer*));
  b.masks = take(count * sizeof(uint32_t), alignof(uint32_t));
  b.packs = take(count * sizeof(CVPackV100), alignof(CVPackV100));
  b.indexes = take(count * sizeof(VPackIndex), alignof(VPackIndex));
  b.materials = take(count * sizeof(VPackDrawPack), alignof(VPackDrawPack));
  b.boxes = take(count * sizeof(VPackBox), alignof(VPackBox));
  b.spheres = take(count * sizeof(Vec4), 16);
  b.numbers = take(count * sizeof(int16_t), alignof(int16_t));
  b.palette = bones > 0 ? take((static_cast<size_t>(bones) + 1) * sizeof(Matrix44), 16) : 0;
  b.remap = bones > 0 && remap ? take(count * 8, 1) : 0;
  b.total = AlignUp(at, 16);
  return b;
}

void ResetDrawPack(VPackDrawPack* pack) {
  MemFree(pack->textures);
  MemFree(pack->params);
  *pack = VPackDrawPack();
}

// The drawing part of a node material, with own arrays; the kind 3 geometry is already doubled.
void CopyMaterial(VPackDrawPack* pack, const ModelMaterial& source) {
  pack->blend = source.blend;
  pack->wait = source.autoblend;  // the opaque test is decided once the textures are known
  pack->skip = source.option;
  pack->alpharefselect = source.alpharefselect;
  pack->kind = source.sides == 3 ? 0 : source.sides;
  pack->value = source.value;
  if (source.samplercount > 0 && source.samplers) {
    pack->textures =
        static_cast<VPackTexEntry*>(MemCalloc(static_cast<size_t>(source.samplercount), sizeof(VPackTexEntry)));
    if (pack->textures) {
      pack->texcount = source.samplercount;
      for (int32_t i = 0; i < source.samplercount; ++i) {
        const MaterialSampler& s = source.samplers[i];
        pack->textures[i] = VPackTexEntry{{s.filter, s.addressU, s.addressV, s.mipbias}, -1};
      }
    }
  }
  if (source.paramcount > 0 && source.params) {
    pack->params = static_cast<Vec4*>(MemAlloc(static_cast<size_t>(source.paramcount) * sizeof(Vec4)));
    if (pack->params) {
      std::memcpy(static_cast<void*>(pack->params), source.params, static_cast<size_t>(source.paramcount) * sizeof(Vec4));
      pack->paramcount = source.paramcount;
    }
  }
}

// Blend indices 1..8 name the pack's palette entries; the set's palette wants bone numbers.
void RemapBlendIndices(CVPackV100* pack) {
  for (uint32_t bit : {kVPackBlendIndices0, kVPackBlendIndices1}) {
    if (pack->FindElement(bit) < 0) continue;
    for (int32_t v = 0; v < pack->vertexcount; ++v) {
      ElementValue value;
      if (!pack->GetElement(v, bit, &value)) continue;
      for (int32_t c = 0; c < 4; ++c) {
        uint32_t b = 0;
        if (value.kind == 0) {
          float f;
          std::memcpy(&f, value.data + 4 * c, 4);
          b = f > 0.0f && f < 256.0f ? static_cast<uint32_t>(f) : 0;
        } else {
          b = value.data[c];
        }
        if (b == 0) continue;
        const int32_t entry = b <= static_cast<uint32_t>(kVPackPaletteSize) ? pack->palette[b - 1] : 0;
        const uint32_t mapped = entry >= 1 && entry <= 255 ? static_cast<uint32_t>(entry) : 0;
        if (value.kind == 0) {
          const float f = static_cast<float>(mapped);
          std::memcpy(value.data + 4 * c, &f, 4);
        } else {
          value.data[c] = static_cast<uint8_t>(mapped);
        }
      }
      pack->SetElement(v, bit, value);
    }
  }
  pack->palettecount = 0;
  std::memset(pack->palette, 0, sizeof pack->palette);
}

hal::gpu::Buffer* NewFilledBuffer(RenderContext* kernel, const void* data, size_t bytes, int32_t type) {
  if (!kernel || bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  hal::gpu::Buffer* buffer = CVramBuffer::VRAMNew(&kernel->gpu.vram, static_cast<int32_t>(bytes), type);
  if (buffer) UpdateBufferData(buffer, data, static_cast<uint32_t>(bytes));
  return buffer;
}

}  // namespace

void VPackSet::Init() {
  m_drawpackcount = 0;
  m_drawpacks = nullptr;
  m_bonepalette = nullptr;
  m_vertexbuffers = m_indexbuffers = nullptr;
  m_layouts = nullptr;
  m_layoutmasks = nullptr;
  m_vpacks = nullptr;
  m_indexcopies = nullptr;
  m_boxes = nullptr;
  m_spheres = nullptr;
  m_materialnumbers = nullptr;
  m_bonebuffer = nullptr;
  m_bonecount = 0;
  m_framestamp = 0;
  m_hasbones = m_remappresent = m_built = 0;
  m_block = nullptr;
}

void VPackSet::Reset() {
  Init();
  m_cacheindex = -1;
  m_buildlock.store(0, std::memory_order_release);
}

void VPackSet::Free() {
  RenderContext* kernel = GetRenderContext();
  if (m_block) {
    for (int32_t i = 0; i < m_drawpackcount; ++i) {
      if (kernel) {
        if (m_vertexbuffers[i]) ReleaseTrackedResource(&kernel->gpu.vram, m_vertexbuffers[i]);
        if (m_indexbuffers[i]) ReleaseTrackedResource(&kernel->gpu.vram, m_indexbuffers[i]);
      }
      m_vpacks[i].Release();
      m_indexcopies[i].Free();
      ResetDrawPack(&m_drawpacks[i]);
    }
    MemFree(m_block);
  }
  if (m_layouts) {
    for (int32_t p = 0; p < kShaderPrograms; ++p) ReleaseConstantLayout(kernel, &m_layouts[p]);
    MemFree(m_layouts);
  }
  Init();
}

int32_t VPackSet::Build(const CVPackV100* packs, const VPackIndex* indexes, int32_t n, const ModelMaterial* materials,
                        int32_t materialCount, int32_t program, int32_t bones) {
  int32_t expected = 0;
  while (!m_buildlock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    expected = 0;
    std::this_thread::yield();
  }
  if (m_built || n < 1 || !packs) {
    m_buildlock.store(0, std::memory_order_release);
    return 0;
  }
  Free();
  m_built = 0;
  m_remappresent = packs[0].palettecount != 0 ? 1 : 0;
  m_bonecount = bones > 0 ? bones : 0;
  const BlockLayout layout = LayoutFor(n, m_bonecount, m_remappresent);
  auto* block = static_cast<uint8_t*>(MemAlloc(layout.total));
  if (!block) {
    ErrorLog("MeshDrawSet::Build : memory ga tarin (%d)", n);
    m_buildlock.store(0, std::memory_order_release);
    return 0;
  }
  std::memset(block, 0, layout.total);
  m_block = block;
  m_vertexbuffers = reinterpret_cast<hal::gpu::Buffer**>(block + layout.vertexBuffers);
  m_indexbuffers = reinterpret_cast<hal::gpu::Buffer**>(block + layout.indexBuffers);
  m_layoutmasks = reinterpret_cast<uint32_t*>(block + layout.masks);
  m_vpacks = reinterpret_cast<CVPackV100*>(block + layout.packs);
  m_indexcopies = reinterpret_cast<VPackIndex*>(block + layout.indexes);
  m_drawpacks = reinterpret_cast<VPackDrawPack*>(block + layout.materials);
  m_boxes = reinterpret_cast<VPackBox*>(block + layout.boxes);
  m_spheres = reinterpret_cast<Vec4*>(block + layout.spheres);
  m_materialnumbers = reinterpret_cast<int16_t*>(block + layout.numbers);
  for (int32_t i = 0; i < n; ++i) {
    new (&m_drawpacks[i]) VPackDrawPack();
    m_vpacks[i].Init();
    m_indexcopies[i].Init();
  }
  if (m_bonecount > 0) {
    m_hasbones = 1;
    m_bonebuffer = reinterpret_cast<Matrix44*>(block + layout.palette);
    for (int32_t b = 0; b <= m_bonecount; ++b) MatrixIdentity(&m_bonebuffer[b]);
    if (m_remappresent) m_bonepalette = block + layout.remap;
  }
  // Published before the meshes are filled so that Free can give back a half-built set.
  m_drawpackcount = n;

  RenderContext* kernel = GetRenderContext();
  const int32_t record = program + 10;
  const uint32_t mask = static_cast<uint32_t>(kernel && record >= 0 && record < kShaderPrograms
                                                  ? kernel->shaders.programs[record].optionBits
                                                  : 0) |
                        kListLayoutMask;
  auto materialOf = [&](int32_t m) -> const ModelMaterial* {
    return materials && m >= 0 && m < materialCount ? &materials[m] : nullptr;
  };
  for (int32_t i = 0; i < n; ++i) {
    const CVPackV100& source = packs[i];
    const ModelMaterial* material = materialOf(source.material);
    if (materials && !material && source.material >= 0) ErrorLog("MeshDrawSet::Build : material %d hen", source.material);
    const bool doubled = material && material->sides == 3;
    CVPackV100& pack = m_vpacks[i];
    if (source.vertexcount > 0) pack.CopyFrom(source, mask, kVPackStorageHeap, doubled);
    if (m_remappresent && pack.palettecount != 0) {
      if (m_bonepalette)
        for (int32_t k = 0; k < 8; ++k)
          m_bonepalette[i * 8 + k] =
              k < source.palettecount && source.palettecount <= kVPackPaletteSize ? static_cast<uint8_t>(source.palette[k])
                                                                                  : 0;
      RemapBlendIndices(&pack);
    }
    if (pack.vertexcount > 0 && pack.vertices) {
      m_vertexbuffers[i] = NewFilledBuffer(kernel, pack.vertices,
                                           static_cast<size_t>(pack.vertexcount) * static_cast<size_t>(pack.stride), 0);
      m_layoutmasks[i] = mask;
    }
    // Indices; a doubled mesh draws every triangle again, reversed, on the copied vertices.
    const VPackIndex* from = indexes ? &indexes[i] : nullptr;
    VPackIndex& copy = m_indexcopies[i];
    const int32_t count = from && from->indices ? from->count : 0;
    if (count > 0 && doubled && count <= INT32_MAX / 2 && copy.Alloc(count * 2, 0)) {
      auto* out = static_cast<uint32_t*>(copy.indices);
      const uint32_t shift = static_cast<uint32_t>(source.vertexcount > 0 ? source.vertexcount : 0);
      for (int32_t k = 0; k < count; ++k) out[k] = from->At(k);
      for (int32_t t = 0; t + 2 < count; t += 3) {
        out[count + t] = from->At(t) + shift;
        out[count + t + 1] = from->At(t + 2) + shift;
        out[count + t + 2] = from->At(t + 1) + shift;
      }
      for (int32_t k = count - count % 3; k < count; ++k) out[count + k] = from->At(k) + shift;
      m_indexbuffers[i] = NewFilledBuffer(kernel, out, static_cast<size_t>(count) * 2 * 4, 1);
    } else if (count > 0) {
      copy.CopyFrom(from);
      // The GPU buffer holds 32-bit indices.
      auto* words = static_cast<uint32_t*>(MemAlloc(static_cast<size_t>(count) * 4));
      if (words) {
        for (int32_t k = 0; k < count; ++k) words[k] = from->At(k);
        m_indexbuffers[i] = NewFilledBuffer(kernel, words, static_cast<size_t>(count) * 4, 1);
        MemFree(words);
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const CVPackV100& source = packs[i];
    m_materialnumbers[i] = source.material;
    m_drawpacks[i].material = source.material;
    if (const ModelMaterial* material = materialOf(source.material)) CopyMaterial(&m_drawpacks[i], *material);
    m_boxes[i] = VPackBox{{source.boxmin.x, source.boxmin.y, source.boxmin.z},
                          {source.boxmax.x, source.boxmax.y, source.boxmax.z}};
    float lo[3] = {999999.0f, 999999.0f, 999999.0f};
    float hi[3] = {-999999.0f, -999999.0f, -999999.0f};
    const CVPackV100& pack = m_vpacks[i];
    for (int32_t v = 0; v < pack.vertexcount; ++v) {
      ElementValue value;
      if (!pack.GetElement(v, kVPackPosition0, &value) || value.kind != 0) break;
      float p[3];
      std::memcpy(p, value.data, sizeof p);
      for (int32_t a = 0; a < 3; ++a) {
        if (p[a] < lo[a]) lo[a] = p[a];
        if (p[a] > hi[a]) hi[a] = p[a];
      }
    }
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    m_spheres[i] = Vec4{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f,
                        0.52f * std::sqrt(dx * dx + dy * dy + dz * dz)};
    m_drawpacks[i].opaque = 0;
  }
  m_built = 1;
  m_buildlock.store(0, std::memory_order_release);
  return 0;
}

int32_t VPackSet::AssignTextures(const ModelMaterial* materials, int32_t count, const char* folder) {
  if (m_drawpackcount <= 0 || !m_drawpacks) return 0;
  RenderContext* kernel = GetRenderContext();
  CTexMgr* mgr = kernel && kernel->textureManager ? kernel->textureManager : CurrentTexMgr();
  for (int32_t i = 0; i < m_drawpackcount; ++i) {
    VPackDrawPack& pack = m_drawpacks[i];
    const int32_t m = pack.material;
    if (!materials || m < 0 || m >= count) continue;
    const ModelMaterial& material = materials[m];
    const int32_t entries = material.texturecount > material.samplercount ? material.texturecount : material.samplercount;
    for (int32_t j = 0; j < entries; ++j) {
      const char* name = j < material.texturecount && material.textures ? material.textures[j] : nullptr;
      int32_t id = -1;
      if (name && name[0] && mgr) {
        char cut[kMaterialTexNameBytes + 1];
        std::memcpy(cut, name, kMaterialTexNameBytes);
        cut[kMaterialTexNameBytes] = '\0';
        char path[512];
        if (folder && folder[0])
          std::snprintf(path, sizeof path, "%s/%s", folder, cut);
        else
          std::snprintf(path, sizeof path, "%s", cut);
        id = LoadNeededTexFile(mgr, path);
      }
      if (j < pack.texcount && pack.textures)
        pack.textures[j].slot = id;
      else
        ErrorLog("SetTextureNo hen\n");
    }
    // A material that asks for the opaque blend gets it only when no texture has alpha.
    if (pack.wait == 1 && pack.texcount > 0 && mgr) {
      pack.opaque = 1;
      for (int32_t j = 0; j < pack.texcount; ++j) {
        const int32_t id = pack.textures[j].slot;
        if (id < 0 || id >= TexSlotCount) continue;
        WaitTexLoaded(mgr, id);
        if (TexHasAlpha(mgr, id, 0)) {
          pack.opaque = 0;
          break;
        }
      }
      pack.wait = 0;
    }
  }
  return 1;
}

ConstantLayout* VPackSet::ProgramLayout(RenderContext* kernel, int32_t program) {
  if (!kernel || program < 0 || program >= kShaderPrograms) return nullptr;
  if (!m_layouts) {
    m_layouts = static_cast<ConstantLayout*>(MemAlloc(sizeof(ConstantLayout) * kShaderPrograms));
    if (!m_layouts) return nullptr;
    for (int32_t p = 0; p < kShaderPrograms; ++p) new (&m_layouts[p]) ConstantLayout();
  }
  ConstantLayout* layout = &m_layouts[program];
  if (layout->programId == program) return layout;
  layout->programId = program;
  const ShaderProgramRecord& record = kernel->shaders.programs[program];
  const int32_t shaders[5] = {record.vertex, record.hull, record.domain, record.geometry, record.pixel};
  FillConstantLayout(kernel, shaders, layout);
  return layout;
}
