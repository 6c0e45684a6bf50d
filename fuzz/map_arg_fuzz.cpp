// Arbitrary bytes as a map argument (arb) file through LoadMapArg and the object placement, with
// recording stand-ins for the other later systems, then the map's frame update, layers and release.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_arg.h"
#include "field/map_frame.h"
#include "fuzz_support.h"
#include "game/game_context.h"
#include "libmisc/paths.h"
#include "writers/arb_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_map_arg_fuzz"};
  PathState paths{};
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<FieldScene> scene = std::make_unique<FieldScene>();
  size_t placedBytes = 0;

  World() {
    PathStateClear(&paths);
    PathStateSetAllFolders(&paths, files.scratch.path().c_str());
    InstallPathState(&paths);
    FieldSceneInit(scene.get(), context.get());
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void InstallHooks() {
  FieldHooks& h = GetFieldArea().hooks;
  // Object lists go through the real placement; the map-side kinds it hands on touch the table.
  GetFieldArea().place.mapObject = [](FieldScene*, int32_t kind, const ArgFieldTable& t, const PlaceArgs&) {
    size_t sum = static_cast<size_t>(kind);
    for (int32_t i = 0; i < kArgFieldSlots; ++i)
      if (const char* s = t.S(i)) sum += std::strlen(s);
    GetWorld().placedBytes += sum;
    return true;
  };
  h.addMiniArea = [](FieldScene*, const MiniAreaDesc& a) {
    float sum = 0;
    for (int32_t i = 0; i < 2 * a.count; ++i) sum += a.points[i];
    GetWorld().placedBytes += static_cast<size_t>(sum != sum);
  };
}

fuzz::Seeds MakeSeeds() {
  fuzz::Seeds seeds;
  arb::Writer empty;
  empty.End();
  seeds.push_back({"empty", empty.Data()});

  arb::Writer full;
  full.Open(0x4003).I32(7).I32(1).I32(2).I32(0).Floats({0.1f, 0.2f, 0.3f, 1, 1, 1, 1, 0, 0, 0}).Close();
  full.Open(0x4008);
  arb::EnvBlock(full, true, {1, 1, 1, 10, 500, 1, 0.5f, 0.5f, 1, 1, 1}, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  full.Close();
  full.Open(0x4004).I32(1).Floats({1, 2, 3, 4, 5, 6, 7}).Close();
  full.Open(0x4006).F32(0.05f).F32(500).Close();
  full.Open(0x4009).I32(2).I32(5).I32(-1).Close();
  full.Open(0x400B).I32(1).Text("chr/a.mtd").Close();
  full.Open(0x4012).Open(0x4013).Text("obj").I32(1).Close().Close();
  full.Open(0x4017).Floats({1, 2, 3, 4, 5}).Close();
  full.Open(0x4018).Floats({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).Close();
  full.Open(0x401A).Floats({1, 2, 3, 4, 5, 6}).Close();
  full.Open(0x4024).F32(1).I32(1).I32(2).I32(3).F32(0.5f).F32(0.6f).F32(7).Text("pic.itp").Close();
  full.Open(0x4025).F32(1).F32(2).Text("pic2.itp").Close();
  full.Open(0x4026).Open(0x4027).Text("area").I32(2).F32(1).I32(0).I32(1).Floats({0, 0, 1, 1}).Close().Close();
  full.Open(0x4028).I32(1);
  arb::Preset p;
  p.kind = 0;
  p.picturePresent = 1;
  p.pictureName = "p.itp";
  arb::PresetBody(full, p);
  full.Close();
  full.Open(0x4029).I32(12).Close();
  full.End();
  seeds.push_back({"full", full.Data()});
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  ResetFieldArea();
  InstallHooks();
  FieldScene* scene = world.scene.get();
  FieldSceneFree(scene);
  FieldSceneInit(scene, world.context.get());
  const std::string path = world.files.scratch.Write("fuzz.arb", data, size);
  LoadMapArg(scene, path.c_str());
  MapModelsUpdate(scene);
  UpdateFieldMapFrame(scene);
  FieldSceneFree(scene);
  FieldSceneInit(scene, world.context.get());
  return 0;
}
