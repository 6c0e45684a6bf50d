// Tween channels, easing curves, the setters with their special values, the screen position and
// the open/close slide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "menu9/menu9_node.h"
#include "support/menu9_harness.h"

TEST(Menu9Tween, EaseValues) {
  struct Row {
    float t;
    int32_t curve;
    bool pingPong;
    float want;
  };
  const Row rows[] = {
      {0.3f, 1, true, 0.6f},     {0.8f, 1, true, 0.4f},     {0.5f, 0, false, 0.5f},   {0.25f, 4, false, 0.5f},
      {0.25f, 0, false, 0.15625f}, {0.5f, 2, false, 0.3125f}, {0.5f, 3, false, 0.6875f},
      // An unknown curve passes the unfolded phase through while the folded one is inside 0..1.
      {0.8f, 7, true, 0.8f},     {0.5f, 7, true, 1.0f},     {0.3f, 7, false, 0.3f},
      // The ends: at or below 0 nothing, at or above 1 all.
      {0.0f, 4, false, 0.0f},    {-0.5f, 1, false, 0.0f},   {1.0f, 3, false, 1.0f},   {1.5f, 7, false, 1.0f},
      {0.5f, 1, true, 1.0f},     {1.0f, 1, true, 0.0f},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(Menu9Ease(r.t, r.curve, r.pingPong), r.want, 1e-6f) << r.t << " curve " << r.curve << " " << r.pingPong;
  EXPECT_EQ(Menu9Ease(std::numeric_limits<float>::quiet_NaN(), 1, false), 0.0f);
}

TEST(Menu9Tween, ChannelStepsAndWraps) {
  Menu9TweenChannel c;
  EXPECT_EQ(Menu9TweenStep(&c, 5.0f), 0.0f);  // idle: holds its target
  Menu9TweenSet(&c, 10.0f, 1, false, 4.0f);
  EXPECT_FLOAT_EQ(Menu9TweenStep(&c, 1.0f), 2.5f);
  EXPECT_FLOAT_EQ(Menu9TweenStep(&c, 10.0f), 10.0f);
  EXPECT_FLOAT_EQ(c.phase, 1.0f);
  EXPECT_GT(c.speed, 0.0f);  // a finished channel keeps its speed and its target
  c.loop = 1;
  c.phase = 0.0f;
  Menu9TweenStep(&c, 5.0f);  // 1.25 wraps to 0.25
  EXPECT_FLOAT_EQ(c.phase, 0.25f);
  Menu9TweenStep(&c, 7.0f);  // exactly 2: 0
  EXPECT_FLOAT_EQ(c.phase, 0.0f);
  // Below 1/1024 the value jumps; 0.001 animates over 0.001 time units.
  Menu9TweenSet(&c, 3.0f, 0, true, 0.0005f);
  EXPECT_EQ(c.speed, -1.0f);
  EXPECT_EQ(c.current, 3.0f);
  EXPECT_EQ(c.curve, 1);
  EXPECT_EQ(c.pingPong, 0);
  Menu9TweenSet(&c, 5.0f, 1, false, 0.001f);
  EXPECT_FLOAT_EQ(Menu9TweenStep(&c, 0.0005f), 4.0f);
  EXPECT_FLOAT_EQ(Menu9TweenStep(&c, 0.0005f), 5.0f);
}

// A node steps its ten channels together; each must come out as the single channel's step gives
// it, to the bit, whatever mix of curves, folds, loops and phases sits side by side. Every
// channel of a row differs, so a lane that took a neighbour's field shows.
static void CheckNodeStep(const char* path) {
  struct Row {
    int32_t curve;
    bool pingPong, loop;
    float phase, speed;
  };
  const Row rows[] = {
      {0, false, false, 0.2f, 0.1f},   {1, true, false, 0.45f, 0.05f},  {2, false, true, 0.9f, 0.3f},
      {3, true, true, 0.7f, 0.25f},    {4, false, false, 0.1f, 0.2f},   {7, true, false, 0.3f, 0.1f},
      {-1, false, true, 0.95f, 0.2f},  {4, true, true, 0.99f, 1.5f},    {2, true, false, 0.0f, -1.0f},
      {0, false, true, 8.0e6f, 1.0e6f}, {3, false, false, 0.5f, -0.3f}, {1, false, true, 0.0f, 0.0f},
      {4, true, false, 0.6f, std::numeric_limits<float>::quiet_NaN()},  {0, true, true, 1.0f, 2.0f},
      {7, true, false, 0.25f, 0.25f},  // folds to exactly 1 at dt 1
  };
  constexpr int32_t n = Menu9NodeTweens::kChannels;
  for (float dt : {0.0f, 0.25f, 1.0f, 3.0f, -2.0f}) {
    for (int32_t shift = 0; shift < static_cast<int32_t>(std::size(rows)); ++shift) {
      CMenu9BaseNode node;
      Menu9TweenChannel alone[n];
      for (int32_t i = 0; i < n; ++i) {
        const Row& r = rows[(i + shift) % std::size(rows)];
        Menu9TweenChannel c;
        c.curve = r.curve, c.pingPong = r.pingPong, c.loop = r.loop;
        c.from = static_cast<float>(i) - 3.0f, c.to = 2.0f * static_cast<float>(i) + 1.0f, c.current = -7.0f;
        c.phase = r.phase, c.speed = r.speed;
        node.tweens.Put(i, c);
        alone[i] = c;
        Menu9TweenStep(&alone[i], dt);
      }
      node.TweenStep(dt);
      const float outputs[n] = {node.x,      node.y,         node.width,     node.height,    node.scaleX,
                                node.scaleY, node.colour[0], node.colour[1], node.colour[2], node.colour[3]};
      for (int32_t i = 0; i < n; ++i) {
        const Menu9TweenChannel got = node.tweens.Get(i);
        const std::string where = std::string(path) + " dt " + std::to_string(dt) + " shift " +
                                  std::to_string(shift) + " channel " + std::to_string(i);
        EXPECT_EQ(std::memcmp(&got.current, &alone[i].current, sizeof(float)), 0) << where;
        EXPECT_EQ(std::memcmp(&got.phase, &alone[i].phase, sizeof(float)), 0) << where;
        EXPECT_EQ(std::memcmp(&outputs[i], &alone[i].current, sizeof(float)), 0) << where;
      }
    }
  }
}

// The four-lane step, and the eight-lane one where the processor has it.
TEST(Menu9Tween, NodeStepMatchesTheChannelStep) {
  Menu9AllowWideTweens(false);
  CheckNodeStep("four lanes");
  if (Menu9AllowWideTweens(true)) CheckNodeStep("eight lanes");
}

TEST(Menu9Tween, SettersAndSpecialValues) {
  Menu9Harness h;
  Menu9ProbeNode node("n");
  node.JumpPos(30.0f, 40.0f);
  node.SetPos(kMenu9Keep, 100.0f, true, 1, false, 0.0f);
  EXPECT_EQ(node.x, 30.0f);
  EXPECT_EQ(node.y, 100.0f);
  node.JumpSize(kMenu9DefaultSize, kMenu9DefaultSize);
  EXPECT_EQ(node.width, 1728.0f);
  EXPECT_EQ(node.height, 972.0f);
  node.JumpSize(kMenu9ParentSize, 50.0f);  // no parent
  EXPECT_EQ(node.width, 0.0f);
  EXPECT_EQ(node.height, 50.0f);
  Menu9ProbeNode parent("p");
  parent.JumpSize(640.0f, 360.0f);
  Menu9AppendChild(&parent, &node);
  node.JumpSize(kMenu9ParentSize, kMenu9ParentSize);
  EXPECT_EQ(node.width, 640.0f);
  EXPECT_EQ(node.height, 360.0f);
  Menu9Unlink(&node);
  // A repeated target keeps the running motion's start and phase.
  node.SetPos(130.0f, 100.0f, false, 1, true, 10.0f);
  node.TweenStep(4.0f);
  node.SetPos(130.0f, 100.0f, false, 1, false, 10.0f);
  EXPECT_FLOAT_EQ(node.tweens.from[0], 30.0f);
  EXPECT_FLOAT_EQ(node.tweens.phase[0], 0.4f);
  EXPECT_EQ(node.tweens.pingPong[0], 0);  // the position never ping-pongs
  node.TweenStep(1.0f);
  EXPECT_FLOAT_EQ(node.x, 80.0f);
  // The scale keeps the ping-pong flag; the colour is never applied at once.
  node.SetScale(2.0f, 2.0f, false, 1, true, 2.0f);
  EXPECT_EQ(node.tweens.pingPong[4], 1);
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  node.SetColor(red, true, 1, true, 4.0f);
  EXPECT_EQ(node.colour[1], 1.0f);
  EXPECT_EQ(node.tweens.pingPong[7], 0);
  node.SetColor(nullptr, true, 1, false, 0.0f);
  EXPECT_FLOAT_EQ(node.tweens.to[7], 0.0f);
}

// The screen position lands exactly with one correction, whatever the anchor adds; excluding the
// ancestors' slide places the node where it rests once they stop sliding.
TEST(Menu9Tween, ScreenPositionCorrectsOnce) {
  Menu9Harness h;
  Menu9ProbeNode parent("p");
  parent.JumpPos(300.0f, 100.0f);
  parent.JumpSize(101.0f, 50.0f);
  Menu9ProbeNode node("n");
  Menu9AppendChild(&parent, &node);
  node.anchorX = 2;  // centred with the remainder dropped
  node.JumpSize(10.0f, 10.0f);
  node.SetScreenPos(700.0f, kMenu9Keep, false);
  EXPECT_FLOAT_EQ(node.absX, 700.0f);
  EXPECT_FLOAT_EQ(node.x, 700.0f - 345.0f);
  EXPECT_FLOAT_EQ(node.y, 0.0f);
  parent.slideX = 50.0f;
  parent.Layout();
  node.SetScreenPos(700.0f, 20.0f, true);
  EXPECT_FLOAT_EQ(node.absX, 750.0f);
  EXPECT_FLOAT_EQ(node.absY, 20.0f);
  Menu9Unlink(&node);
}

// Slide kind 1 over the default six time units: the hidden pose is at most 480 to the right (the
// node's own width when it is narrower), eased back to its place.
TEST(Menu9Tween, SlideFromTheRightTrace) {
  Menu9Harness h;
  std::string trace;
  for (float width : {1000.0f, 300.0f}) {
    Menu9ProbeNode node("n");
    node.slideKind = 1;
    node.fadeMode = 1;
    node.JumpPos(100.0f, 0.0f);
    node.JumpSize(width, 50.0f);
    node.OpenTree(true, false, true, 0);
    char line[128];
    std::snprintf(line, sizeof line, "w%g t0 x%g abs%g a%g state%d\n", width, node.slideX, node.absX, node.slideAlpha,
                  node.state);
    trace += line;
    for (int32_t t = 1; t <= 6; ++t) {
      node.UpdateNode(1.0f);
      std::snprintf(line, sizeof line, "w%g t%d x%.4f abs%.4f a%.4f state%d\n", width, t, node.slideX, node.absX,
                    node.slideAlpha, node.state);
      trace += line;
    }
  }
  EXPECT_NE(trace.find("w1000 t0 x480 abs580 a0 state1\n"), std::string::npos);
  EXPECT_NE(trace.find("w300 t0 x300 abs400 a0 state1\n"), std::string::npos);
  EXPECT_NE(trace.find("w1000 t3 x150.0000 abs250.0000 a0.5000 state1\n"), std::string::npos);
  EXPECT_NE(trace.find("w300 t6 x0.0000 abs100.0000 a1.0000 state2\n"), std::string::npos);
  EXPECT_TRUE(Menu9Harness::Golden("slide_kind1", trace));
}

TEST(Menu9Tween, ZoomStrengthDelayAndInstantClose) {
  Menu9Harness h;
  Menu9ProbeNode node("n");
  node.zoomKind = 1;
  node.OpenTree(true, false, true, 0);
  EXPECT_FLOAT_EQ(node.slideScaleX, 1.25f);
  EXPECT_FLOAT_EQ(node.slideScaleY, 1.0f);
  for (int32_t i = 0; i < 6; ++i) node.UpdateNode(1.0f);
  EXPECT_FLOAT_EQ(node.slideScaleX, 1.0f);
  // Half strength: half the offset, half the zoom.
  Menu9ProbeNode soft("soft");
  soft.slideKind = 4;
  soft.zoomKind = 2;
  soft.slideStrength = 0.5f;
  soft.JumpSize(100.0f, 500.0f);
  soft.OpenTree(true, false, true, 0);
  EXPECT_FLOAT_EQ(soft.slideY, 135.0f);
  EXPECT_FLOAT_EQ(soft.slideScaleX, 0.875f);
  // During the delay the node stays in the hidden pose.
  Menu9ProbeNode late("late");
  late.slideKind = 2;
  late.slideDelay = 2.0f;
  late.JumpSize(200.0f, 10.0f);
  late.OpenTree(true, false, true, 0);
  late.UpdateNode(1.5f);
  EXPECT_FLOAT_EQ(late.slideX, -200.0f);
  late.UpdateNode(6.5f);
  EXPECT_EQ(late.state, kMenu9Open);
  EXPECT_FLOAT_EQ(late.slideX, 0.0f);
  // Closed with no delay and no duration: the hidden pose and idle in the same update.
  late.slideDelay = 0.0f;
  late.slideDuration = 0.0f;
  late.CloseTree(1, true, false, 0);
  late.UpdateNode(1.0f);
  EXPECT_FLOAT_EQ(late.slideX, -200.0f);
  EXPECT_EQ(late.state, kMenu9Idle);
}
