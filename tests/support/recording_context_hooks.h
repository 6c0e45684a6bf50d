// Records the game context's life-cycle steps and pool releases ("create 1", "release
// CArgBsMgr", ...) and stands in for the effect files and shader programs the context loads.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/context_services.h"

struct RecordingContextHooks {
  std::vector<std::string> log;
  // Effect files: a path ending in "bad.efx" fails; every load gets a fresh handle.
  std::vector<std::string> loadedPaths;
  std::set<uint64_t> live;
  std::vector<uint64_t> released;
  uint64_t nextHandle = 1;
  std::vector<std::string> shaderCalls;
  std::set<int32_t> missingShaders;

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
    hooks.loadEffectFile = [](const char* path) -> uint64_t {
      RecordingContextHooks* self = Current();
      self->loadedPaths.push_back(path);
      const std::string p = path;
      if (p.size() >= 7 && p.compare(p.size() - 7, 7, "bad.efx") == 0) return 0;
      const uint64_t handle = self->nextHandle++;
      self->live.insert(handle);
      return handle;
    };
    hooks.releaseEffectFile = [](uint64_t handle) {
      Current()->released.push_back(handle);
      Current()->live.erase(handle);
    };
    hooks.loadShaderProgram = [](int32_t program, const char* vertex, const char* pixel) {
      RecordingContextHooks* self = Current();
      self->shaderCalls.push_back(std::to_string(program) + " " + vertex + " " + pixel);
      return self->missingShaders.count(program) == 0;
    };
  }
  void Uninstall() {
    GetContextHooks() = ContextHooks{};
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
