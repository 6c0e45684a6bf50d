#include "game/fade_tex_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/picture_requests.h"
#include "game/scene_requests.h"
#include "game/screen_fade.h"
#include "hal/image.h"
#include "libmisc/asyncload.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/kernel_harness.h"
#include "support/script_command_args.h"
#include "support/temp_dir.h"

namespace {

using script_args::Arg;

constexpr uint16_t kLoadTex = 0x8002, kLoadTexAsync = 0x8003, kLoadTexWait = 0x8004, kReleaseTex = 0x8005,
                   kWaitFade = 0x8009, kFadeOut = 0x8032, kFadeIn = 0x8033, kCrossFade = 0x8034,
                   kTimeStop = 0x80A8, kSetFadeColor = 0x80E4, kSlow = 0x8157;

// The background reads the scripts start: queued here, finished by the test.
struct QueuedRead {
  std::string path;
  std::atomic<int32_t>* state;
};
std::vector<QueuedRead>& Reads() {
  static std::vector<QueuedRead> reads;  // test-only: the reads of the running test
  return reads;
}
constexpr PictureReader kFakeReader{
    [](const char* path) -> int64_t { return std::strstr(path, "missing") ? 0 : 64; },
    [](const char* path, void*, int64_t, std::atomic<int32_t>* state) {
      Reads().push_back({path, state});
      return 0;
    }};

// Names a 1x1 texture per base name (a real slot that FindTexByName finds) and records every
// load; with fromFiles set it loads the file as the game's manager does.
class RecordingTextures : public CTexMgr_Y {
 public:
  int32_t LoadTexFile(const char* name, int32_t kind, int32_t word) override {
    loads.emplace_back(name);
    if (fromFiles) return CTexMgr_Y::LoadTexFile(name, kind, word);
    char key[64];
    PathBaseName(key, name, sizeof key);
    const int32_t slot = FindTexByName(this, key, 0);
    if (slot >= 0) {
      AddTexRef(this, slot);
      return slot;
    }
    return CreateTex(this, key, 1, 1, nullptr, nullptr, 0);
  }
  bool fromFiles = false;
  std::vector<std::string> loads;
};

class FadeTexTest : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    ResetGameArea();
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    PathState* paths = &harness_.kernel()->paths;
    std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", data_.c_str());
    std::snprintf(paths->baseFolder, sizeof paths->baseFolder, "%s", data_.c_str());
    InstallPathState(paths);
    CAsyncMgrCreate();
    Reads().clear();
    context_->kernel = harness_.kernel();
    context_->textures = &textures_;
    context_->scene = scene_.get();
    scene_->context = context_.get();
    scene_->frameStep = 1.0f;
    SetSceneRequestContext(context_.get());
    InitScreenFade(&context_->fade, nullptr, 0);
    BindScreenFade(&context_->fade);
    SetScriptTextureReader(&kFakeReader);
    InstallFadeTexCommands(table_);
  }
  void TearDown() override {
    // Reads left running would write into freed buffers: fail them and let the service go.
    for (QueuedRead& r : Reads())
      if (r.state) r.state->store(-1);
    CaptureStdout([&] { ProcessAsyncTextureRequests(context_.get()); });
    CAsyncMgrRelease();
    SetSceneRequestContext(nullptr);
    InstallPathState(nullptr);
    harness_.Stop();
    FileSystemEnd();
    ResetGameArea();
  }

  // One run of a statement as the interpreter makes it: a new statement starts with a zeroed
  // scratch and timer 0, an unfinished one keeps them and adds the frame step. The done flag.
  int32_t Run(ScriptRunState& run, uint16_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    if (run.opcode != opcode) {
      std::memset(run.scratch, 0, sizeof run.scratch);
      run.timer = 0.0f;
      run.opcode = opcode;
    }
    run.cont = 0;
    run.step = 1.0f;
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    if (done) run.opcode = -1;
    else run.timer += run.step;
    return done;
  }
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given) {
    ScriptRunState run{};
    run.opcode = -1;
    return Run(run, opcode, given);
  }
  // Runs the statement once a frame, the frame's service (between) after it, until it
  // finishes: the run it finished on, or 0 when it did not within limit runs.
  int32_t RunsToFinish(uint16_t opcode, const std::vector<Arg>& given, int32_t limit,
                       const std::function<void(int32_t)>& between = {}) {
    ScriptRunState run{};
    run.opcode = -1;
    for (int32_t n = 1; n <= limit; ++n) {
      if (Run(run, opcode, given)) return n;
      if (between) between(n);
    }
    return 0;
  }
  int32_t Slot(const char* key) { return FindTexByName(&textures_, key, 0); }
  int32_t PooledRequests() const { return CAsyncMgrPool()->count; }
  // The read's result word; the request may be gone afterwards, so the word is forgotten.
  void FinishRead(size_t index, int32_t result) {
    std::atomic<int32_t>*& state = Reads().at(index).state;
    state->store(result, std::memory_order_release);
    state = nullptr;
  }
  int32_t Service() { return ProcessAsyncTextureRequests(context_.get()); }

  RecordingTextures textures_;
  KernelHarness harness_{KernelHarness::WithTexMgr(&textures_)};
  TempDir dir_{"FadeTex"};
  std::string data_ = dir_.MakeFolder("data");
  ScriptHandler table_[kScriptCommandCount] = {};
  std::unique_ptr<GameContext> context_ = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

