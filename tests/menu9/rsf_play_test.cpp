// The UI scene runtime on hand-made scenes: playback, event keys, tracks, nested instances,
// shared resources, the text formatter, clip windows and the gallery lookup.
#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "menu9/rsf_menu.h"
#include "menu9/rsf_player.h"
#include "support/capture.h"
#include "rsf_fixture.h"
#include "writers/rsb_writer.h"

namespace {

RsbWriter::Element Image() {
  RsbWriter::Element e;
  e.kind = 1;
  e.Int(46, 0).Int(47, 0).Float(15, 0.0f);
  return e;
}

// Stores value into variable i: an integer result, then the store.
RsbWriter::Key K(uint16_t frame, uint8_t easing, float value) {
  RsbWriter::Key k;
  k.frame = frame;
  k.easing = easing;
  k.value = value;
  return k;
}

std::vector<uint16_t> Store(uint16_t i, uint16_t value) { return {kRsfOpIntResult, value, 0, kRsfOpStoreVariable, i}; }

TEST(RsfPlay, FadeTrackPlaysAndKeepZeroEndsTheInstance) {
  RsbWriter w;
  w.elements.push_back(Image());
  w.timelines[0].keep = 0;
  w.timelines[0].length = 60;
  RsbWriter::Track t;
  t.element = 0;
  t.flags = 15;
  t.keys = {K(0, 1, 0.0f), K(30, 1, 1.0f)};
  w.timelines[0].tracks.push_back(t);
  Played p(w);
  ASSERT_NE(p.player.top, nullptr);
  for (int f = 0; f < 15; ++f) ASSERT_FALSE(p.Update());
  EXPECT_FLOAT_EQ(p.player.top->nodes[0].channels[15].f, 0.5f);
  for (int f = 15; f < 59; ++f) ASSERT_FALSE(p.Update());
  EXPECT_FLOAT_EQ(p.player.top->nodes[0].channels[15].f, 1.0f);
  // The 60th advance reaches the end; keep 0 ends the instance and the player forgets it.
  EXPECT_TRUE(p.Update());
  EXPECT_EQ(p.player.top, nullptr);
  EXPECT_EQ(p.record.uses, 0u);
}

TEST(RsfPlay, KeepOneEndsOnlyTheTimeline) {
  RsbWriter w;
  w.elements.push_back(Image());
  w.timelines[0].keep = 0;
  w.timelines[0].length = 10;
  w.timelines[0].events.push_back({0, {kRsfOpStartTimeline, 1}});
  RsbWriter::Timeline kept;
  kept.keep = 1;
  kept.length = 2;
  w.timelines.push_back(kept);
  Played p(w);
  EXPECT_FALSE(p.Update());
  ASSERT_NE(p.player.top->timelines->next, nullptr);
  EXPECT_FALSE(p.Update());  // the kept timeline starts and advances
  EXPECT_FALSE(p.Update());  // it reaches its end and is removed
  EXPECT_EQ(p.player.top->timelines->next, nullptr);
  EXPECT_NE(p.player.top, nullptr);
}

TEST(RsfPlay, EventKeysRunInOrderOnceEvenWhenJumpedOver) {
  RsbWriter w;
  w.variables = {0, 0, 0, 0};
  w.integerVariables = 4;
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  w.timelines[0].events = {{0, Store(0, 1)}, {2, Store(1, 2)}, {3, Store(2, 3)}, {5, Store(3, 4)}};
  Played p(w);
  p.player.context->step = 1.0f;
  p.Update();  // time 0 -> 1: the key at frame 0 runs on the first advance
  EXPECT_EQ(p.Var(0).i, 1);
  EXPECT_EQ(p.Var(1).i, 0);
  p.player.context->step = 3.0f;
  p.Update();  // 1 -> 4: keys 2 and 3 jumped over both run; 5 waits
  EXPECT_EQ(p.Var(1).i, 2);
  EXPECT_EQ(p.Var(2).i, 3);
  EXPECT_EQ(p.Var(3).i, 0);
  p.Update();
  EXPECT_EQ(p.Var(3).i, 4);
}

TEST(RsfPlay, ClearedRunningFlagStopsTheFramesLaterKeysForGood) {
  RsbWriter w;
  w.variables = {0, 0};
  w.integerVariables = 2;
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  std::vector<uint16_t> first = Store(0, 7);
  first.push_back(kRsfOpEndKey);
  first.insert(first.end(), {kRsfOpIntResult, 9, 0, kRsfOpStoreVariable, 0});
  w.timelines[0].events = {{0, first}, {1, Store(1, 5)}};
  Played p(w);
  p.player.context->step = 2.0f;
  p.Update();
  EXPECT_EQ(p.Var(0).i, 7);  // the commands after the stop did not run
  EXPECT_EQ(p.Var(1).i, 0);
  p.Update();
  EXPECT_EQ(p.Var(1).i, 0);  // key 1 now lies before the previous time
}

TEST(RsfPlay, HostileStreamsAreRefusedOrBounded) {
  RsbWriter w;
  w.variables = {0};
  w.integerVariables = 1;
  w.timelines[0].length = 10;
  w.timelines[0].keep = 1;
  // A store past the variables, a start of a missing timeline, an unknown opcode, and a stream
  // whose last opcode wants operands beyond the image.
  w.timelines[0].events = {{0, {kRsfOpIntResult, 1, 0, kRsfOpStoreVariable, 40, kRsfOpStartTimeline, 9, 300, 301,
                                kRsfOpIntResult}}};
  Played p(w);
  const std::string log = CaptureStdout([&] { p.Update(); });
  EXPECT_NE(log.find("store to variable 40"), std::string::npos);
  EXPECT_NE(log.find("start of timeline 9"), std::string::npos);
  EXPECT_NE(log.find("opcode 300"), std::string::npos);
  EXPECT_EQ(p.player.top->timelines->next, nullptr);
}

TEST(RsfPlay, IntegerChannelsTruncateTowardZero) {
  RsbWriter w;
  RsbWriter::Element e = Image();
  e.Int(30, 0);
  w.elements.push_back(e);
  w.timelines[0].length = 50;
  w.timelines[0].keep = 1;
  RsbWriter::Track t;
  t.flags = 30;
  t.keys = {K(0, 1, -3.0f), K(10, 1, 3.0f)};
  w.timelines[0].tracks.push_back(t);
  Played p(w);
  p.player.context->step = 1.0f;
  p.Update();  // t 1: -2.4
  EXPECT_EQ(p.player.top->nodes[0].channels[30].i, -2);
  for (int i = 0; i < 8; ++i) p.Update();  // t 9: 2.4
  EXPECT_EQ(p.player.top->nodes[0].channels[30].i, 2);
}

struct EaseCase {
  uint8_t easing;
  float t;
  float expected;
};

TEST(RsfPlay, TrackValuesByEasing) {
  const EaseCase cases[] = {
      {0, 5, 0.0f},  {1, 5, 5.0f},   {2, 5, 7.5f}, {3, 5, 2.5f}, {4, 5, 5.0f}, {4, 2.5f, 1.4644661f},
      {5, 5, 5.0f},  {5, 2.5f, 1.5625f},  // tangents 0: smoothstep
      {9, 5, 5.0f},  {1, -3, 0.0f},  {1, 10, 10.0f}, {1, 40, 10.0f},
  };
  for (const EaseCase& c : cases) {
    const RsfKey keys[2] = {RsfMakeKey(0, c.easing, 0.0f), RsfMakeKey(10, 1, 10.0f)};
    EXPECT_NEAR(RsfTrackValue(keys, 2, false, c.t), c.expected, 1e-4) << "easing " << int(c.easing) << " at " << c.t;
  }
  const RsfKey one = RsfMakeKey(4, 1, 3.0f);
  EXPECT_FLOAT_EQ(RsfTrackValue(&one, 1, false, 99.0f), 3.0f);
}

TEST(RsfPlay, SmoothTracksByKeyCount) {
  for (const uint32_t count : {2u, 3u, 5u}) {
    RsbWriter w;
    w.elements.push_back(Image());
    w.timelines[0].length = 100;
    w.timelines[0].keep = 1;
    RsbWriter::Track t;
    t.flags = 0 | kRsbTrackSmooth;
    for (uint32_t k = 0; k < count; ++k) t.keys.push_back(K(static_cast<uint16_t>(10 * k), 1, static_cast<float>(k % 2 ? 4 : 0)));
    w.timelines[0].tracks.push_back(t);
    Played p(w);
    p.player.context->step = 5.0f;
    p.Update();  // t 5
    const float mid = p.player.top->nodes[0].channels[0].f;
    if (count == 2) EXPECT_FLOAT_EQ(mid, 2.0f);  // slope and intercept
    else EXPECT_GT(mid, 2.0f);                   // the spline bulges toward the peak
    p.Update();  // t 10: exactly at key 1
    EXPECT_FLOAT_EQ(p.player.top->nodes[0].channels[0].f, 4.0f) << count;
    for (int i = 0; i < 30; ++i) p.Update();  // past the last key: its value
    EXPECT_FLOAT_EQ(p.player.top->nodes[0].channels[0].f, (count - 1) % 2 ? 4.0f : 0.0f) << count;
  }
}

// Tracks that share their key frames are evaluated together; every channel must still hold
// exactly what its own track gives at that time. The scene mixes every easing per segment,
// smooth tracks of two and of more keys, integer channels, a run longer than one group, a
// second track on a channel already written (the later one wins) and a track with frames of
// its own.
TEST(RsfPlay, TracksSharingFramesGiveEachTracksOwnValue) {
  struct Made {
    uint8_t element;
    uint32_t flags;
    std::vector<uint16_t> frames;
  };
  RsbWriter w;
  for (int e = 0; e < 10; ++e) {
    RsbWriter::Element el = Image();
    el.Int(30, 0).Int(31, 0);
    w.elements.push_back(el);
  }
  w.timelines[0].length = 70;
  w.timelines[0].keep = 1;
  const uint8_t easings[] = {0, 1, 2, 3, 4, 5, 9};
  std::vector<Made> made;
  const std::vector<uint16_t> shared = {0, 10, 20, 35, 60}, two = {5, 25}, own = {0, 7, 33, 41, 60};
  auto add = [&](uint8_t element, uint32_t flags, const std::vector<uint16_t>& frames) {
    RsbWriter::Track t;
    t.element = element;
    t.flags = flags;
    for (size_t k = 0; k < frames.size(); ++k) {
      RsbWriter::Key key = K(frames[k], easings[(element + flags + k) % 7], static_cast<float>((element * 7 + k * 5 + flags) % 13) - 6.5f);
      key.tangentOut = 0.25f * static_cast<float>(k % 3);
      key.tangentIn = -0.5f * static_cast<float>((k + element) % 2);
      t.keys.push_back(key);
    }
    w.timelines[0].tracks.push_back(t);
    made.push_back({element, flags, frames});
  };
  for (uint8_t e = 0; e < 10; ++e) {
    for (uint32_t c = 0; c < 30; ++c) add(e, (c + e) % 4 == 0 ? c | kRsbTrackSmooth : c, shared);
    add(e, 30, shared);
    if (e == 0) add(0, 0, shared);  // channel 0 again, not smooth this time: evaluated before the first
  }
  add(4, 31, own);
  for (uint8_t e = 1; e < 4; ++e) {
    add(e, 40 | kRsbTrackSmooth, two);
    add(e, 41, two);
    add(e, 31, two);
  }
  for (const float step : {2.5f, 0.7f}) {
    Played p(w);
    p.player.context->step = step;
    int frames = 0;
    for (; frames < 120; ++frames) {
      p.Update();
      const RsfTimeline* t = p.player.top->timelines;
      if (!t) break;  // ended (the last frames past 60 hold the end values)
      // What each channel must hold: its tracks applied one by one, in order.
      std::vector<RsfCell> expected(10 * kRsbChannels);
      std::vector<bool> integer(10 * kRsbChannels, false);
      uint32_t first = 0;
      for (const Made& m : made) {
        const uint32_t channel = m.flags & kRsbTrackChannelMask;
        const float v = RsfTrackValue(t->keys + first, static_cast<uint32_t>(m.frames.size()),
                                      (m.flags & kRsbTrackSmooth) != 0, t->time);
        RsfCell& cell = expected[m.element * kRsbChannels + channel];
        integer[m.element * kRsbChannels + channel] = channel >= 30 && channel < 32;
        if (channel >= 30 && channel < 32) cell.i = RsfToInt(v);
        else cell.f = v;
        first += static_cast<uint32_t>(m.frames.size());
      }
      for (const Made& m : made) {
        const uint32_t channel = m.flags & kRsbTrackChannelMask;
        const size_t at = m.element * kRsbChannels + channel;
        const RsfCell got = p.player.top->nodes[m.element].channels[channel];
        if (integer[at]) {
          ASSERT_EQ(got.i, expected[at].i) << "element " << int(m.element) << " channel " << channel << " at " << t->time;
        } else {
          uint32_t a, b;
          std::memcpy(&a, &got.f, 4);
          std::memcpy(&b, &expected[at].f, 4);
          ASSERT_EQ(a, b) << "element " << int(m.element) << " channel " << channel << " at " << t->time << ": "
                          << got.f << " against " << expected[at].f;
        }
      }
    }
    EXPECT_GT(frames * step, 65.0f) << step;
  }
}

// A parent whose element 0 holds two instances of an embedded sub-scene.
std::vector<uint8_t> NestedImage() {
  RsbWriter sub;
  sub.elements.push_back(Image());
  sub.timelines[0].length = 1000;
  sub.timelines[0].keep = 1;
  const std::vector<uint8_t> child = sub.Build();
  RsbWriter w;
  w.subScenes.push_back({0, 0});
  w.resources.push_back({kRsfSubScene, kRsbResourceEmbedded, 0xFFFF - 1});
  RsbWriter::Element e;
  e.kind = 5;
  e.nested = 2;
  e.resource = 1;
  w.elements.push_back(e);
  w.timelines[0].length = 1000;
  w.timelines[0].keep = 1;
  std::vector<uint8_t> image = w.Build();
  const uint32_t at = static_cast<uint32_t>(image.size());
  RsbPoke32(image, RsbU32(image.data() + 0x18) + 8 + 4, at);
  image.insert(image.end(), child.begin(), child.end());
  return image;
}

TEST(RsfPlay, ElementZerosNestedInstancesAreReleased) {
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  const std::vector<uint8_t> image = NestedImage();
  RsfSceneRecord* scene = RsfParseScene(runtime, image.data(), image.size(), nullptr);
  ASSERT_NE(scene, nullptr);
  RsfResource resource;
  resource.scene = scene;
  resource.fadeIn = 1.0f;
  RsfResourceRecord record{};
  record.resource = &resource;
  RsfRecordUse(&record);
  CRsf player;
  player.Initialise(runtime);
  player.scene = &scene->scene;
  player.top = RsfInstantiate(&player, &record);
  ASSERT_NE(player.top, nullptr);
  RsfResourceRecord* sub = &scene->scene.records[1];
  ASSERT_NE(sub->resource, nullptr);
  EXPECT_EQ(sub->uses, 2u);
  EXPECT_EQ(sub->resource->references, 1);
  ASSERT_NE(player.top->nodes[0].nested, nullptr);
  EXPECT_NE(player.top->nodes[0].nested->next, nullptr);
  RsfDestroyInstance(player.top);
  EXPECT_EQ(sub->uses, 0u);
  EXPECT_EQ(record.uses, 0u);
  RsfSceneRelease(runtime, scene);
  RsfRuntimeDestroy(runtime);
}

TEST(RsfResources, SharedTextureGoesAfterBothScenesAndAService) {
  static int released = 0;
  released = 0;
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  runtime->loadTexture = [](const char*) { return 42; };
  runtime->releaseTexture = [](int32_t slot) { released += slot == 42; };
  RsbWriter w;
  w.resources.push_back({kRsfTexture, 0, 5});
  w.elements.push_back(Image());
  w.elements.back().resource = 1;
  const std::vector<uint8_t> image = w.Build();
  RsfSceneRecord* a = RsfParseScene(runtime, image.data(), image.size(), nullptr);
  RsfSceneRecord* b = RsfParseScene(runtime, image.data(), image.size(), nullptr);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->scene.records[1].resource, b->scene.records[1].resource);
  RsfRecordUse(&a->scene.records[1]);
  RsfRecordUse(&b->scene.records[1]);
  RsfResource* texture = a->scene.records[1].resource;
  EXPECT_EQ(texture->references, 2);
  RsfSceneRelease(runtime, a);
  RsfService(runtime);
  EXPECT_EQ(released, 0);
  RsfSceneRelease(runtime, b);
  EXPECT_EQ(released, 0);
  RsfService(runtime);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(runtime->resources, nullptr);
  RsfRuntimeDestroy(runtime);
}

