// A movie player for tests of movie mode: it "opens" any path it is told to accept, plays for a
// set number of uploads and records every call. Install it with SetMoviePlayerFactory(Make).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "osk_media/movie_player.h"

class FakeMoviePlayer final : public MoviePlayer {
 public:
  // What the next players do, and what they were asked (shared by all instances).
  struct Script {
    bool openSucceeds = true;
    int32_t playUploads = 3;  // plays until this many frames were uploaded
    int32_t width = 960;
    int32_t height = 544;
    int32_t texture = -1;
    std::vector<std::string> calls;
    std::string openedPath;
    bool sound = false;
    float volume = 0.0f;
    int32_t alive = 0;
  };
  static Script& script();
  static void Reset() { script() = Script(); }
  static MoviePlayer* Make() { return new FakeMoviePlayer(); }

  FakeMoviePlayer() { script().alive++; }
  ~FakeMoviePlayer() override;

  bool Open(const char* path, CTexMgr* textures, bool sound, float volume) override;
  int32_t PlayState() const override { return playing_ ? 1 : 0; }
  int32_t FrameWidth() const override { return uploads_ > 0 ? script().width : 0; }
  int32_t FrameHeight() const override { return uploads_ > 0 ? script().height : 0; }
  int32_t FrameTexture(int32_t) const override { return script().texture; }
  void Upload() override;
  void Stop() override;
  void StopVoice() override;
  void Close() override;

 private:
  bool playing_ = false;
  int32_t uploads_ = 0;
};
