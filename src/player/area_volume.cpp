// The area-volume step of the party characters: what a volume of each kind does to a character
// standing in it, and the water surfaces that make it wade, dive and splash.
#include "player/area_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "libmisc/entrytable.h"
#include "libmisc/le_bytes.h"
#include "model/node.h"
#include "player/player_internal.h"
#include "table/balance.h"

namespace area_volume {
namespace {

// The event-box record fields a volume uses.
constexpr int32_t kTextOffset = 64;
constexpr int32_t kTextBytes = 64;
constexpr int32_t kKindOffset = 128;
constexpr int32_t kActiveOffset = 132;
constexpr int32_t kShapeOffset = 136;
constexpr int32_t kPositionOffset = 144;
constexpr int32_t kHeightOffset = 164;

constexpr float kNoWater = -10000.0f;

AreaVolumeServices& VolumeServices() { return GetPlayerArea().areaVolume; }

// The text of a record as a terminated string.
void TextOf(const uint8_t* rec, char out[kTextBytes + 1]) {
  using namespace area_volume;
  std::memcpy(out, rec + kTextOffset, kTextBytes);
  out[kTextBytes] = '\0';
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Whether the clock's whole part passed a multiple of k between prev and cur.
bool PassesMultiple(float prevClock, float curClock, int32_t k) {
  const auto p = static_cast<int64_t>(prevClock), c = static_cast<int64_t>(curClock);
  if (p == c) return false;
  if (k <= 1) return true;
  if (std::llabs(c - p) >= k) return true;
  auto mod = [k](int64_t v) { return ((v % k) + k) % k; };
  return mod(c) < mod(p);
}

GameContext* Context() {
  GameScene* s = player::Scene();
  return s ? s->context : nullptr;
}

float MaxHp(CPlayer* p) {
  using namespace area_volume;
  float m = GetStatusValue(p, 30) + GetStatusValue(p, 33);
  if ((p->m_kind & 1) && m > 9999.0f) m = 9999.0f;
  return m;
}

void CapHp(CPlayer* p, float maxHp) {
  using namespace area_volume;
  if (p->m_baseHp > maxHp) p->m_baseHp = maxHp;
}

// HP and its bonus below 1: the effects stop and the death motion starts.
void DeathCheck(CPlayer* p) {
  using namespace area_volume;
  if (p->m_baseHp + p->m_bonusHp >= 1.0f) return;
  if (auto f = VolumeServices().stopEffects) f(p);
  const int32_t cur = p->m_anim[0].currentMotion;
  const MotionSlotIndex& m = p->m_motionIndex;
  if (cur >= 0 && (cur == m.dead || cur == m.dead2 || cur == m.deadWeak || cur == m.deadKnock)) return;
  p->SetMainMotionByName("ANI_DEAD", -1, 1);
  if (p->m_kind == 1) p->ClearMovement(0);
}

void Marker(CPlayer* p, int32_t kind, float amount, float factor, float otherScale) {
  using namespace area_volume;
  auto f = VolumeServices().setCharMarker;
  if (!f) return;
  const int32_t value = std::max(static_cast<int32_t>(std::lround(amount * factor)), 1);
  const float scale = p == player::Leader() ? 0.75f : otherScale;
  f(kind, value, p->m_pos.x, p->m_pos.y, p->m_pos.z + 1.5f, scale, 0, p);
}

// Damage per frame step and maximum HP of the harmful floors, by the difficulty flags.
float FloorRate(GameContext* context) {
  using namespace area_volume;
  if (!context || !context->scene) return 1.0f / 3000.0f;
  const int32_t bits = context->gameFlags[504];
  if (bits & 4) return 1.0f / 12000.0f;
  if (bits & 2) return context->extraHard ? 0.00075f : 0.0005f;
  if (bits & 1) return 1.0f / 2400.0f;
  return 1.0f / 3000.0f;
}

// Push plus slide velocity held within M.
void CapPush(CPlayer* p, float m) {
  using namespace area_volume;
  const float x = p->m_motionPush.x + p->m_knockBack.x, y = p->m_motionPush.y + p->m_knockBack.y;
  const float length = std::sqrt(x * x + y * y);
  if (length > m && length > 0.0f) {
    const float k = m / length;
    p->m_motionPush.x *= k;
    p->m_motionPush.y *= k;
  }
}

struct Tick {
  CPlayer* p;
  GameScene* scene;
  GameContext* context;
  bool live;
  bool busy;
  float maxHp;
};

void HarmfulFloor(const Tick& t, const uint8_t* rec, const char* text, int32_t kind) {
  using namespace area_volume;
  CPlayer* p = t.p;
  const float d = AreaParamNumber(text, 'D', 0.0f);
  if (kind == 2) {
    const auto row = BalanceRowId::SYSEFX_IN_LAVA;
    const int32_t every = std::max(static_cast<int32_t>(GetBalanceValue(row, 1)), 1);
    if (PassesMultiple(p->m_prevFrameCounter, p->m_frameCounter, every) && VolumeServices().spawnEffect) {
      const int32_t shape = ReadLeS32(rec + kShapeOffset);
      float h = p->m_pos.z;
      if (shape == 0 || shape == 1) h = ReadLeF32(rec + kPositionOffset + 8) + ReadLeF32(rec + kHeightOffset);
      const Vec4 at{p->m_pos.x, p->m_pos.y, h + GetBalanceValue(row, 2), 0.0f};
      VolumeServices().spawnEffect(p, static_cast<int32_t>(GetBalanceValue(row, 0)), &at, -p->GetYaw());
    }
    const int32_t soundEvery = std::max(static_cast<int32_t>(GetBalanceValue(row, 4)), 1);
    if (t.scene && PassesMultiple(static_cast<float>(t.scene->prevFrameCount), static_cast<float>(t.scene->frameCount),
                                  soundEvery) &&
        VolumeServices().playSound)
      VolumeServices().playSound(static_cast<int32_t>(GetBalanceValue(row, 3)), &p->m_pos,
                           static_cast<int32_t>(GetBalanceValue(row, 5)));
  }
  if (d <= 0.0f) return;
  const float step = t.scene ? t.scene->frameStep : 1.0f;
  const float amount = d * FloorRate(t.context) * t.maxHp * step;
  CapHp(p, t.maxHp);
  p->AddHP(-amount, 0);
  DeathCheck(p);
  if (t.scene && PassesMultiple(static_cast<float>(t.scene->prevFrameCount), static_cast<float>(t.scene->frameCount), 30))
    Marker(p, 9, amount, 30.0f, 0.375f);
}

void PoisonSwamp(const Tick& t) {
  using namespace area_volume;
  CPlayer* p = t.p;
  const float scale = t.scene ? t.scene->timeScale : 1.0f;
  const float amount = std::max(t.maxHp * 0.016666668f * scale, 1.0f);
  CapHp(p, t.maxHp);
  p->AddHP(-amount, 1);
  DeathCheck(p);
  // A time scale above 10 (or none) gives no whole period: the marker and the poison wait.
  if (!(scale > 0.0f)) return;
  const float period = 10.0f / scale;
  if (!(period >= 1.0f)) return;
  const uint32_t frame = t.context ? t.context->frameCounter : 0u;
  if (frame % static_cast<uint32_t>(period) != 0) return;
  Marker(p, 10, amount, 10.0f, 0.4875f);
  if (auto f = VolumeServices().applyPoison) f(p, GetBalanceValue(BalanceRowId::STATUS_POISON, 1));
}

void DamageTrap(const Tick& t, const uint8_t* rec, const char* text) {
  using namespace area_volume;
  CPlayer* p = t.p;
  if (p->TrapCooldown != 0 || p != player::Leader() || (p->m_flags & 0x400u) || (p->m_flags & 0x8u) ||
      p->GetInvincibleTime() > 0.0f)
    return;
  const float d = AreaParamNumber(text, 'D', 0.0f);
  const int32_t reaction = static_cast<int32_t>(AreaParamNumber(text, 'M', 0.0f)) - 1;
  p->TrapCooldown = static_cast<int32_t>(AreaParamNumber(text, 'I', 0.0f));
  if (d <= 0.0f) return;
  CapHp(p, t.maxHp);
  const double average = VolumeServices().averageFrameTime ? VolumeServices().averageFrameTime() : 1.0 / 60.0;
  const float f = std::clamp(static_cast<float>(60.0 * average), 0.25f, 3.0f);
  const Vec4 from{ReadLeF32(rec + kPositionOffset), ReadLeF32(rec + kPositionOffset + 4),
                  ReadLeF32(rec + kPositionOffset + 8), 0.0f};
  if (auto apply = VolumeServices().applyDamage) apply(p, &from, &p->m_pos, t.maxHp * 0.01f * f * d, reaction, 3);
}

void Updraft(const Tick& t, const char* text) {
  using namespace area_volume;
  CPlayer* p = t.p;
  const float n = AreaParamWhole(text);
  const float g = GetBalanceValue(BalanceRowId::GRAVITY_MUL, 0);
  const float a = n * g * 0.0049f;
  const float step = p->m_frameFactor;
  bool lifted = false;
  if (n >= 20.0f && p->m_onGround) {
    p->m_vSpeed = 0.0f;
    p->m_onGround = 0;
    p->m_pos.z += 0.15f;
    lifted = true;
  }
  float v = p->m_vSpeed;
  if (v >= 1.0f) return;
  if (v >= 0.0f) {
    v += a * step;
  } else {
    v += (a + std::fabs(g * 0.098f - a) * (lifted ? 0.75f : 0.25f)) * step;
  }
  p->m_vSpeed = std::min(v, 1.0f);
}

void Current(const Tick& t, const char* text) {
  using namespace area_volume;
  CPlayer* p = t.p;
  const float r = AreaParamNumber(text, 'R', 0.0f) * 0.0174533f;
  const float m = AreaParamNumber(text, 'M', 200.0f) * 0.005f;
  const float a = AreaParamNumber(text, 'A', 20.0f) * -0.005f;
  const float scale = t.scene ? t.scene->timeScale : 1.0f;
  p->m_motionPush.x -= std::sin(r) * a * scale;
  p->m_motionPush.y += std::cos(r) * a * scale;
  CapPush(p, m);
}

void Whirl(const Tick& t, const uint8_t* rec, const char* text) {
  using namespace area_volume;
  CPlayer* p = t.p;
  char name[kTextBytes + 1];
  const int32_t after = AreaParamNodeName(text, name, sizeof name);
  Vec4 centre{ReadLeF32(rec + kPositionOffset), ReadLeF32(rec + kPositionOffset + 4),
              ReadLeF32(rec + kPositionOffset + 8), 0.0f};
  if (name[0] && VolumeServices().mapNode) {
    if (CNode* node = VolumeServices().mapNode(t.scene, name)) {
      const Matrix44& w = node->m_worldmatrix;
      centre = Vec4{w.m[12], w.m[13], w.m[14], 0.0f};
    }
  }
  const float m = AreaParamNumber(text, 'M', 200.0f, after) * 0.005f;
  const float a = AreaParamNumber(text, 'A', 20.0f, after) * 0.005f;
  const float scale = t.scene ? t.scene->timeScale : 1.0f;
  const float dx = centre.x - p->m_pos.x, dy = centre.y - p->m_pos.y;
  if (dx != 0.0f && dy != 0.0f) {
    const float length = std::sqrt(dx * dx + dy * dy);
    float k = a * scale / length;
    const float px = p->m_motionPush.x + p->m_knockBack.x, py = p->m_motionPush.y + p->m_knockBack.y;
    if (px * dx + py * dy < 0.0f) k *= 1.5f;
    p->m_motionPush.x += dx * k;
    p->m_motionPush.y += dy * k;
  }
  CapPush(p, m);
}

float ModelAlpha(CPlayer* p) { return p->GetModelAlpha(); }

bool ActivePlayer(CPlayer* p) { return VolumeServices().activePlayer ? VolumeServices().activePlayer(p) : true; }

void WaterSurface(const Tick& t) {
  using namespace area_volume;
  CPlayer* p = t.p;
  const bool leader = p == player::Leader();
  const float raw = t.scene ? t.scene->baseStep : 1.0f;
  auto lowerTimer = [&]() {
    if (leader && t.scene) t.scene->player.waterTimer = std::max(t.scene->player.waterTimer - 3.0f * raw, 0.0f);
  };
  p->WaterSurfaceHeight = VolumeServices().waterHeight ? VolumeServices().waterHeight(p) : -100000.0f;
  if ((p->m_flags & kCharFlagSwimming) && p->WaterSurfaceHeight < p->WaterLevel + 0.3f)
    p->WaterSurfaceHeight = p->WaterLevel + 0.3f;
  const float z = p->m_pos.z;
  if (p->WaterSurfaceHeight <= z) {
    lowerTimer();
    p->m_flags &= ~(kCharFlagAtWaterSurface | kCharFlagInWater | kCharFlagDiving);
    if (p->m_onGround) p->WadeLandedFlag = 1;
    return;
  }
  const float head = p->m_headNode ? p->m_headNode->m_worldmatrix.m[14] : z;
  if (p->WaterSurfaceHeight <= head) {
    lowerTimer();
    p->m_flags &= ~kCharFlagAtWaterSurface;
    if (p->m_onGround) p->WadeLandedFlag = 1;
    if (!(p->m_flags & kCharFlagSwimming) && ModelAlpha(p) > 0.01f) {
      const bool still = std::fabs(p->m_pos.x - p->m_prevPos.x) <= 0.01f &&
                         std::fabs(p->m_pos.y - p->m_prevPos.y) <= 0.01f &&
                         std::fabs(p->m_pos.z - p->m_prevPos.z) <= 0.01f;
      const auto row = still ? BalanceRowId::SYSEFX_RIPPLE_WAIT : BalanceRowId::SYSEFX_RIPPLE_MOVE;
      const int32_t effect = static_cast<int32_t>(GetBalanceValue(row, 0));
      const int32_t every = static_cast<int32_t>(GetBalanceValue(row, 1));
      if (effect >= 0 && every >= 0 && ActivePlayer(p) &&
          PassesMultiple(p->m_prevFrameCounter, p->m_frameCounter, std::max(every, 1)) && VolumeServices().spawnEffect) {
        const Vec4 at{p->m_pos.x, p->m_pos.y, p->WaterSurfaceHeight + 0.05f, 0.0f};
        VolumeServices().spawnEffect(p, effect, &at, p->GetYaw());
      }
    }
    p->m_flags |= kCharFlagInWater;
    return;
  }
  if (t.live && !t.busy && t.scene) t.scene->player.waterTimer = 0.0f;
  const bool splash = !(p->m_flags & (kCharFlagAtWaterSurface | kCharFlagSwimming)) && !p->m_onGround;
  p->WadeLandedFlag = 0;
  p->m_flags |= kCharFlagAtWaterSurface;
  if (ModelAlpha(p) > 0.01f && splash && (!t.scene || t.scene->pauseBits == 0) && ActivePlayer(p)) {
    const Vec4 at{p->m_pos.x, p->m_pos.y, p->WaterSurfaceHeight, 0.0f};
    if (VolumeServices().spawnEffect)
      VolumeServices().spawnEffect(p, static_cast<int32_t>(GetBalanceValue(BalanceRowId::SYSEFX_SPLASH, 0)), &at, 0.0f);
    if (VolumeServices().playSound) VolumeServices().playSound(1082, &at, 0);
  }
  p->m_flags |= kCharFlagInWater;
}

}  // namespace
}  // namespace area_volume

float AreaParamNumber(const char* text, char letter, float absent, int32_t from) {
  using namespace area_volume;
  if (!text || from < 0) return absent;
  for (int32_t i = from; i < kTextBytes && text[i]; ++i) {
    if (text[i] != letter) continue;
    char digits[kTextBytes + 1];
    int32_t n = 0, j = i + 1;
    if (j < kTextBytes && text[j] == '-') digits[n++] = text[j++];
    while (j < kTextBytes && IsNumberChar(text[j])) digits[n++] = text[j++];
    digits[n] = '\0';
    return static_cast<float>(std::strtod(digits, nullptr));
  }
  return absent;
}

int32_t AreaParamNodeName(const char* text, char* out, int32_t outSize) {
  using namespace area_volume;
  if (outSize > 0) out[0] = '\0';
  if (!text || outSize <= 0) return 0;
  for (int32_t i = 0; i + 1 < kTextBytes && text[i]; ++i) {
    if (text[i] != 'N' || text[i + 1] != '"') continue;
    int32_t j = i + 2, n = 0;
    // A name whose closing quote is missing ends with the text.
    while (j < kTextBytes && text[j] && text[j] != '"') {
      if (n + 1 < outSize) out[n++] = text[j];
      ++j;
    }
    out[n] = '\0';
    return j < kTextBytes && text[j] == '"' ? j + 1 : j;
  }
  return 0;
}

float AreaParamWhole(const char* text) {
  using namespace area_volume;
  if (!text) return 0.0f;
  char copy[kTextBytes + 1];
  std::strncpy(copy, text, kTextBytes);
  copy[kTextBytes] = '\0';
  return static_cast<float>(std::strtod(copy, nullptr));
}

void AreaVolumeStep(CPlayer* p, int32_t force) {
  using namespace area_volume;
  if (!p) return;
  AreaVolumeServices& sv = VolumeServices();
  GameScene* scene = player::Scene();
  GameContext* context = Context();
  p->VolumeKindsHit = 0;
  const uint32_t state = context ? context->sceneState.load(std::memory_order_relaxed) : 0u;
  Tick t{p, scene, context, false, false, 0.0f};
  t.busy = sv.boostBusy && sv.boostBusy(p);
  const bool paused = scene && scene->pauseBits != 0;
  t.live = !paused && (!(state & 0x1u) || force) && (p->m_kind != 1 || !(state & 0x200400u));
  if (!t.live && p->GetModelAlpha() < 0.5f) return;
  if (!(state & 0x1000000u) && p->PartyRecord && p->PartyRecord->fixedHidden != 0) return;
  t.maxHp = MaxHp(p);

  // Water ray.
  p->WaterLevel = kNoWater;
  bool inWater = false;
  if (sv.waterRay) {
    const Vec4 start{p->m_pos.x, p->m_pos.y, p->m_pos.z - 1.0f, 0.0f};
    const Vec4 move{0.0f, 0.0f, 1000.0f, 0.0f};
    Vec4 hit{};
    if (sv.waterRay(p, &start, &move, &hit) && p->m_pos.z <= hit.z - 0.3f) {
      p->WaterLevel = hit.z - 0.3f;
      inWater = true;
    }
  }

  // Volumes.
  EventBoxTable* table = sv.volumes ? sv.volumes(scene) : nullptr;
  const int32_t count = table && table->records ? table->count : 0;
  const float probe[3] = {p->m_pos.x, p->m_pos.y, p->m_pos.z + 0.3f + p->m_radius};
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* rec = table->records + static_cast<int64_t>(i) * kEventBoxRecordSize;
    if (ReadLeS32(rec + kActiveOffset) == 0 || !EntryHitTest(table, probe, p->m_radius, i)) continue;
    const int32_t kind = ReadLeS32(rec + kKindOffset);
    if (kind < 0 || kind > 16 || (p->VolumeKindsHit & (1u << kind))) continue;
    p->VolumeKindsHit |= 1u << kind;
    char text[kTextBytes + 1];
    TextOf(rec, text);
    switch (kind) {
      case 2:
      case 3:
        if (!t.busy) HarmfulFloor(t, rec, text, kind);
        break;
      case 5:
        if (t.live && !t.busy) PoisonSwamp(t);
        break;
      case 6:
        p->WaterLevel = ReadLeF32(rec + kPositionOffset + 8) + ReadLeF32(rec + kHeightOffset);
        p->m_flags |= kCharFlagSwimming;
        break;
      case 7:
        if (t.live && !t.busy) DamageTrap(t, rec, text);
        break;
      case 8:
        if (t.live) Updraft(t, text);
        break;
      case 9:
        if (t.live) Current(t, text);
        break;
      case 10:
        if (t.live) Whirl(t, rec, text);
        break;
      case 16:
        if (scene) scene->player.charLightScaleTarget = AreaParamWhole(text);
        break;
      default:
        break;
    }
  }

  WaterSurface(t);

  if (inWater) {
    p->m_flags |= kCharFlagSwimming;
  } else if (p->m_flags & kCharFlagSwimming) {
    p->m_onGround = 0;
    p->m_flags &= ~kCharFlagSwimming;
  }
}
