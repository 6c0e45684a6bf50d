#include "player/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/heap.h"
#include "model/mesh_draw_list.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/player_world.h"

namespace player_core_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

TEST(PlayerConstruction, FieldsStartAtTheirDefaults) {
  World w;
  CPlayer p;
  struct Case {
    const char* name;
    double value, expected;
  } const cases[] = {
      {"HookHandOffset.y", p.HookHandOffset.y, -1.0},
      {"HookHandOffset.z", p.HookHandOffset.z, 1.5},
      {"PlatformMatrix[0]", p.PlatformMatrix.m[0], 1.0},
      {"PlatformMatrix[15]", p.PlatformMatrix.m[15], 1.0},
      {"LowerBodyMatrix[5]", p.LowerBodyMatrix.m[5], 1.0},
      {"DiveMatrix[0]", p.DiveMatrix.m[0], 0.0},
      {"AiTimer", p.AiTimer, -1.0},
      {"AiEnabled", static_cast<double>(p.AiEnabled), 1.0},
      {"AiAction", static_cast<double>(p.AiAction), 0.0},
      {"CurrentSkillId", static_cast<double>(p.CurrentSkillId), -1.0},
      {"SkillMode", static_cast<double>(p.SkillMode), 0.0},
      {"AiNearRange2", p.AiNearRange2, 1.0},
      {"AiAttackRange2", p.AiAttackRange2, 3.0},
      {"MoveDamping", p.MoveDamping, static_cast<double>(0.9f)},
      {"PartySlot", static_cast<double>(p.PartySlot), -1.0},
      {"ExtraTextureSlot", static_cast<double>(p.ExtraTextureSlot), -1.0},
      {"AttackPowerScale", p.AttackPowerScale, 1.0},
      {"WarpFade", p.WarpFade, 1.0},
      {"TintColour[3]", p.TintColour[3], 1.0},
      {"WaterSurfaceHeight", p.WaterSurfaceHeight, -100000.0},
      {"MarkedNodeCount", static_cast<double>(p.MarkedNodeCount), 0.0},
      {"MotionIds()[0]", static_cast<double>(p.MotionIds()[0]), -1.0},
      {"MotionIds()[48]", static_cast<double>(p.MotionIds()[kPlayerMotionCount - 1]), -1.0},
      {"current speed", p.m_moveSpeed, 0.0},
      {"acceleration", p.m_accel, static_cast<double>(0.01f)},
      {"deceleration", p.m_decel, static_cast<double>(0.01f)},
      {"turn-rate multiplier", p.m_turnRate, 0.75},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_GE(p.WanderYaw, 0.0f);
  EXPECT_LT(p.WanderYaw, kTwoPi);
  EXPECT_EQ(p.IsPlayerClass(), 1);
  EXPECT_EQ(std::string(kPlayerMotionNames[kMotTalent6Loop]), "ANI_TALENT6_LOOP");
  EXPECT_EQ(std::string(kPlayerMotionNames[kMotTalent6End2]), "ANI_TALENT6_END2");
}

// The talents read their motions by name order; the motion-set loader writes them by field, so
// the two must name the same motion.
TEST(PlayerConstruction, MotionIdsAreTheLoadersPlayerMotions) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  MotionSlotIndex& m = p->m_motionIndex;
  const struct {
    const char* name;
    int32_t* field;
  } cases[] = {{"ANI_BOM1", &m.bom1},       {"ANI_STEP_F", &m.stepF},
               {"ANI_AIR_LANDING", &m.airLanding}, {"ANI_CLIMB_LEFTDOWN", &m.climbLeftDown},
               {"ANI_TALENT1_START", &m.talent1Start}, {"ANI_TALENT2_END_NG", &m.talent2EndNg},
               {"ANI_TALENT5_START", &m.talent5Start}, {"ANI_TALENT6_END2", &m.talent6End2}};
  for (const auto& c : cases) {
    int32_t index = -1;
    for (int32_t i = 0; i < kPlayerMotionCount; ++i)
      if (std::strcmp(kPlayerMotionNames[i], c.name) == 0) index = i;
    ASSERT_GE(index, 0) << c.name;
    *c.field = 500 + index;
    EXPECT_EQ(p->MotionIds()[index], 500 + index) << c.name;
  }
}

