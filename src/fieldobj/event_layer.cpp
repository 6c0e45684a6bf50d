#include "fieldobj/event_layer.h"

#include "fieldobj/event_areas.h"

void EventLayerInstall() { EventAreasInstall(); }
