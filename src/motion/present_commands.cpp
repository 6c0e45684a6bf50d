// Presentation commands: shadow, specular, face, emotion icons, screen shake, slow motion,
// camera zoom pulses, screen blur, node display and clips, continuous effects and effect stops,
// lights, colour tint, pad vibration and the screen-fade flag.
#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "game/char_icon.h"
#include "effect/effect_area.h"
#include "game/game_scene.h"
#include "game/pad_vibration.h"
#include "game/time_scale.h"
#include "model/clip_sequence.h"
#include "model/node_list.h"
#include "motion/effect_commands.h"
#include "motion/present_common.h"
#include "table/motion_commands.h"
#include "table/object_set.h"

using namespace motion_present;

namespace {

constexpr uint32_t kNodeHidden = 0x20u;
constexpr int32_t kNodeDepthLimit = 256;

void SetHiddenTree(CNode* n, int32_t depth) {
  if (!n || depth > kNodeDepthLimit) return;
  n->m_flags |= kNodeHidden;
  for (int32_t i = 0; i < n->m_childcount; ++i) SetHiddenTree(n->m_children[i], depth + 1);
}

}  // namespace

int32_t MotShadowPush(CCharMgr* c, MotionCommandContext&) {
  if (!c->IsMonster()) return kMotionGoOn;
  c->m_savedShadowScale = c->m_shadowSize;
  c->m_shadowSize = 0.0f;
  return kMotionGoOn;
}

int32_t MotShadowPop(CCharMgr* c, MotionCommandContext&) {
  if (!c->IsMonster() || !(c->m_savedShadowScale > 0.0f)) return kMotionGoOn;
  c->m_shadowSize = c->m_savedShadowScale;
  c->m_savedShadowScale = 0.0f;
  return kMotionGoOn;
}

int32_t MotSpecular(CCharMgr* c, MotionCommandContext& ctx) {
  float v[9];
  for (int32_t i = 0; i < 9; ++i) v[i] = ArgF(ctx, i);
  if (c->m_specular.full == 0)
    for (int32_t i = 0; i < 6; ++i) v[i] *= 0.75f;
  c->m_specular.colorA = Vec4{v[0], v[1], v[2], 1.0f};
  c->m_specular.colorB = Vec4{v[3], v[4], v[5], 1.0f};
  c->m_specular.word = 0;
  for (int32_t i = 0; i < 3; ++i) c->m_specular.params[i] = v[6 + i];
  return kMotionGoOn;
}

int32_t MotFace(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const int32_t key = ArgI(ctx, 3), colourSlot = ArgI(ctx, 4);
  int32_t t = -1;
  if (const ObjectSetRow* row = CharObjectSetRow(c); row && row->faceSet) {
    for (int32_t i = 0; i < row->faceSetCount; ++i)
      if (row->faceSet[i].key == key) {
        t = row->faceSet[i].slot;
        break;
      }
  }
  if (colourSlot != 0) {
    if (CNode* n = ModelNode(c, ArgT(ctx, 1))) SetTextureNo(n, ArgT(ctx, 2), t, colourSlot);
  } else {
    SetFace(c, t, ArgT(ctx, 1), ArgT(ctx, 2), 0);
  }
  return kMotionGoOn;
}

int32_t MotEarthQuake(CCharMgr*, MotionCommandContext& ctx) {
  if (GameScene* scene = Scene()) {
    scene->camera.shake[0] = static_cast<float>(ArgI(ctx, 2));
    scene->camera.shake[1] = ArgF(ctx, 0) * 0.5f;
    scene->camera.shake[2] = ArgF(ctx, 1) * 0.5f;
  }
  return kMotionGoOn;
}

