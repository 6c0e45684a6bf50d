#include "defence/intercept_navigator.h"

#include <algorithm>

#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "game/game_context.h"
#include "hal/crt_rand.h"
#include "table/scene_voice.h"
#include "table/voice_names.h"

namespace {

constexpr int32_t kAnnouncer = 149;
constexpr int32_t kAnswerer = 148;
constexpr int32_t kSupporterSpeaker = 129;
constexpr int32_t kMemberFlag = 163;       // 163-168: party members 0-5
constexpr int32_t kMemberTwoFlag = 201;    // member 2's flag unless flag 1227 is set
constexpr int32_t kMemberSwitch = 1227;
constexpr int32_t kLeaderLineSwitch = 1301;
constexpr int32_t kLevelFlag = 9800;       // 9800 + n: supporter n's level for the lines
constexpr float kBusyPerMs = 0.0300003f;

int32_t Flag(const InterceptBattle* b, int32_t n) { return BattleFlag(b, n); }
void Set(InterceptBattle* b, int32_t n, int32_t v) { SetBattleFlag(b, n, v); }

// A supporter's variant line flag for its level (below 2 or not); 0 for the supporters without.
int32_t VariantFlag(const InterceptBattle* b, int32_t n) {
  const bool high = Flag(b, kLevelFlag + n) >= 2;
  switch (n) {
    case 0: return high ? 170 : 169;
    case 2: return high ? 178 : 177;
    case 3: return high ? 180 : 179;
    case 4: return high ? 182 : 181;
    case 5: return high ? 184 : 183;
    case 6:
      if (InterceptStageKind(b) == 8) return high ? 186 : 185;
      return high ? 188 : 187;
    case 7: return high ? 190 : 189;
    case 10: return high ? 192 : 191;
    case 11: return high ? 194 : 193;
    case 13: return high ? 196 : 195;
    case 14: return high ? 198 : 197;
    case 15: return high ? 200 : 199;
    case 16: return high ? 203 : 202;
    case 17: return high ? 205 : 204;
    case 18: return high ? 208 : 207;
    default: return 0;
  }
}

int32_t MemberFlag(const InterceptBattle* b, int32_t member) {
  return member == 2 && !Flag(b, kMemberSwitch) ? kMemberTwoFlag : kMemberFlag + member;
}

// The party member 0-5 a character plays (its disguise forms 10-15 count as their member).
int32_t MemberOf(const CCharMgr* c) {
  const int32_t m = c->m_typeId - 1;
  if (m >= 0 && m <= 5) return m;
  if (m >= 10 && m <= 15) return m - 10;
  return -1;
}

bool MemberStanding(const InterceptBattle* b, int32_t member) {
  for (int32_t p = 0; p < 4; ++p) {
    CCharMgr* c = BattlePartyMember(b, p);
    if (c && MemberOf(c) == member && Standing(c)) return true;
  }
  return false;
}

bool ConditionFlag(const InterceptBattle* b, int32_t line, int32_t* flag) {
  const SceneVoiceTable* table = b->game ? b->game->sceneVoices.get() : nullptr;
  if (!table || !table->records || line < 0 || line >= table->count) return false;
  *flag = table->records[line].flag;
  return true;
}

int32_t Play(InterceptBattle* b, int32_t speaker, int32_t key, int32_t delayMs) {
  const auto play = GetDefenceArea().playSceneVoice;
  const int32_t line = play && b->game ? play(b->game, speaker, key, 0, -1, 150, delayMs) : -1;
  ConsumeVoiceLineFlag(b, line);
  return line;
}

// Two lines, the second after the first; the navigator is busy while they play.
void PlayPair(InterceptBattle* b, int32_t speaker1, int32_t key1, int32_t speaker2, int32_t key2) {
  const int32_t first = GetVoiceLineLength(b, Play(b, speaker1, key1, 0));
  const int32_t second = GetVoiceLineLength(b, Play(b, speaker2, key2, first));
  b->navigatorBusy = std::max(b->navigatorBusy, static_cast<float>(first + second) * kBusyPerMs);
}

void PartyCheck(InterceptBattle* b) { UpdateVoiceFlags(b, false, false, true); }

void ResetFlags(InterceptBattle* b) {
  for (int32_t f = kVoiceFlagFirst; f < kVoiceFlagFirst + kVoiceFlagCount; ++f) Set(b, f, 0);
  const bool switched = Flag(b, kMemberSwitch) != 0;
  for (int32_t n = 0; n < kSupporters; ++n) {
    if (!SupporterJoined(b, n)) continue;
    const int32_t variant = VariantFlag(b, n);
    if (n != 15 || switched) {
      Set(b, kVoiceFlagFirst + n, 1);
      if (variant && (n != 15 || Flag(b, 165))) Set(b, variant, 1);
    } else {
      Set(b, kMemberTwoFlag, 1);
      if (Flag(b, 165)) Set(b, variant, 1);
    }
  }
  for (int32_t i = 0; i < kVoiceFlagCount; ++i) b->voiceFlagCopy[i] = Flag(b, kVoiceFlagFirst + i);
}

bool CheckParty(InterceptBattle* b) {
  bool kept = false;
  for (int32_t m = 0; m < 6; ++m) {
    const int32_t f = MemberFlag(b, m);
    if (!Flag(b, f)) continue;
    if (MemberStanding(b, m)) kept = true;
    else Set(b, f, 0);
  }
  if (kept) return false;
  const bool leaderLines = Flag(b, kLeaderLineSwitch) != 0;
  for (int32_t m = 0; m < 6; ++m)
    if ((m != 0 || leaderLines) && MemberStanding(b, m)) Set(b, MemberFlag(b, m), 1);
  return true;
}

bool IsMemberFlag(int32_t f) { return (f >= kMemberFlag && f <= kMemberFlag + 5) || f == kMemberTwoFlag; }

bool Refill(InterceptBattle* b) {
  for (int32_t f = kVoiceFlagFirst; f < kVoiceFlagFirst + kVoiceFlagCount; ++f)
    if (!IsMemberFlag(f) && Flag(b, f)) return false;
  for (int32_t f = kVoiceFlagFirst; f < kVoiceFlagFirst + kVoiceFlagCount; ++f)
    if (f < kMemberFlag || f > kMemberFlag + 5) Set(b, f, b->voiceFlagCopy[f - kVoiceFlagFirst]);
  return true;
}

}  // namespace

