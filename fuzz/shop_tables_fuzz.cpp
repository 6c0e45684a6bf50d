// Arbitrary bytes as the two shop table files: the first two bytes say how many of the rest are
// the shop file, the others are the mixing file. Both load on a menu system of a game whose
// script definitions name a few symbols; whatever loads is walked (every shop, tab, good and
// recipe, each condition run, the state nibbles read) and freed. Seeds are writer-made pairs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "fuzz_support.h"
#include "game/game_context.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/shop_tables.h"
#include "script_world.h"
#include "writers/shop_table_writer.h"

namespace {

struct World : fuzz::ScriptTextWorld {
  GameContext* context = nullptr;
  std::unique_ptr<Menu9System> system = std::make_unique<Menu9System>();

  World() : ScriptTextWorld("velmarch_shop_tables_fuzz") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/script");
    const std::string include = "#include \"script/syms.scp\"\r\n";
    const std::string syms = "#define SHOP_A 61\r\n#define HALF 0.5\r\nenum { V1 = 3, V2 }\r\n";
    fuzz::WriteFile(root + "/script/inccc.scp", reinterpret_cast<const uint8_t*>(include.data()), include.size());
    fuzz::WriteFile(root + "/script/syms.scp", reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    Start();
    context = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    context->scriptText = manager.get();
    GetMenu9Area().game = context;
    GetMenu9Area().system = system.get();
  }
  ~World() {
    GetMenu9Area().game = nullptr;
    GetMenu9Area().system = nullptr;
    Menu9FreeTables(system.get());
    context->~GameContext();
    MemFree(context);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Bytes Pair(const shoptable::Bytes& shops, const shoptable::Bytes& mixes) {
  fuzz::Bytes out{static_cast<uint8_t>(shops.size()), static_cast<uint8_t>(shops.size() >> 8)};
  out.insert(out.end(), shops.begin(), shops.end());
  out.insert(out.end(), mixes.begin(), mixes.end());
  return out;
}

fuzz::Seeds MakeSeeds() {
  shoptable::ShopFile shops;
  shops.stateFlags = {"300", "V2 + 1"};
  shoptable::Shop buy{"SHOP_A", "0", "Arms", "2", {}, {}, {}, {}};
  buy.tabs = {{"3", "0", ""}, {"V1", "2+3", "00"}};
  buy.goods = {{"10", "", "0", "", "", 0}, {"11", "1|8", "V1 > 2", "13", "120", 1}, {"12", "0", "", "/x", "0", -1}};
  shops.shops = {buy, {"62", "6", "Odd", "9", {}, {}, {}, {}}};
  shoptable::MixFile mixes;
  mixes.recipes = {{{"1", "20", "50", "5", "5", "7", "0", "1", "2", "0", "4"}},
                   {{"2", "21", "HALF", "9", "", "", "", "1", "", "", ""}}};
  return {
      {"pair", Pair(shoptable::WriteShops(shops), shoptable::WriteMixes(mixes))},
      {"empty", Pair(shoptable::WriteShops({}), shoptable::WriteMixes({}))},
  };
}

size_t g_sink = 0;

void Walk(const Menu9System* s) {
  if (const ShopTable* shops = Menu9Shops(s))
    for (int32_t i = 0; i < shops->count; ++i) {
      const ShopRecord& shop = shops->shops[i];
      // Summed as unsigned: the fields are whatever the file holds.
      g_sink += static_cast<size_t>(shop.id) + static_cast<size_t>(shop.type) + static_cast<size_t>(shop.emblem) +
                std::strlen(shop.name);
      for (int32_t t = 0; t < shop.tabCount; ++t) {
        const ShopTab& tab = shop.tabs[t];
        g_sink += Menu9ProgramHolds(tab.program, tab.programSize) ? 1 : 0;
        for (int32_t g = 0; g < tab.goodsCount; ++g) {
          const ShopGood& good = tab.goods[g];
          g_sink += static_cast<size_t>(good.itemId) + static_cast<size_t>(good.price) + static_cast<size_t>(good.stateId);
          g_sink += Menu9ProgramHolds(good.program, good.programSize) ? 1 : 0;
        }
      }
    }
  if (const MixTable* mixes = Menu9Mixes(s))
    for (int32_t i = 0; i < mixes->count; ++i)
      for (int32_t k = 0; k < mixes->recipes[i].pairCount; ++k) g_sink += static_cast<size_t>(mixes->recipes[i].pairs[k].count);
  if (const Menu9NibbleFlags* states = Menu9ShopStates(s))
    for (int32_t k : {-1, 0, 13, states->count - 1, states->count}) g_sink += static_cast<size_t>(states->Get(k));
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(static_cast<size_t>(data[0] | (data[1] << 8)), size - 2);
  const std::string shops = world.root + "/text/shop9.tbb", mixes = world.root + "/text/mixitem9.tbb";
  fuzz::WriteFile(shops, data + 2, split);
  fuzz::WriteFile(mixes, data + 2 + split, size - 2 - split);
  LoadShopTables(world.system.get());
  Walk(world.system.get());
  Menu9FreeTables(world.system.get());
  std::remove(shops.c_str());
  std::remove(mixes.c_str());
  return 0;
}
