// The scene-blend pool on in-code node trees and one small .it3: the time table, the fade-in of
// the character, motion and camera attachments, model loading and placement, the full pool and
// the deferred release.
#include "fieldobj/scene_blends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "chara/char_mgr.h"
#include "field/scene_blend.h"
#include "field/scene_blend_commands.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/it3_fixture.h"
#include "model/node.h"
#include "player/camera.h"
#include "render/texture/tex_mgr.h"
#include "support/camera_world.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/text_cat.h"

namespace scene_blends_test {
namespace {

Vec4 P(float x, float y, float z) { return Vec4{x, y, z, 1.0f}; }

Vec4 WorldOf(const CNode* n) {
  Vec4 p{};
  MatrixGetTranslation(&n->m_worldmatrix, &p);
  return p;
}

// A game scene with its camera (camworld), the "SceneBlend" pool and the deferred release, the
// pool's hooks installed; blends are built on in-code trees.
class SceneBlends : public testing::Test {
 protected:
  void SetUp() override {
    CreateGamePool(kPoolSceneBlend);
    SceneBlendsInstall();
    releases_.record->handler = [](uint32_t type, void* object) {
      if (auto kind = GetSceneRequestHooks().kinds[type]) kind(nullptr, object);
    };
    world_.Start();
  }
  void TearDown() override {
    ReleaseSceneBlendPool();
    GetSceneBlendHooks() = SceneBlendHooks{};
    GetSceneRequestHooks().kinds[kSceneBlendRelease] = nullptr;
  }
  GameScene* Scene() { return world_.scene(); }

  // A constructed blend in the pool whose model is a root with the named children at the given
  // places; frameCount frames long, playing forward at speed 1.
  SceneBlend* Blend(const char* name, int32_t frameCount = 10) {
    SceneBlend* b = NewSceneBlend();
    EXPECT_TRUE(ConstructSceneBlend(b));
    EXPECT_EQ(AddSceneBlend(b), b);
    SetupSceneBlend(b, name, nullptr);
    b->frameCount = frameCount;
    b->playing = 1;
    return b;
  }
  // A node without animation: its local matrix places it, and its base pose is what it shows
  // (and what a pose copy takes).
  static CNode* Node(SceneBlend* b, const char* name, Vec4 at) { return Under(b->model, name, at); }
  static CNode* Under(CNode* parent, const char* name, Vec4 at) {
    CNode* n = parent->AddChild(name);
    Place(n, at);
    return n;
  }
  static void Place(CNode* n, Vec4 at, float yaw = 0.0f) {
    n->m_basepos = at;
    n->m_baserot = Vec4{0.0f, 0.0f, std::sin(yaw / 2), std::cos(yaw / 2)};
    MatrixIdentity(&n->m_matrix);
    n->m_matrix.m[0] = n->m_matrix.m[5] = std::cos(yaw);
    n->m_matrix.m[1] = -std::sin(yaw);
    n->m_matrix.m[4] = std::sin(yaw);
    n->m_matrix.m[12] = at.x, n->m_matrix.m[13] = at.y, n->m_matrix.m[14] = at.z;
  }

