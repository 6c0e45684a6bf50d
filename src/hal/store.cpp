#include "hal/store.h"

#include <cstdlib>

namespace hal::store {
namespace {

// No store client runs on this platform: initialisation fails and nothing is ever delivered.
class AbsentCallbackClient final : public CallbackClient {
 public:
  bool Init() override { return false; }
  void RegisterCallback(Callback*, int32_t) override {}
  void UnregisterCallback(Callback*) override {}
  void RegisterCallResult(Callback*, CallHandle) override {}
  void UnregisterCallResult(Callback*, CallHandle) override {}
  void RunCallbacks() override {}
  UserStats* Stats() override { return nullptr; }
};

class AbsentListenerClient final : public ListenerClient {
 public:
  void Init(const InitOptions&) override { error_ = kNoClient; }
  const char* GetError() override { return error_; }
  void RegisterListener(int32_t, Listener*) override { error_ = kNoClient; }
  void UnregisterListener(int32_t, Listener*) override { error_ = nullptr; }
  void SignIn(bool) override { error_ = kNoClient; }
  void ProcessData() override {}
  ListenerStats* Stats() override { return nullptr; }

 private:
  static constexpr const char* kNoClient = "no store client";
  const char* error_ = nullptr;
};

AbsentCallbackClient g_absentCallback;
AbsentListenerClient g_absentListener;
CallbackClient* g_callbackClient = nullptr;
ListenerClient* g_listenerClient = nullptr;

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

CallbackClient& GetCallbackClient() { return g_callbackClient ? *g_callbackClient : g_absentCallback; }
ListenerClient& GetListenerClient() { return g_listenerClient ? *g_listenerClient : g_absentListener; }
void SetCallbackClient(CallbackClient* client) { g_callbackClient = client; }
void SetListenerClient(ListenerClient* client) { g_listenerClient = client; }
bool SystemOverlayShown() { return false; }

const char* StoreClientId() { return Environment("VELMARCH_STORE_CLIENT_ID"); }
const char* StoreClientSecret() { return Environment("VELMARCH_STORE_CLIENT_SECRET"); }

}  // namespace hal::store
