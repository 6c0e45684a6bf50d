// What the front end's pools answer for earlier areas: the characters' battle pop-up finish and
// the scene-voice player's caption queue.
#pragma once
#include <cstdint>

#include "ui/popups/popup_canvas_render.h"

// Sets the character area's pop-up finish and detach step, the scene tick's pop-up, gauge,
// ground-mark, active-voice and chatter steps, the scene services that clear the pools, and the
// pools' 2D frame passes (passes before it stay reachable), and the map view's backdrop for the
// minimap pass. Installing twice is harmless.
void InstallFrontEndPopups();
// The pools draw through the 2D renderer to these targets.
void InstallFrontEndCanvas(const PopupRenderTargets& targets);
// The scene-voice player's caption entry (its access record's queueCaption): a direct cue.
bool QueueActVoiceCaption(void* user, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                          int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck);
