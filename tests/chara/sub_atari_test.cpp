// Sub-collision bodies: the side of the parent a body sits on, the damage relay that refills
// the body, following the parent, and the one release request of a body that lost its parent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/char_bind.h"
#include "chara/char_hit_internal.h"
#include "chara/char_status.h"
#include "support/bind_world.h"
#include "support/deferred_releases.h"

namespace sub_atari_test {
namespace {

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

struct Parent : CCharMgr {
  std::vector<std::string> motions;
  Parent() {
    m_kind = 4;
    m_baseMaxHp = 500.0f;
    m_baseHp = 500.0f;
    m_fadeAlpha = 1.0f;
  }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    motions.push_back(name);
    return 1;
  }
};

struct Body : CSubAtari {
  Body(CCharMgr* parent, Vec4 offset, float max) {
    m_owner = parent;
    m_partOffset = offset;
    m_baseMaxHp = max;
    m_baseHp = max;
    m_kind = 4;
  }
};

TEST(SubAtari, SideOfTheOffsetAngle) {
  // The angle's edges belong to the side that starts there.
  const struct {
    float u;
    int32_t side;
  } edges[] = {{0.0f, 0},       {0.78539f, 0}, {0.7854f, 1},   {2.3561f, 1},  {2.35619f, 3},
               {-0.7854f, 0},   {-0.78541f, 2}, {-2.35619f, 2}, {-2.3562f, 3}, {3.14159f, 3}};
  for (const auto& e : edges) EXPECT_EQ(hit::SideOf(e.u), e.side) << e.u;
  // A parent of yaw 0 faces -y: a body 2 in front of it is a front hit; its right is -x.
  const struct {
    Vec4 offset;
    float yaw;
    int32_t side;
  } bodies[] = {{P(0, -2, 0), 0.0f, 0}, {P(0, 2, 0), 0.0f, 3},   {P(-2, 0, 0), 0.0f, 1},
                {P(2, 0, 0), 0.0f, 2},  {P(0, -2, 0), 3.141593f, 3}, {P(2, 0, 0), -1.570796f, 0}};
  for (const auto& b : bodies)
    EXPECT_EQ(SubAtariSide(b.offset, b.yaw), b.side) << b.offset.x << " " << b.offset.y << " " << b.yaw;
}

TEST(SubAtari, RelayedDamageLeavesTheBodyWhole) {
  BindWorld w;
  Parent parent;
  Body body(&parent, P(0, -2, 0), 100.0f);
  body.m_baseHp = 70.0f;  // hit for 30
  body.OnDamaged(nullptr, -1, -1, 0, nullptr, 0, 0, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(parent.m_baseHp, 470.0f);
  EXPECT_FLOAT_EQ(body.m_baseHp, 100.0f);
  EXPECT_TRUE(parent.motions.empty());
  // The blow that takes the parent below 1 plays its death.
  body.m_baseHp = 100.0f - 470.0f;
  body.OnDamaged(nullptr, -1, -1, 0, nullptr, 0, 0, 0, 0, nullptr);
  EXPECT_LT(parent.m_baseHp, 1.0f);
  EXPECT_EQ(parent.motions, std::vector<std::string>{"ANI_DEAD"});
  // A body with HP of its own keeps its damage.
  Parent other;
  Body own(&other, P(0, -2, 0), 100.0f);
  own.m_partHpMode = 0;
  own.m_baseHp = 0.0f;
  own.OnDamaged(nullptr, -1, -1, 0, nullptr, 0, 0, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(other.m_baseHp, 500.0f);
  EXPECT_FLOAT_EQ(own.m_baseHp, 0.0f);
}

TEST(SubAtari, FollowsTheParentInItsFacingFrame) {
  BindWorld w;
  Parent parent;
  parent.m_pos = P(10, 0, 0);
  Body body(&parent, P(0, -2, 1), 100.0f);
  const struct {
    const char* what;
    float yaw;
    Vec4 parentAt;
    float hp, dying, alpha;
    Vec4 at;
    bool hidden;
  } cases[] = {
      {"yaw 0", 0.0f, P(10, 0, 0), 500, 0, 1, P(10, -2, 1), false},
      {"quarter turn", 1.570796f, P(10, 0, 0), 500, 0, 1, P(8, 0, 1), false},
      {"parent out of play", 0.0f, P(-30000, 0, 0), 500, 0, 1, P(-200000, 0, 0), false},
      {"parent faded out", 0.0f, P(10, 0, 0), 0, 20, 0, P(-200000, 0, 0), true},
  };
  for (const auto& c : cases) {
    parent.m_yaw = c.yaw;
    parent.m_pos = c.parentAt;
    parent.m_baseHp = c.hp;
    parent.m_dyingTime = c.dying;
    parent.m_fadeAlpha = c.alpha;
    body.m_pos = P(0, 0, 0);
    body.Update(0, 0, 0);
    EXPECT_NEAR(body.m_pos.x, c.at.x, 1e-4f) << c.what;
    EXPECT_NEAR(body.m_pos.y, c.at.y, 1e-4f) << c.what;
    EXPECT_NEAR(body.m_pos.z, c.at.z, 1e-4f) << c.what;
    EXPECT_EQ((body.m_flags & kCharFlagHidden) != 0, c.hidden) << c.what;
    EXPECT_EQ(body.m_yaw, c.yaw) << c.what << ": the parent's yaw is mirrored";
  }
}

TEST(SubAtari, ParentlessBodyAsksForItsReleaseOnce) {
  BindWorld w;
  DeferredReleases releases;
  CSubAtari body;
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(body.Update(0, 0, 0), 0);
  int32_t queued = 0;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (releases.record->types[g][i] == 10u && releases.record->objects[g][i] == &body) ++queued;
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(body.m_flags & (kCharFlagParked | kCharFlagHidden), kCharFlagParked | kCharFlagHidden);
  EXPECT_EQ(body.m_flags & kCharFlagNeverCulled, 0u);
  releases.Clear();
  SetAtodeRecord(nullptr);
}

}  // namespace
}  // namespace sub_atari_test
