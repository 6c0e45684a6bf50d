#include "fieldobj/hud_objects.h"

#include <algorithm>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_hooks.h"
#include "fieldobj/char_markers.h"
#include "fieldobj/damage_numbers.h"
#include "fieldobj/ambient_particles.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/hud_orbs.h"
#include "fieldobj/inst_objects.h"
#include "fieldobj/place_name_banner.h"
#include "fieldobj/popup_windows.h"
#include "fieldobj/ripples.h"
#include "fieldobj/scene_blends.h"
#include "fieldobj/target_sights.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "monster/monster_area.h"
#include "party/party_area.h"
#include "party/hud_item_log.h"
#include "player/camera.h"
#include "player/player_area.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_state.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/texture/tex_mgr.h"
#include "libmisc/heap.h"

namespace {

bool ProjectMarker(const Vec4& world, float* sx, float* sy) { return HudProject(CurrentScene(), world, sx, sy); }

void StepSubObjects(GameScene* scene, float step) {
  UpdateDamageNumbers(step);
  if (!scene) return;
  UpdatePopupWindows(scene, step);
  UpdateHudOrbs(scene, step);
  const SceneCamera& cam = scene->sceneCamera;
  const MarkerCamera camera{cam.eye, cam.target, CameraDistance(&cam)};
  UpdateCharMarkers(&scene->markers, scene->gameStep, camera, ProjectMarker);
  UpdatePlaceNameBanner(&scene->placeBanner, scene->gameStep, scene->frameStep);
}

void HudFramePass(GameScene* scene, FramePass pass, int32_t) {
  if (!scene) return;
  switch (pass) {
    case FramePass::kTargetSights: DrawTargetSights(scene); break;
    case FramePass::kParticleSystem: DrawAmbientParticles(scene); break;
    case FramePass::kSpritePool: DrawHudOrbs(scene); break;
    case FramePass::kMarkers: DrawCharMarkers(&scene->markers, HudUiTexture(scene), HudSubAlpha(scene), HudSubTint(scene)); break;
    case FramePass::kPopupWindows: DrawPopupWindows(scene); break;
    default: break;
  }
}

void HudFieldStep(GameScene* scene, const char* name, float value) {
  if (name && !std::strcmp(name, "HudFadeStep")) HudFadeStep(scene, value);
  if (auto next = GetFieldObjArea().hud.nextFieldStep) next(scene, name, value);
}

// Leaving a map takes the old map's sub-objects with it.
void HudAreaStep(GameScene* scene, AreaStep step) {
  if (step == AreaStep::kStopPlacedWork) {
    ReleaseDamageNumbers();
    ReleasePopupWindows();
    ReleaseRipples();
    StopAmbientParticles();
    EndHudSprites();
    PurgeEndedHudObjects();
  }
  if (step == AreaStep::kReleaseInstancedObjects) ReleaseAreaInstancedObjects();
  if (auto next = GetFieldObjArea().hud.nextAreaStep) next(scene, step);
}

CharMarkerTable* SceneMarkers() {
  GameScene* scene = CurrentScene();
  return scene ? &scene->markers : nullptr;
}

void InstallCallers() {
  CharaArea& chara = GetCharaArea();
  chara.statusHooks.addDamageNumber = [](int32_t kind, int32_t value, const Vec4* at, float scale) {
    if (at) AddDamageNumber(kind, value, at->x, at->y, at->z, scale, nullptr, nullptr);
  };
  chara.statusHooks.spawnSpPickup = [](GameScene* scene, const Vec4* at, float yaw) {
    if (at) SpawnSPOrb(scene, *at, yaw);
  };
  chara.aiHooks.addPopupText = [](int32_t kind, const char* text) { AddPopupText(kind, text); };
  chara.detach.damageNumbers = DetachDamageNumbers;
  GetSceneServiceHooks().addDamageNumber = [](int32_t kind, const float* at) {
    if (at) AddDamageNumber(kind, 0, at[0], at[1], at[2], 1.0f, nullptr, nullptr);
  };
  PartyServiceHooks& party = GetPartyArea().partyHooks.services;
  party.addDamageNumber = [](int32_t kind, int32_t value, float x, float y, float z, float scale) {
    AddDamageNumber(kind, value, x, y, z, scale, nullptr, nullptr);
  };
  // A level-up window for the member.
  party.addPopupWindow = [](int32_t member) { AddPopupWindow(0, member, -1, 0); };
  PlayerArea& player = GetPlayerArea();
  player.services.addPopupWindow = AddPopupWindow;
  player.hookShot.addTargetSight = [](const char* key, const Vec4* at, float size, int32_t kind, int32_t mode) {
    AddTargetSight(key, at, size, kind, mode, 0.0f);
  };
  player.areaVolume.setCharMarker = [](int32_t kind, int32_t value, float x, float y, float z, float scale,
                                       int32_t anchor, CCharMgr* owner) {
    SetCharMarker(SceneMarkers(), kind, value, x, y, z, scale, anchor && owner ? owner->GetPos() : nullptr, owner);
  };
  MonsterArea& monster = GetMonsterArea();
  monster.services.addTargetSight = [](const char* key, const Vec4* at, int32_t size, int32_t kind, int32_t mode,
                                       int32_t value) {
    AddTargetSight(key, at, static_cast<float>(size), kind, mode, static_cast<float>(value));
  };
  // A null table is the running scene's.
  monster.bossMarkers.setCharMarker = [](CharMarkerTable* table, int32_t kind, int32_t value, float x, float y,
                                         float z, float scale, const Vec4* anchor, CCharMgr* owner) {
    SetCharMarker(table ? table : SceneMarkers(), kind, value, x, y, z, scale, anchor, owner);
  };
}

void InstallSceneSide() {
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickDameDeShowStep] = StepSubObjects;
  tick.steps[kTickUpdateTargetSights] = [](GameScene*, float step) { UpdateTargetSights(step); };
  tick.steps[kTickUpdateRipples] = [](GameScene*, float step) { UpdateRipples(0, step); };
  SceneRequestHooks& requests = GetSceneRequestHooks();
  requests.kinds[kTargetSightRelease] = [](GameScene*, void* o) { RemoveTargetSight(static_cast<TargetSight*>(o)); };
  requests.kinds[kRippleRelease] = [](GameScene*, void* o) { RemoveRipple(static_cast<Ripple*>(o)); };
  requests.kinds[kHudSpriteRelease] = [](GameScene*, void* o) { RemovePSprite(static_cast<HudSprite*>(o)); };
  requests.kinds[kPopupWindowRelease] = [](GameScene*, void* o) { RemovePopupWindow(static_cast<PopupWindow*>(o)); };
  SceneHooks& scene = GetSceneHooks();
  scene.services[kSvcDropPreviousObjects] = [](GameScene* s) {
    ReleaseRipples();
    ReleaseDamageNumbers();
    ReleaseAllSIObjects();
    ReleaseAllSceneBlends(s);
    if (s) ResetPlaceNameBanner(&s->placeBanner);
  };
  scene.services[kSvcReleaseDamageShows] = [](GameScene*) { ReleaseDamageNumbers(); };
  AreaChangeHooks& change = GetFieldArea().areaChange;
  if (change.step != HudAreaStep) {
    GetFieldObjArea().hud.nextAreaStep = change.step ? change.step : [](GameScene*, AreaStep) {};
    change.step = HudAreaStep;
  }
  FieldControlHooks& control = GetFieldControlHooks();
  if (control.step != HudFieldStep) {
    GetFieldObjArea().hud.nextFieldStep = control.step;
    control.step = HudFieldStep;
  }
  FrameDrawHooks& frame = GetFieldArea().frameHooks;
  if (!frame.pass) frame.pass = HudFramePass;
  if (AtodeRecord* atode = GetAtodeRecord()) atode->purge = [](AtodeRecord*) { PurgeEndedHudObjects(); };
}

}  // namespace

