#include "fieldobj/defence_gimmicks.h"

#include "fieldobj/rock_field.h"

void DefenceGimmicksInstall() { RockFieldInstall(); }
