// Effect hits on the rocks of the rock fields, and the HP gauges of recently hit rocks. Rocks
// are not characters: when an effect's hit test against characters finds nothing, the effect
// hook offers the same contact shape here.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CGim_RockMgrObj;

// The contact shape of an effect hit. Sphere (kind 0 and kinds above 6): centre v[0..2], radius
// v[3]. Kind 1, upright cylinder: base centre v[0..2], radius v[3], height v[4]. Kinds 2, 5 and
// 6, capsule: end a v[0..2], radius v[3], end b v[4..6]. Kinds 3 (cone) and 4 (swept box) meet
// no rock until the character collision has their box tests.
struct RockHitShape {
  int32_t kind;
  float v[8];
};

// What the effect's hit context gives: whether an instance asks, its owner, the volume's attack
// key and hit interval, the type values of its element's kind-9 events, and the per-hit call
// with the contact matrix, the time-scale cell and its value and the result kind (1).
struct RockHitContext {
  bool instance = false;
  CCharMgr* owner = nullptr;
  uint64_t attackKey = 0;
  int32_t hitInterval = 0;
  const int32_t* eventTypes = nullptr;
  int32_t eventCount = 0;
  void (*onHit)(void* user, const Matrix44* contact, const float* timeScale, float timeValue, int32_t kind) = nullptr;
  void* user = nullptr;
};

// 2 when at least one rock was hit (each hit rock loses HP; it breaks in its field's next
// update), else 0. Runs on the effect workers, several at once.
int32_t RockEffectHitTest(const RockHitContext* context, const RockHitShape* shape, Vec4* contactOut);

// One field HP gauge: screen point, fill 0..1, width, vertical offset, alpha and the six colour
// bytes.
using FieldHpGaugeDraw = void (*)(void* user, float x, float y, float fill, float width, float offset, float alpha,
                                  const uint8_t colours[6]);
// The gauges of the field's recently hit rocks, projected into the viewport (rocks behind the
// camera show none); uiScale is the UI layout's scale.
void DrawRockGauges(CGim_RockMgrObj* field, const ScreenRect* viewport, const Matrix44* projection,
                    const Matrix44* view, float alpha, float uiScale, FieldHpGaugeDraw draw, void* user);
