#include "field/field_queries.h"

#include <cmath>
#include <cstring>

#include "chara/map_query.h"
#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "table/balance.h"

namespace {

constexpr float kUnsetBelow = -50000.0f;
constexpr float kReturnListEnd = -20000.0f;
constexpr int32_t kRowBoostRatio = 96;

const FieldQueryHooks& QueryHooks() { return GetFieldArea().queries; }

bool Leader(GameScene* scene, LeaderView* out) {
  *out = LeaderView{};
  return QueryHooks().leader && QueryHooks().leader(scene, out);
}

bool Segment(GameScene* scene, CArrangeBase* excluded, uint32_t mask, const Vec4& from, const Vec4& to, GroundHit* hit) {
  MapHitRecord record{};
  if (!MapSegmentTest(scene, excluded, mask, &from, &to, &record, 0, 0)) return false;
  if (hit) {
    hit->point = record.point;
    hit->normal = record.normal;
    hit->nodeName = record.node ? record.node->m_name : "";
  }
  return true;
}

bool Near(const Vec4& a, const Vec4& b) {
  return std::fabs(a.x - b.x) <= 1.0f && std::fabs(a.y - b.y) <= 1.0f && std::fabs(a.z - b.z) <= 1.0f;
}

bool FirmGround(GameScene* scene, const Vec4& p) {
  GroundHit hit{};
  if (!Segment(scene, nullptr, 3, Vec4{p.x, p.y, p.z + 0.1f, 0.0f}, Vec4{p.x, p.y, p.z - 0.9f, 0.0f}, &hit)) return false;
  if (hit.nodeName && std::strncmp(hit.nodeName, "easy_plate", 10) == 0) return false;
  return hit.normal.z >= 0.7f;
}

}  // namespace

FieldQueryHooks& GetFieldQueryHooks() { return GetFieldArea().queries; }

void RecordSafePosition(GameScene* scene) {
  if (!scene) return;
  SafePositions& safe = scene->safe;
  LeaderView leader;
  if (safe.falling || !Leader(scene, &leader) || leader.blocked || !leader.onGround) return;
  if (safe.recoveryTimer >= 120.0f) return;
  const Vec4 p = leader.position;
  if (Near(p, safe.current) || Near(p, safe.previous)) return;
  static constexpr float kProbe[5][2] = {{0, 0}, {0.1f, 0}, {-0.1f, 0}, {0, 0.1f}, {0, -0.1f}};
  for (const auto& d : kProbe)
    if (!FirmGround(scene, Vec4{p.x + d[0], p.y + d[1], p.z, 0.0f})) return;
  const bool previousUnset = safe.previous.x < kUnsetBelow;
  safe.previous = safe.current;
  safe.current = p;
  if (previousUnset) safe.previous = p;
}

Vec4 FindRecoveryPoint(GameScene* scene, const Vec4& p) {
  LeaderView leader;
  Leader(scene, &leader);
  for (int32_t n = 0; n * 2 < 100; ++n) {
    const float b = static_cast<float>(n * 2);
    const int32_t samples = n == 0 ? 1 : 6 * (n / 4 + 1);
    for (int32_t k = 0; k < samples; ++k) {
      const float a = kTwoPi * static_cast<float>(k) / static_cast<float>(samples);
      const Vec4 top{p.x + std::cos(a) * b, p.y + std::sin(a) * b, p.z + 2.0f, 0.0f};
      GroundHit hit{};
      if (Segment(scene, leader.object, 0xFFFFFFFFu, top, Vec4{top.x, top.y, top.z - 10.0f, 0.0f}, &hit) &&
          hit.normal.z > 0.5f)
        return hit.point;
    }
  }
  const float (*points)[4] = scene->map.returnPoints;
  float best = 100000000.0f;
  Vec4 found = p;
  for (int32_t i = 0; i < kSceneReturnPoints && points[i][0] >= kReturnListEnd; ++i) {
    const float dx = points[i][0] - p.x, dy = points[i][1] - p.y, dz = points[i][2] - p.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      found = Vec4{points[i][0], points[i][1], points[i][2], points[i][3]};
    }
  }
  return found;
}

