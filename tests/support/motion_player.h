// A headless motion player (plain C++): a game context bound to the character area, the script
// texts with the motion and expression token modes, an object-set row built from a motion-set
// text by the motion-set reader (scripts compiled by the motion-script compiler), the motion
// command handlers installed, and one code-built character with a ten-node tree playing it.
// The data root must hold inc/mtdpunc.txt and inc/opepunc.txt.
#pragma once
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "motion/motion_install.h"
#include "support/chara_world.h"
#include "table/calc_text.h"
#include "table/motion_commands.h"
#include "table/motion_pool.h"
#include "table/motion_set.h"
#include "table/object_set.h"
#include "table/script_text.h"

class MotionPlayer {
 public:
  explicit MotionPlayer(const std::string& dataRoot) : root_(dataRoot) {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    manager_ = std::make_unique<ScrOperatorBase>();
    manager_->Init();
    calc_.manager = manager_.get();
    calc_.mode = manager_->LoadModeFile((root_ + "/inc/opepunc.txt").c_str(), "OPEPUNC");
    MotionPoolCreate(&pool_);
    ObjectSetServices services{};
    services.owner = world_.game;
    services.scriptText = manager_.get();
    services.calc = &calc_;
    services.dataRoot = root_.c_str();
    services.motScrPool = &pool_;
    ObjectSetTableInit(world_.game->objectSets.get(), services);
    MotionInstall();
    model_ = Tree();
    chr_ = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    chr_->m_kind = 2;
  }
  ~MotionPlayer() {
    for (size_t i = 0; i < more_.size(); ++i) {
      for (AnimSlot& s : more_[i]->m_anim) s.subMotionNode = nullptr;
      more_[i]->m_model = nullptr;
      moreModels_[i]->Release(0);
      delete moreModels_[i];
    }
    if (chr_) {
      for (AnimSlot& s : chr_->m_anim) s.subMotionNode = nullptr;
      chr_->m_model = nullptr;
    }
    model_->Release(0);
    delete model_;
    ReleaseAllArrangeObjects();
    ObjectSetTableDestroy(world_.game->objectSets.get());
    MotionPoolDestroy(&pool_);
    manager_->Shutdown();
  }
  MotionPlayer(const MotionPlayer&) = delete;
  MotionPlayer& operator=(const MotionPlayer&) = delete;

  // Builds the row of the named set from a motion-set text file and binds the character to it,
  // slot 0 animating the model root. The row, or -1.
  int32_t Load(const std::string& textPath, const char* setName) {
    reader_ = MotionPoolAdd(&pool_, MotionReaderNew());
    if (!reader_) return -1;
    CMotionScrInit(reader_, world_.game->objectSets.get());
    if (reader_->mode < 0) return -1;
    reader_->textKey = manager_->LoadText(textPath.c_str(), reader_->mode);
    if (reader_->textKey <= 0) return -1;
    std::snprintf(reader_->fileKey, sizeof reader_->fileKey, "%s", "motplay");
    row_ = CMotionScrBuildObjectSet(reader_, setName, kBuildNoFiles);
    chr_->m_objSetIndex = row_;
    chr_->m_motionSetLoaded = row_ >= 0 ? 1 : 0;
    chr_->m_model = model_;
    chr_->m_anim[0].subMotionNode = model_;
    return row_;
  }

  CCharMgr* Character() { return chr_; }
  // A further character with a tree of its own, bound to the loaded row.
  CCharMgr* AddCharacter() {
    CNode* model = Tree();
    auto* c = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    c->m_kind = 2;
    c->m_objSetIndex = row_;
    c->m_motionSetLoaded = row_ >= 0 ? 1 : 0;
    c->m_model = model;
    c->m_anim[0].subMotionNode = model;
    more_.push_back(c);
    moreModels_.push_back(model);
    return c;
  }
  CNode* Model() { return model_; }
  GameContext* Game() { return world_.game; }
  ObjectSetRow* Row() { return ObjectSetRowAt(world_.game->objectSets.get(), row_); }
  int32_t Motion(const char* name) { return ObjectSetFindMotion(world_.game->objectSets.get(), row_, name); }

