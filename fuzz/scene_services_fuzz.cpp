// Arbitrary bytes as the pad-vibration pattern file "text/vib.tbb" (loaded, then every pattern
// played and mixed) and as the compiled item table "text/item.tbb" (loaded with symbols, every
// entry's detail read, the reference table rebuilt). The first byte chooses the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "game/game_context.h"
#include "table/item_table.h"
#include "game/pad_vibration.h"
#include "libmisc/paths.h"
#include "support/vib_table_writer.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_scene_services_fuzz"};
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  std::unique_ptr<GameContext> game = std::make_unique<GameContext>();
  std::unique_ptr<VibrationRecord> vibration = std::make_unique<VibrationRecord>();
  std::unique_ptr<ItemTable> items = std::make_unique<ItemTable>();
  int owners[5] = {};
  std::string vibPath;
  std::string itemPath;

  World() {
    namespace fs = std::filesystem;
    const std::string root = files.scratch.path();
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/script");
    const std::string syms = "#define FIVE 5\r\n#define CODE 0x10\r\n";
    fuzz::WriteFile(root + "/script/inccc.scp", reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    vibPath = root + "/text/vib.tbb";
    itemPath = root + "/text/item.tbb";
    PathStateClear(paths.get());
    root.copy(paths->dataFolder, kPathSize - 1);
    root.copy(paths->rootFolder, kPathSize - 1);
    InstallPathState(paths.get());
    manager->Init();
    const std::string folder = root + "/";
    const size_t n = folder.copy(manager->dataRoot, sizeof manager->dataRoot - 1);
    manager->dataRoot[n] = '\0';
    GetVibrationHooks().leaderPosition = [](float* xyz) {
      xyz[0] = 3.0f;
      xyz[1] = xyz[2] = 0.0f;
      return true;
    };
  }
  // The world is a function-local static: freeing here runs before the leak check at exit.
  ~World() { manager->Shutdown(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  auto tagged = [](uint8_t tag, fuzz::Bytes bytes) {
    bytes.insert(bytes.begin(), tag);
    return bytes;
  };
  const ccsv::Rows rows = {{"id", "name"},
                           {"10", "Potion", "", "", "FIVE", "", "FIVE", "", "4", "", "2", "", "", "ABCDE", "",
                            "", "7", "8", "CODE"},
                           {"20", "x", "", "", "", "", "137", "", "", "", "", "", "", "", "", "", "1", "2", "3"},
                           {"13", "y", "", "", "", "", "256", "", "", "", "", "", "", "", "", "ev", "3"},
                           {"1005", "z", "", "", "", "", "80"},
                           {"//", "comment"}};
  return {
      {"vib", tagged(0, vib_table::Table({{1, 1.0f, 0.5f, 0.0f, 2.0f, 1.0f},
                                          {kVibrationPulseKey, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
                                         1, std::nullopt, 4))},
      {"item", tagged(1, ccsv::Plain(ccsv::FromRows(rows)))},
  };
}

void Vibration(World& world) {
  InitPadVibration(world.game.get(), world.vibration.get());
  const VibrationRecord& v = *world.vibration;
  if (VibrationReady(v)) {
    const float at[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t count = v.header[1] < 40 ? v.header[1] : 40;
    for (int32_t i = 0; i < count; ++i)
      PlayVibration(v.keys[i], static_cast<float>(i % 3), &world.owners[i % 5], i & 1 ? at : nullptr,
                    static_cast<float>(i % 4) * 2.0f);
    for (int32_t frame = 0; frame < 8; ++frame) MixPadVibration(1.0f);
    StopVibrationByOwner(&world.owners[0], 1.0f);
    MixPadVibration(1.0f);
  }
  DestroyPadVibration();
}

size_t g_sink = 0;

void Items(World& world) {
  ItemTable* items = world.items.get();
  if (LoadItemTable(items, world.manager.get())) {
    for (int32_t i = 0; i < kItemCount; ++i) {
      const ItemEntry& e = items->entries[i];
      if (e.name) g_sink += std::strlen(e.name);
      if (e.code) g_sink += std::strlen(e.code);
      if (e.detailKind == 8 && e.detail) g_sink += std::strlen(static_cast<const ItemDetailC*>(e.detail)->eventName);
      else if (e.detailKind >= 1 && e.detailKind <= 5 && e.detail)
        g_sink += static_cast<uint32_t>(static_cast<const ItemDetailA*>(e.detail)->values[13]);
      else if (e.detailKind == 6 && e.detail)
        g_sink += static_cast<uint32_t>(static_cast<const ItemDetailB*>(e.detail)->values[3]);
    }
    RebuildItemRefTable(items);
  }
  FreeItemTable(items);
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& world = GetWorld();
  if (data[0] & 1) {
    fuzz::WriteFile(world.itemPath, data + 1, size - 1);
    Items(world);
  } else {
    fuzz::WriteFile(world.vibPath, data + 1, size - 1);
    Vibration(world);
  }
  return 0;
}
