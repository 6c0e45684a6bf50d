// tbbc [--plain | --records | --tips | --timeattack | --sealregions | --skills | --equip] IN.csv OUT |
// tbbc --no-shops SHOPS MIXES |
// tbbc --shops SHOPS.csv MIXES.csv SHOPS MIXES
// Compiles a CSV table into the engine's compiled table: packed ("CCSVFILE", the default) or
// plain with --plain. Rows keep their cells as texts; the widest row gives the column count.
// With --records the rows are typed cells of fixed-size records instead, written as a binary
// table (common/record_table.h). With --tips the rows are loading tips (id, needed flag, two
// blocking flags, notes flag, category, sort key, picture, second picture) written as the tips
// table: a 24-byte header (version 5, count, three zero words, pool size), 48-byte records and
// the pool of picture names. With --timeattack the rows are time-attack bosses (id, name, topic
// picture, name picture, monster note, six party flags by rank, eighteen best-time flags by rank
// and mode; '#' starts a comment row) written as the time-attack table: a 24-byte header (version 4, count, three zero
// words, pool size), 124-byte records and the pool of their texts. With --no-shops it writes the shop and mixing tables of a game
// without shops: valid files with no state flags, no shops and no recipes. With --shops it writes
// them from two sources: in the shops source each row names what it adds ("state",EXPR for a
// state flag; "shop",ID,TYPE,NAME,EMBLEM; "tab",KIND,VALUE,CONDITION and
// "good",TAB,ITEM,FLAGS,CONDITION,STATE,PRICE for the shop above them); each row of the mixing
// source is a recipe's 11 cells (id, product, fee, four items, four counts). Rows whose first
// cell starts with '#', and empty rows, are skipped. With --sealregions it writes the map's seal
// regions (writers/seal_region_writer.h): a row "region",MAP,W1,W2,W3,FLOORS starts a region and
// each "mask",ROW row after it is one mask row drawn with '#' (a block of the region) and '.'
// (not), the first block at the left; a floor's rows run from the map's top down, floors one
// after the other. The widest row gives the bytes per row, the rows over FLOORS the rows per
// floor, the '#' blocks the block total. Rows whose first cell is empty or starts with "//" are
// comments. With --skills the rows are skills (id, name, icon, learn level, SP cost, three
// level-up points, power, stun and break grades, description), written as the keyword text the
// game reads; the ids lie in 1-373, each once, in rising order. With --equip the rows are the
// equipment table's entries (kind word, character, item, text A, text B or number, value),
// written as the compiled "TLQE" file of the entries and their texts.
#include <algorithm>
#include <cstring>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/csv.h"
#include "common/files.h"
#include "common/record_table.h"
#include "common/usage.h"
#include "writers/ccsv_writer.h"
#include "writers/lz_writer.h"
#include "writers/seal_region_writer.h"
#include "writers/shop_table_writer.h"

namespace {

using csv::Integer;
using csv::PutU32;

// A text of the keyword script: quoted, so blanks stay in it; the tokenizer has no escape.
bool SkillText(const std::string& text, std::string* out) {
  if (text.find('"') != std::string::npos || text.find('\n') != std::string::npos) return false;
  *out = "\"" + text + "\"";
  return true;
}

bool WriteSkills(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  std::string text;
  int32_t last = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.empty() || row[0].empty() || row[0][0] == '#') continue;
    if (row.size() != 12) {
      *error = "row " + std::to_string(r + 1) + ": a skill has 12 cells";
      return false;
    }
    int32_t numbers[7];
    const size_t numberCells[7] = {0, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
      if (!Integer(row[numberCells[i]], &numbers[i])) {
        *error = "row " + std::to_string(r + 1) + ": cell " + std::to_string(numberCells[i] + 1) + " is no number";
        return false;
      }
    // The game finds a skill by a binary search over ids 0-373.
    if (numbers[0] < 1 || numbers[0] > 373 || numbers[0] <= last) {
      *error = "row " + std::to_string(r + 1) + ": skill ids rise from 1 to 373";
      return false;
    }
    last = numbers[0];
    std::string name, power, stun, brk, msg;
    if (!SkillText(row[1], &name) || !SkillText(row[8], &power) || !SkillText(row[9], &stun) ||
        !SkillText(row[10], &brk) || !SkillText(row[11], &msg)) {
      *error = "row " + std::to_string(r + 1) + ": a text holds a quote or a line end";
      return false;
    }
    text += "ID = " + std::to_string(numbers[0]) + "\r\n";
    text += "NAME = " + name + "\r\n";
    text += "ICON = " + std::to_string(numbers[1]) + "\r\n";
    text += "LEARNLV = " + std::to_string(numbers[2]) + "\r\n";
    text += "USE_SP = " + std::to_string(numbers[3]) + "\r\n";
    text += "LVUP_TABLE = { " + std::to_string(numbers[4]) + ", " + std::to_string(numbers[5]) + ", " +
            std::to_string(numbers[6]) + " }\r\n";
    text += "SORT_ID = " + std::to_string(numbers[0]) + "\r\n";
    text += "PARAM_POWER = " + power + "\r\n";
    text += "PARAM_STUN = " + stun + "\r\n";
    text += "PARAM_BREAK = " + brk + "\r\n";
    text += "MSG = " + msg + "\r\n";
  }
  if (last == 0) {
    *error = "no skills";
    return false;
  }
  out->assign(text.begin(), text.end());
  return true;
}

