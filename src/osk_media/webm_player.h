// The WebM movie player: VP9 pictures and Opus sound decoded on two worker threads of its own,
// each reading the file through its own reader and parser. Pictures wait in a queue of at most
// 10 (RGBA), sound in a queue of at most 100 chunks that the sound engine's BGM thread drains
// through ReadAudio. The main thread opens, updates once per frame and closes.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hal/clock.h"

struct MovieFrame {
  int64_t time = 0;  // nanoseconds, the container time of its block
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A rows top to bottom; empty when none
};

struct AudioChunk {
  int64_t time = 0;
  std::vector<int16_t> samples;  // interleaved
};

// A FIFO under a mutex and one condition variable; a push waits while `limit` are held.
template <typename T>
struct MediaQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> items;
  size_t limit = 0;

  // False when stop was set while waiting.
  bool Push(T item, const std::atomic<uint8_t>& running) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return items.size() < limit || !running.load(); });
    if (!running.load()) return false;
    items.push_back(std::move(item));
    changed.notify_all();
    return true;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    items.clear();
    changed.notify_all();
  }
};

using MovieFrameQueue = MediaQueue<MovieFrame>;
using AudioChunkQueue = MediaQueue<AudioChunk>;

class WebmPlayer {
 public:
  enum State : int32_t { kIdle = 0, kPlaying = 1, kFinished = 3 };
  struct SoundFormat {
    int32_t channels = 0;
    int32_t rate = 48000;
    int32_t totalFrames = 0;
    int32_t bitsPerSample = 16;  // the decoded samples are 16-bit whatever the track declares
  };

  WebmPlayer() = default;
  ~WebmPlayer() { Close(this); }
  WebmPlayer(const WebmPlayer&) = delete;
  WebmPlayer& operator=(const WebmPlayer&) = delete;

  // A player in the holder: 4 decoder threads, empty queues, state 0, no frame.
  static WebmPlayer* Create(WebmPlayer** holder);
  static bool Open(WebmPlayer* player, const char* path);
  static void Update(WebmPlayer* player);
  // The callback stream's fill: bytes delivered; the rest of the buffer is zero-filled.
  static int32_t ReadAudio(WebmPlayer* player, void* buffer, int32_t bytes);
  static void Close(WebmPlayer* player);

  // The steady clock the play time runs on; null: the system clock. Set before playing. With a
  // clock of its own (a run clocked by frames) the sound read waits for the decoder instead of
  // filling with silence, so the sound heard does not depend on the decoder thread's timing.
  const hal::Clock* clock = nullptr;
  int64_t NowNs() const;
  // What the movie mode sets when it starts playing.
  void StartPlaying();

  int32_t decoderThreads = 4;
  std::atomic<uint8_t> running{0};
  std::atomic<uint8_t> audioFinished{1};
  std::atomic<uint8_t> videoFinished{1};
  MovieFrameQueue frames;
  AudioChunkQueue audio;
  int64_t duration = 0;  // nanoseconds
  int32_t width = 0, height = 0;
  int32_t audioChannels = 0;
  int64_t audioBitDepth = 0;  // as declared; 0 when none
  std::atomic<int32_t> state{kIdle};
  int64_t clockNs = 0;
  int64_t playTime = 0;
  MovieFrame current;
  uint8_t hasAudio = 0;
  SoundFormat format;
  int32_t readOffset = 0;

 private:
  void AudioWorker(std::string path, uint64_t track);
  void VideoWorker(std::string path, uint64_t track);
  const AudioChunk* NextAudioChunk();

  std::thread audioThread, videoThread;
  void* vp9 = nullptr;   // vpx_codec_ctx_t
  void* opus = nullptr;  // OpusDecoder
};

// The fill function of the movie's callback stream: user is the WebmPlayer.
int32_t MovieAudioCallback(void* user, void* buffer, int32_t bytes);