TEST(PlayerConstruction, OwnerIdsAreFreshWithTheTopBitsSetAndUniqueAcrossThreads) {
  World w;
  constexpr uint64_t kTop = 0xFFFF800000000000ull;
  CPlayer a, b;
  EXPECT_EQ(a.DiveEffectOwnerId & kTop, kTop);
  EXPECT_NE(a.DiveEffectOwnerId, b.DiveEffectOwnerId);
  constexpr int32_t kThreads = 4, kEach = 5000;
  std::vector<std::vector<uint64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&ids, t] {
      for (int32_t i = 0; i < kEach; ++i) ids[static_cast<size_t>(t)].push_back(NextEffectOwnerId());
    });
  for (std::thread& t : threads) t.join();
  std::set<uint64_t> all;
  for (const auto& list : ids)
    for (uint64_t id : list) {
      EXPECT_EQ(id & kTop, kTop);
      all.insert(id);
    }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

std::vector<std::string> g_texCalls;

// A protected slot with at most one reference is reported and released all the same; the
// release is immediate or deferred by the release-now byte. The add-on lists and the names
// go with the character (the address sanitizer sees a leak otherwise).
TEST(PlayerDestruction, ReleasesTheTextureSlotTheAddOnListsAndTheNames) {
  World w;
  auto textures = std::make_unique<CTexMgr>();
  w.context()->textures = textures.get();
  DeferredReleases deferred;  // a deferred release is queued there
  struct Case {
    uint8_t keep;
    int32_t refs;
    uint8_t releaseNow;
    bool reported;
    const char* call;
  } const cases[] = {
      {2, 1, 0, true, "defer 9"}, {2, 1, 1, true, "now 9"}, {2, 3, 0, false, "defer 9"}, {0, 0, 1, false, "now 9"}};
  for (const Case& c : cases) {
    g_texCalls.clear();
    std::strcpy(textures->names[9], "extra");  // a release at once frees the named slot
    textures->keep[9] = c.keep;
    textures->refCounts[9] = c.refs;
    w.context()->releaseNow = c.releaseNow;
    auto* p = new CPlayer();
    p->ExtraTextureSlot = 9;
    p->AddonDrawLists[1] = static_cast<MeshDrawList*>(MemCalloc(1, sizeof(MeshDrawList)));
    p->MarkedNodeNames = static_cast<char*>(MemCalloc(2, kMarkedNameBytes));
    p->MarkedNodeCount = 2;
    const std::string log = CaptureStdout([&] { delete p; });
    for (int32_t queued : deferred.TextureSlots()) g_texCalls.push_back("defer " + std::to_string(queued));
    deferred.Clear();
    if (textures->names[9][0] == '\0') g_texCalls.push_back("now 9");
    EXPECT_EQ(log.find("tex_ProtectErr33!! 9\n") != std::string::npos, c.reported) << c.call << log;
    EXPECT_EQ(g_texCalls, std::vector<std::string>{c.call});
  }
  g_texCalls.clear();
  delete new CPlayer();  // no slot: nothing released
  EXPECT_TRUE(deferred.TextureSlots().empty());
  w.context()->textures = nullptr;
}

TEST(PlayerQueries, AttributeMaskFromTheOverrideOrThePartyRecord) {
  struct Attr {
    int32_t kind;
    float timers[3];
    float all;
  };
  static Attr attr;
  World w;
  GetPlayerArea().services.memberAttributes = [](const CPlayer*, int32_t* kind, float timers[3], float* all) {
    *kind = attr.kind;
    for (int32_t i = 0; i < 3; ++i) timers[i] = attr.timers[i];
    *all = attr.all;
    return true;
  };
  CPlayer p;
  struct Case {
    uint8_t override;
    Attr record;
    int32_t expected;
  } const cases[] = {
      {7, {24, {0, 0, 0}, 0}, 7},   {2, {24, {0, 0, 0}, 0}, 2},  {6, {24, {0, 0, 0}, 0}, 2},
      {8, {25, {0, 0, 0}, 0}, 2},   {0, {24, {0, 0, 0}, 0}, 1},  {0, {26, {0, 0, 0}, 0}, 4},
      {0, {67, {0, 0, 0}, 0}, 7},   {0, {12, {0, 0, 0}, 0}, 0},  {0, {67, {0, 5, 0}, 0}, 2},
      {0, {24, {1, 0, 1}, 0}, 5},   {0, {24, {0, 0, 0}, 3}, 7},  {0, {0, {0, 0, 0}, 0}, 0},
  };
  for (const Case& c : cases) {
    p.AttributeOverride = c.override;
    attr = c.record;
    EXPECT_EQ(p.GetAttributeMask(), c.expected) << int(c.override) << " " << c.record.kind;
  }
}

