#include "fieldobj/ripples.h"

#include "fieldobj/fieldobj_area.h"

void DrawRipples2D() {}
void UpdateRipples(int32_t, float) {}
int32_t RippleCount() { return 0; }

void SetRippleTextures(const int32_t textures[2]) {
  FieldObjArea& area = GetFieldObjArea();
  area.rippleTextures[0] = textures[0];
  area.rippleTextures[1] = textures[1];
}
const int32_t* RippleTextures() { return GetFieldObjArea().rippleTextures; }
