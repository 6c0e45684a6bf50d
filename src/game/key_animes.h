// The key-frame animations event scripts build at run time: objects of the game context's
// "ScrKeyAni" pool, each a script key and its key tracks.
#pragma once
#include <cstdint>

struct CKeyTrack;

struct ScrKeyAnime {
  int32_t key;         // the script's key
  int32_t trackCount;  // 0 once its tracks are cleared
  CKeyTrack* tracks;   // owned
};

// Takes the object out of the pool (the objects after it move down one place) and frees it.
// Its tracks must be freed already. An object the pool does not hold is left alone.
void RemoveKeyAnime(ScrKeyAnime* object);