bool WriteEquip(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  static constexpr const char* kKinds[10] = {"BODY",         "ADDON",         "SHIELD",      "ACCESSORY",
                                             "FGFIRE",       "UI_CAMP_FACE",  "UI_CAMP_BUST", "UI_CAMP_SKILL",
                                             "UI_BTL_FACE",  "UI_BTL_EFX"};
  std::string texts(1, '\0');  // offset 0: no text
  auto addText = [&](const std::string& t) -> uint32_t {
    if (t.empty()) return 0;
    const uint32_t at = static_cast<uint32_t>(texts.size());
    texts += t;
    texts += '\0';
    return at;
  };
  std::vector<uint8_t> entries;
  uint32_t count = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.empty() || row[0].empty() || row[0][0] == '#') continue;
    const std::string where = "row " + std::to_string(r + 1);
    if (row.size() != 6) {
      *error = where + ": an entry has 6 cells";
      return false;
    }
    int32_t kind = -1;
    for (int32_t k = 0; k < 10; ++k)
      if (row[0] == kKinds[k]) kind = k;
    int32_t character = 0, item = 0, value = 0;
    if (kind < 0) {
      *error = where + ": no such kind " + row[0];
      return false;
    }
    if (!Integer(row[1], &character) || character < 1 || character > 127 || !Integer(row[2], &item) || item < -1 ||
        item > 32767 || (!row[5].empty() && !Integer(row[5], &value)) || value < -128 || value > 127) {
      *error = where + ": the character, item or value is no number in range";
      return false;
    }
    for (size_t c = 3; c <= 4; ++c)
      if (row[c].find('\0') != std::string::npos) {
        *error = where + ": a text holds a NUL byte";
        return false;
      }
    // Kinds 4 and 8 keep a number in the second word.
    int32_t b = 0;
    if (kind == 4 || kind == 8) {
      if (!row[4].empty() && !Integer(row[4], &b)) {
        *error = where + ": cell 5 is no number";
        return false;
      }
    } else {
      b = static_cast<int32_t>(addText(row[4]));
    }
    const uint32_t a = addText(row[3]);
    entries.push_back(static_cast<uint8_t>(item));
    entries.push_back(static_cast<uint8_t>(static_cast<uint16_t>(item) >> 8));
    entries.push_back(static_cast<uint8_t>(character));
    entries.push_back(static_cast<uint8_t>(kind));
    entries.push_back(kind >= 1 && kind <= 3 ? static_cast<uint8_t>(value) : 0);
    entries.push_back(kind == 0 ? static_cast<uint8_t>(value) : 0);
    entries.push_back(0);
    entries.push_back(0);
    PutU32(&entries, a);
    PutU32(&entries, static_cast<uint32_t>(b));
    ++count;
  }
  std::vector<uint8_t> body = entries;
  body.insert(body.end(), texts.begin(), texts.end());
  PutU32(out, 0x45514C54u);  // "TLQE"
  PutU32(out, 0x10000u);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, count);
  PutU32(out, static_cast<uint32_t>(texts.size()));
  const lz::Bytes packed = lz::PackSingle(body.data(), body.size());
  out->insert(out->end(), packed.begin(), packed.end());
  return true;
}

