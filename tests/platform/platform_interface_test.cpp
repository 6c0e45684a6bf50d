#include "platform/platform_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hal/store.h"
#include "hal/window.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "support/fake_store.h"
#include "support/user_folders.h"

namespace {

using Calls = std::vector<std::string>;

const std::string kTitle = "Zu IX: Vexari Ombrix";

std::string Name(int32_t index) { return AchievementName(index); }

// A fresh platform interface on the recording store, with the game window for its title.
class PlatformInterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ReleaseSettings();
    GetSettings().mouseCursorImage = 0;
    hwnd_ = GameWindowCreate();
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    DestroyPlatformInterface(platform_);
    GameWindowDestroy();
    hal::headless::Reset();
    ReleaseSettings();
  }

  OskPlatformInterface* Start() {
    platform_ = CreatePlatformInterface();
    return platform_;
  }
  // The frame's platform step, n times.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) PlatformInterfaceStep(platform_);
  }
  void SignIn() {
    store_.listener.QueueAuthSuccess();
    Frames();
  }
  std::string WindowText() const {
    char text[256];
    hal::GetWindowText(hwnd_, text, sizeof text);
    return text;
  }
  // Everything but the award check's questions.
  Calls Requests() const {
    Calls out;
    for (const std::string& call : store_.calls) {
      if (call.find("GetAchievement") == std::string::npos) out.push_back(call);
    }
    return out;
  }
  void UnlockRegular(std::set<std::string>* unlocked, int32_t except = -1) {
    for (int32_t i = 1; i < kAchievementCount; ++i) {
      if (i != except) unlocked->insert(Name(i));
    }
  }

  ScopedUserFolders folders_;
  FakeStore store_;
  hal::WindowHandle hwnd_ = nullptr;
  OskPlatformInterface* platform_ = nullptr;
};

TEST(AchievementNameTest, BothSeriesAndNothingOutside) {
  EXPECT_STREQ(AchievementName(0), "NEW_ACHIEVEMENT_1_0");
  EXPECT_STREQ(AchievementName(31), "NEW_ACHIEVEMENT_1_31");
  EXPECT_STREQ(AchievementName(32), "NEW_ACHIEVEMENT_2_0");
  EXPECT_STREQ(AchievementName(53), "NEW_ACHIEVEMENT_2_21");
  EXPECT_EQ(AchievementName(-1), nullptr);
  EXPECT_EQ(AchievementName(54), nullptr);
}

TEST_F(PlatformInterfaceTest, StartUpAndTearDownCallEachClientInOrder) {
  Start();
  EXPECT_EQ(platform_->steamEnabled, 1);
  EXPECT_EQ(platform_->gogInited, 1);
  EXPECT_EQ(platform_->gogSignedIn, 0);
  EXPECT_EQ(store_.calls, (Calls{"callback: Init", "callback: RegisterCallback 1101", "callback: RequestCurrentStats",
                                 "listener: Init", "listener: RegisterListener 7", "listener: RegisterListener 12",
                                 "listener: SignIn any"}));
  EXPECT_EQ(store_.listener.configPath, ".");

  store_.calls.clear();
  DestroyPlatformInterface(platform_);
  platform_ = nullptr;
  EXPECT_EQ(store_.calls,
            (Calls{"callback: UnregisterCallback", "listener: UnregisterListener 12", "listener: UnregisterListener 7"}));
  EXPECT_EQ(store_.callback.CallbackCount(), 0u);
  EXPECT_EQ(store_.listener.ListenerOf(hal::store::kListenerAuth), nullptr);
  EXPECT_EQ(store_.listener.ListenerOf(hal::store::kListenerStatsRetrieve), nullptr);
}

TEST_F(PlatformInterfaceTest, CredentialsComeFromTheEnvironmentAndAreNeverInTheLog) {
  const std::string id = "12345678901234567";
  const std::string secret(64, 'a');
  setenv("VELMARCH_STORE_CLIENT_ID", id.c_str(), 1);
  setenv("VELMARCH_STORE_CLIENT_SECRET", secret.c_str(), 1);
  Start();
  unsetenv("VELMARCH_STORE_CLIENT_ID");
  unsetenv("VELMARCH_STORE_CLIENT_SECRET");
  EXPECT_EQ(store_.listener.clientId, id);
  EXPECT_EQ(store_.listener.clientSecret, secret);
  for (const std::string& call : store_.calls) {
    EXPECT_EQ(call.find(id), std::string::npos) << call;
    EXPECT_EQ(call.find(secret), std::string::npos) << call;
  }
}

