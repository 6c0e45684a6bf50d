#include "fieldobj/tbox.h"

#include <cmath>

#include "chara/scene_access.h"
#include "field/field_map.h"
#include "field/field_queries.h"
#include "field/map_layers.h"
#include "fieldobj/field_message.h"
#include "fieldobj/obj_char.h"
#include "game/current_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_markers.h"
#include "game/map_state.h"
#include "game/member_records.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "model/clip_sequence.h"
#include "model/node.h"
#include "party/party_items.h"
#include "party/party_voice.h"
#include "sound/sound.h"
#include "table/item_table.h"

namespace tbox {
namespace {

constexpr int32_t kItemLast = 1115;
constexpr int32_t kMoneyFirst = 660, kMoneyLast = 667;
constexpr int32_t kMoneyUnit[8] = {1, 5, 10, 50, 100, 500, 1000, 5000};
constexpr float kReachSq = 25.0f;
constexpr float kRecloseFrames = 45.0f;
constexpr int32_t kJingleInputLock = 90;
constexpr int32_t kJingleSe = 1089, kJinglePolls = 500;
constexpr int32_t kOpenSe = 1090, kLockedSe = 1086, kKindSe[2] = {1087, 1088};
constexpr int32_t kVoiceOwnWord = 27, kVoiceFlagged = 20;
constexpr int32_t kMarkerFull = 27, kMarkerEmpty = 1;
constexpr int32_t kMapOriginFlagX = 642, kMapOriginFlagY = 643;
constexpr int32_t kChestFlagFirst = 6201, kChestFlagLast = 6536;
constexpr int32_t kChestSkipFirst = 6367, kChestSkipLast = 6380;
constexpr int32_t kChestAchievement = 2;
// Message texts.
constexpr int32_t kTextEmpty = 4, kTextFar = 5, kTextLocked = 6, kTextMoney = 8, kTextFullSingle = 10,
                  kTextFull = 11, kTextPart = 12, kTextAll = 13, kTextSingle = 14, kTextOne = 15;

uint32_t Pack(int32_t item, int32_t count, uint32_t bits) {
  return (static_cast<uint32_t>(item) & kTBoxItemMask) | (static_cast<uint32_t>(count) << kTBoxCountShift) | bits;
}

int32_t RoundedAge(const CCharMgr* c) { return static_cast<int32_t>(std::lround(c->m_age)); }

void PlayAllTracks(CObjTBox* b, const char* motion) {
  b->SetMainMotionByName(motion, -1, 1);
  b->m_markerRegistered = 0;
}

struct ItemText {
  int32_t icon = 0;
  const char* name = "";
};
ItemText TextOf(GameScene* scene, int32_t item) {
  ItemText t;
  if (const ItemEntry* e = PartyItemEntry(scene, item)) {
    t.icon = e->value7;
    if (e->name) t.name = e->name;
  }
  return t;
}

bool InReach(const CCharMgr* p, const Vec4& at) {
  if (!p) return false;
  const float dx = p->m_pos.x - at.x, dy = p->m_pos.y - at.y, dz = p->m_pos.z - at.z;
  return dx * dx + dy * dy + dz * dz < kReachSq;
}

bool KeyFails(GameScene* scene, int32_t key) {
  if (key == kTBoxSealed || key > kItemLast) return true;
  return key >= 0 && GetBagCount(scene, key) < 1;
}

// The jingle of a kind-2 chest: loaded, waited for a little, played either way.
void PlayJingle(GameScene* scene) {
  LoadSE(kJingleSe);
  for (int32_t i = 0; i < kJinglePolls && IsLoadedSE(kJingleSe) != 1; ++i) hal::SleepMs(2);
  SePlayRequest r{};
  r.id = kJingleSe;
  r.volume = 100;
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
  if (scene->musicDuck != -1 && scene->musicDuck != 2) scene->musicDuck = 1;
}

}  // namespace
}  // namespace tbox

using namespace tbox;

CObjTBox::CObjTBox() { ClearFields(); }

void CObjTBox::ClearFields() {
  m_initialised = 0;
  m_flagNo = -1;
  m_ownWord = 0;
  m_boxKind = 0;
  m_markerRegistered = 0;
  m_voiceDone = 0;
  m_keyItem = -1;
  m_state = kTBoxNew;
  m_closeTimer = 0.0f;
  m_treasureNode = nullptr;
}

int32_t CObjTBox::Reset() {
  const int32_t result = CCharMgr::Reset();
  ClearFields();
  return result;
}

int32_t CObjTBox::GetColorClass() { return ObjColorClass(this, 2); }
void CObjTBox::OpenTreasureBox() { TBoxOpen(this); }

uint32_t CObjTBox::Word() { return ReadObjWord(SceneContext(CurrentScene()), m_flagNo, &m_ownWord); }
void CObjTBox::SetWord(uint32_t word) { WriteObjWord(SceneContext(CurrentScene()), m_flagNo, &m_ownWord, word); }

