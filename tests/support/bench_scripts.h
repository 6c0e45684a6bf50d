// Compiled motion scripts for the combat bench: a motion-set text is read with the demo folder's
// token modes and built into a row of the given game context's object sets (scripts compiled by
// the motion-script compiler), and the motion command handlers are installed. The context must
// stay bound to the character area while the row is used. Plain C++.
#pragma once
#include <memory>
#include <string>

#include "game/game_context.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "motion/motion_install.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/motion_pool.h"
#include "table/motion_set.h"
#include "table/object_set.h"
#include "table/script_text.h"

class BenchScripts {
 public:
  BenchScripts(GameContext* context, const std::string& dataRoot) : context_(context), root_(dataRoot) {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    manager_ = std::make_unique<ScrOperatorBase>();
    manager_->Init();
    calc_.manager = manager_.get();
    calc_.mode = manager_->LoadModeFile((root_ + "/inc/opepunc.txt").c_str(), "OPEPUNC");
    MotionPoolCreate(&pool_);
    ObjectSetServices services{};
    services.owner = context_;
    services.scriptText = manager_.get();
    services.calc = &calc_;
    services.dataRoot = root_.c_str();
    services.motScrPool = &pool_;
    ObjectSetTableInit(context_->objectSets.get(), services);
    MotionInstall();
  }
  ~BenchScripts() {
    ObjectSetTableDestroy(context_->objectSets.get());
    MotionPoolDestroy(&pool_);
    manager_->Shutdown();
  }
  BenchScripts(const BenchScripts&) = delete;
  BenchScripts& operator=(const BenchScripts&) = delete;

  // The row built from the text under the set's name, or -1.
  int32_t Load(const std::string& text, const char* setName) {
    const std::string path = dir_.Write(std::string(setName) + ".mtd", text);
    CMotionScr* reader = MotionPoolAdd(&pool_, MotionReaderNew());
    if (!reader) return -1;
    CMotionScrInit(reader, context_->objectSets.get());
    if (reader->mode < 0) return -1;
    reader->textKey = manager_->LoadText(path.c_str(), reader->mode);
    if (reader->textKey <= 0) return -1;
    std::snprintf(reader->fileKey, sizeof reader->fileKey, "%s", "bench");
    return CMotionScrBuildObjectSet(reader, setName, kBuildNoFiles);
  }

 private:
  GameContext* context_;
  std::string root_;
  TempDir dir_{"bench"};
  std::unique_ptr<ScrOperatorBase> manager_;
  CalcText calc_;
  TCMemMgr pool_{};
};
