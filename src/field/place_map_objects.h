// The map-side kinds of an object list that the field places itself: model parts on the map and
// layer models, distance-switched node groups, character, map and fog lights, scatter groups,
// node constraints and the map's position lists.
#pragma once
#include <cstdint>

struct ArgFieldTable;
struct FieldScene;
struct PlaceArgs;

// False for a kind placed elsewhere (the placement hands those on).
bool PlaceFieldMapObject(FieldScene* scene, int32_t kind, const ArgFieldTable& table, const PlaceArgs& args);
// A kind that nothing places: logged once per kind for the life of the field area.
void LogUnplacedKind(int32_t kind);
