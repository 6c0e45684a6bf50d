// The object an expression reads its character values from (CHRWORK, the character queries of
// CalcQueries). The evaluator only hands it to the hooks and never looks inside; the game's
// placed objects derive from it (through the script machine's ScriptTarget and the game's
// SceneObject), and the hooks cast back to their own class.
#pragma once

class CalcSubject {
 public:
  virtual ~CalcSubject() = default;
};
