#include "writers/shop_table_writer.h"

namespace shoptable {

namespace {

void PutShopLe32(Bytes* b, size_t at, uint32_t v) {
  if (b->size() < at + 4) b->resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendShopLe32(Bytes* b, uint32_t v) { PutShopLe32(b, b->size(), v); }

void AppendShopLe16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

// The string area: offset 0 holds the empty text that every empty cell names.
struct Strings {
  std::string area = std::string(1, '\0');
  uint32_t Add(const std::string& text) {
    if (text.empty()) return 0;
    const auto at = static_cast<uint32_t>(area.size());
    area += text;
    area += '\0';
    return at;
  }
};

void Finish(Bytes* out, const Strings& strings) {
  PutShopLe32(out, 0x28, static_cast<uint32_t>(out->size()));
  out->insert(out->end(), strings.area.begin(), strings.area.end());
}

}  // namespace

Bytes WriteShops(const ShopFile& file) {
  Bytes out(kHeaderBytes, 0);
  Strings strings;
  PutShopLe32(&out, 0, kFormat);
  PutShopLe32(&out, 4, static_cast<uint32_t>(file.storedCount.value_or(static_cast<int32_t>(file.shops.size()))));
  PutShopLe32(&out, 0x10, static_cast<uint32_t>(out.size()));
  AppendShopLe32(&out, static_cast<uint32_t>(file.stateFlags.size()));
  for (const std::string& flag : file.stateFlags) AppendShopLe32(&out, strings.Add(flag));
  PutShopLe32(&out, 0x18, static_cast<uint32_t>(out.size()));
  for (const Shop& shop : file.shops) {
    for (const std::string* cell : {&shop.id, &shop.type, &shop.name, &shop.emblem})
      AppendShopLe32(&out, strings.Add(*cell));
    AppendShopLe16(&out, static_cast<uint16_t>(shop.storedTabs.value_or(static_cast<int16_t>(shop.tabs.size()))));
    AppendShopLe16(&out, static_cast<uint16_t>(shop.storedGoods.value_or(static_cast<int16_t>(shop.goods.size()))));
    for (const Tab& tab : shop.tabs)
      for (const std::string* cell : {&tab.kind, &tab.value, &tab.condition}) AppendShopLe32(&out, strings.Add(*cell));
    for (const Good& good : shop.goods) {
      for (const std::string* cell : {&good.item, &good.flags, &good.condition, &good.state, &good.price})
        AppendShopLe32(&out, strings.Add(*cell));
      AppendShopLe32(&out, static_cast<uint32_t>(good.tab));
    }
  }
  Finish(&out, strings);
  return out;
}

Bytes WriteMixes(const MixFile& file) {
  Bytes out(kHeaderBytes, 0);
  Strings strings;
  PutShopLe32(&out, 0, kFormat);
  PutShopLe32(&out, 4, static_cast<uint32_t>(file.storedCount.value_or(static_cast<int32_t>(file.recipes.size()))));
  for (const Recipe& recipe : file.recipes)
    for (const std::string& cell : recipe.cells) AppendShopLe32(&out, strings.Add(cell));
  Finish(&out, strings);
  return out;
}

}  // namespace shoptable
