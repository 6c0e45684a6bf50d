#include "field/script_command_chr.h"

#include "chara/char_mgr.h"
#include "game/object_refs.h"
#include "game/scene_object.h"

CCharMgr* ScriptCommandChr(GameContext* context, const char* text, ScriptTarget* owner) {
  if (!context) return nullptr;
  SceneObject* object = ParseObjectRef(context, text, dynamic_cast<SceneObject*>(owner), 0);
  return object ? AsCharMgr(ArrangeOf(object)) : nullptr;
}
