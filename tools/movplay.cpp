// movplay FILE.webm OUTDIR
// Plays a WebM movie headless through the movie player on a clock stepped 1/30 second a frame:
// each picture shown is written as OUTDIR/frame_NNNN.png, and the sound the stream would be fed
// as OUTDIR/sound.wav (16-bit PCM at 48000 Hz, the track and the player's closing silence).
// Prints the counts: "frames N", "sound frames M".
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/usage.h"
#include "hal/clock.h"
#include "hal/image.h"
#include "osk_media/webm_player.h"

namespace {

class StepClock final : public hal::Clock {
 public:
  int64_t Counter() const override { return now.load(); }
  int64_t Frequency() const override { return 1000000000; }
  void Sleep(uint32_t ms) const override { now.fetch_add(int64_t{ms} * 1000000); }
  mutable std::atomic<int64_t> now{0};
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteWave(const std::string& path, const std::vector<uint8_t>& pcm, int32_t channels) {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  Put32(&file, static_cast<uint32_t>(36 + pcm.size()));
  for (char c : std::string("WAVEfmt ")) file.push_back(static_cast<uint8_t>(c));
  Put32(&file, 16);
  Put32(&file, 1u | (static_cast<uint32_t>(channels) << 16));
  Put32(&file, 48000);
  Put32(&file, static_cast<uint32_t>(48000 * channels * 2));
  Put32(&file, static_cast<uint32_t>(channels * 2) | (16u << 16));
  for (char c : std::string("data")) file.push_back(static_cast<uint8_t>(c));
  Put32(&file, static_cast<uint32_t>(pcm.size()));
  file.insert(file.end(), pcm.begin(), pcm.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"movplay", "usage: movplay FILE.webm OUTDIR",
                           "Plays a movie headless: its pictures as PNG files and its sound as a WAV file."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  const std::string out = argv[2];
  StepClock clock;
  WebmPlayer* player = nullptr;
  WebmPlayer::Create(&player);
  player->clock = &clock;
  if (!WebmPlayer::Open(player, argv[1])) {
    std::fprintf(stderr, "movplay: %s does not play\n", argv[1]);
    delete player;
    return 1;
  }
  player->StartPlaying();
  std::vector<uint8_t> pcm, chunk(19200);
  int32_t frames = 0;
  int64_t shown = -1;
  bool failed = false;
  while (player->state.load() == WebmPlayer::kPlaying) {
    // Every picture gets its turn: wait for the decoder rather than drop pictures.
    while (player->frames.Count() == 0 && !player->videoFinished.load()) std::this_thread::yield();
    clock.now.fetch_add(1000000000 / 30);
    WebmPlayer::Update(player);
    if (player->current.time != shown && !player->current.pixels.empty()) {
      shown = player->current.time;
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%04d.png", frames++);
      failed |= hal::image::WritePngFile((out + name).c_str(), player->current.pixels.data(), player->current.width,
                                         player->current.height, player->current.width * 4) != hal::image::Status::kOk;
    }
  }
  if (player->hasAudio) {
    for (;;) {
      const int32_t n = WebmPlayer::ReadAudio(player, chunk.data(), static_cast<int32_t>(chunk.size()));
      pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + n);
      if (n == 0 && player->audioFinished.load() && player->audio.Count() == 0) break;
      if (n == 0) std::this_thread::yield();
    }
  }
  const int32_t channels = player->hasAudio ? player->format.channels : 2;
  WebmPlayer::Close(player);
  delete player;
  if (!pcm.empty()) failed |= !WriteWave(out + "/sound.wav", pcm, channels);
  std::printf("frames %d\nsound frames %lld\n", frames, static_cast<long long>(pcm.size() / (2 * channels)));
  if (failed) std::fprintf(stderr, "movplay: could not write into %s\n", out.c_str());
  return failed ? 1 : 0;
}