TEST(PlayerQueries, NamedPointsAnswerTheHookShotMatricesOrTheModelNodes) {
  World w;
  CPlayer p;
  EXPECT_EQ(p.GetNamedPoint("HSTARGET"), &p.HookShotTargetMatrix);
  EXPECT_EQ(p.GetNamedPoint("HSMOVETARGET"), &p.HookShotMoveMatrix);
  EXPECT_EQ(p.GetNamedPoint("Bone_head"), &p.m_world);  // no model: the character's own matrix
  CNode root;
  root.Rename("root");
  CNode* head = root.AddChild("Bone_head");
  CNode* hand = root.AddChild("Bone_Lhand");
  p.m_model = &root;
  struct Case {
    const char* name;
    const Matrix44* expected;
  } const cases[] = {
      {"HSTARGET", &p.HookShotTargetMatrix}, {"hstarget", &root.m_worldmatrix}, {"bone_HEAD", &head->m_worldmatrix},
      {"@Bone_L", &hand->m_worldmatrix},     {"@Bone_", &head->m_worldmatrix},  {"nothing", &root.m_worldmatrix},
      {"@zz", &root.m_worldmatrix},
  };
  for (const Case& c : cases) EXPECT_EQ(p.GetNamedPoint(c.name), c.expected) << c.name;
  p.m_model = nullptr;
  root.Release(0);
}

TEST(PlayerQueries, BusyInvincibleAndModelAlpha) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  EXPECT_FALSE(p->IsBusy());
  p->SkillMode = 1;
  EXPECT_FALSE(p->IsBusy());
  w.scene()->player.extraSkill = 1;
  EXPECT_TRUE(p->IsBusy());
  p->SkillMode = 0;
  p->m_flags3 |= kCharFlag3Pinned;
  EXPECT_TRUE(p->TestFlagsA());
  p->m_flags3 = 0;

  const float base = p->GetInvincibleTime();
  p->GuardFlashTime = 3.0f;
  EXPECT_EQ(p->GetInvincibleTime(), 5.0f);
  p->GuardFlashTime = 0.0f;
  w.scene()->player.flashGuardTime = 1.0f;
  EXPECT_EQ(p->GetInvincibleTime(), 5.0f);
  w.scene()->player.flashGuardTime = 0.0f;
  EXPECT_EQ(p->GetInvincibleTime(), base);

  const float alpha = p->GetModelAlpha();
  p->WarpFade = 0.25f;
  EXPECT_EQ(p->GetModelAlpha(), alpha);
  p->WarpTimer = -1.0f;
  EXPECT_FLOAT_EQ(p->GetModelAlpha(), alpha * 0.25f);
}

TEST(PlayerOperations, ClearMovementLogsNanAndClearsTheSkillWhenFull) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  p->PushVelocity = Vec4{1.0f, NAN, 0.0f, 0.0f};
  p->ExtraVelocity = Vec4{NAN, 0.0f, 0.0f, 0.0f};
  p->Sliding = 1;
  p->SkillMode = 3;
  p->CurrentSkillId = 12;
  p->GuardFlashTime = 40.0f;
  w.scene()->player.extraSkill = 1;
  w.scene()->player.extraSkillPhase = 2;
  std::string log = CaptureStdout([&] { p->ClearMovement(0); });
  size_t nans = 0;
  for (size_t at = log.find("nan"); at != std::string::npos; at = log.find("nan", at + 1)) ++nans;
  EXPECT_EQ(nans, 2u);
  EXPECT_EQ(p->PushVelocity.y, 0.0f);
  EXPECT_EQ(p->ExtraVelocity.x, 0.0f);
  EXPECT_EQ(p->Sliding, 0);
  EXPECT_EQ(p->SkillMode, 3);
  log = CaptureStdout([&] { p->ClearMovement(1); });
  EXPECT_EQ(log.find("nan"), std::string::npos);
  EXPECT_EQ(p->SkillMode, 0);
  EXPECT_EQ(p->CurrentSkillId, -1);
  EXPECT_EQ(p->GuardFlashTime, 0.0f);
  EXPECT_EQ(w.scene()->player.extraSkill, 0);
  EXPECT_EQ(w.scene()->player.extraSkillPhase, 0);
}