TEST_F(PlatformInterfaceTest, WindowTitleShowsWhichClientsArePresent) {
  struct Case {
    bool callbackClient;
    const char* listenerError;  // null: the listener client starts
    const char* events;         // for the listener client: 's' sign-in, 'l' sign-in lost, 'f' sign-in failed
    const char* suffix;
  };
  const Case cases[] = {
      {false, "no client", "", " | DRM-free mode"},
      {true, "no client", "", " | Steam Enabled"},
      {false, nullptr, "", " | GOG Inited"},
      {false, nullptr, "s", " | GOG Inited & Active"},
      {false, nullptr, "f", " | GOG Inited"},
      {true, nullptr, "", " | Steam Enabled | GOG Inited"},
      {true, nullptr, "s", " | Steam Enabled | GOG Inited & Active"},
      {true, nullptr, "sl", " | Steam Enabled | GOG Inited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix + std::string(" after \"") + c.events + "\"");
    store_.callback.initResult = c.callbackClient;
    store_.listener.initError = c.listenerError;
    Start();
    SetPlatformWindowTitle(platform_);
    for (const char* e = c.events; *e; ++e) {
      if (*e == 's') store_.listener.QueueAuthSuccess();
      if (*e == 'l') store_.listener.QueueAuthLost();
      if (*e == 'f') store_.listener.QueueAuthFailure();
      Frames();
    }
    // The title is rebuilt from the window's own text, never stacked on the last suffix.
    SetPlatformWindowTitle(platform_);
    EXPECT_EQ(WindowText(), kTitle + c.suffix);
    DestroyPlatformInterface(platform_);
    platform_ = nullptr;
  }
}

TEST_F(PlatformInterfaceTest, SignInSetsTheTitleAndAsksForStats) {
  Start();
  store_.calls.clear();
  SignIn();
  EXPECT_EQ(platform_->gogSignedIn, 1);
  EXPECT_EQ(WindowText(), kTitle + " | Steam Enabled | GOG Inited & Active");
  EXPECT_EQ(store_.CallsWith("listener: Request"), (Calls{"listener: RequestUserStatsAndAchievements 0"}));
}

TEST_F(PlatformInterfaceTest, UnlockGoesToEachClientInOrder) {
  Start();
  SignIn();
  Frames(2);
  store_.calls.clear();
  unlockAchievementID(platform_, 40);
  const std::string name = "NEW_ACHIEVEMENT_2_8";
  EXPECT_EQ(store_.calls, (Calls{"callback: SetAchievement " + name, "callback: StoreStats",
                                 "callback: RequestCurrentStats", "listener: SetAchievement " + name,
                                 "listener: StoreStatsAndAchievements",
                                 "listener: RequestUserStatsAndAchievements 0"}));
}

TEST_F(PlatformInterfaceTest, UnlockOutsideTheTableReachesNoClient) {
  Start();
  SignIn();
  store_.calls.clear();
  for (int32_t index : {-1, 54, 60}) unlockAchievementID(platform_, index);
  EXPECT_TRUE(store_.calls.empty());
}

TEST_F(PlatformInterfaceTest, ListenerClientWithoutSignInGetsNoUnlocks) {
  Start();
  unlockAchievementID(platform_, 3);
  EXPECT_TRUE(store_.CallsWith("listener: SetAchievement").empty());
  EXPECT_EQ(store_.CallsWith("callback: SetAchievement"), (Calls{"callback: SetAchievement " + Name(3)}));

  // Signed in, then the sign-in is lost.
  SignIn();
  store_.listener.QueueAuthLost();
  Frames();
  EXPECT_EQ(platform_->gogSignedIn, 0);
  unlockAchievementID(platform_, 4);
  EXPECT_TRUE(store_.CallsWith("listener: SetAchievement").empty());
}

