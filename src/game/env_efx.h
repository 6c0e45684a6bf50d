// Environment effects of the map, held in the game's "CEnvEfx" pool: each has an id and a play
// switch; only playing ones are updated.
#pragma once
#include <cstdint>

struct CEnvEfx {
  int32_t id;
  uint8_t playing;
};

// Sets the play switch of every environment effect with that id.
void SetEnvEfxPlaying(int32_t id, bool play);
