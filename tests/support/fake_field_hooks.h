// Records what the map code hands to the systems that come after it (group objects, mini areas,
// scripts).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"

struct FakeFieldHooks {
  std::vector<std::string> log;
  std::vector<std::vector<float>> miniAreaPoints;
  // A stand-in for CNode::HitCheckMesh when set.
  decltype(FieldHooks::hitCheckMesh) hitCheck = nullptr;

  static FakeFieldHooks*& Current() {
    static FakeFieldHooks* current = nullptr;  // test-only: the installed recorder
    return current;
  }

  void Install() {
    Current() = this;
    FieldHooks& h = GetFieldArea().hooks;
    h.placeGroupObject = [](FieldScene*, const char* name, const int32_t* v) {
      Current()->log.push_back(std::string("group ") + name + " " + std::to_string(v[0]) + " " + std::to_string(v[7]));
    };
    h.addMiniArea = [](FieldScene*, const MiniAreaDesc& a) {
      Current()->log.push_back(std::string("mini ") + a.name + " " + std::to_string(a.count));
      Current()->miniAreaPoints.emplace_back(a.points, a.points + 2 * a.count);
    };
    h.keepMapScript = [](FieldScene*, const char* name) { Current()->log.push_back(std::string("keep ") + name); };
    h.objectKindByName = [](FieldScene*, const char* text) { Current()->log.push_back(std::string("script ") + text); };
    if (hitCheck) h.hitCheckMesh = hitCheck;
  }
  ~FakeFieldHooks() {
    if (Current() == this) {
      Current() = nullptr;
      ResetFieldArea();
    }
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
};
