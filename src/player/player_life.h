// Death, revival and resting recovery of the party characters; the chant, hover height and
// water settling steps of the general behaviour step.
#pragma once
#include <cstdint>

class CCharMgr;
class CPlayer;

// Heals a character that stands still (more the longer it rests), heals everybody during the
// boost and keeps RestTime. The action step calls it for the leader, the behaviour step for
// every member.
void RestingRecovery(CPlayer* p);
// Fills the resting-recovery step of the player steps.
void LifeInstall();

// Behaviour state 8: turns toward the target and releases the queued skill once the chant time
// is over.
void ChantStep(CCharMgr* c);
// Keeps a flying character at its wanted height with a braked vertical speed and a slow bob;
// answers the height the vertical step moves it to (also kept in m_hoverHeight).
float HoverHeightStep(CCharMgr* c);
// Finds the water surface above the character and lets it float, swim or sink.
void SettleInWater(CCharMgr* c);
// Fills the chant, hover and water steps of the character behaviour hooks.
void ChantHoverInstall();