TEST(PlayerOperations, ResetActionStateStopsTheTalentsAndPutsTheWaitMotionBack) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  for (int32_t i = 0; i < kPlayerMotionCount; ++i) p->MotionIds()[i] = 100 + i;
  p->FlashGuardTime = p->FlashTimer = p->GuardFinishTime = p->FlashSlowTime = p->GuardFireTime = 5.0f;
  p->GuardFireCount = 3;
  p->AiSkillDelay = 4;
  p->AiTurnFrames = 6;
  p->AiTimer = 20.0f;
  p->WarpFade = 0.1f;
  p->HookShotState = 3;
  p->HookShotTargetId = 77;
  p->WallRunState = 1;
  p->WallCooldown = 60.0f;
  p->InsightState = 1;
  p->ChargeTime = 9.0f;
  p->GlideState = 1;
  p->m_anim[0].currentMotion = 100 + 34;  // the wall-run loop
  EXPECT_EQ(p->ResetActionState(), 1);
  EXPECT_EQ(p->motions, std::vector<std::string>{"1@0"});
  for (float v : {p->FlashGuardTime, p->FlashTimer, p->GuardFinishTime, p->FlashSlowTime, p->GuardFireTime,
                  p->WallCooldown, p->ChargeTime})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(p->GuardFireCount, 0);
  EXPECT_EQ(p->AiSkillDelay, 0);
  EXPECT_EQ(p->AiTurnFrames, 0);
  EXPECT_EQ(p->AiTimer, -1.0f);
  EXPECT_EQ(p->WarpFade, 1.0f);
  EXPECT_EQ(p->HookShotState | p->HookShotTargetId | p->WallRunState | p->InsightState | p->GlideState, 0);
  // A character outside the talent motions keeps its motion.
  p->motions.clear();
  p->m_anim[0].currentMotion = 7;
  p->ResetActionState();
  EXPECT_TRUE(p->motions.empty());
}

TEST(PlayerOperations, SinkOffsetDropsAtOnceInWaterAndRisesSmoothlyAfter) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  p->MoveUpdate();
  EXPECT_EQ(p->SinkOffset, 0.0f);
  p->Submerged = 1;
  p->MoveUpdate();
  EXPECT_FLOAT_EQ(p->SinkOffset, -0.1f);
  p->SinkVelocity = -0.3f;  // pulled deeper, then eased back to -0.1
  p->MoveUpdate();
  EXPECT_LT(p->SinkOffset, -0.1f);
  for (int32_t i = 0; i < 60; ++i) p->MoveUpdate();
  EXPECT_FLOAT_EQ(p->SinkOffset, -0.1f);
  p->Submerged = 0;
  float previous = p->SinkOffset;
  int32_t frames = 0;
  while (p->SinkOffset != 0.0f && frames < 100) {
    p->MoveUpdate();
    EXPECT_GT(p->SinkOffset, previous);
    EXPECT_LE(p->SinkOffset, 0.0f);
    previous = p->SinkOffset;
    ++frames;
  }
  EXPECT_GT(frames, 2);
  EXPECT_EQ(p->SinkOffset, 0.0f);
  EXPECT_EQ(p->SinkVelocity, 0.0f);
}

TEST(PlayerOperations, RemovedObjectsAreForgotten) {
  World w;
  TestPlayer* p = w.AddLeader(P(0, 0, 0));
  TestPlayer* other = w.Add(1, 1, 1, P(1, 0, 0));
  p->PendingSkillTarget = other;
  p->PendingSkillId = 4;
  p->AiLockTarget = other;
  p->AiLockTime = 300;
  p->PlatformObject = other;
  p->PlatformFlag = 1;
  p->PlatformMatrix.m[12] = 5.0f;
  p->OnObjectRemoved(other);
  EXPECT_EQ(p->PendingSkillTarget, nullptr);
  EXPECT_EQ(p->PendingSkillId, 0);
  EXPECT_EQ(p->AiLockTarget, nullptr);
  EXPECT_EQ(p->AiLockTime, 0);
  EXPECT_EQ(p->PlatformObject, nullptr);
  EXPECT_EQ(p->PlatformFlag, 0);
  EXPECT_EQ(p->PlatformMatrix.m[12], 0.0f);
}

