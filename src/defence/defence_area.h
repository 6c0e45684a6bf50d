// The defence area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "defence/intercept_battle.h"
#include "game/side_modes.h"

class CCharMgr;
struct GameScene;

// The wave-defence mode as the game and the gameplay areas reach it (installed by the boot).
class InterceptSide final : public DefenceSideMode {
 public:
  DefenceView View(const GameScene* scene) const override;
  bool InPhase(const GameScene* scene, int32_t phase, bool afterEnd) const override;
  bool HasActiveWave(const GameScene* scene) const override;
  bool Lost(GameScene* scene) override;
  SceneObject* WaveObject(const GameScene* scene) const override;
  int32_t DropMask(GameScene* scene) const override;
  bool CriticalChance(GameScene* scene, float* chance) const override;
  bool DealtFactor(float* factor) const override;
  bool TakenFactor(float* factor) const override;
  bool MonsterFactors(float* attack, float* divisor) const override;
  void HitEvent(GameScene* scene, int32_t what, SceneObject* object, float amount) override;
  void HpChanged(GameScene* scene, SceneObject* character, float amount, float shownHp, float shownMax,
                 const SceneObject* leader) override;
  void Stunned(GameScene* scene, SceneObject* character) override;
  void GongStuns(GameScene* scene, int32_t count) override;
  void CrystalDown(GameScene* scene) override;
  void Notify(GameScene* scene, int32_t code) override;
  void ForgetCharacter(const GameScene* scene, const SceneObject* character) override;
  bool LikeBossBattle(const GameScene* scene) const override;
  bool SystemValue(const GameScene* scene, int32_t code) const override;
  bool GameOverWantsHelp(const GameScene* scene) const override;
  void GameOverLost(GameContext* context) override;
  bool GameOverGoesOn(const GameScene* scene) const override;
  bool GameOverRetry(GameContext* context) override;
  int32_t MusicStates(const GameScene* scene) const override;
};

struct DefenceArea {
  // The battle record's make and free (the battle's set-up builds it), and whether a started
  // battle remembers its stage.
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
  // The battle's parameters and character walks still to come: every character marked when a
  // crystal stage is lost, the crystal values fallen and standing, and a monster's score weight
  // (0 when not listed). Unset, nothing is marked and the values are 0.
  void (*markAllForKind7)(InterceptBattle* battle) = nullptr;
  float (*sumFallenCrystalValue)(const InterceptBattle* battle) = nullptr;
  float (*sumStandingCrystalValue)(const InterceptBattle* battle) = nullptr;
  float (*scoreWeight)(InterceptBattle* battle, CCharMgr* chr) = nullptr;
  InterceptSide side;
};

DefenceArea& GetDefenceArea();