void TBoxSetup(CObjTBox* b, int32_t item, int32_t count, int32_t flagNo, int32_t kind, int32_t keyItem) {
  if (!b) return;
  b->m_boxKind = static_cast<int8_t>(kind & 0xFF);
  b->m_keyItem = keyItem;
  b->m_flagNo = static_cast<int16_t>(flagNo & 0xFFFF);
  uint32_t w = b->Word();
  if (!(w & kTBoxInitBit) || (w & kTBoxItemMask) != (static_cast<uint32_t>(item) & kTBoxItemMask)) {
    // A count past the field would spill into the open and examined marks.
    int32_t stored = count;
    if (count > static_cast<int32_t>(kTBoxCountMax)) {
      ErrorLog("TBoxSetup : count %d over, kept %u\n", count, kTBoxCountMax);
      stored = static_cast<int32_t>(kTBoxCountMax);
    }
    b->SetWord(stored <= 0 ? Pack(item, 0, kTBoxOpenBit | kTBoxInitBit) : Pack(item, stored, kTBoxInitBit));
    w = b->Word();
  }
  b->m_state = (w & kTBoxOpenBit) ? kTBoxOpenAtSetup : kTBoxNew;
  int32_t counter = 0;
  b->m_treasureNode = b->m_model ? b->m_model->FindNode("Null_tre", &counter) : nullptr;
  if (b->m_state == kTBoxOpenAtSetup && b->m_treasureNode)
    MotionListSetClip(b->m_treasureNode, "off", RoundedAge(b), 0);
}

int32_t CObjTBox::Behave() {
  GameScene* scene = CurrentScene();
  m_initialised = 1;
  switch (m_state) {
    case kTBoxNew:
      PlayAllTracks(this, "ANI_STOP1");
      m_state = kTBoxClosed;
      break;
    case kTBoxOpenAtSetup:
      PlayAllTracks(this, "ANI_STOP2");
      m_state = kTBoxOpen;
      break;
    case kTBoxOpening:
      PlayAllTracks(this, "ANI_OPEN");
      m_state = kTBoxOpen;
      if (m_treasureNode) {
        MotionListSetClip(m_treasureNode, "on", RoundedAge(this), 0);
        MotionListSetClip(m_treasureNode, "off", RoundedAge(this), 1);
      }
      if (m_keyItem >= 0 || m_keyItem == kTBoxSealed) PlayObjSE(kOpenSe, m_pos);
      break;
    case kTBoxClosing:
      PlayAllTracks(this, "ANI_CLOSE");
      m_state = kTBoxClosed;
      break;
    default:
      break;
  }
  if (m_state == kTBoxClosed && !m_voiceDone && scene && LeaderInReach(scene, m_pos)) {
    m_voiceDone = 1;
    PartyVoicePlay(scene, -1, m_flagNo == -1 ? kVoiceOwnWord : kVoiceFlagged);
  }
  if (m_closeTimer > 0.0f) {
    const GameContext* c = SceneContext(scene);
    const bool messageUp = c && (c->sceneState.load(std::memory_order_relaxed) & kFieldMessageStateBit);
    // The last frame waits for the message to go.
    if (!(m_closeTimer <= 1.0f && messageUp)) {
      m_closeTimer -= scene ? scene->frameStep : 1.0f;
      if (m_closeTimer <= 0.0f) {
        m_closeTimer = 0.0f;
        m_state = kTBoxClosing;
      }
    }
  }
  return 0;
}

bool TBoxCheckable(CObjTBox* b) {
  return b->m_state != kTBoxOpen && ((b->Word() >> kTBoxCountShift) & kTBoxCountMax) != 0;
}

int32_t ChestCompletionRate(const GameContext* c) {
  int32_t counted = 0, examined = 0;
  for (int32_t f = kChestFlagFirst; f <= kChestFlagLast; ++f) {
    if (f >= kChestSkipFirst && f <= kChestSkipLast) continue;
    ++counted;
    if (static_cast<uint32_t>(c->gameFlags[f]) & kTBoxExaminedBit) ++examined;
  }
  if (examined == counted) return 1000;
  const auto rate = static_cast<int32_t>(static_cast<float>(examined) * 1000.0f / static_cast<float>(counted));
  return rate < 0 ? 0 : rate > 1000 ? 1000 : rate;
}

