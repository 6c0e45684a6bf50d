// Records what the effect, sound and presentation motion commands hand to the effect system,
// the sound front end, the camera, the continuous pools and the pad: every hook of
// MotionPresentHooks installed for one test's lifetime. The camera is a fake
// that keeps the zoom pulses it was given. Plain C++.
#pragma once
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "chara/motion_present.h"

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
    h.spawnAttackEffect = [](const AttackEffectDesc* d, int32_t list, float scale, float speed) -> EffectHandle {
      Effect e{};
      e.desc = *d;
      e.hasOffset = d->offset != nullptr;
      e.hasExtra = d->extraOffset != nullptr;
      if (d->offset) std::memcpy(e.offset, d->offset, sizeof e.offset);
      if (d->extraOffset) std::memcpy(e.extraOffset, d->extraOffset, sizeof e.extraOffset);
      e.list = list, e.scale = scale, e.speed = speed;
      std::lock_guard<std::mutex> hold(Current()->mutex_);
      Current()->effects.push_back(e);
      return 1;
    };
    h.resolveEffectSet = [](const char*, int32_t id, void*) -> EffectDataHandle { return 0x5E700000u + id; };
    h.isActivePlayerChr = [](CCharMgr* c) { return Current()->inactive.count(c) == 0; };
    h.noEffects = [](CCharMgr* c) { return Current()->noEffects.count(c) != 0; };
    h.effectsSuppressed = [](CCharMgr* c) { return Current()->noEffects.count(c) != 0; };
    h.playSE3D = [](const MotionSoundRequest* r) {
      Sound s{};
      s.request = *r;
      s.hasOptions = r->options != nullptr;
      if (r->options) std::memcpy(s.options, r->options, sizeof s.options);
      s.request.options = nullptr;
      Current()->sounds.push_back(s);
    };
    h.stopAllSE = [](int32_t fade) { Current()->Add("stopAllSE", fade); };
    h.stopByName = [](int32_t id, int32_t voice, int32_t max, int32_t fade) {
      Current()->Add(voice ? "stopVoice" : "stopSE", id, max, fade);
    };
    h.stopSELabel = [](int32_t id, int32_t fade) { Current()->Add("stopSELabel", id, fade); };
    h.footstep = [](CCharMgr* c, int32_t which) { Current()->Add(which ? "footEffect" : "footSound", 0, 0, 0, 0, c); };
    h.battleVoice = [](CCharMgr* c, int32_t a, int32_t b, int32_t d, int32_t volume, float f) {
      Current()->Add("voice", a, b, d, f, c);
      (void)volume;
    };
    h.controlled = []() { return Current()->controlled; };
    h.cameraZoomFOV = [](GameScene*, const MotionZoomRequest* r) { Current()->zooms.push_back(*r); };
    h.stopEffectCue = [](EffectDataHandle, int32_t id) { Current()->Add("stopCue", id); };
    h.stopOwnEffectId = [](CCharMgr* c, EffectDataHandle, int32_t id) { Current()->Add("stopOwn", id, 0, 0, 0, c); };
    h.addEffectContinue = [](CCharMgr* c, EffectDataHandle, int32_t id, int32_t duration, int32_t interval, int32_t,
                             int32_t, float, float scaleA, float) {
      Current()->Add("effectContinue", id, duration, interval, scaleA, c);
    };
    h.addSEContinue = [](CCharMgr*, const MotionSeContinue* e) { Current()->seContinues.push_back(*e); };
    h.playVibration = [](int32_t key, float crossFade, const void* owner, const float*, float radius) {
      Current()->Add("vibrate", key, 0, 0, crossFade + radius * 1000.0f, owner);
      return true;
    };
    h.stopVibration = [](const void* owner, float fade) {
      Current()->Add("vibrateStop", 0, 0, 0, fade, owner);
      return true;
    };
    h.soundHeld = []() { return Current()->soundHeld; };
    h.behaviourMode = [](CCharMgr* c) { return Current()->downState.count(c) ? 5 : 0; };
  }
  ~RecordingPresent() {
    GetCharaArea().motion.present = saved_;
    Current() = nullptr;
  }
  RecordingPresent(const RecordingPresent&) = delete;
  RecordingPresent& operator=(const RecordingPresent&) = delete;

  int32_t Count(const char* what) const {
    int32_t n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }

  std::vector<Effect> effects;
  std::vector<Sound> sounds;
  std::vector<MotionZoomRequest> zooms;
  std::vector<MotionSeContinue> seContinues;
  std::vector<Call> calls;
  std::set<CCharMgr*> inactive, noEffects, downState;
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
  MotionPresentHooks saved_{};
  std::mutex mutex_;
};
