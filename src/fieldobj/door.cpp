#include "fieldobj/door.h"

#include <cmath>

#include "chara/scene_access.h"
#include "fieldobj/field_message.h"
#include "fieldobj/obj_char.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "table/item_table.h"
#include "table/object_set.h"

namespace door {
namespace {

constexpr int32_t kItemLast = 1115;
constexpr int32_t kTextKeyUsed = 7, kTextNoKey = 594, kTextWrongSide = 595;
constexpr int32_t kRefuseSe = 1091;
constexpr float kBlockReach = 2.0f;
constexpr float kAutoCloseReach = 10.0f;

constexpr const char* kMotionNames[kDoorMotionCount] = {"ANI_STOP1",  "ANI_STOP2",  "ANI_STOP2_R", "ANI_OPEN",
                                                        "ANI_OPEN_R", "ANI_CLOSE", "ANI_CLOSE_R"};

GameContext* Context() { return SceneContext(CurrentScene()); }

// The player stands on the side the door faces.
bool OnFacingSide(const CObjDoor* d, const CCharMgr* p) {
  if (!p) return false;
  const float yaw = d->m_yaw;
  const float g = std::sin(yaw) * (p->m_pos.x - d->m_pos.x) + std::cos(yaw) * (p->m_pos.y - d->m_pos.y);
  return g >= 0.0f;
}

bool KeyMissing(const CObjDoor* d) {
  if (d->m_keyItem < 0) return false;
  return d->m_keyItem > kItemLast || GetBagCount(CurrentScene(), d->m_keyItem) < 1;
}

// The one-sided kinds refuse from one side; without a controlled character kinds 4 and 5 refuse.
bool WrongSide(const CObjDoor* d, const CCharMgr* p) {
  switch (d->DoorKind()) {
    case 2: case 3: return OnFacingSide(d, p);
    case 4: case 5: return !OnFacingSide(d, p);
    default: return false;
  }
}

// A refused door stays silent until the player has stepped away.
bool Blocked(const CObjDoor* d, int32_t forced) {
  if (d->DoorKind() != 0 || forced || !d->HasBlock()) return false;
  const CCharMgr* p = ControlledChr();
  return p && std::fabs(p->m_pos.x - d->m_block.x) <= kBlockReach && std::fabs(p->m_pos.y - d->m_block.y) <= kBlockReach;
}

void StoreBlock(CObjDoor* d) {
  if (const CCharMgr* p = ControlledChr()) d->m_block = p->m_pos;
}

int32_t Pose(const CObjDoor* d, DoorMotion plain) {
  return d->m_motions[d->m_reversed ? plain + 1 : plain];
}

void PlayPose(CObjDoor* d, DoorMotion plain) { d->SetMainMotion(Pose(d, plain), -1, 1); }

uint32_t ReadWord(const CObjDoor* d) { return ReadObjWord(Context(), d->m_words.storyFlag, nullptr); }
void WriteWord(const CObjDoor* d, uint32_t w) { WriteObjWord(Context(), d->m_words.storyFlag, nullptr, w); }

}  // namespace
}  // namespace door

using namespace door;

CObjDoor::CObjDoor() { ClearFields(); }

void CObjDoor::ClearFields() {
  m_block = Vec4{kDoorNoBlock, 0.0f, 0.0f, 0.0f};
  for (int32_t& m : m_motions) m = -1;
  m_reversed = 0;
  m_keyItem = -1;
  m_seId = -1;
  const int32_t startsOpen = m_words.startsOpen;
  m_words = DoorWords{kDoorToClose, 0, 0, -1, startsOpen, -1};
}

int32_t CObjDoor::Reset() {
  const int32_t result = CCharMgr::Reset();
  ClearFields();
  return result;
}

int32_t CObjDoor::GetColorClass() { return ObjColorClass(this, 5); }

void CObjDoor::InitDoorAnimations() { ::InitDoorAnimations(this); }
void CObjDoor::DoorKeyCheck(int32_t forced, int32_t side) { ::DoorKeyCheck(this, forced, side); }
void CObjDoor::CloseDoor(int32_t quiet) { ::CloseDoor(this, quiet); }

