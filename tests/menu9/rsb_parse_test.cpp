// Parsing rsb scene images in place: a good image with every table, and a table of damaged
// ones in which each bound the runtime follows is broken once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menu9/rsb_scene.h"
#include "support/capture.h"
#include "writers/rsb_writer.h"

namespace {

// Three resources (a texture, a deferred texture, an embedded sub-scene), an image element and
// a nested-scene element of two instances, a variable, and one timeline with two event keys and
// three tracks (one with a key expression, one on a nested instance, one on the variable).
RsbWriter GoodScene() {
  RsbWriter w;
  w.subScenes.push_back({7, 0});
  w.resources.push_back({0, 0x20 | 0x01, 5});
  w.resources.push_back({0, 0x04, 6});
  w.resources.push_back({1, 0x10, 0xFFFF - 1});
  w.variables = {3, 0x3F800000};
  w.integerVariables = 1;
  RsbWriter::Element image;
  image.resource = 1;
  image.Float(15, 0.0f).Int(46, 2).Int(47, 0x800);
  image.types[3] = 3;
  RsbWriter::Element nested;
  nested.kind = 5;
  nested.nested = 2;
  nested.resource = 3;
  w.elements = {image, nested};
  w.t5 = {0x00010000u};
  RsbWriter::Timeline& tl = w.timelines[0];
  tl.length = 60;
  tl.events = {{0, {1, 1, 0}}, {30, {0}}};
  RsbWriter::Track alpha{0, 0, 15, {}};
  alpha.keys = {{0, 1, 0.0f, 0, 0, {}}, {30, 1, 1.0f, 0, 0, {3, 0, 0x4000, 0xFFFF}}};
  RsbWriter::Track second{1, 1, 0, {{0, 1, 5.0f, 0, 0, {}}}};
  RsbWriter::Track variable{0, 0, kRsbTrackVariable | 0, {{0, 0, 2.0f, 0, 0, {}}}};
  tl.tracks = {alpha, second, variable};
  RsbWriter::Timeline kept;
  kept.keep = 1;
  kept.length = 10;
  w.timelines.push_back(kept);
  return w;
}

class RsbParseTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RsfHeapInit(&heap_)); }
  void TearDown() override { RsfHeapRelease(&heap_); }
  RsfHeap heap_;
};

