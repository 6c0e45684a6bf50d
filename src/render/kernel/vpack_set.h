// The renderer's GPU copy of one node's meshes (the mesh draw set): one vertex and one index
// buffer per mesh built from the node's vertex packs, a copy of each mesh's material with its
// bound texture slots, bounding spheres, an optional bone palette and per-program constant
// buffers. The first word is the set's entry in the model code's shared mesh cache, so an
// instance that shares the set finds the entry from the set alone.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libmisc/maths.h"

struct CVPackV100;
struct VPackIndex;
struct ModelMaterial;
struct ConstantLayout;
struct RenderContext;
namespace hal::gpu {
class Buffer;
}  // namespace hal::gpu

// One texture entry of a mesh's material: filter (0 point), U and V address codes (0 wrap,
// 1 clamp, 2 mirror), detail bias, then the texture slot (-1 none).
struct VPackTexEntry {
  int32_t words[4];
  int32_t slot;
};

// A mesh's material as drawing uses it: the node material's drawing part with own arrays.
struct VPackDrawPack {
  int16_t material = -1;           // the material number in the node
  int32_t texcount = 0;
  VPackTexEntry* textures = nullptr;
  int32_t wait = 0;                // 1: AssignTextures waits for the textures and tests alpha
  int32_t blend = 0;               // blend type 0..5
  int32_t opaque = 0;              // 1: the opaque blend mode when the colour factor is opaque
  int32_t skip = 0;                // non-zero: not drawn
  int32_t alpharefselect = 0;      // 1: the high alpha reference
  int32_t kind = 0;                // 2, 3: no face culling; 3 double-sided geometry
  int32_t value = 255;
  int32_t paramcount = 0;
  Vec4* params = nullptr;
};

// Six floats of a mesh's box (minimum, maximum).
struct VPackBox {
  float min[3];
  float max[3];
};

struct VPackSet {
  int32_t m_cacheindex = -1;  // shared mesh-cache entry, -1 = not cached (keep it first)
  int32_t m_drawpackcount = 0;           // meshes built, 0 = not built
  VPackDrawPack* m_drawpacks = nullptr;  // per mesh: its material
  uint8_t* m_bonepalette = nullptr;      // per mesh 8 bytes of bone numbers; null without remap
  hal::gpu::Buffer** m_vertexbuffers = nullptr;
  hal::gpu::Buffer** m_indexbuffers = nullptr;
  ConstantLayout* m_layouts = nullptr;   // kShaderPrograms layouts, made on first use
  uint32_t* m_layoutmasks = nullptr;     // per mesh: the attribute mask of its vertices
  CVPackV100* m_vpacks = nullptr;        // per mesh: its vertices in that layout
  VPackIndex* m_indexcopies = nullptr;   // per mesh: its indices (double-sided: doubled)
  VPackBox* m_boxes = nullptr;
  Vec4* m_spheres = nullptr;             // per mesh: centre and radius
  int16_t* m_materialnumbers = nullptr;
  Matrix44* m_bonebuffer = nullptr;      // bone count + 1 matrices, the first the identity
  int32_t m_bonecount = 0;
  uint32_t m_framestamp = 0;             // the submitted-frame counter when last drawn
  std::atomic<int32_t> m_buildlock{0};
  uint8_t m_hasbones = 0;
  uint8_t m_remappresent = 0;
  uint8_t m_built = 0;
  void* m_block = nullptr;               // the one allocation of the per-mesh tables

  VPackSet() = default;
  VPackSet(const VPackSet&) = delete;
  VPackSet& operator=(const VPackSet&) = delete;

  // Everything empty, not built; the cache index is left alone.
  void Init();
  // Init, and the cache index -1 (a fresh set).
  void Reset();
  // Gives back the GPU buffers (to the published kernel), the per-mesh tables and the program
  // layouts, then Init. Recorded draws name the set's layouts and buffers: free a set only
  // once the rows that drew it have run.
  void Free();
  // Builds the meshes once (several threads may call it; one builds, the others wait). The
  // materials are the node's, indexed by each pack's material number (count bounds them; a
  // number outside is logged and the mesh gets an empty material). program is the node's
  // shader program number (the record is program + 10); bones the skin's bone count. 0.
  int32_t Build(const CVPackV100* packs, const VPackIndex* indexes, int32_t n, const ModelMaterial* materials,
                int32_t materialCount, int32_t program, int32_t bones);
  // Loads each mesh's textures by name from its node material (folder may be null) into the
  // texture entries. 1, or 0 when the set has no meshes.
  int32_t AssignTextures(const ModelMaterial* materials, int32_t count, const char* folder);
  // The set's constant buffers for a program of the table, made on first use; null for a
  // program outside the table.
  ConstantLayout* ProgramLayout(RenderContext* kernel, int32_t program);
};
static_assert(offsetof(VPackSet, m_cacheindex) == 0, "the cache index is the set's first word");

using MeshDrawSet = VPackSet;
