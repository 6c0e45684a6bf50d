// Arbitrary bytes as each of the game context's model and item tables: the compiled pc, 3D-icon
// and shop files, and the map-name, item-point, 3D-object, inventory, lens-flare, mix-item and
// voice-name tables. The first byte picks the file. Whatever loads is then read through.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "script_world.h"
#include "table/item_tables.h"
#include "table/model_tables.h"
#include "table/voice_names.h"
#include "writers/ccsv_writer.h"
#include "writers/lz_writer.h"

namespace {

// The files the loaders read: every table's compiled ".tbb" twin.
const char* const kFiles[] = {"text/pc.tbb",      "text/3dicon.tbb",   "text/shop2.tbb",    "text/mapname.tbb",
                              "text/itempt.tbb",  "text/map3dcon.tbb", "text/invtable.tbb", "text/lensfl.tbb",
                              "text/mixitem2.tbb", "text/voice.tbb"};

struct World : fuzz::ScriptTextWorld {
  std::unique_ptr<PcTable> pc = std::make_unique<PcTable>();
  std::unique_ptr<IconModelTable> icons = std::make_unique<IconModelTable>();

  World() : ScriptTextWorld("velmarch_model_tables_fuzz") {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/script");
    const std::string syms = "#define FIVE 5\r\n#define HALF 0.5\r\nenum { V1 = 3, V2 }\r\n";
    for (const char* name : {"/script/inccc.scp", "/script/inccc2.scp", "/script/inccc3.scp"})
      fuzz::WriteFile(root + name, reinterpret_cast<const uint8_t*>(syms.data()), syms.size());
    Start();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void PutLe32(fuzz::Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

fuzz::Seeds MakeSeeds() {
  fuzz::Bytes pc(16, 0);
  pc.push_back(2);
  for (const std::string name : {"chr/a.mtd", "chr/b.mtd"}) {
    pc.push_back(static_cast<uint8_t>(name.size()));
    pc.insert(pc.end(), name.begin(), name.end());
  }
  const fuzz::Bytes records(static_cast<size_t>(kPcEntryCount) * kPcRecordBytes, 7);
  pc = fuzz::Join(pc, lz::PackSingle(records.data(), records.size()));

  fuzz::Bytes icons(8, 0);
  for (const auto& [slot, name] : {std::pair<uint32_t, std::string>{3, "obj/none.it3"}, {999, "x.it3"}}) {
    PutLe32(&icons, slot);
    PutLe32(&icons, static_cast<uint32_t>(name.size()));
    icons.insert(icons.end(), name.begin(), name.end());
  }

  fuzz::Bytes shops;
  PutLe32(&shops, 2);
  const fuzz::Bytes shopRecords(2 * static_cast<size_t>(kShopRecordBytes), 1);
  shops = fuzz::Join(shops, lz::PackSingle(shopRecords.data(), shopRecords.size()));

  auto csv = [](const ccsv::Rows& rows) { return ccsv::Plain(ccsv::FromRows(rows)); };
  return {
      {"pc", fuzz::Tagged(0, pc)},
      {"icons", fuzz::Tagged(1, icons)},
      {"shops", fuzz::Tagged(2, shops)},
      {"mapname", fuzz::Tagged(3, csv({{"FIVE", "a", "b", "2", "c"}, {"//"}, {"7", "x"}}))},
      {"itempt", fuzz::Tagged(4, csv({{"V2", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"40", "1"}}))},
      {"map3dcon", fuzz::Tagged(5, csv({{"1", "2", "obj/none.it3", "HALF", "1", "2", "3", "4"}}))},
      {"invtable", fuzz::Tagged(6, csv({{"bag", "0", "1", "1", "FIVE", "6", "7"}, {"box", "9", "1", "0", "1"}}))},
      {"lensfl", fuzz::Tagged(7, csv({{"1.5", "tex/none.itp", "2", "1", "0.5", "1", "0.5", "0"}, {" "}}))},
      {"mixitem", fuzz::Tagged(8, csv({{"No", "Item1", "Num1", "Item2", "Num2", "Item3", "Num3", "Item4", "Num4", "Cost"},
                                 {"1", "FIVE", "2", "3", "4", "", "", "", "", "100"}}))},
      {"voice", fuzz::Tagged(9, csv({{"V1", "voice/a01.wav"}, {"10000", "b.c.ogg"}, {"10001", "c"}}))},
  };
}

size_t g_sink = 0;

void Load(World& world, size_t which) {
  ScrOperatorBase* scripts = world.manager.get();
  const char* root = world.root.c_str();
  switch (which) {
    case 0:
      LoadPcTable(world.pc.get(), root, nullptr, nullptr);
      for (const PcEntry& e : world.pc->entries) g_sink += e.data[0] + e.data[kPcEntryBytes - 1];
      break;
    case 1:
      LoadIconModels(world.icons.get(), root, nullptr);
      for (int32_t slot : {0, 3, kIconModelSlots - 1}) g_sink += std::strlen(world.icons->names[slot]);
      FreeIconModels(world.icons.get());
      break;
    case 2: {
      Shop2Table shops{};
      LoadShop2Table(&shops, root);
      if (shops.count > 0) g_sink += shops.records[static_cast<size_t>(shops.count) * kShopRecordBytes - 1];
      FreeShop2Table(&shops);
      break;
    }
    case 3: {
      MapNameTable names{};
      LoadMapNameTable(&names, scripts);
      for (int32_t i = 0; i < names.count; ++i)
        for (const char* text : names.entries[i].texts) g_sink += std::strlen(text);
      FreeMapNameTable(&names);
      break;
    }
    case 4: {
      ItemPointTable points{};
      LoadItemPointTable(&points, scripts);
      for (int32_t i = 0; i < points.count; ++i) g_sink += points.entries[i].value;
      FreeItemPointTable(&points);
      break;
    }
    case 5: {
      Map3dConTable objects{};
      LoadMap3dConTable(&objects, scripts, root);
      for (int32_t i = 0; i < objects.count; ++i) g_sink += static_cast<size_t>(objects.entries[i].number);
      FreeMap3dConTable(&objects);
      break;
    }
    case 6: {
      InvTable inventory{};
      LoadInvTable(&inventory, scripts);
      for (int32_t i = 0; i < inventory.count; ++i) {
        const InvEntry& e = inventory.entries[i];
        g_sink += std::strlen(e.name);
        for (int32_t k = 0; k < e.valueCount; ++k) g_sink += static_cast<size_t>(e.values[k]);
      }
      for (int32_t i = 0; i < inventory.joinedCount; ++i) g_sink += static_cast<size_t>(inventory.joined[i]);
      FreeInvTable(&inventory);
      break;
    }
    case 7: {
      LensFlareTable flares{};
      LoadLensFlareTable(&flares, nullptr, root);
      for (int32_t i = 0; i < flares.count; ++i) g_sink += flares.entries[i].colour;
      FreeLensFlareTable(&flares, nullptr);
      break;
    }
    case 8: {
      MixItemTable mix{};
      LoadMixItemTable(&mix, scripts);
      for (int32_t i = 0; i < mix.count; ++i) g_sink += static_cast<size_t>(mix.entries[i].cost);
      FreeMixItemTable(&mix);
      break;
    }
    default: {
      VoiceNameTable voices{};
      LoadVoiceNames(&voices, scripts);
      for (int32_t voice : {-1, 0, 3, 4, 10000, 10001})
        if (const char* name = VoiceName(&voices, voice)) g_sink += std::strlen(name);
      VoiceNamesFree(&voices);
      break;
    }
  }
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  return fuzz::FeedOneFile(world.root, kFiles, data, size, [&](size_t which) { Load(world, which); });
}
