// Element events, hit tests and child instances, stepped frame by frame against counting hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect_events_fixture.h"
#include "support/counting_effect_hooks.h"

namespace {

class EffectEvents : public EffectEventsBase {
 protected:
  void SetUp() override {
    EffectEventsBase::SetUp();
    hooks = std::make_unique<CountingEffectHooks>(m());
    E(1).life = -1.0f;
  }
  void Event(int32_t id, int32_t slot, int32_t kind, int32_t e1, int32_t e2, int32_t e3, int32_t e4, int32_t e5) {
    EffectElement& e = E(id);
    e.events[slot] = ElementEvent{kind, {e1, e2, e3, e4, e5}};
    e.eventCount = std::max(e.eventCount, slot + 1);
  }
  // The frames (0-based) at which the instance started children, over n frames.
  std::vector<int32_t> SpawnFrames(EffectInstance* inst, int32_t n) {
    std::vector<int32_t> frames;
    for (int32_t f = 0; f < n; ++f)
      for (int32_t k = Step(inst); k > 0; --k) frames.push_back(f);
    return frames;
  }
  std::unique_ptr<CountingEffectHooks> hooks;
};

TEST_F(EffectEvents, SpawnTimelines) {
  struct Case {
    const char* name;
    int32_t kind, e1, e3, e4, e5;
    int32_t frames;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"repeat three times every 10", 1, 0, 1, 3, 10, 30, {0, 10, 20}},
      {"first delay 2, two per firing", 1, 2, 2, 2, 3, 8, {2, 2, 5, 5}},
      {"interval 0 fires every frame", 1, 0, 1, -1, 0, 4, {0, 1, 2, 3}},
      {"no repetitions", 1, 0, 1, 0, 5, 5, {}},
      {"chance 100 always", 3, 0, 100, 2, 1, 4, {0, 1}},
      {"chance 0 never", 3, 0, 0, 5, 1, 6, {}},
      {"one-shot after 5", 6, 0, 1, 5, 5, 10, {5}},
      {"one-shot at once", 6, 0, 2, 0, 0, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E(1).events[0] = ElementEvent{c.kind, {c.e1, 2, c.e3, c.e4, c.e5}};
    E(1).eventCount = 1;
    EffectInstance* inst = Make(1);
    EXPECT_EQ(SpawnFrames(inst, c.frames), c.want);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
}

TEST_F(EffectEvents, ChildrenTakeTheParentsStateAndDepth) {
  Event(1, 0, 1, 0, 2, 1, 1, 1);
  E(2).modeA = 2;
  E(2).mainFlags = 1;  // follows bound object A
  E(3).collisionFlags = 1;
  Event(1, 1, 1, 0, 3, 1, 1, 1);
  EffectInstance* inst = Make(1);
  inst->generation = 3;
  inst->layer = 3;
  inst->group = 1;
  inst->rootHandle = 77;
  inst->userValue = 99;
  Matrix44 bound = IdentityMatrix;
  inst->matrixA = &bound;
  inst->params[5] = 42;
  PyrelStepInstance(m(), inst, 0);
  // Staged first; the link gives them slots and handles and pushes them at the head of their
  // layer, so the later event's child comes first.
  ASSERT_EQ(m()->frame.workers[0].stagedCount, 2u);
  PyrelLinkStagedChildren(m());
  EXPECT_EQ(m()->frame.workers[0].stagedCount, 0u);
  ASSERT_TRUE(m()->layers[4] && m()->layers[4]->next);
  const EffectInstance& attack = *m()->layers[4];
  const EffectInstance& follower = *attack.next;
  EXPECT_EQ(follower.element, &E(2));
  EXPECT_EQ(follower.parent, inst);
  EXPECT_EQ(follower.generation, 4);
  EXPECT_EQ(follower.layer, 4);
  EXPECT_EQ(follower.group, 1);
  EXPECT_EQ(follower.rootHandle, 77u);
  EXPECT_EQ(follower.userValue, 99u);
  EXPECT_EQ(follower.matrixA, &bound);
  EXPECT_EQ(follower.params[5], 42);
  EXPECT_EQ(follower.followMode, 2);
  EXPECT_NE(follower.handle, attack.handle);
  EXPECT_EQ(PyrelHandleSlot(follower.handle), follower.slot);
  EXPECT_EQ(CPyrelMemoryPool::IndexOf(&m()->instances, &follower), static_cast<int32_t>(follower.slot));
  // A child with its own collision is an attack of its own.
  EXPECT_EQ(attack.rootHandle, attack.handle);
  EXPECT_EQ(attack.matrixA, nullptr);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

TEST_F(EffectEvents, TheDepthLimitHoldsOnlyOnTheFirstFrame) {
  Event(1, 0, 1, 0, 2, 1, -1, 1);
  for (int32_t generation : {31, 32}) {
    SCOPED_TRACE(generation);
    EffectInstance* inst = Make(1);
    inst->generation = generation;
    const std::vector<int32_t> want = generation < 32 ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{1, 2};
    EXPECT_EQ(SpawnFrames(inst, 3), want);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
}

TEST_F(EffectEvents, MissingAndOptionalChildren) {
  // An id in no set logs with the set searched and still counts as fired.
  hooks->Clear(15);
  Event(1, 0, 1, 0, 55, 1, 2, 1);
  EffectInstance* inst = Make(1);
  std::string log = CaptureStdout([&] { EXPECT_TRUE(SpawnFrames(inst, 4).empty()); });
  EXPECT_NE(log.find("Child particle is not found. (EfxFile:events, ID:55, call from particle ID 1)"),
            std::string::npos);
  size_t lines = 0;
  for (size_t p = log.find("Child particle"); p != std::string::npos; p = log.find("Child particle", p + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);

  // A stale answer of the resolve hook names no set.
  CountingEffectHooks again(m());
  again.resolveAnswer = (uint64_t{9} << 32) | 0x1000000u | 1u;
  inst = Make(1);
  log = CaptureStdout([&] { Step(inst); });
  EXPECT_NE(log.find("(EfxFile:unknown, ID:55"), std::string::npos);
  EXPECT_EQ(again.resolves.load(), 1);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);

  // The resolve hook may name another loaded set.
  AddElementSet(m(), 2, "other", {55});
  again.resolveAnswer = PyrelDataHandleOf(m(), &m()->dataSets[2]);
  inst = Make(1);
  EXPECT_EQ(Step(inst), 1);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);

  // 0x200: only from instances whose optional-children byte is set.
  E(2).mainFlags = 0x200;
  Event(1, 0, 1, 0, 2, 1, 1, 1);
  for (uint8_t optional : {0, 1}) {
    inst = Make(1);
    inst->optionalChildren = optional;
    EXPECT_EQ(Step(inst), optional);
    CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
  }
}

TEST_F(EffectEvents, HitsSpawnChildrenAndEndTheInstance) {
  EffectElement& e = E(1);
  e.collisionFlags = 1 | 2;
  e.collisionKind = 0;
  KeyBuild k{};
  KeyBuildInit(&k);
  KeyBuildSetValue(&k, 2.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(e.tracks[kTrackCOLL].keys.InsertKey(0, &k));
  e.tracks[kTrackCOLL].trackFlags = 1;
  e.mainFlags = 0x10 | 0x04;  // end on a hit; place children at the hits
  E(2).modeA = 1;
  Event(1, 0, 4, 0, 2, 1, 7, 0);  // one child per hit of value 7
  const float cell = 0.5f;
  hooks->characterHits = {{1, 2, 3, &cell, 0.25f, 7}, {4, 5, 6, nullptr, 0.25f, 7}, {7, 8, 9, nullptr, 1, 8}};
  EffectInstance* inst = Make(1);
  PyrelStepInstance(m(), inst, 0);
  std::vector<EffectInstance> kids;
  EXPECT_EQ(TakeChildren(&kids), 2);
  EXPECT_TRUE(inst->ended);
  EXPECT_EQ(hooks->characterTests.load(), 1);
  ASSERT_EQ(kids.size(), 2u);
  const EffectInstance& first = kids[0];
  const EffectInstance& second = kids[1];
  EXPECT_EQ(first.parent, nullptr);
  EXPECT_EQ(first.followMode, 0);
  EXPECT_FLOAT_EQ(first.offsetMatrix.m[12], 1.0f);
  EXPECT_FLOAT_EQ(first.offsetMatrix.m[14], 3.0f);
  EXPECT_EQ(first.timeSource, &cell);
  EXPECT_FLOAT_EQ(first.extraTimeScale, 0.25f);
  EXPECT_FLOAT_EQ(second.offsetMatrix.m[13], 5.0f);
  EXPECT_EQ(second.timeSource, nullptr);

  // A full list of 32 refuses the rest.
  hooks->characterHits.assign(40, CountingEffectHooks::Hit{0, 0, 0, nullptr, 1, 3});
  e.mainFlags = 0;
  inst->ended = 0;
  inst->time = -1.0f;
  PyrelStepInstance(m(), inst, 0);
  EXPECT_EQ(m()->frame.workers[0].lists[0].count, 32u);
  EXPECT_EQ(hooks->refused.load(), 8);
  TakeChildren();

  // Sizes at or below 0 skip the test, as does an empty hook slot.
  KeyBuildSetValue(&k, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(e.tracks[kTrackCOLL].keys.InsertKey(0, &k));
  PyrelStepInstance(m(), inst, 0);
  EXPECT_EQ(hooks->characterTests.load(), 2);
  e.tracks[kTrackCOLL].keys.Free();
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

TEST_F(EffectEvents, ATrapMeetsTheMapFromATenthOfAFrame) {
  AddElementSet(m(), 2, "efx_trap", {1});
  EffectElement& trap = *EffectDataSet::FindElement(&m()->dataSets[2], 1);
  trap.life = -1.0f;
  trap.collisionFlags = 1 | 4;
  trap.collisionKind = 7;  // no size needed
  auto* inst = Make(1);
  inst->element = &trap;
  inst->timeScale = 0.04f;
  int32_t firstTest = -1;
  for (int32_t f = 0; f < 5 && firstTest < 0; ++f) {
    Step(inst);
    if (hooks->mapTests.load() > 0) firstTest = f;
  }
  EXPECT_EQ(firstTest, 3);  // times 0, 0.04, 0.08 are too early
  EXPECT_GE(inst->time, 0.1f);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

TEST_F(EffectEvents, SoundsAndGameEvents) {
  Event(1, 0, 7, 2, 1, 305, 0, 0);  // mode 1, sound 305 after 2 frames
  Event(1, 1, 9, 11, 0, 0, 0, 0);   // game event until answered
  hooks->eventAnswerAfter = 3;
  EffectInstance* inst = Make(1);
  for (int32_t f = 0; f < 5; ++f) Step(inst);
  ASSERT_EQ(hooks->sounds.size(), 1u);
  EXPECT_EQ(hooks->sounds[0].number, 305);
  EXPECT_EQ(hooks->events.load(), 3);
  EXPECT_EQ(hooks->firstEvents.load(), 1);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);

  // Empty slots: the events are done without a call.
  hooks->Clear(0);
  hooks->Clear(1);
  inst = Make(1);
  for (int32_t f = 0; f < 4; ++f) Step(inst);
  EXPECT_TRUE(inst->eventDone[0]);
  EXPECT_TRUE(inst->eventDone[1]);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

TEST_F(EffectEvents, TimedSoundSlots) {
  ElementSoundSlot& s = E(1).soundSlots[1];
  std::strcpy(s.name, "se_fire");
  s.soundFlags = 1;
  s.delay = 1.0f;
  s.count = 3;
  s.interval = 2.0f;
  EffectElement& other = E(1);
  other.soundSlots[0].soundFlags = 1;  // used but unnamed: done
  EffectInstance* inst = Make(1);
  std::vector<int32_t> plays;
  for (int32_t f = 0; f < 10; ++f) {
    const int32_t before = hooks->sounds3D.load();
    Step(inst);
    if (hooks->sounds3D.load() > before) plays.push_back(f);
  }
  EXPECT_EQ(plays, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(inst->soundCount, 2);
  EXPECT_TRUE(inst->soundDone[0]);
  EXPECT_TRUE(inst->soundDone[1]);
  CPyrelMemoryPool::Free(&m()->instances, 0, inst, false);
}

TEST_F(EffectEvents, EndPhaseEvents) {
  E(1).life = 2.0f;
  Event(1, 0, 2, 0, 2, 1, 2, 3);  // after the end: twice, 3 frames apart
  Event(1, 1, 8, 4, 2, 9, 0, 0);  // a sound 4 frames after the end
  EffectInstance* inst = Make(1);
  std::vector<int32_t> spawns;
  int32_t releasedAt = -1;
  for (int32_t f = 0; f < 12 && releasedAt < 0; ++f) {
    for (int32_t k = Step(inst); k > 0; --k) spawns.push_back(f);
    if (inst->released) releasedAt = f;
  }
  // Life 2 ends at frame 3, the first end frame.
  EXPECT_EQ(spawns, (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(hooks->sounds.size(), 1u);
  EXPECT_EQ(releasedAt, 7);

  // An end-phase spawn with no repetitions is never pending.
  E(1).eventCount = 1;
  E(1).events[0].values[3] = 0;
  inst = Make(1);
  releasedAt = -1;
  for (int32_t f = 0; f < 6 && releasedAt < 0; ++f)
    if (Step(inst), inst->released) releasedAt = f;
  EXPECT_EQ(releasedAt, 3);
}

// Children through real frames: the next layer, stepped in the same frame.
TEST_F(EffectEvents, ChildrenJoinTheNextLayerOnTheNextPass) {
  Event(1, 0, 1, 0, 2, 1, 1, 0);
  E(2).life = -1.0f;
  E(2).modeA = 2;
  PyrelPlayParams p = PlayParams();
  p.dataHandle = PyrelDataHandleOf(m(), set);
  p.effectId = 1;
  ASSERT_NE(PyrelPlayEffect(m(), 0, &p), 0u);
  manager->Frame();
  ASSERT_NE(m()->layers[0], nullptr);
  ASSERT_NE(m()->layers[1], nullptr);
  const EffectInstance* child = m()->layers[1];
  EXPECT_EQ(child->element, &E(2));
  EXPECT_EQ(child->generation, 1);
  EXPECT_EQ(child->time, 0.0f);
  EXPECT_EQ(child->parent, m()->layers[0]);
  EffectState state{};
  EXPECT_EQ(PyrelGetEffectState(m(), child->handle, &state), 1);
}

}  // namespace

namespace {

// Four workers spawn children and sample trails at once: children go through each worker's own
// list, the handles stay unique.
TEST(EffectEventsThreads, FourWorkersSpawnAndSampleTogether) {
  PyrelSettings s = TestSettings(4, 1024);
  s.trailCapacity = 4096;
  ScopedManager manager(s);
  CPyrelManager* m = manager.get();
  EffectDataSet* set = AddElementSet(m, 1, "threads", {1, 2});
  EffectElement& parent = *EffectDataSet::FindElement(set, 1);
  parent.life = 12.0f;
  parent.shapeType = 9;
  parent.size[0] = 4.0f;
  parent.events[0] = ElementEvent{1, {0, 2, 1, -1, 2}};
  parent.eventCount = 1;
  EffectElement& child = *EffectDataSet::FindElement(set, 2);
  child.life = 3.0f;
  child.shapeType = 9;
  child.size[0] = 2.0f;
  child.modeA = 2;
  child.motions[kMotionVelocity] = ElementMotion{{0, 1, 0, 0}, {0, 0, 0, 0}, 1};
  PyrelPlayParams p = PlayParams();
  p.dataHandle = PyrelDataHandleOf(m, set);
  p.effectId = 1;
  for (int32_t k = 0; k < 64; ++k) ASSERT_NE(PyrelPlayEffect(m, 0, &p), 0u);
  int32_t mostLayers = 0;
  for (int32_t f = 0; f < 24; ++f) {
    manager.Frame();
    mostLayers = std::max(mostLayers, m->layersInUse);
    std::vector<EffectHandle> handles;
    for (int32_t layer = 0; layer < m->layersInUse; ++layer)
      for (const EffectInstance* inst = m->layers[layer]; inst; inst = inst->next) handles.push_back(inst->handle);
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << f;
  }
  EXPECT_EQ(mostLayers, 2);
  EXPECT_FALSE(PyrelAnyInstance(m));
  EXPECT_EQ(CPyrelMemoryPool::UsedCount(&m->trails), 0u);
}

}  // namespace
