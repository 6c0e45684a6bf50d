#include "osk_media/webm_player.h"

#include <opus/opus.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/file_reader.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "hal/file.h"
#include "hal/image.h"

#define MEDIA_LOG(level, ...)                                 \
  do {                                                        \
    std::fprintf(stderr, "%s - %s:%d: ", level, __FILE__, __LINE__); \
    std::fprintf(stderr, __VA_ARGS__);                        \
    std::fputc('\n', stderr);                                 \
    std::fflush(stderr);                                      \
  } while (0)

namespace {

constexpr size_t kFrameQueueLimit = 10;
constexpr size_t kAudioQueueLimit = 100;
constexpr int32_t kMovieRate = 48000;

using FrameSink = std::function<bool(int64_t timeNs, const uint8_t* data, size_t size)>;

// One pass over the file. The header pass gathers the segment info and the tracks and stops at
// the first cluster; a worker's pass hands every frame of its track to the sink and stops when
// the sink says so.
class WebmWalk final : public webm::Callback {
 public:
  bool headerOnly = false;
  uint64_t track = 0;
  FrameSink sink;

  bool sawEbml = false, sawSegment = false, sawInfo = false, sawCluster = false;
  uint64_t timecodeScale = 1000000;
  double duration = 0.0;
  std::vector<webm::TrackEntry> tracks;

  webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml&) override {
    sawEbml = true;
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnSegmentBegin(const webm::ElementMetadata&, webm::Action* action) override {
    sawSegment = true;
    *action = webm::Action::kRead;
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
    sawInfo = true;
    timecodeScale = info.timecode_scale.value();
    duration = info.duration.value();
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
    tracks.push_back(entry);
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                              webm::Action* action) override {
    sawCluster = true;
    if (headerOnly) return webm::Status(webm::Status::kOkPartial);
    clusterTime_ = cluster.timecode.value();
    *action = webm::Action::kRead;
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                  webm::Action* action) override {
    return BlockBegin(block, action);
  }
  webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override {
    return BlockBegin(block, action);
  }
  webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader,
                       std::uint64_t* bytesRemaining) override {
    if (metadata.size > (uint64_t{64} << 20)) return webm::Status(webm::Status::kNotEnoughMemory);
    buffer_.resize(metadata.size);
    uint64_t got = 0;
    while (*bytesRemaining > 0) {
      uint64_t n = 0;
      const webm::Status s = reader->Read(static_cast<size_t>(*bytesRemaining), buffer_.data() + got, &n);
      got += n;
      *bytesRemaining -= n;
      if (!s.completed_ok() && *bytesRemaining > 0) return s;
    }
    if (!sink(blockTime_, buffer_.data(), buffer_.size())) return webm::Status(webm::Status::kOkPartial);
    return webm::Status(webm::Status::kOkCompleted);
  }

 private:
  webm::Status BlockBegin(const webm::Block& block, webm::Action* action) {
    *action = block.track_number == track ? webm::Action::kRead : webm::Action::kSkip;
    // Cluster time, block offset and scale all come from the file: a time past the clock's range
    // is held at its end rather than wrapped.
    int64_t ticks = 0, time = 0;
    const bool fits = clusterTime_ <= static_cast<uint64_t>(INT64_MAX) &&
                      !__builtin_add_overflow(static_cast<int64_t>(clusterTime_), int64_t{block.timecode}, &ticks) &&
                      timecodeScale <= static_cast<uint64_t>(INT64_MAX) &&
                      !__builtin_mul_overflow(ticks, static_cast<int64_t>(timecodeScale), &time);
    blockTime_ = fits ? time : (ticks < 0 ? INT64_MIN : INT64_MAX);
    return webm::Status(webm::Status::kOkCompleted);
  }

  uint64_t clusterTime_ = 0;
  int64_t blockTime_ = 0;
  std::vector<uint8_t> buffer_;
};

// The library's file reader asserts that it is never asked for 0 bytes, which a hostile file's
// element sizes can make the parser do: such a request is answered here as done.
class ZeroSafeReader : public webm::FileReader {
 public:
  explicit ZeroSafeReader(FILE* file) : webm::FileReader(file) {}
  webm::Status Read(std::size_t n, std::uint8_t* buffer, std::uint64_t* got) override {
    if (n == 0) {
      *got = 0;
      return webm::Status(webm::Status::kOkCompleted);
    }
    return webm::FileReader::Read(n, buffer, got);
  }
  webm::Status Skip(std::uint64_t n, std::uint64_t* skipped) override {
    if (n == 0) {
      *skipped = 0;
      return webm::Status(webm::Status::kOkCompleted);
    }
    return webm::FileReader::Skip(n, skipped);
  }
};

