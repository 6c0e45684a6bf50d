#include "support/fake_movie_player.h"

FakeMoviePlayer::Script& FakeMoviePlayer::script() {
  static Script s;
  return s;
}

FakeMoviePlayer::~FakeMoviePlayer() {
  script().calls.push_back("destroy");
  script().alive--;
}

bool FakeMoviePlayer::Open(const char* path, CTexMgr*, bool sound, float volume) {
  Script& s = script();
  s.calls.push_back("open");
  s.openedPath = path ? path : "";
  s.sound = sound;
  s.volume = volume;
  playing_ = s.openSucceeds;
  return s.openSucceeds;
}

void FakeMoviePlayer::Upload() {
  script().calls.push_back("upload");
  if (++uploads_ >= script().playUploads) playing_ = false;
}

void FakeMoviePlayer::Stop() {
  script().calls.push_back("stop");
  playing_ = false;
}

void FakeMoviePlayer::StopVoice() { script().calls.push_back("stopvoice"); }

void FakeMoviePlayer::Close() {
  script().calls.push_back("close");
  playing_ = false;
}
