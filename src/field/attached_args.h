// Objects from further argument files: the list of any argument file placed at an offset, and
// the parts of the current random-dungeon layout, each at its node's grid place under the node
// names of its unit and point, with the motion sets of every distinct part read once.
#pragma once
#include <cstddef>
#include <cstdint>

struct DungeonLayout;
struct FieldScene;
struct PlaceArgs;

constexpr int32_t kDungeonFlag = 540;
constexpr float kDungeonGridStep = 32.0f;
constexpr float kDungeonHeightStep = 2.0f;

// The node-scope names of the i-th named part (i from 0): "__rndunNN" and "__rndptNNN".
void DungeonNodeNames(int32_t i, char* unit, size_t unitSize, char* point, size_t pointSize);
// Places the first object list of the arb twin of a text path; false when the file is missing.
bool ReadArgObjectList(FieldScene* scene, const char* path, const PlaceArgs& args);
// An argument file's object list (file relative to the data root) placed into the current map
// at an offset and angle, as new objects of both passes; false when the file is missing.
bool LoadAddArg(FieldScene* scene, const char* file, float x, float y, float z, float angle);
// The map-list row's attached file, then the dungeon layout's parts (when game flag 540 is set and a layout is current).
void PlaceAttachedArgObjects(FieldScene* scene, bool fresh, int32_t ordinary, int32_t mapModel);
void LoadDungeonMotionSets(FieldScene* scene, bool fresh);
