#include "defence/defence_area.h"

namespace {
DefenceArea g_area;
}  // namespace

DefenceArea& GetDefenceArea() { return g_area; }