HudObjects::HudObjects() { SysLockInit(&addLock); }
HudObjects::~HudObjects() { SysLockDelete(&addLock); }
HudObjects& HudObjects::operator=(HudObjects&&) noexcept {
  canvas = HudCanvas{};
  digits = DigitEffectHooks{};
  popups = PopupModule{};
  orbs = HudOrbModule{};
  nextAreaStep = nullptr;
  nextFieldStep = nullptr;
  return *this;
}

HudCanvas& GetHudCanvas() { return GetFieldObjArea().hud.canvas; }

void HudTexelsToUv(int32_t texture, const float texels[4], float uv[4]) {
  float w = 0.0f, h = 0.0f;
  if (GetHudCanvas().textureSize) GetHudCanvas().textureSize(texture, &w, &h);
  if (!(w > 0.0f)) w = 1024.0f;
  if (!(h > 0.0f)) h = 1024.0f;
  uv[0] = texels[0] / w, uv[1] = texels[1] / h, uv[2] = texels[2] / w, uv[3] = texels[3] / h;
}

float HudSubAlpha(const GameScene* scene) {
  const FieldScene* field = scene ? SceneField(scene) : nullptr;
  return field ? std::clamp(field->frame.hudAlpha, 0.0f, 1.0f) : 1.0f;
}

uint32_t HudSubTint(const GameScene* scene) {
  const FieldScene* field = scene ? SceneField(scene) : nullptr;
  if (!field) return 0xFFFFFFu;
  const uint8_t* t = field->frame.hudTint;
  return static_cast<uint32_t>(t[0]) << 16 | static_cast<uint32_t>(t[1]) << 8 | t[2];
}

void HudFadeStep(GameScene* scene, float step) {
  FieldScene* field = scene ? SceneField(scene) : nullptr;
  if (field) field->frame.hudAlpha = std::min(field->frame.hudAlpha + 0.05f * step, 1.0f);
}

float HudLayoutFactor() {
  const UiLayout* layout = GetUiLayout();
  return layout && layout->scale > 0.0f ? layout->scale : 1.0f;
}

int32_t HudUiTexture(const GameScene* scene) { return scene ? scene->ui.widgetTexture : -1; }

