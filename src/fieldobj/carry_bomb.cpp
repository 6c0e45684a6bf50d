#include "fieldobj/carry_bomb.h"

#include <algorithm>
#include <cmath>

#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "fieldobj/char_factory.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "libmisc/scriptvalue.h"
#include "model/node_anim.h"
#include "player/camera.h"
#include "table/balance.h"

namespace carry_bomb {
namespace {

constexpr float kAway = -100000.0f;
constexpr float kEndFrames = 151.0f;
constexpr float kHalf = 3.141593f;

Vec4 KeyPoint(const CKeyTrack* t, int32_t i) {
  const Vec4& v = t->keys[i].value;
  return Vec4{v.x, v.y, v.z, 1.0f};
}
float Distance(const Vec4& a, const Vec4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
int32_t Interval(BalanceRowId row) { return std::max(static_cast<int32_t>(GetBalanceValue(row, 1)), 1); }
int32_t EffectId(BalanceRowId row) { return static_cast<int32_t>(GetBalanceValue(row, 0)); }

void SetWork(CCharMgr* c, int32_t code, int32_t value) {
  const ScriptValue v{0.0f, value, 0};
  c->SetChrWork(&v, code);
}
int32_t Work(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  c->GetChrWork(&v, code);
  return v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
}

}  // namespace
}  // namespace carry_bomb

using namespace carry_bomb;

Vec4 RailPoint(const CItcObj_CarryBomb* bomb, float t) {
  const CKeyTrack* rail = bomb->m_rail;
  if (!rail || rail->count < 1 || !rail->keys) return Vec4{kAway, 0.0f, 0.0f, 0.0f};
  if (t <= 0.0f) return KeyPoint(rail, 0);
  const Vec4 last = KeyPoint(rail, rail->count - 1);
  if (t >= 1.0f) return last;
  float left = t * bomb->m_railLength;
  for (int32_t i = 1; i < rail->count; ++i) {
    const Vec4 a = KeyPoint(rail, i - 1), b = KeyPoint(rail, i);
    const float d = Distance(a, b);
    if (left <= d && d > 0.0f) {
      const float k = left / d;
      return Vec4{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k, 1.0f};
    }
    left -= d;
  }
  return last;
}

float BombSpeedFactor(float balance, float m) {
  if (!(m > 0.0f)) return 0.0f;
  const float f = (balance - 0.1f * m) * 2.5f / m;
  return balance >= 0.0f ? std::clamp(f, 0.0f, 1.0f) : std::clamp(f, -1.0f, 0.0f);
}

void CItcObj_CarryBomb::SetRail(const CKeyTrack* rail) {
  m_rail = rail;
  m_keyCount = rail ? std::max(rail->count, 1) : 1;
  m_railLength = 0.0f;
  for (int32_t i = 1; rail && rail->keys && i < rail->count; ++i)
    m_railLength += Distance(KeyPoint(rail, i - 1), KeyPoint(rail, i));
}

int32_t CItcObj_CarryBomb::AddHPWith(float amount, int32_t, CCharMgr* attacker) {
  const float m = ShownMaxHp(this);
  // A bomb without maximum HP has no balance to push.
  if (attacker && m > 0.0f) {
    const float a = std::fabs(amount);
    float b = m_balance;
    int32_t atEnd = 0;
    if (attacker->m_kind & 0x4) {
      b -= a * (b > 0.0f ? b / m * 7.0f + 1.0f : 1.0f);
      if (b < -m) b = -m, atEnd = 1;
    } else {
      b += a * (b < 0.0f ? 1.0f - b / m * 2.0f : 1.0f);
      if (b > m) b = m, atEnd = 1;
    }
    m_balance = b;
    SetWork(this, kChrWorkIntRegs + 1, atEnd);
  }
  SetCurrentHp(this, m);
  return 0;
}

void CItcObj_CarryBomb::MarkerStep(GameScene* scene) {
  const int32_t interval = Interval(BalanceRowId::SYSEFX_INT_BOMB_RAIL);
  const int32_t now = static_cast<int32_t>(std::floor(scene->gameClock));
  const bool due = m_lastMarkerFrame < 0 || now - m_lastMarkerFrame >= interval ||
                   now / interval != m_lastMarkerFrame / interval;
  if (!due) return;
  m_lastMarkerFrame = now;
  CCharMgr* leader = SceneLeader(scene);
  if (!leader || !m_rail || !m_rail->keys) return;
  const int32_t effect = EffectId(BalanceRowId::SYSEFX_INT_BOMB_RAIL);
  for (int32_t i = 0; i < m_rail->count; ++i) {
    const Vec4 p = KeyPoint(m_rail, i);
    const Vec4& l = leader->m_pos;
    if (std::fabs(p.x - l.x) > 50.0f || std::fabs(p.y - l.y) > 50.0f || std::fabs(p.z - l.z) > 50.0f) continue;
    if (std::fabs(p.x - m_lastMarker.x) <= 2.0f && std::fabs(p.y - m_lastMarker.y) <= 2.0f &&
        std::fabs(p.z - m_lastMarker.z) <= 2.0f)
      continue;
    const Vec4 at{p.x, p.y, p.z + 1.0f, 1.0f};
    SpawnEffectAt(0, ResolveEffectSet("SYSTEM", effect, nullptr), effect, &at, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f);
    m_lastMarker = p;
  }
}

void CItcObj_CarryBomb::EndStep(GameScene* scene, float step) {
  if (m_progress > 0.0f && m_progress < 1.0f) {
    m_endTimer = 0.0f;
    return;
  }
  const float before = m_endTimer;
  m_endTimer += step;
  const EffectDataHandle set = SideDefence().View(scene).effectFile;
  const Vec4 above{m_pos.x, m_pos.y, m_pos.z + 3.0f, 1.0f};
  const int32_t interval = Interval(BalanceRowId::SYSEFX_INT_BOMB_COUNTDOWN);
  if (static_cast<int32_t>(m_endTimer) / interval != static_cast<int32_t>(before) / interval || before == 0.0f)
    EffectBridge::PlayEffect(GetEffectArea().manager, 0, set, EffectId(BalanceRowId::SYSEFX_INT_BOMB_COUNTDOWN),
                             &above, nullptr, nullptr, nullptr, nullptr, nullptr, this, 0, 1.0f, 0, 1.0f);
  if (before < kEndFrames && m_endTimer >= kEndFrames) {
    EffectBridge::PlayEffect(GetEffectArea().manager, 0, set, EffectId(BalanceRowId::SYSEFX_INT_BOMB_EXPLOSION),
                             &above, nullptr, nullptr, nullptr, nullptr, nullptr, this, 0, 1.0f, 0, 1.0f);
    if (m_progress <= 0.0f) CameraZoomFOV(&scene->sceneCamera, this, 150.0f, 0.5f, 0.0f, 0, 2.0f, 0.0f, 0.0f, 0.0f);
    m_flags |= kCharFlagParked;
  }
}

int32_t CItcObj_CarryBomb::Update(int32_t a, int32_t jobArg, int32_t forced) {
  GameScene* scene = CurrentScene();
  const float s = scene ? scene->baseStep : 0.0f;
  if (m_rail && scene) {
    if (m_flags & kCharFlagParked) {
      if (m_progress <= 0.5f)
        m_backwardA += s, m_backwardB += s;
      else
        m_forwardA += s, m_forwardB += s;
    } else {
      const float m = ShownMaxHp(this);
      m_balance = m > 0.0f ? std::clamp(m_balance, -m, m) : 0.0f;
      const float previous = m_speed;
      m_speed = BombSpeedFactor(m_balance, m);
      // A rail of no length leaves the bomb where it stands.
      if (m_railLength > 0.0f)
        m_progress = std::clamp(m_progress + m_speed * m_moveSpeed * s / 30.0f / m_railLength, 0.0f, 1.0f);
      MarkerStep(scene);
      EndStep(scene, s);
      const Vec4 p = RailPoint(this, m_progress);
      const float dx = p.x - m_pos.x, dy = p.y - m_pos.y;
      SetPos(p.x, p.y, p.z);
      if (std::fabs(m_speed) >= 0.0001f && (std::fabs(dx) > 0.0001f || std::fabs(dy) > 0.0001f)) {
        m_yawGoal = SafeAtan2(dx, dy) + kHalf;
        float v = m_yawGoal - m_yaw;
        while (v > kHalf) v -= 2.0f * kHalf;
        while (v <= -kHalf) v += 2.0f * kHalf;
        m_yaw += m_turnRate * v;
      }
      if (m_progress > 0.0f && m_progress < 1.0f) {
        const bool started = previous == 0.0f && m_speed != 0.0f;
        const bool turned = previous * m_speed < 0.0f;
        if (previous != 0.0f && m_speed == 0.0f)
          SetWork(this, kChrWorkIntRegs, 0);
        else if (started || turned)
          SetWork(this, kChrWorkIntRegs, m_speed > 0.0f ? 1 : 2);
      }
      if (Work(this, kChrWorkIntRegs) == 1)
        m_forwardA += s, m_forwardB += s;
      else
        m_backwardA += s, m_backwardB += s;
    }
  }
  UpdateDamageStage(this);
  return CCharMgr::Update(a, jobArg, forced);
}

void CarryBombInstall() {
  RegisterCharClass("CItcObj_CarryBomb", []() -> CArrangeBase* { return new CItcObj_CarryBomb(); });
}
