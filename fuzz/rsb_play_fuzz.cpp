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

// An icon view (its shadow alone, and its model), a model view and both folded pictures.
fuzz::Bytes ViewsAndFolds() {
  RsbWriter w;
  w.resources.push_back({3, 0, 0});
  auto element = [](uint8_t kind, uint32_t flags) {
    RsbWriter::Element e;
    e.kind = kind;
    e.resource = kind == 3 ? 1 : 0;
    e.Float(9, 1).Float(10, 1).Float(15, 1).Float(20, 2).Float(22, 0.4f).Float(23, 1).Int(46, 0).Int(47, flags);
    return e;
  };
  RsbWriter::Element strip = element(8, 0);
  strip.Int(21, 3).Float(20, 35);
  w.elements = {element(3, 0x20000), element(3, 0), element(4, 0x2000000), element(7, 0), strip};
  w.timelines[0].length = 5;
  w.timelines[0].keep = 1;
  return w.Build();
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
  seeds.push_back({"views_and_folds", ViewsAndFolds()});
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
  // Render targets and the shadow texture exist, so the 3D pieces build their vertices.
  runtime->targetTexture = [](int32_t) { return 2; };
  runtime->findTexture = [](const char*) { return 3; };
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
