#include "menus/modal_dialog.h"

#include <algorithm>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "menu9/dialogs.h"
#include "menu9/menu9_system.h"
#include "menus/menus_area.h"

void SetModalFrameSteps(const ModalFrameSteps& steps) { GetMenusArea().modalSteps = steps; }
const ModalFrameSteps& GetModalFrameSteps() { return GetMenusArea().modalSteps; }

namespace {

// What every way out of the dialog undoes: the modal flag, the screen, the modal byte.
class ModalScope {
 public:
  ModalScope(GameContext* context, const ModalFrameSteps& steps) : context_(context), steps_(steps) {
    if (steps_.modalByte) {
      saved_ = *steps_.modalByte;
      *steps_.modalByte = 1;
    }
  }
  ~ModalScope() {
    if (flagSet_ && context_) context_->sceneState.fetch_and(~kSceneStateModalDialog);
    if (system_ && handle_) Menu9CloseScreen(system_, handle_);
    if (steps_.modalByte) *steps_.modalByte = saved_;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  void Screen(Menu9System* system, Menu9ScreenHandle handle) {
    system_ = system;
    handle_ = handle;
  }
  void SetFlag() {
    if (!context_) return;
    context_->sceneState.fetch_or(kSceneStateModalDialog);
    flagSet_ = true;
  }

 private:
  GameContext* context_;
  const ModalFrameSteps& steps_;
  uint8_t saved_ = 0;
  bool flagSet_ = false;
  Menu9System* system_ = nullptr;
  Menu9ScreenHandle handle_ = 0;
};

}  // namespace

int32_t RunModalDialog(GameScene* scene, const char* text, int32_t defaultAnswer, int32_t allowCancel,
                       int32_t dimLevel, int32_t value) {
  const ModalFrameSteps steps = GetModalFrameSteps();
  GameContext* context = scene ? scene->context : nullptr;
  ModalScope scope(context, steps);
  Menu9System* system = Menu9Current();
  if (!system) return defaultAnswer;
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 3, kMenu9ScreenYesNo, false);
  Menu9ScreenEntry* entry = handle ? Menu9ScreenByHandle(system, handle) : nullptr;
  if (!entry || !entry->node || entry->node->classId != kMenu9ClassYesNo) {
    if (handle) Menu9CloseScreen(system, handle);
    return defaultAnswer;
  }
  scope.Screen(system, handle);
  auto* dialog = static_cast<CMenu9YesNoNull*>(entry->node);
  Menu9DialogSetQuestion(dialog, text);
  Menu9DialogSetText1(dialog, nullptr);
  Menu9DialogSetText2(dialog, nullptr);
  dialog->defaultRow = defaultAnswer == 0 ? 1 : 0;
  dialog->takesFocus = 1;
  dialog->closesItself = 1;
  dialog->cancelAllowed = allowCancel != 0 ? 1 : 0;
  dialog->decideSound = dialog->cancelSound = 1;
  dialog->backdropColour[0] = dialog->backdropColour[1] = dialog->backdropColour[2] = 0.0f;
  dialog->backdropColour[3] = std::clamp(static_cast<float>(dimLevel) * 0.1f, 0.0f, 1.0f);
  dialog->spareValue = static_cast<float>(value);
  dialog->OpenTree(true, true, false, 0);

  bool endedOuter = false;
  if (steps.frameOpen && steps.frameOpen()) {
    if (steps.endOuterFrame) steps.endOuterFrame();
    endedOuter = true;
  }
  scope.SetFlag();

  int32_t answer = defaultAnswer;
  bool firstPass = true;
  for (bool done = false; !done;) {
    if (steps.quitRequested && steps.quitRequested()) return defaultAnswer;
    if (steps.windowReady && !steps.windowReady()) {
      if (!steps.quitRequested) return defaultAnswer;  // nothing could ever end the wait
      continue;
    }
    if (!steps.beginFrame || !steps.beginFrame()) return defaultAnswer;
    const int32_t ticks = steps.frameTicks ? std::max(steps.frameTicks(), 1) : 1;
    if (!firstPass && steps.draw) steps.draw();
    firstPass = false;
    const float step = steps.frameStep ? steps.frameStep() : 1.0f;
    for (int32_t i = 0; i < ticks && !done; ++i) {
      if (steps.tick && !steps.tick(i == ticks - 1, i == 0)) continue;
      Menu9UpdateLayer(system, 3, step);
      const Menu9ScreenEntry* now = Menu9ScreenByHandle(system, handle);
      if (!now) {
        answer = defaultAnswer;  // the entry went to another screen
        done = true;
      } else if (!now->node) {
        answer = now->resultCode == 0 && now->resultValue == 0 ? 1 : 0;
        done = true;
      }
    }
    if (steps.pendingTextures) steps.pendingTextures();
    if (!(done && endedOuter) && steps.endFrame) steps.endFrame();
  }
  return answer;
}

bool ConfirmModal(GameScene* scene, const char* text) { return RunModalDialog(scene, text, 0, 0, 0, 0) == 1; }
