// The shop and mixing tables as the menus read them ("text/shop9.tbb", "text/mixitem9.tbb"),
// made by the table writer and put into the file cache under their names while the record
// lives, so that a menu system started meanwhile loads them. A file given no bytes is absent.
#pragma once
#include <cstring>

#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "writers/shop_table_writer.h"

class CachedShopTables {
 public:
  CachedShopTables() : CachedShopTables(shoptable::WriteShops({}), shoptable::WriteMixes({})) {}
  CachedShopTables(const shoptable::Bytes& shops, const shoptable::Bytes& mixes) { Set(shops, mixes); }
  ~CachedShopTables() {
    FileCacheRemove(kShops);
    FileCacheRemove(kMixes);
  }
  CachedShopTables(const CachedShopTables&) = delete;
  CachedShopTables& operator=(const CachedShopTables&) = delete;

  void Set(const shoptable::Bytes& shops, const shoptable::Bytes& mixes) {
    Put(kShops, shops);
    Put(kMixes, mixes);
  }

 private:
  static constexpr const char* kShops = "shop9.tbb";
  static constexpr const char* kMixes = "mixitem9.tbb";
  static void Put(const char* name, const shoptable::Bytes& bytes) {
    FileCacheRemove(name);
    if (bytes.empty()) return;
    void* block = MemAlloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    if (FileCacheAdd(name, block, static_cast<int32_t>(bytes.size()), 1) != 0) MemFree(block);
  }
};
