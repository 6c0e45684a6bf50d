// Readers of what a whole run left behind, shared by the headless run tests: the event lines of
// its trace file and the sounds it played, frame by frame, from the sound area's call trace.
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound.h"
#include "sound/sound_area.h"

namespace runtrace {

// The frames of the trace text's event lines ("E FRAME WHAT") whose text is `what`, or, with
// `prefix`, starts with it.
inline std::vector<int32_t> EventFramesIn(const std::string& text, const std::string& what, bool prefix = false) {
  std::vector<int32_t> frames;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("E ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    int32_t frame = 0;
    std::string rest;
    words >> frame;
    std::getline(words >> std::ws, rest);
    if (prefix ? rest.rfind(what, 0) == 0 : rest == what) frames.push_back(frame);
  }
  return frames;
}

// The same for a trace file.
inline std::vector<int32_t> EventFrames(const std::string& path, const std::string& what) {
  std::ifstream in(path);
  return EventFramesIn(std::string(std::istreambuf_iterator<char>(in), {}), what);
}

// From a frame hook: the sound effects played since the last call, as (frame they began in,
// sound number); `seen` keeps the trace's count between calls.
inline void CollectPlayedSounds(int32_t frame, int64_t* seen, std::vector<std::pair<int32_t, int32_t>>* plays) {
  SoundTrace& trace = GetSoundArea().trace;
  std::lock_guard<std::mutex> guard(trace.lock);
  for (int64_t i = std::max<int64_t>(*seen, trace.count - kSoundCallsKept); i < trace.count; ++i) {
    const SoundCall& c = trace.calls[i % kSoundCallsKept];
    if (c.kind == kSoundCallPlaySE3D || c.kind == kSoundCallPlaySE) plays->push_back({frame - 1, c.args[0]});
  }
  *seen = trace.count;
}

}  // namespace runtrace
