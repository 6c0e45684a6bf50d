#include "monster/riders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "chara/char_status.h"
#include "support/family_c_world.h"

namespace riders_test {
namespace {

using cworld::Species;
using mapworld::P;

constexpr int32_t kRider3301 = 0x100038, kRider3501 = 0x10003A;
constexpr int32_t kMount = 0x100037, kMount2 = 0x1000DF;
constexpr int32_t kRideWork = 47;

Vec4 Parked() { return P(-100000, 0, 0); }

// The second rider in list order takes only the second mount, and only while it is parked and
// alive; mounts of either type id count.
TEST(Riders, RiderRankPicksTheMount) {
  struct Case {
    const char* what;
    float secondMountX;
    float secondMountHp;
    bool found;
  };
  const Case cases[] = {
      {"parked and alive", -100000.0f, 100.0f, true},
      {"not parked", -99999.0f, 100.0f, false},
      {"dead", -100000.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cworld::World w;
    auto* first = w.AddSpecies<CMonsM3501>(P(0, 0, 0), kRider3501);
    auto* mountA = w.AddSpecies<CMonsM3300>(Parked(), kMount);
    auto* second = w.AddSpecies<CMonsM3301>(P(5, 0, 0), kRider3301);
    auto* mountB = w.AddSpecies<CMonsM3300>(P(c.secondMountX, 0, 0), kMount2);
    SetCurrentHp(mountB, c.secondMountHp);
    EXPECT_EQ(CMonsRidersCommon::FindMount(first), mountA);
    EXPECT_EQ(CMonsRidersCommon::FindMount(second), c.found ? mountB : nullptr)
        << "never the first mount, although it is parked";
    EXPECT_EQ(CMonsRidersCommon::FindMount(mountA), nullptr) << "a mount is no rider";
  }
}

// A mount is attached at the rider's node only while no one carries it; the rider keeps the
// pointer either way.
TEST(Riders, AttachOnlyAFreeMount) {
  cworld::World w;
  auto* rider = w.AddSpecies<CMonsM3301>(P(0, 0, 0), kRider3301);
  auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
  EXPECT_EQ(CMonsRidersCommon::AttachMount(rider, "chr_attach"), mount) << "no model: found, not attached";
  EXPECT_EQ(mount->attachCount.load(), 0);

  CNode* model = w.GiveModel(rider, {"root_a", "chr_attach"});
  CNode* node = model->FindNode("chr_attach", nullptr);
  ASSERT_NE(node, nullptr);
  auto* other = w.AddSpecies<CMonsSAI>(P(9, 9, 0), 0x100002);
  mount->attachCount.store(1);
  mount->m_owner = other;
  EXPECT_EQ(CMonsRidersCommon::AttachMount(rider, "chr_attach"), mount);
  EXPECT_EQ(mount->attachCount.load(), 1);
  EXPECT_EQ(mount->m_owner, other);

  mount->attachCount.store(0);
  mount->m_owner = nullptr;
  EXPECT_EQ(CMonsRidersCommon::AttachMount(rider, "@chr_att"), mount);
  EXPECT_EQ(mount->attachCount.load(), 1);
  EXPECT_EQ(mount->m_owner, rider);
  EXPECT_EQ(mount->m_ownerNode, node);
}

// The mount plays the rider's motion with the suffix, the whole name cut to 31 characters; a
// missing motion leaves the mount's motion as it was.
TEST(Riders, MountPlaysTheSuffixedMotion) {
  struct Case {
    const char* riderMotion;
    const char* suffix;
    const char* mountHas;
    bool set;
    const char* asked;
  };
  const Case cases[] = {
      {"ANI_ATK1", "_AT", "ANI_ATK1_AT", true, "ANI_ATK1_AT"},
      {"ANI_ATK1", "_BAT", "ANI_ATK1_BAT", true, "ANI_ATK1_BAT"},
      {"ANI_LONG_MOTION_NAME_ABCDEFGHI", "_BAT", "ANI_LONG_MOTION_NAME_ABCDEFGHI_", true,
       "ANI_LONG_MOTION_NAME_ABCDEFGHI_"},
      {"ANI_ATK2", "_AT", "ANI_ATK1_AT", false, "ANI_ATK2_AT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    cworld::World w;
    auto* rider = w.AddSpecies<CMonsM3301>(P(0, 0, 0), kRider3301);
    auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
    mount->has = {"ANI_WAIT", c.mountHas};
    rider->Play(c.riderMotion);
    EXPECT_EQ(CMonsRidersCommon::SyncMountMotion(rider, mount, c.suffix), c.set);
    ASSERT_FALSE(mount->named.empty());
    EXPECT_EQ(mount->named.back(), c.asked);
    EXPECT_EQ(mount->m_anim[0].currentMotion, cworld::MotionId(c.set ? c.mountHas : "ANI_WAIT"));
  }
  EXPECT_FALSE(CMonsRidersCommon::SyncMountMotion(nullptr, nullptr, "_AT"));
}

// The pairing: the first update attaches, the second sets the mount up in the rider's ride mode
// and motion; a later motion change of the rider follows.
TEST(Riders, PairingSetsTheMountUp) {
  struct Case {
    bool big;  // CMonsM3501
    const char* node;
    int32_t rideMode;
    const char* waitMotion;
  };
  for (const Case c : {Case{false, "chr_attach", 2, "ANI_WAIT_AT"}, Case{true, "Null_attach", 1, "ANI_WAIT_BAT"}}) {
    SCOPED_TRACE(c.node);
    cworld::World w;
    CMonsRider* rider = c.big ? static_cast<CMonsRider*>(w.AddSpecies<CMonsM3501>(P(3, 4, 0), kRider3501))
                              : static_cast<CMonsRider*>(w.AddSpecies<CMonsM3301>(P(3, 4, 0), kRider3301));
    auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
    w.GiveModel(rider, {c.node});
    rider->PairingStep();
    EXPECT_EQ(rider->attachState, 1);
    EXPECT_EQ(rider->mount, mount);
    EXPECT_EQ(mount->attachCount.load(), 1);
    EXPECT_FLOAT_EQ(mount->m_shadowSize, 0.65f) << "set up in the next update only";
    rider->PairingStep();
    EXPECT_EQ(rider->attachState, 2);
    EXPECT_FLOAT_EQ(mount->m_shadowSize, 0.0f);
    EXPECT_FLOAT_EQ(mount->savedMoveFactor, 0.65f);
    EXPECT_EQ(cworld::GetWorkInt(mount, kRideWork), c.rideMode);
    EXPECT_EQ(mount->m_anim[0].noBlend, 1);
    EXPECT_EQ(mount->m_anim[1].noBlend, 1);
    EXPECT_EQ(mount->named.back(), c.waitMotion);

    // The carried mount stands where its rider stands and faces as it faces.
    rider->m_yaw = 1.25f;
    mount->FollowCarrier();
    EXPECT_FLOAT_EQ(mount->m_pos.x, 3.0f);
    EXPECT_FLOAT_EQ(mount->m_pos.y, 4.0f);
    EXPECT_FLOAT_EQ(mount->m_yaw, 1.25f);

    rider->m_mon.aiStarted = 1;
    rider->SetMainMotionByName("ANI_ATK1", -1, 1);
    rider->motionChanged = 1;
    rider->FollowMotion();
    EXPECT_EQ(rider->motionChanged, 0);
    EXPECT_EQ(mount->named.back(), std::string("ANI_ATK1") + (c.big ? "_BAT" : "_AT"));
  }
}

// The rider's death or the mount's empty HP throws the mount off: ride mode 0, movement factor
// back, knocked down away from its target with a jump, facing as the rider faced.
TEST(Riders, ThrownOffWhenTheRiderDiesOrTheMountIsDown) {
  for (const bool riderDies : {true, false}) {
    SCOPED_TRACE(riderDies ? "rider dies" : "mount down");
    cworld::World w;
    auto* rider = w.AddSpecies<CMonsM3301>(P(0, 0, 0), kRider3301);
    auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
    w.GiveModel(rider, {"chr_attach"});
    rider->PairingStep();
    rider->PairingStep();
    rider->m_yaw = 0.5f;
    mount->m_toRef = P(0, 10, 0);
    mount->m_velocity = P(0, 0, 0);
    if (riderDies) {
      SetCurrentHp(rider, 0.0f);
      rider->m_dyingTime = 300.0f;
      rider->Die();
      EXPECT_LE(rider->m_dyingTime, 101.0f);
    } else {
      SetCurrentHp(mount, 0.0f);
      rider->PairingStep();
    }
    EXPECT_EQ(rider->mount, nullptr);
    EXPECT_EQ(mount->attachCount.load(), 0);
    EXPECT_EQ(mount->m_owner, nullptr);
    EXPECT_EQ(mount->m_ownerNode, nullptr);
    EXPECT_EQ(cworld::GetWorkInt(mount, kRideWork), 0);
    EXPECT_FLOAT_EQ(mount->m_shadowSize, 0.65f);
    EXPECT_EQ(mount->named.back(), "ANI_KNOCKDOWN_F");
    EXPECT_FLOAT_EQ(mount->m_velocity.y, -1.0f) << "pushed away from the target";
    EXPECT_FLOAT_EQ(mount->m_yaw, 0.5f);
    EXPECT_FLOAT_EQ(mount->m_vSpeed, 0.5f);
    EXPECT_EQ(mount->m_onGround, 0);
  }
}

// Thrown off with no carrier, the mount takes the value of its bearing to the target as its
// facing; a mount whose rider is removed is thrown off by its own step.
TEST(Riders, AloneTheMountFacesAlongItsBearing) {
  cworld::World w;
  auto* rider = w.AddSpecies<CMonsM3301>(P(0, 0, 0), kRider3301);
  auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
  mount->m_refBearing = -2.0f;
  EXPECT_EQ(mount->Dismount(), 0);
  EXPECT_FLOAT_EQ(mount->m_yaw, -2.0f);
  EXPECT_FLOAT_EQ(mount->m_yawGoal, -2.0f);

  w.GiveModel(rider, {"chr_attach"});
  rider->PairingStep();
  ASSERT_EQ(mount->attachCount.load(), 1);
  rider->m_yaw = 0.25f;
  mount->OnObjectRemoved(rider);
  EXPECT_EQ(mount->attachCount.load(), 0);
  EXPECT_EQ(mount->m_owner, nullptr);
  EXPECT_FLOAT_EQ(mount->m_yaw, 0.25f);
  rider->OnObjectRemoved(mount);
  EXPECT_EQ(rider->mount, nullptr);
}

// The mount's head follows the target only in battle phase 6; without a target it holds; while
// carried it measures from its carrier's facing.
TEST(Riders, MountHeadAim) {
  struct Case {
    const char* what;
    int32_t phase, mode;
    bool target, carried;
    float yaw;  // the mount's own facing
    float wantX, wantY;
  };
  const float held = 0.3f;
  const Case cases[] = {
      {"out of battle", 5, 1, true, false, 0.0f, 0.0f, 0.0f},
      {"no target holds", 6, 1, false, false, 0.0f, held, held},
      {"mode 2 holds", 6, 2, true, false, 0.0f, held, held},
      {"mode 0 looks ahead", 6, 0, true, false, 0.0f, 0.0f, 0.0f},
      {"tracks straight ahead", 6, 1, true, false, 0.0f, 0.0f, 0.4636476f},
      {"turned away", 6, 1, true, false, 1.5707964f, -1.5707964f, 0.4636476f},
      {"carried: the carrier's facing", 6, 1, true, true, 1.5707964f, 0.0f, 0.4636476f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cworld::World w;
    auto* rider = w.AddSpecies<CMonsM3301>(P(0, 0, 0), kRider3301);
    auto* mount = w.AddSpecies<CMonsM3300>(P(0, 0, 0), kMount);
    mount->SetupAfterLoad();
    mount->m_aiState = c.phase;
    mount->m_yaw = c.yaw;
    cworld::SetWorkInt(mount, 46, c.mode);
    if (c.target) mount->m_target = w.AddLeader(P(0, -10, 5));
    if (c.carried) {
      mount->m_owner = rider;
      mount->attachCount.store(1);
    }
    mount->headAim.xAngle().angle = held;
    mount->headAim.yAngle().angle = held;
    mount->HeadAim();
    EXPECT_NEAR(mount->headAim.xAngle().targetAngle, c.wantX, 0.02f);
    EXPECT_NEAR(mount->headAim.yAngle().targetAngle, c.wantY, 0.02f);
  }
}

// The rider pairs, syncs and finally drops its mount in its job while the mount follows it in
// its own and a third job knocks the mount's HP down; each touches the other only under its lock.
TEST(Riders, PairingWithTheMountSteppedOnAnotherThread) {
  cworld::World w;
  auto* rider = w.AddSpecies<CMonsM3301>(P(1, 2, 0), kRider3301);
  auto* mount = w.AddSpecies<CMonsM3300>(Parked(), kMount);
  w.GiveModel(rider, {"chr_attach"});
  rider->m_mon.aiStarted = 1;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> riderSteps{0};
  std::thread mountJob([&] {
    while (!stop.load()) {
      mount->FollowCarrier();
      mount->HeadAim();
      std::this_thread::yield();
    }
  });
  std::atomic<bool> hit{false};
  std::thread hitJob([&] {
    while (riderSteps.load() < 200) std::this_thread::yield();
    ArrangeLockGuard lock(mount);
    SetCurrentHp(mount, 0.0f);
    hit.store(true);
  });
  std::thread riderJob([&] {
    // Steps on until it has seen the hit (the hitting job may be scheduled late).
    for (int32_t i = 0; i < 400 || (!hit.load() && i < 10000000); ++i) {
      rider->PairingStep();
      rider->motionChanged = 1;
      rider->FollowMotion();
      riderSteps.fetch_add(1);
      std::this_thread::yield();
    }
    rider->PairingStep();  // sees the hit at the latest here
  });
  riderJob.join();
  hitJob.join();
  stop.store(true);
  mountJob.join();
  EXPECT_EQ(rider->mount, nullptr);
  EXPECT_EQ(mount->attachCount.load(), 0);
  EXPECT_EQ(mount->m_owner, nullptr);
  EXPECT_EQ(cworld::GetWorkInt(mount, kRideWork), 0);
}

}  // namespace
}  // namespace riders_test