TEST(RsfResources, GroupLimitKeepsAThirdLoadWaiting) {
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  CRsfAsyncRsc loads[3];
  RsfResource resources[3];
  int32_t inFlight[256] = {};
  for (int i = 0; i < 3; ++i) {
    loads[i].resource = &resources[i];
    loads[i].group = 7;
    loads[i].groupLimit = 2;
  }
  // Two reading already: the third stays at its start.
  inFlight[7] = 2;
  EXPECT_FALSE(loads[2].Load(runtime, inFlight));
  EXPECT_EQ(loads[2].state.load(), -2);
  RsfRuntimeDestroy(runtime);
}

// The character objects an icon view's loader sees: made when a request is served, gone when
// their deferred release has run.
struct IconWorld {
  std::map<std::string, int> objects;  // name -> object
  std::vector<std::string> requests;   // "name model motion"
  std::vector<std::string> released;
  static IconWorld*& Current() {
    static IconWorld* world = nullptr;
    return world;
  }
  void Bind(RsfRuntime* runtime) {
    Current() = this;
    runtime->findIconObject = [](const char* name) -> void* {
      auto it = Current()->objects.find(name);
      return it == Current()->objects.end() ? nullptr : &it->second;
    };
    runtime->requestIconObject = [](const char* name, const char* model, const char* motion) {
      Current()->requests.push_back(std::string(name) + " " + model + " " + motion);
    };
    runtime->releaseIconObject = [](void* object) {
      for (auto& [name, value] : Current()->objects) {
        if (&value == object) Current()->released.push_back(name);
      }
    };
  }
};

