#include "platform/platform_interface.h"

#include <cstdlib>
#include <mutex>

#include "hal/window.h"
#include "libmisc/format.h"
#include "libmisc/jobs.h"
#include "platform/platform_area.h"
#include "platform/window.h"

namespace {

// Index 32 + k is "NEW_ACHIEVEMENT_2_k".
struct AchievementNames {
  char names[kAchievementCount][24];
};

constexpr AchievementNames BuildAchievementNames() {
  AchievementNames table{};
  for (int32_t i = 0; i < kAchievementCount; ++i) {
    char* out = table.names[i];
    const char* prefix = i < 32 ? "NEW_ACHIEVEMENT_1_" : "NEW_ACHIEVEMENT_2_";
    const int32_t number = i < 32 ? i : i - 32;
    while (*prefix) *out++ = *prefix++;
    if (number >= 10) *out++ = static_cast<char>('0' + number / 10);
    *out = static_cast<char>('0' + number % 10);
  }
  return table;
}

constexpr AchievementNames kAchievementNames = BuildAchievementNames();

bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Asks isUnlocked about 1..53 in order and unlocks 0 when all are. A client that already holds
// 0 is left alone: every unlock asks for the stats again, so awarding it again would repeat on
// every arrival without end.
template <class IsUnlocked>
void AwardWhenComplete(OskPlatformInterface* platform, IsUnlocked isUnlocked) {
  for (int32_t i = 1; i < kAchievementCount; ++i) {
    if (!isUnlocked(AchievementName(i))) {
      DummyPrint("No platinum because of %s\n", AchievementName(i));
      return;
    }
  }
  if (isUnlocked(AchievementName(0))) return;
  unlockAchievementID(platform, 0);
}

void DestroyAtExit() { ResetPlatformInterface(); }

// On a client's stats arrival.
void AwardAllAchievements(OskPlatformInterface* platform, hal::store::UserStats& stats) {
  AwardWhenComplete(platform, [&stats](const char* name) {
    bool achieved = false;
    return stats.GetAchievement(name, &achieved) && achieved;
  });
}

void AwardAllAchievements(OskPlatformInterface* platform, hal::store::ListenerStats& stats) {
  AwardWhenComplete(platform, [&stats](const char* name) {
    bool unlocked = false;
    stats.GetAchievement(name, &unlocked);
    return unlocked;
  });
}

}  // namespace

const char* AchievementName(int32_t index) {
  if (index < 0 || index >= kAchievementCount) return nullptr;
  return kAchievementNames.names[index];
}

// ---- callback client ----

void SteamCallbackListener::StatsCallback::Run(const void* payload, bool) {
  owner_->OnUserStatsReceived(*static_cast<const hal::store::UserStatsReceived*>(payload));
}

SteamCallbackListener::SteamCallbackListener(OskPlatformInterface* owner, hal::store::CallbackClient* client)
    : owner_(owner), client_(client), statsCallback_(this) {
  client_->RegisterCallback(&statsCallback_, hal::store::kUserStatsReceived);
  statsRegistered_ = true;
}

SteamCallbackListener::~SteamCallbackListener() {
  if (statsRegistered_) client_->UnregisterCallback(&statsCallback_);
  statsRegistered_ = false;
  for (LeaderboardEntry& entry : leaderboards) entry.find.Cancel();
  scoreUploaded.Cancel();
  leaderboardCount = 0;
}

void SteamCallbackListener::OnUserStatsReceived(const hal::store::UserStatsReceived& data) {
  if (data.result != hal::store::kResultOk) return;
  hal::store::UserStats* stats = client_->Stats();
  if (!stats) return;
  AwardAllAchievements(owner_, *stats);
  for (int32_t i = 0; i < leaderboardCount && i < kLeaderboardSlots; ++i) {
    LeaderboardEntry& entry = leaderboards[i];
    const hal::store::CallHandle call = stats->FindLeaderboard(entry.name);
    entry.find.Set(client_, call, this, &SteamCallbackListener::OnLeaderboardFound);
  }
}

void SteamCallbackListener::OnLeaderboardFound(const hal::store::LeaderboardFindResult& result, bool ioFailure) {
  if (ioFailure || !result.found) return;
  hal::store::UserStats* stats = client_->Stats();
  if (!stats) return;
  const char* name = stats->GetLeaderboardName(result.board);
  if (!name) return;
  for (int32_t i = 0; i < leaderboardCount && i < kLeaderboardSlots; ++i) {
    LeaderboardEntry& entry = leaderboards[i];
    if (!SameNameNoCase(entry.name, name)) continue;
    entry.board = result.board;
    DummyPrint("Steam: found leaderboard: \"%s\"\n", name);
    return;
  }
}

void SteamCallbackListener::OnScoreUploaded(const hal::store::LeaderboardScoreUploaded&, bool) {}

// ---- listener client ----

GoGAuthListener::GoGAuthListener(OskPlatformInterface* owner, hal::store::ListenerClient* client)
    : owner_(owner), client_(client) {
  client_->RegisterListener(hal::store::kListenerAuth, this);
}

GoGAuthListener::~GoGAuthListener() { client_->UnregisterListener(hal::store::kListenerAuth, this); }

