// The camp menu's state: one record, the only mutable file-scope object of the area. The camp
// root and its pages keep what they hold between frames here.
#pragma once
#include <cstdint>

#include "camp/camp_key_table.h"
#include "camp/camp_option_table.h"
#include "camp/camp_root.h"
#include "camp/camp_system.h"

struct CampArea {
  // The pages other parts of the camp build (empty: the page is not offered): 1 items, 2 skills,
  // 3 equipment, 4 bonus items, 6 notes, 8 system.
  CampPageHooks items;
  CampPageHooks skills;
  CampPageHooks equipment;
  CampPageHooks bonus;
  CampPageHooks notes;
  CampPageHooks system;
  // The button-picture family seen last while a help strip existed (process-wide).
  uint8_t familyKnown = 0;
  int32_t glyphFamily = 0;
  // The equipment pages showed their view hints when the family last changed (process-wide).
  uint8_t equipHelpMark = 0;
  // The name table's text of a character (null: no names loaded, no guest gets a plate).
  const char* (*nameText)(int32_t id) = nullptr;
  // What the options' values and the key bindings make happen outside the menu.
  CampOptionServices optionServices = CampDefaultOptionServices();
  CampKeyServices keyServices;
  CampSaveServices saveServices;
  // The key capture: -2 idle, a channel while waiting for its key, -1 bound, -3 cancelled.
  int32_t keyCaptureState = -2;
};

CampArea& GetCampArea();
// Every member back to its start value (tests).
void ResetCampArea();
