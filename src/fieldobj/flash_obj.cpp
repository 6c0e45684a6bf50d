#include "fieldobj/flash_obj.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "field/chara_lights.h"
#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/map_lights.h"
#include "fieldobj/field_message.h"
#include "fieldobj/gimmick_common.h"
#include "fieldobj/obj_char.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/syslock.h"
#include "table/balance.h"

namespace flashobj {
namespace {

constexpr float kFade = static_cast<float>(kFlashFadeFrames);

FieldScene* Field() {
  const GameScene* scene = CurrentScene();
  return scene ? SceneField(scene) : nullptr;
}
FogLightSet* PointLights() {
  FieldScene* field = Field();
  return field ? &field->fogLights : nullptr;
}
MapLightManager* MapLights() {
  FieldScene* field = Field();
  return field ? FieldSceneMapLights(field) : nullptr;
}

// The linked point light: the first used slot of that name.
FogLight* PointLight(CFlashObj* o) {
  FogLightSet* set = PointLights();
  if (!set || !o->m_pointLight[0]) return nullptr;
  const int32_t i = FindNextFogLight(set, o->m_pointLight, -1);
  return i >= 0 && set->slots[i].kind != 0 ? &set->slots[i] : nullptr;
}

float Level(float counter, float length) { return length > 0.0f ? counter / length : 0.0f; }

uint32_t ContextState() {
  const GameContext* c = SceneContext(CurrentScene());
  return c ? c->sceneState.load(std::memory_order_relaxed) : 0u;
}

// The going-out effect: the system effect of balance row 192.
void SpawnOutEffect(CFlashObj* o) {
  const float cell = GetBalanceValue(kFlashEffectRow, 0);
  const int32_t n = cell > 0.0f ? static_cast<int32_t>(cell) : 0;
  const float offset[4] = {0.0f, 0.0f, 1.5f, 0.0f};  // the request copies four
  AttackEffectDesc d{};
  d.owner = o;
  d.dataHandle = ResolveEffectSet("SYSTEM", n, nullptr);
  d.effectId = n;
  d.side = 4;
  d.reactionBits = 0x100u;
  d.reactionExtra = 0x10000u;
  d.offset = offset;
  d.attackFlags = 0x40000300u;
  d.sizeOverride = -1.0f;
  SpawnAttackEffectOn(0, &d, 1.0f, 1.0f);
}

// Fades the linked lights toward the new state over 30 frames, from where they are.
void FadeLights(CFlashObj* o, bool on) {
  if (FogLight* p = PointLight(o)) {
    p->level = Level(p->level, p->levelMax) * kFade;
    p->levelMax = kFade;
    p->target = on ? kFade : 0.0f;
  }
  if (o->m_mapLight[0]) {
    if (on) CharaLightRestoreByName(o->m_mapLight, kFade);
    else CharaLightFadeByName(o->m_mapLight, 0.0f, kFade);
  }
  if (MapLightManager* m = MapLights(); m && o->m_mapLightId >= 0) {
    SysLockGuard lock(&m->lock);
    if (MapLight* l = GetMapLightById(m, o->m_mapLightId)) {
      l->level = l->fadeTime > 0.0f ? Level(l->level, l->fadeTime) * kFade : (on ? 0.0f : kFade);
      l->fadeTime = kFade;
      l->fadeOn = on ? 1 : 0;
    }
  }
}

// In view: near the camera's look-at point, or within 50 units and inside the view cone.
bool InView(GameScene* scene, const Vec4& p) {
  if (!scene) return false;
  const SceneCamera* cam = &scene->sceneCamera;
  const Vec4& c = cam->target;
  const float d = std::fabs(p.x - c.x) + std::fabs(p.y - c.y) + 0.5f * std::fabs(p.z - c.z);
  if (d < 20.0f) return true;
  if (d >= 50.0f) return false;
  return ObjInViewCone(scene, p);
}

}  // namespace
}  // namespace flashobj

namespace fo = flashobj;

CFlashObj::CFlashObj() { m_typeId = kTypeFlashObj; }

int32_t CFlashObj::Reset() {
  const int32_t result = CCharMgr::Reset();
  m_initialised = 0;
  m_mapLightId = -1;
  return result;
}

const char* CFlashObj::ShownMotion() { return MainMotionName(this); }

float FlashPointLightLevel(CFlashObj* o) {
  const FogLight* p = fo::PointLight(o);
  return p ? fo::Level(p->level, p->levelMax) : -1.0f;
}

float FlashMapLightLevel(CFlashObj* o) {
  MapLightManager* m = fo::MapLights();
  if (!m || o->m_mapLightId < 0) return -1.0f;
  SysLockGuard lock(&m->lock);
  const MapLight* l = GetMapLightById(m, o->m_mapLightId);
  return l ? fo::Level(l->level, l->fadeTime) : -1.0f;
}

