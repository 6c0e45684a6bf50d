// A game context with its object channel and the "CArgBsMgr" pool, bound to the character
// area for one test; placed objects left over are released with it.
#pragma once
#include <new>

#include "chara/arrange_base.h"
#include "chara/chara_area.h"
#include "chara/chara_install.h"
#include "game/context_services.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"

struct CharaWorld {
  GameContext* game;
  CharaWorld() {
    ResetGameArea();
    ResetCharaArea();
    game = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    ObjectChannelInit(game->objects.get());
    CreateGamePool(kPoolArgBs);
    CharaBindContext(game);
    CharaInstall();
  }
  ~CharaWorld() {
    ReleaseAllArrangeObjects();
    ObjectChannelDestroy(game->objects.get());
    game->~GameContext();
    MemFree(game);
    ResetGameArea();
    ResetCharaArea();
  }
  CharaWorld(const CharaWorld&) = delete;
  CharaWorld& operator=(const CharaWorld&) = delete;
};
