// The global 3D particle weather as the field's event commands drive it; the spawning system
// fills the hooks (until then the commands change nothing).
#pragma once
#include <cstdint>

// Angles are in degrees when handed to start and fade, in radians when read back.
struct Particle3DParams {
  float interval;      // spawn interval in frames
  float values[2];     // kind-dependent
  float vectors[4][4];  // the fourth components 0
  float angles[2];
  float stop;          // set: the particles stop when a fade reaches these values
};

struct Particle3DHooks {
  // Kind 0 stops; 1 to 4 replace the running particles.
  void (*start)(int32_t kind, const Particle3DParams* params) = nullptr;
  // Over the frames from the present values (0 or less: at once).
  void (*fade)(int32_t frames, const Particle3DParams* params) = nullptr;
  // The present and target values; answers the frames left of a running fade.
  int32_t (*read)(Particle3DParams* present, Particle3DParams* target) = nullptr;
  // 0 or less stops at once; else the spawning thins out over the frames, then stops.
  void (*stop)(int32_t frames) = nullptr;
};
