// Test worlds for character movement: analytic floors, slopes, ledges, walls, ceilings and
// water built in code over the map-query world, a balance table with the gravity row, and
// characters that record the motions they are asked to play. The world resets the movement
// hooks when it goes. Plain C++, no test framework.
#pragma once
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/player_stub.h"
#include "support/map_world.h"
#include "table/balance.h"

namespace moveworld {

using collfix::Corners;
using collfix::P;

// A slope over y in [-h, h] rising along +x from (x0, z0) to (x1, z1), facing up.
inline std::vector<Corners> SlopeX(float x0, float x1, float z0, float z1, float h) {
  return mapworld::Quad(P(x0, -h, z0), P(x1, -h, z1), P(x1, h, z1), P(x0, h, z0), P(z0 - z1, 0, x1 - x0));
}

// A slope over x in [-h, h] rising along +y from (y0, z0) to (y1, z1), facing up.
inline std::vector<Corners> SlopeY(float y0, float y1, float z0, float z1, float h) {
  return mapworld::Quad(P(-h, y0, z0), P(h, y0, z0), P(h, y1, z1), P(-h, y1, z1), P(0, z0 - z1, y1 - y0));
}

// A character that records the main motions it is asked to play, and (through the hooks
// Record installs) the shadows it draws.
template <typename Base>
struct Recording : Base {
  std::vector<std::string> motions;
  int32_t shadowDraws = 0;
  int32_t shadowVertices = 0;
  int32_t SetMainMotionByName(const char* name, int32_t index, int32_t reset) override {
    (void)index, (void)reset;
    motions.emplace_back(name);
    return 1;
  }
};
using Mover = Recording<CCharMgr>;
using PlayerMover = Recording<CPlayerBody>;

// Sets up a character for stepping: kind, position, full move scale and no speed cap.
inline void Prepare(CCharMgr* c, int32_t kind, Vec4 pos, bool onGround = true) {
  c->m_kind = kind;
  c->SetPosV(&pos);
  c->m_onGround = onGround ? 1 : 0;
  for (int32_t i = 0; i < 2; ++i) {
    c->m_anim[i].set.speedMul = 1.0f;
    c->m_anim[i].set.speedGain = 99999.0f;
  }
}

// The map world plus a published balance table (GRAVITY_MUL 1 unless told otherwise).
class MoveWorld : public mapworld::World {
 public:
  explicit MoveWorld(float gravity = 1.0f) {
    headers_.resize(kBalanceRowCount);
    table_.block = headers_.data();
    Balance(BalanceRowId::GRAVITY_MUL, {gravity});
    PublishBalanceTable(&table_);
    GetCharaArea().moveHooks = CharMoveHooks{};
  }
  ~MoveWorld() {
    PublishBalanceTable(nullptr);
    GetCharaArea().moveHooks = CharMoveHooks{};
  }
  MoveWorld(const MoveWorld&) = delete;
  MoveWorld& operator=(const MoveWorld&) = delete;

  void Balance(BalanceRowId row, std::vector<float> values) {
    values_.push_back(std::move(values));
    BalanceRowHeader& h = headers_[static_cast<size_t>(row)];
    h.columns = static_cast<int32_t>(values_.back().size());
    h.values = values_.back().data();
  }

  static CharMoveHooks& Hooks() { return GetCharaArea().moveHooks; }

  // Sound and shadow-draw hooks that record into the Recording character making the call.
  template <typename Chr>
  static void Record() {
    Hooks().drawShadow = [](CCharMgr* c, const Matrix44*, const void*, const void*, const ShadowVertex*, int32_t n) {
      ++static_cast<Chr*>(c)->shadowDraws;
      static_cast<Chr*>(c)->shadowVertices = n;
    };
  }

  // One tick of the per-frame movement: ground point, horizontal step, vertical move.
  static void Step(CCharMgr* c, float frameFactor = 1.0f, int32_t ticks = 1) {
    c->m_frameFactor = frameFactor;
    for (int32_t i = 0; i < ticks; ++i) {
      UpdateGroundState(c, false);
      c->HorizontalStep(1, 0);
      c->VerticalMove();
    }
  }

 private:
  std::vector<BalanceRowHeader> headers_;
  std::deque<std::vector<float>> values_;
  BalanceTable table_{};
};

}  // namespace moveworld
