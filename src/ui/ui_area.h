// The front-end area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <cstdint>

#include "field/frame_hooks.h"
#include "game/portraits.h"
#include "ui/blurred_picture.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/popup_canvas_render.h"
#include "ui/popups/popup_world.h"
#include "ui/voice_commands.h"

struct FrontEndArea {
  PopupCanvas canvas;
  ActVoiceLoader actVoice;
  // What the renderer-backed canvas draws to, and the frame-pass entry installed before ours
  // (the passes that are not the pools' go on to it).
  PopupRenderTargets render;
  void (*nextFramePass)(GameScene* scene, FramePass pass, int32_t arg) = nullptr;
  // The map view's backdrop, made from the screen capture when the map view opens.
  BlurredPicture mapViewBackdrop;
  int32_t mapViewBackdropLevels[kBlurredPictureLevels] = {-1, -1, -1};  // what the minimap pass reads
  MovieCommandHooks movieCommands;
  // The event portraits' blurred copies, by portrait number (the portraits are the context's).
  BlurredPicture portraitBlurs[kPortraitCount];
  // The message backlog's draw, which the menus area gives.
  void (*backlogPass)(GameScene* scene) = nullptr;
  // The map menu's frame (the menus area sets it).
  void (*mapMenuPass)(GameScene* scene) = nullptr;
  // The time-attack menu's frame (the menus area sets it).
  void (*timeAttackPass)(GameScene* scene) = nullptr;
};

FrontEndArea& GetFrontEndArea();
// Every member back to its start value (tests); the active-voice loader must be idle.
void ResetFrontEndArea();
