// Arbitrary bytes as each of the game tables' outside files: the compiled equipment table,
// skill.tbl, vo_scene.tbb, seinfo.dat, a system save image and a content pack's init.txt.
// Whatever loads is then used: texts looked up, voices picked and played, names found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "support/game_table_fakes.h"
#include "support/game_table_writers.h"
#include "table/content_packs.h"
#include "table/scene_voice.h"
#include "table/script_text.h"
#include "table/skill_equip.h"
#include "table/system_data.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_game_tables_fuzz"};
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  std::unique_ptr<SkillTable> skills = std::make_unique<SkillTable>();
  std::unique_ptr<SystemDataState> system = std::make_unique<SystemDataState>();
  FakeItemTable items;
  FakePackAssets assets;
  FakeVoiceWorld voices;
  std::string root;
  World() {
    manager->Init();
    *skills = SkillTable{};
    root = files.scratch.path();
    for (const char* folder : {"/text", "/inc", "/script", "/debug", "/debug/dlc", "/debug/dlc/DI09ZEVOR00N0000"})
      std::filesystem::create_directory(root + folder);
    const std::string punctuation = "[SEPARATOR]\r\n\",\"\r\n[SEPARATOR_END]\r\n[IGNORE]\r\n\" \"\r\n[IGNORE_END]\r\n";
    files.scratch.Write("inc/argpunc.txt", reinterpret_cast<const uint8_t*>(punctuation.data()), punctuation.size());
  }
  // The world is a function-local static: freeing here runs before the leak check at exit.
  ~World() {
    SkillTableFree(skills.get());
    manager->Shutdown();
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

World& GetWorld() {
  static World world;
  return world;
}

size_t g_sink = 0;

struct BytesStore {
  const uint8_t* data;
  size_t size;
  static bool Read(void* user, uint8_t* buffer, int32_t size) {
    auto* self = static_cast<BytesStore*>(user);
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, self->data, std::min(self->size, static_cast<size_t>(size)));
    return self->size >= 4;
  }
  static bool Write(void*, const uint8_t*, int32_t, const char*, const char*, const char*) { return true; }
};

fuzz::Seeds MakeSeeds() {
  std::vector<int32_t> offsets;
  game_tables::EquipFile equip;
  equip.texts = game_tables::TextBlock({"body01", "efx/a.eff"}, &offsets);
  equip.entries = {EquipEntry{-1, 1, kEquipBody, 0, 2, {}, 0, offsets[0]},
                   EquipEntry{-1, 1, kEquipUiBtlFace, 0, 0, {}, 0, 7},
                   EquipEntry{-1, 1, kEquipUiBtlEfx, 0, 0, {}, 0, offsets[1]}};
  const std::string voiceTexts = game_tables::TextBlock({"Hey", "Hero"}, &offsets);
  return {
      {"equip", game_tables::Equip(equip)},
      {"skill", fuzz::FromText("ID = 3\r\nNAME = \"Cut\"\r\nLVUP_TABLE = { 1, 2, 3 }\r\nLENGTH = 1.5\r\n")},
      {"voices", game_tables::SceneVoices({{1, 0, 5, -1, offsets[0], offsets[1], 1, 2, 1}, {1, 0, 6, 3}}, voiceTexts)},
      {"seinfo", game_tables::SeInfo({{"foo", 7}, {"bar", 8}})},
      {"system-old", game_tables::SystemSave(0x100000, {{5160, 45}})},
      {"init", fuzz::FromText("// pack\r\n101,N0000,Sword,,,,0x2000,4\r\n102,N0000,Herb,,,,1,0\r\n")},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  const char* root = w.root.c_str();
  for (const char* name : {"text/equip.tbb", "text/skill.tbl", "text/vo_scene.tbb", "text/seinfo.dat",
                           "debug/dlc/DI09ZEVOR00N0000/init.txt", "text/eqpath.txt"})
    w.files.scratch.Write(name, data, size);

  EquipTable equip{};
  ReadEquipTable(w.manager.get(), root, (w.root + "/text/equip.tbl").c_str(), &equip, false);
  for (int32_t i = 0; i < equip.count; ++i) {
    g_sink += std::strlen(EquipText(&equip, equip.entries[i].textA));
    if (!EquipTextBIsNumber(equip.entries[i].kind)) g_sink += std::strlen(EquipText(&equip, equip.entries[i].textB));
  }
  EquipTable text{};
  ReadEquipTable(w.manager.get(), root, (w.root + "/text/eqpath.txt").c_str(), &text, true);
  AppendEquipTable(&equip, text);
  for (int32_t i = 0; i < equip.count; ++i) g_sink += std::strlen(EquipText(&equip, equip.entries[i].textA));

  LoadSkillTable(w.skills.get(), w.manager.get(), root);
  for (const SkillEntry& e : w.skills->entries)
    if (e.name) g_sink += std::strlen(e.name);

  SceneVoiceTable voices{};
  if (LoadSceneVoiceTable(&voices, root)) {
    for (int32_t i = 0; i < voices.count && i < 8; ++i) {
      PlaySceneVoice(&voices, w.voices.Access(), nullptr, voices.records[i].key, 1, 1, 360, i & 1 ? 3 : 0);
      TickSceneVoices(&voices, w.voices.Access(), 0.1f);
    }
    TickSceneVoices(&voices, w.voices.Access(), 100.0f);
  }
  SceneVoiceTableFree(&voices);
  w.voices.captions.clear();
  w.voices.sounds.clear();

  SeInfoTable se{};
  if (LoadSeInfoTable(&se, root)) g_sink += static_cast<size_t>(SeInfoFind(&se, "foo") + SeInfoFind(&se, "bar.wav"));
  SeInfoTableFree(&se);

  BytesStore bytes{data, size};
  const SystemSaveStore store{&bytes, BytesStore::Read, BytesStore::Write};
  SystemDataStateInit(w.system.get());
  LoadSystemData(w.system.get(), &store, 0, nullptr, nullptr);
  FakeCharaResources resources;
  LoadFaceIcons(w.system.get(), &equip, resources.Access(), root);
  for (int32_t m = 0; m < 2; ++m) LoadCharaEffectFile(w.system.get(), &equip, resources.Access(), root, m);
  EquipTableFree(&equip);
  EquipTableFree(&text);

  DlcRegistry registry;
  DlcRegistryInit(&registry, root, w.manager.get(), w.items.Access(), w.assets.Access());
  registry.slotCount = 2;
  DlcPackScan(&registry);
  DlcRegistryFree(&registry);
  for (auto& item : w.items.items) item = FakeItemTable::Item{};
  return 0;
}
