// The scene-blend commands, run directly on a game context, its scene and placed characters,
// with the blend pool a recording fake whose step applies the attachments.
#include "field/scene_blend_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/field_map.h"
#include "field/scene_blend.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "command_scene.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_scene_blends.h"
#include "support/script_command_args.h"

namespace scene_blend_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kCreate = 0x8193, kRelease = 0x8194, kPlay = 0x8195, kPause = 0x8196, kResume = 0x8197,
                   kAttachChr = 0x8198, kAttachCamera = 0x8199, kDetachChr = 0x819A, kDetachCamera = 0x819B,
                   kSetFrame = 0x819C, kWait = 0x819D, kAttachMot = 0x819E, kDetachMot = 0x819F,
                   kWaitFrame = 0x8218;

class SceneBlendCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(command_.Open(world_.game));
    pool_.Install();  // the scene's opening reset the field area
    FillScriptHandlers(table_);
    InstallSceneBlendCommands(table_);
    model_ = NewMapRootNode();
    std::snprintf(model_->m_name, sizeof model_->m_name, "blendroot");
    head_ = model_->AddChild("Bone_head");
    eye_ = model_->AddChild("cam_eye");
    target_ = model_->AddChild("cam_target");
    roll_ = model_->AddChild("cam_roll");
    fov_ = model_->AddChild("cam_fov");
    pool_.model = model_;
    pool_.endFrame = 10;
    pool_.places[head_] = {Vec4{40.0f, 0.0f, 8.0f, 1.0f}, 1.0f};
  }
  void TearDown() override {
    for (CCharMgr* c : chrs_) c->m_model = nullptr;
    command_.Close();
    DeleteMapRootNode(model_);
  }

  CCharMgr* Place(const char* name, float x) {
    auto* chr = new CCharMgr();
    AddArrangeObject(chr);
    std::snprintf(chr->m_name, sizeof chr->m_name, "%s", name);
    chr->m_kind = 2;
    chr->m_registered = 1;
    chr->SetPos(x, 0.0f, 0.0f);
    chrs_.push_back(chr);
    return chr;
  }

  // Runs the statement once; the run state is kept across runs as the runner keeps it. True when
  // it finished (and then it lets the thread go on).
  bool Once(uint16_t opcode, const std::vector<Arg>& given, ScriptRunState* run, std::string* log = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    int32_t done = 0;
    const uint8_t next[2] = {};
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &function_, run, nullptr, args, nullptr), next);
    });
    if (log) *log = out;
    EXPECT_EQ(run->cont, done ? 1 : 0);
    return done == 1;
  }
  // A command that must finish at once; what it logged.
  std::string Exec(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptRunState run{};
    std::string log;
    EXPECT_TRUE(Once(opcode, given, &run, &log));
    return log;
  }
  // Runs a statement frame by frame (the timer raised by the frame after each unfinished run,
  // `between` after it): the run it finished on, 0 when not within `limit`.
  int32_t RunsUntilDone(uint16_t opcode, const std::vector<Arg>& given, int32_t limit,
                        const std::function<void()>& between = {}) {
    ScriptRunState run{};
    run.step = 1.0f;
    for (int32_t n = 1; n <= limit; ++n) {
      if (Once(opcode, given, &run)) return n;
      run.timer += 1.0f;
      if (between) between();
    }
    return 0;
  }
  SceneBlend* Blend(size_t i = 0) { return i < pool_.blends.size() ? pool_.blends[i].get() : nullptr; }

  CharaWorld world_;
  CommandScene command_;
  FakeSceneBlends pool_;
  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptFuncContext function_{};
  CNode* model_ = nullptr;
  CNode *head_ = nullptr, *eye_ = nullptr, *target_ = nullptr, *roll_ = nullptr, *fov_ = nullptr;
  std::vector<CCharMgr*> chrs_;
};

