// The front-end area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "ui/popups/act_voice.h"
#include "ui/popups/popup_world.h"

struct FrontEndArea {
  PopupWorldHooks world;
  PopupSceneHooks scene;
  PopupCanvas canvas;
  ActVoiceLoader actVoice;
};

FrontEndArea& GetFrontEndArea();
// Every member back to its start value (tests); the active-voice loader must be idle.
void ResetFrontEndArea();
