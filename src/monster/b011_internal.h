// What the files of boss B011 share: the part indices, the needle tables and small helpers.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;

// Parts of the boss's part list.
inline constexpr int32_t kB011PartRoot = 6;     // root weak point
inline constexpr int32_t kB011PartChain = 7;    // opened after the bean
inline constexpr int32_t kB011PartBean = 8;     // bean weak point
inline constexpr int32_t kB011PartBody = 9;     // main body part
inline constexpr int32_t kB011PartLight1 = 10;  // left goddess light
inline constexpr int32_t kB011PartLight2 = 11;  // right goddess light
inline constexpr int32_t kB011PartCandle1 = 12; // left candle
inline constexpr int32_t kB011PartCandle2 = 13; // right candle

// Event bytes, one per event part.
inline constexpr int32_t kB011EventLight1 = 0, kB011EventLight2 = 1, kB011EventCandle1 = 2, kB011EventCandle2 = 3,
                         kB011EventBean = 4, kB011EventRoot = 5, kB011EventChain = 6;

// Needle j (0-5) is a part and a bone.
inline constexpr int32_t kB011NeedlePart[6] = {5, 4, 3, 0, 1, 2};
inline constexpr const char* kB011NeedleBone[6] = {"Bone_R_man_needle3", "Bone_R_man_needle2", "Bone_R_man_needle1",
                                                   "Bone_L_man_needle1", "Bone_L_man_needle2", "Bone_L_man_needle3"};

namespace boss_b011 {

// Part HP is the part's own base word, read and written directly.
float PartHp(const CCharMgr* p);
bool PartDown(const CCharMgr* p);
void SetPartHp(CCharMgr* p, float hp);
// Hit shapes of a part: open to attack, closed, and re-armed.
void OpenPart(CCharMgr* p);
void ClosePart(CCharMgr* p);
void RearmPart(CCharMgr* p);
// A main motion on every slot, from its start.
void PlayBossMotion(CCharMgr* c, const char* name);
// The party leader stands on the ground (read under its lock); false without a leader.
bool LeaderStands();
void SwitchHookTarget(const char* name, bool on);
// from moved k units along (sin yaw, cos yaw), its z and w kept.
Vec4 AlongFacing(const Vec4& from, float yaw, float k);

}  // namespace boss_b011
