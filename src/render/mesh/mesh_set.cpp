#include "render/kernel/vpack_set.h"

void VPackSet::Init() {}
void VPackSet::Reset() {
  Init();
  m_cacheindex = -1;
}
void VPackSet::Free() { Init(); }
int32_t VPackSet::Build(const CVPackV100*, const VPackIndex*, int32_t, const ModelMaterial*, int32_t, int32_t,
                        int32_t) {
  return 0;
}
int32_t VPackSet::AssignTextures(const ModelMaterial*, int32_t, const char*) { return m_drawpackcount > 0 ? 1 : 0; }
ConstantLayout* VPackSet::ProgramLayout(RenderContext*, int32_t) { return nullptr; }
