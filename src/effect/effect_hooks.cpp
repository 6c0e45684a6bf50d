#include "effect/effect_hooks.h"

#include <cstring>

#include "effect/effect_area.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"

EffectHooks& GetEffectHooks() { return GetEffectArea().hooks; }

uint32_t EffectLayerWord(const EffectInstance* instance) {
  if (!instance) return 0;
  uint32_t own = 0;
  std::memcpy(&own, instance->params + 44, sizeof own);
  return own | (instance->element ? instance->element->flagWord : 0u);
}

namespace {

// Each forwarder has exactly the type its caller in the effect system calls it by.
int32_t OnEvent(EffectInstance* i, uint8_t kind, int32_t type, int32_t b, int32_t c, int32_t v3, int32_t v4) {
  const auto h = GetEffectHooks().onEvent;
  return h ? h(i, kind, type, b, c, v3, v4) : 0;
}
int32_t PlaySE(EffectInstance* i, int32_t mode, int32_t number, int32_t a, int32_t b) {
  const auto h = GetEffectHooks().playSE;
  return h ? h(i, mode, number, a, b) : 0;
}
int32_t HitCharacters(EffectInstance* i, const int32_t* shape, uint64_t x, float p0, float p1, float p2, float p3,
                      float size, EffectHitCollect collect, void* context) {
  const auto h = GetEffectHooks().hitCharacters;
  return h ? h(i, shape, x, p0, p1, p2, p3, size, collect, context) : 0;
}
int32_t HitMap(EffectInstance* i, const int32_t* shape, uint64_t x, float p0, float p1, float p2, float p3, float size,
               EffectHitCollect collect, void* context) {
  const auto h = GetEffectHooks().hitMap;
  return h ? h(i, shape, x, p0, p1, p2, p3, size, collect, context) : 0;
}
int32_t GroundNormal(EffectInstance* i, Vec4* normal) {
  const auto h = GetEffectHooks().groundNormal;
  return h ? h(i, normal) : 0;
}
int32_t WaterState(EffectInstance* i, uint8_t first, int32_t previous) {
  const auto h = GetEffectHooks().waterState;
  return h ? h(i, first, previous) : 0;
}
int32_t SameLayer(const EffectInstance* a, const EffectInstance* b) {
  const auto h = GetEffectHooks().sameLayer;
  return h ? h(a, b) : 1;
}
int32_t SetDrawParams(const DrawPacket* packet, const float* const blocks[4], RenderContext* draw,
                      int32_t stage4Texture) {
  const auto h = GetEffectHooks().setDrawParams;
  return h ? h(packet, blocks, draw, stage4Texture) : 0;
}
// Called with (instance, sound entry, an ignored value, skip flag): the entry's own values go on.
int32_t PlaySE3D(EffectInstance* i, const ElementSoundSlot* entry, float, int32_t skip) {
  const auto h = GetEffectHooks().playSE3D;
  if (!h || skip != 0 || !entry || !(entry->soundFlags & 1u)) return 0;
  char second[kElementNameBytes + 1] = {};
  const bool hasSecond = (entry->soundFlags & 2u) != 0;
  if (hasSecond) ElementSoundKeyName(*entry, second);
  return h(i, entry, entry->params[0], entry->params[1], entry->params[2], entry->params[3], entry->option,
           hasSecond ? second : nullptr);
}
int32_t LoadSE(const ElementSoundSlot* entry, int32_t later) {
  const auto h = GetEffectHooks().loadSE;
  return h ? h(entry, later) : 0;
}
int32_t VibrationFalloff(EffectInstance* i, int32_t level, float radius, uint32_t extra, float scale, float* a,
                         float* b) {
  const auto h = GetEffectHooks().vibrationFalloff;
  return h ? h(i, level, radius, extra, scale, a, b) : 0;
}
void PlayVibration(float a, float b) {
  if (const auto h = GetEffectHooks().playVibration) h(a, b);
}
uint32_t DetachRef(EffectInstance* i, void* object, uint8_t* block) {
  const auto h = GetEffectHooks().detachRef;
  return h ? h(i, object, block) : 0;
}
EffectDataHandle ResolveName(EffectDataHandle current, const uint8_t* block, int32_t id, int32_t mode) {
  const auto h = GetEffectHooks().resolveName;
  return h ? h(current, block, id, mode) : 0;
}

template <typename F>
void* Entry(F* f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

void FillEffectHookForwarders(void* e[16]) {
  e[0] = Entry(OnEvent);
  e[1] = Entry(PlaySE);
  e[2] = Entry(HitCharacters);
  e[3] = Entry(HitMap);
  e[4] = Entry(GroundNormal);
  e[5] = nullptr;
  e[6] = Entry(WaterState);
  e[7] = Entry(SameLayer);
  e[8] = Entry(SetDrawParams);
  e[9] = Entry(PlaySE3D);
  e[10] = Entry(LoadSE);
  e[11] = Entry(VibrationFalloff);
  e[12] = Entry(PlayVibration);
  e[13] = Entry(DetachRef);
  e[14] = nullptr;
  e[15] = Entry(ResolveName);
}