TEST_F(RsbParseTest, AGoodImageGivesTheSceneRecordAndItsTables) {
  RsbWriter::Layout where;
  const std::vector<uint8_t> image = GoodScene().Build(&where);
  std::vector<uint32_t> acquired;
  RsbParseOptions hooks;
  hooks.context = &acquired;
  hooks.acquire = [](void* context, RsfScene*, uint32_t index) {
    static_cast<std::vector<uint32_t>*>(context)->push_back(index);
  };
  RsfScene s;
  ASSERT_TRUE(RsbParse(&heap_, &s, image.data(), image.size(), &hooks));
  EXPECT_EQ(s.image, image.data());
  EXPECT_EQ(s.subSceneCount, 1);
  EXPECT_EQ(s.resourceCount, 4u);
  EXPECT_EQ(s.variableCount, 2);
  EXPECT_EQ(s.integerVariables, 1);
  EXPECT_EQ(s.elementCount, 2u);
  EXPECT_EQ(s.timelineCount, 2u);
  EXPECT_EQ(s.t0, image.data() + where.t0);
  EXPECT_EQ(s.rawT1, image.data() + where.t1);
  EXPECT_EQ(s.t2, image.data() + where.t2);
  EXPECT_EQ(s.rawT3, image.data() + where.t3);
  EXPECT_EQ(s.t4, image.data() + where.t4);
  EXPECT_EQ(s.data, image.data() + where.t5 + 4);
  // Records: entry 0 empty; only the embedded flag kept, the raw byte beside it; in a chain.
  EXPECT_EQ(RsfHeaderOf(s.records)->count, 4u);
  EXPECT_EQ(s.records[0].kind, 0);
  EXPECT_EQ(s.records[0].id, 0);
  EXPECT_EQ(s.records[1].id, 5);
  EXPECT_EQ(s.records[1].flags, 0);
  EXPECT_EQ(s.records[1].rawFlags, 0x21);
  EXPECT_EQ(s.records[3].kind, 1);
  EXPECT_EQ(s.records[3].flags, 0x10);
  EXPECT_EQ(s.records[3].id, 0xFFFE);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.records[i].next, &s.records[i + 1]);
  }
  EXPECT_EQ(s.records[3].next, nullptr);
  EXPECT_EQ(s.records[0].resource, nullptr);
  // Every resource but the deferred one is acquired.
  EXPECT_EQ(acquired, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(RsfHeaderOf(s.elements)->count, 2u);
  EXPECT_EQ(s.elements[1].raw, image.data() + where.t3 + 212);
  EXPECT_EQ(s.elements[0].record, &s.records[1]);
  EXPECT_EQ(s.elements[1].record, &s.records[3]);

  // The views read the records back.
  EXPECT_EQ(RsbReadSubScene(s, 1).nameIndex, 7);
  const RsbElement e = RsbReadElement(s, 1);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.nested, 2);
  EXPECT_TRUE(RsbChannelIsInteger(s.elements[0].raw, 46));
  EXPECT_FALSE(RsbChannelIsInteger(s.elements[0].raw, 15));
  EXPECT_FALSE(RsbChannelIsInteger(s.elements[0].raw, 3));  // typed 3: a float
  EXPECT_FALSE(RsbChannelIsInteger(s.elements[0].raw, 0));  // untyped: a float
  EXPECT_EQ(RsbChannelInitial(s.elements[0].raw, 47), 0x800u);
  const RsbTimeline tl = RsbReadTimeline(s, 0);
  EXPECT_EQ(tl.keep, 0);
  EXPECT_EQ(tl.length, 60);
  EXPECT_EQ(tl.eventKeys, 2);
  EXPECT_EQ(tl.tracks, 3);
  EXPECT_EQ(tl.keyItems, 4);
  EXPECT_EQ(RsbReadEventKey(s, tl, 1).frame, 30u);
  EXPECT_EQ(RsbReadEventKey(s, tl, 0).stream, where.streams[0]);
  EXPECT_EQ(RsbU16(image.data() + RsbReadEventKey(s, tl, 0).stream), 1);
  const RsbTrack second = RsbReadTrack(s, tl, 1);
  EXPECT_EQ(second.element, 1);
  EXPECT_EQ(second.links, 1);
  EXPECT_EQ(RsbTrackVariable(s, RsbReadTrack(s, tl, 2)), 1u);
  const RsbKeyItem k = RsbReadKeyItem(s, tl, 1);
  EXPECT_EQ(k.frame, 30);
  EXPECT_FLOAT_EQ(k.value, 1.0f);
  EXPECT_EQ(k.expression, where.streams[2]);
  EXPECT_EQ(RsbReadTimeline(s, 1).keep, 1);
  RsbReleaseTables(&s);
  EXPECT_TRUE(heap_.pools[0]->empty);
}

TEST_F(RsbParseTest, AFileWithOneResourceEntryAcquiresNothing) {
  RsbWriter w;
  RsbWriter::Element shape;
  shape.kind = 5;  // kind 5 with no instances
  w.elements = {shape};
  const std::vector<uint8_t> image = w.Build();
  int calls = 0;
  RsbParseOptions hooks;
  hooks.context = &calls;
  hooks.acquire = [](void* context, RsfScene*, uint32_t) { ++*static_cast<int*>(context); };
  RsfScene s;
  ASSERT_TRUE(RsbParse(&heap_, &s, image.data(), image.size(), &hooks));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(s.elements[0].record, &s.records[0]);
  RsbReleaseTables(&s);
}

