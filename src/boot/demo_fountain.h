// The demo field's fountain: until game code spawns effects of its own, the demo start plays
// the demo effect file's fountain at the leader's feet every few seconds through the bridge.
#pragma once
#include <cstdint>

struct GameScene;

// The fountain's file below the effect root, its played element and how often it starts again
// (frames: one emitter's life, so one fountain runs on).
constexpr const char* kDemoFountainFile = "demo.efh";
constexpr uint32_t kDemoFountainEffect = 0;
constexpr float kDemoFountainInterval = 150.0f;

struct DemoFountain {
  GameScene* scene = nullptr;  // the demo scene it plays in; null: none
  float timer = 0.0f;          // frames until the next play
  uint8_t missing = 0;         // the file could not be loaded: the scene plays nothing
};

// The demo start's scene plays the fountain from its next effect frame on.
void ArmDemoFountain(GameScene* scene);
// Before each effect frame of a scene: counts the frame time down and plays when due.
void DemoFountainStep(GameScene* scene, float frameTime);
// Puts the step before the scene's effect frames, unless that place is taken.
void InstallDemoFountain();