TEST_F(PlatformInterfaceTest, LastRegularAchievementBringsTheAwardOnTheNextStats) {
  struct Case {
    bool callbackClient;
    const char* prefix;
  };
  for (const Case c : {Case{true, "callback: "}, Case{false, "listener: "}}) {
    SCOPED_TRACE(c.prefix);
    store_.callback.initResult = c.callbackClient;
    std::set<std::string>& unlocked = c.callbackClient ? store_.callback.unlocked : store_.listener.unlocked;
    unlocked.clear();
    UnlockRegular(&unlocked, 53);
    Start();
    if (!c.callbackClient) SignIn();
    Frames(2);
    EXPECT_TRUE(store_.CallsWith("SetAchievement " + Name(0)).empty());

    unlockAchievementID(platform_, 53);
    EXPECT_TRUE(store_.CallsWith("SetAchievement " + Name(0)).empty()) << "only when the stats arrive";
    Frames();
    EXPECT_EQ(store_.CallsWith("SetAchievement " + Name(0)), (Calls{std::string(c.prefix) + "SetAchievement " + Name(0)}));
    // Each unlock asks for the stats again; the award is not given a second time.
    Frames(5);
    EXPECT_EQ(store_.CallsWith("SetAchievement " + Name(0)).size(), 1u);
    DestroyPlatformInterface(platform_);
    platform_ = nullptr;
    store_.calls.clear();
  }
}

TEST_F(PlatformInterfaceTest, OneLockedAchievementStopsTheAward) {
  UnlockRegular(&store_.callback.unlocked, 17);
  UnlockRegular(&store_.listener.unlocked, 44);
  Start();
  SignIn();
  Frames(3);
  EXPECT_TRUE(store_.CallsWith("SetAchievement").empty());
  // The check asks 1..n in order and stops at the first locked one.
  const Calls callbackAsks = store_.CallsWith("callback: GetAchievement");
  ASSERT_GE(callbackAsks.size(), 17u);
  EXPECT_EQ(callbackAsks[0], "callback: GetAchievement " + Name(1));
  EXPECT_EQ(callbackAsks[16], "callback: GetAchievement " + Name(17));
  EXPECT_EQ(callbackAsks.size() % 17, 0u);
  const Calls listenerAsks = store_.CallsWith("listener: GetAchievement");
  ASSERT_FALSE(listenerAsks.empty());
  EXPECT_EQ(listenerAsks.back(), "listener: GetAchievement " + Name(44));
  EXPECT_EQ(listenerAsks.size() % 44, 0u);
}

TEST_F(PlatformInterfaceTest, FailedStatsArrivalsDoNothing) {
  UnlockRegular(&store_.callback.unlocked);
  UnlockRegular(&store_.listener.unlocked);
  store_.callback.answerStatsRequests = false;
  store_.listener.answerStatsRequests = false;
  Start();
  SignIn();
  store_.calls.clear();
  for (int32_t result : {0, 2, 5}) store_.callback.QueueUserStats(result);
  store_.listener.QueueStatsFailure();
  Frames();
  EXPECT_TRUE(store_.calls.empty());

  store_.callback.QueueUserStats(hal::store::kResultOk);
  Frames();
  EXPECT_EQ(store_.CallsWith("SetAchievement"),
            (Calls{"callback: SetAchievement " + Name(0), "listener: SetAchievement " + Name(0)}));
}

TEST_F(PlatformInterfaceTest, ListenerClientTroubleLeavesTheOtherClientAlone) {
  struct Case {
    const char* initError;
    const char* registerError;
    const char* signInError;
    uint8_t inited;
    Calls listenerCalls;
  };
  const Case cases[] = {
      {"init failed", nullptr, nullptr, 0, {"listener: Init"}},
      {nullptr, "register failed", nullptr, 1, {"listener: Init", "listener: RegisterListener 7"}},
      {nullptr, nullptr, "sign-in failed", 1,
       {"listener: Init", "listener: RegisterListener 7", "listener: RegisterListener 12", "listener: SignIn any"}},
  };
  for (const Case& c : cases) {
    store_.listener.initError = c.initError;
    store_.listener.registerError = c.registerError;
    store_.listener.signInError = c.signInError;
    Start();
    EXPECT_EQ(platform_->steamEnabled, 1);
    EXPECT_EQ(platform_->gogInited, c.inited);
    EXPECT_EQ(store_.CallsWith("listener: "), c.listenerCalls);
    store_.calls.clear();
    unlockAchievementID(platform_, 9);
    EXPECT_EQ(store_.CallsWith("SetAchievement"), (Calls{"callback: SetAchievement " + Name(9)}));
    DestroyPlatformInterface(platform_);
    platform_ = nullptr;
    store_.calls.clear();
  }
}

TEST_F(PlatformInterfaceTest, ClientWithoutStatsTakesNoUnlock) {
  store_.callback.hasStats = false;
  store_.listener.initError = "no client";
  Start();
  Frames();
  unlockAchievementID(platform_, 1);
  EXPECT_EQ(store_.calls, (Calls{"callback: Init", "callback: RegisterCallback 1101", "listener: Init"}));
}

