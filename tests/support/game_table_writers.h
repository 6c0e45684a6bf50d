// Writers of the game tables' files, laid out from their formats: the compiled equipment
// table, system save images, the scene-voice and sound-effect info tables, and a data folder
// with content packs.
#pragma once
#include <cstdint>
#include <cstring>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "table/skill_equip.h"
#include "writers/map_table_writer.h"
#include "writers/seal_region_writer.h"

namespace game_tables {

using Bytes = std::vector<uint8_t>;

void PutLe32(Bytes* b, size_t at, uint32_t v);
void AddLe32(Bytes* b, uint32_t v);

// Lines joined, each ended with CR LF.
std::string Lines(const std::vector<std::string>& lines);

// A text block: a leading NUL, then each text with its NUL; offsets gets each text's offset.
std::string TextBlock(const std::vector<std::string>& texts, std::vector<int32_t>* offsets);

// The compiled equipment file: "TLQE", version, the counts, then the packed entries and texts.
// The stored count and text size may be given apart from what is packed.
struct EquipFile {
  std::vector<EquipEntry> entries;
  std::string texts = std::string(1, '\0');
  std::optional<uint32_t> storedCount;  // none: the entries' count
  std::optional<uint32_t> storedSize;   // none: the texts' size
  uint32_t magic = 0x45514C54u;
  uint32_t version = 0x10000u;
};
Bytes Equip(const EquipFile& file);

// A system save image of a version, 5956 bytes, with some bytes set.
Bytes SystemSave(uint32_t version, const std::vector<std::pair<int32_t, uint8_t>>& bytes = {});

struct VoiceRecord {
  int32_t speaker = 0;
  int32_t key = 0;
  int32_t voice = -1;
  int32_t flag = -1;
  int32_t text1 = 0;
  int32_t text2 = 0;
  int32_t popup1 = 0;
  int32_t popup2 = 0;
  int32_t popupFlag = 0;
};
// vo_scene.tbb; without a stored count, the records' count is stored.
Bytes SceneVoices(const std::vector<VoiceRecord>& records, const std::string& texts, int32_t version = 1,
                  std::optional<int32_t> storedCount = std::nullopt);

struct SeEntry {
  std::string name;
  int32_t value;
  int32_t hash = -1;  // -1: the hash of the name
};
Bytes SeInfo(const std::vector<SeEntry>& entries, int32_t version = 1, std::optional<int32_t> storedCount = std::nullopt);

// The pack id of slot n: "DI09ZEVOR00N%04d".
std::string PackId(int32_t n);

// One of the nine binary map tables, as the data tools write them.
using MapTableFile = maptable::File;
// The magic, version and header size of a map table by its file name ("text/mapmenu.tbb", ...).
MapTableFile MapTableFor(const std::string& file);
Bytes MapTable(const MapTableFile& file);
// Records of a fixed-layout struct as bytes.
template <typename Record>
Bytes RecordBytes(const std::vector<Record>& records) {
  Bytes out(records.size() * sizeof(Record));
  if (!out.empty()) std::memcpy(out.data(), records.data(), out.size());
  return out;
}

// "text/maprange.csv" and "text/mapssubainfo.csv" in their compiled form, under a heading row;
// rows are given cell by cell ("/" and "//" rows included).
Bytes MapRanges(const std::vector<std::vector<std::string>>& rows);
Bytes SubAreaInfo(const std::vector<std::vector<std::string>>& rows);

// "text/mapmmsr.dat" (writers/seal_region_writer.h).
using SealRegionFile = sealregion::File;
Bytes SealRegions(const SealRegionFile& file);

// "text/tips.tbb" (version 5, 48-byte records) and "text/timeatk.tbb" (version 4, 124-byte
// records): the 24-byte header, the records, the pool.
Bytes PooledTable(uint32_t version, const Bytes& records, uint32_t count, const std::string& pool,
                  std::optional<uint32_t> storedPool = std::nullopt);

}  // namespace game_tables
