// Arbitrary bytes as a UI scene played: parsed into a runtime, instantiated, updated for a few
// frames (event streams, tracks, nested instances) and drawn through an empty canvas after each,
// then destroyed with its resources. Seeds are writer-made scenes, one with embedded nested
// scenes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "menu9/menu9_area.h"
#include "menu9/rsf_player.h"
#include "rsb_seeds.h"

namespace {

fuzz::Bytes NestedScenes() {
  RsbWriter sub;
  RsbWriter::Element image;
  image.resource = 1;
  image.Float(15, 1.0f).Float(22, 1.0f).Float(23, 1.0f).Float(43, 100.0f).Float(44, 10.0f).Int(46, 0).Int(47, 0x1000000);
  sub.resources.push_back({0, 0, 3});
  sub.elements = {image};
  sub.timelines[0].length = 4;
  sub.timelines[0].keep = 0;
  const fuzz::Bytes child = sub.Build();
  RsbWriter w;
  w.subScenes.push_back({0, 0});
  w.resources.push_back({1, kRsbResourceEmbedded, 0xFFFF - 1});
  RsbWriter::Element nested;
  nested.kind = 5;
  nested.nested = 2;
  nested.resource = 1;
  nested.Float(15, 1.0f).Int(46, 1).Int(47, 0);
  w.elements = {nested, nested};
  w.timelines[0].length = 8;
  w.timelines[0].events = {{0, {6}}, {2, {5}}};
  fuzz::Bytes image2 = w.Build();
  RsbPoke32(image2, RsbU32(image2.data() + 0x18) + 8 + 4, static_cast<uint32_t>(image2.size()));
  image2.insert(image2.end(), child.begin(), child.end());
  return image2;
}

void World() {
  fuzz::Quiet();
  MemInit();
  // Nothing is submitted: the vertices are built and dropped.
  GetMenu9Area().draw.canvas = Menu9Canvas{};
}

fuzz::Seeds MakeSeeds() {
  fuzz::Seeds seeds = RsbSeeds();
  seeds.push_back({"nested", NestedScenes()});
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(World, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  if (!runtime) return 0;
  runtime->loadTexture = [](const char*) { return 1; };
  runtime->textureWidth = [](int32_t) { return 64; };
  runtime->textureHeight = [](int32_t) { return 32; };
  RsfSceneRecord* scene = RsfParseScene(runtime, image.data(), image.size(), nullptr);
  if (scene) {
    RsfResource resource;
    resource.scene = scene;
    resource.fadeIn = 1.0f;
    RsfResourceRecord record{};
    record.resource = &resource;
    RsfRecordUse(&record);
    RsfDrawRecord draw;
    CRsf player;
    player.Initialise(runtime);
    player.draw = &draw;
    player.scene = &scene->scene;
    player.top = RsfInstantiate(&player, &record);
    for (int frame = 0; frame < 6 && player.top && !(runtime->flags & kRsfFlagAbort); ++frame) {
      runtime->context.step = frame == 3 ? 7.0f : 1.0f;
      if (RsfUpdateInstance(&player, player.top, false)) break;
      player.Draw();
      RsfService(runtime);
    }
    RsfDestroyInstance(player.top);
    RsfSceneRelease(runtime, scene);
  }
  RsfService(runtime);
  RsfRuntimeDestroy(runtime);
  return 0;
}
