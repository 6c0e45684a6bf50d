// Fakes of the text renderer's three hooks (icons, item look-up, owned counts and flags):
// items and numbers come from tables a test fills; icon draws are recorded.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TextRenderer;

struct FakeIconCall {
  int32_t icon;
  float x, y, alpha, size;
  uint32_t colour;
  int32_t flags;
};

struct FakeItem {
  int32_t icon;
  std::string name;
};

struct FakeTextHooks {
  std::vector<FakeIconCall> icons;
  std::map<int32_t, FakeItem> items;
  std::map<int32_t, int32_t> owned;  // NumberQueryHook kind 0
  std::map<int32_t, int32_t> flags;  // NumberQueryHook kind 1
};

// The tables behind the hooks, cleared by InstallFakeTextHooks.
FakeTextHooks& GetFakeTextHooks();
// Points the renderer's three hooks at the fakes and clears their tables.
void InstallFakeTextHooks(TextRenderer* renderer);
