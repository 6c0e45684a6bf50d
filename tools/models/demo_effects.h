// The demo's effect files, described in code: "demo.efh", a fountain of camera-facing sprites
// that burst into sparks where they fall, with the characters' strike, and the spark picture it
// names; the menus' effect file "efx_menu.efh", which the menu system loads at start (one
// element that shows nothing); the wave-defence battle's "efx_intc.efh" (the same empty element).
// tools/demo_effects
// writes them below the data folder; the tests build them too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo_effects {

using Bytes = std::vector<uint8_t>;

// Paths below the data folder, and the name the game loads the fountain by.
constexpr const char* kFountainFile = "efx_ze9/demo.efh";
constexpr const char* kFountainName = "demo";
// What EffectBridge::LoadEffectFile takes: the file name below the effect root.
constexpr const char* kFountainLoadName = "demo.efh";
constexpr const char* kSparkTexture = "efx_ze9/tex/demo_spark.itp";
constexpr const char* kMenuEffectFile = "efx_ze9/efx_menu.efh";
constexpr const char* kMenuEffectName = "efx_menu";
// The wave-defence battle's effect file, loaded when a battle is built on its map.
constexpr const char* kInterceptEffectFile = "efx_ze9/efx_intc.efh";
constexpr const char* kInterceptEffectName = "efx_intc";

// The fountain's elements: the emitter is the effect that is played; it lives kEmitterLife
// frames (played again that often, one fountain runs on), firing kSpritesPerFiring sprites every
// kEmitInterval frames; each sprite falls back and bursts into kBurstCount sparks.
constexpr int32_t kEmitterId = 0, kSpriteId = 1, kSparkId = 2;
constexpr int32_t kEmitterLife = 150;
constexpr int32_t kEmitInterval = 2;
constexpr int32_t kSpritesPerFiring = 2;
constexpr int32_t kSpriteLife = 40;
constexpr int32_t kBurstCount = 5;
constexpr int32_t kSparkLife = 12;

// The strike the demo characters' attack motions start ("Effect" with its id, the owner's own
// set falling back to the boot list): no shape, a sphere that hits characters for kStrikeLife
// frames, one hit on a target per swing.
constexpr int32_t kStrikeId = 40;
constexpr int32_t kStrikeLife = 8;
constexpr float kStrikeRadius = 0.8f;

// The ripple a fishing sign plays on the water beneath it (the balance rows name it): shapeless.
constexpr int32_t kRippleId = 41;

// The draw pass of the fountain's sprites (their draw key 2): the field's effects drawn after
// its opaque scene, out of the water.
constexpr int32_t kFountainDrawKey = 1;

struct File {
  std::string path;
  Bytes bytes;
};
Bytes FountainFile();
Bytes SparkTexture();
Bytes MenuEffectFile();
Bytes InterceptEffectFile();
std::vector<File> AllFiles();

}  // namespace demo_effects
