// Arbitrary bytes as an effect file: the reader loads them from disk, every element is looked
// up by id, its tracks and texture cells are evaluated and its meshes built, and the set is
// released. Seeds are writer-made files with every chunk kind.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "effect/effect_data.h"
#include "writers/efh_writer.h"

namespace {

float g_sink = 0.0f;

fuzz::Bytes EveryChunk() {
  EfhWriter w(2, 1, 7);
  EfhMain m;
  m.shapeType = 7;
  m.segmentsU = 6;
  m.segmentsV = 4;
  m.shapeFlags = 0x103;
  w.Main(0, m).Name(0, "spark").EffectName("demo");
  m.id = 1;
  m.shapeType = 5;
  m.legacyMode = 6;
  w.Main(1, m, 3);
  w.Shader(0, 1, 2, 3, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, 1);
  EfhTexture t;
  t.texFlags = 7;
  t.cellsX = 4;
  t.cellsY = 2;
  t.name = "spark.itp";
  w.Texture(0, t).Texture(1, t, 1);
  w.Model(0, "rock", 30.0f, 0.0f).Motion(0, 6, 1, {1, 1, 1}, {0.5f, 0.5f, 0.5f});
  EfhKey a, b;
  b.time = 10.0f;
  b.value = {1, 1, 1, 1};
  w.Track(0, "COLO", 1, 2, {a, b}).Track(1, "SCAL", 1, 1, {b});
  w.Flags(0, 3, {{1, 2}}).Event(0, 1, {1, 2, 3, 4, 5}).Event(1, 8, {1, 2, 3, 0, 0}, 1);
  w.SubEffect(0, 0, -1, "child");
  EfhSound s;
  s.name = "se_hit";
  w.Sound(0, s).Collision(0, 3, 1, 20).Vibration(1, 4, -1.0f, 1, 0).Tail();
  return w.Bytes();
}

fuzz::FileWorld& World() {
  static fuzz::FileWorld world("velmarch_efh_fuzz");
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  World();
  fuzz::WriteSeeds(*argc, *argv, {{"every_chunk", EveryChunk()}, {"header", EfhWriter(0).Bytes()}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = World().scratch.Write("input.efh", data, size);
  EffectDataSet set;
  EffectDataSet::Clear(&set);
  if (EffectDataSet::Load(&set, path.c_str())) {
    for (int32_t i = 0; i < set.elementCount; ++i) {
      const EffectElement& e = set.elements[i];
      if (EffectDataSet::FindElement(&set, e.id) == nullptr) __builtin_trap();
      for (int32_t t = 0; t < kEffectTrackCount; ++t) {
        float v[4];
        EvalEffectTrack(&e.tracks[t].keys, 7.5f, &v[0], &v[1], &v[2], &v[3]);
        g_sink += v[0];
      }
      for (const ElementTexSlot& slot : e.texSlots)
        g_sink += static_cast<float>(TextureCellIndex(slot.cellMode, 12.0f, slot.cellRate,
                                                      static_cast<int32_t>(slot.cellsX * slot.cellsY)));
    }
    EffectDataSet::BuildMeshes(&set);
  }
  EffectDataSet::Release(&set, nullptr, nullptr);
  return 0;
}
