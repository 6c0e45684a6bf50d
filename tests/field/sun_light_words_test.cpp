#include "field/sun_light_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "field_fixture.h"
#include "render/kernel/render_context.h"

namespace {

using namespace fieldtest;

float Word(const RenderContext& k, int i) {
  float f;
  std::memcpy(&f, &k.settings.lightWords[i], 4);
  return f;
}

// The sun's direction and the map and shadow colours go into the light words; the background
// pass and a map without colours leave the sun off, and leaving the field clears it.
TEST_F(FieldWorld, SunGoesToTheLightWordsOutsideTheBackgroundPass) {
  auto kernel = std::make_unique<RenderContext>();
  SceneLight& l = scene_->light;
  l.draw2 = {0.5f, -0.5f, -0.70710677f, 1.0f};
  struct Case {
    const char* what;
    Vec4 map, shadow;
    int32_t drawMode;
    float on;
  } cases[] = {
      {"lit", {0.9f, 0.8f, 0.7f, 1}, {0.3f, 0.3f, 0.4f, 0}, 0, 1.0f},
      {"background pass", {0.9f, 0.8f, 0.7f, 1}, {0.3f, 0.3f, 0.4f, 0}, 0x100, 0.0f},
      {"black colours", {0, 0, 0, 1}, {0, 0, 0, 0}, 0, 0.0f},
      {"ambient only", {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, 0, 1.0f},
  };
  for (const Case& c : cases) {
    l.mapColor = c.map;
    l.shadowColor = c.shadow;
    scene_->frame.drawMode = c.drawMode;
    SceneSunToLightWords(kernel.get(), scene_.get());
    EXPECT_EQ(Word(*kernel, 3), c.on) << c.what;
    EXPECT_EQ(Word(*kernel, 0), 0.5f) << c.what;
    EXPECT_EQ(Word(*kernel, 2), -0.70710677f) << c.what;
    EXPECT_EQ(Word(*kernel, 4), c.map.x) << c.what;
    EXPECT_EQ(Word(*kernel, 10), c.shadow.z) << c.what;
  }
  ClearSunLightWords(kernel.get());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(kernel->settings.lightWords[i], 0) << i;
  SceneSunToLightWords(nullptr, scene_.get());  // no kernel: nothing to do
}

}  // namespace
