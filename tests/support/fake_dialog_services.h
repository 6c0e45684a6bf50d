// A fake game world behind the dialogs' hooks: game flags, a scene whose bag holds the item
// counts, a running sound engine, a fixed-advance text measurer, recorded text and rectangle
// draws, a speaker with fixed screen points, scripted input. Install() fills the hooks of the
// game area; the destructor clears them. Pictures need a texture manager in the context
// (support/dialog_pictures.h).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "support/sound_trace.h"

struct FakeDialogWorld {
  struct TextDraw {
    float x, y;
    std::string text;  // the bytes drawn (limited by maxBytes)
    float size, alpha;
    int32_t align;
    uint32_t colour;
  };
  struct QuadDraw {
    int32_t texture;
    std::vector<DialogQuad> quads;
  };
  struct Speaker {
    std::string name;
    float anchorX = 960, anchorY = 600;
    float headY = 400, rawHeadY = 420;
    bool behind = false;
    int32_t objectSet = 0;
  };

  FakeDialogWorld();
  ~FakeDialogWorld();
  FakeDialogWorld(const FakeDialogWorld&) = delete;
  FakeDialogWorld& operator=(const FakeDialogWorld&) = delete;

  static FakeDialogWorld* Current();

  // Fixed advance: every byte outside '#' codes is `advance` × size / 36 wide; a line is
  // `size` high; lines split at line feeds.
  float advance = 18.0f;

  // The flags live in a context the world installs as the scene context; the items are its
  // scene's bag counts.
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  int32_t* flags = context->gameFlags;
  int16_t* items = scene->save.bag.count;
  SoundTraceEngine soundEngine;
  // Effects and voices played, from the engine's trace.
  std::vector<int32_t> Sounds() const { return SoundTraceEngine::Numbers(kSoundCallPlaySE3D); }
  std::vector<int32_t> Voices() const { return SoundTraceEngine::Numbers(kSoundCallPlayVoice); }
  int32_t advance_input = 0;            // answer of the advance input this frame
  bool cancel = false;
  std::vector<int32_t> eventRows;       // six int32 per entry
  std::vector<std::pair<int32_t, int32_t>> bodyMotions;   // (set owner's index, motion)
  std::vector<std::pair<int32_t, int32_t>> slotMotions;   // (slot, motion)

  std::vector<TextDraw> texts;
  std::vector<QuadDraw> quads;
};
