// The defence area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "defence/intercept_battle.h"
#include "defence/intercept_title_panel.h"
#include "game/side_modes.h"

struct GameContext;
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
  bool DealtFactor(const GameScene* scene, float* factor) const override;
  bool TakenFactor(const GameScene* scene, float* factor) const override;
  bool MonsterFactors(const GameScene* scene, float* attack, float* divisor) const override;
  int32_t CountBaseAlerts(const GameScene* scene) const override;
  const BaseAlert* GetBaseAlerts(const GameScene* scene) const override;
  void HitEvent(GameScene* scene, int32_t what, SceneObject* object, float amount) override;
  void HpChanged(GameScene* scene, SceneObject* character, float amount, float shownHp, float shownMax,
                 const SceneObject* leader) override;
  void Stunned(GameScene* scene, SceneObject* character) override;
  void GongStuns(GameScene* scene, int32_t count) override;
  void CrystalDown(GameScene* scene) override;
  void Notify(GameScene* scene, int32_t code) override;
  void ObjectEvent(GameScene* scene, int32_t event, SceneObject* object) override;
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
  // The voice-scene player of the game (the captions are the menus'): the line chosen for the
  // speaker and situation key, played now or after the delay in milliseconds; -1 for none.
  // Unset, no line plays.
  int32_t (*playSceneVoice)(GameContext* context, int32_t speaker, int32_t key, int32_t atCharacter, int32_t number1,
                            int32_t number2, int32_t delayMs) = nullptr;
  // The HUD caption of a crystal's time bonus, shown for that many frames. Unset, none shows.
  void (*timeBonusCaption)(const char* text, int32_t frames) = nullptr;
  InterceptSide side;
  // The HUD's mission title panel.
  AreaTitlePanel titlePanel{};
};

DefenceArea& GetDefenceArea();
