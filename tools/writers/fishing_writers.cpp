#include "writers/fishing_writers.h"

#include <algorithm>
#include <cstring>

namespace fishing_files {

namespace {

void Put8(Bytes* b, size_t at, uint32_t v) { (*b)[at] = static_cast<uint8_t>(v); }
void Put16(Bytes* b, size_t at, uint32_t v) {
  Put8(b, at, v);
  Put8(b, at + 1, v >> 8);
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFFu);
  Put16(b, at + 2, v >> 16);
}
void PutF(Bytes* b, size_t at, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Put32(b, at, bits);
}
void PutBit(Bytes* b, size_t at, size_t n) {
  const size_t byte = at + n / 32 * 4 + (n % 32) / 8;
  (*b)[byte] = static_cast<uint8_t>((*b)[byte] | 1u << (n % 8));
}

Bytes Simple(int32_t version, int32_t size, std::vector<Bytes> records) {
  TableFile file;
  file.version = version;
  file.recordSize = size;
  file.records = std::move(records);
  return Table(file);
}

}  // namespace

uint16_t Pool::Add(const std::string& text) {
  const auto offset = static_cast<uint16_t>(bytes.size());
  bytes += text;
  bytes.push_back('\0');
  return offset;
}

Bytes Table(const TableFile& file) {
  Bytes out(32, 0);
  Put32(&out, 0, static_cast<uint32_t>(file.version));
  Put32(&out, 4, static_cast<uint32_t>(file.storedCount.value_or(static_cast<int32_t>(file.records.size()))));
  if (file.idsAndStrings) {
    Put32(&out, 20, static_cast<uint32_t>(file.ids.size() * 4));
    Put32(&out, 28, static_cast<uint32_t>(file.pool.size()));
  }
  for (Bytes record : file.records) {
    record.resize(static_cast<size_t>(file.recordSize), 0);
    out.insert(out.end(), record.begin(), record.end());
  }
  if (file.idsAndStrings) {
    for (int32_t id : file.ids) {
      const size_t at = out.size();
      out.resize(at + 4);
      Put32(&out, at, static_cast<uint32_t>(id));
    }
    out.insert(out.end(), file.pool.begin(), file.pool.end());
  }
  return out;
}

Bytes FishRecord(const FishRow& r) {
  Bytes b(60, 0);
  Put8(&b, 0, r.kind);
  Put8(&b, 1, r.value1);
  Put8(&b, 2, r.strength);
  Put8(&b, 3, r.value3);
  Put16(&b, 4, r.values[0]);
  Put16(&b, 6, r.values[1]);
  Put8(&b, 8, r.hundredths);
  for (size_t i = 0; i < 4; ++i) Put16(&b, 10 + 2 * i, r.texts[i]);
  Put16(&b, 18, r.sizeMin);
  Put16(&b, 20, r.sizeMax);
  for (size_t i = 0; i < 6; ++i) Put16(&b, 22 + 2 * i, r.fight[i]);
  for (size_t i = 0; i < 4; ++i) {
    Put16(&b, 34 + 2 * i, r.rewardItems[i]);
    Put16(&b, 42 + 2 * i, r.rewardCounts[i]);
  }
  Put32(&b, 52, r.flags);
  return b;
}

Bytes FishTable(const std::vector<FishRow>& rows, const Pool& pool, int32_t version) {
  TableFile file;
  file.version = version;
  file.recordSize = 60;
  file.idsAndStrings = true;
  file.pool = pool.bytes;
  for (const FishRow& row : rows) {
    file.records.push_back(FishRecord(row));
    file.ids.push_back(row.id);
  }
  return Table(file);
}

Bytes AreaRecord(const AreaRow& r) {
  Bytes b(176, 0);
  for (size_t i = 0; i < 4; ++i) Put16(&b, 2 * i, r.texts[i]);
  for (size_t i = 0; i < 3; ++i) PutF(&b, 8 + 4 * i, r.centre[i]);
  PutF(&b, 20, r.size[0]);
  PutF(&b, 24, r.size[1]);
  PutF(&b, 28, r.rotation);
  Put8(&b, 32, r.shape);
  Put8(&b, 33, r.spotsMin);
  Put8(&b, 34, r.spotsMax);
  PutF(&b, 36, r.spacingMin);
  PutF(&b, 40, r.spacingMax);
  Put8(&b, 44, r.slotsMin);
  Put8(&b, 45, r.slotsMax);
  Put8(&b, 46, r.fishMin);
  Put8(&b, 47, r.fishMax);
  Put32(&b, 48, r.gateFlag);
  PutF(&b, 52, r.noticeDistance);
  for (size_t i = 0; i < 16; ++i) {
    Put32(&b, 56 + 4 * i, r.slotFlags[i]);
    Put16(&b, 120 + 2 * i, r.slotFish[i]);
    Put8(&b, 152 + i, r.slotChance[i]);
  }
  return b;
}

Bytes AreaTable(const std::vector<AreaRow>& rows, const Pool& pool, int32_t version) {
  TableFile file;
  file.version = version;
  file.recordSize = 176;
  file.idsAndStrings = true;
  file.pool = pool.bytes;
  for (const AreaRow& row : rows) {
    file.records.push_back(AreaRecord(row));
    file.ids.push_back(row.id);
  }
  return Table(file);
}