TEST(RsfResources, IconViewLoadsThroughTheObjectLoaderAndWaitsForItsRelease) {
  const RsfNameEntry table[2] = {{"", "hero:a"}, {"", "sword"}};
  RsfRuntime* runtime = RsfRuntimeCreate(table, 2);
  std::snprintf(runtime->dataFolder, sizeof runtime->dataFolder, "data");
  IconWorld world;
  world.Bind(runtime);
  RsfAcquireOptions async;
  async.async = 1;
  RsfResourceRecord hero{}, sword{};
  hero.kind = sword.kind = kRsfIconView;
  hero.id = 0;
  sword.id = 1;
  RsfResource* a = RsfAcquire(runtime, nullptr, &hero, &async);
  RsfResource* b = RsfAcquire(runtime, nullptr, &sword, &async);
  ASSERT_TRUE(a && b && a->loader && b->loader);
  a->references = b->references = 1;
  // One icon load at a time: the first is requested, the second waits at its start.
  RsfService(runtime);
  ASSERT_EQ(world.requests, std::vector<std::string>{"ICVIEW_hero:a hero data/chr/obj/common/hero.mtd"});
  EXPECT_EQ(a->loader->state.load(), 0);
  EXPECT_EQ(b->loader->state.load(), -2);
  RsfService(runtime);
  EXPECT_EQ(world.requests.size(), 1u);
  // The object arrives: it is the content; the second finds its object already there.
  world.objects["ICVIEW_hero:a"] = 1;
  world.objects["ICVIEW_sword"] = 2;
  RsfService(runtime);
  EXPECT_EQ(a->loader, nullptr);
  EXPECT_EQ(a->state, 2);
  EXPECT_EQ(a->object, &world.objects["ICVIEW_hero:a"]);
  EXPECT_EQ(b->object, &world.objects["ICVIEW_sword"]);
  EXPECT_EQ(world.requests.size(), 1u);
  // Unreferenced: the object is released and its name stays pending until it is gone, which
  // holds back every icon load meanwhile.
  a->references = 0;
  RsfService(runtime);
  EXPECT_EQ(world.released, std::vector<std::string>{"ICVIEW_hero:a"});
  EXPECT_STREQ(runtime->pendingIcon, "ICVIEW_hero:a");
  RsfResource* again = RsfAcquire(runtime, nullptr, &hero, &async);
  again->references = 1;
  RsfService(runtime);
  EXPECT_EQ(again->loader->state.load(), -2);
  world.objects.erase("ICVIEW_hero:a");
  RsfService(runtime);
  EXPECT_STREQ(runtime->pendingIcon, "");
  RsfService(runtime);
  EXPECT_EQ(world.requests.size(), 2u);
  again->references = b->references = 0;
  RsfRuntimeDestroy(runtime);
}

