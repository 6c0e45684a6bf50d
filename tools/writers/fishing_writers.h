// Writers of the side modes' files: the five fish tables (".tbb", version 15), the packed
// 8192-byte fishing block of the save image, and the wave-defence stage list. Plain standard C++.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/ccsv_writer.h"

namespace fishing_files {

using Bytes = std::vector<uint8_t>;

// A string pool: a leading NUL, then each added text with its NUL.
struct Pool {
  std::string bytes = std::string(1, '\0');
  uint16_t Add(const std::string& text);
};

// Header (version, count, the id and pool byte sizes at 20 and 28), the records, then for the
// fish and area tables the ids and the pool. The stored count may differ from the records'.
struct TableFile {
  int32_t version = 15;
  int32_t recordSize = 0;
  std::vector<Bytes> records;  // each padded or cut to recordSize
  std::vector<int32_t> ids;    // written when idsAndStrings
  std::string pool;
  bool idsAndStrings = false;
  std::optional<int32_t> storedCount;
};
Bytes Table(const TableFile& file);

struct FishRow {
  int32_t id = 0;
  uint8_t kind = 0, value1 = 0, strength = 0, value3 = 0;
  uint16_t values[2] = {};
  uint8_t hundredths = 0;
  uint16_t texts[4] = {};
  uint16_t sizeMin = 0, sizeMax = 0;
  uint16_t fight[6] = {};
  uint16_t rewardItems[4] = {};
  uint16_t rewardCounts[4] = {};
  uint32_t flags = 0;
};
Bytes FishRecord(const FishRow& row);
Bytes FishTable(const std::vector<FishRow>& rows, const Pool& pool, int32_t version = 15);

struct AreaRow {
  int32_t id = 0;
  uint16_t texts[4] = {};  // name, two texts, map name
  float centre[3] = {};
  float size[2] = {};
  float rotation = 0;
  uint8_t shape = 0, spotsMin = 0, spotsMax = 0;
  float spacingMin = 0, spacingMax = 0;
  uint8_t slotsMin = 0, slotsMax = 0, fishMin = 0, fishMax = 0;
  uint32_t gateFlag = 0;
  float noticeDistance = 0;
  uint32_t slotFlags[16] = {};
  uint16_t slotFish[16] = {};
  uint8_t slotChance[16] = {};
};
Bytes AreaRecord(const AreaRow& row);
Bytes AreaTable(const std::vector<AreaRow>& rows, const Pool& pool, int32_t version = 15);

struct CharaRow {
  int16_t kind = 0;
  uint8_t enabled = 1;
  uint8_t skill = 0;
  int16_t curveParam = 0, curveSecond = 0;
  float curveExponent = 0;
  int16_t bonusFlagged = 0, bonusGroup2 = 0, bonusGroup3 = 0, value18 = 0, floatValue = 0, lastValue = 0;
};
Bytes CharaTable(const std::vector<CharaRow>& rows, int32_t version = 15);

struct Chara2Row {
  int32_t kind = 0;
  float landing[3] = {};
  std::string rodNode, holdNode;  // at most 63 characters
  float distance = 0, angle = 0;
};
Bytes Chara2Table(const std::vector<Chara2Row>& rows, int32_t version = 15);

struct HazuRow {
  int32_t group = 0;
  uint32_t gate = 0;
  uint16_t item = 0, count = 0, weight = 0;
};
Bytes HazuTable(const std::vector<HazuRow>& rows, int32_t version = 15);

// The packed fishing block, field by field as stored (bytes and bits as 0/1, slot maps as the
// stored byte: area slot + 1, 0 = none).
struct FishingBlockImage {
  uint32_t version = 259;
  std::array<uint8_t, 32> visited{}, voiced{}, fishTaken{}, fishCount{};
  std::array<std::array<uint8_t, 16>, 32> slotCaught{}, slotMap{};
  std::array<int16_t, 32> spotArea{};
  std::array<std::array<float, 3>, 32> position{};
  std::array<float, 32> radius{};
  std::array<std::array<uint8_t, 4>, 224> rewardGiven{};
  std::array<uint16_t, 224> catchCount{}, sizeRecord{};
  std::array<std::array<int16_t, 4>, 224> catchAreas{};
  std::array<uint8_t, 224> recordHolder{};
  std::array<uint16_t, 20> rankCount{}, rankProgress{};
  std::array<uint8_t, 20> rank{};
  uint16_t monsFishCount = 0;
};
constexpr size_t kFishingBlockBytes = 8192;
Bytes FishingBlock(const FishingBlockImage& image);

// One row of the stage list, cell by cell as text ("" = empty cell).
struct StageTier {
  std::string threshold;
  std::array<std::string, 3> items, counts;
};
struct StageExtra {
  std::string value, item, count;
};
struct StageRow {
  std::string id, kind;
  std::array<std::string, 3> texts;
  std::string waveScript, text6, text7;
  std::string waveTotal;      // col 8
  std::string crystalTarget;  // col 9
  std::string crystalParam;   // col 10
  std::string value11, picture;
  std::array<StageTier, 4> tiers;
  std::array<std::string, 20> supportLevels;  // cols 41-60
  std::array<StageExtra, 4> extras;           // cols 60 + 3i (col 60 also the last level), 61 + 3i, 62 + 3i
};
// 72 cells; extras[0].value, when set, overrides column 60.
std::vector<std::string> StageCells(const StageRow& row);
// A heading row ("//id", ...) and the rows; further raw rows may follow.
ccsv::Rows StageTable(const std::vector<StageRow>& rows, const ccsv::Rows& rawRows = {});
// The compiled twin that the table reader opens ("text/intstage.tbb").
Bytes StageTableFile(const ccsv::Rows& rows);

}  // namespace fishing_files
