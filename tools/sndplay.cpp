// Plays one Opus or WAVE sound file through the sound engine on the chosen sink: the file is
// loaded by the engine's own threads, played on a sound-effect voice, and the run ends when the
// voice has finished. --capture writes the output into a WAV file in real time instead.
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/usage.h"
#include "hal/audio/audio.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_engine.h"

namespace {

struct Output {
  hal::audio::SinkChoice choice = hal::audio::SinkChoice::kSdl;
  const char* capture = nullptr;
};

std::unique_ptr<hal::audio::Sink> MakeOutput(void* user) {
  const Output* out = static_cast<const Output*>(user);
  if (out->capture) {
    auto wav = std::make_unique<hal::audio::WavCaptureSink>(out->capture);
    if (!wav->IsOpen()) return nullptr;
    return wav;
  }
  return hal::audio::MakeSink(out->choice, nullptr);
}

constexpr uint32_t kLongestRunMs = 10 * 60 * 1000;

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"sndplay", "usage: sndplay FILE [--audio sdl|null] [--capture FILE.wav]",
                           "Plays an Opus or WAVE file through the sound engine (SDL_AUDIODRIVER is honoured);\n"
                           "--capture writes what it plays into FILE.wav in real time instead."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  const char* file = nullptr;
  Output output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
      output.capture = argv[++i];
    } else if (std::strcmp(argv[i], "--audio") == 0 && i + 1 < argc &&
               hal::audio::ParseSinkChoice(argv[i + 1], &output.choice)) {
      ++i;
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      std::fprintf(stderr, "%s\n", usage.line);
      return 2;
    }
  }
  if (!file || std::strlen(file) >= kSoundNameSize) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {file}) || (output.capture && tools::UsageRefusesPaths(usage, {output.capture})))
    return 2;

  MemInit();
  FileSystemStart();  // the engine reads the file through the file API
  CSound sound;
  SoundEngineConfig config;
  config.makeSink = MakeOutput;
  config.sinkUser = &output;
  config.appActive = [] { return 1; };  // no window to lose the focus
  sound.Configure(config);
  if (!sound.Init()) {
    std::fprintf(stderr, "sndplay: the sound engine did not start%s%s\n", output.capture ? " writing " : "",
                 output.capture ? output.capture : "");
    FileSystemEnd();
    return 1;
  }

  SoundPlayParams play;
  std::strncpy(play.name, file, sizeof play.name - 1);
  play.ids[0] = 1;
  play.idCount = 1;
  const uint32_t request = sound.Play(play);
  // The play is answered once the file is loaded: a voice index, or -1 when it cannot sound.
  const int32_t voice = sound.seQueue.WaitResult(request, sound.Clock());
  if (voice < 0) {
    std::fprintf(stderr, "sndplay: cannot play %s\n", file);
    sound.Shutdown();
    FileSystemEnd();
    return 1;
  }
  char base[32];
  PathBaseName(base, file, sizeof base);
  std::printf("sndplay: playing %s\n", base);
  std::fflush(stdout);
  const int32_t id = 1;
  for (uint32_t waited = 0; sound.IsPlaying(&id) != 0 && waited < kLongestRunMs; waited += 10) hal::SleepMs(10);
  hal::SleepMs(50);  // the last pass reaches the sink
  sound.Shutdown();
  FileSystemEnd();
  return 0;
}
