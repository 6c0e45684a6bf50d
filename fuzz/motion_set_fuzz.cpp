// Arbitrary bytes as a compiled motion-set file, read and built through the real object-set
// builders with each build type; when the first byte is odd, as the compiled balance table;
// with its bit 1 set, as a definition text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/paths.h"
#include "support/mtb_writer.h"
#include "table/balance.h"
#include "table/calc_text.h"
#include "table/motion_pool.h"
#include "table/motion_set.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_motion_set_fuzz"};
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  std::unique_ptr<ObjectSetTable> table = std::make_unique<ObjectSetTable>();
  TCMemMgr pool{};
  PathState paths{};
  std::string root;

  World() {
    root = files.scratch.path();
    std::filesystem::create_directories(root + "/inc");
    std::filesystem::create_directories(root + "/text");
    std::filesystem::copy_file(VELMARCH_MTDPUNC, root + "/inc/mtdpunc.txt");
    PathStateClear(&paths);
    PathStateSetAllFolders(&paths, root.c_str());
    InstallPathState(&paths);
    manager->Init();
    calc.manager = manager.get();
    calc.mode = manager->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    MotionPoolCreate(&pool);
    ObjectSetServices services{};
    services.scriptText = manager.get();
    services.calc = &calc;
    services.dataRoot = root.c_str();
    services.motScrPool = &pool;
    ObjectSetTableInit(table.get(), services);
  }
  ~World() {
    ObjectSetTableDestroy(table.get());
    MotionPoolDestroy(&pool);
    manager->Shutdown();
    InstallPathState(nullptr);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Bytes Tagged(uint8_t tag, const std::vector<uint8_t>& bytes) {
  fuzz::Bytes out{tag};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

constexpr char kText[] =
    "[MOTIONSET]\r\nNAME \"s\"\r\nSET (walk, 0, 30)\r\nANIMATION idle 3 { Wait(1); }\r\n"
    "SUBATARI 0 { }\r\nIK_SETTING chain { }\r\nSPECNODE (a, b, 2)\r\nLoD (1, n, 4)\r\n"
    "EVANIME (1, idle, walk)\r\nSLOPELIMIT 45\r\nCLIP (1, 2, 3)\r\n[MOTIONSET_END]\r\n";

fuzz::Seeds MakeSeeds() {
  const std::vector<uint8_t> set = mtb::Join({
      mtb::Set({{"walk", 0, 30}}),
      mtb::Animations({{"idle", 3, {0xF9, 0xFF}}}),
      mtb::Fixed(kMtdLoD, 72, {mtb::Bytes{}.I32(1).F32(4).Text("Lod", 64).b}),
      mtb::Named(kMtdPiyoNode, "Piyo", {1, 2, 3}),
      mtb::Colors({{"a", "b", 1}}),
      mtb::Lights({{1, "L", {1, 2, 3}, {1, 2, 3}, 4, {1, 2, 3, 4, 5, 6}}}),
      mtb::Timers({"T"}),
      mtb::FaceName(),
      mtb::SetInfo("info"),
      mtb::SlopeLimit(1.0f),
      mtb::Clip(1, 2, 3),
  });
  const std::vector<uint8_t> balance = ccsv::Packed(
      ccsv::FromRows({{"GRAVITY_MUL", "1.5"}, {"EMO_Q", "0x10", "\"text\"", "x"}, {"//"}, {"BURST_TENSION"}}));
  return {
      {"short", Tagged(0, mtb::File({{"s", set}}))},
      {"long", Tagged(0, mtb::File({{"s", set}}, true))},
      {"balance", Tagged(1, balance)},
      {"text", Tagged(2, std::vector<uint8_t>(kText, kText + sizeof kText - 1))},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetWorld();
  fuzz::Quiet();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 1) return 0;
  if (data[0] & 1) {
    fuzz::WriteFile(world.root + "/text/balance.tbb", data + 1, size - 1);
    BalanceTable balance{};
    LoadBalanceTable(&balance);
    for (int32_t row = -1; row <= kBalanceRowCount; row += 57)
      for (int32_t column = -1; column <= 10; ++column) {
        (void)GetBalanceInt(&balance, row, column);
        if (!GetBalanceText(&balance, row, column)) std::abort();
      }
    FreeBalanceTable(&balance);
    return 0;
  }
  if (data[0] & 2) {
    // The definition text form.
    fuzz::WriteFile(world.root + "/fuzz.mtd", data + 1, size - 1);
    CMotionScr* reader = MotionPoolAdd(&world.pool, MotionReaderNew());
    if (!reader) std::abort();
    CMotionScrInit(reader, world.table.get());
    reader->textKey = world.manager->LoadText((world.root + "/fuzz.mtd").c_str(), reader->mode);
    std::strcpy(reader->fileKey, "fuzz");
    if (reader->textKey > 0) {
      const int32_t row = CMotionScrBuildObjectSet(reader, "s", kBuildFull);
      if (row >= 0) CMotionScrBuildObjectSet(reader, "s", kBuildRefresh);
      if (row >= 0)
        while (ObjectSetRowRelease(world.table.get(), row) == 1) {
        }
    }
    CMotionScrRelease(&world.pool, reader);
    return 0;
  }
  fuzz::WriteFile(world.root + "/fuzz.mtb", data + 1, size - 1);
  const std::string path = world.root + "/fuzz.mtd";
  for (int32_t type : {kBuildFull, kBuildRefresh, kBuildNoFiles}) {
    CMotionScr* reader = MotionPoolAdd(&world.pool, MotionReaderNew());
    if (!reader) std::abort();
    CMotionScrInit(reader, world.table.get());
    CMotionScrReadScript(reader, path.c_str());
    const int32_t row = CMotionScrBuildObjectSet(reader, "s", type == kBuildRefresh ? kBuildFull : type);
    if (type == kBuildRefresh && row >= 0) CMotionScrBuildObjectSet(reader, "s", kBuildRefresh);
    if (row >= 0)
      while (ObjectSetRowRelease(world.table.get(), row) == 1) {
      }
    CMotionScrRelease(&world.pool, reader);
  }
  return 0;
}
