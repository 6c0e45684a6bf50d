// The event commands that speak voice lines (plain, placed at a character, battle voices and
// situation lines), wait for voices and movies, start a full-screen movie and drive the pad
// vibration.
#pragma once
#include <cstdint>

#include "script/script_commands.h"

// Movie mode belongs to the start-up, which the wiring reaches: it fills these. Empty: a Movie
// statement opens nothing and WaitMovie sees no movie.
struct MovieCommandHooks {
  // Opens the movie with the mode flags, the volume kind, a BGM id and a sound id (negative:
  // none).
  void (*playMovie)(const char* name, int32_t flags, int32_t volumeKind, int32_t bgm, int32_t sound) = nullptr;
  bool (*movieOpen)() = nullptr;
};
MovieCommandHooks& GetMovieCommandHooks();

// What Movie hands to movie mode for its script arguments.
struct MovieRequest {
  int32_t flags;
  int32_t volumeKind;
};
MovieRequest MovieRequestFor(int32_t skippable, int32_t mode, int32_t audioKind, int32_t bgm, int32_t sound);

// Voices started for a speaking character carry this key; WaitVoice waits on it.
constexpr int32_t kSpeakerVoiceKey = 0x101;

void InstallVoiceCommands(ScriptHandler* table);

struct GameContext;
// A line of the voice-scene table for the speaker and situation key, its conditions read from
// the game flags, played now (a caption to the voice chatter, a voice for the speaker's first
// placed character) or after the delay; the line's index, -1 for none.
int32_t PlayGameSceneVoice(GameContext* context, int32_t speaker, int32_t key, int32_t atCharacter, int32_t number1,
                           int32_t number2, int32_t delay);
// The delayed lines' countdown by one step; a line whose time is up plays as above.
void TickGameSceneVoices(GameContext* context, float step);