bool WriteTips(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  std::string pool(1, '\0');  // offset 0: no picture
  std::vector<uint8_t> records;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() != 9) {
      *error = "row " + std::to_string(r + 1) + ": a tip has 9 cells";
      return false;
    }
    int32_t numbers[7];
    for (int i = 0; i < 7; ++i)
      if (!Integer(row[static_cast<size_t>(i)], &numbers[i])) {
        *error = "row " + std::to_string(r + 1) + ": cell " + std::to_string(i + 1) + " is no number";
        return false;
      }
    uint32_t texts[2];
    for (int i = 0; i < 2; ++i) {
      const std::string& name = row[static_cast<size_t>(7 + i)];
      texts[i] = 0;
      if (name.empty()) continue;
      texts[i] = static_cast<uint32_t>(pool.size());
      pool += name;
      pool += '\0';
    }
    // id, needed, blocked 1 and 2, notes, unused, category, sort key, pictures, two unused.
    const int32_t words[8] = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], 0, numbers[5], numbers[6]};
    for (int32_t w : words) PutU32(&records, static_cast<uint32_t>(w));
    PutU32(&records, texts[0]);
    PutU32(&records, texts[1]);
    PutU32(&records, 0);
    PutU32(&records, 0);
  }
  PutU32(out, 5);
  PutU32(out, static_cast<uint32_t>(rows.size()));
  for (int i = 0; i < 3; ++i) PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(pool.size()));
  out->insert(out->end(), records.begin(), records.end());
  out->insert(out->end(), pool.begin(), pool.end());
  return true;
}

bool WriteTimeAttack(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  std::string pool(1, '\0');  // offset 0: no text
  std::vector<uint8_t> records;
  uint32_t count = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.empty() || (!row[0].empty() && row[0][0] == '#')) continue;
    ++count;
    if (row.size() != 29) {
      *error = "row " + std::to_string(r + 1) + ": a boss has 29 cells";
      return false;
    }
    int32_t words[31] = {};
    for (size_t i = 0; i < 29; ++i) {
      const size_t word = i < 11 ? i : i + 2;  // words 11 and 12 stay zero
      if (i >= 1 && i <= 3) {
        const std::string& text = row[i];
        if (text.find('\0') != std::string::npos) {
          *error = "row " + std::to_string(r + 1) + ": a text holds a NUL byte";
          return false;
        }
        if (text.empty()) continue;
        words[word] = static_cast<int32_t>(pool.size());
        pool += text;
        pool += '\0';
      } else if (!Integer(row[i], &words[word])) {
        *error = "row " + std::to_string(r + 1) + ": cell " + std::to_string(i + 1) + " is no number";
        return false;
      }
    }
    for (int32_t w : words) PutU32(&records, static_cast<uint32_t>(w));
  }
  PutU32(out, 4);
  PutU32(out, count);
  for (int i = 0; i < 3; ++i) PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(pool.size()));
  out->insert(out->end(), records.begin(), records.end());
  out->insert(out->end(), pool.begin(), pool.end());
  return true;
}

struct SealSource {
  std::array<int32_t, 4> words;  // map id, the three kept words
  int32_t floors;
  std::vector<std::string> rows;
  size_t line;
};

bool CloseSealRegion(const SealSource& source, sealregion::File* file, std::string* error) {
  const std::string where = "row " + std::to_string(source.line) + ": ";
  const size_t count = source.rows.size();
  if (count == 0 || count % static_cast<size_t>(source.floors) != 0) {
    *error = where + "the region's mask rows are not a whole number of its floors";
    return false;
  }
  size_t blocks = 0;
  for (const std::string& row : source.rows) blocks = std::max(blocks, row.size());
  const size_t width = (blocks + 7) / 8;
  const size_t height = count / static_cast<size_t>(source.floors);
  if (width == 0 || width > 0x10000 || height > 0x10000) {
    *error = where + "the region's mask is empty or too large";
    return false;
  }
  const size_t offset = file->masks.size();
  if (offset + width * count > 0x7FFFFFFF) {
    *error = where + "the mask pool is too large";
    return false;
  }
  file->masks.resize(offset + width * count, 0);
  int32_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    // Stored bottom row first within each floor.
    const size_t floor = i / height, r = i % height;
    uint8_t* stored = file->masks.data() + offset + width * (height * (floor + 1) - 1 - r);
    for (size_t b = 0; b < source.rows[i].size(); ++b) {
      if (source.rows[i][b] != '#') continue;
      stored[b / 8] = static_cast<uint8_t>(stored[b / 8] | (1u << (b % 8)));
      ++total;
    }
  }
  file->regions.push_back({source.words[0], source.words[1], source.words[2], source.words[3],
                           static_cast<int32_t>(width), static_cast<int32_t>(height), total,
                           static_cast<int32_t>(offset)});
  return true;
}

