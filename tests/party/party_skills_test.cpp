#include "party/party_skills.h"
#include "party/party_area.h"

#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "party/party_voice.h"
#include "hal/crt_rand.h"
#include "support/party_fixture.h"
#include "table/skill_equip.h"

namespace {

TEST(PartySkills, TableLookUpByBinarySearch) {
  PartyWorld w;
  SkillEntry* entries = w.context->skills->entries;
  EXPECT_EQ(SkillTableFind(w.scene, 374), nullptr);
  EXPECT_EQ(SkillTableFind(w.scene, 0), &entries[0]);
  for (int32_t id : {1, 186, 187, 188, 372, 373}) EXPECT_EQ(SkillTableFind(w.scene, id), &entries[id]) << id;
  EXPECT_EQ(SkillTableFind(w.scene, -1), nullptr);
  // Even ids only: an odd id is missing and the search still ends.
  for (int32_t i = 0; i < kSkillCount; ++i) entries[i].id = 2 * i;
  EXPECT_EQ(SkillTableFind(w.scene, 2 * 100), &entries[100]);
  EXPECT_EQ(SkillTableFind(w.scene, 0), &entries[0]);
  EXPECT_EQ(SkillTableFind(w.scene, 201), nullptr);
  EXPECT_EQ(SkillTableFind(w.scene, 373), nullptr);
}

TEST(PartySkills, SlotsFormsAndShortcuts) {
  PartyWorld w;
  SkillEntry* entries = w.context->skills->entries;
  for (int32_t i = 0; i < kSkillCount; ++i) entries[i].id2 = entries[i].id3 = -1;
  entries[10].id2 = 11;
  entries[10].id3 = 12;
  entries[20].id2 = 21;
  PartyMemberRecord& rec = w.scene->save.members[0];
  for (MemberSkillSlot& s : rec.skillSlots) s.skillId = -1;
  rec.skillSlots[3].skillId = 11;
  // A rank-2 form is found by its base id; forms 10-15 search 0-5.
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 0, 10), 3);
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 10, 10), 3);
  EXPECT_EQ(FindMemberSkillSlotEntry(w.scene, 0, 10), &rec.skillSlots[3]);
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 0, -1), -1);
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 0, 5), -1);  // its form is -1: empty slots do not match
  rec.skillSlots[3].skillId = 12;
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 0, 10), -1);  // the rank-3 form is not
  EXPECT_EQ(FindMemberSkillSlot(w.scene, 25, 12), -1);

  const struct {
    int32_t skill;
    float rank;
    int32_t value;
  } cases[] = {{10, 1, 10}, {10, 2, 11}, {10, 3, 12}, {20, 1, 20}, {20, 2, 21}, {20, 3, 21}, {5, 5, 5}, {374, 0, -1}};
  for (const auto& c : cases) {
    MemberSkillSlot slot{static_cast<int16_t>(c.skill), 0, 0, c.rank, 0};
    EXPECT_EQ(SkillSlotValue(w.scene, &slot), c.value) << c.skill << " " << c.rank;
  }

  rec.skillSlots[3].skillId = 11;
  rec.shortcuts[2] = 7;
  rec.shortcuts[5] = 10;
  FakePartyChr& c = w.Member(0);
  EXPECT_EQ(ShortcutSkillSlot(c.chr(), 2), 7);
  EXPECT_EQ(ShortcutSkillSlot(c.chr(), 5), 3);
  EXPECT_EQ(ShortcutSkillSlot(c.chr(), 8), -1);
  EXPECT_EQ(ShortcutSkillSlot(c.chr(), -1), -1);
  for (int32_t type : {0, 17, -3}) {
    c.type = type;
    EXPECT_EQ(ShortcutSkillSlot(c.chr(), 2), -1) << type;
  }
}

