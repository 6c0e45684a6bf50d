// The shop and mixing tables read from the files the table writer makes, through the file
// cache: the cell rules, the tab links, the recipes' pairs and rank-up flag, the state nibbles,
// and damaged files refused with their message and no read outside the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "menu9/menu9_system.h"
#include "menu9/shop_tables.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/menu9_items.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/script_text.h"
#include "writers/shop_table_writer.h"

namespace shop_tables_test {
namespace {

using shoptable::Bytes;

void PutLe32(Bytes* b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
int32_t Le32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

// One buy shop of two tabs whose goods show the cell rules.
shoptable::ShopFile CellShop() {
  shoptable::ShopFile f;
  f.stateFlags = {"300", "301"};
  shoptable::Shop shop{"SHOP_ARMS", "0", "Armoury", "2", {}, {}, {}, {}};
  shop.tabs = {{"3", "0", ""}, {"KIND_RING", "2+3", "00"}};
  shop.goods = {
      {"10", "", "0", "", "", 0},        // empty and "0": 0 and no condition
      {"11", "1+1", "00", "/x", "0", 1},  // "00" compiles; "/x" and 0 absent
      {"12", "8", "1", "13", "120", 1},
      {"13", "0", "", "4", "/", -1},      // tab -1: in no tab
      {"14", "0", "", "", "", 2},         // tab N: in no tab
  };
  f.shops = {shop, {"62", "6", "Odd", "9", {}, {}, {}, {}}};
  return f;
}

// The harness's game with the script definitions the cells name and the expression language's
// token mode.
class ShopTablesTest : public testing::Test {
 protected:
  void SetUp() override {
    started_ = FileSystemStarted();
    if (!started_) CaptureStdout([] { FileSystemStart(); });
    PathStateClear(&paths_);
    PathStateSetAllFolders(&paths_, dir_.path().c_str());
    InstallPathState(&paths_);
    scripts_.Init();
    (dir_.path() + "/").copy(scripts_.dataRoot, sizeof scripts_.dataRoot - 1);
    dir_.Write("script/inccc.scp", "#include \"script/shopsyms.scp\"\r\n");
    dir_.Write("script/shopsyms.scp", "#define SHOP_ARMS 61\r\n#define KIND_RING 5\r\n");
    calc_.manager = &scripts_;
    calc_.mode = scripts_.LoadModeFile((std::string(VELMARCH_TABLE_DATA) + "/opepunc.txt").c_str(), "OPEPUNC");
    scripts_.OpenMode(kScrNormalMode, &normal_);
    symbols_ = scripts_.LoadText(DataPath(&paths_, "script/inccc.scp"), normal_);
    SetCalcSymbolText(&scripts_, symbols_);
    h_.game()->scriptText = &scripts_;
    h_.game()->motionCalc = &calc_;
  }
  void TearDown() override {
    h_.game()->scriptText = nullptr;
    h_.game()->motionCalc = nullptr;
    SetCalcSymbolText(nullptr, -1);
    scripts_.ReleaseText(symbols_, 0);
    scripts_.CloseMode(normal_);
    scripts_.Shutdown();
    InstallPathState(nullptr);
    if (!started_) FileSystemEnd();
  }
  Menu9System* S() { return h_.system(); }
  // Loads the pair; the log lines written meanwhile go to log_.
  bool Load(const Bytes& shops, const Bytes& mixes) {
    h_.shopTables().Set(shops, mixes);
    bool ok = false;
    log_ = CaptureStdout([&] { ok = LoadShopTables(S()); });
    return ok;
  }
  Menu9Harness h_;
  std::string log_;
  TempDir dir_{"ShopTables"};
  PathState paths_{};
  ScrOperatorBase scripts_;
  CalcText calc_;
  int32_t normal_ = -1, symbols_ = -1;
  bool started_ = false;
};

TEST_F(ShopTablesTest, EmptyTablesLoadAndTheMenuRootsExist) {
  ASSERT_NE(Menu9Shops(S()), nullptr);
  EXPECT_EQ(Menu9Shops(S())->count, 0);
  ASSERT_NE(Menu9Mixes(S()), nullptr);
  EXPECT_EQ(Menu9Mixes(S())->count, 0);
  for (CMenu9BaseNode* layer : S()->layers) EXPECT_NE(layer, nullptr);
  EXPECT_EQ(Menu9FindShop(61, S()), nullptr);
}

TEST_F(ShopTablesTest, CellRulesTabLinksAndShopTypes) {
  ASSERT_TRUE(Load(shoptable::WriteShops(CellShop()), shoptable::WriteMixes({})));
  EXPECT_EQ(log_, "");
  const ShopRecord* shop = Menu9FindShop(61, S());
  ASSERT_EQ(Menu9Shops(S())->count, 2);
  ASSERT_NE(shop, nullptr);
  EXPECT_STREQ(shop->name, "Armoury");
  EXPECT_EQ(shop->type, kShopBuy);
  EXPECT_EQ(shop->emblem, 2);
  ASSERT_EQ(shop->tabCount, 2);
  const ShopTab& first = shop->tabs[0];
  const ShopTab& second = shop->tabs[1];
  EXPECT_EQ(first.kind, 3);
  EXPECT_EQ(first.value, 0);
  EXPECT_EQ(first.program, nullptr);
  EXPECT_EQ(second.kind, 5);
  EXPECT_EQ(second.value, 5);
  EXPECT_NE(second.program, nullptr);
  EXPECT_GT(second.programSize, 0);
  EXPECT_FALSE(Menu9ProgramHolds(second.program, second.programSize));  // "00" is 0

  // Goods in file order follow the tabs in one block.
  const ShopGood* goods = shop->tabs[0].goods;
  ASSERT_NE(goods, nullptr);
  const struct {
    int32_t item, flags, stateId, price;
    bool program;
  } cases[] = {{10, 0, -1, -1, false}, {11, 2, -1, -1, true}, {12, 8, 13, 120, true}, {13, 0, 4, -1, false},
               {14, 0, -1, -1, false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(goods[i].itemId, cases[i].item);
    EXPECT_EQ(goods[i].flags, cases[i].flags);
    EXPECT_EQ(goods[i].stateId, cases[i].stateId);
    EXPECT_EQ(goods[i].price, cases[i].price);
    EXPECT_EQ(goods[i].program != nullptr, cases[i].program);
  }
  EXPECT_TRUE(Menu9ProgramHolds(goods[2].program, goods[2].programSize));
  // Tab -1 and tab N belong to no tab.
  EXPECT_EQ(first.goodsCount, 1);
  EXPECT_EQ(first.goods, &goods[0]);
  EXPECT_EQ(second.goodsCount, 2);
  EXPECT_EQ(second.goods, &goods[1]);

  const ShopRecord* odd = Menu9FindShop(62, S());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->type, -1);
  EXPECT_EQ(odd->tabCount, 0);
}

// Goods of one tab spread through the shop (a file the writer of the table should not make)
// still load, each condition compiled once into its own place of the program buffer.
TEST_F(ShopTablesTest, ScatteredGoodsOfATabCompileEachConditionOnce) {
  shoptable::ShopFile f;
  shoptable::Shop shop{"70", "0", "Mixed", "0", {{"1", "0", "1"}, {"2", "0", "1"}}, {}, {}, {}};
  for (int32_t g = 0; g < 4; ++g)
    shop.goods.push_back({std::to_string(20 + g), "0", "2 > 1", "", "", g % 2});  // tabs 0, 1, 0, 1
  f.shops = {shop};
  ASSERT_TRUE(Load(shoptable::WriteShops(f), shoptable::WriteMixes({})));
  const ShopRecord* s = Menu9FindShop(70, S());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->tabs[0].goodsCount, 2);
  EXPECT_EQ(s->tabs[1].goodsCount, 2);
  const auto* programs = static_cast<const uint8_t*>(S()->shopTables[kMenu9ShopPrograms]);
  const size_t bytes = S()->shopTableSizes[kMenu9ShopPrograms];
  std::vector<const uint8_t*> seen;
  auto inBuffer = [&](const uint8_t* p, int32_t size) {
    return p && p >= programs && p + size <= programs + bytes;
  };
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_TRUE(inBuffer(s->tabs[t].program, s->tabs[t].programSize));
    seen.push_back(s->tabs[t].program);
  }
  const ShopGood* goods = s->tabs[0].goods;
  for (int32_t g = 0; g < 4; ++g) {
    EXPECT_TRUE(inBuffer(goods[g].program, goods[g].programSize)) << g;
    EXPECT_TRUE(Menu9ProgramHolds(goods[g].program, goods[g].programSize)) << g;
    seen.push_back(goods[g].program);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(ShopTablesTest, RecipesMergeIngredientsAndMarkRankUps) {
  Menu9ItemWorld w(h_);
  w.Category(11, {32});  // kind 32 is of the rank-up class
  w.Item(5, 7);
  w.Item(9, 32);
  shoptable::MixFile mixes;
  mixes.recipes = {{{"1", "20", "50", "5", "5", "7", "0", "1", "2", "0", "4"}},
                   {{"2", "21", "0", "9", "", "", "", "1", "", "", ""}}};
  ASSERT_TRUE(Load(shoptable::WriteShops({}), shoptable::WriteMixes(mixes)));
  const MixRecipe* plain = Menu9FindRecipe(1, S());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->product, 20);
  EXPECT_EQ(plain->fee, 50);
  ASSERT_EQ(plain->pairCount, 1);  // (5, 1) and (5, 2) merge; (7, 0) and (0, 4) are dropped
  EXPECT_EQ(plain->pairs[0].item, 5);
  EXPECT_EQ(plain->pairs[0].count, 3);
  EXPECT_EQ(plain->flags, 0);
  const MixRecipe* rankUp = Menu9FindRecipe(2, S());
  ASSERT_NE(rankUp, nullptr);
  EXPECT_EQ(rankUp->flags & 1, 1);
}

TEST_F(ShopTablesTest, StateNibblesLiveInTheListedFlags) {
  ASSERT_TRUE(Load(shoptable::WriteShops(CellShop()), shoptable::WriteMixes({})));
  const Menu9NibbleFlags* states = Menu9ShopStates(S());
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states->count, 16);
  h_.Flag(301) = 0;
  states->Set(13, 2);
  EXPECT_EQ(h_.Flag(301), 2 << 20);  // the second flag, bits 20-23
  EXPECT_EQ(h_.Flag(300), 0);
  EXPECT_EQ(states->Get(13), 2);
  h_.Flag(302) = -1;
  states->Set(16, 5);  // past D x 8: never written, reads 0
  EXPECT_EQ(h_.Flag(302), -1);
  EXPECT_EQ(states->Get(16), 0);
}

// The store cannot open without its table: a missing one, one of another format and one cut in
// its header are each named (the refusals are told once a run, so each case starts one).
TEST_F(ShopTablesTest, MissingAndForeignFilesAreNamed) {
  ResetRefusedFiles();
  EXPECT_FALSE(Load({}, shoptable::WriteMixes({})));
  EXPECT_NE(log_.find("text/shop9.tbb: not found"), std::string::npos) << log_;
  EXPECT_EQ(Menu9Shops(S()), nullptr);
  EXPECT_NE(Menu9Mixes(S()), nullptr);
  Bytes wrongFormat = shoptable::WriteShops({});
  PutLe32(&wrongFormat, 0, 0x00010001);
  ResetRefusedFiles();
  EXPECT_FALSE(Load(wrongFormat, shoptable::WriteMixes({})));
  EXPECT_NE(log_.find("text/shop9.tbb: not a store table (format word 65537)"), std::string::npos) << log_;
  ResetRefusedFiles();
  EXPECT_FALSE(Load(Bytes(40, 0), shoptable::WriteMixes({})));
  EXPECT_NE(log_.find("text/shop9.tbb: cut short in its 48-byte header"), std::string::npos) << log_;
  ResetRefusedFiles();
}

// Every damaged file is refused whole with its table's message; AddressSanitizer sees no read
// outside the block.
TEST_F(ShopTablesTest, DamagedFilesAreRefusedWithTheirMessage) {
  const Bytes good = shoptable::WriteShops(CellShop());
  const size_t firstShop = static_cast<size_t>(Le32(good, 0x18));
  const size_t strings = static_cast<size_t>(Le32(good, 0x28));
  auto patched = [&](size_t at, int32_t v) {
    Bytes b = good;
    PutLe32(&b, at, v);
    return b;
  };
  auto counts = [&](int16_t tabs, int16_t goods) {
    Bytes b = good;
    b[firstShop + 16] = static_cast<uint8_t>(tabs), b[firstShop + 17] = static_cast<uint8_t>(tabs >> 8);
    b[firstShop + 18] = static_cast<uint8_t>(goods), b[firstShop + 19] = static_cast<uint8_t>(goods >> 8);
    return b;
  };
  // Cut short inside the goods: the records claim more than the body holds.
  const Bytes shortBody(good.begin(), good.begin() + static_cast<long>(firstShop + 60));
  const struct {
    const char* what;
    Bytes file;
  } shops[] = {
      {"a shop count past the block", patched(4, 1000)},
      {"a negative shop count", patched(4, -1)},
      {"a negative N", counts(-1, 5)},
      {"a huge M", counts(2, 0x7FFF)},
      {"a cell outside the string area", patched(firstShop + 8, static_cast<int32_t>(good.size() - strings + 10))},
      {"a negative cell", patched(firstShop, -60)},
      {"a state-flag count past the block", patched(48, 0x40000000)},
      {"a string area past the block", patched(0x28, static_cast<int32_t>(good.size() + 1))},
      {"a first shop past the block", patched(0x18, static_cast<int32_t>(good.size()))},
      {"a short body", shortBody},
  };
  // A cut text: the last cell's text loses its NUL.
  Bytes cutText = good;
  cutText.back() = 'x';
  for (const auto& c : shops) {
    SCOPED_TRACE(c.what);
    ResetRefusedFiles();
    EXPECT_FALSE(Load(c.file, shoptable::WriteMixes({})));
    EXPECT_EQ(log_.rfind("!Err! shoptable: read error!!\n", 0), 0u) << log_;
    EXPECT_NE(log_.find("text/shop9.tbb: its"), std::string::npos) << log_;
    EXPECT_EQ(Menu9Shops(S()), nullptr);
    EXPECT_EQ(Menu9ShopStates(S()), nullptr);
    EXPECT_NE(Menu9Mixes(S()), nullptr);
  }
  ResetRefusedFiles();
  EXPECT_FALSE(Load(cutText, shoptable::WriteMixes({})));
  EXPECT_EQ(log_.rfind("!Err! shoptable: read error!!\n", 0), 0u) << log_;

  shoptable::MixFile oneRecipe;
  oneRecipe.recipes = {{{"1", "20", "50", "5", "", "", "", "1", "", "", ""}}};
  Bytes mix = shoptable::WriteMixes(oneRecipe);
  Bytes mixCount = mix;
  PutLe32(&mixCount, 4, 0x10000000);
  Bytes mixCell = mix;
  PutLe32(&mixCell, 48 + 4, 1 << 20);
  for (const Bytes* bad : {&mixCount, &mixCell}) {
    ResetRefusedFiles();
    EXPECT_FALSE(Load(shoptable::WriteShops({}), *bad));
    EXPECT_EQ(log_.rfind("!Err! mixitemtable: read error!!\n", 0), 0u) << log_;
    EXPECT_NE(log_.find("text/mixitem9.tbb: its records do not build"), std::string::npos) << log_;
    EXPECT_EQ(Menu9Mixes(S()), nullptr);
    EXPECT_NE(Menu9Shops(S()), nullptr);
  }
  ResetRefusedFiles();
}

}  // namespace
}  // namespace shop_tables_test

