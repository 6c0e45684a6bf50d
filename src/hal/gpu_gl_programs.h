// The OpenGL device's programs for the draws the reference device knows how to draw: the fixed
// 2D programs and the demo's copy, composite, mesh and skinned-mesh vertex programs, each as a
// GLSL 4.50 pair that gives the reference device's picture, with the tables the device feeds
// them from: their uniform blocks (the game's constant buffers, filled as the reference device
// reads them), their vertex attributes and the values it uses where the game binds nothing.
#pragma once
#include <cstdint>

#include "hal/gpu.h"

namespace hal::gpu::detail {

enum class GlProgramId : int32_t {
  kColor2D = 0, kTexture2D, kCopy, kComposite, kMesh, kSkinnedMesh,
  // The post-process programs, in the order of PostProgram (from kZconv): the textured 2D
  // vertices (grad the coloured ones), textures at units 0-6.
  kPostZconv, kPostSsao, kPostBlur, kPostDofp, kPostDofpe, kPostDof1, kPostDofb,
  kPostGlare, kPostLumi2, kPostAa, kPostGrad, kPostVlmt,
  // The copy program with its strip (CopyStripGiven): drawn as the post programs are, its
  // textures at units 0-6.
  kCopyStrip,
  kCount
};

// The program that draws with a fixed program bound (it wins, as on the reference device) or the
// bound vertex shader's known program; false: nothing the device knows (the draw is skipped).
bool GlProgramOf(FixedProgram fixed, KnownShader known, GlProgramId* out);

struct GlProgramText {
  const char* vertex;
  const char* fragment;
};
// The twin of a post-process program; false for kNone and past the list.
bool GlPostProgramOf(PostProgram post, GlProgramId* out);
inline bool GlIsPostProgram(GlProgramId id) {
  return static_cast<int>(id) >= static_cast<int>(GlProgramId::kPostZconv) && id < GlProgramId::kCount;
}
// The quad programs of PostProgramQuad (zconv to dofb, vlmt).
inline bool GlIsPostQuadProgram(GlProgramId id) {
  return (id >= GlProgramId::kPostZconv && id <= GlProgramId::kPostDofb) || id == GlProgramId::kPostVlmt;
}
// The texture units a post-process program reads (0 to count - 1), with the sampler of each slot.
constexpr int kGlPostTextures = 7;

GlProgramText GlProgramSource(GlProgramId id);
inline bool GlIs3DProgram(GlProgramId id) { return id == GlProgramId::kMesh || id == GlProgramId::kSkinnedMesh; }

// A uniform block of a program: the game's constant buffer of (stage, slot), as the program
// reads it. The device binds it at binding point `binding` (vertex slot k -> k, pixel slot k -> 16 + k).
struct GlBlock {
  Stage stage;
  uint32_t slot;
  uint32_t binding;
  uint32_t bytes;
};
// The blocks of a program; returns the count (at most 8) and writes them.
int GlProgramBlocks(GlProgramId id, GlBlock out[8]);
// The bytes of a block for one draw, exactly what the reference device reads for that draw:
// `data`/`size` are the bound buffer's bytes (null/0 when none is bound). Writes block.bytes bytes
// to out, using the reference device's defaults where it uses them (no buffer, a buffer too small).
// The 3D programs' transform block is all zeros without three whole matrices: nothing is drawn,
// as on the reference device.
void GlFillBlock(GlProgramId id, const GlBlock& block, const uint8_t* data, uint32_t size, uint8_t* out);

// Vertex attributes. Locations: 0 POSITION, 1 COLOR, 2 TEXCOORD, 3 BLENDWEIGHT, 4 BLENDINDICES.
// How a 3D program's input-layout element feeds a location: the device reads the bound input layout
// (slot 0, per-vertex, semantic index 0 only, as the reference device does) and sets each attribute
// from the element's Format: float formats as floats; kR8G8B8A8Unorm normalised; kB8G8R8A8Unorm
// normalised with the GL_BGRA size (so the shader sees r, g, b, a); kR8G8B8A8Uint as floats 0..255.
// A location without an element gets the generic value GlAttributeDefault gives.
void GlAttributeDefault(GlProgramId id, int location, float out[4]);

// The fixed 2D vertex layouts (textured: u, v, colour bytes, x, y, z; coloured: colour bytes, x, y, z):
// the attributes the device sets for a fixed program (and for copy/composite, which draw those vertices).
struct GlFixedAttribute {
  int location;
  uint32_t offset;
  int components;
  enum Type { kFloat, kUnorm8, kUnorm8Bgra } type;
};
int GlFixedAttributes(GlProgramId id, GlFixedAttribute out[4]);
// The smallest vertex stride the fixed layout needs (the reference device skips a draw whose stride is less).
uint32_t GlFixedMinStride(GlProgramId id);

// The texel the device binds at texture unit 0 when pixel slot 0 holds no texture the reference
// device can read (it then samples as if the texture were white).
void GlMissingTexel(GlProgramId id, float out[4]);

}  // namespace hal::gpu::detail
