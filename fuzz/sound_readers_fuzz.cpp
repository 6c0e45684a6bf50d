// Arbitrary bytes as a sound file: the WAVE parser over memory, an Opus image opened from memory
// and decoded whole into the sound heap, and the same bytes as a file opened by a stream channel
// as Vorbis (a little of it decoded) and as WAVE. Seeds: the committed test media and a WAVE
// image with a loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "sound/sound_engine.h"
#include "sound/stream_readers.h"
#include "support/riff_wave_writer.h"
#include "support/sound_test_engine.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_sound_readers_fuzz"};
  std::string ogg = files.scratch.Join("input.ogg");
  std::string opus = files.scratch.Join("input.opus");
  std::string wav = files.scratch.Join("input.wav");
  CSound sound;
  CSoundStream stream;
  World() {
    // A small heap: a lying length fails to allocate rather than decoding for long.
    ConfigureTestSound(&sound, nullptr, 8u << 20);
    if (!sound.Init()) __builtin_trap();
    stream.Init(&sound, 0);
  }
  ~World() {
    stream.Reset();
    stream.Free();
    sound.Shutdown();
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  fuzz::Seeds seeds;
  for (const char* name : {"tone_mono.opus", "loops_list.opus", "plain_mono.ogg", "loop_points.ogg"})
    seeds.emplace_back(name, fuzz::ReadFile(std::string(VELMARCH_TEST_MEDIA) + "/" + name));
  seeds.emplace_back("loop.wav", RiffWaveWriter()
                                     .Fmt(1, 2, 44100, 16)
                                     .Smpl({{4, 40}})
                                     .Fact(50)
                                     .Data(RiffWaveWriter::Pcm16(2, 50))
                                     .Bytes());
  seeds.emplace_back("extensible.wav",
                     RiffWaveWriter().FmtExtensible(6, 48000, 24, 20, 0x3F).Data(std::vector<uint8_t>(180)).Bytes());
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();

  RiffWaveReader reader = RiffWaveReader::OverMemory(data, size);
  if (RiffWaveReader::Parse(&reader)) {
    if (reader.channels < 1 || reader.channels > 8 || reader.blockAlign == 0 || reader.dataOffset > static_cast<int64_t>(size))
      __builtin_trap();
  }
  SoundData& record = world.sound.data[0];
  if (record.LoadWave("fuzz.wav", data, static_cast<int64_t>(size)) && record.size <= 0) __builtin_trap();
  record.Release();
  if (record.DecodeOpus("fuzz.opus", data, static_cast<int64_t>(size)) &&
      record.size != record.frames * record.channels * 2)
    __builtin_trap();
  record.Release();

  uint8_t pcm[8192];
  fuzz::WriteFile(world.ogg, data, size);
  world.stream.Reset();
  if (world.stream.Open(world.ogg.c_str())) {
    if (world.stream.channels < 1 || world.stream.channels > 2) __builtin_trap();
    world.stream.ReadPcm(0, pcm, sizeof pcm);
  }
  world.stream.Reset();
  // Opus streams are read through the file API as well.
  fuzz::WriteFile(world.opus, data, size);
  if (world.stream.Open(world.opus.c_str())) {
    if (world.stream.channels < 1) __builtin_trap();
    world.stream.ReadPcm(0, pcm, sizeof pcm);
  }
  world.stream.Reset();
  fuzz::WriteFile(world.wav, data, size);
  if (world.stream.Open(world.wav.c_str())) world.stream.ReadPcm(1, pcm, sizeof pcm);
  world.stream.Reset();
  if (world.stream.file) FileClose(world.stream.file);
  return 0;
}
