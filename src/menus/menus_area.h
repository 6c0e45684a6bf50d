// The state of the shops, the map menu, the backlog and the side-mode menus: one record, the
// only mutable file-scope object of the area. Each menu keeps what it holds between frames here.
#pragma once

#include "menus/backlog_screen.h"
#include "menus/defence_view.h"
#include "menus/map_menu.h"
#include "menus/modal_dialog.h"
#include "menus/time_attack_menu.h"

// The shops' equip voice: situation 101 of the speaker's scene voices.
void ShopPlayMemberVoice(int32_t speaker);
// The wave-defence screens' voices: a situation key of speaker 129.
void SideMenuPlayVoice(int32_t key);

struct MenusArea {
  ModalFrameSteps modalSteps;
  MapMenuHooks mapHooks;
  // The map menu's navigation pin (two copies: game flag 716 picks the second) and marker
  // filter index 0..6; both outlive the menu.
  MapNavPin mapPins[2] = {{0, -2, 0, 0, 0, -1, 0, 0, 0}, {0, -2, 0, 0, 0, -1, 0, 0, 0}};
  int32_t mapMarkerFilter = 0;
  BacklogScreenState backlog;
  BacklogScreenServices backlogServices = DefaultBacklogScreenServices();
  // A member's scene voice after equipping from a shop's offer (speaker id); tests record it.
  void (*shopVoice)(int32_t speaker) = ShopPlayMemberVoice;
  void (*sideMenuVoice)(int32_t key) = SideMenuPlayVoice;
  // How the defence-item screen's 3D view reads and builds its models; tests fake it.
  DefenceViewLoader defenceLoader = DefaultDefenceViewLoader();
  // The time-attack menu's services, and the menu that owns each list slot.
  TimeAttackServices timeAttackServices = DefaultTimeAttackServices();
  TimeAttackMenu* timeAttackOwners[kListMenuSlots] = {};
};

MenusArea& GetMenusArea();
// Every member back to its start value (tests).
void ResetMenusArea();
