// Arguments of a script command as a test writes them (plain numbers, floats and texts) and
// the slots a handler reads from them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "script/script_commands.h"

namespace script_args {

struct Arg {
  enum Kind { kInt, kFloat, kText } kind;
  int32_t i = 0;
  float f = 0.0f;
  std::string text;
  Arg(int32_t v) : kind(kInt), i(v) {}  // NOLINT: the tables read best with plain numbers
  Arg(double v) : kind(kFloat), f(static_cast<float>(v)) {}  // NOLINT
  Arg(const char* t) : kind(kText), text(t) {}  // NOLINT
};

// Fills args[0..] from the given arguments; the other slots stay as they are.
inline void Fill(const std::vector<Arg>& given, ScriptArg* args) {
  for (size_t k = 0; k < given.size() && k < static_cast<size_t>(kScriptArgCount); ++k) {
    const Arg& a = given[k];
    if (a.kind == Arg::kText) std::snprintf(args[k].text, sizeof args[k].text, "%s", a.text.c_str());
    if (a.kind == Arg::kInt) args[k].value.i = a.i;
    if (a.kind == Arg::kFloat) {
      args[k].value.f = a.f;
      args[k].value.isFloat = 1;
    }
  }
}

}  // namespace script_args
