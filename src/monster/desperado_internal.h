// Helpers the roaming-enemy files share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "monster/desperado.h"
#include "monster/monster_area.h"

struct AsyncCharRequest;
struct GameContext;

namespace desperado {

inline DesperadoArea& Area() { return GetMonsterArea().roam; }
inline const DesperadoHooks& Hooks() { return GetMonsterArea().roam.hooks; }
GameContext* Context();
int32_t Flag(int32_t n);
CCharMgr* Leader();
float Distance2(const CCharMgr* leader, const float* spot);
// No event holds the field: the context's stop bits, the scene's event locks and event flags.
bool FreePlay();
// The whole part of a timer passed a multiple of the interval going from before to after.
bool WholeCrossed(float before, float after, int32_t interval);
// "folder:variant" split at the first ':' (the folder cut to folderSize - 1); false without ':'.
bool ModelSplit(const char* model, char* folder, size_t folderSize, const char** variant);
void MotionPath(char* out, size_t size, const char* folder);
void RequestLoad(const AsyncCharRequest& request);
void ForgetPreload(const char* model);

}  // namespace desperado
