// A hand-made UI scene played by a player of its own runtime, as the menu player holds one.
#pragma once
#include <vector>

#include "menu9/rsf_player.h"
#include "writers/rsb_writer.h"

// A scene parsed into the runtime and held by a resource record as the menu player holds it.
struct Played {
  RsfDrawRecord draw;
  RsfRuntime* runtime = RsfRuntimeCreate(nullptr, 0);
  std::vector<uint8_t> image;
  RsfResource resource;
  RsfResourceRecord record{};
  CRsf player;

  explicit Played(const RsbWriter& w, void (*setUp)(RsfRuntime*) = nullptr) : image(w.Build()) {
    if (setUp) setUp(runtime);
    resource.scene = RsfParseScene(runtime, image.data(), image.size(), nullptr);
    resource.state = 2;
    resource.fadeIn = 1.0f;
    record.resource = &resource;
    record.kind = kRsfSubScene;
    RsfRecordUse(&record);
    player.Initialise(runtime);
    player.draw = &draw;
    if (resource.scene) {
      player.scene = &resource.scene->scene;
      player.top = RsfInstantiate(&player, &record);
    }
  }
  ~Played() {
    RsfDestroyInstance(player.top);
    if (resource.scene) RsfSceneRelease(runtime, resource.scene);
    RsfRuntimeDestroy(runtime);
  }
  bool Update() { return RsfUpdateInstance(&player, player.top, false); }
  RsfCell Var(int i) const { return player.top->variables[i]; }
};

