// The camp menu in the running game: screen type 5 registered, and the scene's openers (the menu
// button and the field shortcuts, the CampMenu and notice-board commands, the title's settings
// and the map menu's return) and its close poll filled.
#pragma once

void InstallCampHooks();
