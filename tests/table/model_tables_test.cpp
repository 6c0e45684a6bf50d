#include "table/model_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/unpack.h"
#include "model/node.h"
#include "script_test_support.h"
#include "support/capture.h"
#include "support/it3_writer.h"
#include "support/mtb_writer.h"
#include "table/motion_pool.h"
#include "writers/lz_writer.h"

namespace {

// A data root installed as every folder, with an object-set table and a reader pool over it.
struct ModelWorld : ScriptTexts {
  PathState paths{};
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  TCMemMgr pool{};
  std::string root;

  ModelWorld() {
    root = dir.path();
    PathStateClear(&paths);
    PathStateSetAllFolders(&paths, root.c_str());
    InstallPathState(&paths);
    MotionPoolCreate(&pool);
    ObjectSetServices services{};
    services.scriptText = manager.get();
    services.dataRoot = root.c_str();
    services.motScrPool = &pool;
    ObjectSetTableInit(table.get(), services);
  }
  ~ModelWorld() {
    ObjectSetTableDestroy(table.get());
    MotionPoolDestroy(&pool);
    InstallPathState(nullptr);
  }
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    dir.Write(relative, std::string(bytes.begin(), bytes.end()));
  }
};

std::vector<uint8_t> TinyModel(const std::string& name) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody(name, identity, 0));
  return w.Data();
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& data) { return lz::PackSingle(data.data(), data.size()); }

// Two motion definitions with one base name load one reader; the records keep their first
// 224 bytes each.
TEST(PcTable, LoadsRecordsAndSharesReadersByBaseName) {
  ModelWorld w;
  w.Put("chr/pc/hero.mtb", mtb::File({{"a", {}}}));
  std::vector<uint8_t> records(kPcEntryCount * kPcRecordBytes);
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<uint8_t>(i / kPcRecordBytes + 1);
  mtb::Bytes file;
  file.Zero(16).U8(3);
  for (const std::string name : {"chr/pc/hero.mtd", "chr/pc/HERO.mtd", "chr/pc/none.mtd"})
    file.U8(static_cast<uint32_t>(name.size())).Text(name, name.size());
  file.Raw(Packed(records));
  w.Put("text/pc.tbb", file.b);
  auto pc = std::make_unique<PcTable>();
  const std::string log = CaptureStdout([&] { EXPECT_EQ(LoadPcTable(pc.get(), w.root.c_str(), &w.pool, w.table.get()), 1); });
  EXPECT_EQ(w.pool.count, 2);
  CMotionScr* hero = MotionPoolFind(&w.pool, "hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->lifetime, 2);
  EXPECT_EQ(hero->textKey, kMotionStatusCompiled);
  EXPECT_NE(log.find("File not found"), std::string::npos) << log;
  EXPECT_EQ(pc->end, -1);
  EXPECT_EQ(pc->entries[0].data[0], 1);
  EXPECT_EQ(pc->entries[19].data[223], 20);
  EXPECT_EQ(pc->entries[19].character, nullptr);

  // A missing file, and one whose records do not unpack (zeroed): named, zeroed records.
  ModelWorld empty;
  auto none = std::make_unique<PcTable>();
  std::memset(none.get(), 0xAB, sizeof *none);
  std::string told = CaptureStdout([&] { EXPECT_EQ(LoadPcTable(none.get(), empty.root.c_str(), &empty.pool, empty.table.get()), 1); });
  EXPECT_NE(told.find("cannot load " + empty.root + "/text/pc.tbb: not found"), std::string::npos) << told;
  EXPECT_EQ(none->entries[5].data[7], 0);
  empty.Put("text/pc.tbb", std::vector<uint8_t>(file.b.size(), 0));
  ResetRefusedFiles();  // a file is named once per run
  std::memset(none.get(), 0xAB, sizeof *none);
  told = CaptureStdout([&] { EXPECT_EQ(LoadPcTable(none.get(), empty.root.c_str(), &empty.pool, empty.table.get()), 1); });
  EXPECT_NE(told.find("pc.tbb: damaged (its 20 records do not unpack)"), std::string::npos) << told;
  EXPECT_EQ(none->entries[5].data[7], 0);
}

// Two records naming one model in different folders share it, a record past the file ends the
// table with a log, and an instance is a copy of its own.
TEST(IconModels, SharedByBaseNameAndBoundedByTheFile) {
  ModelWorld w;
  w.Put("icon/a/ball.it3", TinyModel("ball"));
  w.Put("icon/b/Ball.it3", TinyModel("ball2"));
  w.Put("icon/cube.it3", TinyModel("cube"));
  mtb::Bytes file;
  file.Zero(8);
  auto record = [&](int32_t slot, const std::string& name) {
    file.I32(slot).I32(static_cast<int32_t>(name.size()) + 1).Text(name, name.size() + 1);
  };
  record(3, "icon/a/ball.it3");
  record(7, "icon/b/Ball.it3");
  record(1000, "icon/cube.it3");  // no such slot
  record(8, "icon/missing.it3");
  record(9, "icon/cube.it3");
  file.I32(10).I32(-4);  // ends the table
  file.I32(11).I32(12).Text("icon/cube.it3", 13);
  w.Put("text/3dicon.tbb", file.b);
  auto icons = std::make_unique<IconModelTable>();
  std::memset(icons.get(), 0, sizeof *icons);
  std::string log = CaptureStdout([&] { LoadIconModels(icons.get(), w.root.c_str(), "text/3dicon.tbl"); });
  EXPECT_NE(log.find("runs past the file"), std::string::npos) << log;
  ASSERT_NE(icons->models[3], nullptr);
  EXPECT_EQ(icons->models[7], icons->models[3]);
  EXPECT_EQ(icons->models[8], nullptr);
  ASSERT_NE(icons->models[9], nullptr);
  EXPECT_EQ(icons->models[11], nullptr);

  CNode* copy = nullptr;
  CaptureStdout([&] { copy = CreateIconModelInstance(icons.get(), 9); });
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, icons->models[9]);
  copy->Release(1);
  copy->~CNode();
  MemFree(copy);
  EXPECT_EQ(CreateIconModelInstance(icons.get(), 8), nullptr);
  EXPECT_EQ(CreateIconModelInstance(icons.get(), -1), nullptr);
  EXPECT_EQ(CreateIconModelInstance(icons.get(), 1000), nullptr);

  // Reloading releases the shared model once (AddressSanitizer sees a double free otherwise).
  CaptureStdout([&] { LoadIconModels(icons.get(), w.root.c_str(), "text/3dicon.tbl"); });
  EXPECT_EQ(icons->models[7], icons->models[3]);
  FreeIconModels(icons.get());
  EXPECT_EQ(icons->models[3], nullptr);

  // Records run to the end of the file, so a file past one record per slot is refused whole,
  // unread, with one line: its zeros would otherwise be walked eight bytes at a time.
  std::filesystem::resize_file(w.dir.Join("text/3dicon.tbb"), 3000000000ull);
  log = CaptureStdout([&] { LoadIconModels(icons.get(), w.root.c_str(), "text/3dicon.tbl"); });
  EXPECT_NE(log.find("cannot load " + w.dir.Join("text/3dicon.tbb") + ": file too large"), std::string::npos) << log;
  EXPECT_EQ(icons->models[3], nullptr);
}

