#include "field/appearance_commands.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_bind_types.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/party_placement.h"
#include "field/chara_lights.h"
#include "field/chr_load_commands.h"
#include "field/field_area.h"
#include "field/party_commands.h"
#include "field/field_map.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "game/script_command_context.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "render/kernel/vpack_set.h"
#include "table/calc_text.h"

namespace {

using Handler = const uint8_t*;

constexpr uint32_t kHiddenBit = 0x20;
constexpr float kColourByteToFloat = 0.001960785f;  // 255 gives 0.5
constexpr float kPartialRange = 0.75f;
constexpr int32_t kArrangeMaxParents = 64;  // a longer chain is taken for a loop

SceneObject* AppearOwner(ScriptTarget* owner) { return dynamic_cast<SceneObject*>(owner); }

CCharMgr* AppearChr(const ScriptArg& arg, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), arg.text, owner);
}

Handler ChrAlpha(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AppearChr(args[0], owner)) {
    CCharMgr::ScriptAlpha& a = c->m_scriptAlpha;
    const float alpha = ScriptArgFloat(args[1]);
    const int32_t frames = ScriptArgInt(args[2]);
    a.target = alpha;
    const float diff = alpha - a.current;
    if (std::fabs(diff) >= 0.001f && frames > 0) {
      a.step = diff / static_cast<float>(frames);
    } else {
      a.current = alpha;
      a.step = 0.0f;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// Colour 1, colour 2 and three parameters; the colours at 0.75 unless the record is full-range.
void SetTintRecord(CCharMgr::SpecularRecord* r, const ScriptArg* args) {
  float v[6];
  for (int32_t i = 0; i < 6; ++i) v[i] = ScriptArgFloat(args[i]) * (r->full ? 1.0f : kPartialRange);
  r->colorA = Vec4{v[0], v[1], v[2], 1.0f};
  r->colorB = Vec4{v[3], v[4], v[5], 1.0f};
  r->word = 0;
  for (int32_t i = 0; i < 3; ++i) r->params[i] = static_cast<float>(ScriptArgInt(args[6 + i]));
}

Handler ChrColor(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AppearChr(args[0], owner)) SetTintRecord(&c->m_colourRecord, args + 1);
  return ScriptFinish(done, run, nextPc);
}

Handler ChrSpecular(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AppearChr(args[0], owner)) SetTintRecord(&c->m_specular, args + 1);
  return ScriptFinish(done, run, nextPc);
}

Handler ChrMonochrome(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AppearChr(args[0], owner)) {
    CCharMgr::Monochrome& m = c->m_monochrome;
    // A new fade starts where the running one stands now, not at its end.
    if (m.time >= 0.001f && m.ease != 0) m.current = EaseValue(m.ease, m.current, m.target, m.elapsed / m.time);
    else m.current = m.target;
    m.target = ScriptArgFloat(args[1]);
    m.time = ScriptArgFloat(args[2]);
    m.ease = 1;
    m.elapsed = 0.0f;
  }
  return ScriptFinish(done, run, nextPc);
}

Handler NoEffect(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                 ScriptArg*, ScriptTarget*) {
  return ScriptFinish(done, run, nextPc);
}

