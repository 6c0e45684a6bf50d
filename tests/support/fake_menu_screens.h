// A recording stand-in for the menu screens the menu and shop commands open: every call is
// written down as a line of text, screens answer with handles into the fake, and the shop and
// shop entry screens are plain records the test opens, closes and answers for.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_scene.h"
#include "game/menu_commands.h"

struct FakeMenuScreens {
  std::vector<std::string> calls;
  // The question's answer, and whether the shop and time-attack screens open.
  int32_t dialogAnswer = 0;
  bool shopOpens = true;
  // The shop table's ids: a found shop is its id's place here (a record that starts with its id).
  std::vector<int32_t> shopIds;
  bool timeAttackStarts = true;
  bool rsfOpens = true;
  // The two layer-1 screens; one is found while its `open` is set.
  MenuScreenFields shopEnter{kShopEnterClassId, 0, 0, 0};
  MenuScreenFields shop{kShopClassId, 0, 0, 0};
  bool shopEnterOpen = false, shopOpen = false;
  ShopEnterRequest lastRequest{};
  // The map menu: its view mode and the current map's area.
  int32_t mapMode = 1;
  int32_t currentArea = 7;
  int32_t handles[4] = {};  // what the opened screens' handles point at

  static FakeMenuScreens*& Current() {
    static FakeMenuScreens* current = nullptr;  // test-only: the installed fake
    return current;
  }
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
  }

  void Install() {
    Current() = this;
    MenuCommandHooks& h = GetMenuCommandHooks();
    h.runModalDialog = [](GameScene*, const char* text, int32_t answer, int32_t cancel, int32_t dim, int32_t value) {
      Current()->Log("dialog %s %d %d %d %d", text, answer, cancel, dim, value);
      return Current()->dialogAnswer;
    };
    h.openCampMenu = [](GameScene*, int32_t page, const CampMenuRequest* r) -> void* {
      if (r)
        Current()->Log("camp %d {%d %d %d %d %d}", page, r->values[0], r->values[1], r->values[2], r->values[3],
                       r->flag);
      else
        Current()->Log("camp %d", page);
      return &Current()->handles[0];
    };
    h.openRematch = [](GameScene*, int32_t a, int32_t b) -> void* {
      Current()->Log("rematch %d %d", a, b);
      return &Current()->handles[1];
    };
    h.openDefenceMenu = [](GameScene*) -> void* {
      Current()->Log("defence");
      return &Current()->handles[2];
    };
    h.findShop = [](GameScene*, int32_t id) -> const void* {
      for (const int32_t& shopId : Current()->shopIds)
        if (shopId == id) return &shopId;
      return nullptr;
    };
    h.openShop = [](GameScene*, const void* record, int32_t value) -> void* {
      int32_t id;
      std::memcpy(&id, record, sizeof id);
      Current()->Log("shop %d %d", id, value);
      if (!Current()->shopOpens) return nullptr;
      Current()->shopOpen = true;
      Current()->shop.state = 1;
      return &Current()->shop;
    };
    h.openShopEnter = [](GameScene*, const ShopEnterRequest* r, int32_t caption, int32_t flag, float x, float y,
                         float w, float hgt, bool cancel) {
      Current()->Log("shopenter %d %d %g %g %g %g %d", caption, flag, x, y, w, hgt, cancel ? 1 : 0);
      Current()->lastRequest = *r;
      Current()->shopEnterOpen = true;
      Current()->shopEnter.state = 1;
      return true;
    };
    h.findScreen = [](GameScene*, int32_t classId) -> MenuScreenFields* {
      FakeMenuScreens* f = Current();
      if (classId == kShopEnterClassId) return f->shopEnterOpen ? &f->shopEnter : nullptr;
      if (classId == kShopClassId) return f->shopOpen ? &f->shop : nullptr;
      return nullptr;
    };
    h.closeScreen = [](GameScene*, MenuScreenFields* screen) {
      Current()->Log("close %d keep %d", screen->classId, screen->keepCaption);
      screen->state = 3;
    };
    h.rsfOpenMenu = [](GameScene* scene, int32_t kind, int32_t page) {
      Current()->Log("rsf %d %d", kind, page);
      if (Current()->rsfOpens) return 0;
      // As the player closes a menu it cannot play.
      scene->menuType = 0;
      scene->screenMode = 0;
      return 1;
    };
    h.endRsbMenu = [](GameScene*) { Current()->Log("rsb end"); };
    h.newTimeAttackMenu = [](GameScene*) -> void* { return &Current()->handles[3]; };
    h.startTimeAttackMenu = [](void*, GameContext*, int32_t a, int32_t b, int32_t c, int32_t d) {
      Current()->Log("timeattack %d %d %d %d", a, b, c, d);
      return Current()->timeAttackStarts;
    };
    h.openMapMenu = [](GameScene*, bool world, int32_t area, int32_t value) {
      Current()->Log("mapmenu %d %d %d", world ? 1 : 0, area, value);
    };
    h.currentArea = [](GameScene*) { return Current()->currentArea; };
    h.mapMenuMode = [](void*) { return Current()->mapMode; };
    h.mapMenuResetView = [](void*) { Current()->Log("map reset view"); };
    h.mapMenuSelectArea = [](void*, int32_t area) { Current()->Log("map select %d", area); };
    h.mapMenuEnterCurrentPlace = [](void*) { Current()->Log("map enter place"); };
  }
};
