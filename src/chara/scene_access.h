// What the map queries, searches and input queries read of the current scene and game context.
// One place, so the records they come from can grow without touching the queries.
#pragma once
#include <cstdint>

struct GameScene;
struct GameContext;
class CArrangeBase;
class CCharMgr;

// The current scene of the operations that take none (null between games).
GameScene* CurrentScene();
// The game context of a scene (null for none).
GameContext* SceneContext(GameScene* scene);
// Game flag n of the current game context (0 without one or out of range).
int32_t CurrentGameFlag(int32_t n);
// Game option byte n of a context (0 out of range).
uint8_t ContextOption(const GameContext* context, int32_t n);
// The scene's lock-on target (null for none).
CCharMgr* SceneLockOnTarget(GameScene* scene);
// The party leader, and the character at party-order position 0..3 (null for none).
CCharMgr* SceneLeader(GameScene* scene);
CCharMgr* ScenePartyMember(GameScene* scene, int32_t position);
// The battle-phase value (above 0 during a roaming strong-enemy battle).
float SceneBattlePhase(GameScene* scene);
// The enemy gauge list and the two count words of CountChrsOfKind (null without a scene).
struct EnemyGaugeList;
EnemyGaugeList* SceneEnemyGauges(GameScene* scene);
int32_t* SceneCountWords(GameScene* scene);
