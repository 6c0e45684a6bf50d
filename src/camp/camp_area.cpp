#include "camp/camp_area.h"

namespace {
CampArea g_area;
}  // namespace

CampArea& GetCampArea() { return g_area; }
void ResetCampArea() { g_area = CampArea{}; }
