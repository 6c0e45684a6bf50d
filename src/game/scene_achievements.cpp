#include "game/scene_achievements.h"

#include <atomic>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_records.h"
#include "game/scene_services.h"
#include "platform/platform_interface.h"

namespace {

GameContext* Ctx(GameScene* scene) { return scene ? scene->context : nullptr; }

bool Open(const GameContext* c, int32_t id) { return c && !c->unlocked[id] && !c->unlockBlocked; }

void QueueIf(GameScene* scene, int32_t id, bool condition) {
  GameContext* c = Ctx(scene);
  if (condition && Open(c, id)) QueueAchievement(c, id);
}

bool Phase7(const GameContext* c) { return (static_cast<int32_t>(c->frameCounter) & 31) == 7; }

void CharacterTime(GameScene* scene, int32_t id, int32_t flag) {
  GameContext* c = Ctx(scene);
  if (!Open(c, id) || !Phase7(c)) return;
  if (c->gameFlags[flag] >= 324000) QueueAchievement(c, id);
}

}  // namespace

bool AchievementHandOverAllowed(const GameContext* context) {
  if (!context) return false;
  if (context->scene && (context->sceneState & kSceneStateNoAchievements)) return false;
  const ScreenFade& fade = context->fade;
  if (fade.kind == 10) return false;
  const bool quiet = fade.level <= 0.0f ? fade.kind != 6 : fade.kind == 4;
  return quiet;
}

void ClearAchievementHoldOnInput(GameContext* context, bool anyInputHeld) {
  if (context && anyInputHeld) context->unlockBlocked = 0;
}

void CountFlashGuard(GameScene* scene) {
  GameContext* c = Ctx(scene);
  if (!c) return;
  std::atomic_ref<int32_t> word(c->gameFlags[kFlagFlashGuard]);
  int32_t seen = word.load(std::memory_order_acquire);
  int32_t next;
  do {
    next = seen >= kRecordCounterMax ? kRecordCounterMax : seen + 1;
  } while (!word.compare_exchange_weak(seen, next, std::memory_order_acq_rel));
  QueueIf(scene, 24, next >= 100);
}

void CheckMapAchievement(GameScene* scene) {
  GameContext* c = Ctx(scene);
  if (!Open(c, 1) || (static_cast<int32_t>(c->frameCounter) & 63) != 29) return;
  if (GetMapCompletionRate(scene) >= 100000) QueueAchievement(c, 1);
}

void CheckQuestObjectiveAchievement(GameScene* scene) {
  if (!Open(Ctx(scene), 4)) return;
  QueueIf(scene, 4, GetQuestCompletionRate(scene, 0, nullptr, nullptr) >= 1000);
}

void CheckQuestStepAchievement(GameScene* scene) {
  if (!Open(Ctx(scene), 8)) return;
  QueueIf(scene, 8, GetQuestCompletionRate(scene, 1, nullptr, nullptr) >= 1000);
}

void CheckSkillMasteryAchievement() {
  GameScene* scene = GetGameArea().partyScene;
  GameContext* c = Ctx(scene);
  if (!Open(c, 17) || c->gameFlags[556] != 0) return;
  for (int32_t m = 0; m < 6; ++m) {
    int32_t done = 0, total = 0;
    GetMemberSkillRate(scene, m, &done, &total);
    if (done < total) return;
  }
  QueueAchievement(c, 17);
}

void CheckDistanceAchievement(GameScene* scene) {
  GameContext* c = Ctx(scene);
  QueueIf(scene, 7, c && c->gameFlags[kFlagDistance] >= 30000000);
}

void CheckFlag9510Achievement(GameScene* scene) {
  GameContext* c = Ctx(scene);
  QueueIf(scene, 38, c && c->gameFlags[9510] != 0);
}

void CheckBattleTimeAchievement(GameScene* scene) { QueueIf(scene, 37, scene && scene->bossTimer <= 900.0); }

void CheckCharacterTimeAchievement0(GameScene* scene) { CharacterTime(scene, 31, 9908); }
void CheckCharacterTimeAchievement1(GameScene* scene) { CharacterTime(scene, 33, 9909); }
void CheckCharacterTimeAchievement2(GameScene* scene) { CharacterTime(scene, 32, 9910); }
void CheckCharacterTimeAchievement3(GameScene* scene) { CharacterTime(scene, 36, 9911); }
void CheckCharacterTimeAchievement4(GameScene* scene) { CharacterTime(scene, 35, 9912); }
void CheckCharacterTimeAchievement5(GameScene* scene) { CharacterTime(scene, 34, 9913); }

void CheckCharacterTimeAchievementOfKind(GameScene* scene, int32_t kind) {
  switch (kind) {
    case 1: case 11: CheckCharacterTimeAchievement0(scene); break;
    case 2: case 12: CheckCharacterTimeAchievement1(scene); break;
    case 3: case 13: CheckCharacterTimeAchievement2(scene); break;
    case 4: case 14: CheckCharacterTimeAchievement3(scene); break;
    case 5: case 15: CheckCharacterTimeAchievement4(scene); break;
    case 6: case 16: CheckCharacterTimeAchievement5(scene); break;
    default: break;
  }
}

void CheckNoteSetAchievement(GameScene* scene) {
  GameContext* c = Ctx(scene);
  // This one ignores the post-load hold.
  if (!c || c->unlocked[12]) return;
  for (int32_t f = 5301; f <= 5321; ++f)
    if (c->gameFlags[f] == 0) return;
  QueueAchievement(c, 12);
}

void CheckRematchAchievement(GameScene* scene) {
  GameContext* c = Ctx(scene);
  if (!Open(c, 9) || GetRematchRate(scene, nullptr, nullptr) < 1000) return;
  unlockAchievementID(GetPlatformInterface(), 9);
  c->unlocked[9] = 1;
}

int32_t RecordMonsterEntry(GameScene* scene, int32_t typeId) {
  if (!scene || typeId < 0x100000 || typeId > 0x1000FF) return 0;
  SceneServiceState& s = SceneServices(scene);
  const int32_t t = typeId - 0x100000;
  if (s.meetCount[t] >= 100) return 1;
  s.meetCount[t] += 1;
  s.seenWords[t] |= 0x3Fu;
  GameContext* c = Ctx(scene);
  if (!Open(c, 5)) return 1;
  const RecordSources& src = GetRecordSources();
  int32_t listed = 0, met = 0;
  for (int32_t i = 0; src.monsterNotes && i < src.monsterNoteCount; ++i) {
    const MonsterNoteRecord& n = src.monsterNotes[i];
    if (n.typeId < 0x100000 || !n.listed) continue;
    ++listed;
    const int32_t k = n.typeId - 0x100000;
    met += k < kMonsterTypes && s.meetCount[k] > 0 ? 1 : 0;
  }
  if (listed > 0 && met * 1000 / listed < 1000) return 1;
  QueueAchievement(c, 5);
  return 1;
}