void FallFadeStep(GameScene* scene) {
  if (!scene) return;
  SafePositions& safe = scene->safe;
  if (safe.fadeLevel <= 0.0f) return;
  const float step = scene->frameStep > 0.0f ? scene->frameStep : 1.0f;
  const bool held = QueryHooks().fadeHeld && QueryHooks().fadeHeld(scene);
  if (safe.falling && !held) {
    safe.fadeLevel = std::fmin(safe.fadeLevel + step * 0.04f, 1.0f);
  } else {
    safe.fadeLevel = std::fmax(safe.fadeLevel - step * 0.2f, 0.0f);
  }
}

void FallRecovery(GameScene* scene) {
  if (!scene) return;
  FallFadeStep(scene);
  SafePositions& safe = scene->safe;
  LeaderView leader;
  if (!Leader(scene, &leader) || leader.busy) return;
  if (!safe.falling) {
    if (QueryHooks().fellFrom && QueryHooks().fellFrom(scene, safe.current)) {
      safe.falling = 1;
      safe.fallTimer = 0.0f;
      if (QueryHooks().fallVoice) QueryHooks().fallVoice(scene);
    }
    return;
  }
  if (safe.fallTimer < 45.0f) {
    if (QueryHooks().settleShadow) QueryHooks().settleShadow(scene);
    safe.fallTimer += scene->frameStep > 0.0f ? scene->frameStep : 1.0f;
    if (safe.fallTimer > 5.0f && safe.fadeLevel <= 0.0f) safe.fadeLevel = 0.01f;
    return;
  }
  const Vec4 at = FindRecoveryPoint(scene, safe.previous);
  if (QueryHooks().putLeader) QueryHooks().putLeader(scene, at);
  safe.previous = safe.current;
  safe.falling = 0;
  safe.fallTimer = 0.0f;
  if (QueryHooks().regroup) QueryHooks().regroup(scene);
  safe.recoveryTimer = 0.0f;
}

bool IsLineClear(GameScene* scene, CArrangeBase* character, const Vec4& from, const Vec4& to, float height) {
  return !Segment(scene, character, 1, Vec4{from.x, from.y, from.z + height, 0.0f}, Vec4{to.x, to.y, to.z + 1.0f, 0.0f},
                  nullptr);
}

bool LeaderInReach(GameScene* scene, const Vec4& p) {
  LeaderView leader;
  if (!scene || !Leader(scene, &leader)) return false;
  const float dx = p.x - leader.position.x, dy = p.y - leader.position.y, dz = p.z - leader.position.z;
  if (std::fabs(dx) > 15.0f || std::fabs(dy) > 15.0f || std::fabs(dz) > 8.0f) return false;
  if (dx * dx + dy * dy + dz * dz * 0.0625f >= 225.0f) return false;
  const Vec4 target{leader.position.x, leader.position.y, leader.position.z + 1.0f, 0.0f};
  return !Segment(scene, leader.object, 1, Vec4{p.x, p.y, p.z + 4.0f, 0.0f}, target, nullptr);
}

bool BoostReady(GameScene* scene) {
  int32_t column = 1;
  if (scene && scene->context) {
    const int32_t bits = scene->context->gameFlags[504];
    column = (bits & 4) ? 0 : (bits & 2) ? 3 : (bits & 1) ? 2 : 1;
  }
  const int32_t threshold = RoundAddHalfTrunc(GetBalanceValue(kRowBoostRatio, column) * 10000000.0f);
  const int32_t gauge = scene && scene->context ? scene->context->tensionGaugeValue() : 0;
  if (gauge < threshold) return false;
  LeaderView leader;
  return !scene || !Leader(scene, &leader) || leader.boostState <= 1;
}

int32_t GroundKindAt(GameScene* scene, const float* position) {
  if (!scene || !position) return -1;
  const Vec4 from{position[0], position[1], position[2] + 1.0f, 1.0f};
  const Vec4 to{position[0], position[1], position[2] - 1.0f, 1.0f};
  GroundHit hit{};
  if (!Segment(scene, nullptr, 0x1000000u, from, to, &hit)) return -1;
  const char* tag = std::strstr(hit.nodeName, "FA_");
  if (!tag || tag[3] < '0' || tag[3] > '9') return -1;
  int32_t kind = 0;
  for (const char* p = tag + 3; *p >= '0' && *p <= '9' && kind < 100000; ++p) kind = kind * 10 + (*p - '0');
  return kind;
}