void FlashObjSetup(CFlashObj* o, int32_t mode, float revertTime, float valueA, int32_t valueB, const char* name1,
                   const char* name2, const char* pointLight, const char* mapLight, const char* lightIdName) {
  o->m_revertTime = revertTime;
  o->m_valueA = valueA;
  o->m_valueB = valueB;
  o->m_revertTimer = 0.0f;
  std::snprintf(o->m_names[0], sizeof o->m_names[0], "%s", name1 ? name1 : "");
  std::snprintf(o->m_names[1], sizeof o->m_names[1], "%s", name2 ? name2 : "");
  std::snprintf(o->m_pointLight, sizeof o->m_pointLight, "%s", pointLight ? pointLight : "");
  std::snprintf(o->m_mapLight, sizeof o->m_mapLight, "%s", mapLight ? mapLight : "");
  MapLightManager* m = fo::MapLights();
  o->m_mapLightId = m && lightIdName && lightIdName[0] ? FindMapLightId(m, lightIdName, 0) : -1;
  if (auto motionId = GetCharaArea().statusHooks.motionId) o->m_wait2Motion = motionId(o, "ANI_WAIT2");
  const bool lit = mode == 0;
  o->m_homeState = o->m_state = lit ? 1 : 0;
  if (!lit) o->m_effectOnOut = mode != 1 ? 1 : 0;
  if (FogLight* p = fo::PointLight(o)) {
    p->level = lit ? 1.0f : 0.0f;
    p->levelMax = 1.0f;
    p->target = lit ? 1.0f : 0.0f;
  }
  if (o->m_mapLight[0]) {
    if (lit) CharaLightRestoreByName(o->m_mapLight, 0.0f);
    else CharaLightFadeByName(o->m_mapLight, 0.0f, 0.0f);
  }
  if (m && o->m_mapLightId >= 0) {
    SysLockGuard lock(&m->lock);
    if (MapLight* l = GetMapLightById(m, o->m_mapLightId)) {
      l->level = l->fadeTime = lit ? 1.0f : 0.0f;
      l->fadeOn = lit ? 1 : 0;
    }
  }
}

void FlashObjToggle(CFlashObj* o) {
  const bool leaving = o->m_state == o->m_homeState;
  if (leaving) {
    o->SetMainMotionByName("ANI_DEAD", -1, 1);
    o->m_flags |= 0x8u;
    o->m_revertTimer = o->m_revertTime;
    if (o->m_effectOnOut) fo::SpawnOutEffect(o);
  } else {
    o->SetMainMotionByName("ANI_RESURRECT", -1, 1);
    o->m_flags &= ~0x8u;
  }
  o->m_state = o->m_state ? 0 : 1;
  fo::FadeLights(o, o->m_state != 0);
}

int32_t CFlashObj::AddHP(float amount, int32_t flag) {
  GameScene* scene = CurrentScene();
  if (scene && scene->gameOverStage != 0) return 0;
  const bool hit = amount < 0.0f;
  if (hit) {
    PlayObjSE(kFlashHitSE, m_pos);
    m_unseenTime = 10.0f;
    amount = -1.0f;
  }
  if (flag == 0 && m_baseHp < 1.0f && amount >= 0.0f) return 0;
  float hp = GetStatusValue(this, 30) + GetStatusValue(this, 33);
  if (m_kind == 1) hp = std::fmin(hp, 9999.0f);
  m_baseHp = hp;
  if (hit) FlashObjToggle(this);
  return 1;
}

int32_t CFlashObj::Update(int32_t, int32_t, int32_t) {
  // Hits from other jobs read and change the object meanwhile, as in the base update.
  ArrangeLockGuard lock(this);
  GameScene* scene = CurrentScene();
  const uint32_t state = fo::ContextState();
  if (!m_initialised) {
    m_initialised = 1;
    if (m_anim[0].currentMotion == -1) SetMainMotionByName("ANI_WAIT", -1, 1);
    if (!(m_flags & 0x2u)) {
      float z = 0.0f;
      if (GroundBelow(this, ObjGroundMask(this), &z)) m_pos.z = z;
      UpdateGroundState(this, true);
    }
    m_flags = (m_flags & ~0x400u) | 0x1803u;
    SetMainMotionByName("ANI_WAIT", -1, 1);
    m_unseenTime = 10.0f;
    UpdateGroundState(this, false);
    m_homePos = m_pos;
  }
  if (!(state & 0x1u) && m_state != m_homeState) {
    m_revertTimer -= m_effectFactor;
    if (m_revertTimer < 0.0f) {
      m_revertTimer = 0.0f;
      FlashObjToggle(this);
    }
  }
  const char* shown = ShownMotion();
  const bool resting = !std::strcmp(shown, "ANI_WAIT2") || !std::strcmp(shown, "ANI_DEAD2");
  if ((state & 0x1u) && scene && scene->gameStep > 0.0f) m_frameFactor = scene->gameStep;
  if (m_viewCount > 0 || !resting) AdvanceSlotMotion(m_frameFactor, m_frameFactor, -1);
  StepColorEnvelope(&m_colorTint, m_effectFactor);
  bool inView;
  if (!resting) inView = true;
  else if (AreaKeysDiffer(this, SceneLeader(scene) ? SceneLeader(scene) : this)) inView = !m_lightingPending;
  else inView = fo::InView(scene, m_pos);
  if (inView) {
    m_lightingPending = 0;
    m_stillPose = 0;
    if (m_viewCount < 10) ++m_viewCount;
  } else if (m_viewCount > 0) {
    m_lightingPending = 1;
    --m_viewCount;
  }
  if (m_viewCount > 0) UpdateModelLight();
  return 1;
}

int32_t CFlashObj::StepMatrix(int32_t arg) {
  if (m_viewCount <= 0) {
    m_matrixReady = 1;
    return 1;
  }
  const int32_t result = CCharMgr::StepMatrix(arg);
  m_stillPose = !std::strcmp(ShownMotion(), "ANI_WAIT") ? 1 : 0;
  return result;
}
