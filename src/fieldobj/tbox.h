// Treasure chests: one kind of item (or money) in a count, opened by the check action. The
// contents, the open mark and the examined mark live in a 32-bit word kept in a game flag (or
// in the chest when it has no flag), so a chest stays as it was left across area changes and
// saves; everything else is rebuilt from the word at set-up.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

class CNode;
struct GameContext;

constexpr int32_t kTypeTBox = 271;
constexpr int32_t kTypeTBoxB = 312;

// The word: item id (bits 0-9), count (10-19), open (20), examined (21), initialised (30).
constexpr uint32_t kTBoxItemMask = 0x3FFu;
constexpr int32_t kTBoxCountShift = 10;
constexpr uint32_t kTBoxCountMax = 0x3FFu;
constexpr uint32_t kTBoxOpenBit = 1u << 20;
constexpr uint32_t kTBoxExaminedBit = 1u << 21;
constexpr uint32_t kTBoxInitBit = 1u << 30;
// Counts above this hold one item; the message shows count - 1000.
constexpr int32_t kTBoxSingleBase = 1000;
constexpr int32_t kTBoxSealed = -2;

enum TBoxState : int32_t {
  kTBoxNew = 0,
  kTBoxClosed = 1,
  kTBoxOpenAtSetup = 2,
  kTBoxOpen = 3,
  kTBoxOpening = 4,
  kTBoxClosing = 6,
};

class CObjTBox : public CCharMgr {
 public:
  CObjTBox();
  int32_t Reset() override;
  int32_t Behave() override;
  bool NeedsMapMarker() override { return m_markerRegistered == 0; }
  void RegisterMapMarker() override;
  int32_t IsTBox() override { return 1; }
  int32_t GetColorClass() override;
  void OpenTreasureBox() override;

  uint32_t Word();
  void SetWord(uint32_t word);

  uint8_t m_initialised = 0;
  int16_t m_flagNo = -1;
  uint32_t m_ownWord = 0;
  int8_t m_boxKind = 0;  // 0, 1, 2: the opening sound and presentation
  uint8_t m_markerRegistered = 0;
  uint8_t m_voiceDone = 0;
  int32_t m_keyItem = -1;  // -2 sealed, other negative none
  int32_t m_state = kTBoxNew;
  float m_closeTimer = 0.0f;
  CNode* m_treasureNode = nullptr;

 private:
  void ClearFields();
};

void TBoxSetup(CObjTBox* chest, int32_t item, int32_t count, int32_t flagNo, int32_t kind, int32_t keyItem);
void TBoxOpen(CObjTBox* chest);
// A chest offers itself to the check action only while not open and not empty.
bool TBoxCheckable(CObjTBox* chest);
// Per mille of the counted chest flags that hold the examined mark.
int32_t ChestCompletionRate(const GameContext* context);
