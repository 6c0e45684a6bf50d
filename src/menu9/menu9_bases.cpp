#include "menu9/menu9_bases.h"

#include "effect/effect_api.h"
#include "game/game_context.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"

CMenu9NullBase::CMenu9NullBase() { classId = kMenu9ClassNullBase; }
CMenu9NullBase::~CMenu9NullBase() = default;
void CMenu9NullBase::ReservedHook() {}

CMenu9ScreenRootNullBase::CMenu9ScreenRootNullBase() {
  classId = kMenu9ClassScreenRoot;
  const Menu9System* system = Menu9Current();
  const CMenu9BaseNode* layer2 = system ? system->layers[2] : nullptr;
  if (system && layer2 && layer2->firstChild) {
    firstInLayer2 = 0;
    return;
  }
  firstInLayer2 = 1;
  EffectBridge::RestartGroup0(Menu9Effects());
}
CMenu9ScreenRootNullBase::~CMenu9ScreenRootNullBase() = default;
void CMenu9ScreenRootNullBase::ReservedHook() {}

void CMenu9ScreenRootNullBase::PlaceFullScreen(float duration) {
  JumpPos(96.0f, 54.0f);
  JumpSize(1728.0f, 972.0f);
  TweenStep(0.0f);
  Layout();
  slideKind = zoomKind = fadeMode = 0;
  slideDuration = duration;
  priority = 3000;
}

CMenu9ObjBase::CMenu9ObjBase() = default;
CMenu9ObjBase::~CMenu9ObjBase() = default;
void CMenu9ObjBase::ReservedHook() {}

bool CMenu9ObjBase::HasLinkedFocus() const {
  return focusOwner && focusOwner == Menu9FocusedNode(false, -1);
}
