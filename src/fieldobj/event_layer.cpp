#include "fieldobj/event_layer.h"

#include "fieldobj/ev_atari.h"
#include "fieldobj/event_areas.h"
#include "fieldobj/event_objects.h"
#include "fieldobj/switches.h"
#include "fieldobj/trap.h"
#include "fieldobj/warp_point.h"

void EventLayerInstall() {
  EventAreasInstall();
  EVAtariInstall();
  EventObjectsInstall();
  WarpPointInstall();
  SwitchesInstall();
  TrapInstall();
}