void GoGAuthListener::OnAuthSuccess() {
  owner_->gogSignedIn = 1;
  SetPlatformWindowTitle(owner_);
  if (hal::store::ListenerStats* stats = client_->Stats()) {
    stats->RequestUserStatsAndAchievements(hal::store::kCurrentUser);
  }
}

void GoGAuthListener::OnAuthFailure(int32_t) {}

void GoGAuthListener::OnAuthLost() { owner_->gogSignedIn = 0; }

GoGStatsListener::GoGStatsListener(OskPlatformInterface* owner, hal::store::ListenerClient* client)
    : owner_(owner), client_(client) {
  client_->RegisterListener(hal::store::kListenerStatsRetrieve, this);
}

GoGStatsListener::~GoGStatsListener() { client_->UnregisterListener(hal::store::kListenerStatsRetrieve, this); }

void GoGStatsListener::OnUserStatsAndAchievementsRetrieveSuccess(uint64_t) {
  if (hal::store::ListenerStats* stats = client_->Stats()) AwardAllAchievements(owner_, *stats);
}

void GoGStatsListener::OnUserStatsAndAchievementsRetrieveFailure(uint64_t, int32_t) {}

// ---- the interface ----

void unlockAchievementID(OskPlatformInterface* platform, int32_t index) {
  const char* name = AchievementName(index);
  if (!platform || !name) return;
  DummyPrint("OskPlatformInterface::unlockAchievementID: %s\n", name);
  if (platform->steamEnabled && platform->steam) {
    if (hal::store::UserStats* stats = platform->steam->Stats()) {
      stats->SetAchievement(name);
      stats->StoreStats();
      stats->RequestCurrentStats();
    }
  }
  if (platform->gogSignedIn && platform->gog) {
    if (hal::store::ListenerStats* stats = platform->gog->Stats()) {
      stats->SetAchievement(name);
      stats->StoreStatsAndAchievements();
      stats->RequestUserStatsAndAchievements(hal::store::kCurrentUser);
    }
  }
}

void SetPlatformWindowTitle(OskPlatformInterface* platform) {
  if (!platform) return;
  char suffix[64] = {};
  if (platform->steamEnabled) SafeFormat(suffix, sizeof suffix, "%s", " | Steam Enabled");
  if (platform->gogInited) {
    char more[64];
    SafeFormat(more, sizeof more, "%s | GOG Inited%s", suffix, platform->gogSignedIn ? " & Active" : "");
    SafeCopyString(suffix, more, sizeof suffix);
  }
  if (suffix[0] == 0) SafeCopyString(suffix, " | DRM-free mode", sizeof suffix);
  CWindow* window = GetGameWindow();
  char text[sizeof window->title + sizeof suffix];
  SafeFormat(text, sizeof text, "%s%s", window->title, suffix);
  hal::SetWindowText(window->hwnd, text);
  DummyPrint("Set Window Title to %s\n", text);
}

OskPlatformInterface* CreatePlatformInterface() {
  auto* platform = new OskPlatformInterface();
  platform->steam = &hal::store::GetCallbackClient();
  platform->gog = &hal::store::GetListenerClient();

  platform->steamEnabled = platform->steam->Init() ? 1 : 0;
  if (platform->steamEnabled) {
    platform->steamListener = std::make_unique<SteamCallbackListener>(platform, platform->steam);
    if (hal::store::UserStats* stats = platform->steam->Stats()) stats->RequestCurrentStats();
  }

  // The listener client reports trouble instead of throwing; any of it ends its start-up here
  // and the callback client is not affected.
  hal::store::ListenerClient* gog = platform->gog;
  const hal::store::InitOptions options{hal::store::StoreClientId(), hal::store::StoreClientSecret(), "."};
  gog->Init(options);
  const char* error = gog->GetError();
  if (!error) {
    platform->gogInited = 1;
    platform->authListener = std::make_unique<GoGAuthListener>(platform, gog);
    error = gog->GetError();
    if (!error) {
      platform->statsListener = std::make_unique<GoGStatsListener>(platform, gog);
      error = gog->GetError();
    }
    if (!error) {
      gog->SignIn(false);
      error = gog->GetError();
    }
  }
  if (error) DummyPrint("Error initializing GoG SDK: %s\n", error);
  return platform;
}

void DestroyPlatformInterface(OskPlatformInterface* platform) {
  if (!platform) return;
  platform->steamListener.reset();
  platform->statsListener.reset();
  platform->authListener.reset();
  delete platform;
}

OskPlatformInterface* GetPlatformInterface() {
  PlatformArea& area = GetPlatformArea();
  std::lock_guard<std::mutex> lock(area.platformInterfaceLock);
  if (!area.platformInterface) {
    area.platformInterface = CreatePlatformInterface();
    // Registered after the record was made, so it runs before the record is destroyed.
    if (!area.platformInterfaceExitHookSet) {
      std::atexit(DestroyAtExit);
      area.platformInterfaceExitHookSet = true;
    }
  }
  return area.platformInterface;
}

void ResetPlatformInterface() {
  PlatformArea& area = GetPlatformArea();
  std::lock_guard<std::mutex> lock(area.platformInterfaceLock);
  DestroyPlatformInterface(area.platformInterface);
  area.platformInterface = nullptr;
}

void PlatformInterfaceStep(OskPlatformInterface* platform) {
  if (!platform) return;
  if (platform->steamEnabled) platform->steam->RunCallbacks();
  if (platform->gogInited) platform->gog->ProcessData();
}
