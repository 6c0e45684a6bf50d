#include "fieldobj/damage_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "table/balance.h"

namespace {

TCMemMgr& DamagePool() { return GamePool(kPoolDameDeShow); }
const DigitEffectHooks& Digits() { return GetFieldObjArea().hud.digits; }

// The billboard: the view rotation transposed, the point in row 3.
void BillboardTransform(DamageNumber* n, const Matrix44& view, const Vec4& at) {
  Matrix44& t = n->transform;
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) t.m[4 * r + c] = view.m[4 * c + r];
    t.m[4 * r + 3] = 0.0f;
  }
  t.m[12] = at.x;
  t.m[13] = at.y;
  t.m[14] = at.z;
  t.m[15] = 1.0f;
}

Vec4 CameraForward(const GameScene* scene) {
  Vec4 d{scene->sceneCamera.target.x - scene->sceneCamera.eye.x, scene->sceneCamera.target.y - scene->sceneCamera.eye.y,
         scene->sceneCamera.target.z - scene->sceneCamera.eye.z, 0.0f};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) d.x /= len, d.y /= len, d.z /= len;
  return d;
}

void StepDamageNumber(DamageNumber* n, const GameScene* scene, float dt) {
  if (!scene) return;
  if (n->anchor) {
    n->anchorPosition = *n->anchor;
    n->anchorPosition.w = 0.0f;
  }
  const Vec4 at{n->anchorPosition.x + n->offset[0], n->anchorPosition.y + n->offset[1],
                n->anchorPosition.z + n->offset[2], 1.0f};
  BillboardTransform(n, scene->sceneCamera.view, at);
  const float before = n->elapsed;
  n->elapsed += dt;
  const float d = DamageDistanceFactor(n->viewDepth, GetBalanceValue(kCameraReferenceRow, 0), n->scale);
  const int32_t row = kDamageLayoutRow + n->kind;
  const float effectScale = GetBalanceValue(row, 0), stepX = GetBalanceValue(row, 1),
              stepY = GetBalanceValue(row, 2), delay = GetBalanceValue(row, 3);
  const int32_t count = n->count;
  if (before >= static_cast<float>(count) * delay) {
    bool anySet = false;
    for (int32_t i = 0; i < count; ++i) {
      if (!n->digits[i]) continue;
      anySet = true;
      if (!Digits().state || Digits().state(n->digits[i]) == 0) n->digits[i] = 0;
    }
    if (!anySet) n->finished = 1;
    return;
  }
  // Centred on the point: the first character half the run's steps to one side.
  const float half = static_cast<float>(count - 1) * 0.5f;
  for (int32_t i = 0; i < count; ++i) {
    const float at_i = static_cast<float>(i) * delay;
    if (!(before < at_i && at_i <= n->elapsed)) continue;
    const float k = half - static_cast<float>(i);
    const Vec4 local{k * stepX * d, k * stepY * d, 0.0f, 0.0f};
    const char c = n->text[i];
    const int32_t digit = c >= '0' && c <= '9' ? c - '0' : 0;
    const int32_t effectId = static_cast<int32_t>(GetBalanceValue(kDamageDigitRow + n->kind, digit));
    if (Digits().spawn) n->digits[i] = Digits().spawn(effectId, &local, &n->transform, effectScale * d, n);
  }
}

}  // namespace

float DamageDistanceFactor(float viewDepth, float referenceDistance, float scale) {
  const float r = referenceDistance / std::max({viewDepth, referenceDistance, 1.0f});
  float d = 1.0f;
  if (r < 0.5f) d = 0.5f / std::max(r, 0.01f);
  else if (r > 2.0f) d = 2.0f / r;
  return d * scale;
}

bool AddDamageNumber(int32_t kind, int32_t value, float x, float y, float z, float scale, const Vec4* anchor,
                     CCharMgr* owner) {
  GameScene* scene = CurrentScene();
  if (!scene || kind < 0 || kind >= kDamageNumberKinds) return false;
  TCMemMgr& pool = DamagePool();
  if (!pool.items) return false;
  void* block = MemCalloc(1, sizeof(DamageNumber));
  auto* n = static_cast<DamageNumber*>(TCMemMgr::Add(&pool, block ? new (block) DamageNumber() : nullptr));
  if (!n) return false;
  n->count = SafeFormat(n->text, sizeof n->text, "%d", value < 0 ? 0 : value);
  n->count = std::clamp(n->count, 0, kDamageNumberDigits);
  n->kind = kind;
  n->scale = scale;
  n->anchor = anchor;
  n->owner = owner;
  n->elapsed = -0.001f;
  if (anchor) {
    n->anchorPosition = Vec4{anchor->x, anchor->y, anchor->z, 0.0f};
    n->offset[0] = x - anchor->x, n->offset[1] = y - anchor->y, n->offset[2] = z - anchor->z;
  } else {
    n->offset[0] = x, n->offset[1] = y, n->offset[2] = z;
  }
  const Vec4 f = CameraForward(scene);
  const Vec4& eye = scene->sceneCamera.eye;
  n->viewDepth = (x - eye.x) * f.x + (y - eye.y) * f.y + (z - eye.z) * f.z;
  return true;
}

void UpdateDamageNumbers(float frameStep) {
  TCMemMgr& pool = DamagePool();
  if (!pool.items) return;
  const GameScene* scene = CurrentScene();
  for (int32_t i = 0; i < pool.count; ++i) StepDamageNumber(static_cast<DamageNumber*>(pool.items[i]), scene, frameStep);
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    auto* n = static_cast<DamageNumber*>(pool.items[i]);
    if (!n->finished) continue;
    ReleaseDamageNumberEffects(n);
    RemoveDamageNumber(n);
  }
}

void ReleaseDamageNumberEffects(DamageNumber* number) {
  if (!number) return;
  for (int32_t i = 0; i < number->count; ++i) {
    if (!number->digits[i]) continue;
    if (Digits().stopNow) Digits().stopNow(number->digits[i]);
    number->digits[i] = 0;
  }
  if (Digits().detach) Digits().detach(number);
}

void RemoveDamageNumber(DamageNumber* number) {
  if (number && DamagePool().items) TCMemMgr::Remove(&DamagePool(), number);
}

void ReleaseDamageNumbers() {
  TCMemMgr& pool = DamagePool();
  if (!pool.items) return;
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    auto* n = static_cast<DamageNumber*>(pool.items[i]);
    ReleaseDamageNumberEffects(n);
    RemoveDamageNumber(n);
  }
}

void DetachDamageNumbers(CCharMgr* character) {
  TCMemMgr& pool = DamagePool();
  if (!character || !pool.items) return;
  const Vec4* position = character->GetPos();
  for (int32_t i = 0; i < pool.count; ++i) {
    auto* n = static_cast<DamageNumber*>(pool.items[i]);
    if (n->owner != character && n->anchor != position) continue;
    n->anchor = nullptr;
    n->owner = nullptr;
  }
}

int32_t DamageNumberCount() { return DamagePool().items ? DamagePool().count : 0; }
DamageNumber* DamageNumberAt(int32_t index) {
  return index >= 0 && index < DamageNumberCount() ? static_cast<DamageNumber*>(DamagePool().items[index]) : nullptr;
}