// The pool gets the creation's values and keeps the creating function as data; the commands
// find the oldest blend of a name; a name that is not found changes nothing.
TEST_F(SceneBlendCommandTest, CreateHandsItsSetUpToThePoolAndReleaseLetsTheBlendGo) {
  Exec(kCreate, {"door", "model/door.it3", "@Null_base", 1.0, 2.0, 3.0, 90.0, 1});
  Exec(kCreate, {"door", "model/door2.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  ASSERT_EQ(pool_.blends.size(), 2u);
  EXPECT_EQ(Blend()->owner, &function_);
  EXPECT_STREQ(Blend()->name, "door");
  Exec(kPlay, {"door", 2.0, 0, 0, 0});
  EXPECT_EQ(Blend(0)->playing, 1);
  EXPECT_EQ(Blend(1)->playing, 0);
  Exec(kPlay, {"nothing", 2.0, 0, 0, 0});
  Exec(kRelease, {"door"});
  Exec(kRelease, {"nothing"});
  EXPECT_EQ(pool_.calls, (std::vector<std::string>{"create door model/door.it3 @Null_base 1 2 3 90 1",
                                                   "create door model/door2.it3  0 0 0 0 0", "release door"}));
  ASSERT_EQ(pool_.blends.size(), 1u);
  EXPECT_EQ(Blend()->playing, 0);  // the younger one is left

  // A full pool refuses the blend; the command reports it and still finishes.
  pool_.capacity = 1;
  const std::string out = Exec(kCreate, {"gate", "model/gate.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  EXPECT_NE(out.find("SceneBlendCreate: gate not created\n"), std::string::npos);
  EXPECT_EQ(pool_.blends.size(), 1u);
}

// Play starts at frame 0, or at the end frame in reverse; pause, resume and the frame positions.
TEST_F(SceneBlendCommandTest, PlayPauseResumeAndSetFrame) {
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  SceneBlend* b = Blend();
  b->time = 4.0f;
  Exec(kPlay, {"b", 0.5, 1, 0, 7});
  EXPECT_EQ(b->time, 0.0f);
  EXPECT_EQ(b->speed, 0.5f);
  EXPECT_EQ(b->loop, 1);
  EXPECT_EQ(b->reverse, 0);
  EXPECT_EQ(b->pingPong, 1);
  EXPECT_EQ(b->playing, 1);
  Exec(kPlay, {"b", 1.0, 0, 1, 0});
  EXPECT_EQ(b->time, 10.0f);
  EXPECT_EQ(b->reverse, 1);
  EXPECT_EQ(b->loop, 0);
  Exec(kPause, {"b"});
  EXPECT_EQ(b->playing, 0);
  Exec(kResume, {"b", 3.0});
  EXPECT_EQ(b->playing, 1);
  EXPECT_EQ(b->speed, 3.0f);
  struct Case {
    float frame;
    int32_t base;
    float expected;
  } const cases[] = {{2.0f, 0, 2.0f}, {1.5f, 1, 3.5f}, {-1.0f, 2, 9.0f}, {4.0f, 5, 4.0f}};
  for (const Case& c : cases) {
    Exec(kSetFrame, {"b", static_cast<double>(c.frame), c.base});
    EXPECT_EQ(b->time, c.expected) << c.base;
  }
}

// The wait always waits on its first run; then it ends when the blend is gone, stopped or at its
// end, or when the time limit is reached.
TEST_F(SceneBlendCommandTest, SceneBlendWaitEndsOnTheSecondRunAtTheEarliest) {
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  SceneBlend* b = Blend();
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 10), 2);        // not playing
  EXPECT_EQ(RunsUntilDone(kWait, {"none", 0.0}, 10), 2);     // no such blend
  b->playing = 1;
  b->time = 10.0f;
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 10), 2);        // at its end going forward
  b->pingPong = 1;
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 5), 0);         // ping-pong has no end
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 3.0}, 10), 4);        // the limit, in frames
  b->pingPong = 0;
  b->reverse = 1;
  b->time = 0.0f;
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 10), 2);        // at 0 in reverse
  b->loop = 1;
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 5), 0);         // a loop never ends

  // Played by the pool's step: the end frame is reached after ten steps.
  Exec(kPlay, {"b", 1.0, 0, 0, 0});
  EXPECT_EQ(RunsUntilDone(kWait, {"b", 0.0}, 20, [this] { pool_.Step(1.0f); }), 11);
}