namespace shop_tables_test {
namespace {

// The area change's reset empties every layer at once, clears the quest-board mask and, only
// when kept, takes the camp memory's eight notes words (13-20) back from the context.
TEST(Menu9AreaReset, EmptiesTheLayersAndKeepsTheCampWordsOnlyWhenAsked) {
  Menu9Harness h;
  Menu9System* s = h.system();
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    for (int32_t layer : {0, 1, 2, 4}) {
      const Menu9ScreenHandle screen = Menu9OpenScreen(s, layer, 0, false);
      ASSERT_NE(Menu9ScreenByHandle(s, screen), nullptr);
      Menu9ScreenByHandle(s, screen)->node->OpenTree(true, true, true, 0);
    }
    h.game()->questBoard = 6;
    int32_t before[kMenu9CampMemory / 4];
    for (int32_t i = 0; i < kMenu9CampMemory / 4; ++i) before[i] = 1000 + i;
    std::memcpy(s->campMemory, before, sizeof before);
    for (int32_t i = 0; i < kCampMenuKeptWords; ++i) h.game()->campMenuWords[i] = -1 - i;
    Menu9ResetForAreaChange(s, keep);
    for (CMenu9BaseNode* layer : s->layers) {
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->firstChild, nullptr);
    }
    EXPECT_EQ(h.game()->questBoard, 0);
    int32_t after[kMenu9CampMemory / 4];
    std::memcpy(after, s->campMemory, sizeof after);
    for (int32_t i = 0; i < kMenu9CampMemory / 4; ++i)
      EXPECT_EQ(after[i], keep && i >= 13 && i < 21 ? -1 - (i - 13) : 1000 + i) << i;
  }
}

}  // namespace
}  // namespace shop_tables_test
