#include "fieldobj/fieldobj_area.h"

namespace {
FieldObjArea g_area;
}  // namespace

FieldObjArea& GetFieldObjArea() { return g_area; }
void ResetFieldObjArea() { g_area = FieldObjArea{}; }
