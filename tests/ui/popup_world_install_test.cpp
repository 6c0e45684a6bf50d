// The pools read the running game directly: placed characters, the party, flags, the
// preloaded chatter faces, the scene's values, and the battle pop-up released through the
// deferred release pass, once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/chatter_faces.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "game/stop_flags.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "render/kernel/atode.h"
#include "support/contact_world.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"
#include "ui/popup_world_install.h"
#include "ui/popups/battle_popup.h"
#include "ui/popups/enemy_gauges.h"
#include "ui/popups/minimap_popups.h"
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
  contact::World w_;
  std::unique_ptr<AtodeRecord> record_;
  void (*savedKind_)(GameScene*, void*) = nullptr;
};

}  // namespace

// The gauges gather the placed characters round the party: an active monster with a shape
// showing bits 0x201 and not 0x1000 is a candidate; with every shape showing them it is not held
// (it starts leaving at once).
TEST_F(PopupWorldInstall, GaugesGatherThePlacedCharactersByTheirShapes) {
  CCharMgr* leader = w_.Add(1, 0.0f, 0.0f);
  CCharMgr* monster = w_.Add(4, 5.0f, 0.0f);
  monster->m_baseMaxHp = monster->m_baseHp = 100.0f;
  w_.chara.game->objects->leader = leader;
  w_.chara.game->objects->partySlots[0].character = leader;
  for (int32_t& m : w_.scene->save.partyOrder.member) m = -1;
  w_.scene->save.partyOrder.member[0] = 0;
  struct Case {
    const char* what;
    float unseen;
    uint32_t bits;
    bool gathered;
  } cases[] = {{"body shape only", 5.0f, 0u, false},
               {"gauge bits", 5.0f, 0x200u, true},
               {"gauge bits cleared by 0x1000", 5.0f, 0x1200u, false},
               {"inactive", 0.0f, 0x200u, false}};
  for (const Case& c : cases) {
    CharAtariClearFlags(monster, 0x1200u);
    CharAtariSetFlags(monster, c.bits);
    monster->m_unseenTime = c.unseen;
    EnemyGaugeList list{};
    EnemyGaugeListClear(&list);
    for (uint32_t t = 0; t < 7; ++t) {
      w_.chara.game->frameCounter = t;
      EnemyGaugeListUpdate(&list, 1, 1.0f);
    }
    EnemyGaugeSlot* slot = FindEnemyGaugeByOwner(&list, monster);
    ASSERT_EQ(slot != nullptr, c.gathered) << c.what;
    if (slot) {
      EXPECT_FLOAT_EQ(slot->score, 25.0f) << c.what;
      EXPECT_GT(slot->leave, 0.0f) << c.what << ": every shape passes, so it is not held";
    }
    EXPECT_EQ(FindEnemyGaugeByOwner(&list, leader), nullptr) << "the party is not gathered";
  }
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

// A preset stop value ends the speech (kind 0) and talk (kind 5) bubbles: their running time
// jumps to their lifetime, so they fade out; captions (kind 6) stay.
TEST_F(PopupWorldInstall, AStopFlagPresetEndsTheBubblesButNotTheCaptions) {
  CCharMgr* owner = w_.Add(2, 0.0f, 0.0f);
  BattlePopupLayout layout{};
  BattlePopupAdd(0, owner, "speech", nullptr, nullptr, 300, nullptr);
  BattlePopupAdd(5, owner, "talk", nullptr, nullptr, 300, nullptr);
  BattlePopupAdd(6, nullptr, "caption", nullptr, nullptr, 300, &layout);
  for (int32_t i = 0; i < 12; ++i) BattlePopupUpdate(1.0f);
  TCMemMgr& pool = GamePool(kPoolBattlePopup);
  ASSERT_EQ(pool.count, 3);
  SetStopFlag(w_.chara.game, 0xC137u, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    const CBattlePopup* p = static_cast<CBattlePopup*>(pool.items[i]);
    EXPECT_EQ(p->elapsed == 300.0f, p->kind != 6) << "kind " << p->kind;
  }
  GetStopFlagHooks() = StopFlagHooks{};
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

// The pools' scene values come from the context and the scene: the HUD fade is the 2D alpha,
// the mini-map mode word picks the view, the mode byte hides and mutes the captions.
TEST_F(PopupWorldInstall, SceneValuesComeFromTheContextAndTheScene) {
  GameContext* game = w_.chara.game;
  int32_t drawn = 0;
  FrontEndArea& area = GetFrontEndArea();
  area.canvas.user = &drawn;
  // Records the last text's scale in hundredths.
  area.canvas.text = [](void* u, float, float, const char*, float, float scale, uint32_t, float) {
    *static_cast<int32_t*>(u) = static_cast<int32_t>(scale * 100.0f + 0.5f);
  };
  CreateGamePool(kPoolMMapPopup);
  MMapPopup* p = MMapPopupAdd(1, Vec4{}, "Inn", 0, 0xFFFFFFFFu, 1);
  ASSERT_NE(p, nullptr);
  w_.scene->status.hudOpacity = 0.25f;
  p->onScreen = 1;
  MMapPopupDraw();
  EXPECT_EQ(drawn, 19) << "the label's scale carries the fade: 0.75 x 0.25";
  game->minimapMode = 4;
  p->onScreen = 1;
  drawn = -1;
  MMapPopupDraw();
  EXPECT_EQ(drawn, -1) << "mode 4 draws nothing";
  MMapPopupAndArgMarkClear();
  TCMemMgr::Release(&GamePool(kPoolMMapPopup));
  // Mode 3 hides the captions and mutes their voices.
  game->modeByte = 3;
  VoiceChatter chatter{};
  VoiceChatterInit(&chatter, game);
  VoiceChatterPush(&chatter, "Line", -1, "BRENN", 0, 30, 1);
  VoiceChatterUpdate(&chatter, 1.0f);
  EXPECT_EQ(chatter.duck, 0);
  drawn = -1;
  VoiceChatterDraw(&chatter, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(drawn, -1);
  game->modeByte = 0;
  VoiceChatterUpdate(&chatter, 1.0f);
  EXPECT_EQ(chatter.duck, 3);
  // Game flag 592 hides them too; out-of-range flags read 0.
  game->gameFlags[592] = 1;
  VoiceChatterDraw(&chatter, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(drawn, -1);
  game->gameFlags[592] = 0;
  VoiceChatterDraw(&chatter, 0.0f, 0.0f, 1.0f);
  EXPECT_NE(drawn, -1);
  EXPECT_EQ(CurrentGameFlag(-1), 0);
  VoiceChatterStop(&chatter, 4);
  // The preloaded faces: a speaker's table index finds its slot; an absent one stays without.
  ChatterFacesClear(game->chatterFaces.get());
  game->chatterFaces->slots[10] = 42;
  VoiceChatterPush(&chatter, "Hot", -1, "BRENNT", 0, 30, 1);
  VoiceChatterPush(&chatter, "Cold", -1, "TORVANE", 0, 30, 1);
  VoiceChatterUpdate(&chatter, 1.0f);
  EXPECT_EQ(chatter.slots[1].face, 42);
  EXPECT_EQ(chatter.slots[0].face, -1);
  EXPECT_EQ(ChatterFaceSlot(game->chatterFaces.get(), 16), -1);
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
  VoiceChatter chatter{};
  VoiceChatterInit(&chatter, game);
  struct Case {
    int32_t voice;
    float remaining;
  } cases[] = {{5001, 130.0f}, {5002, 30.0f}, {-2, 30.0f}};  // 3300 / 33 + 30; no line: 0 + 30
  for (const Case& c : cases) {
    VoiceChatterPush(&chatter, "Line", c.voice, "BRENN", 0, -30, 0);
    EXPECT_FLOAT_EQ(chatter.slots[0].remaining, c.remaining) << c.voice;
  }
  VoiceChatterStop(&chatter, 4);
  *game->seInfo = SeInfoTable{};
  VoiceNamesFree(game->voiceNames.get());
}
