#include "models/demo_effects.h"

#include <algorithm>
#include <cmath>

#include "writers/efh_writer.h"
#include "writers/itp_writer.h"

namespace demo_effects {
namespace {

// Motion flags: on with a random range (1), the range taken both ways (8), one factor for all
// axes of the scale (4).
constexpr uint32_t kRandom = 1, kOneFactor = 4, kBothWays = 8;
// Shape flags: depth test (1) without depth writes (2), soft edges (0x100).
constexpr uint32_t kSoftSprite = 0x1 | 0x2 | 0x100;

EfhKey Key(float time, float r, float g, float b, float a) {
  EfhKey k;
  k.time = time;
  k.value = {r, g, b, a};
  return k;
}

// A camera-facing sprite of the built-in vertex-coloured path: added to the picture, drawn from
// both sides, depth tested; its soft edges fade the quad from its centre.
EfhMain Sprite(int32_t id, int32_t life) {
  EfhMain m;
  m.id = id;
  m.life = static_cast<float>(life);
  m.shapeType = 1;
  m.shapeFlags = kSoftSprite;
  m.attributeId = kFountainDrawKey;
  m.sortKey0 = 1;  // additive blend
  m.sortKey2 = 2;  // no face culled
  m.segmentsU = m.segmentsV = 2;
  m.modeA = 1;     // the parent's place on the first frame, then free
  m.modeB = 0;
  return m;
}

void ShaderType2(EfhWriter& w, int32_t element) {
  w.Shader(element, 2, 0, 0, std::vector<std::array<float, 5>>(5, std::array<float, 5>{}), 1);
}

}  // namespace

Bytes FountainFile() {
  EfhWriter w(5);
  w.EffectName(kFountainName);

  // The emitter: no shape of its own, a sprite every few frames for its whole life.
  EfhMain emitter;
  emitter.id = kEmitterId;
  emitter.life = static_cast<float>(kEmitterLife);
  emitter.shapeType = 0;
  w.Main(0, emitter);
  w.Name(0, "fountain");
  ShaderType2(w, 0);
  w.Event(0, 1, {0, kSpriteId, kSpritesPerFiring, -1, kEmitInterval});

  // The sprites rise, spread a little, fall back under gravity and fade to blue.
  w.Main(1, Sprite(kSpriteId, kSpriteLife));
  w.Name(1, "drop");
  ShaderType2(w, 1);
  EfhTexture spark;
  spark.name = "demo_spark.itp";
  w.Texture(1, spark);
  w.Motion(1, 1, kRandom | kBothWays, {0.0f, 0.0f, 0.25f}, {0.03f, 0.03f, 0.02f});
  w.Motion(1, 6, kRandom | kOneFactor, {0.35f, 0.35f, 0.35f}, {0.3f, 0.0f, 0.0f});
  w.Motion(1, 7, 0, {0.0f, 0.0f, 0.0125f}, {0.0f, 0.0f, 0.0f});
  w.Track(1, "COLO", 1, 0,
          {Key(0.0f, 0.7f, 0.9f, 1.0f, 0.0f), Key(4.0f, 0.7f, 0.9f, 1.0f, 1.0f),
           Key(static_cast<float>(kSpriteLife), 0.2f, 0.4f, 1.0f, 0.3f)});
  // Where it falls it bursts.
  w.Event(1, 2, {0, kSparkId, kBurstCount, 1, 1});

  // The sparks fly apart and go out in warm colours.
  w.Main(2, Sprite(kSparkId, kSparkLife));
  w.Name(2, "spark");
  ShaderType2(w, 2);
  w.Motion(2, 1, kRandom | kBothWays, {0.0f, 0.0f, 0.03f}, {0.06f, 0.06f, 0.04f});
  w.Motion(2, 6, kRandom | kOneFactor, {0.16f, 0.16f, 0.16f}, {0.3f, 0.0f, 0.0f});
  w.Motion(2, 7, 0, {0.0f, 0.0f, 0.004f}, {0.0f, 0.0f, 0.0f});
  w.Track(2, "COLO", 1, 0,
          {Key(0.0f, 1.0f, 0.95f, 0.7f, 1.0f), Key(static_cast<float>(kSparkLife), 1.0f, 0.4f, 0.1f, 0.0f)});

  // The strike: a sphere at the spawn point that meets characters (collision on, characters),
  // a target hit once in 20 frames; it draws nothing.
  EfhMain strike;
  strike.id = kStrikeId;
  strike.life = static_cast<float>(kStrikeLife);
  strike.shapeType = 0;
  w.Main(3, strike);
  w.Name(3, "strike");
  ShaderType2(w, 3);
  w.Collision(3, 0x1 | 0x2, 0, 20);
  w.Track(3, "COLL", 1, 0,
          {Key(0.0f, kStrikeRadius, 0.0f, 0.0f, 0.0f), Key(static_cast<float>(kStrikeLife), kStrikeRadius, 0.0f, 0.0f, 0.0f)});

  // The ripple under a fishing sign: no shape, so the water shows none yet.
  EfhMain ripple;
  ripple.id = kRippleId;
  ripple.life = 1.0f;
  ripple.shapeType = 0;
  w.Main(4, ripple);
  w.Name(4, "ripple");
  ShaderType2(w, 4);
  return w.Bytes();
}

namespace {

// One element without a shape: the file loads, nothing it plays shows yet.
Bytes PlaceholderFile(const char* name, const char* element) {
  EfhWriter w(1);
  w.EffectName(name);
  EfhMain placeholder;
  placeholder.id = 0;
  placeholder.life = 1.0f;
  placeholder.shapeType = 0;
  w.Main(0, placeholder);
  w.Name(0, element);
  ShaderType2(w, 0);
  return w.Bytes();
}

}  // namespace

Bytes MenuEffectFile() { return PlaceholderFile(kMenuEffectName, "menu"); }

Bytes InterceptEffectFile() { return PlaceholderFile(kInterceptEffectName, "intc"); }

Bytes SparkTexture() {
  // 16 x 16 texels, white at the centre fading out to the rim (BGRA).
  constexpr int32_t kSize = 16;
  Bytes bgra(static_cast<size_t>(kSize) * kSize * 4);
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
      uint8_t* p = &bgra[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(a * a * 255.0f);
    }
  itp::Options o;
  o.width = o.height = kSize;
  o.format = 5;
  o.layout = 5;
  return itp::Write(o, {bgra});
}

std::vector<File> AllFiles() {
  return {{kFountainFile, FountainFile()}, {kSparkTexture, SparkTexture()}, {kMenuEffectFile, MenuEffectFile()},
          {kInterceptEffectFile, InterceptEffectFile()}};
}

}  // namespace demo_effects
