#include "game/pad_icon.h"

int32_t PadButtonIconIndex(int32_t buttonCode) {
  switch (buttonCode) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    case 4: return 9;
    case 5: return 8;
    case 8: return 4;
    case 9: return 6;
    case 10: return 5;
    case 11: return 7;
    default: return 0;
  }
}
