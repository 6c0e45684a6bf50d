#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/loading_screen.h"
#include "render/texture/tex_mgr.h"
#include "game/tips.h"
#include "support/fake_clock.h"
#include "support/map_state_world.h"
#include "support/watchdog.h"

namespace {

// A texture manager that names a fresh slot (101, 102 ...) per loaded path; the release frees it.
class LoadingTextures : public CTexMgr {
 public:
  int32_t LoadTexFile(const char* name, int32_t, int32_t) override {
    loaded.emplace_back(name);
    const int32_t slot = static_cast<int32_t>(loaded.size()) + 100;
    std::snprintf(names[slot], sizeof names[slot], "tip%d", slot);
    refCounts[slot] = 1;
    return slot;
  }
  // The loaded slots the manager has freed since.
  size_t Released() const {
    size_t n = 0;
    for (size_t i = 0; i < loaded.size(); ++i) n += names[i + 101][0] == '\0';
    return n;
  }
  std::vector<std::string> loaded;
};

// A loading thread that runs one frame each time the screen asks whether it still runs, a clock
// that moves only when read or slept on, and the texture manager above.
struct FakeLoadingThread {
  static FakeLoadingThread*& Current() {
    static FakeLoadingThread* current = nullptr;  // test-only: the installed fake
    return current;
  }
  GameContext* context = nullptr;
  bool running = false;
  bool ended = false;          // the thread returned 0 and stopped
  int32_t frames = 0;
  int32_t crossFade = 0;
  std::unique_ptr<LoadingTextures> textures = std::make_unique<LoadingTextures>();
  std::vector<float> alphas;
  FakeClock clock{1000000, 0};

  void Install() {
    Current() = this;
    LoadingScreenHooks& h = GetLoadingScreenHooks();
    h = LoadingScreenHooks{};
    h.clock = &clock;
    h.startThread = [](GameContext* c, int32_t) {
      Current()->context = c;
      Current()->running = true;
      Current()->ended = false;
    };
    h.stopThread = [](GameContext*) { Current()->running = false; };
    h.threadRunning = [](GameContext* c) {
      FakeLoadingThread& t = *Current();
      if (!t.running || t.ended) return false;
      ++t.frames;
      if (LoadingFrame(c, c->loadingScreen->kind) == 0) t.ended = true;
      return !t.ended;
    };
    h.draw = [](GameContext*, float alpha) { Current()->alphas.push_back(alpha); };
    h.crossFade = [](GameContext*, int32_t frames) { Current()->crossFade = frames; };
  }
  ~FakeLoadingThread() {
    GetLoadingScreenHooks() = LoadingScreenHooks{};
    Current() = nullptr;
  }
  bool Loaded(const std::string& tail) const {
    for (const std::string& p : textures->loaded)
      if (p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  }
};

// One tip (id 3) with its two pictures and a frame style.
struct OneTip {
  std::vector<uint8_t> block;
  std::vector<int32_t> ids = std::vector<int32_t>(kTipIds, -1);
  OneTip(TipsTable* table, int32_t style) {
    const char pool[] = "tip03t\0tip03";
    block.resize(sizeof(TipRecord) + sizeof pool);
    TipRecord r{};
    r.id = 3;
    r.unused5 = style;
    r.picture = 0;
    r.picture2 = 7;
    std::memcpy(block.data(), &r, sizeof r);
    std::memcpy(block.data() + sizeof r, pool, sizeof pool);
    table->block = block.data();
    table->records = reinterpret_cast<TipRecord*>(block.data());
    table->pool = reinterpret_cast<const char*>(block.data() + sizeof r);
    table->poolSize = sizeof pool;
    table->count = 1;
    ids[3] = 0;
    table->idMap = ids.data();
    table->idCapacity = kTipIds;
    table_ = table;
  }
  ~OneTip() { *table_ = TipsTable{}; }
  TipsTable* table_;
};

class LoadingScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    thread_.Install();
    context()->textures = thread_.textures.get();
  }
  void TearDown() override { context()->textures = nullptr; }
  GameContext* context() { return world_.context(); }
  Watchdog watchdog_{60, "loading screen"};
  MapStateWorld world_;
  FakeLoadingThread thread_;
};

