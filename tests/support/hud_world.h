// A running scene for the HUD sub-objects: a game context and scene bound to the character
// area, the sub-objects' pools, a camera whose view and projection are identities (world x, y
// in -1..1 cover the 1920 x 1080 screen), the UI sheet in slot 3, a balance table holding only
// the rows a test sets, a recording canvas and seeded random numbers.
#pragma once
#include <memory>

#include "game/context_services.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/tcmemmgr.h"
#include "support/balance_rows.h"
#include "support/chara_world.h"
#include "support/recording_hud_canvas.h"

struct HudWorld {
  static constexpr GamePoolId kPools[] = {kPoolDameDeShow, kPoolTargetSight, kPoolPopWnd, kPoolPSprite, kPoolRipple};
  CharaWorld world;
  std::unique_ptr<GameScene> scene = std::make_unique<GameScene>();
  ScopedBalanceRows rows;
  RecordingHudCanvas canvas;

  HudWorld() {
    for (GamePoolId id : kPools) CreateGamePool(id);
    world.game->scene = scene.get();
    scene->context = world.game;
    scene->sceneCamera.view = IdentityMatrix;
    scene->sceneCamera.projection = IdentityMatrix;
    scene->ui.widgetTexture = 3;
    scene->frameStep = scene->gameStep = scene->baseStep = 1.0f;
    SysLockInit(&scene->markers.lock);
    hal::CrtSrand(1);
  }
  ~HudWorld() {
    for (GamePoolId id : kPools) TCMemMgr::Release(&GamePool(id));
    SysLockDelete(&scene->markers.lock);
    world.game->scene = nullptr;
    ResetFieldObjArea();
  }
  HudWorld(const HudWorld&) = delete;
  HudWorld& operator=(const HudWorld&) = delete;

  // The world point the identity camera shows at a screen point.
  static Vec4 At(float sx, float sy) { return Vec4{sx / 960.0f - 1.0f, 1.0f - sy / 540.0f, 0.0f, 1.0f}; }
};
