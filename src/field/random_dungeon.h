// Random dungeon floors: the parts (rows of the parts table with the geometry of
// "text/randun_data.dat"), the generator's random stream, the per-kind candidate lists with
// their weighted picks, and the numbers a layout starts from.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kDungeonConnectors = 8;
constexpr int32_t kDungeonKinds = 6;
constexpr int32_t kDungeonRecordBytes = 232;
constexpr int32_t kDungeonNameBytes = 64;

struct DungeonRandom {
  uint32_t x, y, z;
};
void SeedDungeonRandom(DungeonRandom* r, uint32_t seed);
uint32_t NextDungeonRandom(DungeonRandom* r);

// One row of the parts table.
struct DungeonPartRow {
  const char* name;
  int32_t kind, theme, group, weight;
  const char* connectors[kDungeonConnectors];  // null or "": no connector
};

struct DungeonPart {
  char name[kDungeonNameBytes];
  int32_t kind, theme, group, weight;
  char connectors[kDungeonConnectors][kDungeonNameBytes];
  int32_t pos[kDungeonConnectors][3];
  int32_t dir[kDungeonConnectors][2];
  int32_t box[4];  // min x, min y, max x, max y
};

// The geometry file's contents: its records and string area, every offset checked at load.
struct DungeonGeometry {
  int32_t count = 0;
  uint8_t* bytes = nullptr;  // the file after the count
  size_t size = 0;
};

struct CandidateEntry {
  DungeonPart* part;
  int32_t group;
  int32_t nextHead;     // index of the next head, -1 none
  int32_t nextVariant;  // index of the next variant of this head's group, -1 none
};
struct CandidateList {
  CandidateEntry* entries = nullptr;
  int32_t count = 0;
  int32_t firstHead = -1;
  int32_t weightSum = 0;
};

struct RandomDungeonParts {
  DungeonPart* parts = nullptr;
  int32_t partCount = 0;
  DungeonGeometry geometry;
  CandidateList lists[kDungeonKinds];
  DungeonRandom random{};
};

// Reads the geometry from bytes (the whole file). False, with the reason in why (when given)
// and nothing kept, when the count or a text offset does not fit the file, when a file of no
// records holds more than its count and one empty text, or a record has no part name.
bool ParseDungeonGeometry(DungeonGeometry* out, const uint8_t* data, size_t size, char* why = nullptr,
                          size_t whySize = 0);
void FreeDungeonGeometry(DungeonGeometry* g);
// The parts from table rows (weights below 1 raised to 1), each with the geometry of the last
// record naming the same part and connectors; zero geometry without one.
bool SetDungeonParts(RandomDungeonParts* ctx, const DungeonPartRow* rows, int32_t count);
// Reads "<root>/text/randun_data.dat" into the context's geometry; false without a usable file,
// which is then named ("cannot load PATH: WHY").
bool LoadDungeonGeometryFile(RandomDungeonParts* ctx, const char* path);
void ReleaseRandomDungeonParts(RandomDungeonParts* ctx);

void BuildDungeonPartLists(RandomDungeonParts* ctx, int32_t theme, bool specialRoom, bool sideRooms);
void ReleaseDungeonPartLists(RandomDungeonParts* ctx);
// A part of the kind by head weight, then by variant weight; null without candidates.
DungeonPart* PickDungeonPart(RandomDungeonParts* ctx, int32_t kind);

// The fields of a seed word.
struct DungeonSeedFields {
  int32_t depth, difficulty, sizeClass;
  bool sideRooms, specialRoom;
  uint32_t themes;  // bit t: theme t allowed
};
DungeonSeedFields DungeonSeedFieldsOf(uint32_t seed);
// The theme an area change chooses: an allowed one by the stream, 0 when none is allowed.
int32_t ChooseDungeonTheme(DungeonRandom* r, uint32_t seed);

// The numbers a generation starts from (its first five steps, the stream left after them).
struct DungeonStart {
  int32_t level;
  int32_t threshold;
  int32_t mainPath;
  int32_t totalRooms;
};
DungeonStart StartDungeonLayout(DungeonRandom* r, uint32_t seed);

// ---- Layouts --------------------------------------------------------------------------------
constexpr int32_t kCorridorPieceLimit = 256;

struct DungeonNode {
  DungeonPart* part;  // null: an empty node (the end of a corridor chain)
  int32_t x, y, z;
  uint8_t used[kDungeonConnectors];
  DungeonNode* next;
};

struct DungeonLayout {
  DungeonNode* first;
  int32_t sizeClass, theme, difficulty, threshold, level;
};

// A chain of corridor pieces from the start point and direction to the target, ending in one
// empty node; null (nothing kept) when the target is not reached or after 256 pieces.
DungeonNode* BuildCorridor(RandomDungeonParts* ctx, DungeonNode* chain, const int32_t start[3], const int32_t startDir[2],
                           const int32_t target[2], const int32_t targetDir[2], int32_t* exitConnector,
                           int32_t* endHeight);
DungeonNode* ExtendMainPath(RandomDungeonParts* ctx, DungeonNode* chain, int32_t kind, int32_t threshold);
DungeonNode* AddBranchPart(RandomDungeonParts* ctx, DungeonNode* chain, int32_t kind);
DungeonLayout* GenerateRandomDungeon(RandomDungeonParts* ctx, uint32_t seed, int32_t theme);
void FreeDungeonChain(DungeonNode* node);
void FreeDungeonLayout(DungeonLayout* layout);
