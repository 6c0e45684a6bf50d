#include "effect/effect_api.h"

namespace EffectBridge {

bool IsEffectAlive(CPyrelManager* manager, EffectHandle handle) {
  EffectState state;
  return GetEffectState(manager, handle, &state) != 0;
}

EffectDataHandle LoadEffectFile(CPyrelManager*, const char*) { return 0; }
bool ReleaseEffectFile(CPyrelManager*, EffectDataHandle, bool) { return false; }
EffectDataHandle FindEffectFile(CPyrelManager*, const char*) { return 0; }

EffectHandle PlayEffect(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, const Vec4*, const Matrix44*,
                        const Matrix44*, const Matrix44*, const uint8_t*, const float*, void*, uint8_t, float, uint64_t,
                        float) {
  return 0;
}

EffectHandle PlayEffect2D(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, float, float, float, float, float,
                          float) {
  return 0;
}

void StopEffectId(CPyrelManager*, int32_t, EffectDataHandle, uint32_t, bool, void*) {}
void StopEffect(CPyrelManager*, EffectHandle, bool) {}
void StopOwnerEffects(CPyrelManager*, int32_t, void*, bool) {}
void DetachObject(CPyrelManager*, void*) {}
void RestartGroup0(CPyrelManager*) {}

}  // namespace EffectBridge

EffectDataHandle ResolveEffectSet(const char*, int32_t, void*) { return 0; }

EffectHandle SpawnEffectAt(int32_t, EffectDataHandle, int32_t, const Vec4*, const Vec4*, const Vec4*, const Matrix44*,
                           void*, const Matrix44*, void*, void*, const float*, void*, float, float) {
  return 0;
}

EffectHandle SpawnEffectAtSystem(int32_t, int32_t, const Vec4*, const Vec4*, const Vec4*, const Matrix44*, void*,
                                 const Matrix44*, void*, void*, const float*, void*, float, float) {
  return 0;
}

EffectHandle SpawnAttackEffect(const AttackEffectDesc*, const float*, float, float, const uint8_t*, uint64_t) {
  return 0;
}