TEST(PartySkills, CostsRankValuesAndTheOrderMode) {
  PartyWorld w;
  SkillEntry* entries = w.context->skills->entries;
  for (int32_t i = 0; i < kSkillCount; ++i) entries[i].id2 = entries[i].id3 = -1;
  entries[373].spCost = 7;
  entries[40].spCost = 12;
  entries[40].levelUp[0] = 100;
  entries[40].levelUp[1] = 110;
  entries[40].levelUp[2] = 120;
  PartyMemberRecord& rec = w.scene->save.members[1];
  rec.skillSlots[0] = MemberSkillSlot{40, 0, 0, 1, 0};
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 0), 0);  // no character
  FakePartyChr& c = w.Member(1);
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 0), 12);
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 373), 7);
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 100), 0);
  EXPECT_EQ(MemberSkillCost(w.scene, 20, 373), 0);
  c.skillCost = [](int32_t, int32_t cost) { return cost * 100 - 250; };
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 0), 9);
  c.player = false;
  EXPECT_EQ(MemberSkillCost(w.scene, 1, 0), 0);

  const struct {
    float rank;
    int32_t value;
  } ranks[] = {{-1, 100}, {0, 100}, {1, 110}, {2, 120}, {3, -1}};
  for (const auto& r : ranks) {
    rec.skillSlots[0].rank = r.rank;
    EXPECT_EQ(MemberSkillLevelValue(w.scene, 1, 0), r.value) << r.rank;
  }
  EXPECT_EQ(MemberSkillLevelValue(w.scene, 1, 20), -1);

  w.context->gameOptions[1] = static_cast<uint8_t>(-2);  // the option byte reads back signed
  w.Order(1);
  EXPECT_EQ(GetPartyOrderMode(w.scene, nullptr), -2);
  EXPECT_EQ(GetPartyOrderMode(w.scene, c.chr()), -2);
  EXPECT_EQ(GetPartyOrderMode(w.scene, w.Other(4, 10.0f).chr()), 0);
}

// A party of members 0 and 1 (1 also as its form 11) ready to speak.
struct VoiceParty {
  PartyWorld w;
  VoiceParty() {
    w.Member(0);
    w.Member(1);
    w.Join(0);
    w.Join(1);
    w.Order(0, 1);
    hal::CrtSrand(7);
  }
  // Calls until a line starts (chances below 1000 need a few draws); cooldowns are cleared
  // before each try unless keep is set.
  bool SpeaksWithin(int32_t member, int32_t situation, int32_t tries, bool keep = false) {
    for (int32_t i = 0; i < tries; ++i) {
      if (!keep)
        for (auto& row : w.scene->party.voiceCooldowns) row[situation] = 0.0f;
      if (PartyVoicePlay(w.scene, member, situation)) return true;
    }
    return false;
  }
};

TEST(PartyVoices, CooldownsPerMemberAndShared) {
  VoiceParty p;
  ASSERT_TRUE(p.SpeaksWithin(0, 2, 40));
  const auto& cool = p.w.scene->party.voiceCooldowns;
  EXPECT_FLOAT_EQ(cool[0][2], 1800.0f);
  EXPECT_FLOAT_EQ(cool[10][2], 1800.0f);
  // Shared: nobody speaks it until the time has run down.
  EXPECT_FALSE(p.SpeaksWithin(1, 2, 40, true));
  LowerVoiceCooldowns(p.w.scene, 1799.0f);
  EXPECT_FALSE(p.SpeaksWithin(1, 2, 40, true));
  LowerVoiceCooldowns(p.w.scene, 1.0f);
  EXPECT_TRUE(p.SpeaksWithin(1, 2, 40, true));
  EXPECT_EQ(p.w.voices.back(), std::make_pair(2, 11));
}

TEST(PartyVoices, FormsSpeakForTheirPositionAndSomeMembersShareARow) {
  VoiceParty p;
  FakePartyChr& form = p.w.Member(12, 100.0f, 13);
  p.w.Member(2);
  p.w.Join(2);
  EXPECT_TRUE(PartyVoicePlay(p.w.scene, 12, 9));
  EXPECT_EQ(p.w.voices.back(), std::make_pair(13, 0));
  const auto& cool = p.w.scene->party.voiceCooldowns;
  EXPECT_FLOAT_EQ(cool[2][9], 90.0f);
  EXPECT_FLOAT_EQ(cool[12][9], 90.0f);
  EXPECT_FALSE(PartyVoicePlay(p.w.scene, 2, 9));  // position 2's row holds it
  form.level.hp = 0.0f;
  for (auto& row : p.w.scene->party.voiceCooldowns) row[9] = 0.0f;
  EXPECT_FALSE(PartyVoicePlay(p.w.scene, 12, 9));  // down

  p.w.Member(7);
  p.w.Join(7);
  EXPECT_TRUE(PartyVoicePlay(p.w.scene, 7, 9));
  EXPECT_FLOAT_EQ(cool[5][9], 90.0f);
  EXPECT_FLOAT_EQ(cool[8][9], 90.0f);
  // A line the table has none of still holds the cooldown, and reports nothing started.
  p.w.voiceLine = -1;
  EXPECT_FALSE(PartyVoicePlay(p.w.scene, 0, 9));
  EXPECT_FLOAT_EQ(cool[0][9], 90.0f);
}

