// Arbitrary bytes as one of a save slot's files: info.txt through the list's row refresh,
// savedata.dat through the load acceptance and a load, memory.dat and info.dat through the
// system slot's set-up, read and write. The Saved Games root is a scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/game_area_reset.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "game/save_memory.h"

namespace {

struct World {
  fuzz::Scratch scratch{"velmarch_save_files_fuzz"};
  std::string slot;    // the folder of game slot 0
  std::string memory;  // the folder of system slot 0

  World() {
    fuzz::Quiet();
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    char path[kSavePathUnits];
    if (!SaveSlotPath(path, sizeof path, "data0000", "") || std::string(path).rfind(scratch.path(), 0) != 0) {
      std::fprintf(stderr, "fuzz_save_files: the save root %s is outside the scratch folder\n", path);
      std::abort();
    }
    slot = path;
    SaveMemoryPath(path, sizeof path, 0, 0, "");
    memory = path;
    std::filesystem::create_directories(slot);
    std::filesystem::create_directories(memory);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  fuzz::Seeds seeds;
  fuzz::Bytes info(1 + 1300, 0);
  info[0] = 0;
  std::memcpy(&info[1], "Title", 5);
  std::memcpy(&info[1 + 1280], "2026/01/02 03:04", 16);
  seeds.push_back({"info", info});
  // A small save with valid check words and version "2".
  fuzz::Bytes data(64, 0x33);
  data[1] = '2';
  uint32_t a = 0;
  uint32_t b = 0;
  ComputeSaveCheckWords(data.data(), 64, &a, &b);
  std::memcpy(&data[56], &a, 4);
  std::memcpy(&data[60], &b, 4);
  seeds.push_back({"savedata", fuzz::Join({3}, data)});
  seeds.push_back({"memory", fuzz::Join({2}, fuzz::Bytes(100, 7))});
  seeds.push_back({"infodat", fuzz::Join({1}, fuzz::Bytes{4, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 2, 0, 0, 0, 'x'})});
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 1) return 0;
  const uint8_t which = data[0] & 3;
  const bool sizedToFile = (data[0] & 4) != 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  ResetGameArea();
  SaveService& service = GetSaveService();
  service.slotNumbers[0] = 0;
  service.slotCount = 1;
  switch (which) {
    case 0: {
      fuzz::WriteFile(world.slot + "/info.txt", body, n);
      fuzz::WriteFile(world.slot + "/icon0.png", body, n > 8 ? 8 : n);
      SaveListRefreshRows();
      const SaveSlotRow& row = GetSaveList().rows[0];
      if (row.title[127] || row.subtitle[127] || row.detail[1023] || row.date[19]) std::abort();
      std::filesystem::remove(world.slot + "/info.txt");
      break;
    }
    case 1:
    case 2: {
      fuzz::WriteFile(world.memory + (which == 1 ? "/info.dat" : "/memory.dat"), body, n);
      SaveDataMemoryRequest request;
      request.size = 5956;
      SaveDataMemoryInit(request);
      std::vector<uint8_t> buffer(5956, 0xEE);
      request.data = buffer.data();
      SaveDataMemoryRead(request);
      request.size = 100;
      SaveDataMemoryWrite(request);
      break;
    }
    case 3: {
      fuzz::WriteFile(world.slot + "/savedata.dat", body, n);
      service.size = sizedToFile ? static_cast<int32_t>(n) : kSaveBufferSize;
      SaveList& list = GetSaveList();
      list.loadMode = 1;
      list.count = 1;
      list.cursor = 0;
      SaveListConfirmSlot();
      if (list.state != 4 && list.state != 5 && list.state != 7) std::abort();
      std::vector<uint8_t> buffer(static_cast<size_t>(service.size) + 1, 0);
      RequestSaveLoad(buffer.data(), service.size, 4, 0);
      SaveServiceStep(1);
      break;
    }
  }
  return 0;
}