bool WriteSealRegions(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error) {
  sealregion::File file;
  std::optional<SealSource> open;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const std::string where = "row " + std::to_string(r + 1) + ": ";
    if (row.empty() || row[0].empty() || row[0].rfind("//", 0) == 0) continue;
    if (row[0] == "region") {
      if (open && !CloseSealRegion(*open, &file, error)) return false;
      SealSource next{{}, 0, {}, r + 1};
      if (row.size() != 6) {
        *error = where + "a region has 6 cells";
        return false;
      }
      for (size_t i = 0; i < 4; ++i)
        if (!Integer(row[i + 1], &next.words[i])) {
          *error = where + "cell " + std::to_string(i + 2) + " is no number";
          return false;
        }
      if (!Integer(row[5], &next.floors) || next.floors < 1) {
        *error = where + "a region has at least one floor";
        return false;
      }
      open = next;
    } else if (row[0] == "mask") {
      if (!open) {
        *error = where + "a mask row before any region";
        return false;
      }
      if (row.size() != 2 || row[1].find_first_not_of("#.") != std::string::npos) {
        *error = where + "a mask row is one cell of '#' and '.'";
        return false;
      }
      open->rows.push_back(row[1]);
    } else {
      *error = where + "a row is \"region\" or \"mask\"";
      return false;
    }
  }
  if (!open) {
    *error = "no regions";
    return false;
  }
  if (!CloseSealRegion(*open, &file, error)) return false;
  *out = sealregion::Write(file);
  return true;
}

bool Skipped(const std::vector<std::string>& row) {
  return row.empty() || (row.size() == 1 && row[0].empty()) || (!row[0].empty() && row[0][0] == '#');
}

bool ReadShops(const csv::Rows& rows, shoptable::ShopFile* file, std::string* error) {
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (Skipped(row)) continue;
    const std::string where = "row " + std::to_string(r + 1) + ": ";
    const std::string& kind = row[0];
    auto cell = [&row](size_t i) { return i < row.size() ? row[i] : std::string(); };
    if (kind == "state") {
      file->stateFlags.push_back(cell(1));
    } else if (kind == "shop") {
      file->shops.push_back(shoptable::Shop{cell(1), cell(2), cell(3), cell(4), {}, {}, {}, {}});
    } else if (kind == "tab" || kind == "good") {
      if (file->shops.empty()) {
        *error = where + "a " + kind + " before any shop";
        return false;
      }
      shoptable::Shop& shop = file->shops.back();
      if (kind == "tab") {
        shop.tabs.push_back(shoptable::Tab{cell(1), cell(2), cell(3)});
      } else {
        int32_t tab = 0;
        if (!Integer(cell(1), &tab)) {
          *error = where + "a good's tab is no number";
          return false;
        }
        shop.goods.push_back(shoptable::Good{cell(2), cell(3), cell(4), cell(5), cell(6), tab});
      }
    } else {
      *error = where + "unknown row kind \"" + kind + "\"";
      return false;
    }
  }
  return true;
}

bool ReadMixes(const csv::Rows& rows, shoptable::MixFile* file, std::string* error) {
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (Skipped(row)) continue;
    if (row.size() != 11) {
      *error = "row " + std::to_string(r + 1) + ": a recipe has 11 cells";
      return false;
    }
    shoptable::Recipe recipe;
    for (size_t i = 0; i < 11; ++i) recipe.cells[i] = row[i];
    file->recipes.push_back(recipe);
  }
  return true;
}

