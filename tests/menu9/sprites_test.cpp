// Sprites, screen-edge bands, backgrounds and effect layers on the recording canvas; the one
// texture-slot release rule; the picture swap; and the placement and grouping of menu effects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_node.h"
#include "menu9/menu9_area.h"
#include "menu9/sprites.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/bare_menu9_system.h"
#include "support/fake_menu_textures.h"
#include "support/recording_menu9_canvas.h"

namespace {

class Menu9Sprites : public testing::Test {
 protected:
  void SetUp() override {
    ResetMenu9Area();
    canvas_ = std::make_unique<RecordingMenu9Canvas>();
    context_ = std::make_unique<GameContext>();
    textures_ = std::make_unique<FakeMenuTextures>();
    context_->textures = textures_.get();
    GetMenu9Area().game = context_.get();
  }
  void TearDown() override {
    canvas_.reset();
    ResetMenu9Area();
    context_->textures = nullptr;
  }
  std::unique_ptr<RecordingMenu9Canvas> canvas_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<FakeMenuTextures> textures_;
};

TEST_F(Menu9Sprites, BottomBandIsTheTopBandUpsideDownAtTheScreensFoot) {
  textures_->Declare(40, "ui_win.itp", 512, 1024);
  Menu9PlainSprite top, bottom;
  Menu9BarLayout topNode, bottomNode;
  ASSERT_TRUE(Menu9SpriteSetupBar(&top, 0, &topNode));
  ASSERT_TRUE(Menu9SpriteSetupBar(&bottom, 1, &bottomNode));
  EXPECT_EQ(bottom.texture, 40);
  EXPECT_EQ(bottom.ownsTexture, 1);
  EXPECT_EQ(textures_->refCounts[40], 3);
  EXPECT_EQ(bottomNode.width, 1920.0f);
  EXPECT_EQ(bottomNode.height, 128.0f);
  EXPECT_EQ(std::vector<int32_t>({topNode.anchorX, topNode.anchorY, topNode.slideKind}), std::vector<int32_t>({2, 11, 3}));
  EXPECT_EQ(std::vector<int32_t>({bottomNode.anchorX, bottomNode.anchorY, bottomNode.slideKind, bottomNode.zoomKind,
                                  bottomNode.fadeMode}),
            std::vector<int32_t>({2, 13, 4, 0, 1}));
  // Without a parent of their own the anchors put the bands at y 0 and y 952.
  const float topY = Menu9Anchor(topNode.y, topNode.height, topNode.anchorY, 0, 0, false);
  const float bottomY = Menu9Anchor(bottomNode.y, bottomNode.height, bottomNode.anchorY, 0, 0, false);
  EXPECT_EQ(topY, 0.0f);
  EXPECT_EQ(bottomY, 952.0f);

  Menu9NodeFrame frame;
  frame.y = bottomY;
  frame.width = bottomNode.width;
  frame.height = bottomNode.height;
  Menu9SpriteDraw(bottom, frame, 1.0f);
  frame.y = topY;
  Menu9SpriteDraw(top, frame, 1.0f);
  ASSERT_EQ(canvas_->quads.size(), 2u);
  const struct {
    float top, bottom, vTop, vBottom;
  } want[2] = {{952, 1080, 768, 640}, {0, 128, 640, 768}};
  for (int32_t i = 0; i < 2; ++i) {
    const std::vector<Menu9Vertex>& v = canvas_->quads[i].vertices;
    EXPECT_EQ(canvas_->quads[i].slot, 40);
    EXPECT_EQ(v[0].y, want[i].top) << i;
    EXPECT_EQ(v[3].y, want[i].bottom) << i;
    EXPECT_EQ(v[3].x, 1920.0f);
    EXPECT_FLOAT_EQ(v[0].v, want[i].vTop / 1024.0f) << i;
    EXPECT_FLOAT_EQ(v[3].v, want[i].vBottom / 1024.0f) << i;
    EXPECT_FLOAT_EQ(v[0].u, 177.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[3].u, 303.0f / 512.0f);
  }
  // Other kinds change nothing.
  Menu9PlainSprite other;
  EXPECT_FALSE(Menu9SpriteSetupBar(&other, 2, &bottomNode));
  EXPECT_EQ(other.texture, -1);
  Menu9SpriteReleaseTexture(&top);
  Menu9SpriteReleaseTexture(&bottom);
}

TEST_F(Menu9Sprites, PlainRectanglesOverALetterboxTakeTheOutputViewport) {
  canvas_->defaultTexture = 1;
  const struct {
    int32_t texture;
    uint8_t fill;
    bool letterboxed;
    float alpha, pass;
    const char* calls;
  } cases[] = {
      {1, 0, true, 1.0f, 1.0f, "oqv"}, {1, 1, true, 1.0f, 1.0f, "q"},  {1, 0, false, 1.0f, 1.0f, "q"},
      {5, 0, true, 1.0f, 1.0f, "q"},   {1, 0, true, 0.0f, 1.0f, ""},   {1, 0, true, 1.0f, 0.0f, ""},
      {-1, 1, false, 1.0f, 1.0f, ""},
  };
  for (const auto& c : cases) {
    canvas_->Clear();
    canvas_->letterboxed = c.letterboxed;
    Menu9PlainSprite sprite;
    sprite.texture = c.texture;
    sprite.fillNode = c.fill;
    Menu9NodeFrame frame;
    frame.colour[3] = c.alpha;
    Menu9SpriteDraw(sprite, frame, c.pass);
    EXPECT_EQ(canvas_->Kinds(), c.calls) << c.texture << " " << int(c.fill) << " " << c.letterboxed;
  }
}

TEST_F(Menu9Sprites, QuadRectangleIsRelativeToTheNodeAndTheColourCarriesThePassAlpha) {
  Menu9PlainSprite sprite;
  sprite.texture = 3;
  sprite.fillNode = 0;
  const float quad[4] = {10, 20, 74, 52};
  const float source[4] = {512, 0, 1024, 256};
  std::copy(quad, quad + 4, sprite.quad);
  std::copy(source, source + 4, sprite.source);
  Menu9NodeFrame frame;
  frame.x = 100;
  frame.y = 200;
  frame.width = 999;
  const float colour[4] = {1.0f, 0.5f, 0.25f, 0.8f};
  std::copy(colour, colour + 4, frame.colour);
  Menu9SpriteDraw(sprite, frame, 0.5f);
  ASSERT_EQ(canvas_->quads.size(), 1u);
  const std::vector<Menu9Vertex>& v = canvas_->quads[0].vertices;
  EXPECT_EQ(std::vector<float>({v[0].x, v[0].y, v[3].x, v[3].y}), std::vector<float>({110, 220, 174, 252}));
  EXPECT_EQ(std::vector<float>({v[0].u, v[0].v, v[3].u, v[3].v}), std::vector<float>({0.25f, 0, 0.5f, 0.125f}));
  EXPECT_EQ(std::vector<int32_t>({v[0].r, v[0].g, v[0].b, v[0].a}), std::vector<int32_t>({255, 127, 63, 102}));
  EXPECT_EQ(canvas_->quads[0].multiply[3], 1.0f);
}

TEST_F(Menu9Sprites, ProtectedSlotsAreReportedAndReleasedAtOnceOrAfterTheFrame) {
  DeferredReleases deferred;
  const struct {
    uint8_t keep;
    int32_t refs;
    uint8_t releaseNow;
    bool reported, queued;
  } cases[] = {
      {2, 1, 0, true, true}, {2, 0, 1, true, false}, {2, 2, 0, false, true}, {0, 1, 1, false, false},
      {1, 1, 0, true, true},
  };
  for (const auto& c : cases) {
    deferred.Clear();
    textures_->Declare(9, "held.itp", 64, 64);
    textures_->keep[9] = c.keep;
    textures_->refCounts[9] = c.refs;
    context_->releaseNow = c.releaseNow;
    Menu9TexHolder holder{9, 1};
    const std::string log = CaptureStdout([&] { Menu9TexSlotRelease(&holder); });
    EXPECT_EQ(log.find("tex_ProtectErr33!! 9\n") != std::string::npos, c.reported) << log;
    EXPECT_EQ(holder.slot, -1);
    EXPECT_EQ(holder.loaded, 0);
    EXPECT_EQ(deferred.TextureSlots(), c.queued ? std::vector<int32_t>{9} : std::vector<int32_t>{});
    // A release at once drops the manager's reference now.
    if (!c.queued) {
      EXPECT_EQ(textures_->refCounts[9], c.refs > 1 ? c.refs - 1 : 0);
    }
  }
  // An empty holder does nothing but clear its flag; a sprite releases only what it owns.
  deferred.Clear();
  Menu9TexHolder empty{-1, 1};
  Menu9TexSlotRelease(&empty);
  EXPECT_EQ(empty.loaded, 0);
  Menu9PlainSprite borrowed;
  borrowed.texture = 9;
  Menu9SpriteReleaseTexture(&borrowed);
  EXPECT_EQ(borrowed.texture, -1);
  EXPECT_TRUE(deferred.TextureSlots().empty());
  SetAtodeRecord(nullptr);
}

TEST_F(Menu9Sprites, PictureSwapLoadsOnlyWhenTheNameChanges) {
  context_->releaseNow = 1;
  textures_->Declare(20, "ps_a.itp", 256, 256);
  textures_->Declare(21, "ps_b.itp", 256, 256);
  char held[kMenu9PictureName] = {};
  int32_t slot = -1;
  EXPECT_TRUE(Menu9SwapPicture(held, &slot, "visual/topic/person/ps_a.itp"));
  EXPECT_EQ(slot, 20);
  EXPECT_STREQ(held, "visual/topic/person/ps_a.itp");
  EXPECT_FALSE(Menu9SwapPicture(held, &slot, "visual/topic/person/ps_a.itp"));
  EXPECT_EQ(textures_->Loads().size(), 1u);
  EXPECT_EQ(textures_->refCounts[20], 2);
  // Another name: the old reference goes, the new picture comes.
  EXPECT_TRUE(Menu9SwapPicture(held, &slot, "visual/topic/person/ps_b.itp"));
  EXPECT_EQ(slot, 21);
  EXPECT_EQ(textures_->refCounts[20], 1);
  // A picture that does not load leaves nothing held.
  EXPECT_TRUE(Menu9SwapPicture(held, &slot, "visual/topic/person/missing.itp"));
  EXPECT_EQ(slot, -1);
  EXPECT_STREQ(held, "");
  EXPECT_EQ(textures_->refCounts[21], 1);
  // No name: nothing to load, and the second time nothing to do.
  EXPECT_FALSE(Menu9SwapPicture(held, &slot, nullptr));
  // The members have no face pictures yet.
  EXPECT_FALSE(Menu9SwapMemberPicture(held, &slot, 0));
  EXPECT_EQ(textures_->Loads().size(), 3u);
  EXPECT_NE(textures_->Loads()[0].find("/visual/topic/person/ps_a.itp"), std::string::npos);
}

// A node of the tests' own: its marks, and whether it hangs under the full-screen layer.
struct TestNode {
  uint8_t hasEffects = 0, effectFollow = 0;
  int32_t group = -1;
  bool underLayer2 = false;
  Menu9EffectOwner Owner() {
    Menu9EffectOwner o;
    o.node = this;
    o.hasEffects = &hasEffects;
    o.effectFollow = &effectFollow;
    o.effectGroup = &group;
    o.underLayer2 = [](void* n) { return static_cast<TestNode*>(n)->underLayer2; };
    return o;
  }
};

TEST_F(Menu9Sprites, MenuEffectsLandCentredWithYUpInTheirNodesGroup) {
  BareMenu9System system;
  system.SetMenuEffect(77);
  TestNode node;
  node.underLayer2 = true;
  EXPECT_EQ(Menu9PlayEffect(node.Owner(), 12, 960, 540, 1.0f), 1u);
  ASSERT_EQ(canvas_->effects.size(), 1u);
  const RecordingMenu9Canvas::Effect& e = canvas_->effects[0];
  EXPECT_EQ(e.group, 1);
  EXPECT_EQ(e.data, 77u);
  EXPECT_EQ(e.id, 12u);
  EXPECT_EQ(std::vector<float>({e.position.x, e.position.y, e.position.z}), std::vector<float>({0, 0, 0}));
  EXPECT_FALSE(e.transformed);
  EXPECT_EQ(e.owner, &node);
  EXPECT_EQ(node.hasEffects, 1);
  EXPECT_EQ(node.group, 1);
  // The group is kept from the first effect on; half size is a uniform transform.
  node.underLayer2 = false;
  Menu9PlayEffect(node.Owner(), 12, 0, 0, 0.5f);
  const RecordingMenu9Canvas::Effect& half = canvas_->effects[1];
  EXPECT_EQ(half.group, 1);
  EXPECT_EQ(std::vector<float>({half.position.x, half.position.y}), std::vector<float>({-960, 540}));
  ASSERT_TRUE(half.transformed);
  EXPECT_EQ(std::vector<float>({half.transform.m[0], half.transform.m[5], half.transform.m[10], half.transform.m[15]}),
            std::vector<float>({0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(node.effectFollow, 0);

  // Outside layer 2 the group is 0; an effect that does not start marks nothing.
  TestNode elsewhere;
  canvas_->effectAnswer = 0;
  EXPECT_EQ(Menu9PlayEffect(elsewhere.Owner(), 3, 100, 100, 1.0f), 0u);
  EXPECT_EQ(canvas_->effects.back().group, 0);
  EXPECT_EQ(elsewhere.group, 0);
  EXPECT_EQ(elsewhere.hasEffects, 0);
  canvas_->effectAnswer = 5;

  // The extended play: the caller's position as it is, a per-axis scale, the follow mark and
  // another owner.
  TestNode follower;
  int32_t other = 0;
  const float at[4] = {1, 2, 3, 4}, scale[3] = {2, 3, 4};
  EXPECT_EQ(Menu9PlayEffectEx(follower.Owner(), 8, at, scale, true, &other), 5u);
  const RecordingMenu9Canvas::Effect& ex = canvas_->effects.back();
  EXPECT_EQ(std::vector<float>({ex.position.x, ex.position.y, ex.position.z, ex.position.w}),
            std::vector<float>({1, 2, 3, 4}));
  EXPECT_EQ(std::vector<float>({ex.transform.m[0], ex.transform.m[5], ex.transform.m[10]}),
            std::vector<float>({2, 3, 4}));
  EXPECT_TRUE(ex.follow);
  EXPECT_EQ(ex.owner, &other);
  EXPECT_EQ(follower.hasEffects, 1);
  EXPECT_EQ(follower.effectFollow, 1);
  Menu9PlayEffectEx(follower.Owner(), 8, nullptr, nullptr, false, nullptr);
  EXPECT_EQ(canvas_->effects.back().owner, &follower);
  EXPECT_FALSE(canvas_->effects.back().transformed);
  EXPECT_EQ(canvas_->effects.back().position.x, 0.0f);
}

TEST_F(Menu9Sprites, BackgroundDrawsItsPictureThenTheEffectsBehindItsLayer) {
  Menu9PlainSprite picture;
  EXPECT_FALSE(Menu9BackgroundWantsEffectLayer(picture, false));
  Menu9NodeFrame frame;
  Menu9BackgroundDraw(picture, frame, 1.0f);
  EXPECT_EQ(canvas_->Kinds(), "");
  picture.texture = 4;
  EXPECT_TRUE(Menu9BackgroundWantsEffectLayer(picture, false));
  EXPECT_FALSE(Menu9BackgroundWantsEffectLayer(picture, true));
  Menu9BackgroundDraw(picture, frame, 1.0f);
  ASSERT_EQ(canvas_->Kinds(), "qL");
  EXPECT_EQ(canvas_->calls[1].a, 1);
  EXPECT_EQ(canvas_->calls[1].b, 5);
  // The layer it makes: full screen, group 1, sub-layer 6, drawn after ordinary nodes.
  const Menu9EffectLayerSpec layer;
  EXPECT_EQ(std::vector<float>({layer.width, layer.height}), std::vector<float>({1920, 1080}));
  EXPECT_EQ(std::vector<int32_t>({layer.group, layer.subLayer, layer.drawPriority}),
            std::vector<int32_t>({1, 6, 2000}));
  canvas_->Clear();
  Menu9EffectLayerDraw(layer.group, layer.subLayer, 0.5f, 0.0f);
  EXPECT_EQ(canvas_->Kinds(), "");
  Menu9EffectLayerDraw(layer.group, layer.subLayer, 0.5f, 1.0f);
  ASSERT_EQ(canvas_->Kinds(), "L");
  EXPECT_EQ(canvas_->calls[0].b, 6);
}

}  // namespace
