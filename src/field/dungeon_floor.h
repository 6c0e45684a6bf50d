// The random dungeon across a game: its parts, loaded once per game context, the floor an area
// change generates from game flag 540, and the levels and removals of that floor's monsters.
#pragma once
#include <cstdint>

class ScrOperatorBase;
struct DungeonLayout;
struct GameScene;

// Reads the parts table (through its ".tbb" twin; integer cells may name symbols of
// "script/inccc.scp") and the geometry file under the data folder. Without the table there are
// no parts and every pick fails; without the geometry every part keeps zero geometry.
void LoadRandomDungeonParts(ScrOperatorBase* scripts, const char* partsTable, const char* geometryFile);
void FreeRandomDungeonParts();

// The floor of a seed word: its theme picked by the stream, then the generated layout, which
// becomes the current one. Null for the seed 0.
DungeonLayout* BeginDungeonFloor(uint32_t seed);
// Every monster placed, in pool order: its level by the stream and the floor's level, and the
// removal of part of them by rank and difficulty.
void AdjustDungeonMonsters(GameScene* scene, DungeonLayout* layout);
// The monster pass when the seed word is still set, then the layout freed (and no longer current).
void EndDungeonFloor(GameScene* scene, DungeonLayout* layout, uint32_t seedNow);
