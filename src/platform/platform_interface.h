// Achievements for whichever store client is present (the callback client, the listener client,
// both or neither), and the window-title suffix that shows which ones are.
#pragma once
#include <cstdint>
#include <memory>

#include "hal/store.h"

class OskPlatformInterface;
class SteamCallbackListener;

constexpr int32_t kAchievementCount = 54;  // 0 is the all-achievements award
// The stores' name of an achievement; null outside 0..53.
const char* AchievementName(int32_t index);

// One asynchronous call of the callback client and the member that takes its result.
// Results come once: the handler is idle again when its target runs.
template <class Payload>
class SteamCallResult final : public hal::store::Callback {
 public:
  using Target = void (SteamCallbackListener::*)(const Payload& result, bool ioFailure);

  ~SteamCallResult() override { Cancel(); }
  // Drops an earlier registration, then registers for call when it is not 0.
  void Set(hal::store::CallbackClient* client, hal::store::CallHandle call, SteamCallbackListener* owner,
           Target target) {
    Cancel();
    client_ = client;
    call_ = call;
    owner_ = owner;
    target_ = target;
    if (call_ != 0) client_->RegisterCallResult(this, call_);
  }
  void Cancel() {
    if (call_ != 0 && client_) client_->UnregisterCallResult(this, call_);
    call_ = 0;
  }
  bool Active() const { return call_ != 0; }
  void Run(const void* payload, bool ioFailure) override {
    call_ = 0;
    if (owner_ && target_) (owner_->*target_)(*static_cast<const Payload*>(payload), ioFailure);
  }

 private:
  hal::store::CallbackClient* client_ = nullptr;
  hal::store::CallHandle call_ = 0;
  SteamCallbackListener* owner_ = nullptr;
  Target target_ = nullptr;
};

// Events of the callback client: stats arrival and leaderboard look-ups.
class SteamCallbackListener {
 public:
  static constexpr int32_t kLeaderboardSlots = 4;
  struct LeaderboardEntry {
    char name[64];
    SteamCallResult<hal::store::LeaderboardFindResult> find;
    hal::store::LeaderboardHandle board;
  };

  // Registers the stats callback.
  SteamCallbackListener(OskPlatformInterface* owner, hal::store::CallbackClient* client);
  // Unregisters the stats callback and every call still pending.
  ~SteamCallbackListener();
  SteamCallbackListener(const SteamCallbackListener&) = delete;
  SteamCallbackListener& operator=(const SteamCallbackListener&) = delete;

  void OnUserStatsReceived(const hal::store::UserStatsReceived& data);
  void OnLeaderboardFound(const hal::store::LeaderboardFindResult& result, bool ioFailure);
  // Idle: no board takes scores.
  void OnScoreUploaded(const hal::store::LeaderboardScoreUploaded& result, bool ioFailure);

  // No board is listed; each stats arrival looks up the listed ones.
  LeaderboardEntry leaderboards[kLeaderboardSlots] = {};
  int32_t leaderboardCount = 0;
  SteamCallResult<hal::store::LeaderboardScoreUploaded> scoreUploaded;

 private:
  class StatsCallback final : public hal::store::Callback {
   public:
    explicit StatsCallback(SteamCallbackListener* owner) : owner_(owner) {}
    void Run(const void* payload, bool ioFailure) override;

   private:
    SteamCallbackListener* owner_;
  };

  OskPlatformInterface* owner_;
  hal::store::CallbackClient* client_;
  StatsCallback statsCallback_;
  bool statsRegistered_ = false;
};

// Sign-in events of the listener client; registers itself for its type while it lives.
class GoGAuthListener final : public hal::store::AuthListener {
 public:
  GoGAuthListener(OskPlatformInterface* owner, hal::store::ListenerClient* client);
  ~GoGAuthListener() override;
  GoGAuthListener(const GoGAuthListener&) = delete;
  GoGAuthListener& operator=(const GoGAuthListener&) = delete;

  void OnAuthSuccess() override;
  void OnAuthFailure(int32_t reason) override;
  void OnAuthLost() override;

 private:
  OskPlatformInterface* owner_;
  hal::store::ListenerClient* client_;
};

// Stats arrival on the listener client; registers itself for its type while it lives.
class GoGStatsListener final : public hal::store::StatsRetrieveListener {
 public:
  GoGStatsListener(OskPlatformInterface* owner, hal::store::ListenerClient* client);
  ~GoGStatsListener() override;
  GoGStatsListener(const GoGStatsListener&) = delete;
  GoGStatsListener& operator=(const GoGStatsListener&) = delete;

  void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t userId) override;
  void OnUserStatsAndAchievementsRetrieveFailure(uint64_t userId, int32_t reason) override;

 private:
  OskPlatformInterface* owner_;
  hal::store::ListenerClient* client_;
};

class OskPlatformInterface {
 public:
  uint8_t steamEnabled = 0;  // the callback client started
  uint8_t gogInited = 0;     // the listener client started without error
  uint8_t gogSignedIn = 0;   // a sign-in on the listener client succeeded and was not lost
  std::unique_ptr<GoGAuthListener> authListener;
  std::unique_ptr<GoGStatsListener> statsListener;
  std::unique_ptr<SteamCallbackListener> steamListener;
  // The clients this instance started; they outlive it.
  hal::store::CallbackClient* steam = nullptr;
  hal::store::ListenerClient* gog = nullptr;
};

// Unlocks achievement 0..53 on every client that can take it; other indices are ignored.
void unlockAchievementID(OskPlatformInterface* platform, int32_t index);
// Sets the window's title text followed by which clients are present.
void SetPlatformWindowTitle(OskPlatformInterface* platform);

// The instance, created on first use with the installed clients; destroyed at program exit.
OskPlatformInterface* GetPlatformInterface();
// Destroys the instance now (tests, or before the clients go); the next use creates a new one.
void ResetPlatformInterface();

// Starts both clients; a client that is missing or fails leaves its flag 0.
OskPlatformInterface* CreatePlatformInterface();
// Drops the listeners (each unregisters) and the record; the clients are not shut down.
void DestroyPlatformInterface(OskPlatformInterface* platform);

// Per frame: lets each started client deliver its events.
void PlatformInterfaceStep(OskPlatformInterface* platform);
