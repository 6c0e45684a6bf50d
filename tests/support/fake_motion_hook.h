// A motion-list hook standing in for the character code's: it records each call and may hand
// the pass a different frame time. Installing it on a render context lasts for the object's
// life; one at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "render/kernel/render_context.h"

class FakeMotionHook {
 public:
  struct Call {
    RenderNode* node;
    int32_t tag;
    float timeIn;
  };

  explicit FakeMotionHook(RenderContext* ctx) : ctx_(ctx) {
    Current() = this;
    ctx_->settings.motionListHook = &FakeMotionHook::Hook;
  }
  ~FakeMotionHook() {
    ctx_->settings.motionListHook = nullptr;
    Current() = nullptr;
  }
  FakeMotionHook(const FakeMotionHook&) = delete;
  FakeMotionHook& operator=(const FakeMotionHook&) = delete;

  std::vector<Call> calls;
  bool replaceTime = false;
  float newTime = 0.0f;

 private:
  // The hook is a plain function pointer: it reaches the installed fake through this slot.
  static FakeMotionHook*& Current() {
    static FakeMotionHook* current = nullptr;
    return current;
  }
  static void Hook(RenderNode* node, int32_t tag, void* /*list*/, const Matrix44* /*parentWorld*/,
                   const Matrix44* /*view*/, void* /*user*/, void* /*work*/, float* frameTime) {
    FakeMotionHook* self = Current();
    if (!self) return;
    self->calls.push_back(Call{node, tag, *frameTime});
    if (self->replaceTime) *frameTime = self->newTime;
  }

  RenderContext* ctx_;
};