  // One frame: the frame counter moves on and both main slots advance by t.
  int32_t Step(float t) {
    ++world_.game->frameCounter;
    return chr_->AdvanceSlotMotion(t, t, -1);
  }

  // One line of a slot's state.
  std::string Line(int32_t frame, int32_t slot = 0) {
    const AnimSlot& s = chr_->m_anim[slot];
    const ObjectSetRow* row = Row();
    const char* range = row && s.rangeIndex >= 0 && s.rangeIndex < row->motionSetCount ? row->motionSets[s.rangeIndex].name : "-";
    const char* motion = row && s.currentMotion >= 0 && s.currentMotion < row->animationCount ? row->animations[s.currentMotion].name : "-";
    const long pos = s.script.scriptBase && s.script.position ? static_cast<long>(s.script.position - s.script.scriptBase) : -1;
    char line[256];
    std::snprintf(line, sizeof line, "%d %s %s run=%g out=%g cmd=%g pos=%ld", frame, motion, range,
                  static_cast<double>(s.runFrame), static_cast<double>(s.outputFrame),
                  static_cast<double>(s.script.commandTime), pos);
    return line;
  }

 private:
  // Ten nodes in a chain under the root.
  static CNode* Tree() {
    CNode* root = new CNode();
    CNode* parent = root;
    for (int i = 1; i < 10; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "n%d", i);
      parent = parent->AddChild(name);
    }
    return root;
  }

  CharaWorld world_;
  std::string root_;
  std::unique_ptr<ScrOperatorBase> manager_;
  CalcText calc_;
  TCMemMgr pool_{};
  CMotionScr* reader_ = nullptr;
  CNode* model_ = nullptr;
  CCharMgr* chr_ = nullptr;
  int32_t row_ = -1;
  std::vector<CCharMgr*> more_;
  std::vector<CNode*> moreModels_;
};

// Wraps every installed handler of a runtime so that each call is recorded with its opcode and
// result; the originals come back when it goes. One at a time.
class MotionRecorder {
 public:
  struct Call {
    uint16_t op;
    int32_t result;
  };
  explicit MotionRecorder(MotionRuntime* runtime) : rt_(runtime) {
    Current() = this;
    Install(std::make_integer_sequence<int, 187>{});
  }
  ~MotionRecorder() {
    for (int i = 0; i < 187; ++i) rt_->handlers[i] = original_[i];
    Current() = nullptr;
  }
  MotionRecorder(const MotionRecorder&) = delete;
  MotionRecorder& operator=(const MotionRecorder&) = delete;

  std::vector<Call> calls;
  // Results of the calls since the last take, as "Name=result" words.
  std::string Take() {
    std::string out;
    for (const Call& c : calls) {
      const char* name = MotionCommandName(c.op);
      if (!out.empty()) out += ' ';
      out.append(name ? name : "?").append("=").append(std::to_string(c.result));
    }
    calls.clear();
    return out;
  }

 private:
  static MotionRecorder*& Current() {
    static MotionRecorder* current = nullptr;  // test-only: the installed recorder
    return current;
  }
  template <int I>
  static int32_t Record(CCharMgr* c, MotionCommandContext& ctx) {
    MotionRecorder* self = Current();
    const MotionHandler h = self ? self->original_[I] : nullptr;
    const int32_t result = h ? h(c, ctx) : kMotionGoOn;
    if (self) self->calls.push_back(Call{static_cast<uint16_t>(0xC000 + I), result});
    return result;
  }
  template <int... I>
  void Install(std::integer_sequence<int, I...>) {
    ((original_[I] = rt_->handlers[I], rt_->handlers[I] = original_[I] ? &Record<I> : nullptr), ...);
  }

  MotionRuntime* rt_;
  MotionHandler original_[187] = {};
};
