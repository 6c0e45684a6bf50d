#include "fieldobj/event_layer.h"

#include "fieldobj/ev_atari.h"
#include "fieldobj/event_areas.h"

void EventLayerInstall() {
  EventAreasInstall();
  EVAtariInstall();
}