void InterceptNotify(InterceptBattle* b, int32_t event, int32_t index, int32_t old) {
  if (!b || InterceptStageKind(b) == 9 || event < 0 || event > 13) return;
  const uint8_t mode = b->game ? b->game->modeByte : 0;
  if (mode == 3 || (mode == 2 && event >= 7 && event <= 9)) return;
  const bool oneJoined = SupporterJoined(b, kSupporterOne);
  switch (event) {
    case 0:
      PartyCheck(b);
      if (!(oneJoined && (b->stageId == 5 || b->stageId == 8))) Play(b, kAnnouncer, 53, 0);
      break;
    case 1:
      PartyCheck(b);
      Play(b, kAnnouncer, 54, 0);
      break;
    case 2:
      PartyCheck(b);
      Play(b, kAnnouncer, 55, 0);
      break;
    case 3:
      PartyCheck(b);
      PlayPair(b, kAnnouncer, 56, kAnnouncer, 57);
      break;
    case 4:
      if (b->momentumNoticeCooldown > 0.0f) break;
      PartyCheck(b);
      b->momentumNoticeCooldown = 150.0f;
      if (index > 1 && old <= 1) Play(b, kAnnouncer, 61, 0);
      else if (index <= 1 && old >= 2) Play(b, kAnnouncer, 62, 0);
      else if (index >= 4 && old <= 3) Play(b, kAnnouncer, 60, 0);
      break;
    case 5:
      if (Flag(b, 646) == 0 && b->tideNoticeCooldown <= 0.0f) b->tideNoticeCooldown = 240.0f;
      break;
    case 6:
      RestoreSupporterLineFlag(b, index, 0);
      PlayPair(b, kSupporterSpeaker + index, 69, kAnswerer, IsWavesExhausted(b, b->waveNumber) ? 109 : 71);
      break;
    case 8: {
      PartyCheck(b);
      const int32_t one = kSupporterSpeaker + kSupporterOne;
      if (index == 0 || index == 1) {
        if (oneJoined) Play(b, one, index == 0 ? 81 : 80, 0);
      } else if (index < 0) {
        if (oneJoined) Play(b, one, 82, 0);
      } else {
        const int32_t key = index == 2 ? 79 : index == 3 ? 78 : 82;
        const int32_t h = oneJoined ? GetVoiceLineLength(b, Play(b, one, key, 0)) : 0;
        Play(b, kAnswerer, 72, h + 500);
      }
      break;
    }
    case 11:
      if (oneJoined && hal::CrtRand() % 3 == 0) Play(b, kSupporterSpeaker + kSupporterOne, 59, 0);
      else Play(b, kAnnouncer, 59, 0);
      break;
    case 12:
      if (b->stunNoticeCooldown > 0.0f) break;
      b->stunNoticeCooldown = 90.0f;
      Play(b, kAnnouncer, 63, 0);
      break;
    case 13:
      Play(b, kAnswerer, 64, 0);
      break;
    default:
      break;
  }
}

