#include "render/mesh/mesh_draw.h"

#include "render/render_area.h"

void DefaultMeshTextures(const PackMaterialRecord*) {}
void DefaultMeshConstants(const ModelDrawRecord*) {}
MeshDrawHooks DefaultMeshDrawHooks() {
  MeshDrawHooks hooks;
  hooks.texture = &DefaultMeshTextures;
  hooks.constants = &DefaultMeshConstants;
  return hooks;
}
void SetMeshDrawHooks(const MeshDrawHooks& hooks) { GetRenderArea().meshHooks = hooks; }
const MeshDrawHooks& GetMeshDrawHooks() { return GetRenderArea().meshHooks; }
int32_t DrawMeshSet(RenderContext*, VPackSet*, const MeshDrawRequest&) { return 0; }
void SetVertexConstants(RenderContext*, int32_t, int32_t, const void*, int32_t, ParallelDrawContext*) {}
int32_t ResolveMeshProgram(const RenderContext*, int32_t program, bool) { return program; }
