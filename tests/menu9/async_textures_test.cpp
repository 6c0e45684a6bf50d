// The menus' cache of asynchronously loaded pictures: requests and references, one load at a
// time, the idle and memory budgets, raw reads, failures and flushes. Most tests hold the jobs in
// a fake read thread and run them when they choose; the last ones use the real read thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "field/field_area.h"
#include "game/game_context.h"
#include "game/menu_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "hal/thread.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "menu9/async_textures.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_install.h"
#include "support/capture.h"
#include "support/fake_menu_textures.h"
#include "support/temp_dir.h"

namespace {

// A numbered picture's name ("p3.itp").
std::string Picture(const char* stem, int32_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%d.itp", stem, static_cast<int>(i));
  return name;
}

// Jobs wait here until the test runs them.
class HeldJobs {
 public:
  HeldJobs() { Current() = this; }
  // Takes the reader's place (after the area was reset).
  void Install() {
    GetMenu9Area().asyncReader.submit = [](void (*job)(void*), void* argument) {
      HeldJobs* self = Current();
      if (self->refuse) return -1;
      self->jobs.emplace_back(job, argument);
      return 0;
    };
  }
  ~HeldJobs() { Current() = nullptr; }
  HeldJobs(const HeldJobs&) = delete;
  HeldJobs& operator=(const HeldJobs&) = delete;
  void RunAll() {
    auto pending = std::move(jobs);
    jobs.clear();
    for (auto& [job, argument] : pending) job(argument);
  }
  std::vector<std::pair<void (*)(void*), void*>> jobs;
  bool refuse = false;

 private:
  static HeldJobs*& Current() {
    static HeldJobs* current = nullptr;
    return current;
  }
};

class Menu9AsyncFixture : public testing::Test {
 protected:
  void SetUp() override {
    ResetMenu9Area();
    paths_ = std::make_unique<PathState>();
    PathStateClear(paths_.get());
    SafeCopyString(paths_->dataFolder, dir_.path().c_str(), sizeof paths_->dataFolder);
    InstallPathState(paths_.get());
    context_ = std::make_unique<GameContext>();
    context_->textures = &textures_;
    // Released slots go at once: the rule's deferral is tested with the sprites.
    context_->releaseNow = 1;
    GetMenu9Area().game = context_.get();
    Menu9InitAsyncTextures(table(), context_.get());
  }
  void TearDown() override {
    Menu9FlushAsyncTextures(table(), true);
    ResetMenu9Area();
    InstallPathState(nullptr);
    context_->textures = nullptr;
  }
  Menu9AsyncTextureTable* table() { return &GetMenu9Area().asyncTextures; }
  Menu9AsyncTexture* Find(const char* name) { return Menu9FindAsyncTexture(table(), name); }
  bool Pump() { return Menu9PumpAsyncTextures(table(), true); }
  int32_t Used() {
    int32_t n = 0;
    for (const Menu9AsyncTexture& e : table()->entries) n += e.state != kMenu9AsyncFree;
    return n;
  }

  TempDir dir_{"Menu9Async"};
  std::unique_ptr<PathState> paths_;
  std::unique_ptr<GameContext> context_;
  FakeMenuTextures textures_;
};

class Menu9Async : public Menu9AsyncFixture {
 protected:
  void SetUp() override {
    Menu9AsyncFixture::SetUp();
    jobs_.Install();
  }
  // A load a test left under way ends before the fixture's flush waits for it.
  void TearDown() override {
    jobs_.RunAll();
    Menu9AsyncFixture::TearDown();
  }
  // Requests, loads and leaves a picture idle (held by the cache only); its slot.
  void LoadIdle(const std::string& name) {
    ASSERT_TRUE(Menu9RequestAsyncTexture(table(), name.c_str(), false));
    Pump();
    jobs_.RunAll();
    Pump();
    ASSERT_EQ(Find(name.c_str())->state, kMenu9AsyncReady) << name;
    Menu9UnuseAsyncTexture(table(), name.c_str());
  }
  HeldJobs jobs_;
};

TEST_F(Menu9Async, OneEntryPerFileNameWhateverItsFolderOrCase) {
  textures_.Offer(100, "bust.itp", 64, 64);
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "visual/help/bust.itp", false));
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "other/BUST.ITP", false));
  ASSERT_EQ(Used(), 1);
  Menu9AsyncTexture* e = Find("visual/help/bust.itp");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, Find("Bust.itp"));
  EXPECT_EQ(e->references, 3);
  EXPECT_STREQ(e->key, "bust.itp");
  EXPECT_EQ(std::string(e->path), dir_.path() + "/visual/help/bust.itp");
  EXPECT_EQ(e->state, kMenu9AsyncQueued);

  EXPECT_TRUE(Pump());
  EXPECT_EQ(e->state, kMenu9AsyncLoading);
  jobs_.RunAll();
  Pump();
  EXPECT_EQ(e->state, kMenu9AsyncReady);
  EXPECT_EQ(e->slot, 100);
  EXPECT_EQ(e->textureSize, 64u * 64u * 4u);
  // Two users let go: the cache keeps it; a third unuse marks it, and the next pump frees it.
  Menu9UnuseAsyncTexture(table(), "bust.itp");
  Menu9UnuseAsyncTexture(table(), "bust.itp");
  EXPECT_EQ(e->references, 1);
  EXPECT_FALSE(Pump());
  EXPECT_EQ(e->state, kMenu9AsyncReady);
  Menu9UnuseAsyncTexture(table(), "bust.itp");
  EXPECT_EQ(e->references, 0);
  EXPECT_EQ(e->releaseMark, 1);
  // Asked for again before the pump, it stays.
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "bust.itp", false));
  EXPECT_EQ(e->releaseMark, 0);
  Pump();
  EXPECT_EQ(e->state, kMenu9AsyncReady);
  Menu9UnuseAsyncTexture(table(), "bust.itp");
  Pump();
  EXPECT_EQ(e->state, kMenu9AsyncFree);
  EXPECT_FALSE(textures_.Named(100));
  EXPECT_EQ(Find("bust.itp"), nullptr);
}