int32_t MotEmotion(CCharMgr* c, MotionCommandContext& ctx) {
  CCharMgr* who = c->IsSubPart() && c->m_owner ? c->m_owner : c;
  const int32_t count = ArgI(ctx, 5) >= 2 ? ArgI(ctx, 5) : 1;
  // Offsets x and z, effect scale and speed; a silent icon that keeps its timing when refreshed.
  if (GameScene* scene = Scene())
    CharIconAdd(&scene->charIcons, who, ArgI(ctx, 2), ArgF(ctx, 0), ArgF(ctx, 1), ArgF(ctx, 6), ArgF(ctx, 4), count,
                false, true, false, false, false);
  return kMotionGoOn;
}

int32_t MotSlow(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  AddTimeScaleRequest(Scene(), ArgF(ctx, 1), ArgI(ctx, 2));
  return kMotionGoOn;
}

int32_t MotSetHitStopTime(CCharMgr* c, MotionCommandContext& ctx) {
  if (FilterAdmits(c, ctx, ArgI(ctx, 0))) Running(ctx).set.hitStopTime = ArgI(ctx, 1);
  return kMotionGoOn;
}

namespace {

void Zoom(CCharMgr* c, int32_t frames, float amount, float v3, const float tail[3]) {
  if (!Hooks().cameraZoomFOV) return;
  MotionZoomRequest r{};
  r.owner = c;
  r.frames = frames;
  r.amount = amount;
  r.value3 = v3;
  for (int32_t i = 0; i < 3; ++i) r.tail[i] = tail[i];
  Hooks().cameraZoomFOV(Scene(), &r);
}

}  // namespace

int32_t MotZoomFOV(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const float tail[3] = {0.0f, 0.0f, 0.0f};
  Zoom(c, ArgI(ctx, 2), ArgF(ctx, 1), ArgF(ctx, 3), tail);
  return kMotionGoOn;
}

int32_t MotZoomFOVEx(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const float tail[3] = {ArgF(ctx, 4), ArgF(ctx, 5), ArgF(ctx, 6)};
  Zoom(c, ArgI(ctx, 2), ArgF(ctx, 1), ArgF(ctx, 3), tail);
  return kMotionGoOn;
}

int32_t MotBlur(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  GameScene* scene = Scene();
  if (!scene || !scene->context) return kMotionGoOn;
  StartBlurOverlay(&scene->context->blurOverlay, ArgI(ctx, 1), ArgF(ctx, 2), ArgI(ctx, 3));
  return kMotionGoOn;
}

int32_t MotNodeHide(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FirstSlot(c, ctx)) return kMotionGoOn;
  CNode* n = ModelNode(c, ArgT(ctx, 0));
  if (!n) return kMotionGoOn;
  const int32_t h = ArgI(ctx, 1);
  const int32_t hideBit = h != 0 ? 1 : 0;
  CCharMgr::NodeHideEntry* held = nullptr;
  CCharMgr::NodeHideEntry* free = nullptr;
  for (auto& e : c->m_nodeHides) {
    if (e.node == n) held = &e;
    else if (!e.node) free = &e;
  }
  if (held) {
    if (hideBit == held->wasHidden) *held = CCharMgr::NodeHideEntry{};
  } else if (free) {
    *free = CCharMgr::NodeHideEntry{n, (n->m_flags & kNodeHidden) ? 1 : 0};
  }
  if (h != 0) SetHiddenTree(n, 0);
  else n->ClearFlags(kNodeHidden);
  return kMotionGoOn;
}

int32_t MotNodeAnime(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FirstSlot(c, ctx)) return kMotionGoOn;
  CNode* n = ModelNode(c, ArgT(ctx, 0));
  if (!n) return kMotionGoOn;
  const char* clip = ArgT(ctx, 1) ? ArgT(ctx, 1) : "";
  const int32_t k = ArgI(ctx, 2);
  CCharMgr::NodeAnimEntry* held = nullptr;
  CCharMgr::NodeAnimEntry* free = nullptr;
  for (auto& e : c->m_nodeAnims) {
    if (e.node == n) held = &e;
    else if (!e.node && !free) free = &e;
  }
  if (held) {
    if ((k == -1 || k == 0) && std::strncmp(held->name, clip, sizeof held->name) == 0) *held = {};
  } else if (free) {
    free->node = n;
    const char* former = nullptr;
    MotionListClipAt(n, n->m_frame, &former);
    std::memset(free->name, 0, sizeof free->name);
    if (former) std::strncpy(free->name, former, sizeof free->name - 1);
  }
  MotionListSetClip(n, clip, static_cast<int32_t>(n->m_frame), k);
  return kMotionGoOn;
}

