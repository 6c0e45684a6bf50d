// The map's frame update: map time, sun visibility, environment colour, the low-HP alarm and
// the screen tint, the fog blocks, and the animation of the map's models.
#pragma once
#include <cstdint>

struct FieldScene;

// 1 after a full update, 0 while a scene stop bit is set.
int32_t UpdateFieldMapFrame(FieldScene* scene);
void MapModelsUpdate(FieldScene* scene);
// The layer model's part of it: animated and placed by the map matrix, then faded and tinted.
void MapLayerModelStep(FieldScene* scene);
void UpdateHpAlarmAndTint(FieldScene* scene);
void UpdateAreaSoundKind(FieldScene* scene);

// The map's fog value v (1 to 7) of fog block b.
float MapFogValue(const FieldScene* scene, int32_t b, int32_t v);
// Fog block k (0 to 2) takes the colour and values of environment entry k as its source,
// target and current values.
void SeedFogBlock(FieldScene* scene, int32_t k);
