// Recording fakes of both store clients. A FakeStore installs its two clients while it lives;
// both write to one ordered call log ("callback: ..." and "listener: ...") and keep their own
// set of unlocked achievements. Events wait until RunCallbacks / ProcessData deliver them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hal/store.h"

class FakeCallbackClient final : public hal::store::CallbackClient, public hal::store::UserStats {
 public:
  explicit FakeCallbackClient(std::vector<std::string>* log) : log_(log) {}

  // Set up before the platform interface starts.
  bool initResult = true;
  bool hasStats = true;
  // Every RequestCurrentStats queues an OK stats arrival, as a running client does.
  bool answerStatsRequests = true;
  std::set<std::string> unlocked;
  std::map<hal::store::LeaderboardHandle, std::string> boardNames;

  // Queues a stats arrival with this result.
  void QueueUserStats(int32_t result);
  // Queues the result of a pending call.
  void QueueLeaderboardFound(hal::store::CallHandle call, hal::store::LeaderboardHandle board, bool found,
                             bool ioFailure);
  size_t CallbackCount() const { return callbacks_.size(); }
  size_t CallResultCount() const { return callResults_.size(); }
  hal::store::CallHandle LastCall() const { return nextCall_ - 1; }

  bool Init() override;
  void RegisterCallback(hal::store::Callback* callback, int32_t id) override;
  void UnregisterCallback(hal::store::Callback* callback) override;
  void RegisterCallResult(hal::store::Callback* callback, hal::store::CallHandle call) override;
  void UnregisterCallResult(hal::store::Callback* callback, hal::store::CallHandle call) override;
  // Delivers what was queued before the call; what the handlers queue waits for the next one.
  void RunCallbacks() override;
  hal::store::UserStats* Stats() override { return hasStats ? this : nullptr; }

  bool RequestCurrentStats() override;
  bool GetAchievement(const char* name, bool* achieved) override;
  bool SetAchievement(const char* name) override;
  bool StoreStats() override;
  hal::store::CallHandle FindLeaderboard(const char* name) override;
  const char* GetLeaderboardName(hal::store::LeaderboardHandle board) override;

 private:
  struct Event {
    int32_t id;
    hal::store::CallHandle call;  // 0 for callbacks
    bool ioFailure;
    hal::store::UserStatsReceived stats;
    hal::store::LeaderboardFindResult find;
  };
  void Log(const std::string& text) { log_->push_back("callback: " + text); }

  std::vector<std::string>* log_;
  std::multimap<int32_t, hal::store::Callback*> callbacks_;
  std::map<hal::store::CallHandle, hal::store::Callback*> callResults_;
  std::vector<Event> queue_;
  hal::store::CallHandle nextCall_ = 100;
};

class FakeListenerClient final : public hal::store::ListenerClient, public hal::store::ListenerStats {
 public:
  explicit FakeListenerClient(std::vector<std::string>* log) : log_(log) {}

  // Errors the calls report (null: success).
  const char* initError = nullptr;
  const char* registerError = nullptr;
  const char* signInError = nullptr;
  // Every RequestUserStatsAndAchievements queues a retrieve success, as a running client does.
  bool answerStatsRequests = true;
  std::set<std::string> unlocked;
  std::string clientId, clientSecret, configPath;  // as Init received them

  void QueueAuthSuccess() { queue_.push_back(Event::kAuthSuccess); }
  void QueueAuthFailure() { queue_.push_back(Event::kAuthFailure); }
  void QueueAuthLost() { queue_.push_back(Event::kAuthLost); }
  void QueueStatsSuccess() { queue_.push_back(Event::kStatsSuccess); }
  void QueueStatsFailure() { queue_.push_back(Event::kStatsFailure); }
  hal::store::Listener* ListenerOf(int32_t type) const;

  void Init(const hal::store::InitOptions& options) override;
  const char* GetError() override { return error_; }
  void RegisterListener(int32_t type, hal::store::Listener* listener) override;
  void UnregisterListener(int32_t type, hal::store::Listener* listener) override;
  void SignIn(bool requireOnline) override;
  // Delivers what was queued before the call.
  void ProcessData() override;
  hal::store::ListenerStats* Stats() override { return inited_ ? this : nullptr; }

  void SetAchievement(const char* name) override;
  void StoreStatsAndAchievements() override;
  void RequestUserStatsAndAchievements(uint64_t userId) override;
  void GetAchievement(const char* name, bool* unlocked) override;

 private:
  enum class Event { kAuthSuccess, kAuthFailure, kAuthLost, kStatsSuccess, kStatsFailure };
  void Log(const std::string& text) { log_->push_back("listener: " + text); }

  std::vector<std::string>* log_;
  std::map<int32_t, hal::store::Listener*> listeners_;
  std::vector<Event> queue_;
  const char* error_ = nullptr;
  bool inited_ = false;
};

// Both fakes, installed as the clients in use while this lives.
class FakeStore {
 public:
  FakeStore();
  ~FakeStore();
  FakeStore(const FakeStore&) = delete;
  FakeStore& operator=(const FakeStore&) = delete;

  // The log entries that contain text, in order.
  std::vector<std::string> CallsWith(const std::string& text) const;

  std::vector<std::string> calls;
  FakeCallbackClient callback{&calls};
  FakeListenerClient listener{&calls};
};
