// Records the game context's life-cycle steps and pool releases ("create 1", "release
// CArgBsMgr", ...) and answers the effect files the context loads through the effect area's recorder.
#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "game/context_services.h"

struct RecordingContextHooks {
  std::vector<std::string> log;
  // Effect files: a path ending in "bad.efx" fails; every load gets a fresh handle.
  std::vector<std::string> loadedPaths;
  std::set<uint64_t> live;
  std::vector<uint64_t> released;
  uint64_t nextHandle = 1;

  static RecordingContextHooks*& Current() {
    static RecordingContextHooks* current = nullptr;  // test-only: the installed recorder
    return current;
  }

  void Install() {
    Current() = this;
    ContextHooks& hooks = GetContextHooks();
    hooks.step = [](const char* phase, int32_t number) {
      std::string line = phase;
      line += ' ';
      line += std::string(phase) == "release" ? kGamePoolSpecs[number].name : std::to_string(number);
      Current()->log.push_back(line);
    };
    // The effect files reach the effect area, whose request recorder answers in place of the
    // effect system.
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = true;
    effects.answer = [](const EffectRequest& request) -> uint64_t {
      RecordingContextHooks* self = Current();
      if (request.kind == kEffectRequestReleaseFile) {
        self->released.push_back(request.dataHandle);
        self->live.erase(request.dataHandle);
        return 1;
      }
      if (request.kind != kEffectRequestLoadFile) return 0;
      self->loadedPaths.push_back(request.path);
      const std::string p = request.path;
      if (p.size() >= 7 && p.compare(p.size() - 7, 7, "bad.efx") == 0) return 0;
      const uint64_t handle = self->nextHandle++;
      self->live.insert(handle);
      return handle;
    };
  }
  void Uninstall() {
    GetContextHooks() = ContextHooks{};
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = false;
    effects.answer = nullptr;
    {
      std::lock_guard<std::mutex> hold(effects.lock);
      effects.calls.clear();
    }
    Current() = nullptr;
  }
  // The entries of the log that start with the phase, in order.
  std::vector<std::string> Phase(const std::string& phase) const {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.compare(0, phase.size() + 1, phase + " ") == 0) out.push_back(line);
    return out;
  }
};