// A fresh parse of the file through its own reader; false when the file does not open.
bool Walk(const std::string& path, WebmWalk* walk, webm::Status* status) {
  // Never a pipe or a device to wait on: only a regular file is read.
  FILE* file = hal::OpenRegularFileToRead(path.c_str());
  if (!file) return false;
  ZeroSafeReader reader(file);
  webm::WebmParser parser;
  *status = parser.Feed(walk, &reader);
  return true;
}

// The display picture of a decoded image as RGBA; only 8-bit 4:2:0 pictures are taken.
MovieFrame ToRgba(const vpx_image_t* image, int64_t time) {
  MovieFrame frame;
  frame.time = time;
  if (image->fmt != VPX_IMG_FMT_I420 || image->bit_depth != 8) {
    MEDIA_LOG("ERROR", "Unsupported picture format %d.", static_cast<int>(image->fmt));
    return frame;
  }
  frame.width = static_cast<int32_t>(image->d_w);
  frame.height = static_cast<int32_t>(image->d_h);
  try {
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height * 4);
  } catch (const std::bad_alloc&) {
    // Queued without pixels: the movie draws nothing for it.
    MEDIA_LOG("ERROR", "Failed to allocate RGBA frame!");
    frame.width = frame.height = 0;
    return frame;
  }
  hal::image::I420ToRgba(image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y], image->planes[VPX_PLANE_U],
                         image->stride[VPX_PLANE_U], image->planes[VPX_PLANE_V], image->stride[VPX_PLANE_V],
                         frame.width, frame.height, frame.pixels.data(), frame.width * 4);
  return frame;
}

vpx_codec_ctx_t* Vp9(void* p) { return static_cast<vpx_codec_ctx_t*>(p); }

}  // namespace

WebmPlayer* WebmPlayer::Create(WebmPlayer** holder) {
  auto* player = new WebmPlayer();
  player->frames.limit = kFrameQueueLimit;
  player->audio.limit = kAudioQueueLimit;
  if (holder) *holder = player;
  return player;
}

int64_t WebmPlayer::NowNs() const {
  const hal::Clock& c = clock ? *clock : hal::SystemClock();
  const int64_t counter = c.Counter(), frequency = c.Frequency();
  return counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency;
}

void WebmPlayer::StartPlaying() {
  clockNs = NowNs();
  playTime = 0;
  state.store(kPlaying);
}

