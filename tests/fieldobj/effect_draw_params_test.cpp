// The game's draw-parameter hook on the recording device: installed, it stands in for the effect
// manager's default uploads, so a light or general packet gets both the manager's constant blocks
// and the game's shading blocks, chosen by the packet's vertex type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effect/effect_hooks.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "fieldobj/effect_game_hooks.h"
#include "libmisc/filesystem.h"
#include "render/draw2d_fixture.h"

namespace {

class EffectDrawParams : public Draw2DFixture {
 protected:
  void SetUp() override {
    if (!FileSystemStarted()) FileSystemStart();  // the kernel reads its shader list
    Draw2DFixture::SetUp();
    InstallEffectGameHooks();
    m = std::make_unique<CPyrelManager>();
    m->root = kernel();
    m->drawState.Reset();
    m->shaders[0].kind = 1;
    m->shaders[1].kind = 4;
  }
  void TearDown() override {
    m.reset();
    Draw2DFixture::TearDown();
  }
  // The constant uploads one call of the hook records for a packet: (stage, register, words).
  std::vector<std::vector<int32_t>> Uploads(int32_t vertexType, int32_t shaderType) {
    EffectElement e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.shapeType = 1;
    e.shaderType = shaderType;
    EffectInstance inst;
    std::memset(static_cast<void*>(&inst), 0, sizeof inst);
    inst.element = &e;
    DrawPacket p;
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.instance = &inst;
    p.manager = m.get();
    p.vertexType = vertexType;
    for (int32_t& t : p.texIds) t = -1;
    PyrelDrawState& s = m->drawState;
    const float* const blocks[4] = {reinterpret_cast<const float*>(&s.light), reinterpret_cast<const float*>(&s.general),
                                    reinterpret_cast<const float*>(&s.stack), reinterpret_cast<const float*>(&s.params)};
    Open();
    EXPECT_EQ(GetEffectHooks().setDrawParams(&p, blocks, kernel(), -1), 0);
    std::vector<std::vector<int32_t>> out;
    for (const ShaderConstantsPayload* c : Payloads<ShaderConstantsPayload>(kCmdShaderConstants))
      out.push_back({c->stage, c->reg, c->count});
    Close();
    return out;
  }
  std::unique_ptr<CPyrelManager> m;
};

bool Has(const std::vector<std::vector<int32_t>>& uploads, int32_t stage, int32_t reg, int32_t words = -1) {
  for (const auto& u : uploads)
    if (u[0] == stage && u[1] == reg && (words < 0 || u[2] == words)) return true;
  return false;
}

TEST_F(EffectDrawParams, LightAndGeneralPacketsGetTheManagersBlocksAndTheGamesShading) {
  const auto light = Uploads(2, 0);
  EXPECT_TRUE(Has(light, kStageVertex, 0, static_cast<int32_t>(sizeof m->drawState.light / 4)));  // the manager's
  EXPECT_TRUE(Has(light, kStagePixel, 0));
  EXPECT_TRUE(Has(light, kStageVertex, 1, 8));  // the fog distance block, then the rest of the game's
  EXPECT_TRUE(Has(light, kStageVertex, 5, 3072));
  EXPECT_TRUE(Has(light, kStagePixel, 1, 16));

  const auto general = Uploads(3, 1);
  EXPECT_TRUE(Has(general, kStageVertex, 0, static_cast<int32_t>(sizeof m->drawState.general / 4)));
  EXPECT_TRUE(Has(general, kStageVertex, 2, 8));
  EXPECT_TRUE(Has(general, kStageVertex, 6, 3072));
  EXPECT_TRUE(Has(general, kStagePixel, 2, 16));

  // The plain textured path takes no program constants.
  EXPECT_TRUE(Uploads(1, 2).empty());
}

}  // namespace
