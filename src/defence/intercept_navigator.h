// The navigator's messages and the supporters' voice lines: battle events become situation keys
// of the voice-scene table, and the game flags 150-208 that make lines available are kept so
// that no line comes back before its family has been heard.
#pragma once
#include <cstdint>

struct InterceptBattle;

// Events 0-13 (waves, the stage clear, momentum and tide levels, the top supporter, the result
// rank, a strong enemy, a stun, the gong); index and old are the event's values.
void InterceptNotify(InterceptBattle* battle, int32_t event, int32_t index, int32_t old);
// One flag mode at a time: the reset of the set-up, the refill of the supporter family, or the
// party check of the members' lines. The mode's answer.
bool UpdateVoiceFlags(InterceptBattle* battle, bool reset, bool refill, bool partyCheck);
// A chosen line's condition flag is used up.
void ConsumeVoiceLineFlag(InterceptBattle* battle, int32_t line);
// The line's length in milliseconds (its sound's length + 1000), 0 when unknown.
int32_t GetVoiceLineLength(const InterceptBattle* battle, int32_t line);
// A support call of a supporter: its call variant is marked, its line flag restored from the
// saved copy when it was used up. True when the flag was still set.
bool RestoreSupporterLineFlag(InterceptBattle* battle, int32_t id, int32_t variant);
