#include "support/game_table_writers.h"

#include <cstdio>
#include <cstring>

#include "table/scene_voice.h"
#include "table/system_data.h"
#include "writers/ccsv_writer.h"
#include "writers/lz_writer.h"
#include "writers/map_table_writer.h"

namespace game_tables {

void PutLe32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void AddLe32(Bytes* b, uint32_t v) {
  b->resize(b->size() + 4);
  PutLe32(b, b->size() - 4, v);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string TextBlock(const std::vector<std::string>& texts, std::vector<int32_t>* offsets) {
  std::string block(1, '\0');
  for (const std::string& t : texts) {
    if (offsets) offsets->push_back(static_cast<int32_t>(block.size()));
    block += t;
    block.push_back('\0');
  }
  return block;
}

Bytes Equip(const EquipFile& file) {
  Bytes body(file.entries.size() * sizeof(EquipEntry));
  if (!body.empty()) std::memcpy(body.data(), file.entries.data(), body.size());
  body.insert(body.end(), file.texts.begin(), file.texts.end());
  Bytes out;
  AddLe32(&out, file.magic);
  AddLe32(&out, file.version);
  AddLe32(&out, 0);
  AddLe32(&out, 0);
  AddLe32(&out, file.storedCount.value_or(static_cast<uint32_t>(file.entries.size())));
  AddLe32(&out, file.storedSize.value_or(static_cast<uint32_t>(file.texts.size())));
  const Bytes packed = lz::PackSingle(body.data(), body.size());
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Bytes SystemSave(uint32_t version, const std::vector<std::pair<int32_t, uint8_t>>& bytes) {
  Bytes out(kSystemDataSize, 0);
  PutLe32(&out, 0, version);
  for (const auto& [at, value] : bytes) out[static_cast<size_t>(at)] = value;
  return out;
}

Bytes SceneVoices(const std::vector<VoiceRecord>& records, const std::string& texts, int32_t version,
                  std::optional<int32_t> storedCount) {
  Bytes out;
  AddLe32(&out, static_cast<uint32_t>(version));
  AddLe32(&out, static_cast<uint32_t>(storedCount.value_or(static_cast<int32_t>(records.size()))));
  AddLe32(&out, static_cast<uint32_t>(texts.size()));
  AddLe32(&out, 0);
  AddLe32(&out, 0);
  for (const VoiceRecord& r : records) {
    for (int32_t v : {r.speaker, r.key, r.voice, r.flag, r.text1, r.text2, r.popup1, r.popup2, r.popupFlag})
      AddLe32(&out, static_cast<uint32_t>(v));
  }
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

Bytes SeInfo(const std::vector<SeEntry>& entries, int32_t version, std::optional<int32_t> storedCount) {
  Bytes out(32, 0);
  PutLe32(&out, 0, static_cast<uint32_t>(version));
  PutLe32(&out, 4, static_cast<uint32_t>(storedCount.value_or(static_cast<int32_t>(entries.size()))));
  for (const SeEntry& e : entries) {
    const size_t at = out.size();
    out.resize(at + 40, 0);
    std::memcpy(out.data() + at, e.name.data(), std::min<size_t>(e.name.size(), 31));
    PutLe32(&out, at + 32, e.hash == -1 ? SeInfoHash(e.name.c_str()) : static_cast<uint32_t>(e.hash));
    PutLe32(&out, at + 36, static_cast<uint32_t>(e.value));
  }
  return out;
}

std::string PackId(int32_t n) {
  char id[32];
  std::snprintf(id, sizeof id, "DI09ZEVOR00N%04d", n);
  return id;
}

MapTableFile MapTableFor(const std::string& file) {
  struct Format {
    const char* file;
    const char* magic;
    uint32_t version;
    int32_t header;
  };
  static const Format kFormats[] = {
      {"text/mapmenu.tbb", "MMT", 1024, 24}, {"text/mapopen.tbb", "MOT", 256, 24},
      {"text/mapwarp.tbb", "MWT", 1024, 24}, {"text/mapcoop.tbb", "CET", 1024, 24},
      {"text/maplctbl.tbb", "LOC", 256, 24}, {"text/mapevent.tbb", "EVM", 1280, 28},
      {"text/mapmstbl.tbb", "MST", 256, 24}, {"text/mapainfo.tlb", "MAI", 256, 20},
      {"text/mapset.tbb", "MDS", 512, 24},
  };
  MapTableFile out;
  for (const Format& f : kFormats) {
    if (file != f.file) continue;
    out.magic = f.magic;
    out.version = f.version;
    out.headerBytes = f.header;
  }
  return out;
}

Bytes MapTable(const MapTableFile& file) { return maptable::Write(file); }

namespace {

Bytes CompiledRows(std::vector<std::string> heading, const std::vector<std::vector<std::string>>& rows) {
  ccsv::Rows all = {std::move(heading)};
  all.insert(all.end(), rows.begin(), rows.end());
  return ccsv::Packed(ccsv::FromRows(all));
}

}  // namespace

Bytes MapRanges(const std::vector<std::vector<std::string>>& rows) {
  return CompiledRows({"//id", "minx", "miny", "minz", "maxx", "maxy", "maxz"}, rows);
}

Bytes SubAreaInfo(const std::vector<std::vector<std::string>>& rows) {
  return CompiledRows({"//map", "sub", "node", "counta", "countb", "lista", "listb"}, rows);
}

Bytes SealRegions(const SealRegionFile& file) { return sealregion::Write(file); }

Bytes PooledTable(uint32_t version, const Bytes& records, uint32_t count, const std::string& pool,
                  std::optional<uint32_t> storedPool) {
  Bytes out(24, 0);
  out.reserve(out.size() + records.size() + pool.size());
  PutLe32(&out, 0, version);
  PutLe32(&out, 4, count);
  PutLe32(&out, 20, storedPool.value_or(static_cast<uint32_t>(pool.size())));
  out.insert(out.end(), records.begin(), records.end());
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

}  // namespace game_tables
