#include "field/place_map_objects.h"

#include <cmath>
#include <cstring>

#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/group_objects.h"
#include "field/map_lights.h"
#include "field/map_model_ops.h"
#include "field/node_groups.h"
#include "field/place_objects.h"
#include "field/scatter_groups.h"
#include "game/env_efx.h"
#include "game/env_se.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/syslock.h"
#include "model/constraint.h"
#include "model/node.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kTwoPi = 6.283186f;
constexpr const char* kCameraFollow = "**camera";

// The light of a node the map does not have stays at the origin frame.
const Matrix44& IdentityFrame() {
  static const Matrix44 identity = [] {
    Matrix44 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
  }();
  return identity;
}

const char* Text(const ArgFieldTable& t, int32_t n) { return t.S(n) ? t.S(n) : ""; }

uint32_t Bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A node's world position: its world matrix's translation row.
const Vec4* NodeWorldPos(CNode* node) { return reinterpret_cast<const Vec4*>(&node->m_worldmatrix.m[12]); }

struct MapKinds {
  FieldScene* scene;
  const ArgFieldTable& t;
  const PlaceArgs& args;

  Vec4 Pos(int32_t n) const { return PlaceTransform(args, t.f[n], t.f[n + 1], t.f[n + 2]); }
  CNode* MainNode(int32_t n) const {
    CNode* main = scene->map.mainModel;
    return main && t.S(n) ? FindMapNode(main, t.S(n)) : nullptr;
  }

  void Scatter(int32_t kind) const {
    const char* names[3] = {Text(t, 1), Text(t, 2), Text(t, 3)};
    ScatterDef def{};
    def.target = Text(t, 0);
    for (int32_t k = 0; k < 3; ++k) def.names[k] = names[k];
    def.cellWidth = t.f[4];
    def.cellHeight = t.f[5];
    def.layout = t.i[6];
    def.blockWidth = t.f[7];
    def.blockHeight = t.f[8];
    if (kind == 0x100000) {
      const uint32_t values[7] = {static_cast<uint32_t>(t.i[9]), static_cast<uint32_t>(t.i[10]),
                                  static_cast<uint32_t>(t.i[11]), static_cast<uint32_t>(t.i[12]),
                                  static_cast<uint32_t>(t.i[13]), Bits(t.f[14]),
                                  ((static_cast<uint32_t>(t.i[9]) + 1u) & ~2u) != 0 ? 1u : 0u};
      std::memcpy(def.groupValues, values, sizeof values);
      def.jitter = t.f[15];
      def.instanceFlag = t.i[16];
      def.instanceValues[0] = Bits(t.f[17]);
      def.instanceValues[1] = Bits(t.f[18]);
    } else {
      const uint32_t values[7] = {1u, static_cast<uint32_t>(t.i[9]), static_cast<uint32_t>(t.i[10]),
                                  static_cast<uint32_t>(t.i[11]), static_cast<uint32_t>(t.i[12]), Bits(-1.0f), 1u};
      std::memcpy(def.groupValues, values, sizeof values);
      def.jitter = t.f[13];
      def.instanceFlag = t.i[14];
      def.instanceValues[0] = Bits(t.f[15]);
      def.instanceValues[1] = Bits(t.f[16]);
    }
    BuildMapScatterGroup(scene, def);
  }

  void Fog() const {
    FogLightParams p{};
    p.kind = t.i[5] == 1 ? 2 : t.i[5] == 2 ? 3 : 1;
    p.group = t.i[18] != 0 ? 2 : 0;
    p.intensityBase = t.f[7];
    p.intensityAmp = t.f[8];
    p.radiusBase = t.f[9];
    p.radiusAmp = t.f[10];
    p.colour[0] = t.f[11];
    p.colour[1] = t.f[12];
    p.colour[2] = t.f[13];
    p.colour[3] = t.f[14];
    p.phase = t.f[15];
    p.phaseSpeed = t.f[17];
    if (t.f[17] > 0.001f) p.phaseSpeed = std::fmod(kTwoPi / t.f[17], kTwoPi);
    // The second step goes to the shaders through the slot's extra word.
    p.extra = Bits(kTwoPi / (t.f[16] > 1.0f ? t.f[16] : 1.0f));
    p.onAtStart = t.i[6] != 0 ? 1 : 0;
    const Vec4 at = Pos(2);
    const int32_t slot = AddFogLight(&scene->fogLights, at, Text(t, 0), p);
    if (slot < 0 || slot >= kFogLightMax) return;
    FogLight& light = scene->fogLights.slots[slot];
    if (t.S(1) && !std::strcmp(t.S(1), kCameraFollow)) {
      light.followPos = &scene->camera.position;
      light.owner = &scene->camera;
    } else if (CNode* node = MainNode(1)) {
      light.followPos = NodeWorldPos(node);
      light.owner = node;
    }
  }