bool WebmPlayer::Open(WebmPlayer* p, const char* path) {
  Close(p);
  if (p->frames.limit == 0) p->frames.limit = kFrameQueueLimit;
  if (p->audio.limit == 0) p->audio.limit = kAudioQueueLimit;
  const std::string file = path ? path : "";
  WebmWalk header;
  header.headerOnly = true;
  webm::Status status(webm::Status::kOkCompleted);
  if (!Walk(file, &header, &status)) {
    MEDIA_LOG("WARN", "Unable to load file %s - missing or invalid format.", file.c_str());
    return false;
  }
  if (!header.sawEbml) {
    MEDIA_LOG("WARN", "Unable to parse WebM header of file %s.", file.c_str());
    return false;
  }
  if (!header.sawSegment) {
    MEDIA_LOG("WARN", "Unable to retrieve segment information of WebM file %s.", file.c_str());
    return false;
  }
  if (!header.sawCluster) {
    MEDIA_LOG("WARN", "Unable to load first segment information of WebM file %s.", file.c_str());
    return false;
  }
  if (!header.sawInfo) {
    MEDIA_LOG("WARN", "Unable to parse segment information of WebM file %s", file.c_str());
    return false;
  }
  // Both numbers come from the file: a product beyond the nanosecond clock's range is no movie.
  const double duration = header.duration * static_cast<double>(header.timecodeScale);
  if (!(duration >= 0.0 && duration < 9.0e18)) {
    MEDIA_LOG("WARN", "Unable to parse segment information of WebM file %s", file.c_str());
    return false;
  }
  p->duration = static_cast<int64_t>(duration);
  uint64_t videoTrack = 0, audioTrack = 0;
  bool video = false;
  for (const webm::TrackEntry& t : header.tracks) {
    if (video && p->hasAudio) break;
    if (t.track_type.value() == webm::TrackType::kVideo) {
      video = true;
      videoTrack = t.track_number.value();
      p->width = static_cast<int32_t>(t.video.value().pixel_width.value());
      p->height = static_cast<int32_t>(t.video.value().pixel_height.value());
    } else if (t.track_type.value() == webm::TrackType::kAudio) {
      const uint64_t channels = t.audio.value().channels.value();
      // Opus carries at most 255 channels; a track with none cannot be played.
      if (channels == 0 || channels > 255) {
        MEDIA_LOG("ERROR", "Inconsistent information retrieved from %s", file.c_str());
        return false;
      }
      audioTrack = t.track_number.value();
      p->audioChannels = static_cast<int32_t>(channels);
      p->audioBitDepth = static_cast<int64_t>(t.audio.value().bit_depth.value());
      p->hasAudio = 1;
      p->format.channels = p->audioChannels;
      p->format.rate = kMovieRate;
      // The frame count field is 32-bit: a longer movie's sound is counted up to its end.
      const double frames = static_cast<double>(p->duration) / 1e9 * kMovieRate;
      p->format.totalFrames = frames < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(frames) : INT32_MAX;
      p->format.bitsPerSample = 16;
      p->readOffset = 0;
    }
  }
  if (!video) {
    MEDIA_LOG("WARN", "No video track found in %s", file.c_str());
    p->hasAudio = 0;
    return false;
  }

  auto* vp9 = new vpx_codec_ctx_t{};
  vpx_codec_dec_cfg_t cfg{};
  cfg.threads = static_cast<unsigned>(std::clamp(p->decoderThreads, 1, 8));
  cfg.w = static_cast<unsigned>(p->width);
  cfg.h = static_cast<unsigned>(p->height);
  if (vpx_codec_dec_init(vp9, vpx_codec_vp9_dx(), &cfg, 0) != VPX_CODEC_OK) {
    MEDIA_LOG("ERROR", "Given algorithm not capable enough.");
    delete vp9;
    p->hasAudio = 0;
    return false;
  }
  p->vp9 = vp9;
  if (p->hasAudio) {
    int error = 0;
    p->opus = opus_decoder_create(kMovieRate, p->audioChannels, &error);
    if (!p->opus || error != OPUS_OK) {
      MEDIA_LOG("ERROR", "Unable to initialize opus decoder!");
      p->opus = nullptr;
      Close(p);
      p->hasAudio = 0;
      return false;
    }
  }

  p->running.store(1);
  if (p->hasAudio) {
    p->audioFinished.store(0);
    p->audioThread = std::thread(&WebmPlayer::AudioWorker, p, file, audioTrack);
  } else {
    p->audioFinished.store(1);
  }
  p->videoFinished.store(0);
  p->videoThread = std::thread(&WebmPlayer::VideoWorker, p, file, videoTrack);
  // Playback begins with a full picture queue (or everything the file has).
  {
    std::unique_lock<std::mutex> lock(p->frames.mutex);
    p->frames.changed.wait(lock, [p] { return p->frames.items.size() >= kFrameQueueLimit || p->videoFinished.load(); });
  }
  return true;
}

void WebmPlayer::AudioWorker(std::string path, uint64_t track) {
  WebmWalk walk;
  walk.track = track;
  auto* decoder = static_cast<OpusDecoder*>(opus);
  walk.sink = [this, decoder](int64_t time, const uint8_t* data, size_t size) {
    if (!running.load()) return false;
    const int n = opus_packet_get_nb_samples(data, static_cast<opus_int32>(size), kMovieRate);
    AudioChunk chunk;
    chunk.time = time;
    if (n > 0) {
      chunk.samples.assign(static_cast<size_t>(n) * audioChannels, 0);
      // A packet that fails to decode stays silent.
      if (opus_decode(decoder, data, static_cast<opus_int32>(size), chunk.samples.data(), n, 0) < 0)
        std::fill(chunk.samples.begin(), chunk.samples.end(), 0);
    }
    return audio.Push(std::move(chunk), running);
  };
  webm::Status status(webm::Status::kOkCompleted);
  Walk(path, &walk, &status);
  if (running.load()) {
    // Two seconds of closing silence for the track's own channel count.
    AudioChunk silence;
    silence.samples.assign(static_cast<size_t>(2) * kMovieRate * audioChannels, 0);
    audio.Push(std::move(silence), running);
  }
  {
    std::lock_guard<std::mutex> lock(audio.mutex);
    audioFinished.store(1);
  }
  audio.changed.notify_all();
}

