// Writer-made rsb scenes for the scene fuzz targets: one that fills every table and the least
// scene.
#pragma once
#include "fuzz_support.h"
#include "menu9/rsb_scene.h"
#include "writers/rsb_writer.h"

inline fuzz::Bytes RsbEveryTable() {
  RsbWriter w;
  w.subScenes.push_back({3, 0});
  w.resources.push_back({0, 0, 5});
  w.resources.push_back({1, 0x10, 0xFFFF - 1});
  w.resources.push_back({0, 0x04, 9});
  w.variables = {1, 2};
  w.integerVariables = 1;
  RsbWriter::Element image;
  image.resource = 1;
  image.Float(15, 1.0f).Int(47, 0x800);
  RsbWriter::Element nested;
  nested.kind = 5;
  nested.nested = 2;
  nested.resource = 2;
  w.elements = {image, nested};
  w.t5 = {0x00010000u};
  RsbWriter::Timeline& tl = w.timelines[0];
  tl.length = 60;
  tl.events = {{0, {1, 1, 0}}, {30, {0}}};
  RsbWriter::Track alpha{0, 0, 15, {}};
  alpha.keys = {{0, 1, 0.0f, 0, 0, {}}, {30, 5, 1.0f, 0.5f, 0.5f, {3, 0, 0x4000, 0xFFFF}}};
  RsbWriter::Track smooth{1, 1, kRsbTrackSmooth | 2, {{0, 1, 0, 0, 0, {}}, {10, 1, 2, 0, 0, {}}, {20, 1, 1, 0, 0, {}}}};
  RsbWriter::Track variable{0, 0, kRsbTrackVariable, {{0, 0, 2.0f, 0, 0, {}}}};
  tl.tracks = {alpha, smooth, variable};
  RsbWriter::Timeline kept;
  kept.keep = 1;
  kept.length = 10;
  w.timelines.push_back(kept);
  return w.Build();
}

inline fuzz::Seeds RsbSeeds() { return {{"every_table", RsbEveryTable()}, {"least", RsbWriter().Build()}}; }
