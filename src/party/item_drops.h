// Dropped items and coins, and the map's record of found items. A drop is queued as a deferred
// scene request (kind 38 for a 2D piece, 39 for a 3D model) with a request record of the frame
// arena, so that any thread may drop: the request handler builds the piece between frames.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

constexpr int32_t kDropRequest2D = 38;
constexpr int32_t kDropRequest3D = 39;
constexpr int32_t kCoinItemFirst = 660;  // items 660-667: coins of 1, 5, 10, 50, 100, 500, 1000, 5000
constexpr int32_t kCoinKinds = 8;

// What a queued drop carries; the handler of kinds 38 and 39 reads it.
struct DropRequest {
  int32_t item;
  Vec4 position;     // z already raised by 0.1
  float direction;   // radians; -10 or less: the piece picks its own
  uint32_t kind;     // the piece's kind word (0x10000 for an item)
  uint8_t mode;
  float speed;
};

// 1 when queued; 0 when 1024 objects are placed, 128 drops are pending or no request fits.
int32_t SpawnDropItem(GameScene* scene, int32_t item, const Vec4& position, float direction, uint32_t kind,
                      float speed, int32_t mode);
// The request handler's side: a queued drop was built (or dropped with its scene).
void DropRequestDone(GameScene* scene);

// The coin counts (denominations 1 to 5000) of an amount for a coin target, the equipment's
// money bonus (key 12) included.
struct CoinSplit {
  int32_t counts[kCoinKinds];
};
CoinSplit SplitCoins(GameScene* scene, int32_t amount, int32_t target);
// Drops the coins of an amount at a position in the current scene; the last drop's result.
int32_t DropMoneyCoins(int32_t amount, int32_t target, const Vec4& position, float speed);

// Notes the current map in the found-list of an item (0-999), most recent first.
void RecordItemFoundArea(GameScene* scene, int32_t item);