Bytes CharaTable(const std::vector<CharaRow>& rows, int32_t version) {
  std::vector<Bytes> records;
  for (const CharaRow& r : rows) {
    Bytes b(24, 0);
    Put16(&b, 0, static_cast<uint16_t>(r.kind));
    Put8(&b, 2, r.enabled);
    Put8(&b, 3, r.skill);
    Put16(&b, 4, static_cast<uint16_t>(r.curveParam));
    Put16(&b, 6, static_cast<uint16_t>(r.curveSecond));
    PutF(&b, 8, r.curveExponent);
    Put16(&b, 12, static_cast<uint16_t>(r.bonusFlagged));
    Put16(&b, 14, static_cast<uint16_t>(r.bonusGroup2));
    Put16(&b, 16, static_cast<uint16_t>(r.bonusGroup3));
    Put16(&b, 18, static_cast<uint16_t>(r.value18));
    Put16(&b, 20, static_cast<uint16_t>(r.floatValue));
    Put16(&b, 22, static_cast<uint16_t>(r.lastValue));
    records.push_back(b);
  }
  return Simple(version, 24, records);
}

Bytes Chara2Table(const std::vector<Chara2Row>& rows, int32_t version) {
  std::vector<Bytes> records;
  for (const Chara2Row& r : rows) {
    Bytes b(152, 0);
    Put32(&b, 0, static_cast<uint32_t>(r.kind));
    for (size_t i = 0; i < 3; ++i) PutF(&b, 4 + 4 * i, r.landing[i]);
    std::memcpy(b.data() + 16, r.rodNode.data(), std::min<size_t>(r.rodNode.size(), 63));
    std::memcpy(b.data() + 80, r.holdNode.data(), std::min<size_t>(r.holdNode.size(), 63));
    PutF(&b, 144, r.distance);
    PutF(&b, 148, r.angle);
    records.push_back(b);
  }
  return Simple(version, 152, records);
}

Bytes HazuTable(const std::vector<HazuRow>& rows, int32_t version) {
  std::vector<Bytes> records;
  for (const HazuRow& r : rows) {
    Bytes b(16, 0);
    Put32(&b, 0, static_cast<uint32_t>(r.group));
    Put32(&b, 4, r.gate);
    Put16(&b, 8, r.item);
    Put16(&b, 10, r.count);
    Put16(&b, 12, r.weight);
    records.push_back(b);
  }
  return Simple(version, 16, records);
}

Bytes FishingBlock(const FishingBlockImage& m) {
  Bytes b(kFishingBlockBytes, 0);
  Put32(&b, 0, m.version);
  for (size_t k = 0; k < 32; ++k) {
    if (m.visited[k]) PutBit(&b, 4, k);
    if (m.voiced[k]) PutBit(&b, 72, k);
    for (size_t j = 0; j < 16; ++j) {
      if (m.slotCaught[k][j]) PutBit(&b, 8, 16 * k + j);
      Put8(&b, 716 + 16 * k + j, m.slotMap[k][j]);
    }
    Put8(&b, 76 + k, m.fishTaken[k]);
    Put16(&b, 108 + 2 * k, static_cast<uint16_t>(m.spotArea[k]));
    for (size_t c = 0; c < 3; ++c) PutF(&b, 172 + 12 * k + 4 * c, m.position[k][c]);
    PutF(&b, 556 + 4 * k, m.radius[k]);
    Put8(&b, 684 + k, m.fishCount[k]);
  }
  for (size_t i = 0; i < 224; ++i) {
    for (size_t j = 0; j < 4; ++j) {
      if (m.rewardGiven[i][j]) PutBit(&b, 1228, 4 * i + j);
      Put16(&b, 1788 + 8 * i + 2 * j, static_cast<uint16_t>(m.catchAreas[i][j]));
    }
    Put16(&b, 1340 + 2 * i, m.catchCount[i]);
    Put16(&b, 3580 + 2 * i, m.sizeRecord[i]);
    Put8(&b, 4028 + i, m.recordHolder[i]);
  }
  for (size_t k = 0; k < 20; ++k) {
    Put16(&b, 4252 + 2 * k, m.rankCount[k]);
    Put16(&b, 4292 + 2 * k, m.rankProgress[k]);
    Put8(&b, 4332 + k, m.rank[k]);
  }
  Put16(&b, 4352, m.monsFishCount);
  return b;
}

std::vector<std::string> StageCells(const StageRow& r) {
  std::vector<std::string> c(72);
  c[0] = r.id;
  for (size_t i = 0; i < 3; ++i) c[1 + i] = r.texts[i];
  c[4] = r.kind;
  c[5] = r.waveScript;
  c[6] = r.text6;
  c[7] = r.text7;
  c[8] = r.waveTotal;
  c[9] = r.crystalTarget;
  c[10] = r.crystalParam;
  c[11] = r.value11;
  c[12] = r.picture;
  for (size_t t = 0; t < 4; ++t) {
    const size_t at = 13 + 7 * t;
    c[at] = r.tiers[t].threshold;
    for (size_t i = 0; i < 3; ++i) {
      c[at + 1 + i] = r.tiers[t].items[i];
      c[at + 4 + i] = r.tiers[t].counts[i];
    }
  }
  for (size_t i = 0; i < 20; ++i) c[41 + i] = r.supportLevels[i];
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0 || !r.extras[i].value.empty()) c[60 + 3 * i] = r.extras[i].value;
    c[61 + 3 * i] = r.extras[i].item;
    c[62 + 3 * i] = r.extras[i].count;
  }
  return c;
}

ccsv::Rows StageTable(const std::vector<StageRow>& rows, const ccsv::Rows& rawRows) {
  ccsv::Rows all = {{"//id", "name", "text2", "text3", "kind", "wave"}};
  for (const StageRow& row : rows) all.push_back(StageCells(row));
  all.insert(all.end(), rawRows.begin(), rawRows.end());
  return all;
}

Bytes StageTableFile(const ccsv::Rows& rows) { return ccsv::Packed(ccsv::FromRows(rows)); }

}  // namespace fishing_files
