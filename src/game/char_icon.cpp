#include "game/char_icon.h"

#include <cmath>
#include <cstring>

#include "effect/effect_area.h"
#include "game/scene_state.h"
#include "sound/sound.h"

namespace {

struct IconKind {
  int32_t kind;
  const char* row;
  int32_t sound;  // -1: none
};

constexpr IconKind kKinds[] = {
    {0, "EMO_Q", 1019},          {2, "EMO_EX", 1018},           {6, "EMO_ONPU", 2193},
    {8, "EMO_LOVE", 2193},       {11, "EMO_MUKA", 1020},        {14, "EMO_MOYA", 1020},
    {16, "EMO_TARA", 1020},      {20, "EMO_BLUE", 1020},        {24, "EMO_3DOT", -1},
    {28, "EMO_ZZZ", -1},         {34, "EMO_PIKA", 2194},        {37, "EMO_DISABLE", -1},
    {38, "EMO_PA", 1018},        {40, "EMO_ASE", 1020},         {52, "EMO_SHOP", 1018},
    {54, "EMO_KIRA", 1095},      {58, "EMO_TALK", 1018},        {60, "EMO_LOOK", 1018},
    {62, "EMO_QUEST", 1018},     {100, "EMO_EX2", 1018},        {101, "EMO_EXQ", 1018},
    {102, "EMO_WAI", -1},        {103, "EMO_KIRI", 2194},       {104, "EMO_GIKU", 2192},
    {105, "EMO_PIYO", 1020},     {106, "EMO_MAINEVENT", 1018},  {107, "EMO_FRIENDEVENT", 1018},
    {108, "EMO_CHANGE", 1018},   {109, "EMO_SPEEDRUN", 1018},   {110, "EMO_QUESTION", 1019},
    {111, "EMO_GUARD", 1018},    {112, "EMO_HOUSE", 1018},
};

const IconKind* FindKind(int32_t kind) {
  for (const IconKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Balance values are outside data: NaN or values beyond int32 read as 0.
int32_t ToInt(float v) { return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0; }

const CharIconHooks& Hooks() { return GetCharIconHooks(); }

void Stop(EffectHandle* handle, bool now) {
  if (*handle && Hooks().stopEffect) Hooks().stopEffect(*handle, now);
  if (now) *handle = 0;
}

bool Reported(EffectHandle handle) { return handle && Hooks().effectState && Hooks().effectState(handle) != 0; }

EffectHandle Play(const CharIcon& slot, int32_t number) {
  if (number < 0 || !Hooks().playEffect) return 0;
  return Hooks().playEffect(number, &slot.matrix, slot.step, slot.effectScale);
}

// A freed slot's effects may still run (older plays, stops carried out later) and follow its
// matrix, which lives in the scene record: they let go of it before the effect system's next step.
void LetGo(CharIcon* slot) {
  slot->state = 0;
  EffectBridge::DetachObject(GetEffectArea().manager, &slot->matrix);
}

void FadeOut(CharIcon* slot) {
  Stop(&slot->mainEffect, false);
  Stop(&slot->overlayEffect, false);
  slot->state = 3;
}

void ClearFreePairs(CharIconPool* pool) {
  for (CharIcon*& pair : pool->pairSlots)
    if (pair && pair->state == 0) pair = nullptr;
}

void Anchor(const CharIcon& slot, float* out) {
  float base[3] = {0.0f, 0.0f, 0.0f};
  if (slot.owner && Hooks().ownerAnchor) Hooks().ownerAnchor(slot.owner, base);
  for (int32_t i = 0; i < 3; ++i) out[i] = base[i] + slot.offset[i];
}

}  // namespace

CharIcon* CharIconAdd(CharIconPool* pool, const void* owner, int32_t kind, float offsetX, float offsetZ,
                      float effectScale, float speed, int32_t playLimit, bool overlay, bool silent, bool restart,
                      bool facingMode, bool distanceMode) {
  const IconKind* k = FindKind(kind);
  if (!pool || !k) return nullptr;
  SysLockGuard guard(&pool->lock);
  for (CharIcon& slot : pool->slots) {
    if (slot.state == 0 || slot.kind != kind || slot.owner != owner) continue;
    if (slot.playLimit != playLimit || restart) {
      slot.playLimit = playLimit;
      slot.overlay = overlay ? 1 : 0;
      slot.plays = 0;
    }
    return &slot;
  }
  CharIcon* slot = nullptr;
  for (CharIcon& s : pool->slots) {
    if (s.state == 0) {
      slot = &s;
      break;
    }
  }
  if (!slot) return nullptr;
  *slot = CharIcon{};
  MatrixIdentity(&slot->matrix);
  slot->state = 1;
  slot->owner = owner;
  slot->kind = kind;
  slot->offset[0] = offsetX;
  slot->offset[2] = offsetZ;
  slot->effectScale = effectScale;
  slot->playLimit = playLimit < 0 ? 0 : playLimit;
  slot->overlay = overlay ? 1 : 0;
  slot->facingMode = facingMode ? 1 : 0;
  slot->distanceMode = distanceMode ? 1 : 0;
  float values[3];
  // Without its row the kind has no effect: effect 0 of the common set is some other effect.
  const bool known = BalanceRowValues(k->row, values, 3);
  slot->effectNumber = known ? ToInt(values[0]) : -1;
  slot->interval = ToInt(values[1]);
  slot->baseRate = values[2];
  // A row without its third value has no base rate: play at the normal speed then.
  slot->rate = speed > 0.0f && slot->baseRate > 0.0f ? speed / slot->baseRate : 1.0f;
  slot->plays = -1;
  slot->mainTimer = static_cast<float>(slot->interval);
  if (!silent && k->sound >= 0) {
    float at[3];
    Anchor(*slot, at);
    PlaySE(k->sound, at);
  }
  return slot;
}

void CharIconUpdate(CharIconPool* pool, float step, const float* eye, const float* viewDirection,
                    const Matrix44* view, float verticalFov) {
  if (!pool) return;
  SysLockGuard guard(&pool->lock);
  float disable[3];
  const int32_t overlayNumber = BalanceRowValues("EMO_DISABLE", disable, 3) ? ToInt(disable[0]) : -1;
  const float overlayInterval = static_cast<float>(ToInt(disable[1]));
  for (CharIcon& slot : pool->slots) {
    if (slot.state == 0) continue;
    // 1. State.
    if (slot.state == 1) {
      slot.fade += step;
      if (slot.fade >= 1.0f) {
        slot.fade = 1.0f;
        slot.state = 2;
      }
    } else if (slot.state == 3) {
      slot.fade -= step;
      if (slot.fade <= 0.0f) {
        slot.fade = 0.0f;
        slot.state = 4;
      }
    } else if (slot.state == 4) {
      if (!Reported(slot.mainEffect)) {
        if (Reported(slot.overlayEffect)) Stop(&slot.overlayEffect, true);
        LetGo(&slot);
      }
    }
    // 2. Anchor.
    float anchor[3];
    Anchor(slot, anchor);
    // 3. Scale and lift.
    float t = 1.0f, lift = 0.0f;
    if (slot.distanceMode) {
      const float dx = anchor[0] - eye[0], dy = anchor[1] - eye[1], dz = anchor[2] - eye[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      const float c = slot.kind == 16 || slot.kind == 20 || slot.kind == 24 ? 2.5f : 1.0f;
      float D = std::fmax(d - c, 0.0f) / (8.0f - c);
      if (D > 1.0f) D = 1.0f;
      t = (D + 1.0f) * 0.5f;
      lift = (1.0f - D) * 0.07f;
    } else if (slot.facingMode) {
      const float u = (anchor[0] - eye[0]) * viewDirection[0] + (anchor[1] - eye[1]) * viewDirection[1] +
                      (anchor[2] - eye[2]) * viewDirection[2];
      const float e0 = std::fmax(verticalFov, 0.01f) * 0.954973f;
      const float e = (e0 - 1.0f) * 0.5f + 1.0f;
      t = u >= 0.89f ? (u * 0.044122837f + 0.75f) * e : 0.0f;
    }
    // 4. Matrix: the view's rotation transposed, scaled, at the anchor.
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) slot.matrix.m[4 * r + c] = (view ? view->m[4 * c + r] : (r == c ? 1.0f : 0.0f)) * t;
    slot.matrix.m[3] = slot.matrix.m[7] = slot.matrix.m[11] = 0.0f;
    slot.matrix.m[12] = anchor[0];
    slot.matrix.m[13] = anchor[1];
    slot.matrix.m[14] = anchor[2] + lift;
    slot.matrix.m[15] = 1.0f;
    // 5. Main effect.
    slot.step = step * slot.rate;
    const float before = slot.mainTimer;
    slot.mainTimer += slot.step;
    if (before >= static_cast<float>(slot.interval) && (slot.state == 1 || slot.state == 2)) {
      slot.mainTimer = 0.0f;
      ++slot.plays;
      if (slot.playLimit < 1 || slot.plays < slot.playLimit) {
        slot.mainEffect = Play(slot, slot.effectNumber);
        slot.mainTimer += slot.step;
      } else {
        FadeOut(&slot);
      }
    }
    // 6. Overlay.
    const float overlayBefore = slot.overlayTimer;
    slot.overlayTimer += slot.step;
    if (overlayBefore >= overlayInterval) {
      slot.overlayTimer = 0.0f;
      if (slot.overlay) {
        slot.overlayEffect = Play(slot, overlayNumber);
        slot.overlayTimer += slot.step;
      }
    }
  }
  ClearFreePairs(pool);
}

void CharIconFadeOutByOwner(CharIconPool* pool, const void* owner) {
  if (!pool) return;
  SysLockGuard guard(&pool->lock);
  for (CharIcon& slot : pool->slots)
    if ((slot.state == 1 || slot.state == 2) && slot.kind != -1 && (!owner || slot.owner == owner)) FadeOut(&slot);
}

void CharIconReleaseByOwner(CharIconPool* pool, const void* owner) {
  if (!pool || !owner) return;
  const bool all = owner == reinterpret_cast<const void*>(~uintptr_t{0});
  SysLockGuard guard(&pool->lock);
  for (CharIcon& slot : pool->slots) {
    if (slot.state == 0 || (!all && slot.owner != owner)) continue;
    if (slot.effectNumber >= 0) Stop(&slot.mainEffect, true);
    Stop(&slot.overlayEffect, true);
    LetGo(&slot);
  }
  ClearFreePairs(pool);
}

void CharIconClearAll(CharIconPool* pool) {
  if (!pool) return;
  SysLockGuard guard(&pool->lock);
  for (CharIcon& slot : pool->slots) {
    if (slot.state == 0) continue;
    if (slot.effectNumber != 0) Stop(&slot.mainEffect, true);
    Stop(&slot.overlayEffect, true);
    LetGo(&slot);
  }
  for (CharIcon& slot : pool->slots) slot = CharIcon{};
  pool->pairSlots[0] = pool->pairSlots[1] = nullptr;
  pool->pairOwners[0] = pool->pairOwners[1] = nullptr;
}

void CharIconAttachPair(CharIconPool* pool, const void* ownerA, const void* ownerB, int32_t kind, bool overlay) {
  if (!pool) return;
  SysLockGuard guard(&pool->lock);  // recursive: the adds below take it again
  const void* owners[2] = {ownerA, ownerB};
  for (int32_t p = 0; p < 2; ++p) {
    CharIcon*& slot = pool->pairSlots[p];
    const void* owner = owners[p];
    if (owner) {
      if (owner != pool->pairOwners[p] || !slot || slot->kind != kind || slot->state == 0 || slot->state >= 3) {
        if (pool->pairOwners[p]) CharIconFadeOutByOwner(pool, pool->pairOwners[p]);
        slot = CharIconAdd(pool, owner, kind, 0.0f, 0.0f, 1.0f, 0.0f, 2, overlay, false, true, true, false);
        pool->pairOwners[p] = owner;
      }
      if (slot) {
        CharIconAdd(pool, owner, kind, 0.0f, 0.0f, 1.0f, 0.0f, 2, overlay, true, true, true, false);
        slot->overlay = overlay ? 1 : 0;
      }
    } else if (slot) {
      if (slot->state == 0) {
        pool->pairOwners[p] = nullptr;
      } else if (slot->state == 1 || slot->state == 2) {
        FadeOut(slot);
      }
    }
  }
}