Handler ChrNodeHide(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AppearChr(args[0], owner);
  if (CNode* node = c ? FindCharNode(c->m_model, args[1].text) : nullptr) {
    const bool hide = ScriptArgInt(args[2]) != 0;
    node->m_flags = hide ? node->m_flags | kHiddenBit : node->m_flags & ~kHiddenBit;
    VPackSet* set = node->m_vpackset;
    if (ScriptArgInt(args[3]) != 0 && set && set->m_drawpacks) {
      for (int32_t d = 0; d < set->m_drawpackcount; ++d) {
        int32_t& skip = set->m_drawpacks[d].skip;
        skip = hide ? skip | static_cast<int32_t>(kHiddenBit) : skip & ~static_cast<int32_t>(kHiddenBit);
      }
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// True when following the parent links from `from` reaches `to`: a character made its own
// ancestor would follow itself, and the parked test that asks the parent would never end.
bool LeadsBackTo(const CCharMgr* from, const CCharMgr* to) {
  int32_t depth = 0;
  for (const CCharMgr* p = from; p; p = p->m_owner)
    if (p == to || ++depth > kArrangeMaxParents) return true;
  return false;
}

Handler SetParent(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                  ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AppearChr(args[0], owner)) {
    CCharMgr* parent = AppearChr(args[1], owner);
    CNode* node = parent && !LeadsBackTo(parent, c) ? FindCharNode(parent->m_model, args[2].text) : nullptr;
    // A parent without that node lets the character go free.
    c->m_owner = node ? parent : nullptr;
    c->m_ownerNode = node;
  }
  return ScriptFinish(done, run, nextPc);
}

// The light of the character's list at a script index; null outside 0..count-1.
CharLightRecord* ArgLight(const ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AppearChr(args[0], owner);
  if (!c || !c->m_nodeLists.lights) return nullptr;
  const int32_t i = ScriptArgInt(args[1]);
  return ScriptInRange(i, 0, c->m_nodeLists.lightCount - 1) ? &c->m_nodeLists.lights[i] : nullptr;
}

Handler ChrLightState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  if (CharLightRecord* l = ArgLight(args, owner)) {
    l->enabled = ScriptArgInt(args[2]);
    l->value = ScriptArgInt(args[3]);
  }
  return ScriptFinish(done, run, nextPc);
}

// A light's three pulsing values (radius, attenuation, brightness) each pulse as base +
// amplitude x sine(frequency x time): the scripts give those three numbers per value.
void SetLightWave(CharLightRecord* l, int32_t k, const ScriptArg* three) {
  l->base[k] = ScriptArgFloat(three[0]);
  l->amplitude[k] = ScriptArgFloat(three[1]);
  const float frequency = ScriptArgFloat(three[2]);
  if (k < 2) l->frequency[k] = frequency;
  else l->frequency3 = frequency;
}

Handler ChrLightRadius(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  if (CharLightRecord* l = ArgLight(args, owner)) {
    SetLightWave(l, 0, args + 2);
    SetLightWave(l, 1, args + 5);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler ChrLightColor(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  if (CharLightRecord* l = ArgLight(args, owner)) {
    const uint32_t rgb = static_cast<uint32_t>(ScriptArgInt(args[2]));
    for (int32_t k = 0; k < 3; ++k) {
      l->colour[k] = static_cast<uint8_t>(rgb >> (16 - 8 * k));
      l->colourF[k] = static_cast<float>(l->colour[k]) * kColourByteToFloat;
    }
    l->one = 1.0f;
    SetLightWave(l, 2, args + 3);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler SetChrLightRatio(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget*) {
  CharaLightFadeByName(args[0].text, ScriptArgFloat(args[1]), ScriptArgFloat(args[2]));
  return ScriptFinish(done, run, nextPc);
}

FieldScene* ScriptField() {
  GameScene* scene = ScriptGameScene();
  return scene ? SceneField(scene) : nullptr;
}

Handler SetShadowOffset(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget*) {
  if (FieldScene* f = ScriptField()) f->shadowOffset = ScriptArgFloat(args[0]);
  return ScriptFinish(done, run, nextPc);
}

Handler SetShadowOffsetChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameScene* scene = ScriptGameScene();
  const float offset = ScriptArgFloat(args[1]);
  CCharMgr* c = nullptr;
  for (int32_t n = NextCharByRef(scene, &c, args[0].text, -1, AppearOwner(owner));;) {
    if (c) c->m_scriptShadowOffset = offset;
    if (n < 0) break;
    n = NextCharByRef(scene, &c, args[0].text, n, AppearOwner(owner));
  }
  return ScriptFinish(done, run, nextPc);
}

// The shadow bounds and the radius derived from the second (a negative one gives 0, not NaN).
void SetShadowBounds(FieldScene* f, float a, float b) {
  f->shadowWork[0] = a;
  f->shadowWork[1] = b;
  f->shadowWork[2] = std::sqrt(std::max(b * 0.25f, 0.0f));
}

Handler SetShadowBound(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (FieldScene* f = ScriptField()) SetShadowBounds(f, ScriptArgFloat(args[0]), ScriptArgFloat(args[1]));
  return ScriptFinish(done, run, nextPc);
}

Handler ResetShadowBound(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg*, ScriptTarget*) {
  if (FieldScene* f = ScriptField()) SetShadowBounds(f, f->map.shadowBounds[0], f->map.shadowBounds[1]);
  return ScriptFinish(done, run, nextPc);
}

Handler PartyChrHide(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  GameContext* game = ScriptGameContext();
  FieldScene* f = ScriptField();
  const int32_t slot = game ? FindPartyRef(game, args[0].text) : -1;
  if (f && ScriptInRange(slot, 0, kPartySlotCount - 1)) {
    f->memberHidden[slot] = 1;
    // The leader hidden: control passes on once the frame is over.
    SceneObject* chr = game->objects->partySlots[slot].character;
    if (chr && chr == game->objects->leader && GetAtodeRecord())
      SetAtode(kSceneRequestSwitchChr, reinterpret_cast<void*>(static_cast<intptr_t>(2)), 0);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler SetTempHideState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                         ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  const uint8_t hide = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  if (CCharMgr* c = AppearChr(args[0], owner)) {
    c->m_tempHide = hide;
    return ScriptFinish(done, run, nextPc);
  }
  GameContext* game = ScriptGameContext();
  if (!game) return ScriptFinish(done, run, nextPc);
  // Not a name: a kind mask ("2" the NPCs, "4" the monsters, "6" both).
  ScriptValue v{};
  game->objects->expression.Calc(&v, args[0].text, nullptr, nullptr, nullptr);
  const uint32_t mask = static_cast<uint32_t>(ScriptValueToInt(&v));
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    const uint32_t kind = c ? static_cast<uint32_t>(c->m_kind) : 0u;
    if ((kind & 0xFFu) != 0 && (kind & mask) != 0) c->m_tempHide = hide;
  }
  return ScriptFinish(done, run, nextPc);
}

// Every automatic-character record of the id (-1: all) keeps the hide state for when its
// character appears; a character that is there and loaded takes it now.
Handler SetNpcArgTempHideState(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t id = ScriptArgInt(args[0]);
  const uint8_t hide = ScriptArgInt(args[1]) != 0 ? 1 : 0;
  ChrLoadArea& area = GetChrLoadArea();
  for (int32_t i = 0; i < area.autoChrCount; ++i) {
    AutoChrRecord& r = area.autoChrs[i];
    if (id != -1 && r.id != id) continue;
    r.hide = hide;
    if (r.chr && r.chr->m_hasModel) r.chr->m_tempHide = hide;
  }
  return ScriptFinish(done, run, nextPc);
}

void UpdatePartyChrs(GameScene* scene) {
  if (auto update = GetPartyCommandHooks().updatePartyChrs) update(scene, 0, 0);
}

// Only selector 0 reads the global value table; the party characters are checked again.
Handler ChangeDisguise(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  GameContext* game = ScriptGameContext();
  if (GameScene* scene = game ? game->scene : nullptr) {
    float value = 0.0f;
    const DisguiseHooks& h = GetDisguiseHooks();
    if (ScriptArgInt(args[0]) != 0 || !h.globalValue || !h.globalValue(&value)) value = 0.0f;
    scene->disguiseValue = value;
    UpdatePartyChrs(scene);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler ChangeDisguiseChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* game = ScriptGameContext();
  CCharMgr* c = AppearChr(args[0], owner);
  if (c && game && game->scene && c->IsPlayerClass()) {
    c->m_disguiseChange = 1;
    if (auto set = GetDisguiseHooks().setDisguiseMode) set(game->scene, c, ScriptArgInt(args[1]) != 0, 0);
    UpdatePartyChrs(game->scene);
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

DisguiseHooks& GetDisguiseHooks() { return GetFieldArea().disguise; }

void InstallAppearanceCommands(ScriptHandler* table) {
  table[0x821F - kScriptOpBase] = SetNpcArgTempHideState;
  table[0x81BB - kScriptOpBase] = ChangeDisguise;
  table[0x81D2 - kScriptOpBase] = ChangeDisguiseChr;
  table[0x80AD - kScriptOpBase] = ChrAlpha;
  table[0x80AE - kScriptOpBase] = ChrColor;
  table[0x8063 - kScriptOpBase] = ChrSpecular;
  table[0x8213 - kScriptOpBase] = ChrMonochrome;
  table[0x8064 - kScriptOpBase] = NoEffect;  // Hagitori
  table[0x8065 - kScriptOpBase] = NoEffect;  // Hagitori2
  table[0x80FB - kScriptOpBase] = ChrNodeHide;
  table[0x80FA - kScriptOpBase] = SetParent;
  table[0x8105 - kScriptOpBase] = ChrLightState;
  table[0x8106 - kScriptOpBase] = ChrLightRadius;
  table[0x8107 - kScriptOpBase] = ChrLightColor;
  table[0x8131 - kScriptOpBase] = SetChrLightRatio;
  table[0x8151 - kScriptOpBase] = SetShadowOffset;
  table[0x8152 - kScriptOpBase] = SetShadowOffsetChr;
  table[0x811A - kScriptOpBase] = SetShadowBound;
  table[0x811B - kScriptOpBase] = ResetShadowBound;
  table[0x80BF - kScriptOpBase] = PartyChrHide;
  table[0x81AF - kScriptOpBase] = SetTempHideState;
}
