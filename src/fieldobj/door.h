// Doors: a closed and an open pose with opening and closing animations, each in a plain and a
// reversed ("_R") variant so that the door swings away from the side it is opened from. A door
// may want a key item, open from one side only, be locked by event scripts, and it keeps its
// state in a game flag word (bit 0 open, bit 1 opened once). Plain doors close by themselves
// once the player has walked away.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"
#include "field/map_gimmick_commands.h"

constexpr int32_t kTypeDoor = 272;

enum DoorStateValue : int16_t {
  kDoorToClose = 0,
  kDoorClosed = 1,
  kDoorToOpen = 2,
  kDoorOpen = 3,
  kDoorOpening = 4,
  kDoorClosing = 6,
};

// Indices of the door's motion ids.
enum DoorMotion : int32_t {
  kDoorStop1,
  kDoorStop2,
  kDoorStop2R,
  kDoorOpenAnim,
  kDoorOpenAnimR,
  kDoorCloseAnim,
  kDoorCloseAnimR,
  kDoorMotionCount
};

// Flag word bits.
constexpr uint32_t kDoorWordOpen = 0x1u;
constexpr uint32_t kDoorWordOpenedOnce = 0x2u;
constexpr float kDoorNoBlock = -100000.0f;

class CObjDoor : public CCharMgr {
 public:
  CObjDoor();
  int32_t Reset() override;
  int32_t Behave() override;
  int32_t IsDoor() override { return 1; }
  int32_t GetColorClass() override;
  // The check action's view: the state, the current motion and the pose ids (0 closed, 1 and
  // 2 the open poses).
  void InitDoorAnimations() override;
  int32_t DoorMode() override { return m_words.state; }
  int32_t DoorState() override { return m_anim[0].currentMotion; }
  int32_t DoorStateId(int32_t which) override;
  void DoorKeyCheck(int32_t forced, int32_t side) override;
  void CloseDoor(int32_t quiet) override;

  int16_t DoorKind() const { return m_words.staysOpen; }
  bool HasBlock() const { return m_block.x > -50000.0f; }

  // Where the controlled character stood when the door last refused; x -100000: none.
  Vec4 m_block{kDoorNoBlock, 0.0f, 0.0f, 0.0f};
  int32_t m_motions[kDoorMotionCount];
  uint8_t m_reversed = 0;
  int32_t m_keyItem = -1;
  int16_t m_seId = -1;
  // The words the event commands share: state, kind (in staysOpen), script lock, flag number,
  // initially open and the closed pose.
  DoorWords m_words{};

 private:
  void ClearFields();
};

void DoorSetup(CObjDoor* door, int32_t kind, int32_t keyItem, int32_t flagNo, int32_t initiallyOpen, int32_t seId);
void OpenDoor(CObjDoor* door, int32_t forced, int32_t side);
void DoorKeyCheck(CObjDoor* door, int32_t forced, int32_t side);
void CloseDoor(CObjDoor* door, int32_t quiet);
int32_t DoorSideOf(CObjDoor* door, int32_t side);
bool DoorCanOpen(CObjDoor* door);
bool DoorCanCheck(CObjDoor* door);
void InitDoorAnimations(CObjDoor* door);
// Closed: state 0, or state 1 showing the closed pose.
bool DoorIsClosed(const CObjDoor* door);
// The door of a character, or null.
CObjDoor* AsDoor(CCharMgr* c);
