// Writer of the shop and mixing tables ("text/shop9.tbb", "text/mixitem9.tbb"): a 48-byte header
// (format word 0x00010002, the record count, the state-flag list's offset at 0x10, the first
// shop's at 0x18, the string area's at 0x28), then the records, whose cells are offsets of
// NUL-terminated texts in the string area at the end. The shop file carries the state-flag list
// right after the header; the mixing file's 44-byte recipes start at byte 48. Plain standard C++.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shoptable {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFormat = 0x00010002u;
constexpr size_t kHeaderBytes = 48;
constexpr size_t kShopFixedBytes = 20;
constexpr size_t kTabBytes = 12;
constexpr size_t kGoodBytes = 24;
constexpr size_t kRecipeBytes = 44;

struct Tab {
  std::string kind, value, condition;
};

struct Good {
  std::string item, flags, condition, state, price;
  int32_t tab = 0;  // a plain number, not a cell
};

struct Shop {
  std::string id, type, name, emblem;
  std::vector<Tab> tabs;
  std::vector<Good> goods;
  // Stored in place of the real counts, for files that lie about their records.
  std::optional<int16_t> storedTabs, storedGoods;
};

struct ShopFile {
  std::vector<std::string> stateFlags;  // expressions giving game-flag numbers
  std::vector<Shop> shops;
  std::optional<int32_t> storedCount;
};

// Cells in file order: id, product, fee, the four items, the four counts.
struct Recipe {
  std::array<std::string, 11> cells;
};

struct MixFile {
  std::vector<Recipe> recipes;
  std::optional<int32_t> storedCount;
};

Bytes WriteShops(const ShopFile& file);
Bytes WriteMixes(const MixFile& file);

}  // namespace shoptable