TEST_F(PlatformInterfaceTest, ListedLeaderboardIsLookedUpOnEachStatsArrival) {
  store_.callback.answerStatsRequests = false;
  store_.callback.boardNames[77] = "ARENA";
  Start();
  EXPECT_EQ(platform_->steamListener->leaderboardCount, 0) << "no board is listed";
  SteamCallbackListener& listener = *platform_->steamListener;
  std::strncpy(listener.leaderboards[0].name, "Arena", sizeof listener.leaderboards[0].name - 1);
  listener.leaderboardCount = 1;
  store_.callback.QueueUserStats(hal::store::kResultOk);
  Frames();
  const hal::store::CallHandle first = store_.callback.LastCall();
  EXPECT_EQ(store_.CallsWith("Leaderboard"), (Calls{"callback: FindLeaderboard Arena"}));
  EXPECT_TRUE(listener.leaderboards[0].find.Active());

  // A second arrival drops the pending look-up and starts another.
  store_.callback.QueueUserStats(hal::store::kResultOk);
  Frames();
  const hal::store::CallHandle second = store_.callback.LastCall();
  EXPECT_EQ(store_.CallsWith("CallResult"),
            (Calls{"callback: RegisterCallResult " + std::to_string(first),
                   "callback: UnregisterCallResult " + std::to_string(first),
                   "callback: RegisterCallResult " + std::to_string(second)}));

  // Results for a dropped call, an I/O failure or a missing board change nothing.
  store_.callback.QueueLeaderboardFound(first, 77, true, false);
  Frames();
  EXPECT_EQ(listener.leaderboards[0].board, 0u);
  store_.callback.QueueLeaderboardFound(second, 77, true, true);
  Frames();
  EXPECT_EQ(listener.leaderboards[0].board, 0u);
  EXPECT_FALSE(listener.leaderboards[0].find.Active());

  store_.callback.QueueUserStats(hal::store::kResultOk);
  Frames();
  store_.callback.QueueLeaderboardFound(store_.callback.LastCall(), 77, true, false);
  Frames();
  EXPECT_EQ(listener.leaderboards[0].board, 77u) << "names match without regard to case";

  // Tear-down unregisters a look-up still pending.
  store_.callback.QueueUserStats(hal::store::kResultOk);
  Frames();
  EXPECT_EQ(store_.callback.CallResultCount(), 1u);
  DestroyPlatformInterface(platform_);
  platform_ = nullptr;
  EXPECT_EQ(store_.callback.CallResultCount(), 0u);
}

TEST_F(PlatformInterfaceTest, GetPlatformInterfaceKeepsOneInstanceUntilReset) {
  OskPlatformInterface* first = GetPlatformInterface();
  EXPECT_EQ(GetPlatformInterface(), first);
  EXPECT_EQ(first->steamEnabled, 1);
  ResetPlatformInterface();
  EXPECT_EQ(store_.callback.CallbackCount(), 0u);
  store_.callback.initResult = false;
  OskPlatformInterface* second = GetPlatformInterface();
  EXPECT_EQ(second->steamEnabled, 0);
  ResetPlatformInterface();
}

TEST(PlatformInterfaceNoClientTest, RealBackendFindsNoClient) {
  hal::store::ListenerClient& listener = hal::store::GetListenerClient();
  EXPECT_FALSE(hal::store::GetCallbackClient().Init());
  EXPECT_EQ(hal::store::GetCallbackClient().Stats(), nullptr);
  listener.Init({"", "", "."});
  EXPECT_NE(listener.GetError(), nullptr);
  EXPECT_EQ(listener.Stats(), nullptr);

  hal::headless::Reset();
  ReleaseSettings();
  ScopedUserFolders folders;
  hal::WindowHandle hwnd = GameWindowCreate();
  ASSERT_NE(hwnd, nullptr);
  OskPlatformInterface* platform = CreatePlatformInterface();
  EXPECT_EQ(platform->steamEnabled, 0);
  EXPECT_EQ(platform->gogInited, 0);
  EXPECT_EQ(platform->authListener, nullptr);
  EXPECT_EQ(platform->steamListener, nullptr);
  PlatformInterfaceStep(platform);
  unlockAchievementID(platform, 1);
  SetPlatformWindowTitle(platform);
  char text[256];
  hal::GetWindowText(hwnd, text, sizeof text);
  EXPECT_EQ(text, kTitle + " | DRM-free mode");
  DestroyPlatformInterface(platform);
  GameWindowDestroy();
  hal::headless::Reset();
  ReleaseSettings();
}

}  // namespace
