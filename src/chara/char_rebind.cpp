#include "chara/char_rebind.h"

#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_atari.h"
#include "chara/char_model_hooks.h"
#include "chara/chara_area.h"

bool BindCharMotionSet(CCharMgr* chr, const char* motionText) {
  if (!chr) return false;
  if (!motionText || !motionText[0] || !std::strcmp(motionText, "-")) {
    chr->m_objSetIndex = -1;
    return false;
  }
  return SetObjectSet(chr, motionText) != 0;
}

void RefreshCharSetup(CCharMgr* chr) {
  if (!chr) return;
  FillStandardMotionIndices(chr);
  CharAtariRemoveOwner(chr);
  CharAtariRebuild(chr, 17);
}

CArrangeBase* FindArrangedByRegistration(int32_t id) {
  CArrangeBase* o = ResetArrangeById(id);
  if (o) o->m_objectId = kArrangeNoId;
  return o;
}
