#include "table/item_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "table/table_file.h"

namespace {

template <typename Entry>
Entry* NewEntries(int32_t count, size_t stride = sizeof(Entry)) {
  if (count <= 0) return nullptr;
  return static_cast<Entry*>(MemCalloc(static_cast<size_t>(count), stride));
}

int32_t CountDataRows(const CsvTextReader& reader) {
  int32_t n = 0;
  for (int32_t row = 0; row < reader.rows; ++row)
    if (TableIsDataRow(&reader, row)) ++n;
  return n;
}

// Rows whose first character is NUL, TAB, space or '/' hold no data (lens flares, recipes).
bool Blank(const char* cell) { return cell[0] == '\0' || cell[0] == '\t' || cell[0] == ' ' || cell[0] == '/'; }

uint8_t ColourByte(const char* cell) {
  const float v = TableDecimalFloat(cell) * 255.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

CNode* LoadModel(const char* root, const char* name) {
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  CNode* model = new (block) CNode();
  model->Init();
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s/%s", root ? root : ".", name);
  model->LoadIt3(path, 0, 0, 0, nullptr);
  model->BindBones(model, nullptr, nullptr);
  model->SetupMatrix(0);
  model->ResolveAttach(model);
  model->PreDraw(1);
  model->BuildNodeList();
  model->BackupFlags();
  model->BackupState();
  return model;
}

}  // namespace

int32_t LoadMapNameTable(MapNameTable* table, ScrOperatorBase* scripts) {
  FreeMapNameTable(table);
  if (!TableOpenNeeded(&table->reader, "text/mapname.csv")) return 0;
  const CsvTextReader& r = table->reader;
  table->entries = NewEntries<MapNameEntry>(CountDataRows(r));
  if (!table->entries) return 1;
  TableSymbolText symbols(scripts, "script/inccc3.scp");
  for (int32_t row = 0; row < r.rows; ++row) {
    if (!TableIsDataRow(&r, row)) continue;
    MapNameEntry& e = table->entries[table->count++];
    e.mapId = symbols.Int(TableCell(&r, row, 0));
    const char* number = TableCell(&r, row, 3);
    e.number = number[0] ? symbols.Int(number) : -1;
    e.texts[0] = TableCell(&r, row, 1);
    e.texts[1] = TableCell(&r, row, 2);
    e.texts[2] = TableCell(&r, row, 4);
  }
  return 1;
}

int32_t LoadItemPointTable(ItemPointTable* table, ScrOperatorBase* scripts) {
  FreeItemPointTable(table);
  CsvTextReader r{};
  if (!TableOpen(&r, "text/itempt.csv")) return 0;
  const int32_t rows = CountDataRows(r);
  const int32_t count = rows > 17 ? rows : 17;
  table->entries = NewEntries<ItemPointEntry>(count);
  if (table->entries) {
    table->count = count;
    TableSymbolText symbols(scripts, "script/inccc3.scp");
    for (int32_t row = 0; row < r.rows; ++row) {
      if (!TableIsDataRow(&r, row)) continue;
      const int32_t index = symbols.Int(TableCell(&r, row, 0));
      if (index < 0 || index >= count) continue;
      ItemPointEntry& e = table->entries[index];
      auto cell = [&](int32_t column) { return symbols.Int(TableCell(&r, row, column)); };
      e.value = static_cast<uint32_t>(cell(4));
      e.amount = static_cast<float>(cell(5));
      e.item1 = static_cast<int16_t>(cell(1));
      e.item2 = static_cast<int16_t>(cell(6));
      e.item3 = static_cast<int16_t>(cell(8));
      e.byte2 = static_cast<int8_t>(cell(2));
      e.byte3 = static_cast<int8_t>(cell(3));
      e.flag2 = static_cast<int8_t>(cell(7));
      e.flag3 = static_cast<int8_t>(cell(9));
    }
  }
  TableFree(&r);
  return 1;
}

int32_t LoadMap3dConTable(Map3dConTable* table, ScrOperatorBase* scripts, const char* root) {
  FreeMap3dConTable(table);
  CsvTextReader r{};
  if (!TableOpen(&r, "text/map3dcon.csv")) return 0;
  table->entries = NewEntries<Map3dConEntry>(CountDataRows(r));
  if (table->entries) {
    TableSymbolText symbols(scripts, "script/inccc.scp");
    for (int32_t row = 0; row < r.rows; ++row) {
      if (!TableIsDataRow(&r, row)) continue;
      Map3dConEntry& e = table->entries[table->count++];
      e.id = TableDecimalInt(TableCell(&r, row, 0));
      e.model = LoadModel(root, TableCell(&r, row, 2));
      for (int32_t i = 0; i < 5; ++i) e.values[i] = symbols.Float(TableCell(&r, row, 3 + i));
      e.number = TableDecimalInt(TableCell(&r, row, 1));
    }
  }
  TableFree(&r);
  return 1;
}

int32_t LoadInvTable(InvTable* table, ScrOperatorBase* scripts) {
  FreeInvTable(table);
  CsvTextReader r{};
  if (!TableOpenNeeded(&r, "text/invtable.csv")) return 0;
  const int32_t count = CountDataRows(r);
  table->entries = NewEntries<InvEntry>(count);
  // Values: the consecutive non-empty cells from column 4 on.
  int64_t total = 0;
  for (int32_t row = 0; row < r.rows; ++row) {
    if (!TableIsDataRow(&r, row)) continue;
    for (int32_t c = 4; c < r.columns && TableCell(&r, row, c)[0]; ++c) ++total;
  }
  if (table->entries && total > 0) {
    table->valueBlock = NewEntries<int32_t>(static_cast<int32_t>(total));
    table->joined = NewEntries<int32_t>(static_cast<int32_t>(total));
  }
  if (table->entries) {
    TableSymbolText symbols(scripts, "script/inccc.scp");
    int64_t used = 0;
    for (int32_t row = 0; row < r.rows; ++row) {
      if (!TableIsDataRow(&r, row)) continue;
      InvEntry& e = table->entries[table->count++];
      TableCopyText(e.name, TableCell(&r, row, 0), sizeof e.name);
      e.first = static_cast<int16_t>(symbols.Int(TableCell(&r, row, 1)));
      e.second = static_cast<int16_t>(symbols.Int(TableCell(&r, row, 2)));
      e.flag = TableDecimalInt(TableCell(&r, row, 3)) > 0 ? 1 : 0;
      if (!table->valueBlock) continue;
      e.values = table->valueBlock + used;
      for (int32_t c = 4; c < r.columns && TableCell(&r, row, c)[0]; ++c)
        e.values[e.valueCount++] = symbols.Int(TableCell(&r, row, c));
      used += e.valueCount;
      if (e.first >= 0 && e.first <= 4 && table->joined)
        for (int32_t i = 0; i < e.valueCount; ++i) table->joined[table->joinedCount++] = e.values[i];
    }
  }
  TableFree(&r);
  return 1;
}

int32_t LoadLensFlareTable(LensFlareTable* table, CTexMgr* textures, const char* root) {
  FreeLensFlareTable(table, textures);
  CsvTextReader r{};
  if (!TableOpenNeeded(&r, "text/lensfl.csv")) return 0;
  int32_t count = 0;
  for (int32_t row = 0; row < r.rows; ++row)
    if (!Blank(TableCell(&r, row, 0))) ++count;
  table->entries = NewEntries<LensFlareEntry>(count);
  for (int32_t row = 0; table->entries && row < r.rows; ++row) {
    if (Blank(TableCell(&r, row, 0))) continue;
    LensFlareEntry& e = table->entries[table->count++];
    e.size = TableDecimalFloat(TableCell(&r, row, 0));
    e.texture = -1;
    if (textures) {
      char path[kPathSize];
      std::snprintf(path, sizeof path, "%s/%s", root ? root : ".", TableCell(&r, row, 1));
      e.texture = textures->LoadTexFile(path, 0, 0);
    }
    e.number = TableDecimalInt(TableCell(&r, row, 2));
    e.flag = TableCell(&r, row, 3)[0] == '0' ? 0 : 1;
    e.value = TableDecimalFloat(TableCell(&r, row, 4));
    e.colour = 0xFF000000u | static_cast<uint32_t>(ColourByte(TableCell(&r, row, 5))) << 16 |
               static_cast<uint32_t>(ColourByte(TableCell(&r, row, 6))) << 8 | ColourByte(TableCell(&r, row, 7));
  }
  TableFree(&r);
  return 1;
}

int32_t LoadMixItemTable(MixItemTable* table, ScrOperatorBase* scripts) {
  FreeMixItemTable(table);
  CsvTextReader r{};
  if (!TableOpen(&r, "text/mixitem2.csv")) return 0;
  // Each name is looked for from the column after the previous match, wrapping around once.
  static constexpr const char* kNames[10] = {"No",    "Item1", "Num1", "Item2", "Num2",
                                             "Item3", "Num3",  "Item4", "Num4", "Cost"};
  int32_t columns[10] = {};
  int32_t from = 0;
  for (int32_t n = 0; n < 10; ++n) {
    columns[n] = 0;
    for (int32_t k = 0; k < r.columns; ++k) {
      const int32_t c = (from + k) % r.columns;
      if (std::strcmp(TableCell(&r, 0, c), kNames[n]) == 0) {
        columns[n] = c;
        from = c + 1;
        break;
      }
    }
  }
  int32_t count = 0;
  for (int32_t row = 1; row < r.rows; ++row)
    if (!Blank(TableCell(&r, row, columns[0]))) ++count;
  // 40-byte entries in a block sized at 44 bytes an entry.
  table->entries = NewEntries<MixItemEntry>(count, 44);
  if (table->entries) {
    TableSymbolText symbols(scripts, "script/inccc.scp");
    for (int32_t row = 1; row < r.rows; ++row) {
      if (Blank(TableCell(&r, row, columns[0]))) continue;
      MixItemEntry* e = &table->entries[table->count++];
      for (int32_t i = 0; i < 4; ++i) {
        e->items[i] = symbols.Int(TableCell(&r, row, columns[1 + 2 * i]));
        e->amounts[i] = TableDecimalInt(TableCell(&r, row, columns[2 + 2 * i]));
      }
      e->cost = TableDecimalInt(TableCell(&r, row, columns[9]));
      e->number = symbols.Int(TableCell(&r, row, columns[0]));
    }
  }
  TableFree(&r);
  return 1;
}

void FreeMapNameTable(MapNameTable* table) {
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
  TableFree(&table->reader);
}

void FreeItemPointTable(ItemPointTable* table) {
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

void FreeMap3dConTable(Map3dConTable* table) {
  for (int32_t i = 0; table->entries && i < table->count; ++i) {
    if (CNode* model = table->entries[i].model) {
      model->Release(1);
      model->~CNode();
      MemFree(model);
    }
  }
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

void FreeInvTable(InvTable* table) {
  MemFree(table->entries);
  MemFree(table->valueBlock);
  MemFree(table->joined);
  *table = InvTable{};
}

void FreeLensFlareTable(LensFlareTable* table, CTexMgr* textures) {
  for (int32_t i = 0; textures && table->entries && i < table->count; ++i)
    if (table->entries[i].texture >= 0) ReleaseTex(textures, table->entries[i].texture, 0);
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

void FreeMixItemTable(MixItemTable* table) {
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}
