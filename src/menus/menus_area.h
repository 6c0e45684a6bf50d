// The state of the shops, the map menu, the backlog and the side-mode menus: one record, the
// only mutable file-scope object of the area. Each menu keeps what it holds between frames here.
#pragma once

#include "menus/modal_dialog.h"

struct MenusArea {
  ModalFrameSteps modalSteps;
};

MenusArea& GetMenusArea();
// Every member back to its start value (tests).
void ResetMenusArea();