// ---- Fades and time ----------------------------------------------------------------------------

// WaitFade finishes one frame after it first sees the fade complete, and never on its first run.
TEST_F(FadeTexTest, WaitFadeEndsOneFrameAfterTheFadeCompletes) {
  const struct {
    const char* what;
    std::function<void()> start;
    int32_t finishedOn;
  } cases[] = {
      {"no fade", [] {}, 2},
      // Level 1 after the command, then 2, 3, 3.999 and 4 = the frame count before run 5.
      {"fade-out of 3 frames", [this] { Run(kFadeOut, {0, 3}); }, 6},
      {"fade-in of 2 frames", [this] { Run(kFadeIn, {0, 2}); }, 3},
      {"half-dark hold at level 0",
       [this] {
         context_->fade.kind = 6;
         context_->fade.frames = 5;
         context_->fade.level = 0.0f;
       },
       2},
  };
  for (const auto& c : cases) {
    InitScreenFade(&context_->fade, nullptr, 0);
    c.start();
    EXPECT_EQ(RunsToFinish(kWaitFade, {}, 20, [](int32_t) { ScreenFadeUpdate(1.0f); }), c.finishedOn) << c.what;
  }
}

// FadeOut and FadeIn start their fade and advance it by one scene frame step (the root frame
// step without a scene); 0 frames covers or clears at once.
TEST_F(FadeTexTest, FadesStartAndTakeOneStep) {
  const ScreenFade& f = context_->fade;
  scene_->frameStep = 0.5f;
  EXPECT_EQ(Run(kFadeOut, {1, 10}), 1);
  EXPECT_EQ(f.kind, 3);
  EXPECT_EQ(f.frames, 11);
  EXPECT_FLOAT_EQ(f.level, 0.5f);
  EXPECT_EQ(Run(kFadeOut, {0, 0}), 1);
  EXPECT_TRUE(ScreenFadeCovered());
  EXPECT_EQ(Run(kFadeIn, {0, 0}), 1);
  EXPECT_EQ(ScreenFadeState(), 0);
  EXPECT_EQ(f.frames, 0);
  EXPECT_EQ(f.level, 0.0f);
  context_->scene = nullptr;
  harness_.kernel()->frame.frameStep = 2.0f;
  EXPECT_EQ(Run(kFadeOut, {0, 10}), 1);
  EXPECT_FLOAT_EQ(f.level, 2.0f);
  // A fade-in from full cover starts at its length; a float frame count rounds half away from 0.
  Run(kFadeOut, {0, 0});
  EXPECT_EQ(Run(kFadeIn, {1, 5.5}), 1);
  EXPECT_EQ(f.kind, 1);
  EXPECT_EQ(f.frames, 7);
  EXPECT_FLOAT_EQ(f.level, 4.0f);
}

// Fast forward shortens the cross-fade to a few frames, never under 5; the thread goes on in
// the next frame; the scene's drawn size grows to the render size.
TEST_F(FadeTexTest, CrossFadeFrameTable) {
  const struct {
    int32_t frames;
    uint8_t fastForward;
    int32_t platformMode;
    int32_t expected;
  } cases[] = {{3, 0, 1, 3}, {3, 1, 1, 5}, {3, 44, 2, 5}, {80, 44, 1, 80}, {80, 45, 2, 10},
               {80, 45, 1, 5}, {200, 45, 1, 12}, {200, 45, 2, 25}, {30, 45, 2, 5}};
  for (const auto& c : cases) {
    scene_->fastForward = c.fastForward;
    context_->platformMode = c.platformMode;
    ScriptRunState run{};
    run.opcode = -1;
    EXPECT_EQ(Run(run, kCrossFade, {c.frames}), 1);
    EXPECT_EQ(run.cont, 0);
    EXPECT_EQ(context_->fade.kind, 4);
    EXPECT_EQ(context_->fade.frames, c.expected + 1) << c.frames << " " << int(c.fastForward) << " " << c.platformMode;
    EXPECT_FLOAT_EQ(context_->fade.level, static_cast<float>(c.expected));
  }
  harness_.kernel()->picture.renderWidth = 640;
  harness_.kernel()->picture.renderHeight = 360;
  context_->sceneRenderWidth = 1;
  context_->sceneRenderHeight = 400;
  Run(kCrossFade, {3});
  EXPECT_EQ(context_->sceneRenderWidth, 640);
  EXPECT_EQ(context_->sceneRenderHeight, 400);
}

