// A stand-in for the 3D particle weather behind the field's hooks: it keeps the parameters the
// way the system does (angles handed in degrees, kept and read back in radians), makes fades
// land at once, and records each call. One instance at a time is installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "field/field_area.h"

class FakeParticles3D {
 public:
  struct Call {
    std::string what;  // "start", "fade", "stop"
    int32_t number;    // kind or frames
    Particle3DParams params;
  };

  FakeParticles3D() {
    Current() = this;
    Particle3DHooks& h = GetFieldArea().particles3D;
    h.start = [](int32_t kind, const Particle3DParams* p) {
      Current()->calls.push_back(Call{"start", kind, *p});
      Current()->Keep(*p);
    };
    h.fade = [](int32_t frames, const Particle3DParams* p) {
      Current()->calls.push_back(Call{"fade", frames, *p});
      Current()->Keep(*p);
    };
    h.read = [](Particle3DParams* present, Particle3DParams* target) {
      *present = Current()->kept;
      *target = Current()->kept;
      return 0;
    };
    h.stop = [](int32_t frames) { Current()->calls.push_back(Call{"stop", frames, {}}); };
  }
  ~FakeParticles3D() {
    GetFieldArea().particles3D = Particle3DHooks{};
    Current() = nullptr;
  }
  FakeParticles3D(const FakeParticles3D&) = delete;
  FakeParticles3D& operator=(const FakeParticles3D&) = delete;

  std::vector<Call> calls;
  Particle3DParams kept{};  // angles in radians

 private:
  void Keep(const Particle3DParams& p) {
    kept = p;
    kept.angles[0] = p.angles[0] * 0.0174533f;
    kept.angles[1] = p.angles[1] * 0.0174533f;
  }
  static FakeParticles3D*& Current() {
    static FakeParticles3D* current = nullptr;
    return current;
  }
};
