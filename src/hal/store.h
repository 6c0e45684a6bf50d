// Store clients that take achievements: what the platform interface expects of the two kinds
// of store client it can meet. No store client exists on this platform: the real backend of
// both kinds reports that none is there. Tests install recording fakes.
#pragma once
#include <cstdint>

namespace hal::store {

using CallHandle = uint64_t;         // an asynchronous call in flight; 0: none
using LeaderboardHandle = uint64_t;  // 0: none

// Event ids of the callback client.
constexpr int32_t kUserStatsReceived = 1101;         // payload: UserStatsReceived
constexpr int32_t kLeaderboardFindResult = 1104;     // payload: LeaderboardFindResult
constexpr int32_t kLeaderboardScoreUploaded = 1106;  // payload: LeaderboardScoreUploaded

constexpr int32_t kResultOk = 1;

struct UserStatsReceived {
  uint64_t gameId;
  int32_t result;  // kResultOk when the stats are there
  uint64_t userId;
};
struct LeaderboardFindResult {
  LeaderboardHandle board;
  uint8_t found;
};
struct LeaderboardScoreUploaded {
  uint8_t success;
  LeaderboardHandle board;
  int32_t score;
};

// Receives a callback or the result of one call. The payload is the record of the event id it
// was registered for; ioFailure only for call results.
class Callback {
 public:
  virtual ~Callback() = default;
  virtual void Run(const void* payload, bool ioFailure) = 0;
};

// The user's achievements and leaderboards on the callback client.
class UserStats {
 public:
  virtual ~UserStats() = default;
  // Asks for the user's stats; kUserStatsReceived follows.
  virtual bool RequestCurrentStats() = 0;
  // False when the name is unknown or the stats are not there yet.
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  // kLeaderboardFindResult follows for the handle.
  virtual CallHandle FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(LeaderboardHandle board) = 0;
};

// A client that queues its events until RunCallbacks delivers them to registered callbacks.
class CallbackClient {
 public:
  virtual ~CallbackClient() = default;
  // True when a client runs and the user is known to it.
  virtual bool Init() = 0;
  virtual void RegisterCallback(Callback* callback, int32_t id) = 0;
  virtual void UnregisterCallback(Callback* callback) = 0;
  virtual void RegisterCallResult(Callback* callback, CallHandle call) = 0;
  virtual void UnregisterCallResult(Callback* callback, CallHandle call) = 0;
  virtual void RunCallbacks() = 0;
  // Null when the client has none.
  virtual UserStats* Stats() = 0;
};

// Listener types of the listener client.
constexpr int32_t kListenerAuth = 7;
constexpr int32_t kListenerStatsRetrieve = 12;

class Listener {
 public:
  virtual ~Listener() = default;
};
// Registered as kListenerAuth.
class AuthListener : public Listener {
 public:
  virtual void OnAuthSuccess() = 0;
  virtual void OnAuthFailure(int32_t reason) = 0;
  virtual void OnAuthLost() = 0;
};
// Registered as kListenerStatsRetrieve.
class StatsRetrieveListener : public Listener {
 public:
  virtual void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t userId) = 0;
  virtual void OnUserStatsAndAchievementsRetrieveFailure(uint64_t userId, int32_t reason) = 0;
};

// The product's credentials reach the client only at run time; they are never stored in the
// program, logged or shown.
struct InitOptions {
  const char* clientId;
  const char* clientSecret;
  const char* configPath;
};

constexpr uint64_t kCurrentUser = 0;

// The user's achievements on the listener client. Results go to the registered listeners.
class ListenerStats {
 public:
  virtual ~ListenerStats() = default;
  virtual void SetAchievement(const char* name) = 0;
  virtual void StoreStatsAndAchievements() = 0;
  virtual void RequestUserStatsAndAchievements(uint64_t userId) = 0;
  virtual void GetAchievement(const char* name, bool* unlocked) = 0;
};

// A client that hands its events to registered listeners inside ProcessData. A failing call
// leaves an error text for GetError, which the next call clears.
class ListenerClient {
 public:
  virtual ~ListenerClient() = default;
  virtual void Init(const InitOptions& options) = 0;
  // Null when the last call succeeded.
  virtual const char* GetError() = 0;
  virtual void RegisterListener(int32_t type, Listener* listener) = 0;
  virtual void UnregisterListener(int32_t type, Listener* listener) = 0;
  // Starts the sign-in; the auth listener hears the outcome.
  virtual void SignIn(bool requireOnline) = 0;
  virtual void ProcessData() = 0;
  // Null before Init succeeded.
  virtual ListenerStats* Stats() = 0;
};

// The clients in use: the real backend (no client) unless a test installed others. Null
// restores the real backend.
CallbackClient& GetCallbackClient();
ListenerClient& GetListenerClient();
void SetCallbackClient(CallbackClient* client);
void SetListenerClient(ListenerClient* client);
// Whether a store client's overlay covers the game: never on this platform.
bool SystemOverlayShown();

// Credentials for the listener client, from the environment (VELMARCH_STORE_CLIENT_ID,
// VELMARCH_STORE_CLIENT_SECRET); empty texts when not supplied.
const char* StoreClientId();
const char* StoreClientSecret();

}  // namespace hal::store
