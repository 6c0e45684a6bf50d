// Binding a placed character to its motion set, and finding the objects of an earlier load of
// the same map again: a reload walks the same list in the same order, so the registration ids
// the first load gave name the objects to re-use.
#pragma once
#include <cstdint>

class CArrangeBase;
class CCharMgr;

// Binds the character to the motion set named by the text before ':' ("-" or empty: none);
// false when there is none. The character's set index is -1 without one.
bool BindCharMotionSet(CCharMgr* chr, const char* motionText);
// Re-applies a re-bound character's motion ids and its collision shapes.
void RefreshCharSetup(CCharMgr* chr);
// The placed object holding that registration id, reset and released of its id so that the
// next SetCharName gives it the same one; null when none holds it.
CArrangeBase* FindArrangedByRegistration(int32_t id);
