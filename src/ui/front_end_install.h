// What the front end's pools answer for earlier areas: the characters' battle pop-up finish and
// the scene-voice player's caption queue.
#pragma once
#include <cstdint>

// Sets the character area's pop-up finish (kind 0 of the dying character) and the scene tick's
// active-voice and chatter steps.
void InstallFrontEndPopups();
// The scene-voice player's caption entry (its access record's queueCaption): a direct cue.
bool QueueActVoiceCaption(void* user, const char* caption, int32_t voice, const char* speaker, int32_t chatterType,
                          int32_t timeOut, int32_t cueLength, int32_t duration, int32_t duck);
