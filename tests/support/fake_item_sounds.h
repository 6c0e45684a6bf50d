// The item commands' sound load checks and pauses answered by a test: the load state it gives
// and how often it was asked; the plays themselves reach the traced sound engine. The hooks
// it found come back when it goes.
#pragma once
#include <cstdint>

#include "field/item_commands.h"

class FakeItemSounds {
 public:
  explicit FakeItemSounds(int32_t answer) : saved_(GetItemCommandHooks()), outer_(Current()) {
    Current() = this;
    this->answer = answer;
    ItemCommandHooks& h = GetItemCommandHooks();
    h.isLoadedSE = [](int32_t id) {
      Current()->asked += 1;
      Current()->lastId = id;
      return Current()->answer;
    };
    h.sleepMs = [](uint32_t ms) { Current()->slept += static_cast<int32_t>(ms); };
  }
  ~FakeItemSounds() {
    GetItemCommandHooks() = saved_;
    Current() = outer_;
  }
  FakeItemSounds(const FakeItemSounds&) = delete;
  FakeItemSounds& operator=(const FakeItemSounds&) = delete;

  int32_t answer = 1;
  int32_t asked = 0;
  int32_t lastId = -1;
  int32_t slept = 0;  // milliseconds

 private:
  ItemCommandHooks saved_;
  FakeItemSounds* outer_;
  static FakeItemSounds*& Current() {
    static FakeItemSounds* current = nullptr;  // test-only: the fake the hooks answer from
    return current;
  }
};
