// Stand-in programs (a plain coloured, textured pass) until the twins of the known programs land.
#include "hal/gpu_gl_programs.h"
#include <cstring>
namespace hal::gpu::detail {
bool GlProgramOf(FixedProgram fixed, KnownShader known, GlProgramId* out) {
  if (fixed == FixedProgram::kColor2D) { *out = GlProgramId::kColor2D; return true; }
  if (fixed == FixedProgram::kTexture2D) { *out = GlProgramId::kTexture2D; return true; }
  switch (known) { case KnownShader::kCopy: *out = GlProgramId::kCopy; return true;
    case KnownShader::kComposite: *out = GlProgramId::kComposite; return true;
    case KnownShader::kMesh: *out = GlProgramId::kMesh; return true;
    case KnownShader::kSkinnedMesh: *out = GlProgramId::kSkinnedMesh; return true; default: return false; }
}
static const char* kV = "#version 450 core\nlayout(location=0) in vec4 pos; layout(location=1) in vec4 col; layout(location=2) in vec4 uv;\nout vec4 c; out vec2 t; void main(){ gl_Position=vec4(pos.xyz,1); c=col; t=uv.xy; }";
static const char* kF = "#version 450 core\nin vec4 c; in vec2 t; layout(binding=0) uniform sampler2D tex; layout(location=0) out vec4 o; void main(){ o=c*texture(tex,t); }";
GlProgramText GlProgramSource(GlProgramId) { return {kV, kF}; }
int GlProgramBlocks(GlProgramId, GlBlock*) { return 0; }
void GlFillBlock(GlProgramId, const GlBlock& b, const uint8_t* d, uint32_t s, uint8_t* out) { std::memset(out, 0, b.bytes); if (d) std::memcpy(out, d, s < b.bytes ? s : b.bytes); }
void GlAttributeDefault(GlProgramId, int loc, float out[4]) { out[0]=out[1]=out[2]=loc==1?1.f:0.f; out[3]=1; }
void GlMissingTexel(GlProgramId, float out[4]) { out[0]=out[1]=out[2]=out[3]=1; }
int GlFixedAttributes(GlProgramId id, GlFixedAttribute out[4]) {
  if (id == GlProgramId::kColor2D) { out[0] = {1, 0, 4, GlFixedAttribute::kUnorm8Bgra}; out[1] = {0, 4, 3, GlFixedAttribute::kFloat}; return 2; }
  out[0] = {2, 0, 2, GlFixedAttribute::kFloat}; out[1] = {1, 8, 4, GlFixedAttribute::kUnorm8Bgra}; out[2] = {0, 12, 3, GlFixedAttribute::kFloat}; return 3; }
uint32_t GlFixedMinStride(GlProgramId id) { return id == GlProgramId::kColor2D ? 16 : 24; }
}
