#include "party/party_voice.h"

#include "game/map_rules.h"
#include "party/party_internal.h"
#include "hal/crt_rand.h"
#include "sound/sound.h"
#include "table/scene_voice.h"

using namespace party;

namespace {

constexpr VoiceSituation kSituations[kVoiceSituations] = {
    {1, 500, false, 90, 0},    {2, 700, false, 90, 0},    {11, 400, true, 1800, 0}, {10, 400, true, 1800, 0},
    {23, 650, true, 300, 0},   {7, 1000, false, 0, 0},    {8, 1000, false, 0, 0},   {9, 1000, false, 0, 0},
    {5, 500, false, 150, 0},   {0, 1000, false, 90, 0},   {6, 1000, false, 0, 0},   {4, 1000, false, 90, 0},
    {12, 900, true, 450, 0},   {13, 600, false, 90, 0},   {-1, 700, true, 300, 1},  {-1, 700, true, 300, 4},
    {-1, 700, true, 300, 2},   {20, 800, false, 600, 0},  {21, 1000, false, 30, 0}, {22, 750, false, 150, 0},
    {24, 1000, true, 90, 0},   {25, 1000, true, 90, 0},   {26, 1000, false, 0, 0},  {27, 1000, false, 90, 0},
    {29, 750, true, 150, 0},   {28, 1000, true, 150, 0},  {30, 1000, true, 150, 0}, {31, 850, true, 150, 0},
    {33, 1000, true, 0, 0},    {33, 1000, false, 0, 0},   {34, 1000, false, 0, 0},  {35, 1000, false, 90, 0},
};

bool PartyVoiceValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }

// Up, not held by a blocking condition and not turned to stone.
bool FitToSpeak(SceneObject* chr, bool ownHp) {
  if (!chr) return false;
  if (ownHp ? ChrOwnHp(chr) < 1.0f : IsChrDown(chr)) return false;
  if (chr->BlockingTimer() > 0.0f) return false;
  const float stone = chr->StoneValue();
  return StatusValueToLevel(2, stone) < 3;
}

bool BattleRefuses(GameScene* scene, int32_t situation) {
  GameContext* context = Context(scene);
  const bool boss = Boss(context) != nullptr;
  const DefenceView battle = SideDefence().View(scene);
  const bool wave = battle.stageKind != 9 && battle.activeInWave;
  if (!boss && !wave) return false;
  switch (situation) {
    case 2: case 3: case 20: case 25: case 27: return true;
    case 8: case 13: return boss;
    default: return false;
  }
}

int32_t PlayVoice(GameContext* context, int32_t speaker, int32_t key) {
  if (Services().playSceneVoice) return Services().playSceneVoice(context, speaker, key);
  return PlaySceneVoice(context->sceneVoices.get(), nullptr, &speaker, key, 1, -1, 360, 0);
}

// Steps 4-11 under the voice lock; true when a line started.
bool SpeakLocked(GameScene* scene, int32_t member, int32_t situation) {
  GameContext* context = Context(scene);
  const VoiceSituation& sit = kSituations[situation];
  const int32_t p = member >= 10 && member <= 15 ? member - 10 : member;
  if (!PartyVoiceValidMember(member) || !MemberJoined(context, p)) return false;
  SceneObject* chr = MemberChr(context, member);
  if (!FitToSpeak(chr, false)) return false;
  if (BattleRefuses(scene, situation)) return false;
  if (situation == 31 && !Flag(context, 552)) return false;
  if (hal::CrtRand() % 1000 > sit.chance) return false;
  float (&cool)[kPartyMembers][kVoiceSituations] = Upkeep(scene).voiceCooldowns;
  if (cool[p][situation] > 0.0f) return false;
  if (sit.shared)
    for (int32_t m = 0; m < kPartyMembers; ++m)
      if (cool[m][situation] > 0.0f) return false;
  int32_t key = sit.key;
  if (key < 0) {
    int32_t partners[kPartyOrderSlots];
    int32_t count = 0;
    for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
      const int32_t other = Order(scene).member[pos];
      if (other == member) continue;
      SceneObject* oc = MemberChr(context, other);
      if (oc && (oc->AttackAttr() & sit.partnerBit)) partners[count++] = other;
    }
    if (count == 0) return false;
    const int32_t partner = partners[hal::CrtRand() % count];
    if (!((partner >= 0 && partner <= 5) || (partner >= 10 && partner <= 15))) return false;
    key = 14 + partner % 10;
  }
  const int32_t line = PlayVoice(context, ChrType(chr), key);
  cool[p][situation] = sit.cooldown;
  if (p == 5 || p == 7 || p == 8) cool[5][situation] = cool[7][situation] = cool[8][situation] = sit.cooldown;
  if (p >= 0 && p <= 5) cool[p + 10][situation] = sit.cooldown;
  return line != -1;
}

}  // namespace

const VoiceSituation* FindVoiceSituation(int32_t situation) {
  return situation >= 0 && situation < kVoiceSituations ? &kSituations[situation] : nullptr;
}

bool PartyVoicePlay(GameScene* scene, int32_t member, int32_t situation) {
  GameContext* context = Context(scene);
  // The tables hold 32 situations; any other number has no row to read.
  if (!context || !FindVoiceSituation(situation)) return false;
  if (StateBits(context) & 0x401u) return false;
  if (member == -1) {
    int32_t standing[kPartyOrderSlots];
    int32_t count = 0;
    for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
      const int32_t m = Order(scene).member[pos];
      SceneObject* chr = MemberChr(context, m);
      if (chr && ChrOwnHp(chr) >= 1.0f) standing[count++] = m;
    }
    if (count > 0) member = standing[hal::CrtRand() % count];
  }
  SysLockEnter(&context->party->voiceLock);
  const bool spoke = SpeakLocked(scene, member, situation);
  SysLockLeave(&context->party->voiceLock);
  return spoke;
}

int32_t PickVoicePartner(int32_t exclude) {
  GameScene* scene = GetGameArea().partyScene;
  if (!scene) return -1;
  int32_t candidates[kPartyOrderSlots];
  int32_t count = 0;
  for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
    const int32_t m = Order(scene).member[pos];
    if (m == exclude) continue;
    if (FitToSpeak(MemberChr(scene, m), true)) candidates[count++] = m;
  }
  return count > 0 ? candidates[hal::CrtRand() % count] : -1;
}

int32_t PlayChrSE(GameScene* scene, SceneObject* chr, int32_t id, const float* position, float volume, int32_t handle,
                  float range) {
  PartyUpkeep& upkeep = Upkeep(scene);
  int32_t meter = 0;
  SysLockEnter(&upkeep.speakerLock);
  if (chr && (ChrKind(chr) & 7)) {
    upkeep.voiceSpeaker = chr;
  } else {
    upkeep.voiceSpeaker = nullptr;
    meter = -1;
  }
  SysLockLeave(&upkeep.speakerLock);
  if (meter < 0 && id < 0) return -1;
  return PlaySE3D(id, position, volume, handle, position ? range : 1.0f, meter);
}

void LowerVoiceCooldowns(GameScene* scene, float step) {
  for (auto& row : Upkeep(scene).voiceCooldowns)
    for (float& v : row)
      if (v > 0.0f) v = v - step > 0.0f ? v - step : 0.0f;
}
