#include "fieldobj/defence_gimmicks.h"

#include "fieldobj/carry_bomb.h"
#include "fieldobj/defence_objects.h"
#include "fieldobj/defence_weapons.h"
#include "fieldobj/fish_sign.h"
#include "fieldobj/rock_field.h"

void DefenceGimmicksInstall() {
  RockFieldInstall();
  FishSignInstall();
  DefenceObjectsInstall();
  DefenceWeaponsInstall();
  CarryBombInstall();
}
