// A character's body: its model tree with the named nodes, display flags, slot bindings and
// swing chains; placement into a scene; turning; head and eye look-at; and the model draw.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct CMotionScr;
struct EventMarkerRecord;
struct ObjectSetRow;

// The named-node columns of an object-set row as the set-up reads them; every name is "" when
// the character has no row.
struct CharRowNames {
  const char* head = "";
  const char* eyes = "";
  const char* stun = "";
  const char* condition = "";
  Vec4 conditionOffset{};
  const char* emotion = "";
  const char* extraA = "";
  const char* upperBody = "";
  int32_t upperBodyValue = 0;
  const char* extraB = "";
  const char* extraC = "";
  Vec4 extraOffset{};
  int32_t extraValue = 0;
  const char* flags = "";
};

// The character's row, or null without one (no table, index outside it, or a free row).
ObjectSetRow* CharObjectSetRow(CCharMgr* chr);
CharRowNames CharRowNamesOf(const ObjectSetRow* row);
// By name: a leading at sign searches the rest as a prefix; both case-insensitive. Null for an
// empty name.
CNode* FindCharNode(CNode* model, const char* name);

// Model set-up: mode 1 party member (equipment model), 2 share a party member's model,
// other: a copy of source.
void SetupCharModel(CCharMgr* chr, CNode* source, int32_t mode);
// The loaded tree of the first party member whose row names source as its model; null for none.
CNode* PartyModelFor(CNode* source);
void AttachSlotNode(CCharMgr* chr, const char* name, int32_t slot);
void SetSubMotion(CCharMgr* chr, const char* name, int32_t slot, int32_t type);
void FindNamedNodes(CCharMgr* chr);
void ParseObjSetFlags(CCharMgr* chr);
void SetupSwingNodes(CCharMgr* chr);
void LinkSwingChains(CCharMgr* chr, CNode* node);
// 1 on success, 0 on failure.
int32_t SetObjectSet(CCharMgr* chr, const char* text);
// Resets a slot's binding and motion record to their defaults.
void ResetSlotBinding(CCharMgr* chr, int32_t slot);
// Option letters of a placement: m_flags is cleared, then each letter sets its bit; the
// position of the first "B", or -1.
int32_t ParseCharOptions(CCharMgr* chr, const char* options);

// Placement.
void SetupPlacedChar(CCharMgr* chr, const char* text, int32_t kindAux, float x, float y, float z, float yawDegrees,
                     float scale, const char* options, const char* motionSet, const char* scriptLabel,
                     const char* text2, const char* text1, int32_t kind, bool reuse);
void FinishCharSetup(CCharMgr* chr, int32_t kind);
void SetCharRole(CCharMgr* chr, int32_t kind);
void ApplyNpcArgs(CCharMgr* chr);
bool EventMarkerActive(CCharMgr* chr, int32_t index);

// Turning.
void TurnToMoveDir(CCharMgr* chr);
struct FaceTurn {
  float yaw;
  float turn;
};
FaceTurn FaceToward(CCharMgr* chr, float dx, float dy, float t);
// Angle brought into [-pi, pi] by whole turns; far-out angles are folded first and non-finite
// ones give 0, so script angles of any size come down at once.
float WrapTurn(float a);

// Look-at.
void LoadEyeLookLimits(CCharMgr* chr);

// Drawing: the glow level the light set-up uses (the running transition's blend, else the
// target).
float CharGlowLevel(const CCharMgr* chr);
