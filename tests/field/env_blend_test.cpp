#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "field/env_blend.h"

namespace {

std::vector<std::string>& Loads() {
  static std::vector<std::string> loads;  // test-only: the paths asked for
  return loads;
}

struct EnvFixture {
  std::unique_ptr<EnvBlendState> env = std::make_unique<EnvBlendState>();
  EnvBlendPreset preset{};
  EnvFixture() {
    Loads().clear();
    env->loadTexture = [](const char* path) {
      Loads().emplace_back(path);
      return std::string(path).find("missing") != std::string::npos ? -1 : 40 + static_cast<int32_t>(Loads().size());
    };
    env->current.g2[0] = 0.0f;
    env->current.g9[0] = 1.0f;
    env->sceneInts[0] = 3;
    SnapshotEnvironment(env.get());
    std::strcpy(preset.name, "dusk");
    preset.g2[0] = 10.0f;
    preset.g9[0] = 5.0f;
    preset.g1[0] = 7.0f;
    env->presets = &preset;
    env->presetCount = 1;
  }
};

TEST(EnvBlend, ZeroFramesApplyAtOnceAndTheNextStepChangesNothing) {
  EnvFixture f;
  ApplyEnvPreset(f.env.get(), "dusk", 0);
  EXPECT_FLOAT_EQ(f.env->current.g2[0], 10.0f);
  EXPECT_FLOAT_EQ(f.env->current.g9[0], 5.0f);
  EXPECT_FLOAT_EQ(f.env->fogBlock[0], 5.0f);
  EXPECT_EQ(f.env->sceneInts[0], 7);
  const EnvValues before = f.env->current;
  EnvBlendStep(f.env.get(), 1.0f);
  EXPECT_EQ(std::memcmp(&before, &f.env->current, sizeof before), 0);
  // An unknown name resets the target to the base and starts nothing.
  ApplyEnvPreset(f.env.get(), "dawn", 10);
  EXPECT_FLOAT_EQ(f.env->target.g2[0], 0.0f);
  EXPECT_FLOAT_EQ(f.env->remaining, 0.0f);
}

TEST(EnvBlend, KeptGroupsStayAndTheOtherFadesOverItsFrames) {
  EnvFixture f;
  for (int32_t& k : f.preset.keep) k = 1;
  f.preset.keep[1] = 0;  // group 2 only
  ApplyEnvPreset(f.env.get(), "dusk", 10);
  EnvBlendStep(f.env.get(), 5.0f);
  EXPECT_FLOAT_EQ(f.env->current.g2[0], 5.0f);
  EXPECT_FLOAT_EQ(f.env->current.g9[0], 1.0f);
  EXPECT_EQ(f.env->sceneInts[0], 3);
  EnvBlendStep(f.env.get(), 5.0f);
  EXPECT_FLOAT_EQ(f.env->current.g2[0], 10.0f);
}

TEST(EnvBlend, AnotherPictureFadesOutThenSwitchesAtTheHalf) {
  EnvFixture f;
  SetMapEnvPicture(f.env.get(), 0.6f, 0.4f, "old.itp");
  SnapshotEnvironment(f.env.get());
  const int32_t oldId = f.env->current.picture.id;
  f.preset.pictureFlag = 1;
  f.preset.strength[0] = 0.9f;
  f.preset.strength[1] = 0.8f;
  std::strcpy(f.preset.pictureName, "new.itp");
  ApplyEnvPreset(f.env.get(), "dusk", 60);
  const int32_t newId = f.env->target.picture.id;
  ASSERT_NE(newId, oldId);
  EXPECT_EQ(f.preset.cachedId, newId);
  for (int32_t i = 0; i < 29; ++i) EnvBlendStep(f.env.get(), 1.0f);
  EXPECT_EQ(f.env->current.picture.id, oldId);
  EXPECT_GT(f.env->current.picture.strength[0], 0.0f);
  EXPECT_LT(f.env->current.picture.strength[0], 0.6f);
  EnvBlendStep(f.env.get(), 1.0f);
  EXPECT_EQ(f.env->current.picture.id, newId);
  EXPECT_FLOAT_EQ(f.env->current.picture.strength[0], 0.0f);
  for (int32_t i = 0; i < 29; ++i) EnvBlendStep(f.env.get(), 1.0f);
  EXPECT_LT(f.env->current.picture.strength[0], 0.9f);
  EnvBlendStep(f.env.get(), 1.0f);
  EXPECT_FLOAT_EQ(f.env->current.picture.strength[0], 0.9f);
  EXPECT_FLOAT_EQ(f.env->current.picture.strength[1], 0.8f);
  // The cached id is used again without a load.
  const size_t loads = Loads().size();
  ApplyEnvPreset(f.env.get(), "dusk", 0);
  EXPECT_EQ(Loads().size(), loads);
}

TEST(EnvBlend, ProjectedTextureClampsAndPictureNames) {
  EnvFixture f;
  SetMapProjectedTexture(f.env.get(), 1, 0.0f, 1.0f, 1.0f, 300, 0.8f, 0.5f, 150.0f, "");
  const MapProjectedTexture& p = f.env->projected;
  EXPECT_FLOAT_EQ(p.tileSize, 0.01f);
  EXPECT_EQ(p.opacity, 255);
  EXPECT_FLOAT_EQ(p.bandStart, 0.8f);
  EXPECT_FLOAT_EQ(p.bandEnd, 0.8f);
  EXPECT_FLOAT_EQ(p.range, 100.0f);
  EXPECT_EQ(p.id, -1);
  SetMapEnvPicture(f.env.get(), -1.0f, 0.5f, "");
  EXPECT_EQ(f.env->base.picture.id, -1);
  EXPECT_EQ(f.env->base.picture.enabled, 0);
  EXPECT_FLOAT_EQ(f.env->base.picture.strength[0], 0.0f);
  SetMapEnvPicture(f.env.get(), 1.0f, 0.5f, "missing.itp");
  EXPECT_EQ(f.env->base.picture.enabled, 0);
}

}  // namespace