// The shop count must be positive and fit the packed records, or the table stays empty.
TEST(Shop2Table, CountMustFitTheUnpackedRecords) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t records;
    int32_t loaded;
  };
  const Case cases[] = {
      {"two shops", 2, 2, 2},
      {"negative count", -1, 2, 0},
      {"zero count", 0, 2, 0},
      {"more shops than records", 3, 2, 0},
      {"a count whose size overflows", 0x7FFFFFFF, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelWorld w;
    std::vector<uint8_t> records(static_cast<size_t>(c.records) * kShopRecordBytes, 0x5A);
    mtb::Bytes file;
    file.I32(c.count).Raw(Packed(records));
    w.Put("text/shop2.tbb", file.b);
    Shop2Table shops{};
    CaptureStdout([&] { EXPECT_EQ(LoadShop2Table(&shops, w.root.c_str()), 1); });
    EXPECT_EQ(shops.count, c.loaded);
    if (c.loaded) {
      ASSERT_NE(shops.records, nullptr);
      EXPECT_EQ(shops.records[c.loaded * kShopRecordBytes - 1], 0x5A);
    } else {
      EXPECT_EQ(shops.records, nullptr);
    }
    FreeShop2Table(&shops);
  }
  // A header claiming more records than any packed block holds is refused before the
  // records are allocated; the loader names the refusal.
  {
    const int32_t count = static_cast<int32_t>(kPackedMaxUnpacked / kShopRecordBytes) + 1;
    ModelWorld w;
    mtb::Bytes file;
    file.I32(count).U32(8).U32(static_cast<uint32_t>(count) * kShopRecordBytes).Zero(8);
    w.Put("text/shop2.tbb", file.b);
    Shop2Table shops{};
    const std::string log = CaptureStdout([&] { EXPECT_EQ(LoadShop2Table(&shops, w.root.c_str()), 1); });
    EXPECT_EQ(shops.count, 0);
    EXPECT_EQ(shops.records, nullptr);
    EXPECT_NE(log.find("LoadShop2Table"), std::string::npos) << log;
  }
  ModelWorld w;
  Shop2Table missing{};
  EXPECT_EQ(LoadShop2Table(&missing, w.root.c_str()), 1);
  EXPECT_EQ(missing.count, 0);
}

}  // namespace
