// The world of the targets that read through the script-text manager: a scratch data folder
// whose every path kind points at it, and a manager started on it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "libmisc/paths.h"
#include "table/script_text.h"

namespace fuzz {

struct ScriptTextWorld {
  FileWorld files;
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  std::unique_ptr<ScrOperatorBase> manager = std::make_unique<ScrOperatorBase>();
  std::string root;
  bool started = false;

  explicit ScriptTextWorld(const char* name) : files(name), root(files.scratch.path()) {}
  // The world is a function-local static: freeing here runs before the leak check at exit.
  ~ScriptTextWorld() {
    if (started) manager->Shutdown();
  }
  ScriptTextWorld(const ScriptTextWorld&) = delete;
  ScriptTextWorld& operator=(const ScriptTextWorld&) = delete;
  // Once the target's own files are in place under root.
  void Start() {
    PathStateClear(paths.get());
    PathStateSetAllFolders(paths.get(), root.c_str());
    InstallPathState(paths.get());
    manager->Init();
    started = true;
    const std::string folder = root + "/";
    const size_t n = folder.copy(manager->dataRoot, sizeof manager->dataRoot - 1);
    manager->dataRoot[n] = '\0';
  }
};

}  // namespace fuzz
