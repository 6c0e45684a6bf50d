// The aimed follow-up shots of a hit's code-14 events: how many, which effect each releases,
// where they start and where they point, and which become bullets.
#include "monster/hit_event_shots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/char_hit.h"
#include "effect/effect_area.h"
#include "support/bullet_world.h"
#include "support/search_world.h"

namespace hit_event_shots_test {
namespace {

// Records the effect API's plays for one test; every play answers the next handle.
struct RecordedPlays {
  RecordedPlays() {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    Next() = 0;
    r.answer = [](const EffectRequest&) { return ++Next(); };
    r.on = true;
  }
  ~RecordedPlays() {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = false;
    r.answer = nullptr;
    r.calls.clear();
  }
  static uint64_t& Next() {
    static uint64_t next = 0;
    return next;
  }
  std::vector<EffectRequest> plays() const {
    std::vector<EffectRequest> out;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kEffectRequestPlay) out.push_back(q);
    return out;
  }
};

Vec4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

// The shot's forward: the character forward (-y) through its world matrix.
Vec4 Forward(const EffectRequest& q) {
  const float* m = q.play.world.m;
  return Vec4{-m[4], -m[5], -m[6], 0.0f};
}

TEST(HitEventShots, CountAndEffectIdsByBoostMode) {
  struct Case {
    uint8_t boost;
    size_t shots;
  };
  for (const Case c : {Case{0, 3}, Case{1, 6}}) {
    searchworld::World w;
    w.scene()->boostActive = c.boost;
    CCharMgr* monster = w.Add(4, P(0, 0, 0));
    CCharMgr* owner = w.Add(1, P(50, 0, 0));  // beyond the 20-unit reach: random directions
    RecordedPlays rec;
    AttackParams params{};
    params.owner = owner;
    params.sideMask = 0x1;
    const EffectHandle last = FireHitEventShots(monster, 31, 32, nullptr, &params, nullptr, nullptr);
    const std::vector<EffectRequest> plays = rec.plays();
    ASSERT_EQ(plays.size(), c.shots) << "boost " << int(c.boost);
    for (size_t i = 0; i < plays.size(); ++i) {
      EXPECT_EQ(plays[i].effectId, i + 1 < plays.size() ? 31 : 32) << i;
      EXPECT_EQ(plays[i].owner, owner);
      // Started at the owner, as the hit volume asked for no contact point.
      EXPECT_FLOAT_EQ(plays[i].play.world.m[12], 50.0f);
    }
    EXPECT_EQ(last, RecordedPlays::Next());  // the handle of the last play
  }
}

TEST(HitEventShots, AimedAtTheTargetRaisedByOneFromTheHitPoint) {
  searchworld::World w;
  CCharMgr* monster = w.Add(4, P(0, 0, 0));
  w.Add(1, P(6, 0, 1));  // the target: aimed at (6, 0, 2)
  CCharMgr* owner = w.Add(2, P(-3, 0, 0));
  RecordedPlays rec;
  AttackParams params{};
  params.owner = owner;
  params.sideMask = 0x1;
  EffectHitVolume volume{};
  volume.contactWanted = 1;
  const Vec4 hit = P(0, 0, 2);
  FireHitEventShots(monster, 5, 6, &hit, &params, nullptr, &volume);
  const std::vector<EffectRequest> plays = rec.plays();
  ASSERT_EQ(plays.size(), 3u);
  for (const EffectRequest& q : plays) {
    EXPECT_FLOAT_EQ(q.play.world.m[12], 0.0f);
    EXPECT_FLOAT_EQ(q.play.world.m[14], 2.0f);
    const Vec4 f = Forward(q);
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    EXPECT_NEAR(f.z, 0.0f, 1e-5f);
  }
}

TEST(HitEventShots, TheFirstEffectIdFiresTheDefinedBullet) {
  bulletworld::World w;
  CCharMgr* monster = w.AddChar(4, P(0, 0, 0));
  CCharMgr* owner = w.AddChar(1, P(1, 0, 0));
  RecordedPlays rec;
  BulletDefinition def{7, bulletworld::StraightParam()};
  def.param.speed = 4.0f;
  AddBulletDefinition(def);
  AttackParams params{};
  params.owner = owner;
  params.sideMask = 0x2;  // nothing of that kind is placed: random directions
  params.bulletId = 7;
  FireHitEventShots(monster, 100, 200, nullptr, &params, nullptr, nullptr);
  ClearBulletDefinitions();
  // Two bullets for effect 100 at half the definition's speed, one plain effect 200.
  ASSERT_EQ(w.spawns.size(), 2u);
  for (const bulletworld::Spawn& s : w.spawns) EXPECT_EQ(s.desc.effectId, 100);
  const std::vector<EffectRequest> plays = rec.plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].effectId, 200);

  // An undefined bullet id plays every shot as an effect.
  w.spawns.clear();
  FireHitEventShots(monster, 100, 200, nullptr, &params, nullptr, nullptr);
  EXPECT_TRUE(w.spawns.empty());
  EXPECT_EQ(rec.plays().size(), 4u);
}

}  // namespace
}  // namespace hit_event_shots_test