TEST_F(Menu9Async, OneLoadRunsAtATime) {
  textures_.Offer(1, "a.itp", 8, 8);
  textures_.Offer(2, "b.itp", 8, 8);
  Menu9RequestAsyncTexture(table(), "a.itp", false);
  Menu9RequestAsyncTexture(table(), "b.itp", false);
  Pump();
  ASSERT_EQ(jobs_.jobs.size(), 1u);
  EXPECT_EQ(Find("b.itp")->state, kMenu9AsyncQueued);
  Pump();
  EXPECT_EQ(jobs_.jobs.size(), 1u);
  EXPECT_EQ(table()->running, 1);
  jobs_.RunAll();
  // The pump that collects the first load starts the second.
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Find("a.itp")->state, kMenu9AsyncReady);
  EXPECT_EQ(Find("b.itp")->state, kMenu9AsyncLoading);
  EXPECT_EQ(jobs_.jobs.size(), 1u);
  jobs_.RunAll();
  Pump();
  EXPECT_EQ(Find("b.itp")->state, kMenu9AsyncReady);
  EXPECT_EQ(table()->running, 0);
  EXPECT_FALSE(Pump());
}

TEST_F(Menu9Async, PumpsOncePerFrameAndRetriesARefusedSubmission) {
  textures_.Offer(1, "a.itp", 8, 8);
  Menu9RequestAsyncTexture(table(), "a.itp", false);
  jobs_.refuse = true;
  EXPECT_FALSE(Menu9PumpAsyncTextures(table(), false));
  EXPECT_EQ(Find("a.itp")->state, kMenu9AsyncQueued);
  jobs_.refuse = false;
  // Still the same frame: nothing happens without force.
  EXPECT_FALSE(Menu9PumpAsyncTextures(table(), false));
  EXPECT_EQ(Find("a.itp")->state, kMenu9AsyncQueued);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Find("a.itp")->state, kMenu9AsyncLoading);
}

TEST_F(Menu9Async, SeventeenIdlePicturesLoseTheOldest) {
  for (int32_t i = 0; i < 17; ++i) {
    const std::string name = Picture("p", i);
    textures_.Offer(10 + i, name.c_str(), 16, 16);
    ASSERT_NO_FATAL_FAILURE(LoadIdle(name));
  }
  // Loading the others pumped the table: it trimmed nothing while at most 16 were idle... until
  // the seventeenth became idle. The next pump lets the oldest go.
  EXPECT_EQ(Used(), 17);
  // Using p0 again makes p1 the oldest.
  Menu9TouchAsyncTexture(table(), Find("p0.itp"));
  Pump();
  EXPECT_EQ(Used(), 16);
  EXPECT_EQ(Find("p1.itp"), nullptr);
  EXPECT_FALSE(textures_.Named(11));
  EXPECT_NE(Find("p0.itp"), nullptr);
  Pump();
  EXPECT_EQ(Used(), 16);
}