// ---- Continuous effects, stops, vibration ------------------------------------------------------

namespace {

// A player's effect suppression (unless the global switch is on) and a model not set up.
bool StartsBarred(CCharMgr* c) {
  if (c->m_kind == 1 && !GlobalEffectsOn() && Hooks().effectsSuppressed && Hooks().effectsSuppressed(c)) return true;
  return !c->m_model;
}

EffectDataHandle ThisSet(CCharMgr* c, int32_t id) {
  return ResolveEffectSet("THIS", id, c);
}

float PresentCommandsScaleOrOne(float v) { return v < 0.01f ? 1.0f : v; }

}  // namespace

int32_t MotEffectContinue(CCharMgr* c, MotionCommandContext& ctx) {
  if (StartsBarred(c) || !Hooks().addEffectContinue) return kMotionGoOn;
  const int32_t id = ArgI(ctx, 0);
  Hooks().addEffectContinue(c, ThisSet(c, id), id, ArgI(ctx, 1), ArgI(ctx, 2), ArgI(ctx, 3), ArgI(ctx, 4),
                            ArgF(ctx, 5), PresentCommandsScaleOrOne(ArgF(ctx, 6)), PresentCommandsScaleOrOne(ArgF(ctx, 7)));
  return kMotionGoOn;
}

int32_t MotStopEffectId(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const int32_t id = ArgI(ctx, 1);
  // Every instance of the set's effect id (a cue), whoever owns it.
  EffectBridge::StopEffectId(GetEffectArea().manager, -1, ThisSet(c, id), static_cast<uint32_t>(id), false, nullptr);
  return kMotionGoOn;
}

int32_t MotStopOwnEffectId(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const int32_t id = ArgI(ctx, 1);
  EffectBridge::StopEffectId(GetEffectArea().manager, -1, ThisSet(c, id), static_cast<uint32_t>(id), false, c);
  return kMotionGoOn;
}

int32_t MotVibrationPad(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0)) || StartsBarred(c)) return kMotionGoOn;
  if (Hooks().vibrationOff && Hooks().vibrationOff()) return kMotionGoOn;
  const Vec4 p = *c->GetPos();
  const float pos[4] = {p.x, p.y, p.z, p.w};
  const int32_t key = ArgI(ctx, 1);
  const float a = ArgF(ctx, 2), b = ArgF(ctx, 3);
  PlayVibration(key, b, c, pos, a);
  return kMotionGoOn;
}

int32_t MotVibrationPadStop(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  StopVibrationByOwner(c, ArgF(ctx, 1));
  return kMotionGoOn;
}

// ---- Lights, colour, screen fade ---------------------------------------------------------------