int WriteShopSources(const char* shopsPath, const char* mixesPath, const char* shopsOut, const char* mixesOut) {
  std::string texts[2], error;
  const char* paths[2] = {shopsPath, mixesPath};
  csv::Rows rows[2];
  for (int i = 0; i < 2; ++i) {
    if (!tools::ReadFile(paths[i], &texts[i])) {
      std::fprintf(stderr, "tbbc: cannot read %s\n", paths[i]);
      return 1;
    }
    if (!csv::Parse(texts[i], &rows[i], &error)) {
      std::fprintf(stderr, "tbbc: %s: %s\n", paths[i], error.c_str());
      return 1;
    }
  }
  shoptable::ShopFile shops;
  shoptable::MixFile mixes;
  if (!ReadShops(rows[0], &shops, &error)) {
    std::fprintf(stderr, "tbbc: %s: %s\n", shopsPath, error.c_str());
    return 1;
  }
  if (!ReadMixes(rows[1], &mixes, &error)) {
    std::fprintf(stderr, "tbbc: %s: %s\n", mixesPath, error.c_str());
    return 1;
  }
  const bool ok = tools::WriteFile("tbbc", shopsOut, shoptable::WriteShops(shops));
  return ok && tools::WriteFile("tbbc", mixesOut, shoptable::WriteMixes(mixes)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"tbbc",
                           "usage: tbbc [--plain | --records | --tips | --timeattack | --sealregions | --skills | --equip] IN.csv "
                           "OUT | "
                           "tbbc --no-shops SHOPS MIXES | "
                           "tbbc --shops SHOPS.csv MIXES.csv SHOPS MIXES",
                           "Compiles a CSV table into the engine's compiled table, packed or, with --plain, plain; "
                           "with --records, writes the rows' typed cells as a binary table of records; with --tips, "
                           "writes the loading tips table; with --timeattack, the time-attack table; with --sealregions, "
                           "the map's seal regions from their mask rows; with --skills, the skill table's keyword text; with "
                           "--equip, the compiled equipment table; with --no-shops, writes empty shop and mixing tables; with "
                           "--shops, writes them from their two sources."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc == 4 && std::string(argv[1]) == "--no-shops") {
    if (tools::UsageRefusesPaths(usage, {argv[2], argv[3]})) return 2;
    const bool shops = tools::WriteFile("tbbc", argv[2], shoptable::WriteShops({}));
    return shops && tools::WriteFile("tbbc", argv[3], shoptable::WriteMixes({})) ? 0 : 1;
  }
  if (argc == 6 && std::string(argv[1]) == "--shops") {
    if (tools::UsageRefusesPaths(usage, {argv[2], argv[3], argv[4], argv[5]})) return 2;
    return WriteShopSources(argv[2], argv[3], argv[4], argv[5]);
  }
  bool plain = false, records = false, tips = false, timeAttack = false, seals = false, skills = false,
       equip = false;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "--plain" || std::string(argv[1]) == "--records" ||
                   std::string(argv[1]) == "--tips" || std::string(argv[1]) == "--timeattack" ||
                   std::string(argv[1]) == "--sealregions" || std::string(argv[1]) == "--skills" ||
                   std::string(argv[1]) == "--equip")) {
    plain = std::string(argv[1]) == "--plain";
    tips = std::string(argv[1]) == "--tips";
    timeAttack = std::string(argv[1]) == "--timeattack";
    seals = std::string(argv[1]) == "--sealregions";
    skills = std::string(argv[1]) == "--skills";
    equip = std::string(argv[1]) == "--equip";
    records = !plain && !tips && !timeAttack && !seals && !skills && !equip;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[first], argv[first + 1]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[first], &text)) {
    std::fprintf(stderr, "tbbc: cannot read %s\n", argv[first]);
    return 1;
  }
  csv::Rows rows;
  if (!csv::Parse(text, &rows, &error)) {
    std::fprintf(stderr, "tbbc: %s: %s\n", argv[first], error.c_str());
    return 1;
  }
  if (tips || timeAttack || seals || skills || equip) {
    std::vector<uint8_t> bytes;
    const bool written = tips         ? WriteTips(rows, &bytes, &error)
                         : timeAttack ? WriteTimeAttack(rows, &bytes, &error)
                         : skills     ? WriteSkills(rows, &bytes, &error)
                         : equip      ? WriteEquip(rows, &bytes, &error)
                                      : WriteSealRegions(rows, &bytes, &error);
    if (!written) {
      std::fprintf(stderr, "tbbc: %s: %s\n", argv[first], error.c_str());
      return 1;
    }
    return tools::WriteFile("tbbc", argv[first + 1], bytes) ? 0 : 1;
  }
  if (records) {
    std::vector<uint8_t> bytes;
    if (!records::Write(rows, &bytes, &error)) {
      std::fprintf(stderr, "tbbc: %s: %s\n", argv[first], error.c_str());
      return 1;
    }
    return tools::WriteFile("tbbc", argv[first + 1], bytes) ? 0 : 1;
  }
  if (rows.empty()) {
    std::fprintf(stderr, "tbbc: %s: no rows\n", argv[first]);
    return 1;
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (const std::string& cell : rows[r])
      if (cell.find('\0') != std::string::npos) {
        std::fprintf(stderr, "tbbc: %s: row %zu: a cell holds a NUL byte\n", argv[first], r + 1);
        return 1;
      }
  const ccsv::Table table = ccsv::FromRows(rows);
  const ccsv::Bytes bytes = plain ? ccsv::Plain(table) : ccsv::Packed(table);
  return tools::WriteFile("tbbc", argv[first + 1], bytes) ? 0 : 1;
}
