// Installs the compiled-script machine: the file pool, the bytecode statement runner and the
// command table, behind the hooks of ScriptArea::machine.
#pragma once
#include <cstdint>

class ScrOperatorBase;

// dataRoot: the folder that holds "script/<name>.bin". texts and exprMode serve the symbols
// and the expression texts (texts may be null: names then read as plain numbers); textMode is
// the token mode of the statements of script texts.
void ScriptMachineInstall(const char* dataRoot, ScrOperatorBase* texts, int32_t exprMode, int32_t textMode = -1);
// Unloads every file and empties the hooks again.
void ScriptMachineUninstall();