TEST(PlayerOperations, CompanionModesMapOntoAiActions) {
  // One value on both sides for 0 to 5; anything else follows.
  const std::pair<int32_t, uint8_t> cases[] = {{0, kAiFollow}, {1, kAiFight},  {2, kAiCloseFollow},
                                               {3, kAiIssue},  {4, kAiOperate}, {5, kAiSkill},
                                               {9, kAiFollow}, {-1, kAiFollow}};
  for (auto [mode, action] : cases) EXPECT_EQ(static_cast<int32_t>(action), mode < 0 || mode > 5 ? 0 : mode);
  for (auto [mode, action] : cases) EXPECT_EQ(AiActionOfCompanionMode(mode), action) << mode;
}

// A follower between the camera and the leader fades out of the lens, one aside stays, and one the
// fishing game hides fades wherever it stands; the fade is the model's, which the draw reads.
TEST(PlayerOperations, FollowersFadeOutOfTheLensAndWhenHidden) {
  World w;
  w.AddLeader(P(0, 0, 0));
  w.camera.hasDepthRef = true;
  w.camera.depthRef = P(0, 14, 2);
  TestPlayer* between = w.Add(1, 1, 1, P(0, 5, 0));
  TestPlayer* aside = w.Add(2, 1, 2, P(6, 0, 0));
  TestPlayer* hidden = w.Add(3, 1, 3, P(-6, -2, 0));
  hidden->m_fadeOutReq = 1;
  for (int32_t i = 0; i < 5; ++i)
    for (TestPlayer* p : {between, aside, hidden}) p->PreStep();
  EXPECT_NEAR(between->m_fadeAlpha, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(aside->m_fadeAlpha, 1.0f);
  EXPECT_NEAR(hidden->m_fadeAlpha, 0.0f, 1e-5f);
  // Let go, the hidden one comes back as it stands aside.
  hidden->m_fadeOutReq = 0;
  for (int32_t i = 0; i < 5; ++i) hidden->PreStep();
  EXPECT_FLOAT_EQ(hidden->m_fadeAlpha, 1.0f);
}

TEST(HiddenNodes, AHiddenNodeUnderAHiddenNodeSavesOnlyTheOuterNameAndReloadHidesTheSubtree) {
  World w;
  CPlayer p;
  auto build = [](CNode& root) {
    root.Rename("root");
    CNode* arm = root.AddChild("arm");
    CNode* hand = arm->AddChild("hand");
    hand->AddChild("finger");
    root.AddChild("cape_long");
    root.AddChild("leg");
    return arm;
  };
  CNode before;
  CNode* arm = build(before);
  arm->m_flags |= 0x20u;
  arm->m_children[0]->m_flags |= 0x20u;  // hidden under hidden
  before.m_children[1]->m_flags |= 0x20u;
  p.m_model = &before;
  CollectMarkedNodes(&p);
  ASSERT_EQ(p.MarkedNodeCount, 2);
  EXPECT_STREQ(p.MarkedNodeNames, "arm");
  EXPECT_STREQ(p.MarkedNodeNames + kMarkedNameBytes, "cape_long");
  std::memcpy(p.MarkedNodeNames + kMarkedNameBytes, "@cape", 6);  // a prefix name

  CNode after;
  build(after);
  p.m_model = &after;
  UpdateMarkedNodes(&p);
  EXPECT_EQ(p.MarkedNodeCount, 0);
  EXPECT_EQ(p.MarkedNodeNames, nullptr);
  CNode* a = after.m_children[0];
  EXPECT_TRUE(a->m_flags & 0x20u);
  EXPECT_TRUE(a->m_children[0]->m_flags & 0x20u);
  EXPECT_TRUE(a->m_children[0]->m_children[0]->m_flags & 0x20u);
  EXPECT_TRUE(after.m_children[1]->m_flags & 0x20u);
  EXPECT_FALSE(after.m_children[2]->m_flags & 0x20u);
  EXPECT_FALSE(after.m_flags & 0x20u);

  // Nothing hidden: nothing is held.
  p.m_model = &before;
  before.m_flags = 0;
  for (int32_t i = 0; i < before.m_childcount; ++i) before.m_children[i]->m_flags = 0;
  arm->m_children[0]->m_flags = 0;
  CollectMarkedNodes(&p);
  EXPECT_EQ(p.MarkedNodeCount, 0);
  p.m_model = nullptr;
  UpdateMarkedNodes(&p);
  before.Release(0);
  after.Release(0);
}

}  // namespace
}  // namespace player_core_test
