// Stands in for the later areas the scene start and teardown, the title and the opening-movie
// mode call: every call lands in one log in call order ("svc CameraSetup", "se 1001",
// "bgm stop 1000", "script system:gamestart", "tex load system/ui_btl.itp" ...). The sound
// requests are taken from the running engine's trace, and the music of the player given to
// BindMusic from its fake engine, into the log before each line and each read. Textures get fresh slots and are counted while held; a movie player exists while
// SetMovie(true) holds one.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/bgm_player.h"
#include "game/scene_hooks.h"
#include "osk_media/movie_player.h"
#include "support/fake_music_sound.h"
#include "support/sound_trace.h"

struct RecordingSceneHooks {
  std::map<int32_t, std::string> heldTextures;
  int32_t nextTexture = 100;
  int32_t currentCalls = 0;      // scriptCallCurrent answers true this many times
  bool carryOverSucceeds = true;
  int32_t menuHandle = 0;        // what the camp menu returns the address of

  static RecordingSceneHooks*& Current() {
    static RecordingSceneHooks* current = nullptr;  // test-only: the installed recorder
    return current;
  }
  static void Log(const std::string& line) {
    Current()->TakeSounds();
    Current()->log_.push_back(line);
  }

  void Install() {
    Current() = this;
    SceneHooks& h = GetSceneHooks();
    h = SceneHooks{};
    h.trace = [](const char* name) { Log(std::string("svc ") + name); };
    ResetSoundCalls();
    soundsTaken_ = 0;
    h.loadTexture = [](const char* name) {
      RecordingSceneHooks* self = Current();
      const int32_t slot = self->nextTexture++;
      self->heldTextures[slot] = name;
      Log(std::string("tex load ") + name);
      return slot;
    };
    h.releaseTexture = [](int32_t slot) {
      RecordingSceneHooks* self = Current();
      auto it = self->heldTextures.find(slot);
      Log("tex release " + (it == self->heldTextures.end() ? std::string("unknown") : it->second));
      if (it != self->heldTextures.end()) self->heldTextures.erase(it);
    };
    h.queueScript = [](GameScene*, const char* call) { Log(std::string("script ") + call); };
    h.scriptCallCurrent = [](GameScene*) {
      RecordingSceneHooks* self = Current();
      if (self->currentCalls <= 0) return false;
      --self->currentCalls;
      return true;
    };
    h.setEffectTimeStep = [](const float* step) { Log(step ? "effect step set" : "effect step cleared"); };
    h.newGamePlusCarry = [](GameScene*, int32_t mode) {
      Log("carry " + std::to_string(mode));
      return Current()->carryOverSucceeds;
    };
    h.openCampMenu = [](GameScene*, int32_t page, int32_t) -> void* {
      Log("camp menu " + std::to_string(page));
      return &Current()->menuHandle;
    };
    for (auto& release : h.releaseMenus)
      release = [](GameScene*, int32_t type, void*) { Log("menu release " + std::to_string(type)); };
    h.saveSystemData = [](GameScene*) { Log("system data saved"); };
  }
  // The game's music player plays on this recorder's fake engine.
  void BindMusic(BgmPlayer* player) {
    player->sound = &music_;
    musicTaken_ = music_.calls.size();
  }
  FakeMusicSound& Music() { return music_; }
  void Uninstall() {
    SetMovie(false);
    GetSceneHooks() = SceneHooks{};
    Current() = nullptr;
  }
  ~RecordingSceneHooks() { SetMovie(false); }
  void SetMovie(bool running) {
    if (running && !movie_) movie_ = MoviePlayerCreate();
    if (!running && movie_) {
      MoviePlayerDestroy(movie_);
      movie_ = nullptr;
    }
  }
  const std::vector<std::string>& Lines() {
    TakeSounds();
    return log_;
  }
  void Clear() {
    TakeSounds();
    log_.clear();
  }
  // The log lines that start with the prefix, in order.
  std::vector<std::string> With(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  // Index of the first line equal to it, -1 when absent.
  int32_t IndexOf(const std::string& line) {
    const std::vector<std::string>& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return static_cast<int32_t>(i);
    return -1;
  }

 private:
  // The sound engine's new calls as log lines: a play "se N", a music stop "bgm stop fade",
  // a music piece started "bgm play PATH" with its first track's path.
  void TakeSounds() {
    for (; soundsTaken_ < SoundCallCount(); ++soundsTaken_) {
      SoundCall call;
      if (!SoundCallAt(soundsTaken_, &call)) continue;
      if (call.kind == kSoundCallPlaySE3D) log_.push_back("se " + std::to_string(call.args[0]));
    }
    for (; musicTaken_ < music_.calls.size(); ++musicTaken_) {
      const FakeMusicSound::Call& call = music_.calls[musicTaken_];
      if (call.kind == "stop") log_.push_back("bgm stop " + std::to_string(call.ms));
      if (call.kind == "group") log_.push_back(std::string("bgm play ") + call.group.items[0].path);
    }
  }

  SoundTraceEngine sound_;
  FakeMusicSound music_;
  size_t musicTaken_ = 0;
  std::vector<std::string> log_;
  int32_t soundsTaken_ = 0;
  MoviePlayer* movie_ = nullptr;
};
