// What the map argument records and the environment presets both write into the map and the
// scene.
#pragma once
#include <cstdint>

struct FieldScene;

// Area id, area name and world-map seal of the scene.
void ApplyAreaId(FieldScene* scene, int32_t areaId);
// The map's area and map ids, its map-list row and the layer model of the row.
void ApplyMapId(FieldScene* scene, int32_t areaId, int32_t mapId, bool setOrigin);
// Environment entry (block k, entry j) from its eleven values.
void ApplyEnvEntry(FieldScene* scene, int32_t k, int32_t j, const float* w);
void ApplyEnvState(FieldScene* scene, int32_t k, bool enabled);
void ApplyGlare(FieldScene* scene, const float* values);
void ApplyDof(FieldScene* scene, const float* values);
void ApplyGradation(FieldScene* scene, const float* w);
void ApplySecondPicture(FieldScene* scene, float a, float b, const char* texture);
// The texture slot of a data file, -1 for an empty name.
int32_t LoadMapTexture(const char* name);