void TBoxOpen(CObjTBox* b) {
  if (!b) return;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  b->m_markerRegistered = 0;
  const uint32_t w = b->Word();
  const int32_t item = static_cast<int32_t>(w & kTBoxItemMask);
  const int32_t count = static_cast<int32_t>((w >> kTBoxCountShift) & kTBoxCountMax);
  bool takenAll = true;
  int32_t inputLock = 0;
  char message[kFieldMessageBytes] = {};
  bool runScript = false;
  if (b->m_state == kTBoxOpen) {
    FormatFieldText(message, kTextEmpty, "");
  } else if (b->m_state != kTBoxClosed) {
    return;
  } else if (!InReach(ControlledChr(), b->m_pos)) {
    FormatFieldText(message, kTextFar, "");
  } else {
    b->m_state = kTBoxOpening;
    if (KeyFails(scene, b->m_keyItem)) {
      FormatFieldText(message, kTextLocked, "");
      b->m_state = kTBoxClosed;
      b->SetWord(Pack(item, count, kTBoxExaminedBit | kTBoxInitBit));
      PlayObjSE(kLockedSe, b->m_pos);
    } else if (count == 0) {
      b->SetWord(Pack(item, 0, kTBoxOpenBit | kTBoxExaminedBit | kTBoxInitBit));
      FormatFieldText(message, kTextEmpty, "");
      runScript = true;
    } else {
      runScript = true;
      if (b->m_boxKind == 0 || b->m_boxKind == 1) {
        PlayObjSE(kKindSe[b->m_boxKind], b->m_pos);
      } else if (b->m_boxKind == 2 && scene) {
        PlayJingle(scene);
        inputLock = kJingleInputLock;
      }
      int32_t remaining = 0;
      if (item >= kMoneyFirst && item <= kMoneyLast) {
        const int32_t amount = count * kMoneyUnit[item - kMoneyFirst];
        FormatFieldText(message, kTextMoney, "d", amount);
        AddMoney(scene, amount);
      } else {
        const ItemText t = TextOf(scene, item);
        const bool single = count > kTBoxSingleBase;
        const int32_t limit = ItemStackLimit(scene, item);
        const int32_t held = GetBagCount(scene, item);
        const int32_t n = single ? 1 : count;
        int32_t taken = held + n <= limit ? n : limit - held;
        if (taken < 0) taken = 0;
        int32_t obtains = taken;
        if (taken == 0) {
          if (single) FormatFieldText(message, kTextFullSingle, "dsd", t.icon, t.name, count - kTBoxSingleBase);
          else FormatFieldText(message, kTextFull, "dsd", t.icon, t.name, count);
          b->m_closeTimer = kRecloseFrames;
          takenAll = false;
          obtains = single ? 1 : 0;
          remaining = count;
        } else if (taken < n) {
          FormatFieldText(message, kTextPart, "dsddsd", t.icon, t.name, count, t.icon, t.name, taken);
          b->m_closeTimer = kRecloseFrames;
          takenAll = false;
          remaining = n - taken;
        } else if (single) {
          FormatFieldText(message, kTextSingle, "dsd", t.icon, t.name, count - kTBoxSingleBase);
          remaining = count;
        } else if (n > 1) {
          FormatFieldText(message, kTextAll, "dsd", t.icon, t.name, count);
        } else {
          FormatFieldText(message, kTextOne, "ds", t.icon, t.name);
        }
        for (int32_t i = 0; i < obtains && scene; ++i) ItemObtain(scene, item, false);
      }
      b->SetWord(Pack(item, remaining, kTBoxExaminedBit | kTBoxInitBit | (takenAll ? kTBoxOpenBit : 0u)));
    }
  }
  if (runScript) RunAfterCheckScript(b);
  ShowFieldMessage(scene, message, inputLock);
  if (context && ChestCompletionRate(context) >= 1000) QueueAchievementOnce(context, kChestAchievement);
}

void CObjTBox::RegisterMapMarker() {
  if (m_markerRegistered || m_flagNo < 0) return;
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if (!scene || !context) return;
  const int32_t cx = static_cast<int32_t>(std::lround(m_pos.x + static_cast<float>(context->gameFlags[kMapOriginFlagX])));
  const int32_t cy = static_cast<int32_t>(std::lround(m_pos.y + static_cast<float>(context->gameFlags[kMapOriginFlagY])));
  int32_t floor = 0;
  if (FieldScene* field = SceneField(scene)) GetMapFloorHeight(field, m_pos, &floor);
  CurrentMapRecord map{};
  if (GetCurrentMapRecord(scene, &map)) {
    const uint32_t w = Word();
    const bool full = m_state != kTBoxOpen && ((w >> kTBoxCountShift) & kTBoxCountMax) != 0;
    const int32_t drop = full ? kMarkerEmpty : kMarkerFull;
    const int32_t add = full ? kMarkerFull : kMarkerEmpty;
    RemoveMapMarker(scene, drop, map.mapId, -1, cx, cy, floor);
    if (FindMapMarker(scene, add, map.mapId, -1, cx, cy, floor, -1) < 0)
      AddMapMarker(scene, add, map.mapId, -1, cx, cy, m_pos.x, m_pos.y, m_pos.z, -1, 0, floor, 0, 0);
  }
  m_markerRegistered = 1;
}
