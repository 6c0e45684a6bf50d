#include <gtest/gtest.h>

#include <cstdio>

#include "field/map_models.h"
#include "model/node.h"
#include "support/capture.h"

namespace {

TEST(MapModels, LayerClassesByNameInAnyCaseThenByFlags) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t expected;
  };
  const Case cases[] = {{"layer01", 0, 3}, {"LAYER_b", 0x24, 3}, {"LaYeR", 0, 3}, {"lay", 0x24, 2},
                        {"lay", 0x04, 1}, {"floor", 0x2C, 2}, {"", 0, 1}, {"layeR2", 0, 3}};
  for (const Case& c : cases) EXPECT_EQ(MinimapLayerClass(c.name, c.flags), c.expected) << c.name;
}

TEST(MapModels, OnlyAFlattenedLayerModelIsClassified) {
  CNode root;
  root.Init();
  CNode a;
  a.Init();
  std::snprintf(a.m_name, sizeof a.m_name, "layer_a");
  CNode* list[1] = {&a};
  root.m_collnodes = list;
  root.m_collnodecount = 1;
  int32_t classes[1] = {-1};
  int32_t count = -1;
  const std::string out = CaptureStdout([&] { count = BuildMinimapLayer(&root, classes, 1); });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(classes[0], -1);
  EXPECT_NE(out.find("Minimap is not optimized."), std::string::npos);
  root.m_haslists = 1;
  EXPECT_EQ(BuildMinimapLayer(&root, classes, 1), 1);
  EXPECT_EQ(classes[0], 3);
  root.m_haslists = 0;
  root.m_collnodes = nullptr;
  root.m_collnodecount = 0;
}

TEST(MapModels, BoundsAndTheGridTheyGive) {
  CNode root;
  root.Init();
  Vec4 min, max;
  MapLayerBounds(&root, &min, &max);
  EXPECT_FLOAT_EQ(min.x, 999999.0f);
  EXPECT_FLOAT_EQ(max.z, -999999.0f);
  CNode a;
  a.Init();
  a.m_pos = Vec4{0, 0, 0, 0};
  a.m_bboxmin = Vec4{-3.2f, 0, 0.5f, 0};
  a.m_bboxmax = Vec4{30.5f, 5, 2, 0};
  CNode* list[1] = {&a};
  root.m_meshnodes = list;
  root.m_meshnodecount = 1;
  MapLayerBounds(&root, &min, &max);
  EXPECT_FLOAT_EQ(min.x, -14.0f);  // -13.2 floored
  EXPECT_FLOAT_EQ(max.x, 41.0f);   // 40.5 raised
  EXPECT_FLOAT_EQ(min.z, -1.0f);
  EXPECT_FLOAT_EQ(max.z, 3.0f);
  const MinimapGrid g = MinimapGridOf(Vec4{-13, 0, -1, 0}, Vec4{41, 10, 3, 0});
  EXPECT_FLOAT_EQ(g.originX, -25.0f);
  EXPECT_FLOAT_EQ(g.width, 75.0f);
  EXPECT_FLOAT_EQ(g.originY, 0.0f);
  EXPECT_FLOAT_EQ(g.height, 25.0f);
  EXPECT_EQ(g.lowest, -1);
  EXPECT_EQ(g.highest, 3);
  root.m_meshnodes = nullptr;
  root.m_meshnodecount = 0;
}

}  // namespace
