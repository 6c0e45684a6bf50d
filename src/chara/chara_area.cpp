#include "chara/chara_area.h"

#include <new>

namespace {
CharaArea g_area;
}  // namespace

CharaArea& GetCharaArea() { return g_area; }

void ResetCharaArea() {
  g_area.~CharaArea();
  new (&g_area) CharaArea();
}
