// The leader's torch lights and the curse shade, and the install of the area-volume services.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_map.h"
#include "field/map_lights.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/syslock.h"
#include "party/party_members.h"
#include "platform/frame_timer.h"
#include "player/area_volume.h"
#include "player/camera.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/balance.h"

namespace player_lights {
namespace {

constexpr const char* kTorchNames[2] = {"--NL_LIGHT0", "--NL_LIGHT1"};
constexpr const char* kPlayerLightName = "--PL_LIGHT";
constexpr float kTorchRange = 15.0f;

AreaVolumeServices& LightServices() { return GetPlayerArea().areaVolume; }

bool NameIs(const MapLight& l, const char* name) { return std::strncmp(l.name, name, sizeof l.name) == 0; }

// The map's player light record, when the index still names it.
bool PlayerLightValid(MapLightManager* m, int32_t index) {
  SysLockGuard guard(&m->lock);
  if (index >= m->lightCount || index >= kMapLightMax) return false;
  const MapLight& l = m->lights[index];
  return !l.free && NameIs(l, kPlayerLightName);
}

// --- The running game's answers ---

EventBoxTable* SceneVolumes(GameScene* scene) {
  FieldScene* f = SceneField(scene);
  return f ? &f->boxes : nullptr;
}

bool WaterRay(CPlayer* p, const Vec4* start, const Vec4* move, Vec4* hit) {
  return MapRayTest(player::Scene(), p, start, move, hit, nullptr, 0x4000u, nullptr) != 0;
}

float WaterHeight(CPlayer* p) { return MapRayHeight(player::Scene(), p, &p->m_pos); }

CNode* MapNode(GameScene* scene, const char* name) {
  FieldScene* f = SceneField(scene);
  return f ? FindMapNode(f->map.mainModel, name) : nullptr;
}

void SpawnEffect(CCharMgr* c, int32_t effectId, const Vec4* at, float yaw) {
  using namespace player_lights;
  const Vec4 angles{0.0f, 0.0f, yaw, 0.0f};
  SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effectId, c), effectId, at, &angles, nullptr, nullptr, nullptr, nullptr,
                nullptr, c, nullptr, nullptr, 1.0f, 1.0f);
}

void PlaySound(int32_t id, const Vec4* at, int32_t option) {
  using namespace player_lights;
  (void)option;
  const float position[3] = {at->x, at->y, at->z};
  PlaySE3D(id, position, 100.0f, 0, 1.0f, 0);
}

void Damage(CCharMgr* target, const Vec4* from, const Vec4* at, float amount, int32_t reaction, int32_t kind) {
  using namespace player_lights;
  ApplyDamage(target, from, at, amount, reaction, kind, nullptr);
}

void Poison(CCharMgr* target, float time) { ApplyCondition(target, 0, time, true, false, false); }

void StopEffects(CCharMgr* c) { EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, c, false); }

bool ActivePlayer(CCharMgr* c) { return IsActivePlayerChr(c); }

double AverageFrameTime() {
  FrameTimer* t = GetFrameTimer();
  return t && t->average > 0.0 ? t->average : 1.0 / 60.0;
}

MapLightManager* SceneMapLights(GameScene* scene) {
  FieldScene* f = SceneField(scene);
  return f ? f->mapLights : nullptr;
}

// The torch lights come with the leader: a new leader, or a light list emptied by a map change,
// gets the two that are missing, owned by the leader so that they go with it.
void MakeTorchLights(MapLightManager* m, CCharMgr* leader, PlayerSceneState& w) {
  uint32_t resets;
  {
    SysLockGuard guard(&m->lock);
    resets = m->resets;
  }
  if (w.torchLeader == leader && w.torchLightsReset == resets) return;
  w.torchLeader = leader;
  w.torchLightsReset = resets;
  for (int32_t i = 0; i < 2; ++i) {
    int32_t& id = w.torchLightId[i];
    {
      SysLockGuard guard(&m->lock);
      const MapLight* l = id >= 0 ? GetMapLightById(m, id) : nullptr;
      if (l && NameIs(*l, kTorchNames[i])) continue;
    }
    id = AddMapLight(m, kTorchNames[i], *leader->GetPos(), Vec4{1.0f, 1.0f, 1.0f, 1.0f}, kTorchRange, 0.0f, 1.0f);
    if (id < 0) continue;
    SysLockGuard guard(&m->lock);
    if (MapLight* l = GetMapLightById(m, id)) l->owner = leader;
  }
}

}  // namespace
}  // namespace player_lights

