// The movie area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>

#include "osk_media/movie_player.h"

class CSound;

struct OskMediaArea {
  std::atomic<MoviePlayerFactory> playerFactory{nullptr};  // null: the built-in player
  std::atomic<int32_t> livePlayers{0};
  std::atomic<CSound*> sound{nullptr};  // the engine the built-in player posts its sound to
  std::atomic<const hal::Clock*> clock{nullptr};  // the built-in player's play time; null: the system clock
};

OskMediaArea& GetOskMediaArea();
// Every member back to its start value (tests).
void ResetOskMediaArea();
