#include "support/fake_dialog_services.h"

#include <cstring>

#include "game/game_area.h"
#include "game/scene_start.h"

namespace {

FakeDialogWorld* g_world = nullptr;

FakeDialogWorld::Speaker* AsSpeaker(void* p) { return static_cast<FakeDialogWorld::Speaker*>(p); }

float Width(const char* text, size_t n, float size) {
  float w = 0.0f, best = 0.0f;
  const float step = g_world->advance * size / 36.0f;
  for (size_t i = 0; i < n && text[i]; ++i) {
    const char c = text[i];
    if (c == '\n') {
      best = w > best ? w : best;
      w = 0.0f;
      continue;
    }
    if (c == '#') {
      ++i;
      while (i < n && text[i] && ((text[i] >= '0' && text[i] <= '9') || text[i] == '-')) ++i;
      continue;
    }
    if ((static_cast<uint8_t>(c) & 0xC0) == 0x80) continue;
    w += step;
  }
  return w > best ? w : best;
}

void Measure(const char* text, float size, float* width, int32_t* lines, float* lineHeight, uint8_t* raised) {
  const size_t n = std::strlen(text);
  *width = Width(text, n, size);
  int32_t count = 1;
  for (size_t i = 0; i < n; ++i) count += text[i] == '\n';
  *lines = n ? count : 0;
  *lineHeight = size;
  *raised = 0;
}

}  // namespace

FakeDialogWorld* FakeDialogWorld::Current() { return g_world; }

FakeDialogWorld::FakeDialogWorld() {
  g_world = this;
  DialogServices& s = GetDialogServices();
  s = DialogServices{};
  SceneContext() = context.get();
  context->scene = scene.get();
  scene->context = context.get();
  s.speakerName = [](void* p) { return AsSpeaker(p)->name.c_str(); };
  s.projectSpeaker = [](void* p, int32_t which, float* x, float* y, bool* behind) {
    const Speaker* sp = AsSpeaker(p);
    *x = sp->anchorX;
    *y = which == 0 ? sp->anchorY : (which == 1 ? sp->headY : sp->rawHeadY);
    *behind = sp->behind;
    return true;
  };
  s.speakerObjectSet = [](void* p) { return AsSpeaker(p)->objectSet; };
  s.startBodyMotion = [](void*, int32_t m) { g_world->bodyMotions.emplace_back(-1, m); };
  s.startSlotMotion = [](void*, int32_t slot, int32_t m) { g_world->slotMotions.emplace_back(slot, m); };
  s.eventAnimations = [](int32_t, int32_t* count) -> const int32_t* {
    *count = static_cast<int32_t>(g_world->eventRows.size() / 6);
    return g_world->eventRows.empty() ? nullptr : g_world->eventRows.data();
  };
  s.measure = Measure;
  s.drawText = [](float x, float y, const char* text, float size, float alpha, int32_t maxBytes, int32_t align,
                  uint32_t colour) {
    const size_t n = std::strlen(text);
    const size_t shown = maxBytes < 0 ? n : (static_cast<size_t>(maxBytes) < n ? static_cast<size_t>(maxBytes) : n);
    g_world->texts.push_back(TextDraw{x, y, std::string(text, shown), size, alpha, align, colour});
  };
  s.drawQuads = [](int32_t texture, const DialogQuad* q, int32_t count) {
    g_world->quads.push_back(QuadDraw{texture, std::vector<DialogQuad>(q, q + count)});
  };
  s.advanceInput = [] { return g_world->advance_input; };
  s.cancelInput = [] { return g_world->cancel; };
  s.sceneExists = 1;
}

FakeDialogWorld::~FakeDialogWorld() {
  GetDialogServices() = DialogServices{};
  SceneContext() = nullptr;
  for (auto*& owner : GetGameArea().selectMenuOwners) owner = nullptr;
  g_world = nullptr;
}
