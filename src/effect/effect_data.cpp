// Element defaults, the id look-up and the release of a data set.
#include "effect/effect_data.h"

#include <cstring>

#include "effect/effect_area.h"

void EffectElement::SetDefaults(EffectElement* e) {
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->life = 30.0f;
  e->shapeFlags = 3;
  e->segmentsU = 1;
  e->segmentsV = 1;
  e->refWidth = 1920;
  e->refHeight = 1080;
  e->modeA = 1;
  e->modeB = 1;
  for (int32_t k = 0; k < 3; ++k) e->motions[kMotionScale].a[k] = 1.0f;
  for (ElementTexSlot& t : e->texSlots) {
    t.texId = -1;
    t.uvRect[2] = 1.0f;
    t.uvRect[3] = 1.0f;
    t.cellsX = 1;
    t.cellsY = 1;
    t.cellRate = 15.0f;
  }
  e->modelFrameRate = 30.0f;
  e->collisionFlags = 0x12;
  e->collisionValue = 20.0f;
  for (ElementSubEffect& s : e->subEffects) s.value1 = -1;
  for (ElementSoundSlot& s : e->soundSlots) {
    s.params[0] = 1.0f;
    s.params[1] = 1.0f;
    s.params[2] = -1.0f;
    s.params[3] = 1.0f;
    s.count = 1;
    for (ElementSoundKey& k : s.keys) {
      k.frame = -1;
      k.value = 1.0f;
    }
  }
  e->vibRange = -1.0f;
}

void ElementSoundKeyName(const ElementSoundSlot& slot, char out[kElementNameBytes + 1]) {
  std::memcpy(out, slot.keys, kElementNameBytes);
  out[kElementNameBytes] = '\0';
}

int32_t CompareElementIds(const void* a, const void* b) {
  const int64_t x = static_cast<const ElementIdIndex*>(a)->id;
  const int64_t y = static_cast<const ElementIdIndex*>(b)->id;
  return x < y ? -1 : (x > y ? 1 : 0);
}

void EffectDataSet::Clear(EffectDataSet* set) {
  std::memset(static_cast<void*>(set), 0, sizeof *set);
  set->ready.store(0, std::memory_order_relaxed);
  set->headerValue = 0xFFFF;
}

EffectElement* EffectDataSet::FindElement(const EffectDataSet* set, int32_t id) {
  if (!set) return nullptr;
  const int32_t n = set->idIndexCount;
  if (set->idIndex && n > 0) {
    // The step starts at the largest power of two below n and halves; p walks towards the id.
    int32_t s = 1;
    while (s < n && s < (1 << 30)) s <<= 1;
    s >>= 1;
    int32_t p = s;
    const int64_t want = id;
    for (;;) {
      if (p < n && set->idIndex[p].id == want) return set->idIndex[p].element;
      if (s == 0) return nullptr;
      if (p >= n || (p >= s && set->idIndex[p].id > want))
        p -= s;
      else
        p += s;
      s >>= 1;
    }
  }
  for (int32_t i = 0; i < set->elementCount; ++i)
    if (set->elements[i].id == id) return &set->elements[i];
  return nullptr;
}

uint8_t EffectDataSet::Release(EffectDataSet* set, CTexMgr* textures, ModelCache* modelCache) {
  if (set->elements) {
    ReleaseResources(set, textures, modelCache);
    for (int32_t i = 0; i < set->elementCount; ++i)
      for (EffectTrack& t : set->elements[i].tracks) {
        t.keys.Free();
        t.keys.flags = 0;
      }
    EffectFree(set->elements);
  } else {
    EffectFree(set->vertexBuffer);
  }
  EffectFree(set->idIndex);
  const uint8_t wasReady = set->ready.exchange(0);
  std::memset(set->name, 0, sizeof set->name);
  set->refCount = 0;
  set->texturesResolved = 0;
  set->modelsResolved = 0;
  set->meshesBuilt = 0;
  std::memset(set->effectName, 0, sizeof set->effectName);
  set->manager = nullptr;
  set->elements = nullptr;
  set->elementCount = 0;
  set->idIndex = nullptr;
  set->idIndexCount = 0;
  set->vertexBuffer = nullptr;
  set->vertexCount = 0;
  set->serial = 0;
  set->headerValue = 0xFFFF;
  return wasReady;
}