TEST(PartyVoices, BattleRulesAndSilenceAfterTheClamp) {
  VoiceParty p;
  p.w.context->registeredBoss = p.w.Other(4, 100.0f).chr();
  EXPECT_FALSE(p.SpeaksWithin(0, 8, 40));
  EXPECT_FALSE(p.SpeaksWithin(0, 2, 40));
  p.w.context->registeredBoss = nullptr;
  p.w.Battle(0, false);
  EXPECT_TRUE(p.SpeaksWithin(0, 8, 40));
  EXPECT_FALSE(p.SpeaksWithin(0, 2, 40));
  p.w.Battle(9, false);  // a finished stage lifts the restriction
  EXPECT_TRUE(p.SpeaksWithin(0, 2, 40));

  EXPECT_FALSE(p.SpeaksWithin(0, 31, 10));
  p.w.context->gameFlags[552] = 1;
  EXPECT_TRUE(p.SpeaksWithin(0, 31, 10));

  ClampMemberTable(p.w.scene);
  EXPECT_FALSE(PartyVoicePlay(p.w.scene, 0, 5));
  LowerVoiceCooldowns(p.w.scene, 89.0f);
  EXPECT_FALSE(PartyVoicePlay(p.w.scene, 0, 5));
  LowerVoiceCooldowns(p.w.scene, 1.0f);
  EXPECT_TRUE(PartyVoicePlay(p.w.scene, 0, 5));
}

TEST(PartyVoices, RepliesNeedAPartnerAndSituationsStayInTheTable) {
  VoiceParty p;
  p.w.member[1]->attackAttr = 1;
  EXPECT_FALSE(p.SpeaksWithin(0, 15, 40));
  for (const auto& row : p.w.scene->party.voiceCooldowns) EXPECT_FLOAT_EQ(row[15], 0.0f);
  EXPECT_TRUE(p.w.voices.empty());
  p.w.member[1]->attackAttr = 4;
  EXPECT_TRUE(p.SpeaksWithin(0, 15, 40));
  EXPECT_EQ(p.w.voices.back(), std::make_pair(1, 15));  // key 14 + partner 1

  for (int32_t situation : {32, 100, -1}) EXPECT_FALSE(PartyVoicePlay(p.w.scene, 0, situation)) << situation;
  EXPECT_EQ(FindVoiceSituation(32), nullptr);
  // member -1 picks one of the standing members.
  p.w.voices.clear();
  EXPECT_TRUE(PartyVoicePlay(p.w.scene, -1, 5));
  ASSERT_EQ(p.w.voices.size(), 1u);
  EXPECT_TRUE(p.w.voices[0].first == 1 || p.w.voices[0].first == 2);
  EXPECT_NE(PickVoicePartner(0), 0);
  p.w.member[1]->blocking = 1.0f;
  EXPECT_EQ(PickVoicePartner(0), -1);
}

TEST(PartyVoices, CharacterSoundsKeepTheSpeaker) {
  VoiceParty p;
  const float at[4] = {1, 2, 3, 1};
  EXPECT_EQ(PlayChrSE(p.w.scene, p.w.member[0]->chr(), 500, at, 100.0f, 9, 30.0f), -1);  // the front end's answer
  EXPECT_EQ(p.w.scene->party.voiceSpeaker, p.w.member[0]->chr());
  EXPECT_EQ(PlayChrSE(p.w.scene, p.w.Other(8, 1.0f).chr(), -1, nullptr, 100.0f, 9, 30.0f), -1);
  EXPECT_EQ(p.w.scene->party.voiceSpeaker, nullptr);
  EXPECT_EQ(p.w.Sounds(), std::vector<int32_t>{500});
  const std::vector<SoundCall> plays = SoundTraceEngine::Calls(kSoundCallPlayRanged);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args[1], 9);                // the handle
  EXPECT_EQ(plays[0].args[3], 1);                // positioned
  EXPECT_FLOAT_EQ(plays[0].request.f, 30.0f);    // the range, kept with a position
}

}  // namespace