namespace {

CharLightRecord* FindLight(CCharMgr* c, int32_t key) {
  CharNodeLists& l = c->m_nodeLists;
  if (!l.lights) return nullptr;
  for (int32_t i = 0; i < l.lightCount; ++i)
    if (l.lights[i].key == key) return &l.lights[i];
  return nullptr;
}

// Channels 0 radius, 1 attenuation, 2 brightness.
int32_t LightChannel(CCharMgr* c, MotionCommandContext& ctx, int32_t channel) {
  CharLightRecord* l = FindLight(c, ArgI(ctx, 0));
  if (!l) return kMotionGoOn;
  l->base[channel] = ArgF(ctx, 1);
  l->amplitude[channel] = ArgF(ctx, 2);
  if (channel < 2) l->frequency[channel] = ArgF(ctx, 3);
  else l->frequency3 = ArgF(ctx, 3);
  return kMotionGoOn;
}

uint8_t ColourByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

int32_t MotLightSetState(CCharMgr* c, MotionCommandContext& ctx) {
  if (CharLightRecord* l = FindLight(c, ArgI(ctx, 0))) {
    l->enabled = ArgI(ctx, 1);
    l->value = ArgI(ctx, 2);
  }
  return kMotionGoOn;
}

int32_t MotLightSetRadius(CCharMgr* c, MotionCommandContext& ctx) { return LightChannel(c, ctx, 0); }
int32_t MotLightSetAttenuate(CCharMgr* c, MotionCommandContext& ctx) { return LightChannel(c, ctx, 1); }
int32_t MotLightSetBrightness(CCharMgr* c, MotionCommandContext& ctx) { return LightChannel(c, ctx, 2); }

int32_t MotLightSetColor(CCharMgr* c, MotionCommandContext& ctx) {
  CharLightRecord* l = FindLight(c, ArgI(ctx, 0));
  if (!l) return kMotionGoOn;
  for (int32_t i = 0; i < 3; ++i) {
    l->colour[i] = ColourByte(ArgI(ctx, 1 + i));
    l->colourF[i] = static_cast<float>(l->colour[i]) / 510.0f;
  }
  l->one = 1.0f;
  return kMotionGoOn;
}

int32_t MotColor(CCharMgr* c, MotionCommandContext& ctx) {
  CCharMgr::ColorTint& t = c->m_colorTint;
  SetColorEnvelopeRGBA(&t, ArgF(ctx, 0), ArgF(ctx, 1), ArgF(ctx, 2), ArgF(ctx, 3), ArgF(ctx, 4), ArgF(ctx, 5),
                       ArgF(ctx, 6), ArgF(ctx, 7), ArgF(ctx, 8), ArgF(ctx, 9), ArgF(ctx, 10));
  t.running = 1;
  return kMotionGoOn;
}

int32_t MotSetScreenFade(CCharMgr* c, MotionCommandContext& ctx) {
  const int32_t filter = ArgI(ctx, 0);
  const uint8_t on = ArgI(ctx, 1) != 0 ? 1 : 0;
  if (c->m_anim[1].subMotionNode && filter != -1) {
    if (filter == ctx.slotIndex) Running(ctx).set.fadeByte = on;
    return kMotionGoOn;
  }
  Running(ctx).set.fadeByte = on;
  if (ctx.slots == c->m_anim && ctx.pairedSlot >= 0 && ctx.pairedSlot < ctx.slotCount)
    ctx.slots[ctx.pairedSlot].set.fadeByte = on;
  return kMotionGoOn;
}

void MotionInstallPresentation(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kTable[] = {
      {0xC01Eu, MotShadowPush},        {0xC01Fu, MotShadowPop},          {0xC022u, MotSpecular},
      {0xC02Bu, MotFace},              {0xC02Eu, MotEarthQuake},         {0xC02Fu, MotEmotion},
      {0xC031u, MotSlow},              {0xC032u, MotSetHitStopTime},     {0xC033u, MotZoomFOV},
      {0xC034u, MotBlur},              {0xC053u, MotNodeHide},           {0xC054u, MotNodeAnime},
      {0xC05Bu, MotEffectContinue},    {0xC075u, MotStopEffectId},       {0xC096u, MotStopOwnEffectId},
      {0xC0ACu, MotVibrationPad},      {0xC0ADu, MotVibrationPadStop},   {0xC09Du, MotZoomFOVEx},
      {0xC06Eu, MotLightSetState},     {0xC06Fu, MotLightSetRadius},     {0xC071u, MotLightSetAttenuate},
      {0xC072u, MotLightSetBrightness}, {0xC070u, MotLightSetColor},     {0xC06Cu, MotColor},
      {0xC07Au, MotSetScreenFade},     {0xC093u, MotNothing},
  };
  for (const auto& f : kTable) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
