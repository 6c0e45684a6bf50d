// The compiled-script machine over a temporary data root, with the expression compiler the
// assembler uses for expression arguments.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "script/script_area.h"
#include "script/script_install.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/script_text.h"

class ScriptMachineTest : public ::testing::Test {
 protected:
  TempDir root{"script"};
  std::unique_ptr<ScrOperatorBase> texts = std::make_unique<ScrOperatorBase>();
  CalcText calc;
  int32_t textMode = -1;  // the statements of script texts

  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    texts->Init();
    calc.manager = texts.get();
    calc.mode = texts->LoadModeFile(VELMARCH_OPEPUNC, "OPEPUNC");
    textMode = texts->LoadModeFile(VELMARCH_SCRPUNC, "SCR_PUNC");
    ResetScriptArea();
    ScriptMachineInstall(root.path().c_str(), texts.get(), calc.mode, textMode);
  }
  void TearDown() override {
    ScriptMachineUninstall();
    ResetScriptArea();
    texts->Shutdown();
  }

  ScriptFiles* Files() { return &GetScriptArea().files; }
  std::vector<uint8_t> Expr(const char* text) { return script_asm::Compile(calc, text); }

  // A script text entered as "name" (its functions are its "name { ... }" blocks).
  int32_t LoadText(const std::string& text, const std::string& name = "t") {
    const std::string path = root.Write("script/" + name + ".txt", text);
    return ScriptFilesLoadText(Files(), name.c_str(), path.c_str(), textMode);
  }

  // A file of one function "main" with the given code.
  int32_t LoadCode(const script_asm::Code& code, const std::string& name = "t") {
    script_asm::File file;
    file.Add("main").code = code;
    file.Write(root, name);
    return ScriptFilesLoad(Files(), name.c_str());
  }
};
