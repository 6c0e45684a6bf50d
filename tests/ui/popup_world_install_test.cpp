// The pools' world and scene reads installed from the running game: placed characters, the
// leader, flags, the preloaded chatter faces, and the battle pop-up released through the
// deferred release pass, once.
#include <gtest/gtest.h>

#include <memory>

#include "chara/char_atari.h"
#include "game/game_area.h"
#include "game/scene_requests.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"
#include "support/contact_world.h"
#include "ui/popup_world_install.h"
#include "ui/popups/battle_popup.h"
#include "ui/ui_area.h"

namespace {

class PopupWorldInstall : public testing::Test {
 protected:
  void SetUp() override {
    CreateGamePool(kPoolBattlePopup);
    ResetFrontEndArea();
    savedKind_ = GetGameArea().requestHooks.kinds[24];
    record_ = std::make_unique<AtodeRecord>();
    AtodeInit(record_.get(), nullptr, nullptr);
    SetAtodeRecord(record_.get());
    record_->handler = SceneRequestHandler;
    SetSceneRequestContext(w_.chara.game);
    InstallPopupWorld();
  }
  void TearDown() override {
    CalcAtode(record_.get(), 0, 1);
    SetAtodeRecord(nullptr);
    SetSceneRequestContext(nullptr);
    GetGameArea().requestHooks.kinds[24] = savedKind_;
    ResetFrontEndArea();
    TCMemMgr::Release(&GamePool(kPoolBattlePopup));
  }
  const PopupWorldHooks& World() { return GetFrontEndArea().world; }

  contact::World w_;
  std::unique_ptr<AtodeRecord> record_;
  void (*savedKind_)(GameScene*, void*) = nullptr;
};

}  // namespace

TEST_F(PopupWorldInstall, ReadsThePlacedCharactersAndTheScene) {
  CCharMgr* leader = w_.Add(1, 0.0f, 0.0f);
  CCharMgr* monster = w_.Add(4, 5.0f, 0.0f);
  w_.chara.game->objects.leader = leader;
  const PopupWorldHooks& h = World();
  EXPECT_EQ(h.leader(), leader);
  ASSERT_EQ(h.objectCount(), 2);
  EXPECT_EQ(h.objectAt(1), monster);
  EXPECT_EQ(h.objectAt(2), nullptr);
  EXPECT_EQ(h.chars.kind(monster), 4);
  Vec4 p{};
  ASSERT_TRUE(h.chars.position(monster, &p));
  EXPECT_EQ(p.x, 5.0f);
  EXPECT_FALSE(h.chars.headPosition(monster, &p));  // no head node
  EXPECT_EQ(h.chars.parent(monster), nullptr);

  // A gauge candidate is active with a shape showing bits 0x201 and not 0x1000.
  monster->m_unseenTime = 5.0f;
  EXPECT_FALSE(h.chars.gaugeCandidate(monster));
  CharAtariSetFlags(monster, 0x200u);
  EXPECT_TRUE(h.chars.gaugeCandidate(monster));
  EXPECT_EQ(h.chars.engagement(monster), 2);
  CharAtariSetFlags(monster, 0x1000u);
  EXPECT_EQ(h.chars.engagement(monster), 1);
  monster->m_unseenTime = 0.0f;
  EXPECT_FALSE(h.chars.gaugeCandidate(monster));

  const PopupSceneHooks& s = GetFrontEndArea().scene;
  s.setFlag(556, 3);
  EXPECT_EQ(w_.chara.game->gameFlags[556], 3);
  EXPECT_EQ(s.getFlag(556), 3);
  EXPECT_EQ(s.getFlag(-1), 0);
  EXPECT_EQ(s.chatter(), &w_.scene->voiceChatter);
  ChatterFacesClear(&w_.chara.game->chatterFaces);
  w_.chara.game->chatterFaces.slots[10] = 42;
  EXPECT_EQ(s.preloadedFace(10), 42);
  EXPECT_EQ(s.preloadedFace(3), -1);
  EXPECT_EQ(s.preloadedFace(16), -1);
}

// A pop-up that faded out is queued once and freed by the release pass, not at once.
TEST_F(PopupWorldInstall, AFadedPopupIsReleasedByTheReleasePass) {
  CCharMgr* owner = w_.Add(4, 0.0f, 0.0f);
  BattlePopupAdd(0, owner, "Here!", nullptr, nullptr, 1, nullptr);
  TCMemMgr& pool = GamePool(kPoolBattlePopup);
  ASSERT_EQ(pool.count, 1);
  for (int32_t i = 0; i < 40; ++i) BattlePopupUpdate(1.0f);
  ASSERT_EQ(pool.count, 1);  // dead, waiting for the pass
  EXPECT_TRUE(static_cast<CBattlePopup*>(pool.items[0])->dead);
  CalcAtode(record_.get(), 0, 1);
  EXPECT_EQ(pool.count, 0);
}