// The frame wait ends when the frame is reached in the direction of play, at once for a frame
// behind, and when the blend cannot get there.
TEST_F(SceneBlendCommandTest, SceneBlendWaitFrameWaitsOnlyForAFrameAhead) {
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  SceneBlend* b = Blend();
  Exec(kPlay, {"b", 1.0, 0, 0, 0});
  b->time = 5.0f;
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 3.0}, 5), 1);    // behind
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 5.0}, 5), 1);    // there
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 8.0}, 10, [this] { pool_.Step(1.0f); }), 4);
  EXPECT_EQ(b->time, 8.0f);
  Exec(kPlay, {"b", 2.0, 0, 1, 0});                          // reverse from 10
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 9.0}, 10, [this] { pool_.Step(1.0f); }), 2);
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 9.0}, 5), 1);    // now behind
  b->speed = 0.0f;
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 1.0}, 5), 1);    // no direction
  b->speed = 1.0f;
  b->playing = 0;
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"b", 1.0}, 5), 1);    // stopped
  EXPECT_EQ(RunsUntilDone(kWaitFrame, {"none", 1.0}, 5), 1);
}

// A bound character moves to its node over the blend frames and stays where it was left once
// detached; attaching it again reuses its attachment.
TEST_F(SceneBlendCommandTest, ACharacterFollowsItsNodeUntilDetached) {
  CCharMgr* hero = Place("hero", 4.0f);
  hero->m_yaw = 0.0f;
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  Exec(kAttachChr, {"b", "hero", "@Bone_he", 4.0, 0.5});
  SceneBlend* b = Blend();
  ASSERT_EQ(b->attachmentCount, 1);
  const SceneBlendAttachment& x = b->attachments[0];
  EXPECT_EQ(x.kind, kSceneBlendCharacter);
  EXPECT_EQ(x.node, head_);
  EXPECT_EQ(x.blendFrames, 4.0f);
  EXPECT_EQ(x.snapDistance, 0.5f);
  pool_.Step(1.0f);  // a third of the way: three frames were left
  EXPECT_FLOAT_EQ(hero->GetPos()->x, 4.0f + 36.0f / 3.0f);
  pool_.Step(1.0f);
  pool_.Step(1.0f);
  EXPECT_FLOAT_EQ(hero->GetPos()->x, 40.0f);
  EXPECT_FLOAT_EQ(hero->GetPos()->z, 8.0f);
  EXPECT_FLOAT_EQ(hero->m_yaw, 1.0f);
  EXPECT_EQ(pool_.applied.back(), "chr hero Bone_head");

  Exec(kDetachChr, {"b", "hero"});
  EXPECT_EQ(x.kind, kSceneBlendEmpty);
  EXPECT_EQ(x.active, 0);
  EXPECT_EQ(x.chr, nullptr);
  EXPECT_EQ(x.node, model_);
  pool_.applied.clear();
  hero->SetPos(1.0f, 1.0f, 1.0f);
  pool_.Step(1.0f);
  EXPECT_TRUE(pool_.applied.empty());
  EXPECT_EQ(hero->GetPos()->x, 1.0f);

  // A node that is not there falls back to the model's root; a character that is not there
  // binds nothing.
  Exec(kAttachChr, {"b", "hero", "no_such_node", 1.0, 0.0});
  Exec(kAttachChr, {"b", "hero", "Bone_head", 1.0, 0.0});
  Exec(kAttachChr, {"b", "nobody", "Bone_head", 1.0, 0.0});
  EXPECT_EQ(b->attachmentCount, 2);
  EXPECT_EQ(b->attachments[1].node, head_);
  // The array grows four attachments at a time.
  for (const char* name : {"c1", "c2", "c3"}) {
    Place(name, 0.0f);
    Exec(kAttachChr, {"b", name, "Bone_head", 1.0, 0.0});
  }
  EXPECT_EQ(b->attachmentCount, 5);
  EXPECT_EQ(b->attachmentCapacity, 8);
}

