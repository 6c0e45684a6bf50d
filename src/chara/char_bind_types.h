// The records a character keeps of its object-set binding: the standard motion indices by role,
// the per-model node lists (lights, skip, foot, colour, hook-shot and level-of-detail nodes), the
// monster drop table and the opacity inputs. Plain data: CCharMgr holds one of each.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct SSkipNode;
struct ColorNode;
struct SHookShotTargetNode;
struct SMtdLoDNode;

// One standard motion index per role (-1: the row has no such motion), named after the
// ANI_* name each is filled from. Group 1 is filled for every character, group 2 for player
// classes only.
struct MotionSlotIndex {
  // group 1
  int32_t dead, dead2, deadWeak, deadKnock;
  int32_t run, runR, runL, runB, rotateR, rotateL;
  int32_t walk, walkR, walkL, walkB;
  int32_t wait, init, hagihagi, tameAtk1, swoonS, swoon, swoonE, jump;
  int32_t damageF, damageR, damageL, damageB;
  int32_t knockdownF, knockdownR, knockdownL, knockdownB;
  int32_t disappear, disappear2, jumpStart, weakDamage, sleep;
  // group 2
  int32_t bom1, bom2, bom3, fearS, fear, stepF, stepB, stagger, guard, dashS, dashL, dashAtk;
  int32_t slide, slideL, slideR, airLanding;
  int32_t climbGrip, climbGripDown, climbPart, climbReach, climbWait, climbUp, climbDown, climbRight, climbLeft,
      climbRightUp, climbRightDown, climbLeftUp, climbLeftDown;
  int32_t talent1Start, talent1Cancel, talent1Loop, talent1End;
  int32_t talent2Start, talent2Loop, talent2End, talent2End2, talent2EndNg;
  int32_t talent3Start, talent3Loop, talent3End;
  int32_t talent4Start, talent4Loop, talent4End;
  int32_t talent5Start;
  int32_t talent6Start, talent6Loop, talent6End, talent6End2;
};
constexpr int32_t kMotionSlotGroup1 = 35;
constexpr int32_t kMotionSlotGroup2 = 49;
static_assert(sizeof(MotionSlotIndex) == (kMotionSlotGroup1 + kMotionSlotGroup2) * 4);

// One light of the character's model, bound from a row's light entry.
struct CharLightRecord {
  CNode* node;
  float values[3];
  float time;
  int32_t key;
  int32_t enabled;
  float base[3];
  uint8_t colour[3];
  float colourF[3];
  float one;
  int32_t value;
  float amplitude[3];
  float frequency[2];
  float frequency3;
};

constexpr int32_t kSkipHideSlots = 24;

struct SkipNodeList {
  CNode** nodes;
  SSkipNode* names;  // private copy of the row's names
  int32_t count;
  CNode* hideNodes[kSkipHideSlots];
  uint8_t hideStates[kSkipHideSlots];
};

struct FootNodeList {
  CNode** nodes;
  const SSkipNode* names;  // the row's list
  int32_t count;
};

struct ColorNodeList {
  CNode** nodes;       // two per entry
  ColorNode* entries;  // private copy of the row's entries
  int32_t count;
};

struct HookShotNodeList {
  CNode** nodes;    // after the positions, in the same block
  Vec4* positions;  // the block's start
  const SHookShotTargetNode* entries;
  int32_t count;
};

struct LoDBinding {
  struct Level {
    CNode* node;
    float distance;
    uint8_t active;
  } levels[4];
  const SMtdLoDNode* entries;
  int32_t count;
  int32_t current;  // -1 after binding
};

// Everything the binding builds from the row's lists.
struct CharNodeLists {
  CharLightRecord* lights;
  int32_t lightCount;
  SkipNodeList skip;
  FootNodeList foot;
  ColorNodeList colour;
  HookShotNodeList hookShot;
  LoDBinding lod;
};

// A monster's drop table from its status row and the state of its hit drops.
struct CharDropTable {
  int32_t commonItem = -1, midItem = -1, rareItem = -1;
  int32_t commonWeight = 0, midWeight = 0, rareWeight = 0;
  int32_t hitDropMin = 0, hitDropMax = 0;
  int8_t hitDropsLeft = 0;
  int32_t hitDropCounter = 0;
  int32_t specialItem = -1;
  int32_t specialChance = 0;  // per mille
};

// What GetFadeAlpha multiplies together besides the alpha factor (m_fadeAlpha).
struct CharOpacityInputs {
  float appearFade = 1.0f;          // grows to 1 while the game's stop flag 0x8000 is set
  float pairFirst = 0.0f;           // the fade pair: applied while first != 0 and second == 0
  float pairSecond = 0.0f;
  float pairMultiplier = 1.0f;
  float upTime = 10.0f;             // 0..10
  uint8_t distanceFade = 0;         // the distance-fade flag byte; the factor is m_fadeFactor
};

// The character-hook list: records of other areas whose first field points at a character.
// Detaching a character empties the ones that point at it; a rebind points them back.
constexpr int32_t kCharHookCapacity = 64;
struct CharHookList {
  CCharMgr** records[kCharHookCapacity];
  int32_t count;
};
