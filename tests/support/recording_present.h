// Records what the effect, sound and presentation motion commands hand to the effect system,
// the sound front end, the camera, and the continuous pools: every hook of
// MotionPresentHooks installed for one test's lifetime, the effect API's request recorder turned
// on and a sound engine running. The camera is a fake
// that keeps the zoom pulses it was given. Plain C++.
#pragma once
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "chara/motion_present.h"
#include "effect/effect_area.h"
#include "support/sound_trace.h"

class RecordingPresent {
 public:
  struct Effect {
    AttackEffectDesc desc;
    float offset[4], extraOffset[4];
    bool hasOffset, hasExtra;
    int32_t list;
    float scale, speed;
  };
  struct Sound {
    MotionSoundRequest request;
    bool hasOptions;
    uint32_t options[8];
  };
  struct Call {
    std::string what;
    int32_t a, b, c;
    float f;
    const void* owner;
  };

  RecordingPresent() {
    Current() = this;
    MotionPresentHooks& h = GetCharaArea().motion.present;
    saved_ = h;
    h = MotionPresentHooks{};
    // Effect requests: the resolved set is 0x5E700000 + the effect id, a spawn answers 1.
    EffectRequestRecorder& effectLog = GetEffectArea().requests;
    effectLog.calls.clear();
    effectLog.answer = [](const EffectRequest& r) -> uint64_t {
      if (r.kind == kEffectRequestResolveSet) return 0x5E700000u + static_cast<uint32_t>(r.effectId);
      return r.kind == kEffectRequestAttack ? 1 : 0;
    };
    effectLog.on = true;
    h.noEffects = [](CCharMgr* c) { return Current()->noEffects.count(c) != 0; };
    h.effectsSuppressed = [](CCharMgr* c) { return Current()->noEffects.count(c) != 0; };
    h.controlled = []() { return Current()->controlled; };
    h.cameraZoomFOV = [](GameScene*, const MotionZoomRequest* r) { Current()->zooms.push_back(*r); };
    h.addEffectContinue = [](CCharMgr* c, EffectDataHandle, int32_t id, int32_t duration, int32_t interval, int32_t,
                             int32_t, float, float scaleA, float) {
      Current()->Add("effectContinue", id, duration, interval, scaleA, c);
    };
    h.addSEContinue = [](CCharMgr*, const MotionSeContinue* e) { Current()->seContinues.push_back(*e); };
    h.soundHeld = []() { return Current()->soundHeld; };
    h.behaviourMode = [](CCharMgr* c) { return Current()->downState.count(c) ? 5 : 0; };
  }
  ~RecordingPresent() {
    EffectRequestRecorder& effectLog = GetEffectArea().requests;
    effectLog.on = false;
    effectLog.answer = nullptr;
    effectLog.calls.clear();
    GetCharaArea().motion.present = saved_;
    Current() = nullptr;
  }
  RecordingPresent(const RecordingPresent&) = delete;
  RecordingPresent& operator=(const RecordingPresent&) = delete;

  // Hook calls by name; the sound stops (stopAllSE, stopSE, stopVoice, stopSELabel) and the effect
  // stops (stopCue, stopOwn) as the sound engine and the effect API recorded them.
  int32_t Count(const char* what) const {
    int32_t n = 0;
    for (const Call& c : calls) n += c.what == what;
    for (const Call& c : Stops()) n += c.what == what;
    return n;
  }
  std::vector<Call> Stops() const {
    std::vector<Call> out;
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall s;
      if (!SoundCallAt(i, &s)) continue;
      if (s.kind == kSoundCallStopAllSE) out.push_back(Call{"stopAllSE", s.args[0], 0, 0, 0.0f, nullptr});
      if (s.kind == kSoundCallStopSENumber)
        out.push_back(Call{s.args[1] ? "stopVoice" : "stopSE", s.args[0], s.args[2], s.args[3], 0.0f, nullptr});
      if (s.kind == kSoundCallStopSELabel) out.push_back(Call{"stopSELabel", s.args[0], s.args[1], 0, 0.0f, nullptr});
    }
    EffectRequestRecorder& effectLog = GetEffectArea().requests;
    std::lock_guard<std::mutex> hold(effectLog.lock);
    for (const EffectRequest& r : effectLog.calls)
      if (r.kind == kEffectRequestStopId)
        out.push_back(Call{r.owner ? "stopOwn" : "stopCue", r.effectId, 0, 0, 0.0f, r.owner});
    return out;
  }

  // What reached the effect API and the sound engine, read as it is looked at; entries stay put.
  template <typename T>
  class Seen {
   public:
    explicit Seen(RecordingPresent* owner) : owner_(owner) {}
    size_t size() { return Items().size(); }
    bool empty() { return Items().empty(); }
    T& operator[](size_t i) { return Items()[i]; }
    T& back() { return Items().back(); }
    typename std::deque<T>::iterator begin() { return Items().begin(); }
    typename std::deque<T>::iterator end() { return Items().end(); }
    std::deque<T> items;

   private:
    std::deque<T>& Items() {
      owner_->Take();
      return items;
    }
    RecordingPresent* owner_;
  };

  SoundTraceEngine soundEngine;
  Seen<Effect> effects{this};
  Seen<Sound> sounds{this};
  std::vector<MotionZoomRequest> zooms;
  std::vector<MotionSeContinue> seContinues;
  std::vector<Call> calls;
  std::set<CCharMgr*> noEffects, downState;
  CCharMgr* controlled = nullptr;
  bool soundHeld = false;

 private:
  void Add(const char* what, int32_t a = 0, int32_t b = 0, int32_t c = 0, float f = 0.0f, const void* owner = nullptr) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls.push_back(Call{what, a, b, c, f, owner});
  }
  static RecordingPresent*& Current() {
    static RecordingPresent* current = nullptr;
    return current;
  }
  void Take() {
    {
      EffectRequestRecorder& effectLog = GetEffectArea().requests;
      std::lock_guard<std::mutex> hold(effectLog.lock);
      for (; effectsTaken_ < effectLog.calls.size(); ++effectsTaken_) {
        const EffectRequest& r = effectLog.calls[effectsTaken_];
        if (r.kind != kEffectRequestAttack) continue;
        Effect e{};
        e.desc = r.attack;
        e.hasOffset = r.hasOffset, e.hasExtra = r.hasExtraOffset;
        std::memcpy(e.offset, r.offset, sizeof e.offset);
        std::memcpy(e.extraOffset, r.extraOffset, sizeof e.extraOffset);
        e.list = r.mode, e.scale = r.scale, e.speed = r.timeScale;
        effects.items.push_back(e);
      }
    }
    const int32_t count = SoundCallCount();
    if (count < soundsTaken_) soundsTaken_ = 0;
    for (; soundsTaken_ < count; ++soundsTaken_) {
      SoundCall s;
      if (!SoundCallAt(soundsTaken_, &s) || s.kind != kSoundCallPlayRequest) continue;
      Sound sound{};
      sound.request = s.request;
      sound.hasOptions = s.hasOptions;
      std::memcpy(sound.options, s.options, sizeof sound.options);
      sounds.items.push_back(sound);
    }
  }

  MotionPresentHooks saved_{};
  size_t effectsTaken_ = 0;
  int32_t soundsTaken_ = 0;
  std::mutex mutex_;
};