TEST(RsfResources, NameTableRowsAndMissingFile) {
  RsfNameEntry* rows = nullptr;
  const std::string log = CaptureStdout([&] { EXPECT_EQ(RsfReadNameTable("/nonexistent/rsb_names.txt", &rows), 0); });
  EXPECT_NE(log.find("not found"), std::string::npos);
  const RsfNameEntry table[2] = {{"FLA/MENU/MGALLERY", "menu/mgallery.rsb"}, {"pic", "visual/a.itp"}};
  RsfRuntime* runtime = RsfRuntimeCreate(table, 2);
  EXPECT_EQ(RsfFindSceneName(runtime, "FLA/MENU/MGALLERY"), 0);
  EXPECT_EQ(RsfFindSceneName(runtime, "fla/menu/mgallery"), -1);
  EXPECT_STREQ(RsfFileName(runtime, 1), "visual/a.itp");
  EXPECT_STREQ(RsfFileName(runtime, 60000), "");
  RsfRuntimeDestroy(runtime);
  delete[] rows;
}

TEST(RsfMenuPlayer, MenuWithoutASceneEndsAtItsFirstUpdate) {
  RsfMenu menu;
  std::string log = CaptureStdout([&] { EXPECT_EQ(RsfMenuUpdate(&menu), 1); });
  EXPECT_NE(log.find("without a scene"), std::string::npos);
  EXPECT_EQ(RsfMenuSceneName(9), nullptr);
  EXPECT_EQ(RsfMenuSceneName(13), nullptr);
  EXPECT_STREQ(RsfMenuSceneName(14), "FLA/MENU/MGALLERY");
}

