// A small game world behind the evaluator's hooks: flags, work values, items, party and
// characters held in plain fields that a test fills. Constructing one installs its hooks;
// destroying it removes them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/calc_queries.h"

struct FakeCharacter {
  std::string name;
  CalcCharacterView view{};
  std::map<int32_t, ScriptValue> work;  // CHRWORK values by index
  int32_t actFlags = 0;
  int32_t key = 0;
  int32_t jumpKey = 0;
  int32_t walking = 0;
  int32_t moving = 0;
  int32_t animeEnd = 0;
  std::vector<std::string> motions;
};

class FakeCalcWorld {
 public:
  FakeCalcWorld();
  ~FakeCalcWorld();
  FakeCalcWorld(const FakeCalcWorld&) = delete;
  FakeCalcWorld& operator=(const FakeCalcWorld&) = delete;

  // A placed character; the first one added with controlled = true is the controlled one.
  FakeCharacter* Add(const std::string& name, bool controlled = false);
  static CalcSubject* Handle(FakeCharacter* character) { return reinterpret_cast<CalcSubject*>(character); }
  static FakeCharacter* Of(CalcSubject* character) { return reinterpret_cast<FakeCharacter*>(character); }

  CalcGameView game{};
  std::vector<int32_t> flags = std::vector<int32_t>(kGameFlagCount, 0);
  std::vector<int16_t> bag = std::vector<int16_t>(kItemCount, 0);
  std::vector<uint8_t> history = std::vector<uint8_t>(250, 0);
  std::vector<int8_t> defeats = std::vector<int8_t>(256, 0);
  std::vector<int16_t> partyEquip = std::vector<int16_t>(60, -1);
  std::map<int32_t, ScriptValue> systemValues;
  std::map<int32_t, int32_t> itemCounts;  // ALLITEMWORK
  std::map<int32_t, int32_t> equipBonus;
  std::map<int32_t, FakeCharacter*> objects;  // by placed-object index
  // Ray hits: a ray from (x, y) reaching at least this height above its start hits (world 0, 1).
  float ceiling[2] = {1e30f, 1e30f};
  int32_t rayTests = 0;
  std::string mapNames[2];

 private:
  CalcQueries queries_{};
  std::vector<std::unique_ptr<FakeCharacter>> characters_;
};