TEST_F(RsbParseTest, EachBrokenBoundRejectsTheImageWithOneLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const RsbWriter::Layout&)> damage;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"shorter than the header", [](auto& b, auto&) { b.resize(40); }, "image of 40 bytes"},
      {"no sub-scene entry", [](auto& b, auto&) { RsbPoke32(b, 0x00, 0); }, "no sub-scene entry 0"},
      {"T0 past the end", [](auto& b, auto&) { RsbPoke32(b, 0x00, 100000); }, "T0 at"},
      {"no resource entry", [](auto& b, auto&) { RsbPoke32(b, 0x04, 0); }, "resource count 0"},
      {"resources over 65,535", [](auto& b, auto&) { RsbPoke32(b, 0x04, 0x10000); }, "resource count 65536"},
      {"T1 past the end", [](auto& b, auto&) { RsbPoke32(b, 0x1C, static_cast<uint32_t>(b.size()) - 8); }, "T1 at"},
      {"variables past the end", [](auto& b, auto&) { RsbPoke16(b, 0x08, 0xFFFF); }, "T2 at"},
      {"elements over 65,535", [](auto& b, auto&) { RsbPoke32(b, 0x0C, 0x10000); }, "element count"},
      {"T3 past the end", [](auto& b, auto&) { RsbPoke32(b, 0x0C, 3000); }, "T3 at"},
      {"no timeline", [](auto& b, auto&) { RsbPoke32(b, 0x10, 0); }, "no timeline 0"},
      {"T4 offset wraps", [](auto& b, auto&) { RsbPoke32(b, 0x28, 0xFFFFFFF0u); }, "T4 at"},
      {"T5 past the end", [](auto& b, auto&) { RsbPoke32(b, 0x14, 0x40000000u); }, "T5 at"},
      {"embedded sub-scene image outside", [](auto& b, auto& l) { RsbPoke32(b, l.t0 + 8 + 4, static_cast<uint32_t>(b.size()) - 20); },
       "sub-scene 1 image"},
      {"embedded id past T0", [](auto& b, auto& l) { RsbPoke16(b, l.t1 + 3 * 4 + 2, 0xFFFF - 2); }, "embedded sub-scene id 0xfffd"},
      {"element's resource past T1", [](auto& b, auto& l) { RsbPoke32(b, l.t3 + 4, 4); }, "element 0 resource 4"},
      {"event keys past the end", [](auto& b, auto& l) { RsbPoke16(b, l.t4 + 4, 0xFFFF); }, "event keys at"},
      {"event stream outside", [](auto& b, auto& l) { RsbPoke32(b, l.events[0] + 8 + 4, static_cast<uint32_t>(b.size()) - 1); },
       "event key 1 stream"},
      {"event streams out of order", [](auto& b, auto& l) { RsbPoke32(b, l.events[0] + 8 + 4, l.streams[0] - 2); },
       "stream before its predecessor's"},
      {"tracks past the end", [](auto& b, auto& l) { RsbPoke32(b, l.t4 + 0x14, static_cast<uint32_t>(b.size()) - 4); }, "tracks at"},
      {"key items past the end", [](auto& b, auto& l) { RsbPoke16(b, l.t4 + 0x10, 0xFFFF); }, "key items at"},
      {"tracks hold more keys than the items", [](auto& b, auto& l) { RsbPoke16(b, l.t4 + 0x10, 3); }, "hold 4 of 3 key items"},
      {"track element past T3", [](auto& b, auto& l) { b[l.tracks[0]] = 2; }, "track 0 element 2"},
      {"track channel past 47", [](auto& b, auto& l) { RsbPoke32(b, l.tracks[0] + 4, 48); }, "track 0 channel 48"},
      {"nested link past the instances", [](auto& b, auto& l) { b[l.tracks[0] + 8 + 1] = 2; }, "track 1 link 2 of 2"},
      {"variable entry past T5", [](auto& b, auto& l) { RsbPoke32(b, l.tracks[0] + 16 + 4, kRsbTrackVariable | 1); },
       "track 2 variable entry 1"},
      {"variable index past T2", [](auto& b, auto& l) { RsbPoke32(b, l.t5, 0x00020000u); }, "track 2 variable 2"},
      {"key expression outside", [](auto& b, auto& l) { RsbPoke32(b, l.items[0] + 20 + 8, static_cast<uint32_t>(b.size())); },
       "key item 1 stream"},
  };
  RsbWriter::Layout where;
  const std::vector<uint8_t> good = GoodScene().Build(&where);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    c.damage(image, where);
    RsfScene s;
    bool parsed = true;
    const std::string log = CaptureStdout([&] { parsed = RsbParse(&heap_, &s, image.data(), image.size()); });
    EXPECT_FALSE(parsed) << c.name;
    EXPECT_NE(log.find("!Err! RsbParse: "), std::string::npos) << c.name << ": " << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << c.name << ": " << log;
    EXPECT_EQ(s.records, nullptr) << c.name;
    EXPECT_EQ(s.image, nullptr) << c.name;
  }
  EXPECT_TRUE(heap_.pools[0]->empty);
  RsfScene s;
  EXPECT_FALSE(RsbParse(&heap_, &s, nullptr, 100));
}

TEST_F(RsbParseTest, TablesTooLargeForTheSceneHeapAreRefusedAndNothingIsKept) {
  RsbWriter w;
  w.resources.resize(3000);
  const std::vector<uint8_t> image = w.Build();
  RsfScene s;
  bool parsed = true;
  const std::string log = CaptureStdout([&] { parsed = RsbParse(&heap_, &s, image.data(), image.size()); });
  EXPECT_FALSE(parsed);
  EXPECT_NE(log.find("do not fit the scene heap"), std::string::npos) << log;
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(heap_.pools[i]->empty) << i;
  }
}

}  // namespace
