// The Menu9 system in the running game: the scene update runs layers 0 and 1 every tick and
// layer 2 while a full-screen menu (scene menu types 15-17) is open, the frame's 2D passes draw
// layers 0, 1 and 2, the script commands find and close layer-1 screens, and the scene
// teardown closes every layer.
#pragma once
#include <cstdint>

#include "menu9/menu9_system.h"

class CMenu9BaseNode;
struct MenuScreenFields;

// Fills the game's hooks, chaining in front of the frame pass, menu step and menu release that
// other areas installed before.
void InstallMenu9Hooks();

// A screen handle as the scene keeps it in its menu slot, and back.
void* Menu9HandleToSlot(Menu9ScreenHandle handle);
Menu9ScreenHandle Menu9SlotToHandle(const void* slot);

// What the script commands read of a layer-1 screen: the fields its class registered, with the
// root's class id and state; null when the screen or its fields do not exist.
MenuScreenFields* Menu9ScreenFields(Menu9System* system, int32_t classId);
// Starts the close animation of the screen whose fields those are (close mode 1).
void Menu9CloseScreenFields(Menu9System* system, const MenuScreenFields* fields);
