// The state of the shops, the map menu, the backlog and the side-mode menus: one record, the
// only mutable file-scope object of the area. Each menu keeps what it holds between frames here.
#pragma once

#include "menus/backlog_screen.h"
#include "menus/modal_dialog.h"

struct GameScene;

struct MenusArea {
  ModalFrameSteps modalSteps;
  BacklogScreenState backlog;
  BacklogScreenServices backlogServices = DefaultBacklogScreenServices();
  // The scene hooks the backlog chained in front of; a reset keeps them, as the hooks stay.
  bool (*nextMenuStep)(GameScene* scene, int32_t type, int32_t lastTick, float step) = nullptr;
  void (*nextReleaseMenu)(GameScene* scene, int32_t type, void* handle) = nullptr;
};

MenusArea& GetMenusArea();
// Every member back to its start value (tests).
void ResetMenusArea();