TEST_F(FadeTexTest, TimeStopSlowAndFadeColourSetTheirValues) {
  EXPECT_EQ(Run(kTimeStop, {30}), 1);
  EXPECT_EQ(scene_->timeStopFrames, 30);
  EXPECT_EQ(Run(kSlow, {0.25}), 1);
  EXPECT_FLOAT_EQ(scene_->slowFactor, 0.25f);
  Run(kSlow, {1});
  EXPECT_FLOAT_EQ(scene_->slowFactor, 1.0f);
  // Only the low 8 bits of each channel count.
  EXPECT_EQ(Run(kSetFadeColor, {0x1FF, 128, -1}), 1);
  EXPECT_EQ(context_->fade.colour[0], 255);
  EXPECT_EQ(context_->fade.colour[1], 128);
  EXPECT_EQ(context_->fade.colour[2], 255);
  // Outside a scene the time commands do nothing and still finish.
  context_->scene = nullptr;
  EXPECT_EQ(Run(kTimeStop, {5}), 1);
  EXPECT_EQ(scene_->timeStopFrames, 30);
}

// ---- Textures -----------------------------------------------------------------------------------

// While the first background load is pending a second one of the same file is queued beside it;
// once the service has made the texture, a third call loads at once and counts a reference.
TEST_F(FadeTexTest, LoadTexAsyncQueuesAgainWhilePendingAndLoadsAtOnceWhenLoaded) {
  EXPECT_EQ(Run(kLoadTexAsync, {"visual/Pic01.itp"}), 1);
  EXPECT_EQ(Run(kLoadTexAsync, {"visual/Pic01.itp"}), 1);
  ASSERT_EQ(Reads().size(), 2u);
  EXPECT_EQ(Reads()[0].path, data_ + "/visual/Pic01.itp");
  EXPECT_EQ(PooledRequests(), 2);
  EXPECT_EQ(Service(), 2);
  EXPECT_TRUE(textures_.loads.empty());
  FinishRead(0, 1);
  EXPECT_EQ(Service(), 1);
  EXPECT_EQ(textures_.loads, std::vector<std::string>{"pic01.itp"});
  const int32_t slot = Slot("pic01");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(PooledRequests(), 1);
  Run(kLoadTexAsync, {"visual/Pic01.itp"});
  EXPECT_EQ(Reads().size(), 2u);
  EXPECT_EQ(textures_.loads.back(), data_ + "/visual/Pic01.itp");
  EXPECT_EQ(TexSlotRefCount(&textures_, slot), 2);
}

// LoadTexWait holds its thread while a load of the name is pending and goes on in the frame the
// texture exists; with nothing pending it finishes at once, loaded or not.
TEST_F(FadeTexTest, LoadTexWaitWaitsOnlyWhileALoadIsPending) {
  Run(kLoadTexAsync, {"visual/late.itp"});
  const int32_t finished = RunsToFinish(kLoadTexWait, {"visual/late.itp"}, 10, [this](int32_t n) {
    if (n == 3) FinishRead(0, 1);
    Service();
  });
  EXPECT_EQ(finished, 4);
  EXPECT_GE(Slot("late"), 0);
  // Nothing pending: never requested, a missing file, a full pool.
  std::string log = CaptureStdout([&] {
    for (int32_t i = PooledRequests(); i < kAsyncMgrOverNum - 1; ++i) Run(kLoadTexAsync, {"visual/filler.itp"});
    EXPECT_EQ(PooledRequests(), kAsyncMgrOverNum - 1);
    Run(kLoadTexAsync, {"visual/dropped.itp"});
    Run(kLoadTexAsync, {"visual/missing.itp"});
  });
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 33."), std::string::npos) << log;
  EXPECT_EQ(PooledRequests(), kAsyncMgrOverNum - 1);
  for (const char* name : {"visual/never.itp", "visual/dropped.itp", "visual/missing.itp"})
    EXPECT_EQ(Run(kLoadTexWait, {name}), 1) << name;
  EXPECT_EQ(Run(kLoadTexWait, {"visual/filler.itp"}), 0);
}

