// A hand-made data set of several elements in a manager's table, and an instance stepped by
// the test on worker 0 while the workers stay idle: the ground of the event, hit and trail tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "effect/effect_packet.h"
#include "effect/effect_step.h"
#include "effect_fixture.h"

// Elements of the given ids with defaults, at table entry `entry` with load serial entry + 1.
inline EffectDataSet* AddElementSet(CPyrelManager* m, uint32_t entry, const char* name,
                                    std::initializer_list<int32_t> ids) {
  EffectDataSet& set = m->dataSets[entry];
  const auto n = static_cast<int32_t>(ids.size());
  set.elements = static_cast<EffectElement*>(EffectAlloc(sizeof(EffectElement) * ids.size()));
  set.idIndex = static_cast<ElementIdIndex*>(EffectAlloc(sizeof(ElementIdIndex) * ids.size()));
  int32_t k = 0;
  for (int32_t id : ids) {
    EffectElement* e = &set.elements[k];
    EffectElement::SetDefaults(e);
    e->id = id;
    e->owner = &set;
    set.idIndex[k] = ElementIdIndex{id, e};
    ++k;
  }
  std::qsort(set.idIndex, ids.size(), sizeof(ElementIdIndex), CompareElementIds);
  set.elementCount = set.idIndexCount = n;
  std::strncpy(set.name, name, sizeof set.name - 1);
  set.refCount = 1;
  set.manager = m;
  set.serial = static_cast<int32_t>(entry) + 1;
  set.ready.store(1);
  return &set;
}

class EffectEventsBase : public testing::Test {
 protected:
  void SetUp() override {
    PyrelSettings s = TestSettings(1);
    s.listCapacity = 32;
    manager = std::make_unique<ScopedManager>(s);
    m()->frame.frameTime = 1.0f;
    set = AddElementSet(m(), 1, "events", {1, 2, 3, 4});
    OpenStaging();
  }
  CPyrelManager* m() { return manager->get(); }
  EffectElement& E(int32_t id) { return *EffectDataSet::FindElement(set, id); }

  // An instance of element id, out of the pool as the workers would hold it.
  EffectInstance* Make(int32_t id) {
    auto* inst = static_cast<EffectInstance*>(CPyrelMemoryPool::Alloc(&m()->instances, 0));
    std::memset(static_cast<void*>(inst), 0, sizeof *inst);
    PyrelInstanceDefaults(inst);
    inst->element = &E(id);
    inst->timeScale = 1.0f;
    inst->slot = static_cast<uint32_t>(CPyrelMemoryPool::IndexOf(&m()->instances, inst));
    return inst;
  }
  // One frame step (its vertex memory starts empty, as at a frame's start); the children it
  // started are counted and given back.
  int32_t Step(EffectInstance* inst) {
    AgeDrawBuffers(m(), 0, false);
    OpenStaging();
    PyrelStepInstance(m(), inst, 0);
    return TakeChildren();
  }
  // The staging rows open as a pass opens them: as many children as the pool could take.
  void OpenStaging() { PyrelOpenStaging(m()); }
  // The children staged since, in the order they were started, given back unlinked.
  int32_t TakeChildren(std::vector<EffectInstance>* keep = nullptr) {
    PyrelWorkerArea& area = m()->frame.workers[0];
    const auto n = static_cast<int32_t>(area.stagedCount);
    if (keep) keep->insert(keep->end(), area.staged, area.staged + n);
    area.stagedCount = 0;
    return n;
  }

  std::unique_ptr<ScopedManager> manager;
  EffectDataSet* set = nullptr;
};
