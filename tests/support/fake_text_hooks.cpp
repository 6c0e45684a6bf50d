#include "support/fake_text_hooks.h"

#include "render/text/text_renderer.h"

namespace {

void DrawIcon(int32_t icon, float x, float y, float alpha, float size, uint32_t colour, int32_t flags) {
  GetFakeTextHooks().icons.push_back({icon, x, y, alpha, size, colour, flags});
}

bool LookupItem(int32_t item, int32_t* icon, const char** name) {
  auto& items = GetFakeTextHooks().items;
  auto it = items.find(item);
  if (it == items.end()) return false;
  *icon = it->second.icon;
  *name = it->second.name.c_str();
  return true;
}

int32_t QueryNumber(int32_t number, int32_t kind) {
  const auto& table = kind == 0 ? GetFakeTextHooks().owned : GetFakeTextHooks().flags;
  auto it = table.find(number);
  return it == table.end() ? 0 : it->second;
}

}  // namespace

FakeTextHooks& GetFakeTextHooks() {
  static FakeTextHooks hooks;
  return hooks;
}

void InstallFakeTextHooks(TextRenderer* renderer) {
  GetFakeTextHooks() = FakeTextHooks{};
  renderer->DrawIconHook = DrawIcon;
  renderer->ItemLookupHook = LookupItem;
  renderer->NumberQueryHook = QueryNumber;
}
