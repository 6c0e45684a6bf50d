// Stand-in programs (a plain coloured, textured pass) until the twins of the known programs land.
#pragma once
#include <cstdint>
#include "hal/gpu.h"
namespace hal::gpu::detail {
enum class GlProgramId : int32_t { kColor2D = 0, kTexture2D, kCopy, kComposite, kMesh, kSkinnedMesh, kCount };
bool GlProgramOf(FixedProgram fixed, KnownShader known, GlProgramId* out);
struct GlProgramText { const char* vertex; const char* fragment; };
GlProgramText GlProgramSource(GlProgramId id);
struct GlBlock { Stage stage; uint32_t slot; uint32_t binding; uint32_t bytes; };
int GlProgramBlocks(GlProgramId id, GlBlock out[8]);
void GlFillBlock(GlProgramId id, const GlBlock& block, const uint8_t* data, uint32_t size, uint8_t* out);
void GlAttributeDefault(GlProgramId id, int location, float out[4]);
void GlMissingTexel(GlProgramId id, float out[4]);
struct GlFixedAttribute { int location; uint32_t offset; int components; enum Type { kFloat, kUnorm8, kUnorm8Bgra } type; };
int GlFixedAttributes(GlProgramId id, GlFixedAttribute out[4]);
uint32_t GlFixedMinStride(GlProgramId id);
}