  camworld::World world_;
  DeferredReleases releases_;
};

// The time table: stop, wrap and bounce rules over one step.
TEST_F(SceneBlends, AdvanceFollowsTheTimeTable) {
  struct Case {
    const char* what;
    uint8_t loop, reverse, pingPong;
    float time, speed, dt;
    float wantTime;
    uint8_t wantReverse, wantPlaying;
  };
  const Case cases[] = {
      {"forward", 0, 0, 0, 2, 1, 3, 5, 0, 1},
      {"speed scales the step", 0, 0, 0, 2, 0.5f, 2, 3, 0, 1},
      {"forward clamps at the end", 0, 0, 0, 9, 1, 3, 10, 0, 1},
      {"forward at the end stops", 0, 0, 0, 10, 1, 3, 10, 0, 0},
      {"loop wraps by the overshoot", 1, 0, 0, 9, 1, 4, 3, 0, 1},
      {"ping-pong bounces without loop", 0, 0, 1, 9, 1, 3, 8, 1, 1},
      {"reverse clamps at 0", 0, 1, 0, 1, 1, 3, 0, 1, 1},
      {"reverse at 0 stops", 0, 1, 0, 0, 1, 3, 0, 1, 0},
      {"reverse loop wraps", 1, 1, 0, 1, 1, 3, 8, 1, 1},
      {"reverse loop ping-pong bounces", 1, 1, 1, 1, 1, 3, 2, 0, 1},
      {"looping never stops at the end", 1, 0, 0, 10, 1, 0, 10, 0, 1},
  };
  for (const Case& c : cases) {
    SceneBlend* b = Blend("t");
    b->loop = c.loop, b->reverse = c.reverse, b->pingPong = c.pingPong;
    b->time = c.time, b->speed = c.speed;
    AdvanceSceneBlend(b, c.dt, Scene());
    EXPECT_FLOAT_EQ(b->time, c.wantTime) << c.what;
    EXPECT_EQ(b->reverse, c.wantReverse) << c.what;
    EXPECT_EQ(b->playing, c.wantPlaying) << c.what;
    RemoveSceneBlend(b);
  }
}

// A forward ping-pong blend without loop plays to the end, turns, runs back to 0 and stops.
TEST_F(SceneBlends, APingPongBlendRunsThereAndBackThenStops) {
  SceneBlend* b = Blend("pp", 4);
  b->pingPong = 1;
  std::string trace;
  for (int32_t i = 0; i < 12 && b->playing; ++i) {
    AdvanceSceneBlend(b, 1.5f, Scene());
    trace += std::to_string(static_cast<int32_t>(b->time * 10)) + (b->reverse ? "r " : " ");
  }
  EXPECT_EQ(trace, "15 30 35r 20r 5r 0r 0r ");
  EXPECT_EQ(b->playing, 0);
  // Stopped blends neither move nor apply.
  EXPECT_FALSE(ApplySceneBlend(b, kSceneBlendCharacter, nullptr, Scene()));
}

// A character attachment moves the fraction 1 / (blendFrames - elapsed) of the way each frame
// and arrives when elapsed reaches blendFrames; blendFrames 0 follows at once; a snap distance
// lands it early; a missing node name follows the model root.
TEST_F(SceneBlends, ACharacterConvergesOnItsNode) {
  struct Case {
    const char* what;
    const char* node;
    float blendFrames, snap;
    float x[3];  // after each of three frames
  };
  const Case cases[] = {
      {"fades in over four frames", "mark", 4, 0, {10.0f / 3.0f, 10.0f / 3.0f + (20.0f / 3.0f) / 2.0f, 10.0f}},
      {"blendFrames 0 follows at once", "mark", 0, 0, {10, 10, 10}},
      {"lands once within the snap distance", "mark", 10, 9.5f, {10.0f / 9.0f, 10, 10}},
      {"a missing node follows the root", "no_such", 0, 0, {-2, -2, -2}},
  };
  for (const Case& c : cases) {
    SceneBlend* b = Blend("chr", 100);
    Place(b->model, P(-2, 0, 0));
    Node(b, "mark", P(12, 0, 0));  // the root's -2 puts it at 10
    CCharMgr hero;
    hero.m_pos = P(0, 0, 0);
    hero.m_yaw = 0.0f;
    ASSERT_TRUE(AttachSceneBlendChr(b, c.blendFrames, c.snap, c.node, &hero)) << c.what;
    for (int32_t frame = 0; frame < 3; ++frame) {
      AdvanceSceneBlend(b, 1.0f, Scene());
      EXPECT_TRUE(ApplySceneBlends(Scene(), kSceneBlendCharacter, nullptr)) << c.what;
      EXPECT_NEAR(hero.m_pos.x, c.x[frame], 1e-4f) << c.what << " frame " << frame;
    }
    // Attaching the same character again reuses its attachment.
    AttachSceneBlendChr(b, 1, 0, "mark", &hero);
    EXPECT_EQ(b->attachmentCount, 1) << c.what;
    RemoveSceneBlend(b);
  }
  // Without a character nothing is attached.
  SceneBlend* b = Blend("none");
  EXPECT_FALSE(AttachSceneBlendChr(b, 1, 0, "x", nullptr));
  EXPECT_EQ(b->attachments[0].active, 0);
}

// The character turns the short way round by the same factor, wrapped into (-pi, pi].
TEST_F(SceneBlends, ACharacterTurnsTheShortWayToTheNodesYaw) {
  SceneBlend* b = Blend("yaw", 100);
  CNode* mark = Node(b, "mark", P(0, 0, 0));
  const float wanted = 3.0f;
  Place(mark, P(0, 0, 0), wanted);
  AdvanceSceneBlend(b, 0.0f, Scene());
  const float nodeYaw = MatrixYaw(&mark->m_worldmatrix);
  ASSERT_NEAR(std::fabs(nodeYaw), wanted, 1e-4f);
  CCharMgr hero;
  hero.m_yaw = -nodeYaw;  // the short way crosses pi
  AttachSceneBlendChr(b, 3, 0, "mark", &hero);
  AdvanceSceneBlend(b, 1.0f, Scene());  // k = 1/2
  ApplySceneBlends(Scene(), kSceneBlendCharacter, nullptr);
  EXPECT_NEAR(std::fabs(hero.m_yaw), kPi, 1e-3f);  // halfway between -3 and 3 the short way
  AdvanceSceneBlend(b, 1.0f, Scene());
  ApplySceneBlends(Scene(), kSceneBlendCharacter, nullptr);
  EXPECT_NEAR(hero.m_yaw, nodeYaw, 1e-4f);
}

// A motion attachment copies the blend node's pose onto the character's model by reduced node
// names (after the last ':' or a leading "Bone_"), then blends from the captured pose by k; only
// the character's own apply runs it.
TEST_F(SceneBlends, AMotionCopiesThePoseByReducedNames) {
  SceneBlend* b = Blend("mot", 100);
  CNode* src = Node(b, "rig:Hips", P(0, 0, 4));
  Under(src, "Bone_Arm", P(3, 0, 0));
  Under(src, "Tail", P(9, 9, 9));

  CNode* model = it3test::NewNode();
  model->Init();
  CNode* arm = model->AddChild("other:Arm");
  CNode* leg = model->AddChild("Leg");
  arm->m_pos = P(1, 0, 0);
  leg->m_pos = P(5, 5, 5);
  model->SetBlendRate(1.0f);
  CCharMgr hero;
  hero.m_model = model;
  CCharMgr other;

  SceneBlendAttachment* a = SceneBlendAttachmentFor(b, kSceneBlendMotion, model);
  a->node = src;
  a->kind = kSceneBlendMotion;
  a->blendFrames = 3;
  a->modelRoot = model;
  a->chr = &hero;
  a->active = 1;
  AdvanceSceneBlend(b, 1.0f, Scene());  // elapsed 1: k = 1/2
  EXPECT_FALSE(ApplySceneBlends(Scene(), kSceneBlendMotion, nullptr));
  EXPECT_FALSE(ApplySceneBlends(Scene(), kSceneBlendMotion, &other));
  EXPECT_EQ(arm->m_pos.x, 1.0f);
  EXPECT_TRUE(ApplySceneBlends(Scene(), kSceneBlendMotion, &hero));
  EXPECT_FLOAT_EQ(arm->m_pos.x, 2.0f);     // halfway from 1 to the source arm's 3
  EXPECT_FLOAT_EQ(model->m_pos.z, 2.0f);   // the root takes the source node's own pose
  EXPECT_FLOAT_EQ(leg->m_pos.x, 5.0f);     // no like-named source: kept
  hero.m_model = nullptr;
  it3test::DeleteNode(model);
}

// The camera attachment flies the camera from its eye and look-at toward the nodes by k and
// derives yaw, pitch and distance; field of view, clips and roll follow when switched on.
TEST_F(SceneBlends, TheCameraFollowsItsNodes) {
  SceneCamera* cam = world_.cam();
  SceneBlend* b = Blend("cam", 100);
  CNode* eye = Node(b, "eye", P(0, -10, 0));
  Node(b, "look", P(0, 0, 0));
  Node(b, "up", P(1, -10, 0));  // the up node leans toward +x: a quarter turn of roll
  eye->m_lightparam = Vec4{0.0f, 60.0f, 0.5f, 900.0f};
  ASSERT_TRUE(AttachSceneBlendCamera(b, 0, "eye", "look", "up", "", true, true, true));
  // Two blends, only the older drives the camera: the apply still reports it.
  Blend("other");
  AdvanceSceneBlend(b, 1.0f, Scene());
  const SceneBlendAttachment& a = b->attachments[0];
  EXPECT_NEAR(a.eye.y, -10.0f, 1e-5f);
  EXPECT_NEAR(a.distance, 10.0f, 1e-5f);
  EXPECT_NEAR(a.cameraYaw, kPi - SafeAtan2(0.0f, -10.0f), 1e-5f);
  EXPECT_NEAR(a.pitch, 0.0f, 1e-5f);
  EXPECT_NEAR(a.fov, 60.0f * 0.0174533f, 1e-5f);
  EXPECT_NEAR(std::fabs(a.roll), kPi / 2, 1e-4f);

  EXPECT_TRUE(ApplySceneBlends(Scene(), kSceneBlendCamera, nullptr));
  EXPECT_NEAR(cam->pose.fov, 60.0f * 0.0174533f, 1e-5f);
  EXPECT_EQ(cam->pose.nearZ, 0.5f);
  EXPECT_EQ(cam->pose.farZ, 900.0f);
  EXPECT_NEAR(cam->pose.roll, a.roll, 1e-6f);
  EXPECT_FALSE(ApplySceneBlends(Scene(), kSceneBlendCharacter, nullptr));

  // A slow fade moves by k = 1 / (blendFrames - elapsed) from where the camera is; the near
  // clip never goes below 0.1.
  eye->m_lightparam.z = 0.0f;
  AttachSceneBlendCamera(b, 5, "eye", "look", "up", "", false, true, false);
  cam->eye = P(0, -20, 0);
  cam->pose.nearZ = 0.2f;
  AdvanceSceneBlend(b, 1.0f, Scene());  // k = 1/4
  EXPECT_NEAR(b->attachments[0].eye.y, -17.5f, 1e-5f);
  EXPECT_NEAR(b->attachments[0].nearClip, 0.15f, 1e-6f);
  for (int32_t i = 0; i < 4; ++i) {
    AdvanceSceneBlend(b, 1.0f, Scene());
    ApplySceneBlends(Scene(), kSceneBlendCamera, nullptr);
  }
  EXPECT_EQ(cam->pose.nearZ, 0.1f);
  EXPECT_EQ(b->attachmentCount, 1);

  // A missing field-of-view node is logged and the field of view is not driven.
  const std::string log = CaptureStdout([&] {
    EXPECT_TRUE(AttachSceneBlendCamera(b, 0, "eye", "look", "up", "no_fov", true, false, false));
  });
  EXPECT_NE(log.find("SceneBlendAttachCamera: not found FoVNode.\n"), std::string::npos);
  EXPECT_EQ(b->attachments[0].useFov, 0);
}

// The pool holds 64: the 65th is logged, released and freed, and the add answers null; the
// creation hook then answers null too, which SceneBlendCreate reports.
TEST_F(SceneBlends, TheSixtyFifthBlendIsRefused) {
  for (int32_t i = 0; i < 64; ++i) Blend(Cat("b", i).c_str());
  SceneBlend* extra = NewSceneBlend();
  ASSERT_TRUE(ConstructSceneBlend(extra));
  SceneBlendAddAttachment(extra);
  std::string log = CaptureStdout([&] { EXPECT_EQ(AddSceneBlend(extra), nullptr); });
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 65.\n"), std::string::npos);
  EXPECT_EQ(SceneBlendCount(), 64);
  const SceneBlendSetup setup{"late", "none.it3", "", {0, 0, 0}, 0, false};
  log = CaptureStdout([&] { EXPECT_EQ(GetSceneBlendHooks().create(Scene(), &setup, nullptr), nullptr); });
  EXPECT_EQ(SceneBlendCount(), 64);
  EXPECT_EQ(FindSceneBlend(Scene(), "b63"), SceneBlendAt(63));
  EXPECT_EQ(FindSceneBlend(Scene(), "late"), nullptr);
}

// The release command's hook queues one deferred release (kind 30) however often it is asked;
// its processing releases and removes the blend; emptying the pool cancels what is queued.
TEST_F(SceneBlends, ReleaseIsDeferredAndHappensOnce) {
  SceneBlend* a = Blend("a");
  Blend("b");
  GetSceneBlendHooks().release(Scene(), a);
  GetSceneBlendHooks().release(Scene(), a);
  int32_t queued = 0;
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      queued += releases_.record->types[g][i] == kSceneBlendRelease && releases_.record->objects[g][i] == a;
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(SceneBlendCount(), 2);
  CalcAtode(releases_.record.get(), 0, 1);
  EXPECT_EQ(SceneBlendCount(), 1);
  EXPECT_STREQ(SceneBlendAt(0)->name, "b");

  GetSceneBlendHooks().release(Scene(), SceneBlendAt(0));
  ReleaseAllSceneBlends(Scene());
  EXPECT_EQ(SceneBlendCount(), 0);
  CalcAtode(releases_.record.get(), 0, 1);  // the cancelled entry touches nothing
}

// One small .it3 (a root, an animated bone and a camera node) loads into a blend: node flag
// 0x100 everywhere, "Bone_" dropped when asked, the animation length, and the placement that
// puts the anchor at the given place and turn.
class SceneBlendModel : public SceneBlends {
 protected:
  void SetUp() override {
    SceneBlends::SetUp();
    CaptureStdout([] { FileSystemStart(); });
    textures_ = std::make_unique<CTexMgr>();
    CTexMgr::Init(textures_.get(), nullptr);
    it3::Writer w;
    w.Chunk("INFO", it3test::Info("Scene")).Chunk("CHID", it3test::Children({"Bone_arm", "cam"}));
    w.Chunk("INFO", it3test::Info("Bone_arm", kNodeKeyAnimated)).Chunk("KAN5", it3test::Kan5({{0, 1.0f}, {20, 5.0f}}));
    w.Chunk("INFO", it3test::Info("cam", 0, 0, 3, 0));
    const it3::Bytes& bytes = w.Data();
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(FileCacheAdd(CurrentPath(GetPathState(), "blend.it3"), block, static_cast<int32_t>(bytes.size()), 1), 0);
  }
  void TearDown() override {
    ReleaseSceneBlendPool();
    CTexMgr::Shutdown(textures_.get());
    textures_.reset();
    FileCacheReset();
    CaptureStdout([] { FileSystemEnd(); });
    SceneBlends::TearDown();
  }
  // The reader's notes about the bone's missing tracks are not what these tests look at.
  static bool Load(SceneBlend* b, const char* path, bool strip) {
    bool loaded = false;
    CaptureStdout([&] { loaded = LoadSceneBlendModel(b, path, strip); });
    return loaded;
  }
  static bool AllFlagged(const CNode* n) {
    if (!(n->m_flags & 0x100)) return false;
    for (int32_t i = 0; i < n->m_childcount; ++i)
      if (n->m_children[i] && !AllFlagged(n->m_children[i])) return false;
    return true;
  }
  std::unique_ptr<CTexMgr> textures_;
};

TEST_F(SceneBlendModel, LoadsStripsAndPlaces) {
  SceneBlend* b = Blend("m");
  ASSERT_TRUE(Load(b, "blend.it3", true));
  EXPECT_EQ(b->frameCount, 20);
  EXPECT_TRUE(AllFlagged(b->model));
  EXPECT_NE(SceneBlendFindNode(*b, "arm"), nullptr);
  EXPECT_EQ(SceneBlendFindNode(*b, "Bone_arm"), nullptr);
  EXPECT_NE(SceneBlendFindNode(*b, "@ca"), nullptr);
  // Kept whole, the names stay as written (and "Bone_" nodes are the skin's bones).
  ASSERT_TRUE(Load(b, "blend.it3", false));
  EXPECT_NE(SceneBlendFindNode(*b, "Bone_arm"), nullptr);
  ASSERT_TRUE(Load(b, "blend.it3", true));
  CNode* arm = SceneBlendFindNode(*b, "arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_FLOAT_EQ(WorldOf(arm).x, 1.0f);  // evaluated at frame 0

  // The anchor lands on the place at either turn; an unknown anchor keeps the root.
  for (float angle : {0.0f, 90.0f}) {
    ASSERT_TRUE(PlaceSceneBlend(b, "arm", P(5, 6, 7), angle));
    EXPECT_EQ(b->anchorNode, arm);
    b->time = 0.0f;
    b->playing = 1;
    AdvanceSceneBlend(b, 0.0f, Scene());
    const Vec4 at = WorldOf(arm);
    EXPECT_NEAR(at.x, 5.0f, 1e-4f) << angle;
    EXPECT_NEAR(at.y, 6.0f, 1e-4f) << angle;
    EXPECT_NEAR(at.z, 7.0f, 1e-4f) << angle;
    EXPECT_NEAR(MatrixYaw(&b->rootMatrix), angle * 0.0174533f, 1e-5f);
  }
  EXPECT_FALSE(PlaceSceneBlend(b, "nothing", P(0, 0, 0), 0.0f));
  EXPECT_EQ(b->anchorNode, b->model);

  // Played to the end, the bone is at its last key.
  PlaceSceneBlend(b, "arm", P(0, 0, 0), 0.0f);
  AdvanceSceneBlend(b, 20.0f, Scene());
  EXPECT_NEAR(WorldOf(arm).x, 4.0f, 1e-4f);  // 5 along the track less the anchor's 1

  // A file that is not there: false, and the creation keeps the empty blend named.
  EXPECT_FALSE(Load(b, "missing.it3", false));
  const SceneBlendSetup setup{"made", "blend.it3", "cam", {1, 2, 3}, 0, true};
  SceneBlend* made = nullptr;
  CaptureStdout([&] { made = GetSceneBlendHooks().create(Scene(), &setup, nullptr); });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(FindSceneBlend(Scene(), "made"), made);
  EXPECT_EQ(made->playing, 0);
  EXPECT_NE(SceneBlendFindNode(*made, "arm"), nullptr);
  EXPECT_EQ(made->anchorNode, SceneBlendFindNode(*made, "cam"));
}

}  // namespace
}  // namespace scene_blends_test
