#include "support/fake_store.h"

#include <iterator>

namespace {
std::string Text(const char* s) { return s ? s : "(null)"; }
}  // namespace

// ---- callback client ----

void FakeCallbackClient::QueueUserStats(int32_t result) {
  Event e{};
  e.id = hal::store::kUserStatsReceived;
  e.stats.result = result;
  queue_.push_back(e);
}

void FakeCallbackClient::QueueLeaderboardFound(hal::store::CallHandle call, hal::store::LeaderboardHandle board,
                                               bool found, bool ioFailure) {
  Event e{};
  e.id = hal::store::kLeaderboardFindResult;
  e.call = call;
  e.ioFailure = ioFailure;
  e.find.board = board;
  e.find.found = found ? 1 : 0;
  queue_.push_back(e);
}

bool FakeCallbackClient::Init() {
  Log("Init");
  return initResult;
}

void FakeCallbackClient::RegisterCallback(hal::store::Callback* callback, int32_t id) {
  Log("RegisterCallback " + std::to_string(id));
  callbacks_.emplace(id, callback);
}

void FakeCallbackClient::UnregisterCallback(hal::store::Callback* callback) {
  Log("UnregisterCallback");
  for (auto it = callbacks_.begin(); it != callbacks_.end();) {
    it = it->second == callback ? callbacks_.erase(it) : std::next(it);
  }
}

void FakeCallbackClient::RegisterCallResult(hal::store::Callback* callback, hal::store::CallHandle call) {
  Log("RegisterCallResult " + std::to_string(call));
  callResults_[call] = callback;
}

void FakeCallbackClient::UnregisterCallResult(hal::store::Callback* callback, hal::store::CallHandle call) {
  Log("UnregisterCallResult " + std::to_string(call));
  auto it = callResults_.find(call);
  if (it != callResults_.end() && it->second == callback) callResults_.erase(it);
}

void FakeCallbackClient::RunCallbacks() {
  std::vector<Event> events;
  events.swap(queue_);
  for (const Event& e : events) {
    if (e.call == 0) {
      std::vector<hal::store::Callback*> targets;
      auto range = callbacks_.equal_range(e.id);
      for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
      for (hal::store::Callback* target : targets) target->Run(&e.stats, false);
      continue;
    }
    // A call result goes once to whoever waits for it.
    auto it = callResults_.find(e.call);
    if (it == callResults_.end()) continue;
    hal::store::Callback* target = it->second;
    callResults_.erase(it);
    target->Run(&e.find, e.ioFailure);
  }
}

bool FakeCallbackClient::RequestCurrentStats() {
  Log("RequestCurrentStats");
  if (answerStatsRequests) QueueUserStats(hal::store::kResultOk);
  return true;
}

bool FakeCallbackClient::GetAchievement(const char* name, bool* achieved) {
  Log("GetAchievement " + Text(name));
  *achieved = unlocked.count(Text(name)) != 0;
  return true;
}

bool FakeCallbackClient::SetAchievement(const char* name) {
  Log("SetAchievement " + Text(name));
  unlocked.insert(Text(name));
  return true;
}

bool FakeCallbackClient::StoreStats() {
  Log("StoreStats");
  return true;
}

hal::store::CallHandle FakeCallbackClient::FindLeaderboard(const char* name) {
  Log("FindLeaderboard " + Text(name));
  return nextCall_++;
}

const char* FakeCallbackClient::GetLeaderboardName(hal::store::LeaderboardHandle board) {
  auto it = boardNames.find(board);
  return it == boardNames.end() ? "" : it->second.c_str();
}

// ---- listener client ----

hal::store::Listener* FakeListenerClient::ListenerOf(int32_t type) const {
  auto it = listeners_.find(type);
  return it == listeners_.end() ? nullptr : it->second;
}

void FakeListenerClient::Init(const hal::store::InitOptions& options) {
  Log("Init");
  clientId = Text(options.clientId);
  clientSecret = Text(options.clientSecret);
  configPath = Text(options.configPath);
  error_ = initError;
  inited_ = initError == nullptr;
}

void FakeListenerClient::RegisterListener(int32_t type, hal::store::Listener* listener) {
  Log("RegisterListener " + std::to_string(type));
  error_ = registerError;
  if (!registerError) listeners_[type] = listener;
}

void FakeListenerClient::UnregisterListener(int32_t type, hal::store::Listener* listener) {
  Log("UnregisterListener " + std::to_string(type));
  error_ = nullptr;
  auto it = listeners_.find(type);
  if (it != listeners_.end() && it->second == listener) listeners_.erase(it);
}

void FakeListenerClient::SignIn(bool requireOnline) {
  Log(std::string("SignIn ") + (requireOnline ? "online" : "any"));
  error_ = signInError;
}

void FakeListenerClient::ProcessData() {
  error_ = nullptr;
  std::vector<Event> events;
  events.swap(queue_);
  for (Event e : events) {
    if (e == Event::kAuthSuccess || e == Event::kAuthFailure || e == Event::kAuthLost) {
      auto* auth = static_cast<hal::store::AuthListener*>(ListenerOf(hal::store::kListenerAuth));
      if (!auth) continue;
      if (e == Event::kAuthSuccess) auth->OnAuthSuccess();
      if (e == Event::kAuthFailure) auth->OnAuthFailure(1);
      if (e == Event::kAuthLost) auth->OnAuthLost();
      continue;
    }
    auto* stats = static_cast<hal::store::StatsRetrieveListener*>(ListenerOf(hal::store::kListenerStatsRetrieve));
    if (!stats) continue;
    if (e == Event::kStatsSuccess) stats->OnUserStatsAndAchievementsRetrieveSuccess(hal::store::kCurrentUser);
    if (e == Event::kStatsFailure) stats->OnUserStatsAndAchievementsRetrieveFailure(hal::store::kCurrentUser, 1);
  }
}

void FakeListenerClient::SetAchievement(const char* name) {
  Log("SetAchievement " + Text(name));
  error_ = nullptr;
  unlocked.insert(Text(name));
}

void FakeListenerClient::StoreStatsAndAchievements() {
  Log("StoreStatsAndAchievements");
  error_ = nullptr;
}

void FakeListenerClient::RequestUserStatsAndAchievements(uint64_t userId) {
  Log("RequestUserStatsAndAchievements " + std::to_string(userId));
  error_ = nullptr;
  if (answerStatsRequests) QueueStatsSuccess();
}

void FakeListenerClient::GetAchievement(const char* name, bool* unlocked) {
  Log("GetAchievement " + Text(name));
  error_ = nullptr;
  *unlocked = this->unlocked.count(Text(name)) != 0;
}

// ---- both ----

FakeStore::FakeStore() {
  hal::store::SetCallbackClient(&callback);
  hal::store::SetListenerClient(&listener);
}

FakeStore::~FakeStore() {
  hal::store::SetCallbackClient(nullptr);
  hal::store::SetListenerClient(nullptr);
}

std::vector<std::string> FakeStore::CallsWith(const std::string& text) const {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    if (call.find(text) != std::string::npos) out.push_back(call);
  }
  return out;
}