int32_t UpdatePlayerLights(CCharMgr* leader) {
  using namespace player_lights;
  GameScene* scene = player::Scene();
  if (!scene || !leader) return 0;
  PlayerSceneState& w = scene->player;
  MapLightManager* m = LightServices().mapLights ? LightServices().mapLights(scene) : nullptr;

  if (w.playerLightIndex >= 0 && (!m || !PlayerLightValid(m, w.playerLightIndex))) w.playerLightIndex = -1;
  if (m) MakeTorchLights(m, leader, w);

  float wanted = -1.0f;  // found at the first valid light
  for (int32_t i = 0; i < 2 && m; ++i) {
    int32_t& id = w.torchLightId[i];
    if (id < 0) continue;
    {
      SysLockGuard guard(&m->lock);
      MapLight* l = GetMapLightById(m, id);
      if (!l || !NameIs(*l, kTorchNames[i])) {
        id = -1;
        continue;
      }
      l->radiusBase = kTorchRange;
      l->radius = kTorchRange;
    }
    const float yaw = CameraYaw(&scene->sceneCamera);
    const auto row = i == 0 ? BalanceRowId::PLAYER_TORCHLIGHT0_OFFSET : BalanceRowId::PLAYER_TORCHLIGHT1_OFFSET;
    const float d = GetBalanceValue(row, 0), h = GetBalanceValue(row, 1);
    const Vec4& at = *leader->GetPos();
    const Vec4 position{at.x + d * std::sin(yaw), at.y - d * std::cos(yaw), at.z + h, 1.0f};
    if (wanted < 0.0f) {
      wanted = 1.0f;
      int32_t lights;
      {
        SysLockGuard guard(&m->lock);
        lights = m->lightCount;
      }
      if (lights > 2) {
        const float level = MapLightLevelAt(m, scene->sceneCamera.eye, w.torchLightId);
        if (level > 0.0f) wanted = std::clamp(1.0f - level, 0.0f, 1.0f);
      }
    }
    SysLockGuard guard(&m->lock);
    MapLight* l = GetMapLightById(m, id);
    if (!l) continue;
    l->position = position;
    const float g = l->intensityBase;
    float j = g + (wanted - g) * 0.15f * std::clamp(scene->timeStep, 0.1f, 1.0f);
    if (j < 0.001f) j = 0.0f;
    l->intensityBase = j;
    l->intensity = j;
  }

  if (w.playerLightIndex >= 0 && m) {
    const float r = GetBalanceValue(BalanceRowId::PLAYER_TORCH, 8);
    int32_t releaseId = -1;
    {
      SysLockGuard guard(&m->lock);
      MapLight& l = m->lights[w.playerLightIndex];
      if (!l.free) {
        if (r > 0.0f) {
          l.level = 0.0f;
          l.fadeTime = 1.0f;
          l.radiusBase = r;
          l.radius = r;
        } else {
          l.radiusBase = 1.0f;
          l.level = 0.0f;
          releaseId = l.id;
        }
      }
    }
    if (releaseId >= 0) ReleaseMapLight(m, releaseId);
    w.playerLightIndex = -1;
  }

  const int32_t level = player::ConditionLevel(leader, 4);
  const float target = level >= 1 ? static_cast<float>(level) * 0.3333f : 0.0f;
  if (level >= 1 || w.curseShade != 0.0f) {
    const float stepBy = 0.1f * scene->timeStep;
    if (w.curseShade < target) w.curseShade = std::min(w.curseShade + stepBy, target);
    else w.curseShade = std::max(w.curseShade - stepBy, target);
  }
  return level;
}

void AreaVolumeInstall() {
  using namespace player_lights;
  PlayerArea& area = GetPlayerArea();
  AreaVolumeServices& s = area.areaVolume;
  s.volumes = SceneVolumes;
  s.waterRay = WaterRay;
  s.waterHeight = WaterHeight;
  s.mapNode = MapNode;
  s.spawnEffect = SpawnEffect;
  s.playSound = PlaySound;
  s.applyDamage = Damage;
  s.applyPoison = Poison;
  s.stopEffects = StopEffects;
  s.activePlayer = ActivePlayer;
  // A boost starting, ending or bursting holds the volumes off.
  s.boostBusy = [](CPlayer* p) {
    const PlayerSceneState* w = player::SceneWords();
    return (w && w->boostTransition != 0) || (p == player::Leader() && p->BoostMotionState != 0);
  };
  s.averageFrameTime = AverageFrameTime;
  s.mapLights = SceneMapLights;
  area.steps.areaVolumeStep = AreaVolumeStep;
  // The character update's step for a party character whose behaviour step is skipped: the
  // controlled leader's volumes, forced while the game is paused.
  GetCharaArea().updateHooks.playerStep = [](CCharMgr* c, bool paused) {
    CPlayer* p = AsCPlayer(c);
    if (p && c == player::Leader() && c->m_kind == 1) AreaVolumeStep(p, paused ? 1 : 0);
  };
  GetSceneTickHooks().steps[kTickPlayerLightsStep] = [](GameScene* scene, float) {
    if (CCharMgr* leader = SceneLeader(scene)) UpdatePlayerLights(leader);
  };
}