  void Light() const {
    MapLightManager* m = FieldSceneMapLights(scene);
    if (!m) return;
    const Vec4 colour{t.f[12], t.f[13], t.f[14], 1.0f};
    const int32_t id = AddMapLight(m, Text(t, 0), Pos(2), colour, (t.f[9] + t.f[10]) * 0.5f, t.f[7], t.f[11] * 0.01f);
    if (id < 0) return;
    SysLockGuard guard(&m->lock);
    MapLight* l = GetMapLightById(m, id);
    if (!l) return;
    l->animSpeed = 30.0f / (t.f[15] > 1.0f ? t.f[15] : 1.0f);
    l->radiusAmp = (t.f[10] - t.f[9]) * 0.5f;
    l->intensityAmp = t.f[8] * 0.01f;
    l->animMode = t.i[5];
    // The map's player light: the leader's light step sizes it once.
    if (!std::strcmp(l->name, "--PL_LIGHT") && scene->context && scene->context->scene)
      scene->context->scene->player.playerLightIndex = static_cast<int32_t>(l - m->lights);
    const bool on = t.i[6] != 0;
    l->level = on ? 1.0f : 0.0f;
    l->fadeTime = on ? 1.0f : 0.0f;
    l->fadeOn = on ? 1 : 0;
    l->autoRelease = 0;
    if (t.S(1) && !std::strcmp(t.S(1), kCameraFollow)) {
      l->followPos = &scene->camera.position;
      l->owner = &scene->camera;
      l->angleSign = 1;
    } else if (CNode* node = MainNode(1)) {
      l->followPos = NodeWorldPos(node);
      l->owner = node;
    }
  }

  void Constraint() const {
    CNode* main = scene->map.mainModel;
    CNode* node = MainNode(0);
    if (!node || !MainNode(1)) return;
    const int32_t type = t.i[2] != 0 ? kConstrainColorAdd : kConstrainColor;
    if (!node->SetConstrain(Text(t, 1), type)) return;
    node->m_constrain->SetWeight(t.f[4]);
    const int32_t code = t.i[3] >= 1 && t.i[3] <= 4 ? t.i[3] : 0;
    SetConstrainData(node->m_constrain, type, &code);
    main->ResolveAttach(main);
    main->OrderConstraints();
  }

  void PositionListPoint() const {
    FieldMap& map = scene->map;
    if (t.i[4] == 0 || map.pointCount >= kMapPointList) return;
    const Vec4 p = Pos(1);
    map.pointList[map.pointCount++] = Vec4{p.x, p.y, p.z + 1.0f, 0.0f};
  }
};

}  // namespace

void LogUnplacedKind(int32_t kind) {
  FieldArea& area = GetFieldArea();
  const uint32_t index = (static_cast<uint32_t>(kind) >> 20) & 0xFFu;
  uint8_t& byte = area.unplacedKindsLogged[index / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
  if (byte & bit) return;
  byte |= bit;
  ErrorLog("PlaceArgObjects : kind 0x%X is not placed\n", static_cast<unsigned>(kind));
}

bool PlaceFieldMapObject(FieldScene* scene, int32_t kind, const ArgFieldTable& t, const PlaceArgs& args) {
  if (!scene) return false;
  const MapKinds k{scene, t, args};
  CNode* main = scene->map.mainModel;
  switch (kind) {
    case 0x100000:
    case 0x200000: k.Scatter(kind); return true;
    case 0x300000:
    case 0xA00000: PlaceGroupObjRow(Text(t, 0), k.Pos(1), &t.i[4]); return true;
    case 0x600000: k.Fog(); return true;
    case 0xD00000:
    case 0x8000000: {
      const Vec4 p = k.Pos(3);
      AttachMapModel(scene, kind == 0xD00000 ? AttachTarget::kMainAndSecond : AttachTarget::kLayer, Text(t, 0),
                     Text(t, 1), Text(t, 2), p.x, p.y, p.z, t.f[6] + args.angle * kDegreesPerRadian);
      return true;
    }
    case 0xF00000: {
      CNode* node = k.MainNode(1);
      const Matrix44* frame = node ? &node->m_worldmatrix : &IdentityFrame();
      AddCharaLight(Text(t, 0), frame, k.Pos(2), Vec4{t.f[6], t.f[7], t.f[8], 0.0f}, t.f[9], t.f[10], t.f[11]);
      return true;
    }
    case 0x1000000:
      if (main) CreateLoDNode(main, Text(t, 0), Text(t, 1), Text(t, 2), k.Pos(3), t.f[6], t.f[7]);
      return true;
    case 0x2000000: k.Constraint(); return true;
    case 0x3000000: k.Light(); return true;
    case 0x4000000: {
      // Environment effect: effect I0, mode I2, group I1, playing I3, interval F4, offset at the
      // transformed (F5, F6, F7), radius F8, scale F9, time scale F10, node S11.
      const Vec4 p = k.Pos(5);
      const float offset[4] = {p.x, p.y, p.z, 0.0f};
      CEnvEfx::Create(t.i[0], t.i[2], t.i[1], t.i[3] != 0, t.f[4], offset, t.f[8], t.f[9], t.f[10], k.MainNode(11));
      return true;
    }
    case 0x900000: {
      // Ambient sound source: effect number I0, kind I2, sound id I1, volume I3, enabled I4,
      // distance factor F5 at the transformed (F6, F7, F8), node S9, zone the event box named S10.
      GameContext* context = scene->context;
      if (!context || !context->envSe.get()) return true;
      const Vec4 p = k.Pos(6);
      const float position[4] = {p.x, p.y, p.z, 0.0f};
      const int32_t zone = t.S(10) ? EventBoxFindByName(&scene->boxes, t.S(10)) : -1;
      // Zone and trigger emitters read their shape from the map's event boxes.
      context->envSe->zones = &scene->boxes;
      AddEnvSE(context->envSe.get(), t.i[0], t.i[2], t.i[1], t.i[3], t.i[4], t.f[5], position, k.MainNode(9), zone);
      return true;
    }
    case 0x9000000: k.PositionListPoint(); return true;
    default: return false;
  }
}
