#include "game/game_checks.h"

#include "game/side_modes.h"

#include "game/game_context.h"
#include "game/game_scene.h"

namespace {

struct HudElementList {
  HudElement elements[kHudElements];
  int32_t count;
};

HudElementList& Elements() {
  static HudElementList list{};
  return list;
}

}  // namespace

void InitGameChecks(GameCheckState* state) {
  *state = GameCheckState{};
  state->missionCaptionId = -1;
  for (GoalSlot& g : state->goals) {
    g.markerIndex = -2;
    g.mapId = -1;
  }
}

HudElement* FindHudElement(int32_t id) {
  HudElementList& list = Elements();
  for (int32_t i = 0; i < list.count; ++i)
    if (list.elements[i].id == id) return &list.elements[i];
  if (list.count >= kHudElements) return nullptr;
  HudElement& e = list.elements[list.count++];
  e = HudElement{};
  e.id = id;
  return &e;
}

void ClearHudElements() { Elements() = HudElementList{}; }

int32_t TickFlagCountdowns(GameScene* scene) {
  GameContext* c = scene ? scene->context : nullptr;
  if (!c) return 1;
  for (int32_t n : {8990, 8991}) {
    const uint32_t word = static_cast<uint32_t>(c->gameFlags[n]);
    if (word & 0xFFu) continue;
    int32_t count = static_cast<int32_t>(word) >> 8;
    if (count != 0) --count;
    c->gameFlags[n] = static_cast<int32_t>(static_cast<uint32_t>(count) << 8);
  }
  return 1;
}

bool IsBossPhase(const GameScene* scene) {
  const GameContext* c = scene ? scene->context : nullptr;
  if (!c || !c->registeredBoss) return false;
  if (!scene->interceptBattle) return true;
  const DefenceView v = SideDefence().View(scene);
  if (!v.exists) return true;
  // A wave record exists when its state is known.
  if (v.state != 9) return v.waveState == 9 || !v.activeInWave;
  return v.waveState == 4;
}
