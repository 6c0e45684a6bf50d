#include "osk_media/osk_media_area.h"

namespace {
constinit OskMediaArea g_area{};
}  // namespace

OskMediaArea& GetOskMediaArea() { return g_area; }
void ResetOskMediaArea() {
  g_area.playerFactory.store(nullptr);
  g_area.sound.store(nullptr);
}