TEST_F(Menu9Async, AboveSixMegabytesTheLeastRecentlyUsedGoFirst) {
  for (int32_t i = 0; i < 4; ++i) {
    const std::string name = Picture("big", i);
    textures_.Offer(30 + i, name.c_str(), 1024, 1024);  // 4 MiB each
  }
  textures_.Offer(40, "small.itp", 16, 16);
  ASSERT_NO_FATAL_FAILURE(LoadIdle("big0.itp"));
  ASSERT_NO_FATAL_FAILURE(LoadIdle("big1.itp"));
  // 8 MiB idle: the older goes, which brings the total down to 4 MiB.
  EXPECT_EQ(Used(), 2);
  Pump();
  EXPECT_EQ(Find("big0.itp"), nullptr);
  ASSERT_NE(Find("big1.itp"), nullptr);
  Menu9FlushAsyncTextures(table(), true);

  // Pictures in use hold 8 MiB by themselves: every idle one goes, however small and new.
  for (const char* held : {"big2.itp", "big3.itp"}) {
    Menu9RequestAsyncTexture(table(), held, false);
    Pump();
    jobs_.RunAll();
    Pump();
  }
  ASSERT_NO_FATAL_FAILURE(LoadIdle("small.itp"));
  EXPECT_EQ(Used(), 3);
  Pump();
  EXPECT_EQ(Find("small.itp"), nullptr);
  EXPECT_EQ(Find("big2.itp")->state, kMenu9AsyncReady);
  EXPECT_EQ(Find("big3.itp")->state, kMenu9AsyncReady);
}

TEST_F(Menu9Async, QueuedPicturesNobodyWantsAreCancelledUnread) {
  textures_.Offer(1, "a.itp", 8, 8);
  Menu9RequestAsyncTexture(table(), "a.itp", false);
  Menu9UnuseAsyncTexture(table(), "a.itp");
  EXPECT_EQ(Find("a.itp")->references, 1);
  Pump();
  EXPECT_EQ(Find("a.itp"), nullptr);
  EXPECT_TRUE(jobs_.jobs.empty());
  EXPECT_TRUE(textures_.Loads().empty());
}

TEST_F(Menu9Async, RawRequestsReadTheBytesAndFailuresStayFailed) {
  std::vector<uint8_t> big(600000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  dir_.Write("visual/topic/notes.bin", big);
  dir_.Write("empty.bin", std::string());
  CaptureStdout([] { FileSystemStart(); });
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "visual/topic/notes.bin", true));
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "empty.bin", true));
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "missing.bin", true));
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "missing.itp", false));
  for (int32_t i = 0; i < 8; ++i) {
    Pump();
    jobs_.RunAll();
  }
  const Menu9AsyncTexture* notes = Find("notes.bin");
  ASSERT_EQ(notes->state, kMenu9AsyncReady);
  EXPECT_EQ(notes->slot, -1);
  ASSERT_EQ(notes->dataSize, big.size());
  EXPECT_EQ(std::vector<uint8_t>(notes->data, notes->data + notes->dataSize), big);
  EXPECT_EQ(Find("empty.bin")->state, kMenu9AsyncReady);
  EXPECT_EQ(Find("empty.bin")->dataSize, 0u);
  EXPECT_EQ(Find("missing.bin")->state, kMenu9AsyncFailed);
  EXPECT_EQ(Find("missing.bin")->data, nullptr);
  EXPECT_EQ(Find("missing.itp")->state, kMenu9AsyncFailed);
  EXPECT_EQ(Find("missing.itp")->slot, -1);
  // A failed picture is not read again while it is held.
  Pump();
  EXPECT_TRUE(jobs_.jobs.empty());
  EXPECT_EQ(textures_.Loads().size(), 1u);
  Menu9FlushAsyncTextures(table(), true);
  EXPECT_EQ(Used(), 0);
  FileSystemEnd();
}

TEST_F(Menu9Async, AFullCacheRefusesAndAFlushedOneTakesNewPicturesAgain) {
  for (int32_t i = 0; i < kMenu9AsyncEntries; ++i)
    ASSERT_TRUE(Menu9RequestAsyncTexture(table(), Picture("n", i).c_str(), false));
  bool added = true;
  const std::string log = CaptureStdout([&] { added = Menu9RequestAsyncTexture(table(), "late.itp", false); });
  EXPECT_FALSE(added);
  EXPECT_EQ(log, "!Err! Menu9 Async Tex is full, cannot add: \"late.itp\"\n\n");
  EXPECT_FALSE(Menu9RequestAsyncTexture(table(), "", false));
  EXPECT_FALSE(Menu9RequestAsyncTexture(table(), nullptr, false));
  // Without waiting, the one load under way is left to finish.
  Pump();
  Menu9FlushAsyncTextures(table(), false);
  EXPECT_EQ(Used(), 1);
  jobs_.RunAll();
  Menu9FlushAsyncTextures(table(), true);
  EXPECT_EQ(Used(), 0);
  // The flush marked every entry, free ones too; a new picture in one of them still loads.
  textures_.Offer(5, "fresh.itp", 8, 8);
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "fresh.itp", false));
  Pump();
  jobs_.RunAll();
  Pump();
  ASSERT_NE(Find("fresh.itp"), nullptr);
  EXPECT_EQ(Find("fresh.itp")->state, kMenu9AsyncReady);
  EXPECT_EQ(Find("fresh.itp")->slot, 5);
}

