// The caption stack of the party's spoken exchanges: the last 8 captions, at most 3 shown,
// each sliding in with the speaker's face, its voice played once the plate is in and the line
// logged in the message backlog.
#pragma once
#include <cstdint>

#include "game/game_scene.h"

void VoiceChatterInit(VoiceChatter* chatter, GameContext* context);
// duration: ticks the plate stays; negative: worked out from the voice's length.
void VoiceChatterPush(VoiceChatter* chatter, const char* text, int32_t voice, const char* speaker, int32_t chatterType,
                      int32_t duration, uint8_t duck);
void VoiceChatterUpdate(VoiceChatter* chatter, float dt);
void VoiceChatterDraw(VoiceChatter* chatter, float x, float y, float alpha);
// The scene's count-down of the active counter; the voice group stops when it runs out.
void VoiceChatterTick(VoiceChatter* chatter);
bool VoiceChatterIsActive(const VoiceChatter* chatter);
// 0 nothing; 1 stop the voices; 2 also fade every plate out; 3 play the voices of plates still
// fading in, then fade every plate out; others stop the voices and drop every entry.
void VoiceChatterStop(VoiceChatter* chatter, int32_t mode);
void VoiceChatterRelease(VoiceChatter* chatter, int32_t n);
// Clears the active-voice queue, then stops the chatter with mode.
void ActiveVoiceStop(VoiceChatter* chatter, int32_t mode);
// The preloaded-face table index of a speaker id (any case), -1 when not a party id.
int32_t ChatterFaceIndex(const char* speaker);