// ReleaseTex of a name still loading waits for the texture and then drops the script's
// reference; a name neither loaded nor pending does nothing.
TEST_F(FadeTexTest, ReleaseTexOfAPendingNameWaitsForItsLoad) {
  Run(kLoadTexAsync, {"visual/pic.itp"});
  int32_t slot = -1;
  const int32_t finished = RunsToFinish(kReleaseTex, {"visual/pic.itp"}, 10, [&](int32_t n) {
    if (n == 2) FinishRead(0, 1);
    Service();
    if (n == 2) slot = Slot("pic");
  });
  EXPECT_EQ(finished, 3);
  ASSERT_GE(slot, 0);
  // No deferred-release record: the reference goes at once and the slot with it.
  EXPECT_EQ(Slot("pic"), -1);
  EXPECT_EQ(Run(kReleaseTex, {"visual/nothing.itp"}), 1);
}

// A read that fails leaves no request pending: both waits finish, nothing is loaded, and the
// pool empties.
TEST_F(FadeTexTest, AFailedReadEndsBothWaits) {
  Run(kLoadTexAsync, {"visual/broken.itp"});
  ScriptRunState wait{}, release{};
  wait.opcode = release.opcode = -1;
  EXPECT_EQ(Run(wait, kLoadTexWait, {"visual/broken.itp"}), 0);
  EXPECT_EQ(Run(release, kReleaseTex, {"visual/broken.itp"}), 0);
  FinishRead(0, -1);
  const std::string log = CaptureStdout([&] { EXPECT_EQ(Service(), 0); });
  EXPECT_NE(log.find("broken"), std::string::npos);
  EXPECT_EQ(Run(wait, kLoadTexWait, {"visual/broken.itp"}), 1);
  EXPECT_EQ(Run(release, kReleaseTex, {"visual/broken.itp"}), 1);
  EXPECT_TRUE(textures_.loads.empty());
  EXPECT_EQ(PooledRequests(), 0);
}

// With the deferred-release record the service's releases and ReleaseTex's go through it: the
// request records leave the pool in the release pass, the texture's slot is queued (kind 3).
// A protected texture at its last reference is reported and released all the same.
TEST_F(FadeTexTest, ReleasesGoThroughTheDeferredQueue) {
  DeferredReleases deferred;
  deferred.record->handler = SceneRequestHandler;
  Run(kLoadTexAsync, {"visual/a.itp"});
  Run(kLoadTexAsync, {"visual/b.itp"});
  FinishRead(0, 1);
  EXPECT_EQ(Service(), 1);
  EXPECT_EQ(PooledRequests(), 2);  // a's record waits for the pass
  // Queued again by the next service: the pass releases it once.
  Service();
  CalcAtode(deferred.record.get(), 0, 0);
  EXPECT_EQ(PooledRequests(), 1);
  const int32_t slot = Slot("a");
  ASSERT_GE(slot, 0);
  textures_.keep[slot] = 2;
  const std::string log = CaptureStdout([&] { EXPECT_EQ(Run(kReleaseTex, {"visual/a.itp"}), 1); });
  EXPECT_NE(log.find("tex_ProtectErr33!! " + std::to_string(slot)), std::string::npos) << log;
  EXPECT_EQ(deferred.TextureSlots(), std::vector<int32_t>{slot});
  EXPECT_EQ(Slot("a"), slot);
  deferred.Clear();
  FinishRead(1, 1);
  Service();
  CalcAtode(deferred.record.get(), 0, 0);
  EXPECT_EQ(PooledRequests(), 0);
}

// LoadTex reads a PNG through the game's texture manager (which folds the file name to lower
// case); a path longer than a path may be loads nothing.
TEST_F(FadeTexTest, LoadTexLoadsAPictureFileAtOnce) {
  textures_.fromFiles = true;
  std::vector<uint8_t> rgba(4 * 2 * 4, 200);
  ASSERT_EQ(hal::image::WritePngFile((data_ + "/small.png").c_str(), rgba.data(), 4, 2, 16), hal::image::Status::kOk);
  EXPECT_EQ(Run(kLoadTex, {"Small.png"}), 1);
  EXPECT_EQ(textures_.loads.back(), data_ + "/Small.png");
  const int32_t slot = Slot("small");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(TexWidth(&textures_, slot), 4);
  EXPECT_EQ(TexHeight(&textures_, slot), 2);
  const std::string longName = "visual/" + std::string(300, 'x') + ".png";
  const size_t loads = textures_.loads.size();
  CaptureStdout([&] { EXPECT_EQ(Run(kLoadTex, {longName.c_str()}), 1); });
  EXPECT_EQ(textures_.loads.size(), loads);
}

}  // namespace
