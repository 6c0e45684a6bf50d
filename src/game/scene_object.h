// A placed object or character as the game holds it: its records and hooks pass these along by
// pointer and never look inside. chara's CArrangeBase derives from it, as its only base, so the
// areas above cast back (static_cast) to the class they know the object to be.
#pragma once
#include "script/script_target.h"

class SceneObject : public ScriptTarget {};
