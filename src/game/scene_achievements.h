// The achievement queue's hand-over rule, the post-load hold, and the conditions checked from
// records: each queues its id through QueueAchievement unless it is already unlocked or the hold
// is set.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// Whether the frame step may hand queued ids to the platform now: no scene or none of its
// blocking state bits, and a screen fade that allows it.
bool AchievementHandOverAllowed(const GameContext* context);
// Clears the post-load hold once any key or button is held.
void ClearAchievementHoldOnInput(GameContext* context, bool anyInputHeld);

void CountFlashGuard(GameScene* scene);
void CheckMapAchievement(GameScene* scene);
void CheckQuestObjectiveAchievement(GameScene* scene);
void CheckSkillMasteryAchievement();
void CheckDistanceAchievement(GameScene* scene);
void CheckFlag9510Achievement(GameScene* scene);
void CheckBattleTimeAchievement(GameScene* scene);
void CheckCharacterTimeAchievement0(GameScene* scene);
void CheckCharacterTimeAchievement1(GameScene* scene);
void CheckCharacterTimeAchievement2(GameScene* scene);
void CheckCharacterTimeAchievement3(GameScene* scene);
void CheckCharacterTimeAchievement4(GameScene* scene);
void CheckCharacterTimeAchievement5(GameScene* scene);
// The check of a leader's character kind (1/11 -> 0 ... 6/16 -> 5; others none).
void CheckCharacterTimeAchievementOfKind(GameScene* scene, int32_t kind);
void CheckNoteSetAchievement(GameScene* scene);
void CheckQuestStepAchievement(GameScene* scene);
// Unlocks at once, without the queue.
void CheckRematchAchievement(GameScene* scene);
// Counts a meeting with a monster type; 0 for a type outside 0x100000-0x1000FF, else 1.
int32_t RecordMonsterEntry(GameScene* scene, int32_t typeId);
