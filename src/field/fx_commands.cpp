#include "field/fx_commands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_area.h"
#include "game/env_efx.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/save_members.h"
#include "game/scene_overlay.h"
#include "game/script_command_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "party/party_members.h"

int32_t EventEffectGroup(const GameScene* scene) {
  if (!scene) return 0;
  const int32_t t = scene->menuType;
  return (t == 1 || t == 13 || (t >= 15 && t <= 17)) ? 1 : 0;
}

namespace fx_commands {
namespace {

constexpr float kDegrees = 0.0174533f;

#define FX_HANDLER(name)                                                                                     \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

CPyrelManager* Manager() { return GetEffectArea().manager; }

// Scales under 0.01 would collapse the effect: they play at 0.01.
float AtLeastHundredth(float v) { return v < 0.01f ? 0.01f : v; }

// The state bytes and option word of the flag bits; within a column a later rule wins.
void ApplyFlagBits(EffectPublicState* s, uint32_t bits, int32_t optionValue) {
  if (bits & 0x01) s->layer = 1;
  if (bits & 0x20) s->layer = 2;
  if (bits & 0x40) s->layer = 3;
  if (bits & 0x80) s->layer = 4;
  if (bits & 0x02) {
    s->mode = 8;
    s->blend = 3;
  } else if (bits & 0x08) {
    s->mode = 7;
    s->blend = 10;
  } else if (bits & 0x100) {
    s->mode = 5;
  }
  if (bits & 0x100) s->blend = 254;
  if (bits & 0x04) s->blend = 255;
  if (bits & 0x10) s->option |= 1u;
  s->option |= static_cast<uint32_t>(optionValue >> 12);
}

// Effect and Effect2 share every argument from the state byte value on; `first` is its slot.
void PlayAtPoint(ScriptArg* args, ScriptTarget* owner, float angleDegrees, int32_t first) {
  const int32_t id = ScriptArgInt(args[1]);
  const EffectDataHandle set = ResolveEffectSet(args[0].text, id, dynamic_cast<SceneObject*>(owner));
  EffectPublicState state{};
  state.first = ScriptArgFloat(args[first + 1]);
  state.direction[2] = -1.0f;
  state.direction[3] = 1.0f;
  state.scale[0] = state.scale[1] = state.scale[2] = 1.0f;
  state.words[0] = state.words[1] = ScriptArgInt(args[first + 4]);
  state.stateByte = static_cast<uint8_t>(ScriptArgInt(args[first]));
  ApplyFlagBits(&state, static_cast<uint32_t>(ScriptArgInt(args[first + 2])), ScriptArgInt(args[first + 3]));
  const int32_t group = EventEffectGroup(ScriptGameScene());
  if (!IsActivePlayerChr(dynamic_cast<SceneObject*>(owner))) return;

  EffectPlayDesc desc{};
  std::memcpy(desc.params, &state, sizeof state);
  desc.dataHandle = set;
  desc.effectId = static_cast<uint32_t>(id);
  desc.timeScale = AtLeastHundredth(ScriptArgFloat(args[first + 6]));
  const float s = AtLeastHundredth(ScriptArgFloat(args[first + 5]));
  const float a = angleDegrees * kDegrees;
  const float c = std::cos(a), n = std::sin(a);
  Matrix44& w = desc.world;
  std::memset(&w, 0, sizeof w);
  w.m[0] = c * s;
  w.m[1] = -n * s;
  w.m[4] = n * s;
  w.m[5] = c * s;
  w.m[10] = s;
  w.m[12] = ScriptArgFloat(args[2]);
  w.m[13] = ScriptArgFloat(args[3]);
  w.m[14] = ScriptArgFloat(args[4]);
  w.m[15] = 1.0f;
  EffectBridge::PlayRequest(Manager(), group, desc);
}

FX_HANDLER(Effect) {
  PlayAtPoint(args, owner, 0.0f, 5);
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(Effect2) {
  PlayAtPoint(args, owner, ScriptArgFloat(args[5]), 6);
  return ScriptFinish(done, run, nextPc);
}

// ---- Attack effects bound to a character ----------------------------------------------------

constexpr int32_t kKindWarpPoint = 72;
constexpr uint32_t kStateEffectsOnHiddenMembers = 0x1000000u;

// The character a ChrEffect binds to: the first the reference names, alive, and not a hidden
// party member that would show the effect while it stays out of sight.
CCharMgr* EffectCharacter(ScriptTarget* owner, const char* text) {
  GameContext* context = ScriptGameContext();
  if (!context) return nullptr;
  CCharMgr* chr = AsCharMgr(ArrangeOf(ParseObjectRef(context, text, dynamic_cast<SceneObject*>(owner), 0)));
  if (!chr || chr->GetHP() < 1.0f) return nullptr;
  if (chr->m_kind == 1 && !(context->sceneState.load() & kStateEffectsOnHiddenMembers)) {
    GameScene* scene = ScriptGameScene();
    const int32_t m = scene ? PartySlotOfChr(scene, chr) : -1;
    if (m >= 0 && m < kPartyMembers && scene->save.members[m].fixedHidden != 0 && IsActivePlayerChr(chr))
      return nullptr;
  }
  return chr;
}

// The request both commands share; `hit` is the slot of the attack flag word, the four hit
// values follow it. The character's two animation slots each carry a hit stop and a hit slow
// time: the larger of each pair travels with the attack.
AttackEffectDesc AttackRequest(CCharMgr* chr, const ScriptArg* args, float angleDegrees, int32_t hit) {
  AttackEffectDesc d{};
  const int32_t id = ScriptArgInt(args[2]);
  d.owner = chr;
  d.dataHandle = ResolveEffectSet(args[1].text, id, chr);
  d.effectId = id;
  d.side = (chr->m_kind & 3) ? 14 : 3;
  d.subIds[0] = static_cast<int16_t>(std::max(chr->m_anim[0].set.hitStopTime, chr->m_anim[1].set.hitStopTime));
  d.subIds[1] = static_cast<int16_t>(std::max(chr->m_anim[0].set.hitSlowTime, chr->m_anim[1].set.hitSlowTime));
  d.copied4 = std::bit_cast<uint32_t>(1.0f);
  d.copied5 = 1.0f;
  d.sizeOverride = -1.0f;
  d.yaw = angleDegrees * kDegrees;
  d.reactionBits = static_cast<uint32_t>(ScriptArgInt(args[hit]));
  d.reactionExtra = static_cast<uint32_t>(ScriptArgInt(args[hit + 1]));
  d.copied[2] = ScriptArgFloat(args[hit + 2]);  // attack power
  d.copied[1] = ScriptArgFloat(args[hit + 3]);  // attack value
  d.attackFlags = static_cast<uint32_t>(ScriptArgInt(args[hit + 4]));
  return d;
}

void SpawnOnCharacter(const AttackEffectDesc& d, const ScriptArg* args, int32_t scaleSlot) {
  SpawnAttackEffectOn(0, &d, AtLeastHundredth(ScriptArgFloat(args[scaleSlot])),
                      AtLeastHundredth(ScriptArgFloat(args[scaleSlot + 1])));
}

FX_HANDLER(ChrEffect) {
  if (CCharMgr* chr = EffectCharacter(owner, args[0].text)) {
    AttackEffectDesc d = AttackRequest(chr, args, ScriptArgFloat(args[6]), 8);
    const float offset[4] = {ScriptArgFloat(args[3]), ScriptArgFloat(args[4]), ScriptArgFloat(args[5]), 0.0f};
    d.offset = offset;
    SpawnOnCharacter(d, args, 13);
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(ChrEffect2) {
  if (CCharMgr* chr = EffectCharacter(owner, args[0].text)) {
    AttackEffectDesc d = AttackRequest(chr, args, ScriptArgFloat(args[5]), 6);
    // "@name" takes the first node whose name begins with name; a missing node, the model's root.
    d.followMatrix = chr->GetNodeMatrix(args[3].text);
    d.secondMatrix = chr->GetNodeMatrix(args[4].text);
    d.targets[0] = d.targets[1] = chr;
    SpawnOnCharacter(d, args, 11);
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(EnableCheckPointEfx) {
  if (GameContext* context = ScriptGameContext()) {
    SceneObject* point = ParseObjectRef(context, args[0].text, dynamic_cast<SceneObject*>(owner), 0);
    if (point && point->Kind() == kKindWarpPoint) {
      CCharMgr* chr = AsCharMgr(ArrangeOf(point));
      if (chr && chr->m_warpEfxFlag) *chr->m_warpEfxFlag = ScriptArgInt(args[1]) != 0 ? 1 : 0;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(Effect2D) {
  const int32_t id = ScriptArgInt(args[1]);
  const EffectDataHandle set = ResolveEffectSet(args[0].text, id, dynamic_cast<SceneObject*>(owner));
  // The bridge measures y from the screen's foot.
  EffectBridge::PlayEffect2D(Manager(), EventEffectGroup(ScriptGameScene()), set, static_cast<uint32_t>(id),
                             ScriptArgFloat(args[2]), ScriptArgFloat(args[3]) - 1080.0f,
                             ScriptArgFloat(args[4]) * kDegrees, ScriptArgFloat(args[5]), 1.0f,
                             ScriptArgFloat(args[6]));
  return ScriptFinish(done, run, nextPc);
}

// The name without its extension; the script's own text is cut too.
char* BaseName(char* text) {
  if (char* dot = std::strchr(text, '.')) *dot = '\0';
  return text;
}

FX_HANDLER(LoadEffect) {
  (void)owner;
  GameScene* scene = ScriptGameScene();
  char* name = BaseName(args[0].text);
  if (scene) {
    EventEffectSlot* free = nullptr;
    for (EventEffectSlot& slot : scene->eventEffects) {
      if (slot.name[0] == '\0') {
        free = &slot;
        break;
      }
    }
    if (!free) {
      ErrorLog("イベントエフェクト読み込み数オーバー\n");
    } else {
      SafeCopyString(free->name, name, sizeof free->name);
      char path[400];
      SafeFormat(path, sizeof path, "%s/%s/%s.efh", GetPathState()->dataFolder, "efx_ze9", free->name);
      free->handle = EffectBridge::LoadEffectFile(Manager(), path);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(ReleaseEffect) {
  (void)owner;
  GameScene* scene = ScriptGameScene();
  const char* name = BaseName(args[0].text);
  for (int32_t k = 0; scene && k < kSceneEffectFiles; ++k) {
    EventEffectSlot& slot = scene->eventEffects[k];
    if (slot.name[0] == '\0' || std::strcmp(slot.name, name) != 0) continue;
    EffectBridge::ReleaseEffectFile(Manager(), slot.handle, true);
    std::memset(&slot, 0, sizeof slot);
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(StopEffect) {
  GameContext* context = ScriptGameContext();
  const int32_t id = ScriptArgInt(args[1]);
  const bool fade = ScriptArgInt(args[3]) != 0;
  const int32_t group = EventEffectGroup(ScriptGameScene());
  SceneObject* self = dynamic_cast<SceneObject*>(owner);
  if (id == -2) {
    if (context) {
      if (SceneObject* target = ParseObjectRef(context, args[2].text, self, 0))
        EffectBridge::StopOwnerEffects(Manager(), group, target, fade);
    }
  } else if (id == -1) {
    // Every effect is gone before the statement ends: the stop runs in an update of its own.
    EffectBridge::StopGroup(Manager(), -1, true);
    EffectBridge::Update(Manager(), -1, 0.0f, nullptr, nullptr, 0, 0, 0);
    EffectBridge::Sync(Manager());
  } else {
    SceneObject* named = nullptr;
    if (context) {
      const int32_t j = FindArgObjectByName(context, args[2].text, 0);
      if (j >= 0) named = static_cast<SceneObject*>(GamePool(kPoolArgBs).items[j]);
    }
    const EffectDataHandle set = ResolveEffectSet(args[0].text, id, named);
    EffectBridge::StopEffectId(Manager(), group, set, static_cast<uint32_t>(id), fade, nullptr);
  }
  return ScriptFinish(done, run, nextPc);
}

const Particle3DHooks& Particles() { return GetFieldArea().particles3D; }

// The four vectors' first three components from twelve slots.
void ReadVectors(const ScriptArg* args, Particle3DParams* p) {
  for (int32_t v = 0; v < 4; ++v) {
    for (int32_t c = 0; c < 3; ++c) p->vectors[v][c] = ScriptArgFloat(args[v * 3 + c]);
    p->vectors[v][3] = 0.0f;
  }
}

FX_HANDLER(Set3DParticle) {
  (void)owner;
  // The spawn interval and the two kind-dependent values of kinds 1 to 4.
  static constexpr float kDefaults[4][3] = {{0.3f, 0.02f, 75.0f}, {2.0f, 0.1f, 1.0f}, {1.0f, 0.1f, 1.0f},
                                            {0.3f, 0.4f, 1.0f}};
  const int32_t kind = ScriptArgInt(args[0]);
  if (ScriptInRange(kind, 0, 4) && Particles().start) {
    Particle3DParams p{};
    if (kind > 0) {
      p.interval = kDefaults[kind - 1][0];
      p.values[0] = kDefaults[kind - 1][1];
      p.values[1] = kDefaults[kind - 1][2];
      ReadVectors(args + 1, &p);
      p.angles[0] = ScriptArgFloat(args[13]);
      p.angles[1] = ScriptArgFloat(args[14]);
    }
    Particles().start(kind, &p);
  }
  return ScriptFinish(done, run, nextPc);
}

// The values a change starts from: the present target, its angles back in degrees (a fade
// takes degrees). False when no particle system is there.
bool ChangeBase(Particle3DParams* p) {
  if (!Particles().read || !Particles().fade) return false;
  Particle3DParams present{};
  Particles().read(&present, p);
  p->angles[0] /= kDegrees;
  p->angles[1] /= kDegrees;
  return true;
}

FX_HANDLER(Change3DParticleParam) {
  (void)owner;
  Particle3DParams p{};
  if (ChangeBase(&p)) {
    p.interval = ScriptArgFloat(args[1]);
    p.values[0] = ScriptArgFloat(args[2]);
    p.values[1] = ScriptArgFloat(args[3]);
    p.angles[0] = ScriptArgFloat(args[4]);
    p.angles[1] = ScriptArgFloat(args[5]);
    Particles().fade(ScriptArgInt(args[0]), &p);
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(Change3DParticleVec) {
  (void)owner;
  Particle3DParams p{};
  if (ChangeBase(&p)) {
    ReadVectors(args + 1, &p);
    Particles().fade(ScriptArgInt(args[0]), &p);
  }
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(Stop3DParticle) {
  (void)owner;
  if (Particles().stop) Particles().stop(ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(SetEnvEfxPlayState) {
  (void)owner;
  SetEnvEfxPlaying(ScriptArgInt(args[0]), ScriptArgInt(args[1]) != 0);
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(SetOverlay) {
  (void)owner;
  if (GameScene* scene = ScriptGameScene())
    StartOverlay(&scene->overlay, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]),
                 ScriptArgFloat(args[3]), ScriptArgFloat(args[4]), ScriptArgInt(args[5]), ScriptArgInt(args[6]) != 0,
                 ScriptArgInt(args[7]) != 0);
  return ScriptFinish(done, run, nextPc);
}

FX_HANDLER(StopOverlay) {
  (void)owner;
  if (GameScene* scene = ScriptGameScene()) ::StopOverlay(&scene->overlay, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

}  // namespace
}  // namespace fx_commands

void InstallFxCommands(ScriptHandler* table) {
  using namespace fx_commands;
  table[0x805F - kScriptOpBase] = &Effect;
  table[0x8060 - kScriptOpBase] = &Effect2;
  table[0x8061 - kScriptOpBase] = &ChrEffect;
  table[0x8062 - kScriptOpBase] = &ChrEffect2;
  table[0x8219 - kScriptOpBase] = &EnableCheckPointEfx;
  table[0x80B4 - kScriptOpBase] = &LoadEffect;
  table[0x80B5 - kScriptOpBase] = &ReleaseEffect;
  table[0x80BD - kScriptOpBase] = &StopEffect;
  table[0x8222 - kScriptOpBase] = &Effect2D;
  table[0x80F4 - kScriptOpBase] = &Set3DParticle;
  table[0x80F5 - kScriptOpBase] = &Change3DParticleParam;
  table[0x80F6 - kScriptOpBase] = &Change3DParticleVec;
  table[0x80F7 - kScriptOpBase] = &Stop3DParticle;
  table[0x8187 - kScriptOpBase] = &SetEnvEfxPlayState;
  table[0x80F8 - kScriptOpBase] = &SetOverlay;
  table[0x80F9 - kScriptOpBase] = &fx_commands::StopOverlay;
}
