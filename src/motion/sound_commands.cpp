// Sound and voice commands: positioned and plain sound effects, footsteps, battle voices, the
// continuous sounds and the stops, all handed to the sound front end.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "chara/char_status.h"
#include "game/context_services.h"
#include "party/party_voice.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "motion/effect_commands.h"
#include "motion/present_common.h"
#include "sound/sound.h"
#include "table/motion_commands.h"

using namespace motion_present;

namespace {

constexpr int32_t kSeLast = 2999;
constexpr int32_t kVoiceLast = 10000;

bool SoundBarred(CCharMgr* c) { return EffectsBarred(c); }
bool Flag404() { return Game() && GetFlag(Game(), 404) != 0; }

// The options block: handed on only when a value differs from its default.
const uint32_t* Options(uint32_t (&block)[8], int32_t a, int32_t b, float cf, int32_t d) {
  if (a == 0 && b == 0 && d == 0 && cf == 1.0f) return nullptr;
  block[0] = static_cast<uint32_t>(a);
  block[1] = std::bit_cast<uint32_t>(1.0f);
  block[2] = static_cast<uint32_t>(b);
  block[3] = std::bit_cast<uint32_t>(cf);
  block[4] = static_cast<uint32_t>(-1);
  block[5] = std::bit_cast<uint32_t>(cf);
  block[6] = static_cast<uint32_t>(d);
  block[7] = 0;
  return block;
}

void Play(const MotionSoundRequest& r) {
  PlaySE3D(&r);
}

}  // namespace

