// The system values of script expressions.
#include "game/side_modes.h"
#include "game/system_values.h"

#include <bit>
#include <cmath>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/save_image.h"
#include "hal/crt_rand.h"
#include "platform/action_bindings.h"

namespace {

void SetInt(ScriptValue* v, int32_t i) {
  v->i = i;
  v->isFloat = 0;
}
void SetFloat(ScriptValue* v, float f) {
  v->f = f;
  v->isFloat = 1;
}

// The owner's answer, or integer 0.
ScriptValue Owner(GameContext* context, int32_t code) {
  ScriptValue out{0.0f, 0, 0};
  bool (*hook)(GameContext*, int32_t, ScriptValue*) = GetGameArea().systemValues.ownerValue;
  if (!hook || !hook(context, code, &out)) out = ScriptValue{0.0f, 0, 0};
  return out;
}
int32_t OwnerInt(GameContext* context, int32_t code) {
  const ScriptValue v = Owner(context, code);
  return v.isFloat ? static_cast<int32_t>(v.f) : v.i;
}
float OwnerFloat(GameContext* context, int32_t code) {
  const ScriptValue v = Owner(context, code);
  return v.isFloat ? v.f : static_cast<float>(v.i);
}

SceneObject* PlaceChr(GameScene* scene, int32_t place) {
  return MemberChrOf(scene, scene->save.partyOrder.member[place]);
}

bool Alive(SceneObject* chr) {
  if (!chr) return false;
  const LevelStatus* l = MemberChrLevel(chr);
  const LevelStatus* b = MemberChrBonus(chr);
  float hp = (l ? l->hp : 0.0f) + (b ? b->hp : 0.0f);
  if (MemberChrKind(chr) == 1 && hp > 9999.0f) hp = 9999.0f;
  return hp >= 1.0f;
}

int32_t RandomPick(const int32_t* values, int32_t count) {
  return count > 0 ? values[hal::CrtRand() % count] + 1 : 1;
}

int32_t Nibble(GameContext* context, int32_t flag, int32_t shift) {
  return static_cast<int32_t>((static_cast<uint32_t>(context->gameFlags[flag]) >> shift) & 0xFu);
}

bool InsightAvailable(GameContext* context, GameScene* scene) {
  return MemberChrOf(scene, scene->save.partyOrder.member[0]) && context->gameFlags[620] == 0 &&
         scene->leaderInsight != 0 && scene->leaderInsightLevel > 0.0f;
}

}  // namespace