TEST(RsfDraw, PrintFormatCases) {
  RsfCell args[4] = {};
  args[0].i = 42;
  args[1].f = -3.14159f;
  args[2].i = 1;
  args[3].i = 7;
  const char* strings[] = {"zero", "one"};
  RsfContext context;
  context.strings = strings;
  context.stringCount = 2;
  struct Case {
    const char* format;
    bool textMode;
    uint32_t flags;
    const char* expected;
  };
  const Case cases[] = {
      {"n=$05d.", false, 0, "n=00042."},
      {"$d $f", false, 0, "42 -3.14"},
      {"$d $6f", false, 0, "42     -3.14"},
      {"$d $f $s", false, 0, "42 -3.14 one"},
      {"a$mb", false, 0, "a/ b"},
      {"drop$mafter", true, kRsfNodeDropBeforeM, "\\nafter"},
      {"keep$mafter", true, 0, "keep\\nafter"},
  };
  for (const Case& c : cases) {
    char out[64];
    RsfPrintFormat(&context, out, c.format, args, 4, 0, sizeof out, c.textMode, c.flags, 1.0f);
    EXPECT_STREQ(out, c.expected) << c.format;
  }
  // A string argument that names no entry, and arguments past the cells given.
  char out[64];
  RsfCell bad[1] = {};
  bad[0].i = 99;
  RsfPrintFormat(&context, out, "[$s][$d]", bad, 1, 0, sizeof out, false, 0, 1.0f);
  EXPECT_STREQ(out, "[][0]");
  const std::string log = CaptureStdout([&] { RsfPrintFormat(&context, out, "$a$b$d", args, 4, 0, sizeof out, false, 0, 1.0f); });
  EXPECT_NE(log.find("!!!PrintFormat: hen"), std::string::npos);
  RsfPrintFormat(&context, out, "0123456789", args, 4, 0, 5, false, 0, 1.0f);
  EXPECT_STREQ(out, "0123");
}