void WebmPlayer::VideoWorker(std::string path, uint64_t track) {
  WebmWalk walk;
  walk.track = track;
  vpx_codec_ctx_t* decoder = Vp9(vp9);
  auto drain = [this, decoder]() {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_image_t* image = vpx_codec_get_frame(decoder, &iter)) {
      const int64_t time = reinterpret_cast<intptr_t>(image->user_priv);
      if (!frames.Push(ToRgba(image, time), running)) return false;
    }
    return true;
  };
  walk.sink = [this, decoder, &drain](int64_t time, const uint8_t* data, size_t size) {
    if (!running.load()) return false;
    vpx_codec_decode(decoder, data, static_cast<unsigned>(size), reinterpret_cast<void*>(static_cast<intptr_t>(time)), 0);
    return drain();
  };
  webm::Status status(webm::Status::kOkCompleted);
  Walk(path, &walk, &status);
  if (running.load()) {
    vpx_codec_decode(decoder, nullptr, 0, nullptr, 0);
    drain();
  }
  videoFinished.store(1);
  std::lock_guard<std::mutex> lock(frames.mutex);
  frames.changed.notify_all();
}

void WebmPlayer::Update(WebmPlayer* p) {
  if (p->state.load() != kPlaying) return;
  const int64_t now = p->NowNs();
  p->playTime += now - p->clockNs;
  p->clockNs = now;
  {
    std::lock_guard<std::mutex> lock(p->frames.mutex);
    bool popped = false;
    while (!p->frames.items.empty() && p->frames.items.front().time < p->playTime) {
      p->current = std::move(p->frames.items.front());
      p->frames.items.pop_front();
      popped = true;
    }
    if (popped) p->frames.changed.notify_all();
  }
  if (p->playTime >= p->duration) p->state.store(kFinished);
}

// The front chunk, or null when none is queued: the BGM thread never waits here. Once the
// sound worker has finished and the queue is empty, null for good.
const AudioChunk* WebmPlayer::NextAudioChunk() {
  std::unique_lock<std::mutex> lock(audio.mutex);
  if (clock && audio.items.empty() && !audioFinished.load() && running.load()) {
    // Bounded: a decoder that never delivers costs silence, never a hang.
    audio.changed.wait_for(lock, std::chrono::seconds(2),
                           [&] { return !audio.items.empty() || audioFinished.load() || !running.load(); });
  }
  return audio.items.empty() ? nullptr : &audio.items.front();
}

int32_t WebmPlayer::ReadAudio(WebmPlayer* p, void* buffer, int32_t bytes) {
  if (bytes <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  const AudioChunk* chunk = p->running.load() ? p->NextAudioChunk() : nullptr;
  while (chunk && delivered < bytes) {
    const int32_t size = static_cast<int32_t>(chunk->samples.size() * sizeof(int16_t)) & ~1;
    if (p->readOffset < size) {
      const int32_t n = std::min(bytes - delivered, size - p->readOffset);
      std::memcpy(out + delivered, reinterpret_cast<const uint8_t*>(chunk->samples.data()) + p->readOffset,
                  static_cast<size_t>(n));
      p->readOffset += n;
      delivered += n;
    } else {
      {
        std::lock_guard<std::mutex> lock(p->audio.mutex);
        if (!p->audio.items.empty()) p->audio.items.pop_front();
        p->audio.changed.notify_all();
      }
      p->readOffset = 0;
      chunk = p->NextAudioChunk();
    }
  }
  // Nothing stale is replayed: what could not be delivered is silence.
  if (delivered < bytes) std::memset(out + delivered, 0, static_cast<size_t>(bytes - delivered));
  return delivered;
}

void WebmPlayer::Close(WebmPlayer* p) {
  if (p->running.load()) {
    p->running.store(0);
    p->frames.Clear();
    p->audio.Clear();
    if (p->audioThread.joinable()) p->audioThread.join();
    if (p->videoThread.joinable()) p->videoThread.join();
    p->frames.Clear();
  }
  p->audio.Clear();
  p->readOffset = 0;
  if (p->opus) opus_decoder_destroy(static_cast<OpusDecoder*>(p->opus));
  p->opus = nullptr;
  if (p->vp9) {
    vpx_codec_destroy(Vp9(p->vp9));
    delete Vp9(p->vp9);
  }
  p->vp9 = nullptr;
}

int32_t MovieAudioCallback(void* user, void* buffer, int32_t bytes) {
  return user ? WebmPlayer::ReadAudio(static_cast<WebmPlayer*>(user), buffer, bytes) : 0;
}