int32_t CObjDoor::DoorStateId(int32_t which) {
  switch (which) {
    case 0: return m_motions[kDoorStop1];
    case 1: return m_motions[kDoorStop2];
    case 2: return m_motions[kDoorStop2R];
    default: return -1;
  }
}

CObjDoor* AsDoor(CCharMgr* c) { return c && c->IsDoor() ? dynamic_cast<CObjDoor*>(c) : nullptr; }

void InitDoorAnimations(CObjDoor* d) {
  if (d->m_motions[kDoorStop1] == -1) {
    GameContext* c = Context();
    const ObjectSetTable* table = c ? c->objectSets.get() : nullptr;
    for (int32_t i = 0; i < kDoorMotionCount; ++i)
      d->m_motions[i] = table ? ObjectSetFindMotion(table, d->m_objSetIndex, kMotionNames[i]) : -1;
    // A missing reversed motion is its plain one.
    for (int32_t i : {kDoorStop2R, kDoorOpenAnimR, kDoorCloseAnimR})
      if (d->m_motions[i] == -1) d->m_motions[i] = d->m_motions[i - 1];
  }
  d->m_words.closedPose = d->m_motions[kDoorStop1];
}

bool DoorIsClosed(const CObjDoor* d) {
  return d->m_words.state == kDoorToClose ||
         (d->m_words.state == kDoorClosed && d->m_anim[0].currentMotion == d->m_motions[kDoorStop1]);
}

int32_t DoorSideOf(CObjDoor* d, int32_t side) {
  if (side > 0) return 1;
  if (side < 0) return 0;
  const CCharMgr* p = ControlledChr();
  return !p || !OnFacingSide(d, p) ? 1 : 0;
}

bool DoorCanOpen(CObjDoor* d) {
  const CCharMgr* p = ControlledChr();
  switch (d->DoorKind()) {
    case 0: return true;
    case 2: return !DoorIsClosed(d) || !p || !OnFacingSide(d, p);
    case 4: return !DoorIsClosed(d) || OnFacingSide(d, p);
    default: return false;
  }
}

bool DoorCanCheck(CObjDoor* d) {
  const CCharMgr* p = ControlledChr();
  switch (d->DoorKind()) {
    case 0: return false;
    case 2: return DoorIsClosed(d) && OnFacingSide(d, p);
    case 3: case 5: return DoorIsClosed(d);
    case 4: return DoorIsClosed(d) && !OnFacingSide(d, p);
    default: return true;
  }
}

void DoorSetup(CObjDoor* d, int32_t kind, int32_t keyItem, int32_t flagNo, int32_t initiallyOpen, int32_t seId) {
  if (!d) return;
  d->m_words.staysOpen = static_cast<int16_t>(kind & 0xFFFF);
  d->m_seId = static_cast<int16_t>(seId & 0xFFFF);
  d->m_keyItem = keyItem;
  d->m_words.storyFlag = flagNo;
  d->m_words.startsOpen = initiallyOpen;
  d->m_words.state = initiallyOpen != 0 ? kDoorToOpen : kDoorToClose;
  InitDoorAnimations(d);
  if (flagNo < 0) return;
  const uint32_t w = ReadWord(d);
  if (w & kDoorWordOpenedOnce) d->m_words.state = (w & kDoorWordOpen) ? kDoorToOpen : kDoorToClose;
  if (d->m_words.state == kDoorToOpen) {
    WriteWord(d, w | kDoorWordOpen | kDoorWordOpenedOnce);
    PlayPose(d, kDoorStop2);
  } else {
    WriteWord(d, w & ~kDoorWordOpen);
    d->SetMainMotion(d->m_motions[kDoorStop1], -1, 1);
  }
}

