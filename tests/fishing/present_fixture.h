// A fishing system for the bout screens, the gauge, the result board and the camera: a
// recording canvas with the fishing UI sheet sized, literal texts of known widths, and fakes in
// place of the game around the screens (input, items, talk window, sounds, camera, map rays).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fishing/fishing_area.h"
#include "fishing/fishing_present.h"
#include "fishing/fishing_screen.h"
#include "fishing/fishing_system.h"
#include "game/game_area.h"
#include "game/scene_camera.h"
#include "support/capture.h"
#include "support/golden_file.h"
#include "support/literal_text_files.h"
#include "support/recording_canvas2d.h"

struct PresentFakes {
  bool pressed = false;
  float time = 0.0f;
  int32_t bait = 0;
  bool scene = true;
  bool busy = false;
  std::vector<int32_t> items;
  std::vector<std::string> said;
  std::vector<int32_t> sounds;
  std::vector<int32_t> fades;
  std::vector<std::vector<float>> moves;  // duration, ease, distance, fov, pitch, height
  std::vector<std::pair<int32_t, FramingParams>> overrides;
  std::set<uint32_t> flags;
  int32_t controls[3][2] = {{5, 9}, {0, 0}, {0, 0}};
  float facing = 0.0f;
  Vec4 position{};
  bool attached = false;
  float attachZ = 0.0f;
  Vec4 eye{};
  // Per ray (+30, +15, 0, -15 degrees): hit, and the hit point's horizontal distance.
  bool rayHit[4] = {};
  float rayDistance[4] = {};
  int32_t rayCalls = 0;
};

inline PresentFakes& Fakes() {
  static PresentFakes fakes;
  return fakes;
}

class PresentFixture : public testing::Test {
 protected:
  static constexpr int32_t kSheet = 7;

  PresentFixture()
      : texts_({{484, "Reel %d"}, {431, "Aim"}, {462, "Back"}, {432, "Cast %d"}, {433, "Reel %d"}, {434, "Pull"},
                {525, "Brace"}, {417, "Next %d"}, {435, "Zoom %d"}, {454, "Quit %d"}, {423, "Caught %s"},
                {424, "Found %s"}, {526, "Opened %s"}, {425, "Got %d %s x%d"}, {426, "Prize %d %s x%d"},
                {428, "Item %d %s x%d"}, {429, "Size"}, {430, "cm"}}),
        system(std::make_unique<FishingSystem>()) {
    ResetGameArea();
    Fakes() = PresentFakes{};
    FishingPresentServices& s = GetFishingPresentServices();
    s = FishingPresentServices{};
    s.confirmPressed = [](FishingSystem*) { return Fakes().pressed; };
    s.sceneTime = [](FishingSystem*) { return Fakes().time; };
    s.controlRecord = [](FishingSystem*, int32_t i, int32_t v[2]) {
      v[0] = Fakes().controls[i][0], v[1] = Fakes().controls[i][1];
      return true;
    };
    s.baitCount = [](FishingSystem*) { return Fakes().bait; };
    s.hasScene = [](FishingSystem*) { return Fakes().scene; };
    s.obtainItem = [](FishingSystem*, int32_t item) { Fakes().items.push_back(item); };
    s.gameFlag = [](FishingSystem*, uint32_t flag) { return Fakes().flags.count(flag) != 0; };
    s.itemIcon = [](FishingSystem*, int32_t item) { return item % 100; };
    s.itemName = [](FishingSystem*, int32_t item) -> const char* { return item == 102 ? "Pearl" : "Shell"; };
    s.charaName = [](FishingSystem*, int32_t kind) -> const char* { return kind == 3 ? "Ada" : "Bo"; };
    s.announce = [](FishingSystem*, const char* text) { Fakes().said.push_back(text); };
    s.announceBusy = [](FishingSystem*) { return Fakes().busy; };
    s.playSe = [](int32_t n) { Fakes().sounds.push_back(n); };
    s.leaderPose = [](FishingSystem*, float* facing, Vec4* position, float* attachZ) {
      *facing = Fakes().facing, *position = Fakes().position, *attachZ = Fakes().attachZ;
      return Fakes().attached;
    };
    s.cameraOverride = [](FishingSystem*, int32_t mode, const FramingParams* p) {
      Fakes().overrides.emplace_back(mode, p ? *p : FramingParams{});
    };
    s.crossFade = [](FishingSystem*, int32_t ticks) { Fakes().fades.push_back(ticks); };
    s.cameraMove = [](FishingSystem*, float duration, int32_t ease, float distance, float fov, float pitch,
                      float height) {
      Fakes().moves.push_back({duration, static_cast<float>(ease), distance, fov, pitch, height});
    };
    s.cameraEye = [](FishingSystem*, Vec4* eye) {
      *eye = Fakes().eye;
      return true;
    };
    s.mapRay = [](FishingSystem*, const Vec4& from, const Vec4& along, int32_t, Vec4* hit) {
      PresentFakes& f = Fakes();
      const int32_t i = f.rayCalls++ % 4;
      if (!f.rayHit[i]) return false;
      const float len = std::sqrt(along.x * along.x + along.y * along.y);
      *hit = Vec4{from.x + along.x / len * f.rayDistance[i], from.y + along.y / len * f.rayDistance[i], from.z, 0.0f};
      return true;
    };
    canvas.Size(kSheet, 512, 256);
    system->uiTexture = kSheet;
    system->frameDelta = 1.0f;
    system->boutView.gaugeScale = 1.0f;
    system->boutView.cameraDistance = 1.9f;
    for (auto& r : system->boutView.fish.rewards) r.item = -1;
  }
  ~PresentFixture() override {
    FishingScreensRelease(system.get());
    ResetFishingPresentServices();
    ResetGameArea();
  }

  void State(int32_t state) { system->fishingState.store(state); }
  // Updates every screen `ticks` times at a step of 1 (the safe-area notice kept off the log).
  void Tick(int32_t ticks = 1) {
    CaptureStdout([&] {
      for (int32_t i = 0; i < ticks; ++i) FishingGuiUpdate(system.get(), 1.0f);
    });
  }
  template <typename F>
  void Quiet(F&& f) {
    CaptureStdout(f);
  }
  std::string DrawText() {
    canvas.ops.clear();
    FishingGuiDraw(system.get(), 1.0f);
    return canvas.Text();
  }
  static std::string Golden(const char* name) {
    return std::string(VELMARCH_FISHING_GOLDEN) + "/" + name + ".txt";
  }

  LiteralTextFiles texts_;
  RecordingCanvas2D canvas;
  std::unique_ptr<FishingSystem> system;
};