int32_t SystemValueGet(GameContext* context, ScriptValue* value, int32_t code) {
  if (!value || code < 0 || code > 85 || code == 14 || code == 50 || code == 56 || code == 69) return 0;
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) {
    if (code == 10)
      SetInt(value, 2);
    else if (code >= 37 && code <= 40)
      SetInt(value, -1);
    else
      SetInt(value, 0);
    return 0;
  }
  const int32_t* flags = context->gameFlags;
  const int32_t* order = scene->save.partyOrder.member;
  switch (code) {
    case 0: SetInt(value, static_cast<int32_t>(scene->save.money)); break;
    case 3: {
      const float f = OwnerFloat(context, code);
      SetInt(value, !(f > 0.0f) ? 0 : f < 2.0f ? 1 : static_cast<int32_t>(f));
      break;
    }
    case 4: case 5: SetInt(value, CheckAction(GetActionBindings(), code == 4 ? 100 : 101, 1) ? 1 : 0); break;
    case 6: case 7: case 8: case 9: {
      static constexpr int32_t kActions[] = {1, 2, 4, 5};
      SetInt(value, IsPadHeld(*context->padBindings, kActions[code - 6], 1) ? 1 : 0);
      break;
    }
    case 10: {
      const int32_t bits = flags[504];
      SetInt(value, (bits & 4) ? 1 : (bits & 2) ? 4 : 2 + (bits & 1));
      break;
    }
    case 12: case 16: SetInt(value, flags[9902] / 100); break;
    case 15: SetInt(value, static_cast<int32_t>(context->sceneState & 1u)); break;
    case 17: case 18: case 19: case 20: case 21: case 22: {
      // A slot's alternative form stands in its place as slot + 10.
      const int32_t slot = code - 17;
      int32_t in = 0;
      for (int32_t p = 0; p < 3; ++p)
        if (order[p] == slot || order[p] == slot + 10) in = 1;
      SetInt(value, in);
      break;
    }
    case 23: case 25: {
      int32_t slots[3];
      int32_t n = 0;
      for (int32_t p = 0; p < 3; ++p)
        if (order[p] >= 0 && !(code == 25 && order[p] == 0)) slots[n++] = order[p];
      SetInt(value, RandomPick(slots, n));
      break;
    }
    case 24: case 26: {
      int32_t values[6];
      int32_t n = 0;
      for (int32_t k = code == 26 ? 1 : 0; k < 6; ++k)
        if (flags[513 + k] != 0) values[n++] = k;
      SetInt(value, RandomPick(values, n));
      break;
    }
    case 27: case 28: case 29: case 30: SetInt(value, Alive(PlaceChr(scene, code - 27)) ? 1 : 0); break;
    case 31: SetInt(value, OwnerInt(context, code) != 0 ? 2 : 1); break;
    case 32: SetInt(value, 1); break;
    case 33: case 34: case 35: case 36: case 53: case 59: case 63: SetInt(value, 0); break;
    case 37: case 38: case 39: case 40: {
      SceneObject* chr = PlaceChr(scene, code - 37);
      SetInt(value, chr ? MemberChrType(chr) : -1);
      break;
    }
    case 41: case 42: {
      SetInt(value, SideDefence().SystemValue(scene, code) ? 1 : 0);
      break;
    }
    case 43: {
      SceneObject* leader = PlaceChr(scene, 0);
      SetInt(value, leader ? MemberChrType(leader) : -1);
      break;
    }
    case 44: {
      int32_t n = std::popcount(static_cast<uint32_t>(flags[674]) & 0x7FFFFu);
      for (int32_t f = 513; f <= 532; ++f) n += flags[f] != 0;
      SetInt(value, n);
      break;
    }
    case 45: case 46: case 65: case 66: case 67: case 74: case 75: case 76:
      SetFloat(value, OwnerFloat(context, code));
      break;
    case 47: SetInt(value, Nibble(context, 9850, 4) + 1); break;
    case 48: SetInt(value, Nibble(context, 9850, 12)); break;
    case 49: SetInt(value, Nibble(context, 9850, 16) + 1); break;
    case 51: SetInt(value, Nibble(context, 9850, 24)); break;
    case 52: SetInt(value, Nibble(context, 9850, 28) + 1); break;
    case 54: SetInt(value, Nibble(context, 9851, 16)); break;
    case 55: SetInt(value, Nibble(context, 9851, 20) + 1); break;
    case 57: SetInt(value, Nibble(context, 9851, 4)); break;
    case 58: SetInt(value, Nibble(context, 9851, 8) + 1); break;
    case 60: SetInt(value, context->seal.id); break;
    case 13: case 61: SetInt(value, OwnerInt(context, code) != 0 ? 1 : 0); break;
    case 62: SetInt(value, OwnerInt(context, code) == 1 ? 1 : 0); break;
    case 64: SetInt(value, scene->map.areaName[0] ? scene->map.mapNumber : -1); break;
    case 68: SetInt(value, OwnerInt(context, code) != 0 ? 1 : 0); break;
    case 70: {
      const float f = OwnerFloat(context, code);
      SetInt(value, f > 0.0f ? static_cast<int32_t>(std::lround(f)) : 0);
      break;
    }
    case 71: SetInt(value, GetStoryChapter(scene)); break;
    case 72: SetInt(value, OwnerInt(context, code) == 2 ? 1 : 0); break;
    case 73: SetInt(value, InsightAvailable(context, scene) ? 1 : 0); break;
    case 79:
      if (context->sceneState & 0x200401u)
        SetInt(value, OwnerInt(context, code));
      else
        SetInt(value, InsightAvailable(context, scene) ? 1 : 0);
      break;
    case 80: SetInt(value, flags[9908]); break;
    case 81: SetInt(value, flags[9910]); break;
    case 82: SetInt(value, flags[9909]); break;
    case 83: SetInt(value, flags[9913]); break;
    case 84: SetInt(value, flags[9912]); break;
    case 85: SetInt(value, flags[9911]); break;
    default:  // 1, 2, 11, 77, 78: the owner's integer words
      SetInt(value, OwnerInt(context, code));
      break;
  }
  return 0;
}