TEST_F(LoadingScreenTest, AShortLoadWithATipSleepsATenthOfTheShortfallThenFades) {
  OneTip tip(context()->tips.get(), 0);
  BeginLoadingScreen(context(), 1);
  EXPECT_EQ(context()->loadingUp, 1);
  EXPECT_TRUE(thread_.Loaded("/visual/tips/tip03.itp"));
  EXPECT_TRUE(thread_.Loaded("/visual/tips/tip03t.itp"));
  EXPECT_TRUE(thread_.Loaded("/visual/tips/tipslog1.itp"));
  EXPECT_EQ(context()->gameFlags[9870], 1 << 3);
  thread_.clock.AdvanceMs(100);
  EndLoadingScreen(context());
  ASSERT_FALSE(thread_.clock.Sleeps().empty());
  EXPECT_EQ(thread_.clock.Sleeps()[0], 26u);
  // The fade-out ran its six frames on the thread, and the pictures went back.
  EXPECT_GE(thread_.frames, 6);
  EXPECT_EQ(context()->loadingScreen->tipState.load(), 0);
  EXPECT_EQ(thread_.textures->Released(), 3u);
  EXPECT_EQ(thread_.crossFade, 0);
  EXPECT_EQ(context()->loadingUp, 0);
}

TEST_F(LoadingScreenTest, TheTipFadesInFromFrameFifteen) {
  OneTip tip(context()->tips.get(), 0);
  BeginLoadingScreen(context(), 1);
  for (int32_t i = 0; i < 15; ++i) LoadingFrame(context(), 1);
  EXPECT_FLOAT_EQ(context()->loadingScreen->lastAlpha, 0.0f);
  for (int32_t i = 15; i < 25; ++i) LoadingFrame(context(), 1);
  EXPECT_FLOAT_EQ(context()->loadingScreen->lastAlpha, 1.0f);
  struct Case {
    int32_t counter, state;
    float alpha;
  };
  for (const Case& c : {Case{20, -1, 0.5f}, Case{30, 0, 0.0f}, Case{30, 6, 0.8f}, Case{30, 2, 0.0f}})
    EXPECT_FLOAT_EQ(LoadingAlpha(c.counter, c.state), c.alpha) << c.counter << " " << c.state;
  EndLoadingScreen(context());
}

TEST_F(LoadingScreenTest, FrameSheetsWithoutATipAndWithFrameStyleOne) {
  BeginLoadingScreen(context(), 2);
  EXPECT_TRUE(thread_.Loaded("/visual/tips/tipslog1.itp"));
  EXPECT_EQ(thread_.textures->loaded.size(), 1u);
  EndLoadingScreen(context());
  EXPECT_EQ(thread_.crossFade, 5);
  // No tip: 300 ms minimum.
  thread_.textures->loaded.clear();
  OneTip tip(context()->tips.get(), 1);
  BeginLoadingScreen(context(), 1);
  EXPECT_TRUE(thread_.Loaded("/visual/tips/tipslog0.itp"));
  BeginLoadingScreen(context(), 1);  // already up: nothing more is loaded
  EXPECT_EQ(thread_.textures->loaded.size(), 3u);
  EndLoadingScreen(context());
}

TEST_F(LoadingScreenTest, AThreadThatDrawsNothingDoesNotHoldTheEnd) {
  OneTip tip(context()->tips.get(), 0);
  context()->gameFlags[770] = 1;
  BeginLoadingScreen(context(), 1);
  EXPECT_EQ(LoadingFrame(context(), 1), 0);
  EXPECT_EQ(LoadingFrame(context(), 0), 0);
  thread_.clock.AdvanceMs(1000);
  EndLoadingScreen(context());
  EXPECT_EQ(context()->loadingUp, 0);
  EXPECT_LE(thread_.frames, 1);
  // A thread that still runs but never counts down: the wait gives up after its polls.
  context()->gameFlags[770] = 0;
  GetLoadingScreenHooks().threadRunning = [](GameContext*) { return true; };
  GetLoadingScreenHooks().fadeOutPolls = 30;
  BeginLoadingScreen(context(), 1);
  thread_.clock.ClearSleeps();
  thread_.clock.AdvanceMs(1000);
  EndLoadingScreen(context());
  EXPECT_EQ(thread_.clock.Sleeps().size(), 30u);
  EXPECT_EQ(context()->loadingUp, 0);
}

}  // namespace
