#include "sound/sound_area.h"

#include <new>

namespace {
SoundArea g_area;
}  // namespace

SoundArea& GetSoundArea() { return g_area; }

void ResetSoundArea() {
  g_area.~SoundArea();
  new (&g_area) SoundArea();
}
