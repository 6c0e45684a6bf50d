// A one-element effect data set put straight into a manager's table, for tests that play
// effects without effect files: table entry 0, load serial 1, one element of id 0 with the
// element defaults. Plays name it with kTestDataHandle.
#pragma once
#include <cstring>

#include "effect/effect_area.h"
#include "effect/pyrel_manager.h"

constexpr EffectDataHandle kTestDataHandle = (uint64_t{1} << 32) | 0x1000000u;

inline void AddTestDataSet(CPyrelManager* m) {
  if (!m->dataSets || m->dataSetCapacity == 0) return;
  EffectDataSet& set = m->dataSets[0];
  set.elements = static_cast<EffectElement*>(EffectAlloc(sizeof(EffectElement)));
  if (!set.elements) return;
  EffectElement::SetDefaults(set.elements);
  set.elements->owner = &set;
  set.elementCount = 1;
  std::strcpy(set.name, "test");
  set.refCount = 1;
  set.manager = m;
  set.serial = 1;
  set.ready.store(1);
}