bool HudProject(const GameScene* scene, const Vec4& world, float* sx, float* sy) {
  if (!scene) return false;
  const ScreenRect rect{0.0f, 0.0f, 1920.0f, 1080.0f};
  Vec4 out{};
  const Vec4 point{world.x, world.y, world.z, 1.0f};
  WorldToScreen(&out, &point, &rect, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
  *sx = out.x;
  *sy = out.y;
  return true;
}

void InstallHudCanvas(CTexMgr* textures, TextRenderer* text) {
  HudCanvas& c = GetHudCanvas();
  c = HudCanvas{};
  c.textures = textures;
  c.textRenderer = text;
  // Both go through the 2D sprite batches, whose vertices take texel coordinates.
  c.texRect = [](int32_t texture, const float r[4], const float uv[4], float alpha, float angle, uint32_t argb) {
    if (CTexMgr* m = GetHudCanvas().textures)
      DrawSprite2D(m, texture, r[0], r[1], r[2], r[3], uv[0], uv[1], uv[2], uv[3], 0.0f, alpha, angle,
                   argb & 0xFFFFFFu, 0);
  };
  c.triangles = [](int32_t texture, TexturedVertex2D* v, int32_t count) {
    CTexMgr* m = GetHudCanvas().textures;
    if (!m || texture < 0 || count <= 0) return;
    const float w = static_cast<float>(TexWidth(m, texture)), h = static_cast<float>(TexHeight(m, texture));
    const size_t n = 3 * static_cast<size_t>(count);
    auto* texels = static_cast<TexturedVertex2D*>(MemAlloc(n * sizeof(TexturedVertex2D)));
    if (!texels) return;
    for (size_t i = 0; i < n; ++i) {
      texels[i] = v[i];
      texels[i].u *= w, texels[i].v *= h;
    }
    DrawColorPrims(m, texture, texels, count, kPrimTriangleList, 0xFFFFFFFFu, 0);
    MemFree(texels);
  };
  c.colorRect = [](const float r[4], uint32_t rgb, float alpha) {
    if (CTexMgr* m = GetHudCanvas().textures) DrawColorRect(m, r[0], r[1], r[2], r[3], rgb, 0.0f, alpha);
  };
  c.frameBox = [](const float r[4], float alpha) {
    if (CTexMgr* m = GetHudCanvas().textures) DrawPrim2D(m, 0, r[0], r[1], r[2], r[3], 8.0f, 8.0f, 0x101820, 0.7f * alpha);
  };
  c.text = [](const char* s, float x, float y, float size, float xScale, float alpha) {
    if (TextRenderer* t = GetHudCanvas().textRenderer)
      DrawFormattedText(t, x, y, s, size, alpha, xScale, -1, 0, 0xFFFFFFFFu, 0, 0, nullptr);
  };
  c.measure = [](const char* s, float size) {
    float width = 0.0f;
    if (TextRenderer* t = GetHudCanvas().textRenderer) DrawPlainText(t, s, size, 1.0f, &width, nullptr, nullptr, nullptr, 0, 0);
    return width;
  };
  c.blend = [](int32_t mode) {
    if (CTexMgr* m = GetHudCanvas().textures)
      if (m->kernel) SetState(m->kernel, kStateBlend, mode, 0);
  };
  c.textureSize = [](int32_t texture, float* w, float* h) {
    CTexMgr* m = GetHudCanvas().textures;
    *w = m && texture >= 0 ? static_cast<float>(TexWidth(m, texture)) : 0.0f;
    *h = m && texture >= 0 ? static_cast<float>(TexHeight(m, texture)) : 0.0f;
  };
}

void InstallHudObjects(CTexMgr* textures, TextRenderer* text) {
  InstallHudCanvas(textures, text);
  HudObjects& hud = GetFieldObjArea().hud;
  hud.digits.spawn = [](int32_t effectId, const Vec4* offset, const Matrix44* transform, float size, void* record) {
    const EffectDataHandle set = ResolveEffectSet("SYSTEM", effectId, nullptr);
    const Vec4 scale{size, size, size, 0.0f};
    return SpawnEffectAt(0, set, effectId, offset, nullptr, &scale, transform, record, nullptr, nullptr, nullptr,
                         nullptr, record, size, 1.0f);
  };
  // The digits run on the manager they were spawned on, which outlives the scene's teardown;
  // the characters' binding to the context is gone by then, and a record freed without its
  // detach would stay the digits' followed matrix.
  hud.digits.state = [](EffectHandle handle) {
    CPyrelManager* effects = GetEffectArea().manager;
    EffectState state{};
    return effects ? EffectBridge::GetEffectState(effects, handle, &state) : 0;
  };
  hud.digits.stopNow = [](EffectHandle handle) {
    if (CPyrelManager* effects = GetEffectArea().manager) EffectBridge::StopEffect(effects, handle, true);
  };
  hud.digits.detach = [](void* record) {
    if (CPyrelManager* effects = GetEffectArea().manager) EffectBridge::DetachObject(effects, record);
  };
  InstallCallers();
  InstallSceneSide();
}
