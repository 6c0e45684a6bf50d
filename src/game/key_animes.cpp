#include "game/key_animes.h"

#include "game/context_services.h"

void RemoveKeyAnime(ScrKeyAnime* object) { TCMemMgr::Remove(&GamePool(kPoolScrKeyAni), object); }