// A motion attachment belongs to the character's model; a character without a model binds nothing.
TEST_F(SceneBlendCommandTest, APoseBindsTheCharactersModel) {
  CCharMgr* hero = Place("hero", 0.0f);
  CCharMgr* ghost = Place("ghost", 0.0f);
  CNode* heroModel = model_->AddChild("hero_model");
  hero->m_model = heroModel;
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  SceneBlend* b = Blend();
  Exec(kAttachMot, {"b", "ghost", "Bone_head", 5.0});
  EXPECT_EQ(b->attachmentCount, 0);
  Exec(kAttachMot, {"b", "hero", "Bone_head", 5.0});
  Exec(kAttachMot, {"b", "hero", "cam_eye", 2.0});
  ASSERT_EQ(b->attachmentCount, 1);
  EXPECT_EQ(b->attachments[0].kind, kSceneBlendMotion);
  EXPECT_EQ(b->attachments[0].modelRoot, heroModel);
  EXPECT_EQ(b->attachments[0].blendFrames, 2.0f);
  pool_.Step(1.0f);
  EXPECT_EQ(pool_.applied, (std::vector<std::string>{"pose hero cam_eye"}));
  // Detaching the character attachment leaves the pose alone.
  Exec(kDetachChr, {"b", "hero"});
  EXPECT_EQ(b->attachments[0].active, 1);
  Exec(kDetachMot, {"b", "hero"});
  EXPECT_EQ(b->attachments[0].active, 0);
  EXPECT_EQ(b->attachments[0].modelRoot, nullptr);
  pool_.applied.clear();
  pool_.Step(1.0f);
  EXPECT_TRUE(pool_.applied.empty());
  (void)ghost;
}

// The camera attachment takes four nodes and three switches; an empty field-of-view text keeps the
// switch as given, a missing field-of-view node logs and turns it off; attaching again reuses it.
TEST_F(SceneBlendCommandTest, TheCameraBindsToFourNodes) {
  Exec(kCreate, {"b", "m.it3", "", 0.0, 0.0, 0.0, 0.0, 0});
  SceneBlend* b = Blend();
  EXPECT_EQ(Exec(kAttachCamera, {"b", "cam_eye", "cam_target", "@cam_r", "", 1, 0, 1, 6.0}), "");
  pool_.Step(1.0f);
  EXPECT_EQ(pool_.applied.back(), "camera cam_eye cam_target cam_roll - 1 0 1");
  EXPECT_EQ(Exec(kAttachCamera, {"b", "cam_eye", "cam_target", "cam_roll", "cam_fov", 1, 1, 0, 6.0}), "");
  pool_.Step(1.0f);
  EXPECT_EQ(pool_.applied.back(), "camera cam_eye cam_target cam_roll cam_fov 1 1 0");
  EXPECT_EQ(Exec(kAttachCamera, {"b", "cam_eye", "x", "cam_roll", "no_fov", 1, 1, 1, 6.0}),
            "!Err! SceneBlendAttachCamera: not found FoVNode.\n\n");
  pool_.Step(1.0f);
  EXPECT_EQ(pool_.applied.back(), "camera cam_eye blendroot cam_roll - 0 1 1");
  EXPECT_EQ(b->attachmentCount, 1);
  EXPECT_EQ(b->attachments[0].blendFrames, 6.0f);

  Exec(kDetachCamera, {"b"});
  EXPECT_EQ(b->attachments[0].kind, kSceneBlendEmpty);
  EXPECT_EQ(b->attachments[0].fovNode, nullptr);
  EXPECT_EQ(b->attachments[0].node, model_);
  pool_.applied.clear();
  pool_.Step(1.0f);
  EXPECT_TRUE(pool_.applied.empty());
}

}  // namespace
}  // namespace scene_blend_commands_test