int32_t MotPlaySE(CCharMgr* c, MotionCommandContext& ctx) {
  if (SoundBarred(c) || Flag404() || !FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  const Vec4 p = *c->GetPos();
  const float f = c->m_yaw, o2 = ArgF(ctx, 2), o3 = ArgF(ctx, 3);
  uint32_t block[8];
  MotionSoundRequest r{};
  r.id = ArgI(ctx, 1);
  r.positioned = 1;
  r.x = p.x + o2 * std::cos(f) + o3 * std::sin(f);
  r.y = p.y + o3 * std::cos(f) - o2 * std::sin(f);
  r.z = p.z + ArgF(ctx, 4);
  r.volume = ArgI(ctx, 6);
  r.a = ArgI(ctx, 7);
  r.b = ArgI(ctx, 8);
  r.c = 0;
  r.f = ArgF(ctx, 5);
  r.voice = 0;
  r.d = -1;
  r.options = Options(block, ArgI(ctx, 9), ArgI(ctx, 10), ArgF(ctx, 11), ArgI(ctx, 12));
  Play(r);
  return kMotionGoOn;
}

int32_t MotPlaySE2(CCharMgr* c, MotionCommandContext& ctx) {
  if (SoundBarred(c) || Flag404() || !FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  uint32_t block[8];
  MotionSoundRequest r{};
  r.id = ArgI(ctx, 1);
  r.volume = ArgI(ctx, 2);
  r.a = ArgI(ctx, 3);
  r.b = ArgI(ctx, 4);
  r.f = 1.0f;
  r.d = -1;
  r.options = Options(block, ArgI(ctx, 5), ArgI(ctx, 6), ArgF(ctx, 7), ArgI(ctx, 8));
  Play(r);
  return kMotionGoOn;
}

namespace {

// which: 0 the sound, 1 the effect.
void Footstep(CCharMgr* c, int32_t which) {
  if (GameScene* scene = Scene()) PlayFootstep(scene, c, which != 0);
}

}  // namespace

// Footstep sounds of characters of other types are held back for 30 frames after one sounded;
// their footstep effects still appear.
int32_t MotFootSE(CCharMgr* c, MotionCommandContext& ctx) {
  if (SoundBarred(c) || !FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  if (!c->m_onGround && !(c->m_flags & kCharFlagDiving)) return kMotionGoOn;
  SysLockGuard guard(&State().footLock);
  MotionFootstepRecord& foot = State().foot;
  const bool controlled = Hooks().controlled && Hooks().controlled() == c;
  if (foot.cooldown == 0 || controlled || c->m_typeId == foot.lastTypeId) {
    if (c->m_typeId != foot.lastTypeId) {
      const int32_t r = hal::CrtRand() % 3;
      foot.variant = static_cast<uint8_t>(r >= foot.variant ? r + 1 : r);
    }
    foot.cooldown = 30;
    foot.lastTypeId = c->m_typeId;
    Footstep(c, 0);
  }
  Footstep(c, 1);
  return kMotionGoOn;
}

void MotionFootstepTick() {
  SysLockGuard guard(&State().footLock);
  MotionFootstepRecord& foot = State().foot;
  if (foot.cooldown > 0) --foot.cooldown;
}

void MotionFootstepReset() {
  SysLockGuard guard(&State().footLock);
  State().foot = MotionFootstepRecord{};
}

int32_t MotBtlVoice(CCharMgr* c, MotionCommandContext& ctx) {
  if (SoundBarred(c)) return kMotionGoOn;
  if (Game() && !SceneStateAllows(Game(), kAllowEventLock0)) return kMotionGoOn;
  if (!FilterAdmits(c, ctx, ArgI(ctx, 0))) return kMotionGoOn;
  if (ShownHp(c) < 1.0f && !(c->m_unseenTime > 0.0f)) return kMotionGoOn;
  if (std::atomic_ref<float>(c->m_conditions.condTime[12]).load(std::memory_order_relaxed) > 0.0f) return kMotionGoOn;
  const int32_t a = ArgI(ctx, 1), b = ArgI(ctx, 2), d = ArgI(ctx, 3), volume = ArgI(ctx, 4);
  const float f = ArgF(ctx, 5);
  PlayBattleVoice(c, a, b, d, volume, static_cast<int32_t>(f));
  return kMotionGoOn;
}

// ---- Continuous sounds and stops ---------------------------------------------------------------

namespace {

int32_t SeContinue(CCharMgr* c, MotionCommandContext& ctx, bool extra) {
  if ((Hooks().soundHeld && Hooks().soundHeld()) || !ActivePlayerChr(c)) return kMotionGoOn;
  const int32_t filter = ArgI(ctx, 0);
  if (!FilterAdmits(c, ctx, filter)) return kMotionGoOn;
  MotionSeContinue e{};
  e.id = ArgI(ctx, 1);
  e.x = ArgF(ctx, 2);
  e.y = ArgF(ctx, 3);
  e.z = ArgF(ctx, 4);
  e.f = ArgF(ctx, 5);
  for (int32_t i = 0; i < 6; ++i) e.ints[i] = ArgI(ctx, 6 + i);
  e.slotSelector = c->m_anim[1].subMotionNode ? filter : -1;
  e.extraA = extra ? static_cast<float>(ArgI(ctx, 12)) : -1.0f;
  e.extraB = extra ? static_cast<float>(ArgI(ctx, 13)) : -1.0f;
  if (Hooks().addSEContinue) Hooks().addSEContinue(c, &e);
  return kMotionGoOn;
}

}  // namespace

int32_t MotPlaySEContinue(CCharMgr* c, MotionCommandContext& ctx) { return SeContinue(c, ctx, false); }
int32_t MotPlaySEContinueEX(CCharMgr* c, MotionCommandContext& ctx) { return SeContinue(c, ctx, true); }

int32_t MotStopSE(CCharMgr*, MotionCommandContext& ctx) {
  const int32_t id = ArgI(ctx, 0), fade = ArgI(ctx, 1);
  if (id == -1) {
    StopAllSE(fade);
  } else if (id >= 0 && id <= kSeLast) {
    StopSENumber(id, 0, 32, fade);
  } else {
    ErrorLog("StopSE no over\n");
  }
  return kMotionStop;
}

int32_t MotStopSELabel(CCharMgr*, MotionCommandContext& ctx) {
  StopSELabel(ArgI(ctx, 0), ArgI(ctx, 1));
  return kMotionStop;
}

int32_t MotStopVoice(CCharMgr*, MotionCommandContext& ctx) {
  const int32_t id = ArgI(ctx, 0);
  if (id >= 0 && id <= kVoiceLast) {
    StopSENumber(id, 1, 1, ArgI(ctx, 1));
  } else {
    ErrorLog("StopSE no over\n");
  }
  return kMotionStop;
}

int32_t MotPlayWarnVoice(CCharMgr* c, MotionCommandContext& ctx) {
  if (!FirstSlot(c, ctx)) return kMotionGoOn;
  GameScene* scene = Scene();
  if (scene) PartyVoicePlay(scene, -1, 12);
  return kMotionGoOn;
}

void MotionInstallSounds(MotionRuntime* rt) {
  const struct {
    uint32_t op;
    MotionHandler handler;
  } kTable[] = {
      {0xC029u, MotPlaySE},         {0xC02Au, MotPlaySE2},          {0xC04Cu, MotFootSE},
      {0xC04Du, MotBtlVoice},       {0xC05Cu, MotPlaySEContinue},   {0xC05Du, MotPlaySEContinueEX},
      {0xC0A3u, MotStopSE},         {0xC0A4u, MotStopSELabel},      {0xC0A5u, MotStopVoice},
      {0xC0ABu, MotPlayWarnVoice},
  };
  for (const auto& f : kTable) rt->handlers[f.op - kMotionOpcodeFirst] = f.handler;
}
