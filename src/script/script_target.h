// The object a script acts for, as the script machine passes it to its statements and threads
// without looking inside. The game's placed objects derive from it (through the game's
// SceneObject); an expression a script evaluates reads the same object.
#pragma once
#include "table/calc_subject.h"

class ScriptTarget : public CalcSubject {
 public:
  // A walking command that ends early (its thread stopped) leaves the character at its
  // standard move speed; objects that do not walk have nothing to restore.
  virtual void RestoreMoveSpeed() {}
};
