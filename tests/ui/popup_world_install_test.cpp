// The pools' world and scene reads installed from the running game: placed characters, the
// leader, flags, the preloaded chatter faces, and the battle pop-up released through the
// deferred release pass, once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "game/chatter_faces.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"
#include "support/contact_world.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"
#include "ui/popup_world_install.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/enemy_gauges.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"

namespace {

class PopupWorldInstall : public testing::Test {
 protected:
  void SetUp() override {
    CreateGamePool(kPoolBattlePopup);
    ResetFrontEndArea();
    savedKind_ = GetSceneRequestHooks().kinds[24];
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
    GetSceneRequestHooks().kinds[24] = savedKind_;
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
  w_.chara.game->objects->leader = leader;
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
  ChatterFacesClear(w_.chara.game->chatterFaces.get());
  w_.chara.game->chatterFaces->slots[10] = 42;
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

// The gauge's HP reads: a current HP above the maximum is written back into the character, and
// a part linked in mode 1 shows its owner's HP; another part shows its own.
TEST_F(PopupWorldInstall, GaugeHpIsClampedInTheCharacterAndPartsShowTheirOwner) {
  CCharMgr* monster = w_.Add(4, 0.0f, 0.0f);
  monster->m_baseMaxHp = 100.0f;
  monster->m_bonusHp = 20.0f;
  monster->m_baseHp = 130.0f;
  EXPECT_FLOAT_EQ(EnemyGaugeRatio(monster), 1.0f);
  EXPECT_FLOAT_EQ(GetStatusValue(monster, 2), 100.0f);
  EXPECT_FLOAT_EQ(monster->m_baseHp, 80.0f) << "the bonus word keeps its share";

  monster->m_baseHp = 30.0f;  // 50 of 100
  auto* part = w_.Add<CSubAtari>(4, 1.0f, 0.0f);
  part->m_owner = monster;
  part->m_baseMaxHp = 100.0f;
  part->m_baseHp = 100.0f;
  struct Case {
    int32_t link;
    float ratio;
  };
  for (const Case& c : {Case{1, 0.5f}, Case{0, 1.0f}}) {
    part->m_partHpMode = c.link;
    EXPECT_FLOAT_EQ(EnemyGaugeRatio(part), c.ratio) << "link mode " << c.link;
  }
  part->m_owner = nullptr;
}

// The scene values the pools read come from the game context and the scene.
TEST_F(PopupWorldInstall, SceneValuesComeFromTheContextAndTheScene) {
  const PopupSceneHooks& s = GetFrontEndArea().scene;
  GameContext* game = w_.chara.game;
  game->modeByte = 3;
  game->minimapMode = 4;
  w_.scene->services.hudFade = 0.25f;
  EXPECT_EQ(s.contextMode(), 3);
  EXPECT_EQ(s.minimapMode(), 4);
  EXPECT_FLOAT_EQ(s.alpha2d(), 0.25f);
  // Mode 3 hides the captions and mutes their voices.
  VoiceChatter chatter{};
  VoiceChatterInit(&chatter, game);
  VoiceChatterPush(&chatter, "Line", -1, "BRENN", 0, 30, 1);
  VoiceChatterUpdate(&chatter, 1.0f);
  EXPECT_EQ(chatter.duck, 0);
  game->modeByte = 0;
  VoiceChatterUpdate(&chatter, 1.0f);
  EXPECT_EQ(chatter.duck, 3);
  VoiceChatterStop(&chatter, 4);
}

// A caption's length follows its voice line: the voice number's file name in the voice table,
// that name's length in the sound-effect info table.
TEST_F(PopupWorldInstall, CaptionLengthFollowsTheVoiceLine) {
  GameContext* game = w_.chara.game;
  game->voiceNames->names = static_cast<char (*)[kVoiceNameBytes]>(MemCalloc(kVoiceNumbers, kVoiceNameBytes));
  std::strcpy(game->voiceNames->names[5001], "vo_brenn_001");
  SeInfoEntry entry{};
  std::strcpy(entry.name, "vo_brenn_001");
  entry.hash = static_cast<int32_t>(SeInfoHash("vo_brenn_001"));
  entry.value = 3300;
  game->seInfo->entries = &entry;
  game->seInfo->count = 1;
  const PopupSceneHooks& s = GetFrontEndArea().scene;
  EXPECT_EQ(s.voiceLengthMs(5001), 3300);
  EXPECT_EQ(s.voiceLengthMs(5002), 0) << "no line";
  EXPECT_EQ(s.voiceLengthMs(-1), 0);
  VoiceChatter chatter{};
  VoiceChatterInit(&chatter, game);
  VoiceChatterPush(&chatter, "Line", 5001, "BRENN", 0, -30, 0);
  EXPECT_FLOAT_EQ(chatter.slots[0].remaining, 130.0f);  // 3300 / 33 + 30
  VoiceChatterStop(&chatter, 4);
  *game->seInfo = SeInfoTable{};
  VoiceNamesFree(game->voiceNames.get());
}