int32_t CObjDoor::Behave() {
  ::InitDoorAnimations(this);
  switch (m_words.state) {
    case kDoorToClose:
      SetMainMotion(m_motions[kDoorStop1], -1, 1);
      m_words.state = kDoorClosed;
      break;
    case kDoorToOpen:
      PlayPose(this, kDoorStop2);
      m_words.state = kDoorOpen;
      break;
    case kDoorOpening:
    case kDoorClosing: {
      const bool opening = m_words.state == kDoorOpening;
      PlayPose(this, opening ? kDoorOpenAnim : kDoorCloseAnim);
      m_words.state = opening ? kDoorOpen : kDoorClosed;
      if (m_seId >= 0) PlayObjSE(m_seId, m_pos);
      break;
    }
    default:
      break;
  }
  if (DoorKind() != 0) return 0;
  const CCharMgr* p = ControlledChr();
  const int32_t motion = m_anim[0].currentMotion;
  if (p && m_words.state == kDoorOpen && (motion == m_motions[kDoorStop2] || motion == m_motions[kDoorStop2R]) &&
      (std::fabs(p->m_pos.x - m_pos.x) > kAutoCloseReach || std::fabs(p->m_pos.y - m_pos.y) > kAutoCloseReach ||
       std::fabs(p->m_pos.z - m_pos.z) > kAutoCloseReach))
    ::CloseDoor(this, 0);
  if (p && HasBlock() && (std::fabs(p->m_pos.x - m_block.x) > kBlockReach || std::fabs(p->m_pos.y - m_block.y) > kBlockReach))
    m_block.x = kDoorNoBlock;
  return 0;
}

void DoorKeyCheck(CObjDoor* d, int32_t forced, int32_t side) {
  if (!d || d->m_words.locked || Blocked(d, forced)) return;
  const CCharMgr* p = ControlledChr();
  char text[kFieldMessageBytes] = {};
  bool shown = false;
  int32_t refusal = 0;
  if (!forced) refusal = KeyMissing(d) ? kTextNoKey : WrongSide(d, p) ? kTextWrongSide : 0;
  if (refusal) {
    FormatFieldText(text, refusal, "");
    shown = true;
    PlayObjSE(kRefuseSe, d->m_pos);
    StoreBlock(d);
  } else {
    const uint32_t w = d->m_words.storyFlag >= 0 ? ReadWord(d) : 0u;
    if (d->m_keyItem >= 0 && !(w & kDoorWordOpenedOnce) && !forced) {
      const ItemEntry* e = PartyItemEntry(CurrentScene(), d->m_keyItem);
      FormatFieldText(text, kTextKeyUsed, "s", e && e->name ? e->name : "");
      shown = true;
    }
    d->m_words.state = kDoorOpening;
    d->m_reversed = DoorSideOf(d, side) ? 0 : 1;
    if (d->m_words.storyFlag >= 0) WriteWord(d, w | kDoorWordOpen | kDoorWordOpenedOnce);
  }
  if (shown) ShowFieldMessage(CurrentScene(), text, -1);
  if (!forced) RunAfterCheckScript(d);
}

void OpenDoor(CObjDoor* d, int32_t forced, int32_t side) {
  if (!d || d->m_words.locked) return;
  InitDoorAnimations(d);
  if (Blocked(d, forced)) return;
  if (!forced && KeyMissing(d)) {
    StoreBlock(d);
    RunAfterCheckScript(d);
    return;
  }
  d->m_reversed = DoorSideOf(d, side) ? 0 : 1;
  d->m_words.state = kDoorOpen;
  PlayPose(d, kDoorStop2);
  if (d->m_words.storyFlag >= 0) WriteWord(d, ReadWord(d) | kDoorWordOpen | kDoorWordOpenedOnce);
  if (!forced) RunAfterCheckScript(d);
}

void CloseDoor(CObjDoor* d, int32_t quiet) {
  if (!d || d->m_words.locked) return;
  d->m_words.state = kDoorClosing;
  if (d->m_words.storyFlag >= 0) WriteWord(d, ReadWord(d) & ~kDoorWordOpen);
  if (!quiet) RunAfterCheckScript(d);
}