// The running game's wiring: the menu layers' update pumps the cache once per frame, even with
// no system yet, and the closing of every UI layer at the teardown flushes it.
TEST_F(Menu9Async, TheSceneUpdatePumpsAndTheTeardownFlushes) {
  const SceneTickHooks savedTick = GetSceneTickHooks();
  const SceneHooks savedScene = GetSceneHooks();
  const FrameDrawHooks savedFrame = GetFieldArea().frameHooks;
  const MenuCommandHooks savedCommands = GetMenuCommandHooks();
  InstallMenu9Hooks();
  InstallMenu9Drawing(context_.get(), nullptr);
  auto update = GetSceneTickHooks().steps[kTickMenu9UpdateLayers];
  auto close = GetSceneHooks().services[kSvcCloseUiLayers];
  ASSERT_NE(update, nullptr);
  ASSERT_NE(close, nullptr);
  jobs_.Install();
  textures_.Offer(12, "bust.itp", 16, 16);
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "bust.itp", false));
  // A new frame: the update pumps, which submits the load.
  table()->lastPumpFrame = -5;
  update(nullptr, 1.0f);
  EXPECT_EQ(jobs_.jobs.size(), 1u);
  jobs_.RunAll();
  table()->lastPumpFrame = -5;
  update(nullptr, 1.0f);
  EXPECT_EQ(Find("bust.itp")->state, kMenu9AsyncReady);
  close(nullptr);
  EXPECT_EQ(Used(), 0);
  EXPECT_FALSE(textures_.Named(12));
  GetSceneTickHooks() = savedTick;
  GetSceneHooks() = savedScene;
  GetFieldArea().frameHooks = savedFrame;
  GetMenuCommandHooks() = savedCommands;
}

// The same cache on the asynchronous read thread, as the game runs it.
class Menu9AsyncReadThread : public Menu9AsyncFixture {
 protected:
  void SetUp() override {
    Menu9AsyncFixture::SetUp();
    CaptureStdout([] { FileSystemStart(); });
  }
  void TearDown() override {
    Menu9AsyncFixture::TearDown();
    FileSystemEnd();
  }
  // Pumps until nothing is busy; false when that takes unreasonably long.
  bool Settle() {
    for (int32_t i = 0; i < 20000; ++i) {
      if (!Pump()) return true;
      hal::SleepMs(1);
    }
    return false;
  }
};

TEST_F(Menu9AsyncReadThread, PicturesAndBytesLoadOneAfterAnother) {
  dir_.Write("visual/tips/t1.bin", std::string("tip one"));
  for (int32_t i = 0; i < 6; ++i) {
    const std::string name = Picture("q", i);
    textures_.Offer(200 + i, name.c_str(), 32, 32);
    ASSERT_TRUE(Menu9RequestAsyncTexture(table(), name.c_str(), false));
  }
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "visual/tips/t1.bin", true));
  ASSERT_TRUE(Settle());
  for (int32_t i = 0; i < 6; ++i) {
    const Menu9AsyncTexture* e = Find(Picture("q", i).c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, kMenu9AsyncReady);
    EXPECT_EQ(e->slot, 200 + i);
  }
  const Menu9AsyncTexture* tip = Find("t1.bin");
  ASSERT_EQ(tip->state, kMenu9AsyncReady);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tip->data), tip->dataSize), "tip one");
  EXPECT_EQ(textures_.Loads().size(), 6u);
}

TEST_F(Menu9AsyncReadThread, AFlushThatWaitsReturnsOnceTheLoadUnderWayIsDoneAndReleased) {
  textures_.Offer(300, "slow.itp", 32, 32);
  ASSERT_TRUE(Menu9RequestAsyncTexture(table(), "slow.itp", false));
  EXPECT_TRUE(Pump());
  ASSERT_EQ(Find("slow.itp")->state, kMenu9AsyncLoading);
  Menu9FlushAsyncTextures(table(), true);
  EXPECT_EQ(Used(), 0);
  EXPECT_EQ(table()->running, 0);
  // The job ran to its end and its texture was let go.
  EXPECT_EQ(textures_.Loads().size(), 1u);
  EXPECT_FALSE(textures_.Named(300));
}

}  // namespace