bool UpdateVoiceFlags(InterceptBattle* b, bool reset, bool refill, bool partyCheck) {
  if (reset) {
    ResetFlags(b);
    return true;
  }
  if (partyCheck) return CheckParty(b);
  if (refill) return Refill(b);
  return false;
}

void ConsumeVoiceLineFlag(InterceptBattle* b, int32_t line) {
  int32_t f = -1;
  if (!ConditionFlag(b, line, &f)) return;
  if (f >= kVoiceFlagFirst && f < kMemberFlag) {
    // The line just heard stays unavailable while its family starts over.
    Set(b, f, 0);
    if (Refill(b)) {
      Set(b, f, 0);
      Refill(b);
    }
  } else if (IsMemberFlag(f)) {
    Set(b, f, 0);
    if (CheckParty(b)) Set(b, f, 0);
  }
}

int32_t GetVoiceLineLength(const InterceptBattle* b, int32_t line) {
  const GameContext* game = b->game;
  const SceneVoiceTable* table = game ? game->sceneVoices.get() : nullptr;
  if (!table || !table->records || line < 0 || line >= table->count) return 0;
  const int32_t voice = table->records[line].voice;
  if (voice > 10000) return 0;
  const char* name = VoiceName(game->voiceNames.get(), voice);
  const int32_t value = name ? SeInfoFind(game->seInfo.get(), name) : 0;
  return value ? value + 1000 : 0;
}

bool RestoreSupporterLineFlag(InterceptBattle* b, int32_t id, int32_t variant) {
  if (id < 0 || id >= kSupporters) return false;
  if (id == kSupporterOne && variant >= 0 && variant <= 2)
    Set(b, (Flag(b, kLevelFlag + kSupporterOne) < 2 ? 171 : 174) + variant, 1);
  if (Flag(b, kVoiceFlagFirst + id) || (id == 15 && Flag(b, kMemberTwoFlag))) return true;
  Set(b, kVoiceFlagFirst + id, b->voiceFlagCopy[id]);
  if (id == 15) {
    Set(b, kMemberTwoFlag, b->voiceFlagCopy[kMemberTwoFlag - kVoiceFlagFirst]);
    Set(b, 165, b->voiceFlagCopy[15]);
  }
  return false;
}
