// The defence area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "defence/intercept_battle.h"

struct GameScene;

struct DefenceArea {
  // The battle's view of characters.
  InterceptHooks interceptHooks;
  // The battle record's make and free (a later area builds it), and whether a started battle
  // remembers its stage.
  InterceptBattle* (*makeBattle)(GameScene* scene, int32_t stage, int32_t wave, int32_t mode) = nullptr;
  void (*freeBattle)(InterceptBattle* battle) = nullptr;
  bool (*battleWantsStage)(const InterceptBattle* battle) = nullptr;
  // What the game over asks of the battle: its defence text, the restart, the retry word, and
  // the leave to the stored point.
  const char* (*defenceText)(const InterceptBattle* battle) = nullptr;
  void (*restartBattle)(InterceptBattle* battle) = nullptr;
  int32_t (*retryWord)(const InterceptBattle* battle) = nullptr;
  void (*interceptLeave)(GameScene* scene) = nullptr;
  // What the battle commands ask of the battle: the party placed at the start point, facing its
  // start direction, with the leader's motion reset; and the path of the stage's map (null: none).
  void (*placeParty)(InterceptBattle* battle) = nullptr;
  const char* (*battleMapPath)(const InterceptBattle* battle) = nullptr;
};

DefenceArea& GetDefenceArea();
