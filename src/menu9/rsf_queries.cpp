// The player's answers to the scenes' command handlers: buttons from the context's input block,
// the pointer and its two touches from the draw record, the player camera's values.
#include <cmath>

#include "menu9/rsf_player.h"

namespace {

// Runtime flags that block a paired query while buttons 4, 5, 7 or 6 are held.
constexpr uint32_t kBlockFlags[4] = {0x10, 0x20, 0x40, 0x80};
constexpr int32_t kBlockButtons[4] = {4, 5, 7, 6};

bool Valid(int32_t button) { return button >= 0 && button < kRsfButtons; }

}  // namespace

int32_t CRsf::PartnerOf(int32_t button) const {
  if (button >= 12 && button <= 15) return button - 12;
  if (button < 0 || button > 3) return -1;
  // While any of buttons 0-3 is held they take no partner, unless the runtime asks for it.
  const RsfRuntime* runtime = RsfRuntimeOf(this);
  if (!(runtime && (runtime->flags & 0x8))) {
    for (int32_t b = 0; b < 4; ++b) {
      if (context->held[b] != 0) return -1;
    }
  }
  return button + 12;
}

bool CRsf::ButtonBlocked(int32_t button, int32_t partner, bool repeat) const {
  const int32_t partnerCount = partner >= 0 ? context->held[partner] : 0;
  if (partnerCount == 0 && !(repeat && button <= 3)) return false;
  const RsfRuntime* runtime = RsfRuntimeOf(this);
  const uint32_t flags = runtime ? runtime->flags : 0;
  for (int32_t i = 0; i < 4; ++i) {
    if ((flags & kBlockFlags[i]) && context->held[kBlockButtons[i]] != 0) return true;
  }
  return false;
}

bool CRsf::ButtonPressed(int32_t button) const {
  if (!context || !Valid(button) || InputBlocked()) return false;
  const int32_t partner = PartnerOf(button);
  if (ButtonBlocked(button, partner, false)) return false;
  return context->held[button] == 1 || (partner >= 0 && context->held[partner] == 1);
}

bool CRsf::ButtonHeld(int32_t button) const {
  if (!context || !Valid(button) || InputBlocked()) return false;
  const int32_t partner = PartnerOf(button);
  if (ButtonBlocked(button, partner, false)) return false;
  return context->held[button] != 0 || (partner >= 0 && context->held[partner] != 0);
}

int32_t CRsf::ButtonRepeat(int32_t button) const {
  if (!context || !Valid(button) || InputBlocked()) return 0;
  const int32_t partner = PartnerOf(button);
  if (ButtonBlocked(button, partner, true)) return 0;
  const int32_t own = context->held[button], other = partner >= 0 ? context->held[partner] : 0;
  if (own == 1 || other == 1) return 1;
  if (own == 14 || other == 14) return 2;
  if ((own > 14 || other > 14) && ((own - 14) % 3 == 0 || (other - 14) % 3 == 0)) return 3;
  return 0;
}

void CRsf::ClearButtons() {
  if (!context) return;
  for (int32_t b = 0; b < kRsfButtons; ++b) {
    context->held[b] = 0;
    context->trigger[b] = 0;
    context->triggerRow2[b] = 0;
  }
}

bool CRsf::ButtonTriggered(int32_t button) const {
  return context && Valid(button) && !InputBlocked() && context->trigger[button] == 1;
}

void CRsf::SetInputWord(int32_t value) {
  if (context) context->input[0] = value;
}

bool CRsf::PointerFurther() const { return draw && draw->pointer.further != 0; }

bool CRsf::PointerDown() const { return draw && draw->pointer.count > 0 && draw->pointer.state == 1; }

int32_t CRsf::PointerWord() const {
  if (!draw || !context) return 0;
  const auto& p = draw->pointer;
  return p.count > 0 && (p.state == 1 || p.state == 2) ? context->input[1] : 0;
}

bool CRsf::PointerReleased() const { return draw && draw->pointer.count < 0; }

bool CRsf::PointerActive() const { return draw && draw->pointer.count != 0; }

int32_t CRsf::PointerPosition(int32_t pair, int32_t axis) const {
  if (!draw || draw->pointer.count == 0 || pair < 0 || pair > 2 || axis < 0 || axis > 1) return 0;
  return static_cast<int32_t>(draw->pointer.positions[pair][axis]);
}

bool CRsf::TwoTouch() const {
  return draw && draw->pointer.touchIndex >= 0 && (draw->pointer.touchState == 1 || draw->pointer.touchState == 2);
}

float CRsf::TouchMovement() const {
  if (!draw || draw->pointer.touchIndex < 0) return 0.0f;
  const float* m = draw->pointer.moves;
  const float x = m[0] + m[1], y = m[2] + m[3];
  return std::sqrt(y * y + x * x);
}

float CRsf::PinchRatio() const {
  if (!draw || draw->pointer.touchIndex < 0) return 0.0f;
  auto distance = [](const float* s) { return std::hypot(s[1] - s[0], s[3] - s[2]); };
  return distance(draw->pointer.second) / std::fmax(distance(draw->pointer.first), 0.001f);
}

float CRsf::TouchCentre(int32_t axis) const {
  if (!draw || draw->pointer.touchIndex < 0 || axis < 0 || axis > 1) return 0.0f;
  const float* s = draw->pointer.first;
  return axis == 0 ? (s[0] + s[1]) * 0.5f : (s[2] + s[3]) * 0.5f;
}

RsfCameraValues CRsf::CameraValues() const {
  RsfCameraValues values;
  const RsfRuntime* runtime = RsfRuntimeOf(this);
  if (runtime && runtime->cameraValues && !runtime->cameraValues(&values)) values = RsfCameraValues{};
  return values;
}