TEST(RsfDraw, ClipWindowPieces) {
  RsfClipPiece p[2];
  // Window 100..300, bands of 20.
  EXPECT_EQ(RsfClipPieces(10, 90, 100, 200, 20, 20, p), 0);    // wholly above
  EXPECT_EQ(RsfClipPieces(310, 400, 100, 200, 20, 20, p), 0);  // wholly below
  ASSERT_EQ(RsfClipPieces(80, 200, 100, 200, 20, 20, p), 2);   // straddles the top
  EXPECT_FLOAT_EQ(p[0].top, 100);
  EXPECT_EQ(p[0].alphaTop, 0);
  EXPECT_FLOAT_EQ(p[0].bottom, 120);
  EXPECT_EQ(p[1].alphaTop, 255);
  EXPECT_FLOAT_EQ(p[1].bottom, 200);
  ASSERT_EQ(RsfClipPieces(150, 250, 100, 200, 20, 20, p), 1);  // inside
  EXPECT_EQ(p[0].alphaBottom, 255);
  ASSERT_EQ(RsfClipPieces(200, 350, 100, 200, 20, 20, p), 2);  // past the bottom
  EXPECT_FLOAT_EQ(p[1].top, 280);
  EXPECT_FLOAT_EQ(p[1].bottom, 300);
  EXPECT_EQ(p[1].alphaBottom, 0);
}

}  // namespace
